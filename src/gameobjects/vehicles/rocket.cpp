// CRocket: the physics rocket's life, flight, explosion, saves, script
// functions, command table and factory.
#include "gameobjects/vehicles/rocket.h"

#include "foundation/cmdlist/cmd_list.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/object/cmd_table.h"
#include "gameobjects/object/game_object_cmds.h"
#include "gameobjects/object/game_object_factory.h"
#include "physics/iface/phys_ctx.h"
#include "quorv/rocket/quorv_rocket.h"
#include "scene/graph/scene.h"

#include <cmath>
#include <iterator>

// Flies a rocket by handing the motion to a physics rocket and acting on its hit. A Fly method
// makes a new physics rocket and starts the engine sound; FlyDir and FlyTarget also give it an aim
// and the tunables and raise "OnFly". OnUpdate polls for the impact and calls Explode, which
// releases the physics rocket again. m_phys is the shared state: null means not in flight, and
// each method that uses it tests it or creates it first. A save stores the flight as a record that
// ReadObject parses and PostRead turns back into a flight.
CRTTI CRocket::ms_rtti("CRocket", sizeof(CRocket), &CBaseModel::ms_rtti);

// Runs the rocket's two list commands, which do nothing: "FlyTarget" finishes at its first step,
// "FlyDir" at its second.
class CRocketCmdExecutor : public ICmdExecutor {
public:
    int Step(t_cmd_step& step) override;
    void SetWaitFlag(int32_t* wait) { m_wait = wait; }

private:
    int32_t* m_wait = nullptr;
};

namespace {

// The variable exists only for its initialiser, which links the class's factory function in during
// static initialisation.
[[maybe_unused]] const int g_rocket_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CRocket>(game, "game_rocket"); });

// The "rmoving" tunable is in degrees: its default 120 becomes about 2.094 radians.
constexpr float kRocketDegToRad = 3.14159265f / 180.0f;
// A restore record's blob of ten numbers: target point, linear and angular velocity, flight time.
constexpr int kRestoreNumbers = 10;

enum ERocketCmd : int32_t { RC_FLY_DIR = 0, RC_FLY_TARGET = 1 };

t_cmd_table_row g_rocket_cmd_rows[] = {
    {RC_FLY_DIR, "FlyDir", CCmdTable::kWaits},
    {RC_FLY_TARGET, "FlyTarget", CCmdTable::kWaits},
};
CCmdTable g_rocket_cmds(g_rocket_cmd_rows, int32_t(std::size(g_rocket_cmd_rows)));

// A null name finds no row, so callers can pass a command name on without testing it.
const t_cmd_table_row* FindRocketCmd(const char* name) { return name ? g_rocket_cmds.Find(name) : nullptr; }

CRocket* RocketOf(CScriptObject* object) { return static_cast<CRocket*>(object); }

int ExportFlyDir(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = RocketOf(object)->FlyDir();
    return 1;
}

int ExportFlyTarget(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The value is read as a string only after the type check; a parameter of another type gives
    // the script 0 and starts no flight.
    result->value.i = ScriptParamIs(object, params, 0, SV_STRING, "FlyTarget")
                          ? RocketOf(object)->FlyTargetByName(params->values[0].value.s, nullptr)
                          : 0;
    return 1;
}

int ExportFlyTrajectory(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = ScriptParamIs(object, params, 0, SV_STRING, "FlyTrajectory")
                          ? RocketOf(object)->FlyTrajectory(params->values[0].value.s)
                          : 0;
    return 1;
}

// Only a hit of the physics rocket explodes it.
int ExportExplode(CScriptObject*, t_script_params*, CScriptValue* result)
{
    result->value.i = 1;
    return 1;
}

// A saved number: an integer, real or double real token → 1.
int NextRocketNumber(CIStream* stream, float* out)
{
    CToken token = stream->NextToken();
    // The kind and the number are read after Clear, so Clear has to leave both in place.
    token.Clear();
    if (token.kind == TK_INTEGER)
        *out = float(token.value.i);
    else if (token.kind == TK_REAL || token.kind == TK_REALD)
        *out = float(token.value.d);
    else
        return 0;
    return 1;
}

int NextRocketInt(CIStream* stream, int32_t* out)
{
    CToken token = stream->NextToken();
    token.Clear();
    *out = token.value.i;
    // The value is stored whatever the token's kind, so it counts only when this returns 1.
    return token.kind == TK_INTEGER;
}

}  // namespace

