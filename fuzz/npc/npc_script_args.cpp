// Hands arbitrary lists of script values (texts from a small dictionary or
// the input, numbers, bools, handles to the agent, another character, a plain
// scene object or null, and values of no kind) to an NPC on the tests' test
// scene: its PushTask and EndTask, and the script functions that take further
// values (ResetTasks, ProcessUnhandledEvent, TestStdEventHandlerBlocked,
// EnablePersonalDamageMultiplicator, SpectatorCanListenMe) through their
// exports. Byte 0 picks the function, byte 1 the count; a third byte, when
// odd, gives the agent's entity an entry for the event "Hit" with a condition
// text from the input (and its flags); then each value takes a kind byte and
// its payload. No crash, no read past the list (the values live in a vector of
// exactly that size); every line the agent prints is one of the dispatch's or
// the functions' own messages, otherwise the target aborts.
#include "../core/quiet_kernel.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "core/entity/entity.h"
#include "core/entity/entity_def.h"
#include "core/server/engine_core.h"
#include "npc/agent/custom_agent.h"
#include "npc/ai/ai_fsm.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kWords[] = {"lookat", "fight", "exec_cmd_sequence", "die", "idle", "alert", "danger",
                              "follow", "aim", "fire", "agent", "other", "prop", ""};

struct t_dispatch_world {
    t_dispatch_world() : game(&core), scene(&core)
    {
        core.PushGame(&game);
        game.m_keep_printed = 1;
        entity_def.SetName("fuzz_agent");
        agent = Place<CCustomAgent>("agent", agent_place, &entity_def);
        other = Place<CCustomAgent>("other", other_place);
        prop_place.reset(NewSceneObject<CHelperObject>(&scene));
        prop_place->SetName("prop");
        scene.Store(prop_place.get());
        agent->GetFSM()->Init();
    }
    template <typename T>
    std::unique_ptr<T> Place(const char* name, std::unique_ptr<CHelperObject>& placed, CEntityDef* def = nullptr)
    {
        placed.reset(NewSceneObject<CHelperObject>(&scene));
        placed->SetName(name);
        scene.Store(placed.get());
        // The entity comes first: binding it later would drop the game object.
        if (def)
            placed->SetEntity(def);
        auto object = std::make_unique<T>(&game, placed.get());
        placed->BindGameObject(object.get());
        return object;
    }
    CEngineCore core;
    CMinimalGame game;
    CEntityDef entity_def;
    scene_support::CTestScene scene;
    std::unique_ptr<CHelperObject> agent_place, other_place, prop_place;
    std::unique_ptr<CCustomAgent> agent, other;
};

// Reads the next byte (0 past the end).
uint8_t NextByte(const uint8_t* data, size_t size, size_t* at) { return *at < size ? data[(*at)++] : 0; }

bool EndsWith(const std::string& line, const char* end)
{
    return line.size() >= std::strlen(end) && line.compare(line.size() - std::strlen(end), std::string::npos, end) == 0;
}

bool IsDispatchMessage(const std::string& line)
{
    static const char* const kEnds[] = {"\" is unknown", "\" - Bad params count", "\" - Bad param number 4 type"};
    // The call's own check of the declared parameters and the condition evaluator's reports.
    static const char* const kOwnPrefixes[] = {"CScriptObject::CallExportFunc(): func \"", "Expression '",
                                               "EvaluateNExpr(): class \"CCustomAgent\" : unable to eval",
                                               "Run-time error: ", "Run_time error: ",
                                               // the AI's own record of the metatasks it runs and of a death
                                               "AI: '"};
    for (const char* prefix : kOwnPrefixes)
        if (line.rfind(prefix, 0) == 0)
            return true;
    if (line.rfind("Error: Script function \"", 0) == 0 && EndsWith(line, " type"))
        return line.find("\" - bad param ") != std::string::npos;
    if (line.rfind("Error 'ProcessUnhandledEvent' - unable to evaluate output condition \"", 0) == 0)
        return EndsWith(line, "\"");
    // A command sequence pushed with a missing or unknown command list.
    for (const char* prefix : {"Error 'agent': Try to use command list without name",
                               "Error 'agent': Try to use unexisting command list '",
                               "Error 'agent': couldn't execute command list '"})
        if (line.rfind(prefix, 0) == 0)
            return true;
    if (line.rfind("Error 'agent': Task \"", 0) != 0)
        return false;
    for (const char* end : kEnds)
        if (EndsWith(line, end))
            return true;
    // A fight task pushed with a rear-guard point the scene does not hold.
    return line.find("\" - Unknown scene object \"") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_dispatch_world& world = *new t_dispatch_world;
    if (size == 0)
        return 0;
    static const char* const kFunctions[] = {"PushTask", "EndTask", "ResetTasks", "ProcessUnhandledEvent",
                                             "TestStdEventHandlerBlocked", "EnablePersonalDamageMultiplicator",
                                             "SpectatorCanListenMe"};
    size_t at = 0;
    const uint8_t which = NextByte(data, size, &at) % std::size(kFunctions);
    const int32_t count = NextByte(data, size, &at) % 12;
    CEntity* entity = world.agent_place->GetEntity();
    entity->ClearLinks();
    std::string condition;
    if (NextByte(data, size, &at) & 1) {
        CEntity::t_output_target* entry = entity->AddTarget("Hit", "agent", "Take");
        entry->m_flags = NextByte(data, size, &at);
        for (uint8_t n = NextByte(data, size, &at) % 16; n > 0 && at < size; --n)
            condition.push_back(char(data[at++]));
        entry->m_condition = condition;
    }
    std::vector<std::string> texts(size_t(count) + 1);
    std::vector<CScriptValue> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t kind = NextByte(data, size, &at);
        const uint8_t payload = NextByte(data, size, &at);
        switch (kind % 7) {
        case 0: values[i] = CScriptValue::String(kWords[payload % std::size(kWords)]); break;
        case 1:
            for (uint8_t n = payload % 16; n > 0 && at < size; --n)
                texts[i].push_back(char(data[at++]));
            values[i] = CScriptValue::String(texts[i].c_str());
            break;
        case 2: values[i] = CScriptValue::Float(float(int8_t(payload)) * 0.5f); break;
        case 3: values[i] = CScriptValue::Int(int8_t(payload)); break;
        case 4: values[i] = CScriptValue::Bool(payload & 1); break;
        case 5: {
            CFactoryObject* handles[] = {nullptr, world.agent.get(), world.other.get(), world.prop_place.get()};
            values[i] = CScriptValue::Handle(handles[payload % 4]);
            break;
        }
        default: break;  // no kind
        }
    }
    CCustomAgent& agent = *world.agent;
    agent.m_behaviour_mode = 0;
    t_script_params params{values.data(), count};
    CScriptValue result;
    agent.CallExportFunc(agent.GetExportedFuncHandle(kFunctions[which]), &params, &result);
    // The evaluator follows its report with the expression as it read it.
    bool after_evaluator = false;
    for (const auto& [colour, line] : world.game.m_printed) {
        if (!after_evaluator && !IsDispatchMessage(line)) {
            std::fprintf(stderr, "unexpected line: %s\n", line.c_str());
            std::abort();
        }
        after_evaluator = line.rfind("EvaluateNExpr(): ", 0) == 0;
    }
    world.game.m_printed.clear();
    return 0;
}
