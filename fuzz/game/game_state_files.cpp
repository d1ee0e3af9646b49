// Reads arbitrary bytes as a game-state file into a minimal game over the
// scene: as a text and as a binarized token stream (the three reads on
// one stream), and as a file through LoadGameState (the compressed form; the
// file lives in memory, reached by its path). The game knows every game-object
// class by its factory name; its core reads scene objects' data-extension
// records and knows one entity class, "fuzz_player", whose helpers the game
// makes its player ("corvane_player"), so that a saved player's record (its
// members, its modes record and its three parts) is read back into one and
// finished by its post-read. Whatever the bytes, the reads answer with their
// errors logged and never crash or loop.
#include "../core/entity_fuzz_core.h"
#include "../core/fuzz_data_folder.h"
#include "../core/quiet_kernel.h"
#include "../foundation/memory_file.h"
#include "../scene/kept_scene_object_table.h"
#include "support/game/minimal_game.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/rtti/link_lists.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kExtensions = "struct Tag { INT32 level = 3; };\nextend CSceneObject { Tag tag; }\n";
const char* const kEntities = "fuzz_player { annotations { gameclassid \"corvane_player\" \"\" } }\n";

// The process's data folder with the data extensions and the entity class.
const std::string& DataFolder()
{
    const std::string& folder = FuzzDataFolder("corvane-game-state");
    WriteFuzzFile(folder, "DATA/DDE/fuzz.dde", kExtensions, std::strlen(kExtensions));
    WriteFuzzFile(folder, "DATA/ENTITIES/fuzz.edef", kEntities, std::strlen(kEntities));
    return folder;
}

// No renderer: a scene skips its terrain blend map.
class CStateFuzzCore : public CEntityFuzzCore {
public:
    using CEntityFuzzCore::CEntityFuzzCore;
    CCoreRenderIface* GetCoreRender() override { return nullptr; }
};

struct t_world {
    t_world() : core(DataFolder()), server(core.GetFileSystem()), game(&core)
    {
        // The factories a scene's set-up makes its subdivision, router and visitor context with.
        if (GetCoreLinkList().Walk(&core) != 0 || !core.m_entities.ParseFile("DATA\\ENTITIES\\fuzz.edef") ||
            !server.LoadDefinitions(kDDEDefinitionPattern) || !server.Link())
            std::abort();
        service = std::make_unique<CDDE_RecordService>(server, core);
        SetDDERecordService(service.get());
        // The scene objects make their game objects in the current game, by the names its
        // game-object factories are registered under.
        core.PushGame(&game);
        GetGamesLinkList().Walk(&game);
        KeepSceneObjectTable();
    }
    CStateFuzzCore core;
    CDDE_Server server;
    std::unique_ptr<CDDE_RecordService> service;
    CMinimalGame game;
};

t_world& World()
{
    StartQuietKernel();
    // Kept to the process's end: the game's objects outlive every input.
    static t_world& world = *new t_world;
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
