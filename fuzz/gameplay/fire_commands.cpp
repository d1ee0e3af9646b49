// Reads arbitrary text as one command list of a combat helicopter on the
// tests' test scene with a few named objects (a line a command: its first
// word the name, the rest its parameters), checks it as attaching it does
// (the fire commands' own checks, the flying helicopter's and the game
// object's for other names) and runs it for a few frames of its command list,
// valid or not; between the checks and the run one named object goes, so that
// "BeginFire" may name an object that is gone. "exec" lines reach a recording
// shell. No crash; every line printed is one of the checks' messages, a
// refusal of the list, or a report of a command the list runs; otherwise the
// target aborts.
#include "../core/quiet_kernel.h"
#include "../gameobjects/fuzz_cmd_text.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "gameplay/vehicle/custom_helicopter.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kNames[] = {"heli", "target", "crate", "gone"};

struct t_fire_world {
    t_fire_world() : game(&core), scene(&core)
    {
        core.PushGame(&game);
        core.SetScene(&scene);
        game.m_keep_printed = 1;
        for (const char* name : kNames) {
            places.emplace_back(NewSceneObject<CHelperObject>(&scene));
            places.back()->SetName(name);
            scene.Store(places.back().get());
        }
        heli = std::make_unique<CCustomHelicopter>(&game, places[0].get());
        places[0]->BindGameObject(heli.get());
    }
    CCountingShellCore core;
    CMinimalGame game;
    scene_support::CTestScene scene;
    std::vector<std::unique_ptr<CHelperObject>> places;
    std::unique_ptr<CCustomHelicopter> heli;
};

bool IsCmdListMessage(const std::string& line)
{
    return StartsWithAny(line, {
        // the checks
        "Error: Bad number of parameters in command list '", "Error: Bad type of parameters in command list '",
        "Error: Object '", "Helicopter 'heli': cmd list '", "undefined v-snd \"", "Entity \"",
        // the list refused or a name no class knows
        "Invalid command#", "Unable to interpret command#",
        // what running commands report
        "Error: 'heli' - couldn't invoke_event '", "Expression '", "EvaluateNExpr(): ", "Run-time error: ",
        "Run_time error: ", "CScriptObject::CallExportFunc(): func \""});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_fire_world& world = *new t_fire_world;
    std::vector<std::unique_ptr<t_cmd_record>> records;
    CCmdList* list = CmdListFromText(std::string(reinterpret_cast<const char*>(data), size), "fuzz", &records);
    CCustomHelicopter& heli = *world.heli;
    heli.ValidateCmdList(list, 0);
    world.scene.RemoveObject(world.places[3].get());  // back for the next input
    heli.SetCmdList(list);  // the helicopter owns the list from here
    for (int frame = 1; frame <= 6; ++frame) {
        world.game.m_time = float(frame) * 0.5f;
        heli.CSimObject::Update(world.game.m_time, 0.5f);
    }
    heli.ResetCmdList();
    heli.EndFight();
    world.scene.Store(world.places[3].get());
    AbortOnUnexpectedLine(world.game.m_printed, IsCmdListMessage);
    return 0;
}
