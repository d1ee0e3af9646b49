// The security camera: globals and script functions, start and stop, lock
// and observe, the dummy chain, damage and death.
#include "gameplay/active/custom_security_camera.h"

#include "anim/bone_access.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameplay/active/turning_joint_ctrl.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/object/game_class_check.h"
#include "gameplay/object/script_global_table.h"
#include "scene/object/scene_object.h"

#include <cstdio>
#include <cstring>
#include <iterator>

// Turns a camera head on a joint toward one object or along a chain of dummies, and handles the
// camera's damage and death. LockAt and Observe store a target reference, hand the target to the
// joint and raise m_update_flag; OnUpdate moves the joint for as long as that flag is set. Each
// hop along a chain restarts the clock kept in m_observing_time. The joint is made in OnCreate and
// may be missing when its bones do not bind, so the head is driven only after a test for it. Death
// clears both flags, which stops the head.
CRTTI CCustomSecurityCamera::ms_rtti("CCustomSecurityCamera", sizeof(CCustomSecurityCamera),
                                     &CCustomActiveObject::ms_rtti);

namespace {

// The variable matters only for its initialiser, which hands over the registration lambda during
// static initialisation. The name is the one GetClassId() returns.
[[maybe_unused]] const int g_security_camera_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CCustomSecurityCamera>(game, "co_security_camera"); });

constexpr uint32_t kCameraDebugColour = 0x5d397b;
constexpr float kCameraPi = 3.1415927f;
constexpr const char* kLensBone = "lens";
// The rows stand in the order of ECameraGlobal, whose values index m_globals, so a new row and its
// enumerator must go in at the same position.
constexpr t_script_global kCameraGlobals[CCustomSecurityCamera::SC_COUNT] = {
    {"camera_bone", 0, 0.0f, "kamera"},
    {"svar_camera_dummy_bone", 0, 0.0f, "turning_joint_dummy"},
    {"camera_yaw_speed", 1, kCameraPi},
    {"camera_pitch_speed", 1, kCameraPi},
    {"camera_rotate_angle", 1, 180.0f},
};

CCustomSecurityCamera* CameraOwner(CScriptObject* object) { return dynamic_cast<CCustomSecurityCamera*>(object); }

int CameraExportLockTarget(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    if (!ScriptParamIs(object, params, 0, SV_HANDLE, "LockTarget"))
        return 1;
    CCustomSecurityCamera* camera = CameraOwner(object);
    auto* base = static_cast<CBaseObject*>(params->values[0].value.handle);
    auto* target = dynamic_cast<CGameObject*>(base);
    // The handle may be a scene object instead of a game object; then the game object bound to it
    // is the target. If neither fits, the target stays null and LockAt answers false.
    if (!target && base)
        target = dynamic_cast<CGameObject*>(base->GetBoundGameObject());
    if (!camera)
        return 1;
    if (!camera->LockAt(target)) {
        camera->Error("LockTarget(): cannot begin lock");
        return 1;
    }
    *result = CScriptValue::Bool(1);
    return 1;
}

int CameraExportUnlockTarget(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    if (CCustomSecurityCamera* camera = CameraOwner(object))
        camera->Unlock();
    *result = CScriptValue::Bool(1);
    return 1;
}

int CameraExportObserveTarget(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* function = "ObserveTarget";
    *result = CScriptValue::Bool(0);
    const char* name = nullptr;
    float timeout = 0.0f;
    // The || stops at the first bad parameter, so the camera is left alone unless both the name
    // and the timeout were read.
    if (!ScriptTextParam(object, params, 0, function, &name) || !ScriptFloatParam(object, params, 1, function, &timeout))
        return 1;
    CCustomSecurityCamera* camera = CameraOwner(object);
    *result = CScriptValue::Bool(camera && camera->Observe(name, timeout) ? 1 : 0);
    return 1;
}

int CameraExportStopObserving(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    if (CCustomSecurityCamera* camera = CameraOwner(object))
        camera->StopObserve();
    *result = CScriptValue::Bool(1);
    return 1;
}

}  // namespace

// The member's own name becomes its reflected name, so renaming a field here also renames it in
// the saved data.
#define CAMERA_MEMBER(type, name) \
    {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, MF_READ | MF_WRITE | MF_SERIALISE, nullptr}

