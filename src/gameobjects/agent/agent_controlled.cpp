// CAgentControlled: construction with its tunables and reflected size members,
// creation and destruction of the player mover, the per-frame update, the
// saved record and the operations over the mover.
#include "gameobjects/agent/agent_controlled.h"

#include "core/core_imports.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/gameobjects_imports.h"
#include "gameobjects/object/game_object_factory.h"
#include "navigation/sectors/ai_agent.h"
#include "physics/iface/phys_agent.h"
#include "physics/iface/phys_ctx.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

CRTTI CAgentControlled::ms_rtti("CAgentControlled", sizeof(CAgentControlled), &CAgent::ms_rtti);

// Row i is bound to m_tunables[i] by the constructor, so the order of the rows matters to every
// lookup by index. The last field chooses the binding: 1 binds an integer, 0 a float.
const CAgentControlled::t_tunable CAgentControlled::kTunables[kTunableCount] = {
    {"forced_velocity", -1.0f, 0},
    {"jump_speed", 80.0f, 0},
    {"jump_height", 15.0f, 0},
    {"gravity", -98.1f, 0},
    {"begin_fall_timeout", 0.1f, 0},
    {"CD_radius", 4.0f, 0},
    {"CD_height", 18.0f, 0},
    {"CD_radius_crouched", 4.0f, 0},
    {"CD_height_crouched", 10.0f, 0},
    {"CD_radius_crouched_move", 4.0f, 0},
    {"CD_height_crouched_move", 15.0f, 0},
    {"dbg_output", 0.0f, 1},
    {"idle_velocity_treshold", 0.01f, 0},
    {"acceleration", 300.0f, 0},
    {"no_mvcmd_acceleration_scale", 0.3f, 0},
    {"full_mvcmd_acceleration_scale", 3.0f, 0},
    {"min_foot_snd_velocity", 5.0f, 0},
    {"max_foot_snd_velocity", 50.0f, 0},
    {"min_foot_snd_volune", 0.2f, 0},
    {"max_foot_snd_volume", 1.0f, 0},
    {"AI_foot_snd_radius", 100.0f, 0},
    {"cam_lookat_max_yaw_prediction", 60.0f, 0},
    {"cam_lookat_yaw_predict_sensitivity", 0.4f, 0},
    {"cam_lookat_yaw_predict_cdamp_time", 0.2f, 0},
    {"cam_lookat_head_weight", 0.8f, 0},
    {"cam_lookat_spine_weight", 0.2f, 0},
    {"idle_lookat_start_timeout", 1.0f, 0},
    {"idle_lookat_spine_weight", 0.25f, 0},
    {"dodge_deccel", -10.0f, 0},
    {"jump_take_off_min_duration", 0.2f, 0},
    {"jump_take_off_max_duration", 0.4f, 0},
    {"jump_land_duration", 0.4f, 0},
    {"jump_w_height_damp_speed", 0.05f, 0},
    {"jump_w_height_lerp_speed", 5.0f, 0},
    {"jump_w_up_down_damp_speed", 0.1f, 0},
    {"jump_w_up_down_lerp_speed", 5.0f, 0},
    {"breaking_anim_velocity", 0.75f, 0},
    {"biped_strafe_velocity_scale", 1.0f, 0},
    {"biped_backward_velocity_scale", 1.0f, 0},
    {"biped_velocity_scale", 1.0f, 0},
    {"dbg_display_velocity", 0.0f, 1},
};

namespace {

// The variable is never read; initializing it is what adds the class to the games link list, under
// the name "game_agent_ctrl".
[[maybe_unused]] const int g_agent_ctrl_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CAgentControlled>(game, "game_agent_ctrl"); });

// The two reflected sizes: selector 0 the collision radius ("cd_width"), 1 the height.
int CollisionSizeAccessor(void* object, int32_t selector, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CAgentControlled*>(static_cast<CBaseObject*>(object));
    if (!self)
        return 0;
    // Both sizes are fetched even though one is asked for, because SetCollisionSize takes the
    // pair. Writing 10 to "cd_height" while the radius is 4 calls SetCollisionSize(10, 4), so the
    // radius is kept.
    float height = 0.0f, radius = 0.0f;
    self->GetCollisionSize(&height, &radius);
    float& field = selector == 0 ? radius : height;
    // Direction 0 reads the member into the value; any other direction writes it. A write without
    // a mover answers 0, as SetCollisionSize then fails.
    if (direction == 0)
        return value->SetFloat(0, field);
    if (!value->GetFloat(0, &field))
        return 0;
    return self->SetCollisionSize(height, radius) ? 1 : 0;
}

