/*
 * Lets scripts put one of six prepared controllers in charge of the game's camera and scales the
 * resulting fields of view by a gradual zoom. Push places a controller and its matching update
 * handler on two stacks of the game, and PopCamCtrl takes one off each, so the two must move
 * together. When the game runs GHS_UPDATE_CAMERA, the pushed handler reaches UpdateCamera, which
 * lets the controller place the camera and then applies the zoom. The zoom advances separately, in
 * StepZoom on kind 0 events; SetZoom only sets its target and rate.
 */
#include "game/client/ext/camera_mgr.h"

#include "game/camera/cam_3rd_person.h"
#include "game/camera/cam_close_up.h"
#include "game/camera/cam_follow.h"
#include "game/camera/cam_lookfrom.h"
#include "game/camera/cam_static.h"
#include "game/camera/camera.h"
#include "game/camera/scripted/scripted_camera.h"
#include "game/game_imports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

CRTTI CGameCameraMgr::ms_rtti("CGameCameraMgr", sizeof(CGameCameraMgr), &CGameExtInterface::ms_rtti);

namespace {

// Keeps the divisor in SetZoom above 0. With a time of 0, a change from 1.0 to 2.0 gets a rate of
// about 20000 per second, in effect a jump at the next step.
constexpr float kZoomTimeBias = 0.00005f;

struct t_kind_names {
    const char* controller;
    const char* handler;
    int (CGameCameraMgr::*update)(CGameObjectEvent*);
};
// Rows are indexed by EKind and must stay in its order; a swapped row would run another kind's
// update for a pushed controller.
constexpr t_kind_names kKinds[CGameCameraMgr::KIND_COUNT] = {
    {"CGameCameraMgr_ctrl_static", "CGameCameraMgrOnUpdateCameraStatic", &CGameCameraMgr::UpdateCameraStatic},
    {"CGameCameraMgr_ctrl_scripted", "CGameCameraMgrOnUpdateCameraScripted", &CGameCameraMgr::UpdateCameraScripted},
    {"CGameCameraMgr_ctrl_3rd_person", "CGameCameraMgrOnUpdateCamera3RDPerson",
     &CGameCameraMgr::UpdateCamera3RDPerson},
    {"CGameCameraMgr_ctrl_lookfrom", "CGameCameraMgrOnUpdateCameraLookFrom", &CGameCameraMgr::UpdateCameraLookFrom},
    {"CGameCameraMgr_ctrl_follow", "CGameCameraMgrOnUpdateCameraFollow", &CGameCameraMgr::UpdateCameraFollow},
    {"CGameCameraMgr_ctrl_closeup", "CGameCameraMgrOnUpdateCameraCloseUp", &CGameCameraMgr::UpdateCameraCloseUp},
};

template <typename T>
std::unique_ptr<T> MakeController(CGameCameraMgr::EKind kind, CClientGame* game)
{
    // The instance id keeps the controller names of different client games apart.
    char name[128];
    std::snprintf(name, sizeof(name), "%s#%d", kKinds[kind].controller, game->GetInstanceId());
    return std::make_unique<T>(name, game);
}

}  // namespace

CGameCameraMgr::CGameCameraMgr(CClientGame* game) : CGameExtInterface(game)
{
    m_static = MakeController<CStaticCamera>(KIND_STATIC, game);
    m_scripted = MakeController<CScriptedCamera>(KIND_SCRIPTED, game);
    m_3rd_person = MakeController<C3RDPersonCamCtrl>(KIND_3RD_PERSON, game);
    m_lookfrom = MakeController<CLookFromCamCtrl>(KIND_LOOKFROM, game);
    m_follow = MakeController<CFollowCamCtrl>(KIND_FOLLOW, game);
    m_closeup = MakeController<CCloseUpCamCtrl>(KIND_CLOSEUP, game);
    // The same EKind order as kKinds. These pointers are borrowed; the unique_ptr members own the
    // controllers.
    CCameraController* controllers[KIND_COUNT] = {m_static.get(), m_scripted.get(), m_3rd_person.get(),
                                                  m_lookfrom.get(),  m_follow.get(),   m_closeup.get()};
    std::copy(std::begin(controllers), std::end(controllers), m_controllers);
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        m_handlers[kind] = std::make_unique<CMemberEventHandler<CGameCameraMgr>>(kKinds[kind].handler, this,
                                                                                 kKinds[kind].update);
    RegisterScriptFunctions();
    m_node = game->QueueInputEvent(this, 0);
}

CGameCameraMgr::~CGameCameraMgr()
{
    if (m_node)
        m_game->RemoveInputEvent(m_node);
    if (m_push_depth > 0)
        Log("CGameCameraMgr: Some camera controllers still pushed");
}

int32_t CGameCameraMgr::OnEvent(const t_ext_event* event)
{
    if (event && event->kind == 0)
        StepZoom(event->game_time);
    return CGameExtInterface::OnEvent(event);
}

void CGameCameraMgr::StepZoom(float time)
{
    // On the first call, or when the game time has gone back, the step has length 0, so the zoom
    // neither jumps nor moves away from its target.
    if (m_zoom_last < 0.0f || m_zoom_last > time)
        m_zoom_last = time;
    const float step = m_zoom_rate * (time - m_zoom_last);
    // The clamp stops the zoom exactly at its target: at a rate of 0.25 a step of 0.1 s moves it
    // by 0.025, or by less when the target is nearer.
    if (m_zoom <= m_zoom_target)
        m_zoom = std::min(m_zoom + step, m_zoom_target);
    else
        m_zoom = std::max(m_zoom - step, m_zoom_target);
    m_zoom_last = time;
}

