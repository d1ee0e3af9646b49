// The fight metatask's activation, hand-over, step and its answers to other
// agents; the choice of an action is in fight_selection.cpp.
#include "npc/ai/fight_metatask.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/agent/running_task.h"
#include "npc/fight_scoring.h"
#include "npc/hands/hand_firearm.h"
#include "scene/object/group_obj.h"
#include "scene/object/scene_object.h"

#include <cstdio>

// Runs a fight as a state machine that Update advances. SetData fills m_next_data, TryActivate
// commits it to m_data and the agent's m_opponent, and the start state then arms the timers before
// an action is selected. While the action runs, timed checks may ask for a new plan by setting
// m_state to FS_REPLAN; UpdateReplan then interrupts the fight tasks and waits until they have
// stopped. m_opponent is shared with the agent, so its validity is tested again in each step.
CRTTI CCA_AI_Metatask_FightImpl::ms_rtti("CCA_AI_Metatask_FightImpl", sizeof(CCA_AI_Metatask_FightImpl),
                                         &CAI_Metatask::ms_rtti);

namespace {

constexpr int32_t kFmStanding = 1;
constexpr int32_t kFmCrouched = 2;
constexpr float kFmStanceBlend = 0.35f;
constexpr int32_t kFmStanceComment = 43;
constexpr int32_t kFmFightMode = 4;
constexpr int32_t kFmEnemyKind = 1;
constexpr int32_t kFmMetaThreatReaction = 7;
constexpr int32_t kFmTaskMove = 1;
constexpr int32_t kFmTaskGuard = 2;
constexpr int32_t kFmHeadBone = 1;
constexpr int32_t kFmRightHand = 0;
constexpr int32_t kFmNoWeaponIndex = -1;
// The timed grenade throw is off only when both timeout limits are at or below this value.
constexpr float kFmGrenadeTimerOff = 0.001f;
constexpr float kFmCrosshairTimeoutMin = 0.01f;
constexpr float kFmLeaderCheckMin = 3.6f, kFmLeaderCheckMax = 4.4f;
constexpr float kFmTargetCheckMin = 1.8f, kFmTargetCheckMax = 2.2f;
constexpr float kFmGrenadeRetryMin = 0.9f, kFmGrenadeRetryMax = 1.1f;
constexpr float kFmSearchMin = 1.275f, kFmSearchMax = 2.25f;
constexpr float kFmGrenadePriority = 0.5f;
constexpr int32_t kFmSwitchReason = 4;
// The better target: the player this near, seeing the agent within this cone, perceived with the
// far flag beyond kFmFarSight.
constexpr float kFmBetterTargetRange = 200.0f;
constexpr float kFmPlayerViewCone = 2.5132742f;
constexpr float kFmFarSight = 100.0f;
constexpr float kFmCrosshairCone = 0.1f;

// The fight tasks interrupted on a re-plan or a hand-over, in this order.
constexpr int32_t kFmInterruptOrder[] = {8, 7, 4, 9, 10, 11, 12, 13, 6, kFmTaskGuard, 14};

// with_opponent is a printf format that receives one string, so it may hold at most one %s and no
// other conversion. The entry for code 9 has none, and the extra argument is ignored.
struct t_action_text {
    int32_t code;
    const char* with_opponent;
    const char* alone;
};
constexpr t_action_text kFmActionTexts[] = {
    {4, "'Throw Grenade' to '%s'", "'Throw Grenade'"},
    {6, "'Reload weapon' and fight with '%s'", "'Reload weapon'"},
    {7, "'Sniper Mode' to '%s'", "'Sniper Mode'"},
    {8, "'Simple Fire' to '%s'", "'Simple Fire'"},
    {9, "'Crosshair avoid'", "'Crosshair avoid'"},
    {10, "'Shot over cover' to '%s'", "'Shot over cover'"},
    {11, "'Step out from cover' and fire to '%s'", "'Step out from cover'"},
    {12, "'Lean and Fire' to '%s'", "'Lean and Fire'"},
    {13, "'Lean and throw grenade' to '%s'", "'Lean and throw grenade'"},
    {14, "'Wait a moment' and fight with '%s'", "'Wait a moment'"},
};

// A null object, or one without a custom object part, counts as not living, so a true result also
// proves that the pointer is not null.
bool IsLiving(CGameObject* object)
{
    CCustomObjectIface* part = object ? object->GetCustomObject() : nullptr;
    return part && part->IsAlive();
}

}  // namespace

