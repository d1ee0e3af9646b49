// The NPC agent's construction: its registration, tuning parameters, events,
// contexts, per-agent phase and colour, and its small queries.
#include "npc/agent/custom_agent.h"

#include "core/core_imports.h"
#include "foundation/strings/shared_str.h"
#include "game/base/game_base.h"
#include "npc/agent/npc_cmds.h"
#include "npc/ai/ai_task_data.h"

#include <algorithm>
#include <cmath>
#include <string_view>

// Builds the NPC agent and answers small questions about it. The constructor makes the rules part,
// binds the script-tunable parameters and events, attaches the saved-member table, then creates
// the state machine and gives the agent its own phase, colour and animation set. Later queries and
// orders find the machine's running task by code, so they hold no state of their own and do
// nothing, or give a neutral answer, when that task is not running. The rest converts between
// directions, angles and world points, or asks the game rules about relationships and ray hits.
CRTTI CCustomAgent::ms_rtti("CCustomAgent", sizeof(CCustomAgent), &CAgent::ms_rtti, &CCustomBaseAgent::ms_rtti,
                            BaseOffsetOf<CCustomAgent, CCustomBaseAgent>());

namespace {

constexpr const char* kCustomAgentSource = "ca";
constexpr uint8_t kAgentSaved = MF_READ | MF_SERIALISE;
constexpr int32_t kStringKind = 0;
constexpr int32_t kFloatKind = 1;
constexpr int32_t kIntKind = 3;
// The debug colour's channels lie in [kColourLow, 256).
constexpr float kColourLow = 100.0f;
// A damage reaction may follow another this long after it began.
constexpr float kDamageReactionGap = 0.75f;
// These codes are looked up in the state machine, so each must match the code under which the
// machine keeps that task.
constexpr int32_t kTaskMove = 1;
constexpr float kTraceLength = 9999.0f;
constexpr int32_t kRelationEnemy = 1;
constexpr int32_t kRelationFriend = 2;
constexpr int32_t kTaskPatrol = 3;
constexpr int32_t kTaskFire = 5;

// The machine's task of the code when it runs (of the interface class), else null.
template <typename TTask = CAI_Task>
TTask* RunningTask(CCA_AI_FSM* fsm, int32_t code)
{
    // A missing machine, an absent task, a task that is not enabled and a task of another class
    // all end as null, so callers need a single test.
    CAI_Task* task = fsm ? fsm->GetTask(code) : nullptr;
    return task && task->m_task_enabled ? dynamic_cast<TTask*>(task) : nullptr;
}

}  // namespace

// The member's own spelling becomes its saved name, so renaming a member also changes the name in
// the record. Offset and size come from the same token and cannot drift apart from it.
#define CA_AGENT_MEMBER(type, name) {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, kAgentSaved, nullptr}