// A saved number: a real, a double real or an integer → 1; any other kind → 0.
int ReadSavedNumber(CIStream* stream, float* out)
{
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind == TK_REAL || token.kind == TK_REALD) {
        *out = float(token.value.d);
        return 1;
    }
    if (token.kind == TK_INTEGER) {
        *out = float(token.value.i);
        return 1;
    }
    return 0;
}

// Stricter than ReadSavedNumber: a real token fails here instead of being truncated, and out is
// left untouched.
int ReadSavedInt(CIStream* stream, int32_t* out)
{
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind != TK_INTEGER)
        return 0;
    *out = token.value.i;
    return 1;
}

int ReadSavedVector(CIStream* stream, Vec3* out)
{
    // Reads x, y, z in stream order and stops at the first failure; components read before it have
    // already been stored in out.
    return ReadSavedNumber(stream, &out->x) && ReadSavedNumber(stream, &out->y) && ReadSavedNumber(stream, &out->z);
}

}  // namespace

CAgentControlled::CAgentControlled(CGameBase* game, CSceneObject* scene_object) : CAgent(game, scene_object)
{
    ResetPushRecords();
    for (int i = 0; i < kTunableCount; ++i) {
        const t_tunable& tunable = kTunables[i];
        if (tunable.is_int)
            m_tunables[size_t(i)].BindInt(tunable.name, this, int32_t(tunable.value));
        else
            m_tunables[size_t(i)].BindFloat(tunable.name, this, tunable.value);
    }
    // Both are static because the table describes the class, not one agent: the flag is shared by
    // all instances and the table outlives the constructor call. The count passed below must match
    // the rows.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"cd_width", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CollisionSizeAccessor},
        {"cd_height", 0, 1, 4, MT_XA, MF_READ | MF_WRITE, &CollisionSizeAccessor},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 2, "gameobjects/agent/agent_controlled");
}

// Covers an agent deleted without OnDestroy. After OnDestroy both calls do nothing, since the
// mover pointer is null and the listening flag is 0.
CAgentControlled::~CAgentControlled()
{
    ReleaseOwnMover();
    StopListening();
}

// Runs at construction and again in OnCreate, so an agent created a second time does not start
// with push records from before.
void CAgentControlled::ResetPushRecords()
{
    for (t_push_record& record : m_push_records) {
        record.direction = Vec3(kUnset, kUnset, kUnset);
        for (float& value : record.values)
            value = kUnset;
        record.speed = 0.0f;
    }
}

// Accepts only a non-static animated model; null or an object of another type fails the cast and
// is refused.
int CAgentControlled::IsCompatible(CBaseObject* scene_object)
{
    auto* object = dynamic_cast<CSceneObject*>(scene_object);
    return object && !object->IsStatic() && object->IsAnimatedModel();
}

// ---- the mover ----

CPhysAgentPlayer* CAgentControlled::MakeMover(CPhysSimCtx* context)
{
    CPhysObjBase* made = context->CreatePlayerMover();
    auto* mover = dynamic_cast<CPhysAgentPlayer*>(made);
    // An object of the wrong type goes back to the context here, because the caller sees only null
    // and could not release it.
    if (made && !mover)
        context->DestroyPhysObj(made);
    return mover;
}

void CAgentControlled::ReleaseMover(CPhysSimCtx* context, CPhysAgentPlayer* mover) { context->DestroyPhysObj(mover); }

// The mover is returned to the context that made it, kept in m_mover_ctx, rather than to whatever
// context the scene has now. Clearing both pointers makes a second call harmless.
void CAgentControlled::ReleaseOwnMover()
{
    if (m_mover && m_mover_ctx)
        ReleaseMover(m_mover_ctx, m_mover);
    m_mover = nullptr;
    m_mover_ctx = nullptr;
}

void CAgentControlled::StopListening()
{
    // Only a listener that OnCreate registered is removed. The flag is cleared even without a game
    // base, so the removal is not tried again.
    if (m_listening && GetGameBase())
        GetGameBase()->RemoveInputListener(this);
    m_listening = 0;
}

