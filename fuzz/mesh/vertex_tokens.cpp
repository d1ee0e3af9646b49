// Vertices read from arbitrary tokens. The first four bytes are the vertex
// format (little-endian), the fifth the vertex count, the sixth's low bit
// picks the binarized form; the rest is the token stream. Each vertex read
// goes into a block of exactly its size, is converted to format 1034 and
// back, and converting the result to 1034 again must give the same bytes.
// Whatever the bytes: a refusal or a vertex, never a write past a block.
#include "../core/quiet_kernel.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/byte_order.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "mesh/base/fvf_convert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t k1034 = FVF_XYZ | FVF_NORMAL | FVF_UV0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    if (size < 6)
        return 0;
    const uint32_t format = LoadU32(data);
    const int count = data[4] % 17;
    const int binarized = data[5] & 1;

    CSourceMem source;
    source.SetData(data + 6, size - 6);
    CTextLexer text(CTextLexer::EXTENDED);
    CBinLexer bin(CTextLexer::EXTENDED);
    CIStream stream;
    stream.OpenSource("fuzz", &source, binarized ? static_cast<CLexer*>(&bin) : &text, binarized);

    const size_t vertex_size = size_t(FVFGetVertexSize(format));
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<uint8_t[]> vertex(new uint8_t[vertex_size]);
        if (!FVFReadVertex(format, vertex.get(), &stream))
            break;
        uint8_t common[32], again[32];
        std::unique_ptr<uint8_t[]> back(new uint8_t[vertex_size]);
        if (!ConvertVertex(format, vertex.get(), k1034, common) || !ConvertVertex(k1034, common, format, back.get()) ||
            !ConvertVertex(format, back.get(), k1034, again) || std::memcmp(common, again, sizeof(common)) != 0)
            abort();
    }
    return 0;
}