// The row order must follow ETuning, because row i is bound to m_tuning[i] and Tuning() indexes
// that array by the enum. A row left out would still compile: the later rows shift and the last
// one is zero-filled. Integer defaults are held as floats and cast when bound.
const CCustomAgent::t_tuning CCustomAgent::kTuning[T_COUNT] = {
    {"debug_log", kIntKind, 0, nullptr},
    {"follower_min_dist", kFloatKind, 25, nullptr},
    {"follower_max_dist", kFloatKind, 50, nullptr},
    {"follower_use_run", kIntKind, 1, nullptr},
    {"follower_use_run_dist", kFloatKind, 80, nullptr},
    {"follower_copy_pose", kIntKind, 1, nullptr},
    {"follower_contact_dist", kFloatKind, 15, nullptr},
    {"agent_type", kIntKind, 0, nullptr},
    {"group_id", kStringKind, 0, ""},
    {"sector_id", kStringKind, 0, ""},
    {"fade_corpse_timeout", kFloatKind, 15, nullptr},
    {"explosive_id", kStringKind, 0, ""},
    {"first_weapon_idx", kIntKind, -1, nullptr},
    {"max_search_waypoint_radius", kFloatKind, 300, nullptr},
    {"palpost_preferention", kFloatKind, 1, nullptr},
    {"fight_min_timeout_between_fire", kFloatKind, 0.2f, nullptr},
    {"fight_max_timeout_between_fire", kFloatKind, 0.45f, nullptr},
    {"fight_select_single_shot_probability", kFloatKind, 0, nullptr},
    {"min_fire_time", kFloatKind, 2, nullptr},
    {"max_fire_time", kFloatKind, 5, nullptr},
    {"fight_fire_when_move_probability", kFloatKind, 1, nullptr},
    {"fight_prefer_crouch_probability", kFloatKind, 1, nullptr},
    {"fight_prefer_run_when_move_probability", kFloatKind, 0.5f, nullptr},
    {"crosshair_avoidance", kIntKind, 0, nullptr},
    {"crosshair_avoidance_timeout", kFloatKind, 0, nullptr},
    {"crosshair_avoidance_dist", kFloatKind, 250, nullptr},
    {"cover_search_radius", kFloatKind, 100, nullptr},
    {"use_sniper_mode", kIntKind, 0, nullptr},
    {"sniper_draw_LOF", kIntKind, 1, nullptr},
    {"sniper_sector_id", kStringKind, 0, ""},
    {"sniper_target_dummies_group_id", kStringKind, 0, ""},
    {"sniper_first_shot_timeout_min", kFloatKind, 0.3f, nullptr},
    {"sniper_first_shot_timeout_max", kFloatKind, 0.5f, nullptr},
    {"sniper_smooth_time_waypoint_min", kFloatKind, 0.2f, nullptr},
    {"sniper_smooth_time_waypoint_max", kFloatKind, 0.3f, nullptr},
    {"sniper_aim_timeout_min", kFloatKind, 2, nullptr},
    {"sniper_aim_timeout_max", kFloatKind, 5, nullptr},
    {"sniper_target_near_fire_timeout_min", kFloatKind, 4, nullptr},
    {"sniper_target_near_fire_timeout_max", kFloatKind, 6, nullptr},
    {"rear_guard_point", kStringKind, 0, ""},
    {"rear_static", kIntKind, 1, nullptr},
    {"rear_grenade_throw_distance", kFloatKind, 400, nullptr},
    {"rear_grenade_throw_distance_min", kFloatKind, 80, nullptr},
    {"rear_grenade_throw_timeout_min", kFloatKind, 0, nullptr},
    {"rear_grenade_throw_timeout_max", kFloatKind, 0, nullptr},
    {"rear_grenade_self_murderer", kIntKind, 0, nullptr},
    {"fire_precision", kFloatKind, 0.5f, nullptr},
    {"emotion_fear", kFloatKind, 0, nullptr},
    {"emotion_fear_fall", kFloatKind, 0.05f, nullptr},
    {"emotion_surprise", kFloatKind, 0, nullptr},
    {"emotion_surprise_fall", kFloatKind, 0.1f, nullptr},
    {"damage_bullet_torso", kFloatKind, 0.68f, nullptr},
    {"damage_bullet_head", kFloatKind, 1, nullptr},
    {"damage_bullet_hand", kFloatKind, 0.52f, nullptr},
    {"damage_bullet_leg", kFloatKind, 0.52f, nullptr},
    {"enable_head_shots", kIntKind, 1, nullptr},
    {"spectator_hear_radius", kFloatKind, 200, nullptr},
    {"approaching_flag", kIntKind, 0, nullptr},
    {"approaching_dist", kFloatKind, 50, nullptr},
    {"approaching_test_players_look", kIntKind, 1, nullptr},
    {"ai_material_torso", kStringKind, 0, ""},
    {"ai_material_head", kStringKind, 0, ""},
    {"ai_material_hands", kStringKind, 0, ""},
    {"ai_material_legs", kStringKind, 0, ""},
    {"damage_reaction", kIntKind, 1, nullptr},
};

// The order must follow EEvent, since Event() picks the handle by enum value and the handle is
// bound to the name at the same index.
const char* const CCustomAgent::kEventNames[EV_COUNT] = {
    "C_OnDeath", "C_OnTakeDamageFinished", "C_OnIdleMode", "C_OnDangerMode", "C_OnAlertMode", "C_OnFightMode",
    "C_OnDeathMode", "C_OnIdle_StdBehaviour", "C_OnDanger_StdBehaviour", "C_OnAlert_StdBehaviour",
    "C_OnFight_StdBehaviour", "C_OnDeath_StdBehaviour", "C_OnDeathBegin", "C_OnApproachPlayer",
    "C_OnApproachPlayerFinished", "C_CustomComment",
};

