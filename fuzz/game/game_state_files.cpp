// Reads arbitrary bytes as a game-state file into a minimal game over the
// scene: as a text and as a binarized token stream (the three reads on
// one stream), and as a file through LoadGameState (the compressed form; the
// file lives in memory, reached by its path). Whatever the bytes, the reads
// answer with their errors logged and never crash or loop.
#include "../core/quiet_kernel.h"
#include "../foundation/memory_file.h"
#include "../scene/kept_scene_object_table.h"
#include "support/game/minimal_game.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/rtti/link_lists.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct t_world {
    t_world()
    {
        // The factories a scene's set-up makes its subdivision, router and visitor context with.
        if (GetCoreLinkList().Walk(&core) != 0)
            std::abort();
        KeepSceneObjectTable();
    }
    CEngineCore core;
    CMinimalGame game{&core};
};

t_world& World()
{
    StartQuietKernel();
    static t_world world;
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_world& world = World();
    for (int binary : {0, 1}) {
        // A fresh scene each time: LoadGameState makes one when none is current.
        world.core.SetScene(nullptr);
        world.game.LoadGameState(nullptr);
        CSourceMem source;
        source.SetData(data, size);
        CIStream stream;
        stream.OpenSource("fuzzed.sav", &source, nullptr, binary);
        world.game.ReadGameState(&stream);
    }
    const CMemoryFile file(data, size);
    world.game.LoadGameState(file.Path().c_str());
    return 0;
}
