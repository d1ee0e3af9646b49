// Reads arbitrary text as one command list of a "game_base" object on a test
// scene (a line a command: its first word the name, the rest its
// parameters), checks the list as attaching it does and runs it for a few
// frames. "exec" lines reach a recording shell, so no fuzzed line ever runs;
// refusals are reported ("Invalid command#%d ..."), never fatal.
#include "../core/quiet_kernel.h"
#include "fuzz_cmd_text.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "gameobjects/object/game_object.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct t_world {
    t_world() : game(&core), scene(&core)
    {
        core.PushGame(&game);
        core.SetScene(&scene);
        for (const char* name : {"self_object", "door"}) {
            CHelperObject* helper = NewSceneObject<CHelperObject>(&scene);
            helper->SetName(name);
            scene.Store(helper);
            helpers.emplace_back(helper);
        }
        object = std::make_unique<CGameObject>(&game, helpers[0].get());
    }
    CCountingShellCore core;
    CMinimalGame game;
    scene_support::CTestScene scene;
    std::vector<std::unique_ptr<CHelperObject>> helpers;
    std::unique_ptr<CGameObject> object;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_world& world = *new t_world;
    std::vector<std::unique_ptr<t_cmd_record>> records;
    CCmdList* list = CmdListFromText(std::string(reinterpret_cast<const char*>(data), size), "fuzz", &records);
    CGameObject& object = *world.object;
    object.ValidateCmdList(list, 0);
    object.SetCmdList(list);  // the object owns the list from here
    for (int frame = 1; frame <= 4; ++frame) {
        world.game.m_time = float(frame);
        object.OnUpdate(world.game.m_time, 1.0f);
    }
    object.ResetCmdList();
    return 0;
}
