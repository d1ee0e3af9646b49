// Feeds arbitrary bytes to CTerrainMatLayer::Read as a material-layer block,
// as a binarized token stream and as text, over the recording device and the
// core render object's shared blend map. Whatever the bytes, the read answers
// 1 or 0; what it read is written again as a version-6 block that reads back
// to the same names. Never a crash, a hang or unbounded memory.
#include "../core/quiet_kernel.h"
#include "../render/input_journal.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "geometry/terrain/terrain_mat_layer.h"
#include "support/geometry/terrain_layer_core.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int ReadBlock(CTerrainMatLayer& layers, const std::string& bytes, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("fuzz.layers", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    return layers.Read(&stream);
}

bool SameName(const char* a, const char* b)
{
    return (!a && !b) || (a && b && std::strcmp(a, b) == 0);
}

void ReadOnce(CTerrainLayerCore& core, const std::string& bytes, int binary)
{
    CTerrainMatLayer layers(core.GetDevice());
    const int read = ReadBlock(layers, bytes, binary);
    if (read != 0 && read != 1)
        std::abort();
    // Names a text line cannot carry (a quote, a line break, a last backslash that would escape the
    // closing quote, two backslashes that read back as one, too long) are not written back.
    const auto uncarried = [](const char* name) {
        const size_t length = name ? std::strlen(name) : 0;
        return name && (std::strpbrk(name, "\"\r\n") || std::strstr(name, "\\\\") || length > 256 ||
                        (length && name[length - 1] == '\\'));
    };
    for (int layer = 0; layer < layers.GetLayerCount(); ++layer)
        if (uncarried(layers.GetLayerTextureName(layer)))
            return;
    for (const char* name : {layers.GetEditableMapName(), layers.GetSecondMapName()})
        if (uncarried(name))
            return;
    COStreamMem out;
    out.SetMode(1, &g_TextLexer);
    if (layers.Write(&out) != 1)
        std::abort();
    const uint8_t* data = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&data, &length);
    CTerrainMatLayer again(core.GetDevice());
    if (ReadBlock(again, std::string(reinterpret_cast<const char*>(data), length), 1) != 1)
        std::abort();
    for (int layer = 0; layer < layers.GetLayerCount(); ++layer) {
        if (!SameName(layers.GetLayerTextureName(layer), again.GetLayerTextureName(layer)))
            std::abort();
    }
    if (!SameName(layers.GetEditableMapName(), again.GetEditableMapName()) ||
        !SameName(layers.GetSecondMapName(), again.GetSecondMapName()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    // The core keeps a reference to its shared blend map for the whole process, as a loaded terrain
    // does: each input's layers take that map instead of making and clearing a 1024-square one.
    static CTerrainLayerCore& core = *[] {
        auto* made = new CTerrainLayerCore;
        made->m_render.AcquireBlendMap();
        return made;
    }();
    const CInputJournal journal(*core.GetDevice());
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadOnce(core, bytes, 1);
    ReadOnce(core, bytes, 0);
    return 0;
}