int CRocketCmdExecutor::Step(t_cmd_step& step)
{
    const t_cmd_table_row* row = step.list ? FindRocketCmd(step.list->GetCommandName(step.index)) : nullptr;
    int finished = 1;
    // A state of 1 costs "FlyDir" one more step: this step sets it to 0 and reports unfinished,
    // the next finds 0 and finishes. With a state of 0 the command finishes at once.
    if (row && row->id == RC_FLY_DIR && step.context->state == 1) {
        step.context->state = 0;
        finished = 0;
    }
    // The flag mirrors the result: 1 while the command still has to wait, 0 once it is finished.
    if (m_wait)
        *m_wait = finished ? 0 : 1;
    return finished;
}

CRocket::CRocket(CGameBase* game, CSceneObject* scene_object) : CBaseModel(game, scene_object)
{
    m_on_explode.Bind("OnExplode", this);
    m_on_fly.Bind("OnFly", this);
    m_engine_sound_id.BindString("engine_sound_id", this, "");
    m_engine_sound_idle_id.BindString("engine_sound_idle_id", this, "");
    m_engine_sound_minr.BindFloat("engine_sound_minr", this, 100.0f);
    m_engine_sound_maxr.BindFloat("engine_sound_maxr", this, 500.0f);
    m_engine_sound_volume.BindFloat("engine_sound_volume", this, 1.0f);
    m_velocity.BindFloat("velocity", this, 1000.0f);
    m_acceleration.BindFloat("acceleration", this, 500.0f);
    m_rmoving.BindFloat("rmoving", this, 120.0f);
    m_explosion_timeout.BindFloat("explosion_timeout", this, 5.0f);
    m_range.BindInt("range", this, 0);
    m_damage_multiplicator.BindInt("damage_multiplicator", this, 0);
    m_damage_fall_per_meter.BindInt("damage_fall_per_meter", this, 0);
    m_magnitude.BindInt("magnitude", this, 0);
    m_magnitude_attenuation.BindInt("magnitude_attenuation", this, 0);
    RegisterRocketExports();
}

// OnDestroy may already have released it; the second call then finds m_phys null and returns.
CRocket::~CRocket() { ReleasePhysRocket(); }

