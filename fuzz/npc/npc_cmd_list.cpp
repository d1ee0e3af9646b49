// Reads arbitrary text as one command list of an NPC on the tests' test scene
// with a few named objects (a line a command: its first word the name, the
// rest its parameters), checks it as attaching it does (the NPC's
// PrepareCommand, the agent's and the game object's for other names) and
// runs it for a few frames of its command list and state machine, valid or
// not. "exec" lines reach a recording shell. No crash; every line printed is
// one of the checks' messages, a refusal of the list, or a report of a command
// the list runs (an unknown task ended by name, a rear-guard point, a sound or
// expression of the game object's commands); otherwise the target aborts.
#include "../core/quiet_kernel.h"
#include "../gameobjects/fuzz_cmd_text.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "npc/agent/custom_agent.h"
#include "npc/ai/ai_fsm.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct t_cmd_world {
    t_cmd_world() : game(&core), scene(&core)
    {
        core.PushGame(&game);
        core.SetScene(&scene);
        game.m_keep_printed = 1;
        for (const char* name : {"agent", "other", "crate", "door"}) {
            places.emplace_back(NewSceneObject<CHelperObject>(&scene));
            places.back()->SetName(name);
            scene.Store(places.back().get());
        }
        agent = std::make_unique<CCustomAgent>(&game, places[0].get());
        places[0]->BindGameObject(agent.get());
        other = std::make_unique<CCustomAgent>(&game, places[1].get());
        places[1]->BindGameObject(other.get());
        agent->GetFSM()->Init();
        other->GetFSM()->Init();
    }
    CCountingShellCore core;
    CMinimalGame game;
    scene_support::CTestScene scene;
    std::vector<std::unique_ptr<CHelperObject>> places;
    std::unique_ptr<CCustomAgent> agent, other;
};

bool IsCmdListMessage(const std::string& line)
{
    return StartsWithAny(line, {
        // the checks
        "Error: Bad number of parameters in command list '", "Error: Bad type of parameters in command list '",
        "Error: Object '", "Error: Agent 'agent' : cmd list '", "undefined v-snd \"", "Entity \"",
        // the list refused or a name no class knows
        "Invalid command#", "Unable to interpret command#",
        // what running commands report
        "Error 'agent': Task \"", "Error: 'agent' - couldn't invoke_event '", "Expression '", "EvaluateNExpr(): ",
        "Run-time error: ", "Run_time error: ", "CScriptObject::CallExportFunc(): func \"",
        // the AI's own record of the metatasks it runs and of a death
        "AI: '"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_cmd_world& world = *new t_cmd_world;
    std::vector<std::unique_ptr<t_cmd_record>> records;
    CCmdList* list = CmdListFromText(std::string(reinterpret_cast<const char*>(data), size), "fuzz", &records);
    CCustomAgent& agent = *world.agent;
    agent.ValidateCmdList(list, 0);
    agent.SetCmdList(list);  // the agent owns the list from here
    for (int frame = 1; frame <= 6; ++frame) {
        world.game.m_time = float(frame) * 0.5f;
        agent.GetFSM()->Update(world.game.m_time, 0.5f, true);
        agent.CSimObject::Update(world.game.m_time, 0.5f);
    }
    agent.ResetCmdList();
    agent.ResetAI(world.game.m_time, true, true);
    agent.SetCommandState(0);
    agent.SetRunningCmdTaskCode(-1);
    agent.m_opponent.Reset();
    agent.m_behaviour_mode = 0;
    AbortOnUnexpectedLine(world.game.m_printed, IsCmdListMessage);
    return 0;
}
