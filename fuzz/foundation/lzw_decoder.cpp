// Arbitrary bytes fed to the LZW decoder, and the same bytes compressed and
// expanded again, which must give them back.
#include "foundation/compress/lzw_codec.h"

#include "memory_file.h"

#include <cstdio>
#include <vector>

namespace {

// Decodes at most `limit` bytes of the file.
std::vector<uint8_t> Decode(const std::string& path, size_t limit)
{
    std::vector<uint8_t> out;
    LzwDecoder decoder;
    if (!decoder.Open(path.c_str()))
        return out;
    for (int byte; out.size() < limit && (byte = decoder.GetByte()) >= 0;)
        out.push_back(uint8_t(byte));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemoryFile input(data, size);
    Decode(input.Path(), 1 << 22);

    CMemoryFile packed(nullptr, 0);
    LzwEncoder encoder;
    if (!encoder.Open(packed.Path().c_str()))
        return 0;
    for (size_t i = 0; i < size; ++i)
        encoder.Encode(data[i]);
    encoder.Close();
    std::vector<uint8_t> back = Decode(packed.Path(), size + 1);
    if (back != std::vector<uint8_t>(data, data + size)) {
        fprintf(stderr, "LZW round trip lost data\n");
        __builtin_trap();
    }
    return 0;
}
