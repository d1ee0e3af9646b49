// Feeds arbitrary bytes to CBlendMap::Read on a 64 x 64 map of memory
// surfaces, as a binarized token stream and as text. Whatever the bytes, the
// read succeeds or fails; the texels change only on success, and then hold
// exactly the block that was read. Never a crash, a hang or unbounded memory.
#include "../core/quiet_kernel.h"
#include "input_journal.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "render/blend_map/blend_map.h"
#include "support/render/memory_surface.h"
#include "support/render/recording_rend_device.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;

struct t_fuzz_world {
    t_fuzz_world() { map.Create(kSize); }
    CMemorySurfaceCore core;
    CRecordingRendDevice device;
    CBlendMap map{&core, &device};
};

void ReadOnce(t_fuzz_world& world, const std::string& bytes, int binary)
{
    auto* surface = static_cast<CMemoryTextureSurface*>(world.map.GetSurface(0));
    // A known pattern that a read must either keep or replace.
    for (size_t i = 0; i < surface->m_texels.size(); ++i)
        surface->m_texels[i] = uint32_t(i) * 0x9E3779B1u;
    const std::vector<uint32_t> before = surface->m_texels;
    const int locks = surface->m_locks;
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("fuzz.blend", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    const int read = world.map.Read(&stream);
    if (read != 0 && read != 1)
        std::abort();
    if (!read && (surface->m_texels != before || surface->m_locks != locks))
        std::abort();
    if (world.map.GetSize() != kSize || surface->m_texels.size() != size_t(kSize) * kSize)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_fuzz_world& world = *new t_fuzz_world;
    const CInputJournal journal(world.device);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadOnce(world, bytes, 1);
    ReadOnce(world, bytes, 0);
    return 0;
}