CCA_AI_Metatask_FightImpl::CCA_AI_Metatask_FightImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code,
                                                     const char* name)
    : CCA_AI_Metatask_Fight(agent, fsm, code, name)
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_next_data", 0, CV_MEMBER_OFFSET(m_next_data), int32_t(sizeof(m_next_data)), MT_XO,
         MF_READ | MF_SERIALISE, nullptr},
    };
    // Registers the pending request only; m_data is filled from it on activation.
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 1, "ca_fight");
}

float CCA_AI_Metatask_FightImpl::TuningFloat(int32_t which)
{
    return m_agent->Tuning(CCustomAgent::ETuning(which)).AsFloat();
}

float CCA_AI_Metatask_FightImpl::GrenadeTimeout()
{
    return m_agent->Uniform(TuningFloat(CCustomAgent::T_REAR_GRENADE_THROW_TIMEOUT_MIN),
                            TuningFloat(CCustomAgent::T_REAR_GRENADE_THROW_TIMEOUT_MAX));
}

void CCA_AI_Metatask_FightImpl::SetData(float, CBaseObject* data)
{
    // Null or data of another type fails the cast and changes nothing. The address test skips
    // copying m_next_data onto itself.
    if (auto* given = dynamic_cast<t_metatask_data*>(data); given && given != &m_next_data) {
        m_next_data.target_id = given->target_id;
        m_next_data.target.Set(given->target.Get());
        m_next_data.rear_guard_point = given->rear_guard_point;
    }
}

// A name wins over the stored reference, and a name that finds nothing gives null with no fallback
// to that reference. group is set only when the name denotes a group, and the target can be null
// even then.
CGameObject* CCA_AI_Metatask_FightImpl::ResolveTarget(const t_metatask_data& data, CSceneObject** group)
{
    *group = nullptr;
    const char* name = data.target_id.GetTextOrEmpty();
    if (!*name)
        return data.target.Get();
    CSceneObject* placed = m_agent->FindSceneObject(name);
    if (!placed)
        return nullptr;
    if (auto* members = dynamic_cast<CGroupObj*>(placed)) {
        *group = members;
        return m_agent->FindNearestEnemyInGroup(members);
    }
    return dynamic_cast<CGameObject*>(placed->GetBoundGameObject());
}