int CAgentControlled::OnCreate(CGameBase* game)
{
    if (!CAgent::OnCreate(game))
        return 0;
    if (CAIAgent* sector_agent = GetAIAgent())
        sector_agent->SetKindFlag(1);
    CSceneObject* object = GetSceneObj();
    CScene* scene = object ? object->GetScene() : nullptr;
    CPhysSimCtx* context = scene ? scene->GetPhysSimCtx() : nullptr;
    // The base agent can live without a physics context, but this one moves through its mover, so
    // creation fails here.
    if (!context) {
        Error("Controlled agent \"%s\": the scene has no physics context", GetName());
        return 0;
    }
    m_mover = MakeMover(context);
    if (!m_mover) {
        Error("Controlled agent \"%s\": the physics context made no player mover", GetName());
        return 0;
    }
    // Must be stored along with the mover: ReleaseOwnMover destroys nothing while this is null.
    m_mover_ctx = context;
    m_mover->SetOwner(object);
    // Gravity acts along y alone, and the tunable carries the sign: the default -98.1 points
    // toward negative y.
    const Vec3 gravity(0.0f, Tunable(kGravity).AsFloat(), 0.0f);
    m_mover->SetGravity(&gravity);
    m_mover->SetMaxAcceleration(Tunable(kAcceleration).AsFloat());
    m_mover->SetTM(&object->GetWorldTM());
    // Works only once m_mover is set; before that the size would be refused. Height comes first,
    // then radius.
    SetCollisionSize(Tunable(kCDHeight).AsFloat(), Tunable(kCDRadius).AsFloat());
    // Goes through this class's SetVelocity, so a "forced_velocity" of 0 or more replaces the run
    // velocity here too.
    SetVelocity(Global("biped_run_velocity").AsFloat());
    // The check prevents a double registration. The flag is set either way, so StopListening
    // removes the agent even if it was already registered.
    if (!game->IsInputListener(this))
        game->AddInputListener(this);
    m_listening = 1;
    m_move_cmd = 0;
    // Switches off the base's physics agent and ends its motion; the scene object then follows the
    // mover through AdvanceMover.
    EnableSteerObj(0);
    ResetPushRecords();
    CreateShellExtractor();
    SelectIdle(1, 1.0f);
    SelectIdle(2, 1.0f);
    return 1;
}

// This class's own parts go before the base tears down the agent. The mover and the listener are
// released by calls that the destructor can safely repeat.
void CAgentControlled::OnDestroy(CGameBase* game)
{
    DestroyShellExtractor();
    ReleaseOwnMover();
    StopListening();
    CAgent::OnDestroy(game);
}

// ---- update ----

void CAgentControlled::AdvanceMover(float time)
{
    // The object moves only when the mover's transform differs beyond the tolerances. With
    // unchanged axes, an offset of 0.0005 on each axis leaves it in place, while 0.002 on one axis
    // moves it. When the mover gives no transform for the time, the object stays where it is.
    CSceneObject* object = GetSceneObj();
    if (m_mover && object) {
        Matrix44 tm;
        // The scene object's transform hook hands the new place to the sector agent as well.
        if (m_mover->GetTMAtTime(time, &tm) && TransformsDiffer(tm, object->GetWorldTM()))
            object->SetLocalTransformUpdateLinks(tm, 1);
    }
    m_last_mover_time = time;
}

int CAgentControlled::OnUpdate(float time, float step)
{
    // Calls the walker's update directly and skips CAgent::OnUpdate, so the base agent's own frame
    // steps do not run; the mover, walker and feet are stepped here instead.
    if (!CAgentWalkerDummy::OnUpdate(time, step))
        return 0;
    // In mode 3 the ragdoll animates the model, so the mover must not place the object. The last
    // mover time then stays as it was.
    if (GetMoveMode() != 3)
        AdvanceMover(time);
    // The walker is updated after the object has moved and before the contacts are read, so the
    // foot sounds use this frame's contacts.
    UpdateWalker(time, 0, nullptr);
    int32_t feet[2] = {0, 0};
    GetFootContacts(&feet[0], &feet[1]);
    UpdateControlledFootContacts(feet, m_move_state);
    return 1;
}

// ---- saved record ----

bool CAgentControlled::WriteObject(COStream* stream, void* context)
{
    // The order is the format ReadObject expects: the base record, the version, the walk velocity,
    // the mover velocity, then the two enable flags. A change to it needs a new version and a
    // matching branch in the reader.
    const Vec3 walk = WalkVelocity(), velocity = MoverVelocity();
    return CAgent::WriteObject(stream, context) && stream->WriteInt(kRecordVersion) && stream->WriteFloat(walk.x) &&
           stream->WriteFloat(walk.y) && stream->WriteFloat(walk.z) && stream->WriteFloat(velocity.x) &&
           stream->WriteFloat(velocity.y) && stream->WriteFloat(velocity.z) &&
           stream->WriteInt(m_controls_enabled) && stream->WriteInt(m_movement_enabled);
}