// The opponent and the hands base receive the agent's pointer while it is still being constructed,
// before the body below has set anything up.
CCustomAgent::CCustomAgent(CGameBase* game, CSceneObject* scene_object)
    : CAgent(game, scene_object), CCustomBaseAgent(this), m_opponent(this)
{
    m_custom_object = MakeCustomObject(this, this);
    BindTuningAndEvents();
    RegisterMemberTable();
    RegisterScriptExports();
    I_AI_FSM = new CCA_AI_FSM(this);
    m_cmd_sequence_id = "";
    // The draw is cut to a whole number and reduced to 0, 1 or 2: 57.8 becomes 57, and 57 % 3 is
    // 0. The member is in the saved table.
    m_animation_set_idx = int32_t(Uniform(0.0f, 100.0f)) % 3;
    const char* name = GetName();
    // The name's hash, cut to 32 bits, is scaled by 2^32 into a phase from 0 to 1: 0x40000000
    // gives 0.25. Agents of different names thus tend to get different offsets, while equal names
    // share one. A null name hashes as the empty string.
    const uint32_t hash = uint32_t(CSharedStrTab::t_hash{}(std::string_view(name ? name : "")));
    m_aim_ctx.time_offset = float(double(hash) / 4294967296.0);
    // Each channel is capped at 255 before the cast, because a draw of exactly 256 would spill
    // into the neighbouring byte when packed.
    uint32_t channels[3] = {};
    for (uint32_t& channel : channels)
        channel = uint32_t(std::clamp(Uniform(kColourLow, 256.0f), kColourLow, 255.0f));
    // The top byte is always full. Channels 200, 100 and 255 pack to 0xFFC864FF.
    m_debug_colour = 0xFF000000u | channels[0] << 16 | channels[1] << 8 | channels[2];
}

// The shared registry and grenade are uncounted here as well as in OnDestroy; the release may run
// twice, so the order in which an agent goes does not matter.
CCustomAgent::~CCustomAgent()
{
    ReleaseShared();
    // The machine is deleted in the body, so the rules part, tuning and events, which are members,
    // still exist while it is torn down.
    delete I_AI_FSM;
}

void CCustomAgent::BindTuningAndEvents()
{
    // "damage_reaction" is bound after the events.
    auto bind = [this](int32_t i) {
        // A kind that is neither string nor float is bound as an integer, so a new kind needs its
        // own branch here.
        const t_tuning& entry = kTuning[i];
        if (entry.kind == kStringKind)
            m_tuning[i].BindString(entry.name, this, entry.text);
        else if (entry.kind == kFloatKind)
            m_tuning[i].BindFloat(entry.name, this, entry.number);
        else
            m_tuning[i].BindInt(entry.name, this, int32_t(entry.number));
    };
    // The loop relies on T_DAMAGE_REACTION being the last parameter: one added after it in the
    // enum would be left unbound.
    for (int32_t i = 0; i < T_DAMAGE_REACTION; ++i)
        bind(i);
    for (int32_t i = 0; i < EV_COUNT; ++i)
        m_events[i].Bind(kEventNames[i], this);
    bind(T_DAMAGE_REACTION);
}

void CCustomAgent::RegisterMemberTable()
{
    // The flag and the table are static, shared by all agents: the offsets are the same in each,
    // so attaching once serves the whole class.
    static bool members_attached = false;
    // The machine's row is written out by hand because it is a pointer with its own type code and
    // lacks MF_READ, unlike the others. The three locked waypoints are separate rows, each with
    // its index in the name.
    static CRTTI::t_member_dscr members[] = {
        CA_AGENT_MEMBER(MT_XO, m_holded_location),
        {"I_AI_FSM", 0, CV_MEMBER_OFFSET(I_AI_FSM), int32_t(sizeof(I_AI_FSM)), MT_Xo, MF_SERIALISE, nullptr},
        CA_AGENT_MEMBER(MT_XO, m_opponent),
        CA_AGENT_MEMBER(MT_XR, m_fight_group),
        CA_AGENT_MEMBER(MT_I, m_behaviour_mode),
        CA_AGENT_MEMBER(MT_U, m_ai_sector_tkn),
        CA_AGENT_MEMBER(MT_B4, m_ai_sector_changed),
        CA_AGENT_MEMBER(MT_XR, m_leader),
        CA_AGENT_MEMBER(MT_B4, m_follow_enabled),
        CA_AGENT_MEMBER(MT_I, m_lock_position_waypoints[0]),
        CA_AGENT_MEMBER(MT_I, m_lock_position_waypoints[1]),
        CA_AGENT_MEMBER(MT_I, m_lock_position_waypoints[2]),
        CA_AGENT_MEMBER(MT_XO, m_registered_threat),
        CA_AGENT_MEMBER(MT_XO, m_aim_ctx),
        CA_AGENT_MEMBER(MT_XO, m_stance_ctx),
        CA_AGENT_MEMBER(MT_XO, m_velocity_ctx),
        CA_AGENT_MEMBER(MT_XO, m_lookat_ctx),
        CA_AGENT_MEMBER(MT_XO, m_facing_ctx),
        CA_AGENT_MEMBER(MT_I, m_act_ca_idle_animation),
        CA_AGENT_MEMBER(MT_I, m_act_idle_animation),
        CA_AGENT_MEMBER(MT_T4, m_last_emotion_update_time),
        CA_AGENT_MEMBER(MT_T4, m_automatic_comment_time),
        CA_AGENT_MEMBER(MT_I, m_scheduled_cmd_seq_action),
        CA_AGENT_MEMBER(MT_B4, m_scheduled_cmd_seq_flag),
        CA_AGENT_MEMBER(MT_B4, m_cmd_sequence_exec_flag),
        CA_AGENT_MEMBER(MT_SS, m_cmd_sequence_id),
        CA_AGENT_MEMBER(MT_T4, m_approaching_test_time),
        CA_AGENT_MEMBER(MT_I, m_approaching_state),
        CA_AGENT_MEMBER(MT_I, m_animation_set_idx),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)), kCustomAgentSource);
}