bool CCA_AI_Metatask_FightImpl::TryActivate(float now, float, CAI_Metatask* current, int32_t* drop)
{
    *drop = 0;
    // A fight that replaces itself keeps its stance. Otherwise one draw decides: with a crouch
    // probability of 0.7, a draw of 0.55 crouches and 0.8 stands.
    if (current != this) {
        const float r = m_agent->Uniform(0.0f, 1.0f);
        const bool crouch = TuningFloat(CCustomAgent::T_FIGHT_PREFER_CROUCH_PROBABILITY) >= r;
        m_agent->ScheduleStance(now, crouch ? kFmCrouched : kFmStanding, kFmStanceBlend, false);
        m_agent->Comment(now, kFmStanceComment, "FIGHT");
    }
    // Must come before m_data and the opponent are changed, so that a refused request leaves the
    // running fight's data as it was.
    if (!AskToTakeOver(now, current, drop))
        return false;
    m_data.target_id = m_next_data.target_id;
    m_data.target.Set(m_next_data.target.Get());
    m_data.rear_guard_point = m_next_data.rear_guard_point;

    CSceneObject* group = nullptr;
    CGameObject* target = ResolveTarget(m_data, &group);
    if (group)
        m_agent->m_fight_group.Set(dynamic_cast<CGameObject*>(group->GetBoundGameObject()));
    t_ai_relationship relation;
    // A target with no known relation is dropped like one that is no enemy. Activation still goes
    // on, and CommonChecks can search for an opponent later.
    if (target && !(m_agent->GetRelationTo(target, &relation) && relation.kind == kFmEnemyKind))
        target = nullptr;

    if (const char* point = m_data.rear_guard_point.GetTextOrEmpty(); *point) {
        CScriptGlobalVar& parameter = m_agent->Tuning(CCustomAgent::T_REAR_GUARD_POINT);
        // Cleared before the lookup, so an unknown point does not leave an earlier one in force.
        // The name is written back only once the object is found.
        parameter.SetString("");
        if (!m_agent->FindSceneObject(point)) {
            m_agent->Error("Error '%s': Task \"%s\" - Unknown scene object \"%s\"", m_agent->GetName(), GetName(),
                           point);
            return false;
        }
        parameter.SetString(point);
    }
    // Resets the opponent when there is no target or it is not accepted, so that the previous
    // fight's opponent does not carry over.
    if (!target || !m_agent->m_opponent.SetObject(target))
        m_agent->m_opponent.Reset();
    m_agent->SetBehaviourMode(kFmFightMode);
    m_state = FS_START;
    // Remembered so that CommonChecks can notice a later change of the agent type and plan again.
    m_fight_model = m_agent->Tuning(CCustomAgent::T_AGENT_TYPE).AsInt();
    return true;
}

// The refusal tests apply only when the fight would replace itself. For another metatask the
// answer depends solely on whether the fight tasks stop.
void CCA_AI_Metatask_FightImpl::Deactivate(float now, CAI_Metatask* next, int32_t* result)
{
    *result = E_DEACT_STOPPED;
    if (next == this) {
        CSceneObject* group = nullptr;
        CGameObject* target = ResolveTarget(m_next_data, &group);
        CGameObject* opponent = m_agent->m_opponent.GetAgent();
        t_ai_relationship to_new, to_current;
        bool refuse = !target || target == opponent ||
                      !(m_agent->GetRelationTo(target, &to_new) && to_new.kind == kFmEnemyKind);
        // to_new is filled here, because refuse is still false only if the relation lookup above
        // succeeded. With current value 5 and new value 5 the tie goes to the aim test; with 3
        // against 5 the new target wins without it.
        if (!refuse && opponent && m_agent->GetRelationTo(opponent, &to_current) && to_current.value >= to_new.value) {
            int32_t bone = -1;
            Vec3 point;
            auto* placed = dynamic_cast<CSceneObject*>(m_agent->m_opponent.GetSceneObject());
            // Stay with the present opponent only if there is a point on it to aim at. The bone
            // and point themselves are not used.
            refuse = m_agent->GetCustomObject()->GetAimPoint(0, m_agent->GetSceneObj(), placed, 0, &bone, &point);
        }
        if (refuse) {
            *result = E_DEACT_REFUSED;
            return;
        }
    }
    // Not a refusal: AskToTakeOver returns false with drop at 0, so the request can be tried again
    // once the tasks have ended.
    if (!InterruptFightTasks(now, next, nullptr))
        *result = E_DEACT_LATER;
}

bool CCA_AI_Metatask_FightImpl::InterruptFightTasks(float now, CAI_Metatask* next, CAI_Task* shielded)
{
    if (shielded)
        shielded->EnableInterrupt(false);
    bool stopped = true;
    // The call stands left of the && so that each task is asked to stop even after an earlier one
    // has not. With the operands swapped, the first failure would leave the rest running.
    for (int32_t code : kFmInterruptOrder)
        stopped = CCustomAgent::InterruptTask(GetTask(code), now, next) && stopped;
    if (shielded)
        shielded->EnableInterrupt(true);
    return stopped;
}

// Only records the wish; the tasks are interrupted when Update next reaches UpdateReplan. The
// shielded task is a plain pointer that is not owned, and a later call replaces it.
void CCA_AI_Metatask_FightImpl::RequestReplan(float, CAI_Task* shielded)
{
    m_shielded_task = shielded;
    m_state = FS_REPLAN;
}

