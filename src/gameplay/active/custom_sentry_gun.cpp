// The sentry gun: globals and script functions, start and stop, the fire
// state machine, bursts of delayed shots, bullets and rockets from the
// muzzles, damage, death, and the gun body that follows the turned bone.
#include "gameplay/active/custom_sentry_gun.h"

#include "anim/bone_access.h"
#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/rtti/link_lists.h"
#include "game/base/game_base.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameobjects/vehicles/rocket.h"
#include "gameplay/active/turning_joint_ctrl.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/ai/instant_shot.h"
#include "gameplay/object/game_class_check.h"
#include "gameplay/object/script_global_table.h"
#include "quorv/model/quorv_model_interface.h"
#include "scene/graph/scene.h"

#include <cstdio>
#include <cstring>
#include <iterator>

// Aims a gun on a turning joint at a target and fires bursts of bullets or rockets from up to four
// muzzles. BeginFireAt gives the joint its target, sets m_fire_flag and starts the state machine;
// OnUpdate then turns the joint, moves the physics body along and steps the machine. A burst is
// not fired directly: the machine schedules one event per shot, and m_shot_target passes each
// event to Shoot, which picks the muzzle and counts the ammunition. The joint, the muzzles and the
// body link are set up in OnCreate and released in OnDestroy, and without a joint no fire can
// begin. Death, by damage or by tipping over, goes through the health of m_part.
CRTTI CCustomSentryGun::ms_rtti("CCustomSentryGun", sizeof(CCustomSentryGun), &CCustomActiveObject::ms_rtti);
// The state record has a class record of its own because the gun reflects and saves it as one
// nested object member.
CRTTI CCustomSentryGun::t_fire_fsm_state::ms_rtti("CCustomSentryGun::t_fire_fsm_state",
                                                  sizeof(CCustomSentryGun::t_fire_fsm_state),
                                                  &CSerializableObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_sentry_gun_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CCustomSentryGun>(game, "co_sentry_gun"); });

// Rows are read through m_globals by enumerator, so both orders must agree. The four muzzle rows
// must also stay next to each other, since BindMuzzles reaches them as SG_MUZZLE_0 + slot. An
// empty muzzle name leaves that slot unused, and an empty rocket name selects bullets.
constexpr t_script_global kSentryGlobals[CCustomSentryGun::SG_COUNT] = {
    {"gun_turning_joint_bone", 0, 0.0f, "tripod_kloub"},
    {"gun_turning_joint_dummy_bone", 0, 0.0f, "tripod_kloub_dummy"},
    {"gun_yaw_speed", 1, 3.1415927f, nullptr},
    {"gun_pitch_speed", 1, 3.1415927f, nullptr},
    {"svar_gun_type_id", 0, 0.0f, "heli_front_gun"},
    {"svar_gun_cone_angle", 1, 0.005f, nullptr},
    {"svar_gun_magnitude", 1, 1.0f, nullptr},
    {"svar_gun_damage_multiplicator", 1, 5.0f, nullptr},
    {"infinity_ammo", 3, 0.0f, nullptr},
    {"svar_ammo_count", 3, 200.0f, nullptr},
    {"svar_burst_timeout", 1, 0.5f, nullptr},
    {"svar_num_shots_in_burst", 3, 3.0f, nullptr},
    {"svar_shot_in_burst_timeout", 1, 0.1f, nullptr},
    {"svar_sound_burst_id", 0, 0.0f, "shot_ak47_dose"},
    {"svar_sound_single_id", 0, 0.0f, "shot_ak47"},
    {"svar_sound_empty_id", 0, 0.0f, "empty_ak47"},
    {"muzzle_0", 0, 0.0f, ""},
    {"muzzle_1", 0, 0.0f, ""},
    {"muzzle_2", 0, 0.0f, ""},
    {"muzzle_3", 0, 0.0f, ""},
    {"rocket", 0, 0.0f, ""},
    {"target_miss_offset_y", 1, 0.0f, nullptr},
};
constexpr uint32_t kSentryDebugColour = 0xffa06db7;
constexpr float kSentryPi = 3.1415927f;

CCustomSentryGun* SentryOwner(CScriptObject* object) { return dynamic_cast<CCustomSentryGun*>(object); }

