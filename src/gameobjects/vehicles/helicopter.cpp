// CHelicopter: tunables, start and end, the per-frame update and the flight
// operations forwarded to the physics helicopter.
#include "gameobjects/vehicles/helicopter.h"

#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameobjects/vehicles/helicopter_bones.h"
#include "gameobjects/vehicles/helicopter_cmds.h"
#include "navigation/waypoint_data.h"
#include "quorv/helicopter/quorv_helicopter.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene.h"

// Connects a scene object to its physics helicopter. OnCreate builds the parts in order and keeps
// going when a mesh, rotor bone or physics context is absent; OnDestroy and the destructor take
// them down. Each OnUpdate sends the heading to the physics side, then either runs the follow step
// or copies the physics move field into m_order_state, which the command executor polls to learn
// that an order is over. Orders by name resolve the object first and then go through FlyTo or
// SetTargetPoint, which need m_phys.
CRTTI CHelicopter::ms_rtti("CHelicopter", sizeof(CHelicopter), &CBaseModel::ms_rtti);

namespace {

// The variable exists for its initializer, which hands the registration lambda to AddGamesLink
// during static initialization; its value is not needed afterwards.
[[maybe_unused]] const int g_helicopter_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CHelicopter>(game, "game_helicopter"); });

// The physics helicopter's move field (its state bits 1-3) as an order state.
int OrderStateOfMoveField(uint32_t field)
{
    if (field == 0)
        return CHelicopter::ORDER_DONE;
    return field <= 3 ? CHelicopter::ORDER_FLYING : CHelicopter::ORDER_ERROR;
}

}  // namespace

CHelicopter::CHelicopter(CGameBase* game, CSceneObject* scene_object) : CBaseModel(game, scene_object)
{
    m_engine_sound_id.BindString("engine_sound_id", this, "");
    m_engine_sound_minr.BindFloat("engine_sound_minr", this, 100.0f);
    m_engine_sound_maxr.BindFloat("engine_sound_maxr", this, 500.0f);
    m_engine_sound_volume.BindFloat("engine_sound_volume", this, 1.0f);
    m_vertical_mesh_id.BindString("vertical_mesh_id", this, "helicopter_vmesh");
    m_hp_bone_id.BindString("hp_bone_id", this, "hp");
    m_vp_bone_id.BindString("vp_bone_id", this, "vp");
    m_hp_axis.BindInt("hp_axis", this, 0);
    m_vp_axis.BindInt("vp_axis", this, 0);
    m_max_velocity.BindFloat("max_velocity", this, 50.0f);
    m_acceleration.BindFloat("acceleration", this, 20.0f);
    m_max_yawvelocity.BindFloat("max_yawvelocity", this, 1.5707964f);
    m_yaw_acceleration.BindFloat("yaw_acceleration", this, 1.2566371f);
    m_noise_rot.BindFloat("noise_rot", this, 0.1f);
    m_noise_pos.BindFloat("noise_pos", this, 1.0f);
    m_rotation_speed.BindFloat("rotation_speed", this, 12.566371f);
    m_rocket_prefab.BindString("rocket_prefab", this, "rocket.edef");
    m_on_fly_finished.Bind("OnFlyToFinished", this);
    RegisterHelicopterExports();
}

CHelicopter::~CHelicopter()
{
    // Repeats the releases of OnDestroy for a helicopter destroyed without it. After OnDestroy,
    // m_phys is null and ReleasePhysHelicopter returns at once.
    ReleaseEngineSound();
    DestroyWeaponJoints();
    ReleasePhysHelicopter();
}

// ---- start and end ----

int CHelicopter::OnCreate(CGameBase* game)
{
    if (!CBaseModel::OnCreate(game))
        return 0;
    const char* vmesh = m_vertical_mesh_id.AsString();
    CSceneObject* mesh = FindSceneObject(vmesh ? vmesh : "");
    // Held as an object reference rather than a raw pointer. A missing mesh is logged and leaves
    // the reference empty, but does not fail the start.
    m_vmesh = mesh ? CObjRef(*mesh->GetSceneObjectRef()) : CObjRef();
    if (!mesh)
        Log("v-level mesh \"%s\" not found", vmesh ? vmesh : "");
    CAnimObject* model = GetModelAnimObject();
    CreateRotors(model);
    SetupWeapons(model);
    CreateEngineSound();
    CreatePhysHelicopter();
    m_ai_waypoints = FindWaypointSet(kWaypointSet);
    return 1;
}

void CHelicopter::OnDestroy(CGameBase* game)
{
    // The helicopter's own parts go before the base class is torn down, since
    // ReleasePhysHelicopter finds the physics context through the scene object and its scene.
    ReleaseEngineSound();
    DestroyWeaponJoints();
    ReleasePhysHelicopter();
    CBaseModel::OnDestroy(game);
}