void CCA_AI_Metatask_FightImpl::SuggestFightAction(int32_t code, float weight)
{
    m_suggested_action = code;
    m_suggested_weight = weight;
}

bool CCA_AI_Metatask_FightImpl::CanSupport(float, CCustomAgent* other, int32_t flag)
{
    if (!other || flag)
        return false;
    const Vec3 from = m_agent->GetWorldMatrix().GetTranslation();
    const int32_t eye = m_agent->GetStance(true);
    CGameObject* own = m_agent->m_opponent.GetAgent();
    CGameObject* theirs = other->m_opponent.GetAgent();
    // When the two agents have different opponents, a visible opponent of its own keeps this agent
    // from helping. When they share one, only the sight of that opponent decides.
    if (m_agent->m_opponent.GetSceneObject() != other->m_opponent.GetSceneObject() && own &&
        m_agent->CanSeeFrom(from, eye, own))
        return false;
    return theirs && m_agent->CanSeeFrom(from, eye, theirs);
}

// ---- the step ----

void CCA_AI_Metatask_FightImpl::Update(float now, float dt)
{
    CV_PERF_MONITOR("CCA_AI_Metatask_FightImpl_Update", "AI");
    // Having an opponent re-arms the single forced re-plan that CommonChecks allows after a failed
    // search.
    if (m_agent->m_opponent.IsValid())
        m_search_retry = false;
    switch (m_state) {
    case FS_START:
        UpdateStart(now);
        SelectFightAction(now, dt);
        break;
    case FS_SELECT:
        SelectFightAction(now, dt);
        break;
    case FS_RUNNING:
        // False means the step has already changed the state or selected an action, so the common
        // checks are left out.
        if (!UpdateRunning(now, dt))
            return;
        break;
    case FS_REPLAN:
        UpdateReplan(now, dt);
        return;
    default:
        break;
    }
    // CommonChecks can set FS_START, which would overwrite a re-plan that was requested during
    // this step.
    if (m_state != FS_REPLAN)
        CommonChecks(now, dt);
}

void CCA_AI_Metatask_FightImpl::UpdateStart(float now)
{
    m_shielded_task = nullptr;
    const float low = TuningFloat(CCustomAgent::T_REAR_GRENADE_THROW_TIMEOUT_MIN);
    const float high = TuningFloat(CCustomAgent::T_REAR_GRENADE_THROW_TIMEOUT_MAX);
    // Limits of 0 and 5 keep the timer on; 0 and 0 turn it off, and m_next_grenade_time is then
    // not consulted.
    m_grenade_timer = !(low <= kFmGrenadeTimerOff && high <= kFmGrenadeTimerOff);
    if (m_grenade_timer)
        m_next_grenade_time = now + m_agent->Uniform(low, high);
    if (m_agent->IsFollowing() && IsLiving(m_agent->m_leader.Get()))
        m_next_leader_check = now + m_agent->Uniform(kFmLeaderCheckMin, kFmLeaderCheckMax);
    m_next_target_check = now + m_agent->Uniform(kFmTargetCheckMin, kFmTargetCheckMax);
    const int32_t first_weapon = m_agent->Tuning(CCustomAgent::T_FIRST_WEAPON_IDX).AsInt();
    // Fills the right hand only when it is empty, so a weapon already held survives each restart
    // of the fight.
    if (m_agent->GetHandKey(kFmRightHand) < 0 && first_weapon != kFmNoWeaponIndex) {
        m_agent->ClearHand(kFmRightHand);
        m_agent->PutToHand(kFmRightHand, first_weapon);
    }
}

