// Reads arbitrary text as one command list of a camera-sequence object on a
// client game with two camera-info objects (a line a command: its first word
// the name, the rest its parameters) and runs it for 100 updates of 0.1 s.
// "exec" lines reach a recording shell, so no fuzzed line ever runs. Each
// update does bounded work (a loop ends the frame), and once the object is
// gone the game's controller stack is as it was: otherwise the target aborts.
#include "../core/quiet_kernel.h"
#include "support/game/test_camera_info.h"
#include "support/scene/test_scene.h"

#include "core/server/engine_core.h"
#include "core/shell/shell.h"
#include "foundation/cmdlist/cmd_list.h"
#include "game/client/client_game.h"
#include "game/client/ext/camera_mgr.h"
#include "gameobjects/camera/camera_mgr_obj.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A shell that only counts the lines it is given.
class CCountingShell : public CShell {
public:
    explicit CCountingShell(CEngineCore* core) : CShell(core) {}
    int ExecuteCommand(const char*, ...) override
    {
        ++m_lines;
        return 1;
    }
    int m_lines = 0;
};

class CCameraFuzzCore : public CEngineCore {
public:
    CCameraFuzzCore() : m_counting(this) { m_shell = &m_counting; }
    ~CCameraFuzzCore() override { m_shell = nullptr; }
    CCountingShell m_counting;
};

struct t_camera_world {
    t_camera_world() : game(&core), scene(&core)
    {
        core.PushGame(&game);
        core.SetScene(&scene);
        float x = 0.0f;
        for (const char* name : {"cam_a", "cam_b"}) {
            auto* info = NewSceneObject<CTestCameraInfo>(&scene);
            info->SetName(name);
            Matrix44 place;
            place.SetIdentity();
            place.SetTranslation(Vec3(x, 2.0f, 0.0f));
            info->SetLocalTM(place, 0);
            info->m_fov = 1.0f + x;
            x += 10.0f;
            scene.Store(info);
            objects.emplace_back(info);
        }
        for (const char* name : {"camseq", "hero"}) {
            auto* helper = NewSceneObject<CHelperObject>(&scene);
            helper->SetName(name);
            scene.Store(helper);
            objects.emplace_back(helper);
        }
        cam_mgr = dynamic_cast<CGameCameraMgr*>(game.GetExtInterface(CGameCameraMgr::kInterfaceKey));
    }
    CCameraFuzzCore core;
    CClientGame game;
    scene_support::CTestScene scene;
    std::vector<std::unique_ptr<CSceneObject>> objects;
    CGameCameraMgr* cam_mgr = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_camera_world& world = *new t_camera_world;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::unique_ptr<t_cmd_record>> records;
    auto* list = new CCmdList("camseq", "seq");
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
    CCameraController* before = world.game.GetCameraController();
    const int32_t depth = world.cam_mgr ? world.cam_mgr->GetPushDepth() : 0;
    {
        CCameraMgr object(&world.game, world.objects[2].get());
        object.SetCmdList(list);  // the object owns the list from here
        for (int frame = 0; frame < 100; ++frame)
            object.OnUpdate(0.1f * float(frame), 0.1f);
    }
    if (world.game.GetCameraController() != before || (world.cam_mgr && world.cam_mgr->GetPushDepth() != depth))
        std::abort();
    return 0;
}