// The scene object a script handle stands for (a scene object, or a game object's), or null.
CSceneObject* SentryHandleObject(const CScriptValue& value)
{
    // The game object is tried first because it has to be turned into its scene object; a handle
    // that is neither gives null.
    auto* base = static_cast<CBaseObject*>(value.value.handle);
    if (auto* object = dynamic_cast<CGameObject*>(base))
        return object->GetSceneObj();
    return dynamic_cast<CSceneObject*>(base);
}

int SentryExportBeginFire(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    if (!ScriptParamIs(object, params, 0, SV_HANDLE, "BeginFire"))
        return 1;
    CCustomSentryGun* gun = SentryOwner(object);
    CSceneObject* target = SentryHandleObject(params->values[0]);
    // A null handle answers true and starts nothing, while a handle that stands for no scene
    // object is reported as an error below.
    if (!gun || !params->values[0].value.handle) {
        *result = CScriptValue::Bool(1);
        return 1;
    }
    if (!target || !gun->BeginFireAt(target)) {
        gun->Error("BeginFire(): cannot begin fire");
        return 1;
    }
    *result = CScriptValue::Bool(1);
    return 1;
}

int SentryExportStopFire(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    if (CCustomSentryGun* gun = SentryOwner(object))
        gun->StopFire();
    *result = CScriptValue::Bool(1);
    return 1;
}

int SentryExportIsFiring(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    // The flag stays set through the pauses between bursts, so the answer is true for the whole
    // engagement and not just at a shot.
    CCustomSentryGun* gun = SentryOwner(object);
    *result = CScriptValue::Bool(gun && gun->m_fire_flag ? 1 : 0);
    return 1;
}

int SentryExportGetFireTarget(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    // StopFire leaves the stored target in place, so the script can still get it after firing has
    // ended.
    CCustomSentryGun* gun = SentryOwner(object);
    *result = CScriptValue::Handle(gun ? gun->GetFightTarget() : nullptr);
    return 1;
}

int SentryExportSetPreferedFireTarget(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    const char* name = nullptr;
    if (!ScriptTextParam(object, params, 0, "SetPreferedFireTarget", &name))
        return 1;
    // The answer tells only that a text was passed; a name the scene does not know also gives
    // true.
    if (CCustomSentryGun* gun = SentryOwner(object))
        gun->SetPreferedTarget(name);
    *result = CScriptValue::Bool(1);
    return 1;
}

int SentryExportUseTargetMissOffset(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    if (!ScriptParamIs(object, params, 0, SV_BOOL, "UseTargetMissOffset"))
        return 1;
    // Any non-zero value is stored as exactly 1.
    if (CCustomSentryGun* gun = SentryOwner(object))
        gun->m_use_target_miss_offset = params->values[0].value.i ? 1 : 0;
    *result = CScriptValue::Bool(1);
    return 1;
}

}  // namespace

CCustomSentryGun::t_fire_fsm_state::t_fire_fsm_state()
{
    // The guard is static because every gun constructs one of these records, while the table is
    // attached to the class record once.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"state", 0, CV_MEMBER_OFFSET(state), 4, MT_I, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
        {"start_time", 0, CV_MEMBER_OFFSET(start_time), 4, MT_T4, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
        {"timeout", 0, CV_MEMBER_OFFSET(timeout), 4, MT_T4, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)), "co_sentry_gun");
}

// Stringises the member's name, so the reflected and saved names follow the fields, odd spellings
// included.
#define SENTRY_MEMBER(type, name) \
    {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, MF_READ | MF_WRITE | MF_SERIALISE, nullptr}