bool CCA_AI_Metatask_FightImpl::UpdateRunning(float now, float dt)
{
    // A finished action has cleared m_task_enabled. The next one is chosen in the same step, and
    // the old pointer is dropped first so that the selection starts without it.
    if (!m_action_task || !m_action_task->m_task_enabled) {
        m_state = FS_SELECT;
        m_action_task = nullptr;
        SelectFightAction(now, dt);
        return false;
    }
    if (m_agent->Tuning(CCustomAgent::T_CROSSHAIR_AVOIDANCE).IsNonZero()) {
        const float timeout = TuningFloat(CCustomAgent::T_CROSSHAIR_AVOIDANCE_TIMEOUT);
        if (timeout > kFmCrosshairTimeoutMin) {
            // The state goes from 0 to 1 when the aim is first seen, and to 2 if the player still
            // aims after the timeout. With a timeout of 0.5 and aim seen at 10.0, the second look
            // comes in the first step at or after 10.5; aim in between is not sampled. In state 2
            // neither branch runs.
            if (m_crosshair_state == 0 && IsPlayerAimingAtMe()) {
                m_crosshair_state = 1;
                m_crosshair_time = now;
            } else if (m_crosshair_state == 1 && now >= m_crosshair_time + timeout) {
                if (IsPlayerAimingAtMe()) {
                    m_crosshair_state = 2;
                    m_state = FS_REPLAN;
                    return false;
                }
                m_crosshair_state = 0;
            }
        }
    }
    if (now >= m_next_target_check) {
        CCustomAISceneIface* scene = m_agent->GetAIScene();
        CGameObject* player = scene ? scene->GetPlayer() : nullptr;
        if (IsBetterTarget(player)) {
            m_agent->m_opponent.SetObject(player);
            m_state = FS_REPLAN;
            return false;
        }
        m_next_target_check = now + m_agent->Uniform(kFmTargetCheckMin, kFmTargetCheckMax);
    }
    // LeaderTooFar stays last because it reads the leader without a null test, may change the
    // stance and sets the next check time. IsLiving has ruled out null by then.
    if (m_agent->IsFollowing() && IsLiving(m_agent->m_leader.Get()) && now >= m_next_leader_check &&
        LeaderTooFar(now)) {
        m_state = FS_REPLAN;
        return false;
    }
    if (m_grenade_timer && now >= m_next_grenade_time) {
        CAI_Task* move = AgentRunningTask(m_fsm, kFmTaskMove);
        // Both the movement, if there is one, and the action must allow a switch. If either does
        // not, the due time stays in the past and the next running step tries again.
        if ((!move || move->CanSwitch(now, kFmSwitchReason)) && m_action_task->CanSwitch(now, kFmSwitchReason)) {
            CAI_Task* throw_task = GetTask(FT_THROW);
            // A throw rated 0.5 or less is put off by about a second. A better one interrupts the
            // action, and the selection follows in the next step.
            if (throw_task && throw_task->GetTaskPriority(now) > kFmGrenadePriority) {
                if (CCustomAgent::InterruptTask(m_action_task, now, this))
                    m_state = FS_SELECT;
            } else {
                m_next_grenade_time = now + m_agent->Uniform(kFmGrenadeRetryMin, kFmGrenadeRetryMax);
            }
        }
    }
    return true;
}

// Also true when the agent is too close. With limits 2 and 10, a distance of 12 or 1 asks for a
// move and 5 does not.
bool CCA_AI_Metatask_FightImpl::LeaderTooFar(float now)
{
    CGameObject* leader = m_agent->m_leader.Get();
    auto* move = AgentRunningTask<CCA_AI_Task_Move>(m_fsm, kFmTaskMove);
    if (m_agent->Tuning(CCustomAgent::T_FOLLOWER_COPY_POSE).IsNonZero() && move && !move->HasTargetStance()) {
        m_agent->ScheduleStance(now, CCustomAgent::GetStanceOf(leader, true), kFmStanceBlend, false);
        m_agent->Comment(now, kFmStanceComment, "FIGHT 2");
    }
    // Measures from the goal of a running move, if there is one, so an agent already on its way to
    // a good spot is not planned again.
    Vec3 reference = m_agent->GetWorldMatrix().GetTranslation();
    if (move)
        move->GetTargetPos(&reference);
    const float d = Vec3Length(Vec3Sub(leader->GetWorldMatrix().GetTranslation(), reference));
    bool must_move = false;
    // An agent bound to its sector does not chase a distant leader while the reference point lies
    // inside that sector. The minimum distance has no such exception.
    if (d > TuningFloat(CCustomAgent::T_FOLLOWER_MAX_DIST))
        must_move = !(m_agent->HasSectorRestriction() && IsPositionInAgentSector(reference, m_agent));
    else
        must_move = d < TuningFloat(CCustomAgent::T_FOLLOWER_MIN_DIST);
    m_next_leader_check = now + m_agent->Uniform(kFmLeaderCheckMin, kFmLeaderCheckMax);
    return must_move;
}