void CHelicopter::CreateRotors(CAnimObject* model)
{
    const struct {
        std::unique_ptr<CHeliRotor>* rotor;
        CScriptGlobalVar* bone;
        CScriptGlobalVar* axis;
        const char* missing;
    } rotors[] = {{&m_hp_rotor, &m_hp_bone_id, &m_hp_axis, "hp-bone \"%s\" not found"},
                  {&m_vp_rotor, &m_vp_bone_id, &m_vp_axis, "vp-bone \"%s\" not found"}};
    for (const auto& r : rotors) {
        // Dropping the old rotor first means a failed attach leaves this slot null, not holding a
        // rotor from an earlier call.
        r.rotor->reset();
        const char* bone = r.bone->AsString();
        // The lambda reads m_rotation_speed at each evaluation, so a changed tunable takes effect
        // without rebuilding the rotor. It captures this, so the rotor must not outlive the
        // helicopter.
        auto rotor = std::make_unique<CHeliRotor>(model, r.axis->AsInt(), [this] { return m_rotation_speed.AsFloat(); });
        // Ownership moves to the member only after a successful attach; otherwise the local rotor
        // is destroyed at the end of this pass.
        if (bone && rotor->Attach(bone))
            *r.rotor = std::move(rotor);
        else
            Log(r.missing, bone ? bone : "");
    }
}

void CHelicopter::CreatePhysHelicopter()
{
    // Overwriting m_phys without this would lose the earlier physics object while its context
    // still held it.
    ReleasePhysHelicopter();
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    auto* physics = dynamic_cast<CQuorvSimCtx*>(scene ? scene->GetPhysSimCtx() : nullptr);
    CPhysObjBase* made = physics ? physics->CreateHelicopterFor(GetSceneObj()) : nullptr;
    m_phys = dynamic_cast<CQuorvHelicopter*>(made);
    // An object of another physics type cannot be kept in m_phys, so it is given back to the
    // context that made it.
    if (made && !m_phys)
        physics->DestroyPhysObj(made);
}

void CHelicopter::ReleasePhysHelicopter()
{
    if (!m_phys)
        return;
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    CPhysSimCtx* physics = scene ? scene->GetPhysSimCtx() : nullptr;
    // The context destroys the object, not this class. When no context can be reached, the pointer
    // is just dropped.
    if (physics)
        physics->DestroyPhysObj(m_phys);
    m_phys = nullptr;
}

CObjRef CHelicopter::FindWaypointSet(const char* name)
{
    CSceneObject* found = name && *name ? FindSceneObject(name) : nullptr;
    // The class is checked here by name, so a scene object of another kind with the same name
    // yields an empty reference.
    if (!found || !IsKindOfClass(found->GetRTTI(), "CWaypointData"))
        return CObjRef();
    return CObjRef(*found->GetSceneObjectRef());
}

CWaypointData* CHelicopter::GetWaypoints() const
{
    // An empty reference gives a null pointer, which dynamic_cast passes through as null.
    return dynamic_cast<CWaypointData*>(static_cast<CSceneObject*>(m_ai_waypoints.Get()));
}

CSceneObject* CHelicopter::GetVerticalMesh() const { return static_cast<CSceneObject*>(m_vmesh.Get()); }
CSceneObject* CHelicopter::GetFollowTarget() const { return static_cast<CSceneObject*>(m_follow_target.Get()); }
CSceneObject* CHelicopter::GetHeadingTarget() const { return static_cast<CSceneObject*>(m_heading_target.Get()); }

int CHelicopter::RefPosition(const CObjRef& ref, Vec3* out)
{
    auto* object = static_cast<CSceneObject*>(ref.Get());
    // Leaves out untouched on failure, so the caller has to supply its own value, as UpdateHeading
    // does.
    if (!object)
        return 0;
    *out = object->GetWorldTM().GetTranslation();
    return 1;
}

// ---- update ----

int CHelicopter::OnUpdate(float time, float step)
{
    UpdateWeapons(step);
    MoveEngineSound();
    UpdateHeading();
    // A follow order keeps its state here, because the physics move field also reports done
    // whenever one leg of the pursuit ends. Other states are overwritten each frame from the
    // physics helicopter.
    if (m_order_state == ORDER_FOLLOWING)
        FollowStep(time);
    else
        m_order_state = GetOrderState();
    return CBaseModel::OnUpdate(time, step);
}

void CHelicopter::UpdateHeading()
{
    // The heading is sent again every frame, so a moving target is tracked and a mode stored by
    // SetHeadingMode takes effect at the next update.
    if (m_heading_mode == 0) {
        SetHeadingTarget(1, nullptr);
        return;
    }
    Vec3 point;
    // Mode 1 faces the follow target; other nonzero modes face the separate heading target.
    if (!RefPosition(m_heading_mode == 1 ? m_follow_target : m_heading_target, &point))
        point = Vec3();
    SetHeadingTarget(2, &point);
}

