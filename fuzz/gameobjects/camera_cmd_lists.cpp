// Reads arbitrary text as one command list of a camera-sequence object on a
// client game with two camera-info objects (a line a command: its first word
// the name, the rest its parameters) and runs it for 100 updates of 0.1 s.
// "exec" lines reach a recording shell, so no fuzzed line ever runs. Each
// update does bounded work (a loop ends the frame), and once the object has
// ended the game's controller stack is as it was: otherwise the target aborts.
#include "../core/quiet_kernel.h"
#include "fuzz_cmd_text.h"
#include "support/game/test_camera_info.h"
#include "support/scene/test_scene.h"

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
        object = std::make_unique<CCameraMgr>(&game, objects[2].get());
    }
    CCountingShellCore core;
    CClientGame game;
    scene_support::CTestScene scene;
    std::vector<std::unique_ptr<CSceneObject>> objects;
    CGameCameraMgr* cam_mgr = nullptr;
    std::unique_ptr<CCameraMgr> object;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_camera_world& world = *new t_camera_world;
    std::vector<std::unique_ptr<t_cmd_record>> records;
    CCmdList* list = CmdListFromText(std::string(reinterpret_cast<const char*>(data), size), "camseq", &records);
    CCameraController* before = world.game.GetCameraController();
    const int32_t depth = world.cam_mgr ? world.cam_mgr->GetPushDepth() : 0;
    CCameraMgr& object = *world.object;
    object.SetCmdList(list);  // the object owns the list from here
    for (int frame = 0; frame < 100; ++frame)
        object.OnUpdate(0.1f * float(frame), 0.1f);
    object.OnDestroy(&world.game);  // what its end and its destructor do: the sequence stops
    if (world.game.GetCameraController() != before || (world.cam_mgr && world.cam_mgr->GetPushDepth() != depth))
        std::abort();
    return 0;
}
