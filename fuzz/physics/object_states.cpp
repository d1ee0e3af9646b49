// Arbitrary bytes as the object-state block of a save game, restored into a context over a fake
// scene with the physical objects "empty", "crate" and "hull" (states of 0, 136 and 9000 bytes):
// the first byte's low bit picks the binarized form, the rest is the token stream. Whatever the
// bytes, LoadObjectStates answers 1 or 0, no state changes size, and every message is a reported
// unknown name or size mismatch.
#include "../core/quiet_kernel.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "support/physics/phys_scene_fakes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct t_world {
    scene_support::CTestScene scene{nullptr};
    phys_support::CStateObject states[3] = {phys_support::CStateObject(0), phys_support::CStateObject(136),
                                            phys_support::CStateObject(9000)};
    phys_support::CPhysSceneObject objects[3] = {{&scene, "empty", &states[0]},
                                                 {&scene, "crate", &states[1]},
                                                 {&scene, "hull", &states[2]}};
    phys_support::CRecordingCtx ctx{nullptr, &scene};

    t_world()
    {
        for (auto& object : objects)
            scene.Store(&object);
    }
};

t_world& World()
{
    static t_world world;
    return world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    if (size < 1)
        return 0;
    const int binarized = data[0] & 1;
    t_world& world = World();
    CSourceMem source;
    source.SetData(data + 1, size - 1);
    CIStream stream;
    stream.OpenSource("states", &source, binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binarized);
    const int result = world.ctx.LoadObjectStates(&stream, nullptr);
    if (result != 0 && result != 1)
        std::abort();
    const size_t sizes[3] = {0, 136, 9000};
    for (int i = 0; i < 3; ++i) {
        if (world.states[i].state.size() != sizes[i])
            std::abort();
    }
    for (const std::string& message : phys_support::TakeMessages()) {
        if (message.rfind("E: CPhysSimCtx: phys-obj \"", 0) != 0)
            std::abort();
    }
    return 0;
}
