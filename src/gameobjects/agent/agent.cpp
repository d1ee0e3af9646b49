// CAgent: construction, creation in the scene, the per-frame update,
// destruction, and the operations over its physics agent.
#include "gameobjects/agent/agent.h"
#include "gameobjects/object/snd_spatial_handler.h"

#include "anim/anim_engine.h"
#include "anim/anim_object.h"
#include "anim/bone_access.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"
#include "game/soundscape/ai_soundscape.h"
#include "gameobjects/agent/agent_facial.h"
#include "gameobjects/agent/agent_hearing.h"
#include "gameobjects/agent/agent_say_executor.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameobjects/object/snd_spatial_handler.h"
#include "navigation/sectors/ai_agent.h"
#include "navigation/sectors/ai_sector_subdiv.h"
#include "physics/iface/phys_agent.h"
#include "physics/iface/phys_ctx.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <bit>
#include <cmath>
#include <cstring>

CRTTI CAgent::ms_rtti("CAgent", sizeof(CAgent), &CBaseModel::ms_rtti);

const char* const CAgent::kBoneNames[kBoneCount] = {
    "Bip01",          "Bip01 Head",   "Bip01 L UpperArm", "Bip01 R UpperArm", "Bip01 L Hand", "Bip01 R Hand",
    "Bip01 L Thigh",  "Bip01 R Thigh", "Bip01 L Foot",    "Bip01 R Foot",     "PivotBIP",
};
const char* const CAgent::kLodSetNames[kLodSetCount] = {"LOD_high_detail_bones", "LOD_high_detail_bones_legs"};

namespace {

// The constant exists for its initialiser, which runs at static initialisation and hands over the
// callback that registers CAgent as "game_agent".
[[maybe_unused]] const int g_agent_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CAgent>(game, "game_agent"); });

// The agent's script globals and their defaults ("dbg_AI_sector_mapping" is a bool, bound as an int).
struct t_agent_global {
    const char* name;
    float value;
    // Non-zero makes the constructor cast value to int32_t and bind an int instead of a float.
    int is_int;
};
// The constructor binds each row, so a new global needs only a new row here. The first row doubles
// as the fallback of Global for unknown names.
constexpr t_agent_global kAgentGlobals[] = {
    {"default_velocity", 25.0f, 0},          {"default_turnspeed", 4.712389f, 0},
    {"collision_radius", 2.0f, 0},           {"collision_height", 18.0f, 0},
    {"dbg_AI_sector_mapping", 0.0f, 1},      {"emotion_snd_fight_min_t", 5.0f, 0},
    {"emotion_snd_fight_max_t", 15.0f, 0},   {"biped_duck_velocity", 10.0f, 0},
    {"biped_walk_velocity", 20.0f, 0},       {"biped_run_velocity", 45.0f, 0},
    {"biped_movement_fade_in", 0.2f, 0},     {"biped_movement_fade_out", 0.2f, 0},
    {"biped_backward_velocity_scale", 1.0f, 0}, {"biped_yawchangespeed", 6.2831855f, 0},
    {"speech_volume0_minr", 40.0f, 0},       {"speech_volume0_maxr", 200.0f, 0},
    {"speech_volume1_minr", 80.0f, 0},       {"speech_volume1_maxr", 400.0f, 0},
    {"speech_cone_inner_angle", 1.0471977f, 0}, {"speech_cone_outer_angle", 3.141593f, 0},
    {"speech_cone_gain", 0.6f, 0},
};

CScene* SceneOf(CSceneObject* object) { return object ? object->GetScene() : nullptr; }

// Path points not yet planned hold all-ones bytes.
void ClearPath(Vec3* path, int count)
{
    // This bit pattern is a NaN, which compares unequal even to itself, so a blank point cannot be
    // found with ==.
    const float blank = std::bit_cast<float>(0xffffffffu);
    for (int i = 0; i < count; ++i)
        path[i] = Vec3(blank, blank, blank);
}

}  // namespace