CCustomSentryGun::CCustomSentryGun(CGameBase* game, CSceneObject* scene_object)
    : CCustomActiveObject(game, scene_object)
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        SENTRY_MEMBER(MT_XR, m_prefered_target), SENTRY_MEMBER(MT_U4, m_fire_flag),
        SENTRY_MEMBER(MT_XO, m_fire_fsm_state),  SENTRY_MEMBER(MT_XR, m_fight_target),
        SENTRY_MEMBER(MT_U4, m_use_target_miss_offset), SENTRY_MEMBER(MT_I, m_ammo),
        SENTRY_MEMBER(MT_I, m_muzzles_cnt),      SENTRY_MEMBER(MT_I, m_shot_cnt),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)), "co_sentry_gun");
    BindGlobals(m_globals, kSentryGlobals, this);
    m_on_death_begin.Bind("C_OnDeathBegin", this);
    RegisterExportFunc("BeginFire", SentryExportBeginFire, SV_BOOL, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("StopFire", SentryExportStopFire, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("IsFiring", SentryExportIsFiring, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("GetFireTarget", SentryExportGetFireTarget, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("SetPreferedFireTarget", SentryExportSetPreferedFireTarget, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("UseTargetMissOffset", SentryExportUseTargetMissOffset, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
}

#undef SENTRY_MEMBER

CCustomSentryGun::~CCustomSentryGun() = default;

int CCustomSentryGun::IsCompatible(CBaseObject* scene_object) { return IsAnimModelObject(scene_object); }

bool CCustomSentryGun::Validate(CBaseObject* log) { return ValidateGameClass(this, log, "SENTRY GUN"); }

// ---- start and stop ----

int CCustomSentryGun::OnCreate(CGameBase* game)
{
    if (!CCustomActiveObject::OnCreate(game))
        return 0;
    m_on_death_begin.Resolve();
    m_joint = std::make_unique<CTurningJointCtrl>();
    if (m_joint->Init(GetSceneObj(), m_globals[SG_JOINT_BONE].AsString(), m_globals[SG_JOINT_DUMMY_BONE].AsString())) {
        // This vision global is read as a full angle in degrees and becomes half that angle in
        // radians to either side. A value of 90 gives 90 * pi / 180 * 0.5 = 0.785, so the joint
        // may turn 45 degrees each way in yaw and in pitch.
        const float half = m_part.Global(CCustomObject::G_SENSE_VISION_USE_SIMPLE_FOV).AsFloat() * kSentryPi / 180.0f *
                           0.5f;
        m_joint->SetLimits(-half, half, -half, half);
        m_joint->SetSpeeds(m_globals[SG_YAW_SPEED].AsFloat(), m_globals[SG_PITCH_SPEED].AsFloat());
    } else {
        // As with the camera, a joint that does not bind is no reason to fail the start; the gun
        // exists but cannot begin fire.
        m_joint.reset();
    }
    BindMuzzles();
    m_part.sensation_mask = int32_t(CCustomObjectIface::kSenseVision);
    // Each start fills the ammunition from the global and begins again at the first muzzle.
    m_ammo = m_globals[SG_AMMO_COUNT].AsInt();
    m_shot_cnt = 0;
    m_use_target_miss_offset = 0;
    SetupGunBody();
    return 1;
}

void CCustomSentryGun::OnDestroy(CGameBase* game)
{
    for (std::unique_ptr<CBoneInterface>& muzzle : m_muzzles)
        muzzle.reset();
    m_muzzles_cnt = 0;
    // The physics model is not owned here, so the pointer is only forgotten, while the bone
    // accessors and the joint are freed.
    m_body_model = nullptr;
    m_body_index = -1;
    m_body_dummy.reset();
    m_joint.reset();
    CCustomActiveObject::OnDestroy(game);
}

// May be run again: each slot is emptied before it is bound. A slot without a name is skipped in
// silence, but a name that does not bind is logged. m_muzzles_cnt ends as the number of slots that
// did bind.
void CCustomSentryGun::BindMuzzles()
{
    m_muzzles_cnt = 0;
    CAnimObject* anim = GetModelAnimObject();
    for (int32_t slot = 0; slot < kMuzzleCount; ++slot) {
        m_muzzles[slot].reset();
        const char* bone = m_globals[SG_MUZZLE_0 + slot].AsString();
        if (!bone || !*bone)
            continue;
        auto muzzle = std::make_unique<CBoneInterface>(anim);
        if (anim && muzzle->Bind(bone)) {
            m_muzzles[slot] = std::move(muzzle);
            ++m_muzzles_cnt;
        } else {
            Error("Sentry gun \"%s\" cannot bound bone \"%s\"", GetName(), bone);
        }
    }
}

// Null when the gun has no scene object or when its physics object is of another kind.
CQuorvModelInterface* CCustomSentryGun::GetGunBodyModel()
{
    CSceneObject* placed = GetSceneObj();
    return placed ? dynamic_cast<CQuorvModelInterface*>(placed->GetPhysObject()) : nullptr;
}

// All or nothing: the three fields are cleared first and filled only when the model, the body and
// the dummy bone have all been found. A set m_body_model therefore guarantees a valid index and a
// bound dummy, which UpdateGunBody relies on. The joint bone's name also serves as the name of the
// physics body.
void CCustomSentryGun::SetupGunBody()
{
    m_body_model = nullptr;
    m_body_index = -1;
    m_body_dummy.reset();
    CQuorvModelInterface* model = GetGunBodyModel();
    const int32_t index = model ? model->FindBody(m_globals[SG_JOINT_BONE].AsString()) : -1;
    auto dummy = std::make_unique<CBoneInterface>(GetModelAnimObject());
    if (index < 0 || !GetModelAnimObject() || !dummy->Bind(m_globals[SG_JOINT_DUMMY_BONE].AsString()))
        return;
    m_body_model = model;
    m_body_index = index;
    m_body_dummy = std::move(dummy);
}

void CCustomSentryGun::UpdateGunBody()
{
    // The physics model may have gone since the start.
    if (!m_body_model || !m_joint || GetGunBodyModel() != m_body_model)
        return;
    Matrix44 place;
    // If the bone's matrix cannot be had, the body keeps its last place for this update.
    if (!m_body_dummy->GetBoneMatrix(GetWorldMatrix(), &place))
        return;
    Matrix44 yaw, pitch;
    MatrixFromEuler(yaw, 0.0f, m_joint->GetYaw(), 0.0f);
    MatrixFromEuler(pitch, m_joint->GetPitch(), 0.0f, 0.0f);
    // Matrix products do not commute, so the order matters: the dummy's place, then yaw, then
    // pitch.
    m_body_model->SetBodyWorldTM(m_body_index, place.Multiply(yaw).Multiply(pitch));
}

// ---- update ----

int CCustomSentryGun::OnUpdate(float time, float step)
{
    CCustomActiveObject::OnUpdate(time, step);
    // A gun that died since the last update is switched off here and takes the inactive branch
    // just below in the same call.
    if (!m_part.IsAlive())
        m_part.SetActivated(false);
    if (!m_part.IsActivated()) {
        if (m_joint)
            m_joint->ReturnToRest();
        return 1;
    }
    // The y part of the gun's own up axis is the cosine of its tilt when the matrix is unscaled: 1
    // when upright, 0.5 at 60 degrees, 0 when lying on its side. Below the limit the gun counts as
    // knocked over and is killed.
    if (GetWorldMatrix().GetAxisY().y < kUprightMin) {
        m_part.SetActivated(false);
        Kill();
        return 1;
    }
    // Runs before the joint's update, so the body takes the angles that the previous joint update
    // left.
    UpdateGunBody();
    if (m_joint) {
        // The shifted point has to be set before the joint's update to count in this step.
        SetMissOffsetTarget();
        m_joint->Update(time, step);
    }
    if (m_fire_flag)
        StepFireMachine(time);
    return 1;
}

// A point does not follow the target by itself, so it is computed afresh on each update. With the
// target's origin at height 2 and an offset of 1.5 the joint aims at height 3.5.
void CCustomSentryGun::SetMissOffsetTarget()
{
    CSceneObject* target = GetFightTarget();
    if (!m_use_target_miss_offset || !target)
        return;
    Vec3 point = target->GetWorldTM().GetTranslation();
    point.y += m_globals[SG_TARGET_MISS_OFFSET_Y].AsFloat();
    m_joint->SetTargetPoint(point);
}

// Makes at most one transition per update: 1 begins, 2 checks ammunition and target, 3 schedules a
// burst, 4 waits and goes back to 2. After BeginFireAt the first burst is therefore scheduled on
// the third step at the earliest. Any other state does nothing.
void CCustomSentryGun::StepFireMachine(float time)
{
    t_fire_fsm_state& fsm = m_fire_fsm_state;
    switch (fsm.state) {
    case 1:
        fsm.state = 2;
        break;
    case 2:
        if (CheckFireTarget(time))
            fsm.state = 3;
        break;
    case 3: {
        const int32_t shots = m_globals[SG_SHOTS_IN_BURST].AsInt();
        const float apart = m_globals[SG_SHOT_IN_BURST_TIMEOUT].AsFloat();
        // With the default globals a burst at time 10 schedules its shots for 10.0, 10.1 and 10.2.
        for (int32_t i = 0; i < shots; ++i)
            GetGameBase()->ScheduleGameEvent(time + float(i) * apart, kShotEvent, &m_shot_target, nullptr, 0);
        // The pause counts from the start of the burst and not from its last shot: with the
        // default 0.5 a burst at 10 lets state 4 end on the first update later than 10.5.
        fsm.start_time = time;
        fsm.timeout = m_globals[SG_BURST_TIMEOUT].AsFloat();
        fsm.state = 4;
        break;
    }
    case 4:
        if (time > fsm.start_time + fsm.timeout)
            fsm.state = 2;
        break;
    default:
        break;
    }
}

// Decides before each burst whether to fire. The order is ammunition first, then a change to the
// preferred target, then whether the present target may be kept; a false answer has already
// stopped the fire.
bool CCustomSentryGun::CheckFireTarget(float time)
{
    if (!m_globals[SG_INFINITY_AMMO].IsNonZero() && m_ammo < 1) {
        // An empty gun is switched off as a whole, so the next OnUpdate takes its inactive branch.
        m_part.SetActivated(false);
        StopFire();
        return false;
    }
    auto* preferred = static_cast<CSceneObject*>(m_prefered_target.Get());
    // A living preferred target replaces another one without the test for having been seen. Once
    // it is the fight target, it must pass the ordinary tests below.
    if (preferred && preferred != GetFightTarget() && CCustomObject::IsObjectAlive(preferred)) {
        m_fight_target.Set(preferred);
        return true;
    }
    CSceneObject* target = GetFightTarget();
    bool keep = target && CCustomObject::IsObjectAlive(target);
    // Only agents must have been seen lately; any other target just has to be alive.
    if (keep && dynamic_cast<CAgent*>(target->GetBoundGameObject())) {
        float seen = 0.0f;
        // The && matters: the call fills in the time before the difference is taken, and an agent
        // with no sighting on record is dropped.
        keep = LastSeenTime(target, &seen) && time - seen < kSeenTimeout;
    }
    if (!keep)
        StopFire();
    return keep;
}

bool CCustomSentryGun::LastSeenTime(CSceneObject* target, float* time)
{
    Vec3 position;
    // The position is required by the call but not used; only the time goes back to the caller.
    return m_part.GetLastSeenPosition(target, &position, time);
}

// ---- fire control ----

CSceneObject* CCustomSentryGun::GetFightTarget() const { return static_cast<CSceneObject*>(m_fight_target.Get()); }

bool CCustomSentryGun::BeginFireAt(CSceneObject* target)
{
    m_fight_target.Set(target);
    // When the joint is missing or refuses the target, the method leaves before touching the fire
    // flag and the machine's state.
    if (!m_joint || !m_joint->SetTargetObject(target))
        return false;
    m_fire_flag = 1;
    // The machine restarts even if the gun is already firing, which cuts a running pause between
    // bursts short.
    m_fire_fsm_state.state = 1;
    return true;
}

void CCustomSentryGun::SetPreferedTarget(const char* name)
{
    // A null or empty name withdraws the preference and also stops the fire.
    if (!name || !*name) {
        m_prefered_target.Set(nullptr);
        m_fire_flag = 0;
        if (m_joint)
            m_joint->ReturnToRest();
        return;
    }
    CSceneObject* target = FindSceneObject(name);
    // A name that is not found clears the old preference, but fire in progress goes on.
    m_prefered_target.Set(target);
    if (target)
        BeginFireAt(target);
}

// The fight target and the machine's state are left as they are; BeginFireAt sets both anew.
void CCustomSentryGun::StopFire()
{
    m_fire_flag = 0;
    if (m_joint)
        m_joint->ReturnToRest();
}

void CCustomSentryGun::RaiseDeathBegin(const char* author)
{
    m_on_death_begin.Resolve();
    // A script without this function has no block, and the call is left out.
    if (m_on_death_begin.GetBlock())
        m_on_death_begin.pcall(1, {CScriptValue::String(author)});
}

void CCustomSentryGun::Kill()
{
    // The test keeps the callback from being raised for a gun that is already dead. No one is to
    // blame for this death, so the author's name is empty.
    if (m_part.IsAlive()) {
        m_part.SetHealth(0.0f);
        RaiseDeathBegin("");
    }
    StopFire();
}

// ---- shots ----

int CCustomSentryGun::CShotTarget::OnEvent(int32_t kind, void*, float event_time, float now)
{
    if (kind != kShotEvent)
        return CEventTarget::OnEvent(kind, nullptr, event_time, now);
    // The shot gets the time it was scheduled for and not the present time, so shots delivered
    // together in one slow update keep their spacing.
    m_gun->Shoot(event_time);
    return 1;
}

void CCustomSentryGun::Shoot(float time)
{
    if (m_muzzles_cnt <= 0)
        return;
    const bool infinite = m_globals[SG_INFINITY_AMMO].IsNonZero() != 0;
    // With no ammunition the gun only makes the empty sound; neither counter moves.
    if (!infinite && m_ammo <= 0) {
        PlayVSound(m_globals[SG_SOUND_EMPTY].AsString());
        return;
    }
    // Takes the muzzles in turn: with two bound in slots 0 and 1, shot counts 0, 1, 2, 3 use slots
    // 0, 1, 0, 1.
    const int32_t slot = m_shot_cnt % m_muzzles_cnt;
    const char* rocket = m_globals[SG_ROCKET].AsString();
    if (rocket && *rocket)
        FireRocket(slot);
    else
        FireBullet(slot, time);
    // The fire methods give no answer, so the shot is counted and paid for even when they returned
    // early.
    ++m_shot_cnt;
    if (!infinite)
        --m_ammo;
}

// On failure the error is logged here, so the callers simply return.
bool CCustomSentryGun::MuzzleTM(int32_t slot, Matrix44* out)
{
    if (!m_muzzles[slot] || !m_muzzles[slot]->GetBoneMatrix(GetWorldMatrix(), out)) {
        Error("Sentry gun \"%s\" cannot find 'muzzle'", GetName());
        return false;
    }
    return true;
}

void CCustomSentryGun::FireBullet(int32_t slot, float time)
{
    Matrix44 muzzle;
    if (!MuzzleTM(slot, &muzzle))
        return;
    const Vec3 start = muzzle.GetTranslation();
    Vec3 axis = muzzle.GetAxisZ();
    Vec3Normalize(axis);
    // Without a target the shot goes straight along the muzzle.
    Vec3 aim = axis;
    if (CSceneObject* target = GetFightTarget()) {
        aim = Vec3Sub(JointAimPoint(target), start);
        Vec3Normalize(aim);
    }
    // Both vectors have length 1, so the dot product is the cosine of the angle between them: 1
    // when the barrel points at the target, 0 at a right angle. While the joint is still turning
    // toward the target the shot is held back, and the test stands before the effect and the sound
    // so that neither appears.
    if (Vec3Dot(axis, aim) <= kAimCosine)
        return;
    WeaponMuzzleEffect(GetGameBase(), start, axis, this);
    PlayVSound(m_globals[SG_SOUND_SINGLE].AsString());
    // No falloff with the distance; the hits are pushed along the aim.
    FireInstantShot(this, m_part, time,
                    {.start = start,
                     .aim = aim,
                     .cone = m_globals[SG_CONE_ANGLE].AsFloat(),
                     .weapon = m_globals[SG_GUN_TYPE_ID].AsString(),
                     .magnitude = m_globals[SG_MAGNITUDE].AsFloat(),
                     .damage = m_globals[SG_DAMAGE_MULTIPLICATOR].AsFloat(),
                     .push_along_aim = true});
}

void CCustomSentryGun::FireRocket(int32_t slot)
{
    Matrix44 muzzle;
    if (!MuzzleTM(slot, &muzzle))
        return;
    const char* prefab = m_globals[SG_ROCKET].AsString();
    CScene* scene = GetSceneObj()->GetScene();
    CPrefabMgrIface* prefabs = GetCore() ? GetCore()->GetPrefabMgr() : nullptr;
    // Needs both a scene and the prefab manager; a prefab whose root is not a scene object also
    // ends here as null.
    auto* spawned = scene && prefabs ? dynamic_cast<CSceneObject*>(prefabs->LoadPrefab(scene, prefab, 0)) : nullptr;
    if (!spawned)
        return;
    scene->AddObject(spawned);
    // The rocket is put at the muzzle before Init, so it is initialised in its place.
    spawned->SetLocalTM(muzzle, 1);
    spawned->Init();
    // The prefab is level data: anything but a rocket the game takes goes again at once.
    CGameSimObjectIface* game_object = spawned->GetGameObject();
    auto* rocket = game_object ? dynamic_cast<CRocket*>(game_object->GetObject()) : nullptr;
    // Loading may already have brought the rocket into the simulation, so it is added only when it
    // is not yet there.
    if (!rocket || (!rocket->IsInSimulation() && !GetGameBase()->AddToSimulation(game_object))) {
        Error(rocket ? "Sentry gun \"%s\": the rocket of prefab \"%s\" cannot join the game"
                     : "Sentry gun \"%s\": prefab \"%s\" is no rocket",
              GetName(), prefab);
        spawned->ReleaseLinks();
        scene->DeleteObject(spawned);
        return;
    }
    // Comes after the checks, so a rejected prefab shows no muzzle effect.
    WeaponMuzzleEffect(GetGameBase(), muzzle.GetTranslation(), muzzle.GetAxisZ(), this);
    CSceneObject* target = GetFightTarget();
    if (!target) {
        rocket->FlyDir();
        return;
    }
    Vec3 minimum, maximum;
    target->GetCurrentWorldBox(&minimum, &maximum);
    // The offset leads from the target's origin to the centre of its world box, so the rocket aims
    // at the middle. A box from height 0 to 2 with the origin at 0 gives 1.
    Vec3 offset = Vec3Sub(Vec3Scale(Vec3Add(minimum, maximum), 0.5f), target->GetWorldTM().GetTranslation());
    if (m_use_target_miss_offset)
        offset.y += m_globals[SG_TARGET_MISS_OFFSET_Y].AsFloat();
    rocket->FlyTarget(target, &offset);
}

// ---- damage and debug text ----

int CCustomSentryGun::OnEvent(const CGameObjectEvent& event)
{
    if (event.type != OE_DAMAGE)
        return CCustomActiveObject::OnEvent(event);
    if (!m_part.IsAlive())
        return 1;
    t_damage_payload payload;
    std::memcpy(&payload, event.payload, sizeof(payload));
    m_part.SetHealth(m_part.GetHealth() - payload.amount);
    m_part.RaiseOnTakeDamage(event);
    // Reached only by the hit that kills, because a dead gun has returned above.
    if (!m_part.IsAlive()) {
        CGameObject* author =
            ResolveGameObject(CObjRef(&g_game_object_family, event.sender_slot, event.sender_serial));
        RaiseDeathBegin(author ? author->GetName() : "");
        // The part is not switched off here; the next OnUpdate does that when it finds the gun
        // dead.
        m_fire_flag = 0;
        if (m_joint)
            m_joint->ReturnToRest();
    }
    return 1;
}

int CCustomSentryGun::GetDebugText(std::string* text, uint32_t* colour)
{
    char line[256];
    *text = std::string(GetName()) + "\n";
    std::snprintf(line, sizeof(line), "Health: %.3f\nAmmo: %d\n", m_part.GetHealth(), m_ammo);
    *text += line;
    // The target is shown only while firing, since the reference outlives StopFire.
    if (CSceneObject* target = m_fire_flag ? GetFightTarget() : nullptr) {
        // A null name is replaced by an empty one because passing null to %s is undefined.
        std::snprintf(line, sizeof(line), "Fire target = %s\n", target->GetName() ? target->GetName() : "");
        *text += line;
    }
    if (colour)
        *colour = kSentryDebugColour;
    return 1;
}
