// Reads arbitrary text as one command list of a "game_base" object on a test
// scene (a line a command: its first word the name, the rest its
// parameters), checks the list as attaching it does and runs it for a few
// frames. "exec" lines reach a recording shell, so no fuzzed line ever runs;
// refusals are reported ("Invalid command#%d ..."), never fatal.
#include "../core/quiet_kernel.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "core/server/engine_core.h"
#include "core/shell/shell.h"
#include "foundation/cmdlist/cmd_list.h"
#include "gameobjects/object/game_object.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A shell that only counts the lines it is given.
class CRecordingShell : public CShell {
public:
    explicit CRecordingShell(CEngineCore* core) : CShell(core) {}
    int ExecuteCommand(const char*, ...) override
    {
        ++m_lines;
        return 1;
    }
    int m_lines = 0;
};

// The core with the recording shell in place of its own (it has none).
class CFuzzShellCore : public CEngineCore {
public:
    CFuzzShellCore() : m_recording(this) { m_shell = &m_recording; }
    ~CFuzzShellCore() override { m_shell = nullptr; }
    CRecordingShell m_recording;
};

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
    CFuzzShellCore core;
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
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::unique_ptr<t_cmd_record>> records;
    auto* list = new CCmdList("fuzz", "seq");
    size_t at = 0;
    while (at < text.size() && records.size() < 64) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t space = line.find_first_of(" \t");
        auto record = std::make_unique<t_cmd_record>();
        const std::string name = line.substr(0, space);
        const std::string params = space == std::string::npos ? "" : line.substr(space + 1);
        record->name = name.c_str();
        record->params = params.c_str();
        list->AddCommand(record.get());
        records.push_back(std::move(record));
    }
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