void CCA_AI_Metatask_FightImpl::UpdateReplan(float now, float dt)
{
    // Stays in FS_REPLAN and tries again in the next step while a task still runs. The shield is
    // kept until all have stopped.
    if (!InterruptFightTasks(now, this, m_shielded_task))
        return;
    m_shielded_task = nullptr;
    // With an opponent the fight restarts through FS_START, which arms the timers afresh.
    if (m_agent->m_opponent.IsValid()) {
        m_state = FS_START;
        return;
    }
    // The result is not needed: an action is selected whether or not an opponent was found.
    m_agent->SelectNewOpponent(false);
    SelectFightAction(now, dt);
}

void CCA_AI_Metatask_FightImpl::CommonChecks(float now, float dt)
{
    CCustomOpponent& opponent = m_agent->m_opponent;
    // In sniper mode the agent neither drops a dead opponent here nor searches for a new one.
    if (!m_agent->Tuning(CCustomAgent::T_USE_SNIPER_MODE).IsNonZero()) {
        if (opponent.IsValid() && !opponent.IsAlive()) {
            opponent.Reset();
            m_state = FS_REPLAN;
            return;
        }
        // The search time starts at -1, so the first search needs no wait.
        if (!opponent.IsValid() && now > m_next_search_time) {
            m_next_search_time = now + m_agent->Uniform(kFmSearchMin, kFmSearchMax);
            if (m_agent->SelectNewOpponent(false)) {
                m_state = FS_START;
                return;
            }
            // A failed search forces one re-plan only. Without this flag, each failed search would
            // interrupt the action again while no enemy is about.
            if (!m_search_retry) {
                m_search_retry = true;
                m_state = FS_REPLAN;
                return;
            }
        }
    }
    // One cause is handled per step. If the sector and the threat change together, the sector
    // comes first and the threat flag stays set for a later step.
    const int32_t model = m_agent->Tuning(CCustomAgent::T_AGENT_TYPE).AsInt();
    if (model != m_fight_model) {
        m_fight_model = model;
        m_state = FS_REPLAN;
    } else if (m_agent->m_ai_sector_changed) {
        m_agent->m_ai_sector_changed = 0;
        m_state = FS_REPLAN;
    } else if (m_agent->m_registered_threat.threat_changed) {
        // Cleared before the choice, so one change brings at most one reaction. A reaction of 0
        // means none, and the fight goes on.
        m_agent->m_registered_threat.threat_changed = 0;
        float distance = -1.0f;
        if (const int32_t reaction = m_agent->ChooseThreatReaction(&distance)) {
            CCA_AI_Metatask_ThreatReaction::t_metatask_data data;
            data.reaction_type = reaction;
            data.safe_dist = distance;
            m_fsm->ScheduleMetatask(now, dt, kFmMetaThreatReaction, &data);
        }
    }
}

// ---- targets and the player's aim ----

