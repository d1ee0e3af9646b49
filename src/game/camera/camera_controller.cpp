/*
 * Keeps a process-wide table from name to live controller and gives concrete controllers their
 * shared activation and field-of-view handling. The constructor enters the object, Find looks it
 * up and the destructor takes it out. The table owns nothing, so a found pointer is good only
 * while that controller lives.
 */
#include "game/camera/camera_controller.h"

#include "foundation/kernel/assert.h"
#include "game/camera/camera.h"

#include <map>
#include <string>

CRTTI CCameraController::ms_rtti("CCameraController", sizeof(CCameraController), &CScriptObject::ms_rtti);

namespace {
constexpr const char* kCameraControllerSource = "camera_controller";

// Main thread only: the controllers of every game of the process by name.
std::map<std::string, CCameraController*>& NameMap()
{
    static std::map<std::string, CCameraController*> map;
    return map;
}
}  // namespace

CCameraController::CCameraController(const char* name, CGameBase* game) : m_game(game)
{
    m_name = name;
    const auto inserted = NameMap().emplace(m_name.GetTextOrEmpty(), this);
    if (!inserted.second)
        AssertFailed(kCameraControllerSource, 63);
}

CCameraController::~CCameraController()
{
    auto& map = NameMap();
    const auto found = map.find(m_name.GetTextOrEmpty());
    // A second controller under a taken name was never entered, so the pointer comparison keeps
    // its destruction from erasing the first one's entry.
    if (found == map.end() || found->second != this)
        AssertFailed(kCameraControllerSource, 75);
    else
        map.erase(found);
}

CCameraController* CCameraController::Find(const char* name)
{
    const auto found = NameMap().find(name ? name : "");
    return found == NameMap().end() ? nullptr : found->second;
}

int CCameraController::SetActive(int active)
{
    // The flag is stored before Reset runs, so an override sees the new state; repeating the
    // current value resets nothing.
    if (active != m_active) {
        m_active = active;
        Reset();
    }
    return 1;
}

int CCameraController::Unimplemented0(void*, void*, void*, void*)
{
    AssertFailed(kCameraControllerSource, 256);
    return 0;
}

int CCameraController::Unimplemented1(void*, void*, void*, void*)
{
    AssertFailed(kCameraControllerSource, 268);
    return 0;
}

int CCameraController::Unimplemented2(void*)
{
    AssertFailed(kCameraControllerSource, 280);
    return 0;
}

void CCameraController::ApplyFov(CCamera* camera, float fov_x, float fov_y)
{
    // Zero or a negative value, such as the -1 both fields start with, keeps the camera's own
    // angle.
    if (fov_x > 0.0f)
        camera->SetFovX(fov_x);
    if (fov_y > 0.0f)
        camera->SetFovY(fov_y);
}
