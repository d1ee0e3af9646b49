/*
 * Drives a camera from a loaded script, one step per update. LoadCameraScript builds a fresh
 * interpreter against the current scene, and UpdateCamera asks it for the view at the script time
 * and passes that to the camera. Script time grows by the difference between the update times, so
 * it follows the caller's clock. After the script finishes, the camera is no longer placed, but
 * its fields of view are still set.
 */
#include "game/camera/scripted/scripted_camera.h"

#include "core/server/engine_core.h"
#include "foundation/os/timer.h"
#include "game/base/game_base.h"
#include "game/camera/camera.h"
#include "game/camera/scripted/cam_script.h"
#include "game/client/client_game.h"

CRTTI CScriptedCamera::ms_rtti("CScriptedCamera", sizeof(CScriptedCamera), &CCameraController::ms_rtti);

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

IScriptScene* CurrentScene(CGameBase* game)
{
    CEngineCore* core = game ? game->GetCore() : nullptr;
    return QueryCoreIface<CSceneIface>(core ? core->GetScene() : nullptr);
}

}  // namespace

CScriptedCamera::CScriptedCamera(const char* name, CGameBase* game) : CCameraController(name, game) {}

// Defined here because unique_ptr needs the complete CSInterpret, which the header only declares.
CScriptedCamera::~CScriptedCamera() = default;

void CScriptedCamera::Reset()
{
    m_finished = 0;
    m_script_time = 0.0f;
    m_previous_time = -1.0f;
    if (m_interpreter)
        m_interpreter->Reset();
}

int CScriptedCamera::LoadCameraScript(const char* name)
{
    const double started = GetTimeSec();
    CGameBase* game = GetGameBase();
    // Replaces the old interpreter before loading, so its script is gone even if the new one
    // fails.
    m_interpreter = std::make_unique<CSInterpret>(game, game ? game->GetCore() : nullptr);
    CSInterpret::t_error error;
    if (!m_interpreter->Load(CurrentScene(game), name, &error)) {
        m_interpreter.reset();
        Error("Error: LoadCameraScript(): %s", error.text.c_str());
        return 0;
    }
    m_interpreter->Reset();
    if (game)
        game->Print(kWhite, "Camera script \"%s\" loaded in %.3f second(s)", name, GetTimeSec() - started);
    m_script_name = name;
    return 1;
}

void CScriptedCamera::UpdateCamera(float time, CCamera* camera)
{
    if (m_previous_time < 0.0f)
        m_previous_time = time;
    IScriptScene* scene = CurrentScene(GetGameBase());
    if (scene && m_interpreter && !m_finished) {
        CSInterpret::t_view view;
        // A step that answers nothing (no label "start", a position gone) leaves the camera.
        if (m_interpreter->Execute(scene, "start", m_script_time, &view))
            camera->SetLookAt(view.position, view.target, view.roll, nullptr);
        // Copied even when Execute returns 0, which relies on it clearing the flag first.
        m_finished = view.finished;
        // Advanced after the step, so the first one runs at 0.
        m_script_time += time - m_previous_time;
        m_previous_time = time;
    }
    if (auto* client = dynamic_cast<CClientGame*>(GetGameBase())) {
        camera->SetFovX(client->GetClientVar(CClientGame::CV_FOVX).AsFloat());
        camera->SetFovY(client->GetClientVar(CClientGame::CV_FOVY).AsFloat());
    }
}