#undef CA_AGENT_MEMBER

bool CCustomAgent::IsAliveAgent() { return m_custom_object && m_custom_object->IsAlive(); }

// True only for a living agent with a sense mask other than the full one; a dead agent, or one
// without the rules part, gives false.
bool CCustomAgent::IsSensationMarked()
{
    return IsAliveAgent() && m_custom_object->GetSensationMask() != CCustomObjectIface::kSenseAll;
}

int CCustomAgent::HasGunInHand()
{
    t_cba_hand* hand = GetHand(E_CBA_HAND_RIGHT);
    // Hold kinds 3 to 6 count as guns, both ends included; a missing hand gives 0.
    return hand && hand->m_hold_kind >= 3 && hand->m_hold_kind <= 6;
}

bool CCustomAgent::HasNoGrenadeInHand()
{
    // The launcher (firearm kind 5) is held with hold kind 6.
    t_cba_hand* hand = GetHand(E_CBA_HAND_RIGHT);
    // A missing hand gives true. Hold kind 6 satisfies HasGunInHand but fails this test, while
    // kinds 3 to 5 pass both.
    return !hand || hand->m_hold_kind != 6;
}

void CCustomAgent::StartCmdSequence(const char* name)
{
    // The flag is raised even for a null or empty name; the sequence id stored earlier then stays
    // in force.
    m_cmd_sequence_exec_flag = 1;
    if (name && *name)
        m_cmd_sequence_id = name;
}

// The base task class is enough here, as only the fact that the task runs matters; queries that
// call a task's own methods name its class.
bool CCustomAgent::IsFiring() { return RunningTask(I_AI_FSM, kTaskFire) != nullptr; }

bool CCustomAgent::IsMoving() { return RunningTask(I_AI_FSM, kTaskMove) != nullptr; }

bool CCustomAgent::IsReactingToDamage() { return RunningTask(I_AI_FSM, CAI_FSM::kTaskDamageReaction) != nullptr; }

bool CCustomAgent::IsReactingToFlash() { return RunningTask(I_AI_FSM, CAI_FSM::kTaskFlashReaction) != nullptr; }

bool CCustomAgent::IsMovingFast()
{
    // Both conditions are needed: an ordinary move without a manoeuvre is not fast.
    auto* move = RunningTask<CCA_AI_Task_Move>(I_AI_FSM, kTaskMove);
    return move && move->IsManoeuvring();
}

void CCustomAgent::HoldFire(bool hold)
{
    // The order reaches only the fire task running now. Nothing is remembered, so a fire task
    // started later does not learn of an earlier hold.
    auto* fire = RunningTask<CCA_AI_Task_Fire>(I_AI_FSM, kTaskFire);
    if (fire && !fire->m_task_interrupted)
        fire->SetHoldFire(hold);
}

void CCustomAgent::InterruptMove()
{
    CAI_Task* move = RunningTask(I_AI_FSM, kTaskMove);
    // A move already interrupted is left alone, so repeated calls do not interrupt it again.
    if (move && !move->m_task_interrupted)
        move->Interrupt(GetCurrentTime(), false, nullptr, true);
}