// The agent's place in the AI sectors: its owner is the agent's scene object.
class CAgentSectorAgent : public CAIAgent {
public:
    CAgentSectorAgent(CAISectorSubdiv* subdiv, CAgent* agent) : CAIAgent(subdiv, agent), m_agent(agent) {}
    CSceneObject* GetOwner() override { return m_agent->GetSceneObj(); }

private:
    // Not owned: the agent holds this object through m_ai_agent and so outlives it.
    CAgent* m_agent;
};

namespace {

}  // namespace

CAgent::CAgent(CGameBase* game, CSceneObject* scene_object) : CAgentWalkerDummy(game, scene_object)
{
    for (const t_agent_global& global : kAgentGlobals) {
        // Each entry has its own heap allocation, so the variable bound to a global keeps its
        // address when m_globals grows.
        auto entry = std::make_unique<t_global>();
        entry->name = global.name;
        if (global.is_int)
            entry->var.BindInt(global.name, this, int32_t(global.value));
        else
            entry->var.BindFloat(global.name, this, global.value);
        m_globals.push_back(std::move(entry));
    }
    ClearPath(m_motion.path, kPathCapacity);
    // Static, so the flag and the member table are shared by all agents instead of being set up
    // for each one.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"biped_yaw_offset", 0, CV_MEMBER_OFFSET(m_motion.biped_yaw_offset), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "gameobjects/agent/agent");
    EnableVelocityEstimate(1);
    SetSndSpatialReqHandler(CAgentSndSpatialReqHandler::Acquire());
    RegisterAgentExports();
    if (CScene* scene = SceneOf(scene_object))
        m_soundscape = scene->GetAISoundscape();
    // Without a scene or soundscape the agent gets no hearing, and GetHearing returns null. The
    // soundscape is given a plain pointer while m_hearing keeps ownership, so the destructor has
    // to unregister it.
    if (m_soundscape) {
        m_hearing = std::make_unique<CAgentHearing>(this);
        m_soundscape->AddListener(m_hearing.get());
    }
}

CAgent::~CAgent()
{
    // After a normal OnDestroy this is a second run; I_Agent is null by then, so the physics
    // object is not destroyed twice.
    ReleaseParts();
    ReleaseBones();  // an agent deleted without OnDestroy still owns them
    // Unregistering happens in the destructor body because m_hearing is freed right after it,
    // which would leave the soundscape with a dangling listener.
    if (m_soundscape && m_hearing)
        m_soundscape->RemoveListener(m_hearing.get());
}

CScriptGlobalVar& CAgent::Global(const char* name)
{
    for (auto& global : m_globals)
        if (std::strcmp(global->name, name) == 0)
            return global->var;
    // If execution continues past the assertion, the caller gets the first global,
    // default_velocity, and not a null reference.
    CV_ASSERT(!"unknown agent global");
    return m_globals.front()->var;
}

CAIListenerIface* CAgent::GetHearing() const { return m_hearing.get(); }

CPhysSimCtx* CAgent::PhysCtx() const
{
    CScene* scene = SceneOf(GetSceneObj());
    return scene ? scene->GetPhysSimCtx() : nullptr;
}

// ---- life ----