void CHelicopter::FollowStep(float time)
{
    auto* target = GetFollowTarget();
    if (!target || time < m_follow_last + m_follow_interval)
        return;
    // Set before the search, so a search that finds nothing also waits a full interval before the
    // next try.
    m_follow_last = time;
    Vec3 point;
    if (FindFiringPosition(GetWorldMatrix().GetTranslation(), kFollowSearchRadius, target, &point))
        SetTargetPoint(point);
}

// ---- orders ----

int CHelicopter::StartFlyOrder(const char* target, int through)
{
    CSceneObject* found = target && *target ? FindSceneObject(target) : nullptr;
    if (!found)
        return -1;
    // A refusal, which includes having no physics helicopter, is recorded as done so that a
    // waiting command can finish.
    if (!FlyTo(found->GetWorldTM().GetTranslation(), through)) {
        m_order_state = ORDER_DONE;
        return 0;
    }
    // Set at once, so a command polling in the same step sees the flight as running before
    // OnUpdate has read the physics state.
    m_order_state = ORDER_FLYING;
    m_order_velocity = m_max_velocity.AsFloat();
    EnableSound(1);
    return 1;
}

int CHelicopter::StartFollowOrder(const char* target, float interval)
{
    CSceneObject* found = target && *target ? FindSceneObject(target) : nullptr;
    if (!found)
        return -1;
    m_follow_target = CObjRef(*found->GetSceneObjectRef());
    m_follow_interval = interval;
    m_order_state = ORDER_FOLLOWING;
    // Backdated by two intervals so the first FollowStep plans without waiting: at time 10 with
    // interval 3 this stores 4, and 10 is past 4 + 3 = 7.
    m_follow_last = GetCurrentTime() - 2.0f * interval;
    EnableSound(1);
    return 1;
}

void CHelicopter::SetHeadingMode(int mode, const char* target)
{
    m_heading_mode = mode;
    CSceneObject* found = target && *target ? FindSceneObject(target) : nullptr;
    // A null, empty or unknown name clears the earlier target, so it cannot carry over into the
    // new mode.
    m_heading_target = found ? CObjRef(*found->GetSceneObjectRef()) : CObjRef();
}

// ---- flight operations ----

int CHelicopter::FlyTo(const Vec3& point, int through)
{
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    return m_phys ? m_phys->FlyTo(scene, point, through) : 0;
}

int CHelicopter::SetTargetPoint(const Vec3& point)
{
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    return m_phys ? m_phys->FollowTo(scene, point) : 0;
}

int CHelicopter::SetOrderVelocity(float velocity)
{
    if (!m_phys)
        return 0;
    m_phys->m_max_speed = velocity;
    return 1;
}

int CHelicopter::SetFlightProps(float velocity, float acceleration, float yaw_velocity, float yaw_acceleration)
{
    if (!m_phys)
        return 0;
    m_phys->m_max_speed = velocity;
    m_phys->m_acceleration = acceleration;
    m_phys->m_max_yaw_speed = yaw_velocity;
    m_phys->m_yaw_acceleration = yaw_acceleration;
    return 1;
}

int CHelicopter::SetDampening(float value) { return m_phys ? m_phys->SetDampening(value) : 0; }

int CHelicopter::SetHeadingTarget(int mode, const Vec3* point)
{
    if (!m_phys)
        return 0;
    // Any mode other than 2 takes the call below and ignores the point.
    if (mode == 2)
        return m_phys->SetHeading(CQuorvHelicopter::LOOK_HEADING, point);
    return m_phys->SetHeading(CQuorvHelicopter::LOOK_TARGET, nullptr);
}

int CHelicopter::GetOrderState() const
{
    return m_phys ? OrderStateOfMoveField(m_phys->GetMoveMode()) : ORDER_ERROR;
}

int CHelicopter::SetPathWaypoints(const char* name)
{
    if (!m_phys)
        return 0;
    // Keeps this object's set and the physics path graph on the same name. An unknown name empties
    // the reference here but is still passed on; without m_phys the earlier set stays.
    m_ai_waypoints = FindWaypointSet(name);
    return m_phys->SetPathWaypoints(name);
}

int CHelicopter::GetFlightState(t_flight_state* out) const
{
    if (!m_phys)
        return 0;
    // The order matches the parameters of SetFlightProps, so the four values can be passed back in
    // sequence.
    out->props[0] = m_phys->m_max_speed;
    out->props[1] = m_phys->m_acceleration;
    out->props[2] = m_phys->m_max_yaw_speed;
    out->props[3] = m_phys->m_yaw_acceleration;
    out->dampening = m_phys->GetDampening();
    return 1;
}