bool CCA_AI_Metatask_FightImpl::IsBetterTarget(CGameObject* player)
{
    // The player is not weighed against the present opponent: an enemy player who passes the
    // range, view and perception tests below is enough.
    if (!player || player == m_agent->m_opponent.GetAgent())
        return false;
    t_ai_relationship relation;
    if (!(m_agent->GetRelationTo(player, &relation) && relation.kind == kFmEnemyKind))
        return false;
    const float distance =
        Vec3Length(Vec3Sub(player->GetWorldMatrix().GetTranslation(), m_agent->GetWorldMatrix().GetTranslation()));
    if (distance > kFmBetterTargetRange)
        return false;
    CCustomObjectIface* sight = player->GetCustomObject();
    float angle = 0.0f;
    if (!sight || !sight->TestIsInFovX(1, m_agent->GetSceneObj(), nullptr, kFmPlayerViewCone, &angle))
        return false;
    // At 150 the far flag is set and at 80 it is not; beyond 200 this test is not reached.
    return m_agent->GetCustomObject()->TestTargetInFov(player->GetSceneObj(), distance > kFmFarSight);
}

// Only an agent with no move task running can be aimed at in this sense, and only when its
// opponent is the scene's player.
bool CCA_AI_Metatask_FightImpl::IsPlayerAimingAtMe()
{
    if (AgentRunningTask(m_fsm, kFmTaskMove) || !m_agent->m_opponent.IsValid())
        return false;
    CCustomAISceneIface* scene = m_agent->GetAIScene();
    CGameObject* player = m_agent->m_opponent.GetPlayer();
    if (!player || !scene || scene->GetPlayer() != player)
        return false;
    const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
    const float distance = Vec3Length(Vec3Sub(player->GetWorldMatrix().GetTranslation(), own));
    if (!(distance < TuningFloat(CCustomAgent::T_CROSSHAIR_AVOIDANCE_DIST)))
        return false;
    auto* hands = dynamic_cast<CCustomBaseAgent*>(player);
    npc_items::t_firearm_info firearm;
    // Only the presence of a firearm in the right hand matters; the details read into firearm are
    // not used.
    if (!hands || !HandFirearm(hands, kFmRightHand, &firearm))
        return false;
    CCustomObjectIface* sight = player->GetCustomObject();
    float angle = 0.0f;
    if (!sight || !sight->TestIsInFovX(1, m_agent->GetSceneObj(), nullptr, kFmCrosshairCone, &angle))
        return false;
    Vec3 aim;
    CCustomAgent::GetTargetPoint(player, kFmHeadBone, &aim);
    // The narrow cone shows only that the player faces the agent. This test then requires a clear
    // line between the player's target point and the agent's position.
    return sight->TestLineOfSight_D(0, player->GetSceneObj(), aim, m_agent->GetSceneObj(), own);
}

// ---- texts ----

int32_t CCA_AI_Metatask_FightImpl::DecisionComment(int32_t code)
{
    // FT_FIRE has no decision comment and falls through to -1 with the unknown codes.
    switch (code) {
    case FT_SIMPLE_FIRE: return 0;
    case FT_SNIPER: return 1;
    case FT_THROW: return 2;
    case FT_CROSSHAIR_AVOID: return 3;
    case FT_SHOT_OVER_COVER: return 4;
    case FT_STEP_OUT: return 5;
    case FT_LEAN_FIRE: return 6;
    case FT_LEAN_GRENADE: return 7;
    case FT_RELOAD: return 8;
    case FT_FIGHT_WAIT: return 9;
    default: return -1;
    }
}

// The returned pointer refers to m_description, so it holds only until the next call or the end of
// this object. Copy the text to keep it.
const char* CCA_AI_Metatask_FightImpl::GetDescription()
{
    const t_action_text* text = nullptr;
    for (const t_action_text& entry : kFmActionTexts)
        if (entry.code == m_selected_action)
            text = &entry;
    auto* opponent =
        m_agent->m_opponent.IsValid() ? dynamic_cast<CSceneObject*>(m_agent->m_opponent.GetSceneObject()) : nullptr;
    if (!opponent) {
        m_description = text ? text->alone : " ";
        return m_description.c_str();
    }
    char buffer[512];
    const char* name = opponent->GetName() ? opponent->GetName() : "";
    // Text longer than 511 characters is cut. With no known action selected, the opponent's name
    // stands alone in quotes.
    std::snprintf(buffer, sizeof(buffer), text ? text->with_opponent : "'%s'", name);
    m_description = buffer;
    return m_description.c_str();
}