bool CAgentControlled::ReadObject(CIStream* stream, void* context)
{
    int32_t version = 0;
    // The base record must be read first, as it precedes this one in the stream. Versions of 0 or
    // below are refused.
    if (!CAgent::ReadObject(stream, context) || !ReadSavedInt(stream, &version) || version <= 0)
        return false;
    Vec3 walk, velocity;
    if (!ReadSavedVector(stream, &walk))
        return false;
    // The vector is consumed from the stream even without a mover, so the values after it still
    // line up; only applying it depends on the mover.
    if (m_mover)
        m_mover->SetExtraVelocity(&walk);
    if (!ReadSavedVector(stream, &velocity))
        return false;
    if (m_mover)
        m_mover->SetVelocity(&velocity, nullptr);
    // A version 1 record ends after the two velocities, so both enable flags keep their current
    // values.
    if (version < 2)
        return true;
    int32_t controls = 0, movement = 0;
    if (!ReadSavedInt(stream, &controls))
        return false;
    // Stored directly rather than through SetControlsEnabled, so loading does not clear the move
    // command. If the next read fails, this flag has already changed.
    m_controls_enabled = controls;
    if (!ReadSavedInt(stream, &movement))
        return false;
    m_movement_enabled = movement;
    return true;
}

// ---- operations over the mover ----

Vec3 CAgentControlled::WalkVelocity() const
{
    Vec3 walk;
    if (m_mover)
        m_mover->GetExtraVelocity(&walk);
    return walk;
}

Vec3 CAgentControlled::MoverVelocity() const
{
    Vec3 velocity;
    if (m_mover)
        m_mover->GetMoveVelocity(&velocity);
    return velocity;
}

void CAgentControlled::SetVelocity(float speed)
{
    // A forced value of 0 or more overrides the caller's speed and is scaled by 10000/3600: 36
    // gives 100. Zero counts as forced and sets the maximum to 0; the default -1 lets the caller's
    // speed through.
    const float forced = Tunable(kForcedVelocity).AsFloat();
    m_max_velocity = forced >= 0.0f ? forced * 10000.0f / 3600.0f : speed;
}

void CAgentControlled::GetMoveVelocity(Vec3* out) { *out = MoverVelocity(); }

// Reports the mover's current size, not the CD_ tunables that OnCreate starts from; both values
// are 0 without a mover.
void CAgentControlled::GetCollisionSize(float* height, float* radius)
{
    *height = m_mover ? m_mover->GetHeight() : 0.0f;
    *radius = m_mover ? m_mover->GetRadius() : 0.0f;
}

bool CAgentControlled::SetCollisionSize(float height, float radius)
{
    if (!m_mover)
        return false;
    m_mover->SetHeight(height);
    m_mover->SetRadius(radius);
    return true;
}

int CAgentControlled::SetRotation(const Matrix44& rotation)
{
    if (!m_mover)
        return 0;
    m_mover->SetOrientation(&rotation);
    return 1;
}

// Answers 1 even without a mover, unlike SetRotation, so the result does not tell whether anything
// was placed.
int CAgentControlled::SetPhysTM(const Matrix44& tm)
{
    if (m_mover)
        m_mover->SetTM(&tm);
    return 1;
}

// Answers the agent's world matrix rather than the mover's transform, so it can trail the mover
// until AdvanceMover copies the new place.
void CAgentControlled::GetTM(Matrix44* out) { *out = GetWorldMatrix(); }

// Enabling clears the move command and the mover's automatic move just as disabling does, so no
// earlier command carries over the switch.
void CAgentControlled::SetControlsEnabled(int enabled)
{
    m_controls_enabled = enabled;
    m_move_cmd = 0;
    if (m_mover)
        m_mover->SetAutoMoveIndex(0, 0);
}

void CAgentControlled::SetMovementEnabled(int enabled)
{
    m_movement_enabled = enabled;
    // Only disabling drops the command and the held directions; enabling leaves both as they are.
    if (!enabled) {
        m_move_cmd = 0;
        m_held_dirs = 0;
    }
}

void CAgentControlled::SetBulletTimeScale(float scale)
{
    // Without the time-scale interface the call has no effect.
    if (auto* time_scale = QueryCoreIface<IGameTimeScale>(GetGameBase()))
        time_scale->SetCustomTimeScale(scale);
}
