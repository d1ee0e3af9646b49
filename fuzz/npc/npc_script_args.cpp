// Hands arbitrary lists of script values (texts from a small dictionary or
// the input, numbers, bools, handles to the agent, another character, a plain
// scene object or null, and values of no kind) to PushTask and EndTask of an
// NPC on the tests' test scene. Byte 0 picks EndTask (bit 0) and the count;
// each value takes a kind byte and its payload. No crash, no read past the
// list (the values live in a vector of exactly that size); every line the
// agent prints is one of the dispatch's own messages, otherwise the target
// aborts.
#include "../core/quiet_kernel.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "core/server/engine_core.h"
#include "npc/agent/custom_agent.h"
#include "npc/ai/ai_fsm.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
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
        agent = Place<CCustomAgent>("agent", agent_place);
        other = Place<CCustomAgent>("other", other_place);
        prop_place.reset(NewSceneObject<CHelperObject>(&scene));
        prop_place->SetName("prop");
        scene.Store(prop_place.get());
        agent->GetFSM()->Init();
    }
    template <typename T>
    std::unique_ptr<T> Place(const char* name, std::unique_ptr<CHelperObject>& placed)
    {
        placed.reset(NewSceneObject<CHelperObject>(&scene));
        placed->SetName(name);
        scene.Store(placed.get());
        auto object = std::make_unique<T>(&game, placed.get());
        placed->BindGameObject(object.get());
        return object;
    }
    CEngineCore core;
    CMinimalGame game;
    scene_support::CTestScene scene;
    std::unique_ptr<CHelperObject> agent_place, other_place, prop_place;
    std::unique_ptr<CCustomAgent> agent, other;
};

// Reads the next byte (0 past the end).
uint8_t NextByte(const uint8_t* data, size_t size, size_t* at) { return *at < size ? data[(*at)++] : 0; }

bool IsDispatchMessage(const std::string& line)
{
    static const char* const kEnds[] = {"\" is unknown", "\" - Bad params count", "\" - Bad param number 4 type"};
    if (line.rfind("Error 'agent': Task \"", 0) != 0)
        return false;
    for (const char* end : kEnds)
        if (line.size() >= std::strlen(end) && line.compare(line.size() - std::strlen(end), std::string::npos, end) == 0)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_dispatch_world& world = *new t_dispatch_world;
    if (size == 0)
        return 0;
    size_t at = 1;
    const bool end = data[0] & 1;
    const int32_t count = (data[0] >> 1) % 12;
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
    const char* name = count > 0 && values[0].type == SV_STRING ? values[0].value.s : "lookat";
    if (end)
        agent.EndTask(name);
    else
        agent.PushTask(name, t_script_params{values.data(), count});
    for (const auto& [colour, line] : world.game.m_printed)
        if (!IsDispatchMessage(line))
            std::abort();
    world.game.m_printed.clear();
    return 0;
}