int CGameCameraMgr::SetZoom(float target, float time)
{
    // The rate has no sign, as StepZoom picks the direction. Going from 1.0 to 0.5 in 2 s gives
    // about 0.25 per second. A call during a move starts again from the zoom reached so far.
    m_zoom_target = target;
    m_zoom_rate = std::fabs(target - m_zoom) / (std::max(time, 0.0f) + kZoomTimeBias);
    return 1;
}

int CGameCameraMgr::SetCameraPos(const char* name)
{
    CGameSceneIface* scene = m_game->GetCurrentScene();
    auto* info = scene && name ? QueryCoreIface<ICameraDesc>(scene->FindObjectByName(name)) : nullptr;
    if (!info) {
        Error("Cannot find camera-info \"%s\"", name ? name : "");
        return 0;
    }
    const Vec3 position = info->GetCameraPosition();
    const Vec3 target = info->GetCameraTarget();
    const float from[3] = {position.x, position.y, position.z};
    const float to[3] = {target.x, target.y, target.z};
    if (CCameraController* top = m_game->GetCameraController())
        top->SetFromTo(from, to, info->GetCameraRoll());
    return 0;
}

int CGameCameraMgr::Push(EKind kind)
{
    CCameraController* controller = m_controllers[kind];
    // The controller is reset before it goes on the stack. The handler pushed below is of the same
    // kind, so UpdateCamera drives the controller just pushed.
    controller->Reset();
    m_game->PushCameraController(controller);
    ++m_push_depth;
    m_game->PushEventHandler(GHS_UPDATE_CAMERA, m_handlers[kind].get());
    return 1;
}

int CGameCameraMgr::PushStaticCamCtrl() { return Push(KIND_STATIC); }

int CGameCameraMgr::PushScriptedCamCtrl(const char* script)
{
    // Loading comes before the push, so a script that fails to load leaves both stacks as they
    // were.
    if (!m_scripted->LoadCameraScript(script))
        return 0;
    m_notified = 0;
    return Push(KIND_SCRIPTED);
}

int CGameCameraMgr::Push3RDPersonCamCtrl() { return Push(KIND_3RD_PERSON); }

int CGameCameraMgr::PushLookFromCamCtrl(const char* object, const char* node)
{
    const int pushed = Push(KIND_LOOKFROM);
    // Set after Push, because Push resets the controller.
    m_lookfrom->SetTarget(object, node);
    return pushed;
}

int CGameCameraMgr::PushFollowCamCtrl(const char* object, const char* node)
{
    const int pushed = Push(KIND_FOLLOW);
    m_follow->SetTarget(object, node);
    return pushed;
}

int CGameCameraMgr::PushCloseUpCamCtrl(const char* object, const char* node, const Vec3& point, float vs, float ta,
                                       float vc, float dd, float stop_distance, int look_toward, float start_roll,
                                       float end_roll)
{
    const int pushed = Push(KIND_CLOSEUP);
    CCloseUpCamCtrl::t_profile profile;
    profile.vs = vs;
    profile.ta = ta;
    profile.vc = vc;
    profile.dd = dd;
    // PopCamCtrl undoes the push above: controller, handler and depth.
    if (!m_closeup->Setup(object, node, point, profile, stop_distance, look_toward, start_roll, end_roll)) {
        PopCamCtrl();
        return 0;
    }
    return pushed;
}

int CGameCameraMgr::PopCamCtrl()
{
    // The depth counts this manager's own pushes, so a script's surplus pop does not take a
    // controller that was on the game's stack before them.
    if (m_push_depth <= 0) {
        Error("CGameCameraMgr::PopCameraCtrl(): no controller on stack");
        return 0;
    }
    m_game->PopCameraController();
    --m_push_depth;
    m_game->PopEventHandler(GHS_UPDATE_CAMERA);
    return 1;
}

CCameraController* CGameCameraMgr::GetCurrentCamCtrl() { return m_game->GetCameraController(); }

int CGameCameraMgr::IsScriptedCamFinished() { return m_scripted->IsFinished(); }

void CGameCameraMgr::SetNotifyTarget(CGameSimObjectIface* object, const char* function)
{
    // The object is kept as a handle and resolved only when the scripted camera finishes. A null
    // object leaves an empty handle.
    m_notify = object ? object->GetHandle() : CObjRef();
    m_notify_function = function ? function : "";
}

int CGameCameraMgr::UpdateCamera(EKind kind, CGameObjectEvent* event)
{
    CCamera* camera = m_game->GetCamera();
    const float time = event ? event->time : m_game->GetTime();
    m_controllers[kind]->UpdateCamera(time, camera);
    // Applied after the controller's update, to the fields of view then on the camera; a zoom of
    // 0.5 halves both.
    camera->SetFovX(camera->GetFovX() * m_zoom);
    camera->SetFovY(camera->GetFovY() * m_zoom);
    // The flag is set even when the object is gone or has no script, so the notification is not
    // tried again on later updates.
    if (kind == KIND_SCRIPTED && !m_notified && m_scripted->IsFinished()) {
        auto* object = static_cast<CGameSimObjectIface*>(m_notify.Get());
        CScriptObject* script = object ? object->GetScriptObject() : nullptr;
        if (script && script->GetScript())
            script->ExecuteScriptFunc2(m_notify_function.c_str(), script, 0);
        m_notified = 1;
    }
    return 1;
}