bool CCustomAgent::CanReactToDamage()
{
    // A manoeuvre refuses the reaction before the timing is looked at.
    if (IsMovingFast())
        return false;
    auto* reaction = RunningTask<CCA_AI_Task_DamageReaction>(I_AI_FSM, CAI_FSM::kTaskDamageReaction);
    // The gap must be exceeded, not just reached: after a reaction begun at 10.0, time 10.75 is
    // still refused and 10.8 is accepted.
    return !reaction || GetCurrentTime() - reaction->GetReactionTime() > kDamageReactionGap;
}

void CCustomAgent::OnNearMoveTarget()
{
    const float now = GetCurrentTime();
    // Patrol is asked first and excludes the other branch, so while it runs the move task does not
    // notify its parent. With neither running, nothing happens.
    if (auto* patrol = RunningTask<CCA_AI_Task_Patrol>(I_AI_FSM, kTaskPatrol))
        patrol->SkipToNext(now);
    else if (auto* move = RunningTask<CCA_AI_Task_Move>(I_AI_FSM, kTaskMove))
        move->NotifyParent(now);
}

void CCustomAgent::DirToAngles(const Vec3& dir, float* yaw, float* pitch)
{
    // Yaw is measured from the x axis towards z and pitch down from straight up, so (0, 0, 1)
    // gives π/2 for both. The clamp keeps a rounding error just past 1 from turning acos into NaN.
    Vec3 unit = dir;
    // A zero direction counts as the forward axis.
    if (Vec3Normalize(unit) == 0.0f)
        unit = Vec3(0.0f, 0.0f, 1.0f);
    *yaw = std::atan2(unit.z, unit.x);
    *pitch = std::acos(std::clamp(unit.y, -1.0f, 1.0f));
}

// Inverse of DirToAngles, in radians, with a result of unit length. At pitch 0 it points straight
// up whatever the yaw.
void CCustomAgent::AnglesToDir(float yaw, float pitch, Vec3* dir)
{
    *dir = Vec3(std::cos(yaw) * std::sin(pitch), std::cos(pitch), std::sin(yaw) * std::sin(pitch));
}

void CCustomAgent::LocalToWorld(const Vec3& local, Vec3* world)
{
    // Turning about y by the heading takes the local z axis onto the flat forward direction f and
    // the local x axis onto (f.z, 0, -f.x).
    Vec3 forward;
    GetForwardDir(&forward);
    // With forward (1, 0, 0), the local point (0, 18, 5) turns into (5, 18, 0): five ahead becomes
    // five along x and the height is untouched. Only forward's x and z are used, so they must have
    // unit length together or the offset is scaled.
    const Vec3 turned(local.x * forward.z + local.z * forward.x, local.y, local.z * forward.z - local.x * forward.x);
    *world = Vec3Add(GetWorldMatrix().GetTranslation(), turned);
}

namespace {

// The kind of the relationship of the two characters' sides, 0 when none is known.
int32_t RelationKind(CGameObject* self, CGameObject* other)
{
    auto* rules = QueryCoreIface<CCustomGameIface>(self->GetGameBase());
    CCustomAISceneIface* scene = rules ? rules->GetAIScene() : nullptr;
    t_ai_relationship record;
    // The checks run left to right, so the scene is not called when it or the other character is
    // missing. The record is read only after a successful lookup; each failure gives 0, which is
    // neither friend nor enemy.
    return scene && other && scene->GetRelationship(self, other, &record) ? record.kind : 0;
}

}  // namespace

bool CCustomAgent::IsFriendOf(CGameObject* object) { return RelationKind(this, object) == kRelationFriend; }

bool CCustomAgent::IsEnemyAgent(CGameObject* object)
{
    // The cast also turns away null and objects that are not agents, whatever their relationship.
    // IsFriendOf has no such class test.
    return dynamic_cast<CAgent*>(object) && RelationKind(this, object) == kRelationEnemy;
}

bool CCustomAgent::TraceRay(const Vec3& from, const Vec3& dir, Vec3* end)
{
    Vec3 unit = dir;
    Vec3Normalize(unit);
    // The direction is normalised first, so its length does not affect the reach: the segment is
    // 9999 units long.
    const Vec3 far_end = Vec3Add(from, Vec3Scale(unit, kTraceLength));
    auto* rules = QueryCoreIface<CCustomGameIface>(GetGameBase());
    // Without the game rules the trace counts as a miss. The end point is written on a miss too,
    // replacing whatever the trace left there, so callers may use it either way.
    if (rules && rules->TraceFirstHit(from, far_end, end))
        return true;
    *end = far_end;
    return false;
}
