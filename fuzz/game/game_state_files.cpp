// Reads arbitrary bytes as a game-state file into a minimal game over the
// scene: as a text and as a binarized token stream (the three reads on
// one stream), and as a file on disk through LoadGameState (the compressed
// form). Whatever the bytes, the reads answer with their errors logged and
// never crash or loop.
#include "../core/quiet_kernel.h"
#include "support/game/minimal_game.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/rtti/link_lists.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct t_world {
    t_world()
    {
        char folder[] = "/tmp/corvane-fuzz-game-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        dir = folder;
        file = dir + "/state.sav";
        // The factories a scene's set-up makes its subdivision, router and visitor context with.
        if (GetCoreLinkList().Walk(&core) != 0)
            std::abort();
    }
    ~t_world()
    {
        std::remove(file.c_str());
        rmdir(dir.c_str());
    }
    CEngineCore core;
    CMinimalGame game{&core};
    std::string dir, file;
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
    if (FILE* out = std::fopen(world.file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
        world.game.LoadGameState(world.file.c_str());
    }
    return 0;
}