CCustomSecurityCamera::CCustomSecurityCamera(CGameBase* game, CSceneObject* scene_object)
    : CCustomActiveObject(game, scene_object)
{
    // Shared by all cameras: the constructor runs for each one, but the table belongs to the class
    // record and is attached once.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        CAMERA_MEMBER(MT_U4, m_observing_flag),  CAMERA_MEMBER(MT_XR, m_observing_dummy),
        CAMERA_MEMBER(MT_T4, m_observing_timeout), CAMERA_MEMBER(MT_T4, m_observing_time),
        CAMERA_MEMBER(MT_U4, m_update_flag),     CAMERA_MEMBER(MT_XR, m_locked_target),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)),
                          "co_security_camera");
    BindGlobals(m_globals, kCameraGlobals, this);
    m_on_death_begin.Bind("C_OnDeathBegin", this);
    RegisterExportFunc("LockTarget", CameraExportLockTarget, SV_BOOL, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("UnlockTarget", CameraExportUnlockTarget, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("ObserveTarget", CameraExportObserveTarget, SV_BOOL, SV_STRING, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("StopObserving", CameraExportStopObserving, SV_BOOL, SV_PARAMS_FIXED);
}

#undef CAMERA_MEMBER

CCustomSecurityCamera::~CCustomSecurityCamera() = default;

int CCustomSecurityCamera::IsCompatible(CBaseObject* scene_object) { return IsAnimModelObject(scene_object); }

bool CCustomSecurityCamera::Validate(CBaseObject* log) { return ValidateGameClass(this, log, "SECURITY CAMERA"); }

// Only a failing base class stops the start. A joint or lens that does not bind is dropped, and
// the camera still starts without it.
int CCustomSecurityCamera::OnCreate(CGameBase* game)
{
    if (!CCustomActiveObject::OnCreate(game))
        return 0;
    m_on_death_begin.Resolve();
    m_joint = std::make_unique<CTurningJointCtrl>();
    if (m_joint->Init(GetSceneObj(), m_globals[SC_CAMERA_BONE].AsString(), m_globals[SC_DUMMY_BONE].AsString())) {
        // The global holds the full sweep in degrees, and the joint takes half of it in radians to
        // either side. The default 180 gives 180 * 0.5 * pi / 180 = 1.571, so 90 degrees each way
        // for both yaw and pitch.
        const float half = m_globals[SC_ROTATE_ANGLE].AsFloat() * 0.5f * kCameraPi / 180.0f;
        m_joint->SetLimits(-half, half, -half, half);
        m_joint->SetSpeeds(m_globals[SC_YAW_SPEED].AsFloat(), m_globals[SC_PITCH_SPEED].AsFloat());
    } else {
        // A null joint is the mark for "no turning head" that the other methods test.
        m_joint.reset();
    }
    m_lens.reset();
    CAnimObject* anim = GetModelAnimObject();
    auto lens = std::make_unique<CBoneInterface>(anim);
    if (anim && lens->Bind(kLensBone))
        m_lens = std::move(lens);
    else
        Error("Camera \"%s\" cannot bound bone \"%s\"", GetName(), kLensBone);
    m_part.sensation_mask = int32_t(CCustomObjectIface::kSenseVision);
    // The head stays undriven until LockAt or Observe raises the flag.
    m_update_flag = 0;
    return 1;
}

void CCustomSecurityCamera::OnDestroy(CGameBase* game)
{
    m_update_flag = 0;
    // The lens and the joint were built from this object's model, so they go before the base class
    // is torn down.
    m_lens.reset();
    m_joint.reset();
    CCustomActiveObject::OnDestroy(game);
}

CSceneObject* CCustomSecurityCamera::GetObservedDummy() const
{
    return static_cast<CSceneObject*>(m_observing_dummy.Get());
}

int CCustomSecurityCamera::OnUpdate(float time, float step)
{
    CCustomActiveObject::OnUpdate(time, step);
    if (!m_joint || !m_update_flag)
        return 1;
    // With a dummy first looked at from time 10 and a timeout of 3, the hop comes on the first
    // update later than 13. The exact comparison with kForever works because -1 is stored without
    // rounding. The hop precedes the joint's update, so the new target already counts in this
    // step.
    if (m_observing_flag && m_observing_timeout != kForever && time > m_observing_time + m_observing_timeout)
        FollowDummyChain(time);
    m_joint->Update(time, step);
    return 1;
}

// Called only from OnUpdate, which has already tested m_joint. The same timeout serves for every
// dummy, and a chain that loops back on itself goes on without end.
void CCustomSecurityCamera::FollowDummyChain(float time)
{
    CSceneObject* dummy = GetObservedDummy();
    const std::list<CSceneObject::t_ref_target>* targets = dummy ? dummy->GetRefTargets() : nullptr;
    // Only the first reference target continues the chain; an empty reference there ends it just
    // as an empty list does.
    auto* next = targets && !targets->empty()
                     ? static_cast<CSceneObject*>(static_cast<CBaseObject*>(targets->front().target.Get()))
                     : nullptr;
    if (!next) {
        // m_update_flag stays set here, so OnUpdate keeps updating the joint after it has been
        // told to return to rest.
        m_observing_flag = 0;
        m_joint->ReturnToRest();
        return;
    }
    m_observing_dummy.Set(next);
    m_observing_time = time;
    m_joint->SetTargetObject(next);
}

// ---- lock and observe ----

bool CCustomSecurityCamera::LockAt(CGameObject* target)
{
    // Observing must end first, or OnUpdate would later hop to the next dummy and take the joint
    // away from the locked object.
    m_observing_flag = 0;
    m_update_flag = 1;
    m_locked_target.Set(target);
    return target && m_joint && m_joint->SetTargetObject(target->GetSceneObj());
}

void CCustomSecurityCamera::Unlock()
{
    m_update_flag = 0;
    m_locked_target.Clear();
    if (m_joint)
        m_joint->ReturnToRest();
}

bool CCustomSecurityCamera::Observe(const char* dummy, float timeout)
{
    // A null or empty name counts as not found. The method then leaves before it changes anything,
    // so a running lock or observation goes on.
    CSceneObject* target = dummy && *dummy ? FindSceneObject(dummy) : nullptr;
    if (!target)
        return false;
    m_observing_flag = 1;
    m_observing_dummy.Set(target);
    m_observing_timeout = timeout;
    m_observing_time = GetCurrentTime();
    m_update_flag = 1;
    // Without a joint the observation is still recorded and the answer is still true.
    if (m_joint)
        m_joint->SetTargetObject(target);
    return true;
}

void CCustomSecurityCamera::StopObserve()
{
    m_observing_flag = 0;
    m_update_flag = 0;
}

// ---- damage and debug text ----

int CCustomSecurityCamera::OnEvent(const CGameObjectEvent& event)
{
    if (event.type != OE_DAMAGE)
        return CCustomActiveObject::OnEvent(event);
    // A dead camera swallows further damage, so the death callback below is not raised again by
    // later hits.
    if (!m_part.IsAlive())
        return 1;
    t_damage_payload payload;
    // The payload is copied out of the event's raw bytes, which avoids reading them through a
    // pointer of another type.
    std::memcpy(&payload, event.payload, sizeof(payload));
    // Health is lowered before the damage callback is raised, so its handlers see the new value.
    m_part.SetHealth(m_part.GetHealth() - payload.amount);
    m_part.RaiseOnTakeDamage(event);
    if (m_part.IsAlive())
        return 1;
    // The sender is found again by slot and serial and may be gone by now; the script then
    // receives an empty name.
    CGameObject* author = ResolveGameObject(CObjRef(&g_game_object_family, event.sender_slot, event.sender_serial));
    m_on_death_begin.Resolve();
    if (m_on_death_begin.GetBlock())
        m_on_death_begin.pcall(1, {CScriptValue::String(author ? author->GetName() : "")});
    m_observing_flag = 0;
    m_update_flag = 0;
    // The camera stays registered; only a camera whose entry went is registered again.
    CCustomAIScene* scene = m_part.GetAIScene();
    const CCustomAIScene::t_registered_object* entry = scene ? scene->FindRegistered(GetName()) : nullptr;
    // The lookup goes by name, so the handle is compared too: an entry of the same name that
    // resolves to another object counts as missing.
    if (!entry || ResolveGameObject(entry->handle) != this)
        m_part.RegisterToAIScene(GetCurrentTime(), 0.0f);
    return 1;
}

int CCustomSecurityCamera::GetDebugText(std::string* text, uint32_t* colour)
{
    text->clear();
    // An inactive camera gives empty text and leaves the colour untouched.
    if (!m_part.IsActivated())
        return 1;
    char line[256];
    std::snprintf(line, sizeof(line), "%s\nHealth: %.3f\n", GetName(), m_part.GetHealth());
    *text = line;
    const char* target = nullptr;
    // A locked object takes precedence; the dummy is named only while observing.
    if (CGameObject* locked = m_locked_target.Get())
        target = locked->GetName();
    else if (CSceneObject* dummy = m_observing_flag ? GetObservedDummy() : nullptr)
        target = dummy->GetName();
    if (target) {
        std::snprintf(line, sizeof(line), "target = '%s'", target);
        *text += line;
    }
    if (colour)
        *colour = kCameraDebugColour;
    return 1;
}