void CRocket::RegisterRocketExports()
{
    RegisterExportFunc("FlyDir", ExportFlyDir, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("FlyTarget", ExportFlyTarget, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("FlyTrajectory", ExportFlyTrajectory, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("Explode", ExportExplode, SV_BOOL, SV_PARAMS_FIXED);
}

void CRocket::ReleasePhysRocket()
{
    if (!m_phys)
        return;
    // The physics context is reached through the scene object, so this has to run while the rocket
    // still has one.
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    CPhysSimCtx* physics = scene ? scene->GetPhysSimCtx() : nullptr;
    if (physics)
        physics->DestroyPhysObj(m_phys);
    // Cleared even when no context was found, so no later call touches the old pointer.
    m_phys = nullptr;
}

int CRocket::CreatePhysRocket()
{
    // The old physics rocket goes first, since m_phys holds only one; each new flight therefore
    // starts with a fresh one.
    ReleasePhysRocket();
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    CPhysSimCtx* physics = scene ? scene->GetPhysSimCtx() : nullptr;
    CPhysObjBase* made = physics ? physics->CreateRocket(GetSceneObj()) : nullptr;
    m_phys = dynamic_cast<CQuorvRocket*>(made);
    // An object that is not a CQuorvRocket is handed back at once, because nothing would hold a
    // pointer to it after this.
    if (made && !m_phys)
        physics->DestroyPhysObj(made);
    return m_phys ? 1 : 0;
}

// Needs m_phys to be set, so callers run it after CreatePhysRocket has given 1. The tunables are
// copied at launch: a script that changes "velocity" in flight affects the next launch, not this
// one.
void CRocket::GiveFlightTunables()
{
    m_phys->m_max_speed = m_velocity.AsFloat();
    m_phys->m_acceleration = m_acceleration.AsFloat();
    m_phys->m_turn_rate = m_rmoving.AsFloat() * kRocketDegToRad;
}

void CRocket::SetEngineSound(int on)
{
    if (on)
        m_engine_sound.Play();
    else
        m_engine_sound.Pause();
}

int CRocket::FlyDir()
{
    if (!CreatePhysRocket())
        return 0;
    SetEngineSound(1);
    const Matrix44& world = GetWorldMatrix();
    const Vec3 ahead = Vec3Add(world.GetTranslation(), Vec3Scale(world.GetAxisZ(), kFlyDirDistance));
    // Without a target object the vector is a point in the world: from (0, 0, 0) with the Z axis
    // along (0, 0, 1) the aim is (0, 0, 10000).
    m_phys->SetTarget(nullptr, ahead);
    GiveFlightTunables();
    m_on_fly.pcall(1, {});
    return 1;
}

int CRocket::FlyTarget(CSceneObject* target, const Vec3* offset)
{
    if (!CreatePhysRocket())
        return 0;
    SetEngineSound(1);
    // With a target object the vector is an offset to it, and a null offset stands for a default
    // Vec3.
    m_phys->SetTarget(target, offset ? *offset : Vec3());
    GiveFlightTunables();
    // "explosion_timeout" becomes the physics rocket's lifetime, 5 by default. It is set on the
    // new object, so it has to follow CreatePhysRocket.
    m_phys->m_lifetime = m_explosion_timeout.AsFloat();
    m_on_fly.pcall(1, {});
    return 1;
}

int CRocket::FlyTargetByName(const char* name, const Vec3* offset)
{
    // A null or empty name skips the lookup and flies with no target object, which PostRead uses
    // for a flight saved without one.
    return FlyTarget(name && *name ? FindSceneObject(name) : nullptr, offset);
}

int CRocket::FlyTrajectory(const char*)
{
    if (!CreatePhysRocket())
        return 0;
    SetEngineSound(1);
    return 1;
}

void CRocket::Explode()
{
    // The script hears of the explosion before the engine sound and the physics rocket are
    // released.
    m_on_explode.pcall(1, {});
    const float range = float(m_range.AsInt());
    const float damage = float(m_damage_multiplicator.AsInt());
    const float magnitude = float(m_magnitude.AsInt());
    const float attenuation = float(m_magnitude_attenuation.AsInt());
    // The inner radius is a quarter of the range and both damage figures scale the multiplicator:
    // range 400 and multiplicator 5 give 100, 400, 500 and 50. All these tunables default to 0.
    CreateExplosion(this, Vec3(), range * 0.25f, range, damage * 100.0f, damage * 10.0f, magnitude, attenuation);
    const Vec3 at = GetWorldMatrix().GetTranslation();
    const Vec3 centre(at.x, at.y + kImpulseHeight, at.z);
    if (CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr)
        ExplosionImpulse(scene, centre, range, magnitude, attenuation);
    m_engine_sound.Release();
    // With m_phys null the next OnUpdate has no impact to see, so one hit explodes once.
    ReleasePhysRocket();
    ExplosionCameraEffect(GetGameBase(), centre);
}

int CRocket::OnUpdate(float time, float step)
{
    // The impact is handled before the model update, so the update already runs without the
    // physics rocket.
    if (m_phys && m_phys->HasImpacted())
        Explode();
    m_engine_sound.SetPosition(GetWorldMatrix().GetTranslation());
    return CBaseModel::OnUpdate(time, step);
}

void CRocket::OnSetTransform(const Matrix44& new_local, const Matrix44& old_local)
{
    if (m_phys && !m_transform_taken) {
        // Set before SetTM, so a transform that SetTM itself brought about could not enter this
        // branch again.
        m_transform_taken = 1;
        m_phys->SetTM(&new_local);
    }
    CBaseModel::OnSetTransform(new_local, old_local);
}

int CRocket::OnCreate(CGameBase* game)
{
    const int result = CBaseModel::OnCreate(game);
    // The sound tunables are read here once; a script that changes them later does not alter the
    // sound already made. The result is the model's alone.
    m_engine_sound.Create(GetCore(), m_engine_sound_id.AsString(), GetWorldMatrix().GetTranslation(),
                          m_engine_sound_minr.AsFloat(), m_engine_sound_maxr.AsFloat(),
                          m_engine_sound_volume.AsFloat());
    return result;
}

void CRocket::OnDestroy(CGameBase* game)
{
    m_engine_sound.Release();
    // Released before the base stops the model, as the way to the physics context leads through
    // the scene object.
    ReleasePhysRocket();
    CBaseModel::OnDestroy(game);
}

bool CRocket::WriteObject(COStream* stream, void* context)
{
    if (!CBaseModel::WriteObject(stream, context) || !stream->WriteInt(kRecordVersion))
        return false;
    // A rocket not in flight ends its record with a 0 after the version; in flight a 1, the
    // target's name and ten numbers follow.
    if (!m_phys)
        return stream->WriteInt(0) != 0;
    CSceneObject* target = nullptr;
    Vec3 point, linear, angular;
    m_phys->GetTarget(&target, &point);
    m_phys->GetVelocity(&linear, &angular);
    // The order is part of the save format: ReadObject takes 0 to 2 as the point, 3 to 5 as linear
    // and 6 to 8 as angular velocity, and 9 as the flight time.
    const float numbers[kRestoreNumbers] = {point.x,   point.y,   point.z,   linear.x, linear.y,
                                            linear.z,  angular.x, angular.y, angular.z, m_phys->GetFlightTime()};
    // No target and a target without a name are both saved as an empty name.
    if (!stream->WriteInt(1) || !stream->WriteString(target && target->GetName() ? target->GetName() : ""))
        return false;
    for (float number : numbers)
        if (!stream->WriteFloat(number))
            return false;
    return true;
}

bool CRocket::ReadObject(CIStream* stream, void* context)
{
    int32_t version = 0, flying = 0;
    if (!CBaseModel::ReadObject(stream, context) || !NextRocketInt(stream, &version) || version < 1 ||
        !NextRocketInt(stream, &flying))
        return false;
    // Nothing follows the flag for a rocket at rest, so reading on would eat the next object's
    // data.
    if (flying != 1)
        return true;
    CToken name = stream->NextToken();
    const bool text = name.kind == TK_STRING;
    auto restore = std::make_unique<t_restore>();
    // Copied into the record before Clear is called on the token.
    restore->target = text && name.text ? name.text : "";
    name.Clear();
    float numbers[kRestoreNumbers];
    if (!text)
        return false;
    for (float& number : numbers)
        if (!NextRocketNumber(stream, &number))
            return false;
    restore->point = Vec3(numbers[0], numbers[1], numbers[2]);
    restore->linear = Vec3(numbers[3], numbers[4], numbers[5]);
    restore->angular = Vec3(numbers[6], numbers[7], numbers[8]);
    restore->timer = numbers[9];
    // Handed over only when all ten numbers were read, so a broken record leaves no half-filled
    // flight for PostRead.
    m_restore = std::move(restore);
    return true;
}

int CRocket::PostRead()
{
    const int result = CBaseModel::PostRead();
    // Moved out of the member, so a record is used for one flight at most and is freed on return.
    std::unique_ptr<t_restore> restore = std::move(m_restore);
    // The launch comes first because it makes a new physics rocket; velocities and flight time set
    // earlier would be lost with the old one. If the launch fails, m_phys is null and the block is
    // skipped.
    if (restore && FlyTargetByName(restore->target.c_str(), &restore->point)) {
        m_phys->SetVelocity(&restore->linear, &restore->angular);
        m_phys->SetFlightTime(restore->timer);
    }
    return result;
}

ICmdExecutor* CRocket::FindCommand(const char* name, int32_t* id, int32_t* waits)
{
    const t_cmd_table_row* row = FindRocketCmd(name);
    if (!row)
        return CBaseModel::FindCommand(name, id, waits);
    *id = row->id;
    *waits = (row->flags & CCmdTable::kWaits) ? 1 : 0;
    // One executor serves both commands and belongs to the rocket, so the pointer is good only as
    // long as the rocket lives.
    if (!m_executor)
        m_executor = std::make_unique<CRocketCmdExecutor>();
    return m_executor.get();
}

int CRocket::PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log)
{
    if (list && FindRocketCmd(list->GetCommandName(index)))
        return 0;
    return CBaseModel::PrepareCommand(list, index, log);
}

ICmdExecutor* CRocket::CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                         int32_t* wait)
{
    if (!FindRocketCmd(command))
        return CBaseModel::CreateCmdExecutor(command, list, index, state, wait);
    int32_t id = -1, waits = 0;
    ICmdExecutor* executor = FindCommand(command, &id, &waits);
    *state = 0;
    // FindCommand has made m_executor, since the name was found above.
    m_executor->SetWaitFlag(wait);
    return executor;
}