int CAgent::OnCreate(CGameBase* game)
{
    // The base class goes first; if it refuses, none of the agent's own parts are created.
    if (!CAgentWalkerDummy::OnCreate(game))
        return 0;
    Attach();
    BindBones();
    CreateFacial();
    CSceneObject* object = GetSceneObj();
    // m_ai_agent stays null unless the scene's AI sectors are a CAISectorSubdiv, which is why its
    // users test it.
    if (CScene* scene = SceneOf(object))
        if (auto* sectors = dynamic_cast<CAISectorSubdiv*>(scene->GetAISectors()))
            m_ai_agent = std::make_unique<CAgentSectorAgent>(sectors, this);
    ClearPath(m_motion.path, kPathCapacity);
    m_motion.path_length = 0;
    if (CPhysSimCtx* context = PhysCtx()) {
        if (CPhysObjBase* made = context->CreateAgentMover()) {
            // The context returns a base pointer, so an object of another type is given straight
            // back. I_Agent and m_phys_ctx are set together, which lets ReleaseParts return the
            // object to the context that made it.
            I_Agent = dynamic_cast<CPhysAgentAI*>(made);
            if (I_Agent) {
                m_phys_ctx = context;
                I_Agent->m_owner = object;
            } else {
                context->DestroyPhysObj(made);
            }
        }
    }
    // Has to follow the creation of I_Agent, because SetCollisionSize stores nothing without one.
    SetCollisionSize(Global("collision_height").AsFloat(), Global("collision_radius").AsFloat());
    SetVelocity(Global("default_velocity").AsFloat());
    if (I_Agent) {
        I_Agent->SetTurning(1.0471976f, 9.424778f);
        I_Agent->SetAllFlags(0);
        if (object)
            I_Agent->SetTM(&object->GetWorldTM());
        I_Agent->SetFlags(0x2);
    }
    EnableSteerObj(1);
    GetMotionMixer();
    if (object) {
        // Taken before kCreatedFlag is added. OnDestroy writes this value back whole, so other
        // system flag changes made in between are undone as well.
        m_saved_obj_flags = object->GetSysFlags();
        object->SetSysFlags(m_saved_obj_flags | kCreatedFlag);
    }
    return 1;
}

void CAgent::ReleaseParts()
{
    // Shared by OnDestroy and the destructor, so it must leave the agent in a state where it can
    // run again.
    DestroyShellExtractor();
    DestroyFacial();
    m_ai_agent.reset();
    ReleaseManoeuvre();
    m_saved_manoeuvre.clear();
    if (I_Agent && m_phys_ctx)
        m_phys_ctx->DestroyPhysObj(I_Agent);
    I_Agent = nullptr;
    m_phys_ctx = nullptr;
}

void CAgent::OnDestroy(CGameBase* game)
{
    ReleaseParts();
    if (CSceneObject* object = GetSceneObj())
        object->SetSysFlags(m_saved_obj_flags);
    ReleaseBones();
    Detach();
    CAgentWalkerDummy::OnDestroy(game);
}

// ---- update ----

int CAgent::TransformsDiffer(const Matrix44& a, const Matrix44& b)
{
    // The translation sits in elements 3, 7 and 11. Each axis is tested by itself, so this is not
    // a distance check.
    for (int row = 0; row < 3; ++row)
        if (std::fabs(a.m[row * 4 + 3] - b.m[row * 4 + 3]) > kMoveTolerance)
            return 1;
    for (int column = 0; column < 3; ++column) {
        // For unit-length axes this is the cosine of the angle between the two versions of one
        // axis: 1 when unchanged, about 0.985 after a turn of 10 degrees.
        const float dot = a.m[column] * b.m[column] + a.m[4 + column] * b.m[4 + column] +
                          a.m[8 + column] * b.m[8 + column];
        if (std::fabs(dot) < 1.0f - kAxisTolerance)
            return 1;
    }
    return 0;
}

int CAgent::OnUpdate(float time, float step)
{
    CV_PERF_MONITOR("CAgent_OnUpdate", "AI");
    if (!CAgentWalkerDummy::OnUpdate(time, step))
        return 0;
    CSceneObject* object = GetSceneObj();
    // Physics drives the scene object here, except in mode 3, where OnSetTransform stops the
    // opposite direction too.
    if (m_motion.mode != 3 && I_Agent && object) {
        Matrix44 tm = *I_Agent->GetTMRef();
        Vec3 position;
        // Only the translation is replaced by the position at the current time; the rotation
        // remains that of the physics matrix. If no position is available, the matrix is used as
        // it is.
        if (I_Agent->GetPositionAtTime(GetCurrentTime(), &position))
            tm.SetTranslation(position);
        if (TransformsDiffer(tm, object->GetWorldTM())) {
            if (m_ai_agent)
                m_ai_agent->SetTM(tm);
            // While m_placing is set, OnSetTransform leaves I_Agent and m_ai_agent alone, so a
            // transform that came from physics is not written back to it. That is why m_ai_agent
            // is updated separately above.
            m_placing = 1;
            object->SetLocalTransformUpdateLinks(tm, 1);
            m_placing = 0;
        }
    }
    if (m_motion_enabled) {
        UpdateMotion(time, step);
        UpdateTurning(time, step);
        UpdateLocomotion(time, step);
    }
    // Foot contacts and the face are updated even when motion is disabled, and after the motion
    // steps when it is enabled.
    UpdateFootContacts(time, step);
    UpdateFacial(time);
    return 1;
}

void CAgent::OnSetTransform(const Matrix44& new_local, const Matrix44& old_local)
{
    // A transform set from elsewhere is pushed to the sector agent and the physics agent, so the
    // next OnUpdate does not pull the object back to the old place.
    if (!m_placing && m_motion.mode != 3) {
        if (m_ai_agent)
            m_ai_agent->SetTM(new_local);
        if (I_Agent)
            I_Agent->SetTM(&new_local);
    }
    CAgentWalkerDummy::OnSetTransform(new_local, old_local);
}

// ---- the physics agent ----

void CAgent::SetVelocity(float velocity)
{
    // Kept even without a physics agent, whereas GetVelocity asks only I_Agent and then reports 0.
    m_motion.velocity = velocity;
    if (I_Agent)
        I_Agent->SetSpeed(velocity);
}

void CAgent::GetMoveVelocity(Vec3* out)
{
    *out = Vec3();
    // In other modes, or without a physics agent, the caller receives the default Vec3 set above.
    if (I_Agent && (m_motion.mode == 1 || m_motion.mode == 2))
        I_Agent->GetMoveVelocity(out);
}

float CAgent::GetVelocity() { return I_Agent ? I_Agent->GetSpeed() : 0.0f; }

float CAgent::GetHeight()
{
    float height = 0.0f, radius = 0.0f;
    GetCollisionSize(&height, &radius);
    return height;
}

void CAgent::GetCollisionSize(float* height, float* radius)
{
    *height = I_Agent ? I_Agent->GetHeight() : 0.0f;
    *radius = I_Agent ? I_Agent->GetRadius() : 0.0f;
}

bool CAgent::SetCollisionSize(float height, float radius)
{
    // The size lives only in the physics agent, so without one the values are lost and false tells
    // the caller so.
    if (!I_Agent)
        return false;
    I_Agent->SetHeight(height);
    I_Agent->SetRadius(radius);
    return true;
}

// A running biped action does not block as long as the speed band is 0 or 1.
int CAgent::IsReadyForAction() { return !IsBipedActionRunning() || GetSpeedBand() <= 1; }

int CAgent::SetRotation(const Matrix44& rotation)
{
    if (I_Agent)
        I_Agent->SetOrientation(&rotation);
    return 1;
}

int CAgent::SetPhysTM(const Matrix44& tm)
{
    // Moves only the physics agent; the scene object follows in a later OnUpdate, provided the
    // mode is not 3. The result is 1 even without a physics agent.
    if (I_Agent)
        I_Agent->SetTM(&tm);
    return 1;
}

void CAgent::GetTM(Matrix44* out)
{
    // Reads the physics agent, not the scene object, so the two can differ until OnUpdate has run.
    if (I_Agent)
        *out = *I_Agent->GetTMRef();
    else
        out->SetIdentity();
}

// ---- the setup check ----

bool CAgent::Validate(CBaseObject* log)
{
    CSceneObject* object = GetSceneObj();
    // A missing scene object fails the check just like a missing flag. The log is optional and
    // does not affect the result.
    if (object && (object->GetSysFlags() & SCENE_OBJECT_AI_DONTBLOCK_LINEOFSIGHT))
        return true;
    if (log)
        log->Error("Agent \"%s\" : system flag SCENE_OBJECT_AI_DONTBLOCK_LINEOFSIGHT is not set", GetName());
    return false;
}
