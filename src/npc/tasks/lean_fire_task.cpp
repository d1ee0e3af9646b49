// Lean and fire from a cover post.
#include "npc/tasks/lean_fire_task.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/hands/hand_firearm.h"
#include "npc/tasks/fight_task_rules.h"
#include "npc/tasks/lean_codes.h"
#include "scene/object/scene_object.h"

#include <strings.h>

// Scores and runs firing from a lean at a cover post. GetTaskPriority searches for a post, and
// ChooseLean settles m_lean and m_pose for the candidate, which the later steps share. After the
// run and the turn into the lean, Aim sets the length of the firing, then Fire and AfterShot
// alternate until the time is up or the line of fire is lost. These endings store m_result and
// wait in state 10, which passes it to Interrupt. Once interrupted, an update does nothing but
// wait for the move to stop.
CRTTI CCA_AI_Task_LeanFireImpl::ms_rtti("CCA_AI_Task_LeanFireImpl", sizeof(CCA_AI_Task_LeanFireImpl),
                                        &CAI_Task::ms_rtti);

namespace {

constexpr int32_t kLeanFirePostMode = 5;
constexpr int32_t kLeanFireCommentFound = 16;
constexpr int32_t kLeanFireCommentNone = 17;
constexpr int32_t kLeanFireCommentNoSight = 19;
constexpr float kLeanFireDelay = 0.35f;

}  // namespace

CCA_AI_Task_LeanFireImpl::CCA_AI_Task_LeanFireImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name)
    : CCA_AI_LeanTask(agent, fsm, code, name)
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_last_palpost_id", 0, CV_MEMBER_OFFSET(m_last_palpost_id), int32_t(sizeof(CSharedStr)), MT_SS,
         MF_READ | MF_SERIALISE, nullptr},
        {"m_last_tilt_stance", 0, CV_MEMBER_OFFSET(m_last_tilt_stance), int32_t(sizeof(int32_t)), MT_I4,
         MF_READ | MF_SERIALISE, nullptr},
        {"m_last_tilt_anim", 0, CV_MEMBER_OFFSET(m_last_tilt_anim), int32_t(sizeof(int32_t)), MT_I4,
         MF_READ | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 3, "ca_fight_leanfire");
}

bool CCA_AI_Task_LeanFireImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                       int32_t flag)
{
    // The candidate is not saved: a restart after a load leans at the held post again.
    if (flag == 1 && !data)
        if (const t_fm_location_dscr* held = m_agent->GetHeldLocation())
            m_candidate = *held;
    // The first side check is held back so that ChooseLean can run first; CheckSide ends the task
    // if there is still no lean after state 1.
    m_next_side_check = now + m_agent->Uniform(0.25f, 0.4f);
    m_lean = 0;
    return StartAtCandidate(now, parent_metatask, parent_task, data, flag);
}

int CCA_AI_Task_LeanFireImpl::PostRead()
{
    return Prepare(m_agent->GetCurrentTime(), m_parent_metatask_code, m_parent_task_code, nullptr, 1) ? 1 : 0;
}

void CCA_AI_Task_LeanFireImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    // Failures in a row multiply: 1, then 0.125, then about 0.016. One success puts the factor
    // back to 1.
    m_success_factor = success ? 1.0f : m_success_factor * kFailureFactor;
    m_last_interrupt = now;
    CCA_AI_LeanTask::Interrupt(now, success, next, dying);
}

float CCA_AI_Task_LeanFireImpl::GetTaskPriority(float now)
{
    CV_PERF_MONITOR("CCA_AI_Task_LeanFireImpl_GetTaskPriority", "AI");
    m_candidate.Clear();
    if (!m_agent->HasNoGrenadeInHand() || !m_agent->m_opponent.IsValid() || !HasWeapon())
        return 0.0f;
    float priority = FindPost(now, kLeanFirePostMode, false);
    if (priority <= 0.0f)
        return 0.0f;
    // After one failure at time 100, a post worth 0.8 scores 0.1 up to time 120; past that the
    // factor is forgotten.
    if (now <= m_last_interrupt + kFailureMemory)
        priority *= m_success_factor;
    else
        m_success_factor = 1.0f;
    return priority;
}

bool CCA_AI_Task_LeanFireImpl::CanSwitch(float /*now*/, int32_t reason)
{
    // Starts null so that an agent without a held post is free to switch.
    CCustomPalpostIface* post = nullptr;
    m_agent->GetHeldPost(&post);
    return !(reason == 4 && post && m_agent->IsAtHeldLocation(kAtPost) &&
             !(post->GetUseFlags() & CCustomPalpostIface::kUseGrenades));
}

// Tests the held cover position, not the candidate, so without one the answer is false. When both
// a target and a point are given, the target's position is used.
bool CCA_AI_Task_LeanFireImpl::CanHitFromPost(CSceneObject* target, const Vec3* point)
{
    const t_fm_location_dscr* held = fight_task_rules::HeldCoverPosition(m_agent);
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    if (!held || !manager || (!target && !point))
        return false;
    const Vec3 at = target ? target->GetWorldTM().GetTranslation() : *point;
    int32_t left = 0, right = 0, on_left = 0;
    // A step-out is bound to one side, so both sides are tested and only the one it needs counts:
    // code 6 passes on the right alone.
    if (lean_codes::Kind(m_lean) == lean_codes::kStepOut) {
        if (!manager->TestPalpostSides(held, m_agent, target, at, &left, &right, true, &on_left))
            return false;
        return lean_codes::NeedsLeftSide(m_lean) ? left != 0 : right != 0;
    }
    const bool try_both = m_agent->Uniform(0.0f, 1.0f) >= 0.5f;
    // A plain lean accepts either side. Because try_both is drawn anew on each call, the test is
    // not the same every time.
    return manager->TestPalpostSides(held, m_agent, target, at, &left, &right, try_both, &on_left) &&
           (left || right);
}

// Runs before the states on each update, but does its work only once m_next_side_check has passed.
// A false return means the task was interrupted and the caller must not go on to the state
// machine.
bool CCA_AI_Task_LeanFireImpl::CheckSide(float now)
{
    if (now < m_next_side_check)
        return true;
    if (m_lean != 0) {
        // The opponent has come round to the open side of the cover. This counts as a success, so
        // the next priority is not lowered.
        if (m_agent->GetAngleToOpponentFromCover(false) <= OpenSideAngle()) {
            Interrupt(now, true, GetParentMetatask(), false);
            return false;
        }
        m_next_side_check = now + m_agent->Uniform(0.15f, 0.25f);
    } else if (m_state != 1) {
        // ChooseLean has run and found no lean, so there is nothing to fire from.
        Interrupt(now, true, GetParentMetatask(), false);
        return false;
    }
    return true;
}

void CCA_AI_Task_LeanFireImpl::ChooseLean(float now)
{
    CGameObject* post = CandidatePost();
    if (!post) {
        m_agent->Comment(now, kLeanFireCommentNone, nullptr);
        Interrupt(now, false, GetParentMetatask(), false);
        return;
    }
    m_agent->Comment(now, kLeanFireCommentFound, nullptr);
    Vec3 opponent;
    OpponentPosition(&opponent);
    bool reused = false;
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    // The names are compared without regard to case, and a post without a name counts as an empty
    // string.
    if (manager && strcasecmp(m_last_palpost_id.GetTextOrEmpty(), post->GetName() ? post->GetName() : "") == 0) {
        int32_t left = 0, right = 0, on_left = 0;
        manager->TestPalpostSides(&m_candidate, m_agent, OpponentObject(), opponent, &left, &right, true, &on_left);
        // The old lean is kept only if its side is open and is also the one reported for the
        // target. Code 7 needs left and on_left both set; code 6 needs right set and on_left
        // clear.
        reused = lean_codes::NeedsLeftSide(m_last_tilt_stance) ? left && on_left : right && !on_left;
    }
    if (reused) {
        m_lean = m_last_tilt_stance;
        m_pose = m_last_tilt_anim;
    } else {
        ChooseNewLean(post, opponent);
    }
    // Stored before the run starts, so the choice is remembered even if the post is not reached.
    m_last_palpost_id = CSharedStr(post->GetName() ? post->GetName() : "");
    m_last_tilt_stance = m_lean;
    m_last_tilt_anim = m_pose;
    // Away from the post, or with no lean chosen, the task goes through the run. At the post it
    // stops any fire and takes the lean directly.
    if (!lean_codes::IsUsableAtPost(m_agent, m_lean)) {
        m_state = 2;
        return;
    }
    InterruptFire(now, true);
    m_state = 4;
}

void CCA_AI_Task_LeanFireImpl::ChooseNewLean(CGameObject* post, const Vec3& opponent)
{
    const bool crouched = ChooseCrouch(m_candidate.correct_flags);
    // Three draws in four ask for a step-out, the rest for a plain lean.
    const int32_t kind = m_agent->Uniform(0.0f, 1.0f) <= 0.75f ? lean_codes::kStepOut : lean_codes::kLean;
    const bool try_both = m_agent->Uniform(0.0f, 1.0f) >= 0.5f;
    int32_t left = 0, right = 0, on_left = 0;
    if (CCustomFightManagerIface* manager = m_agent->GetFightManager())
        manager->TestPalpostSides(&m_candidate, m_agent, OpponentObject(), opponent, &left, &right, try_both,
                                  &on_left);
    m_lean = 0;
    // The target's side first.
    for (bool side_left : {on_left != 0, on_left == 0}) {
        // With on_left set but only the right side open, the first pass fails and the second takes
        // the right: a standing step-out gives code 6.
        if (side_left ? left : right) {
            m_lean = lean_codes::CodeFor(kind, side_left, crouched);
            break;
        }
    }
    if (m_lean == 0) {
        // No side sees the target: the post's own sides.
        CCustomPalpostIface* iface = QueryCoreIface<CCustomPalpostIface>(post);
        const uint32_t use = iface ? iface->GetUseFlags() : 0;
        // The fallback uses a plain lean even when a step-out was drawn, and prefers the left when
        // the post allows both sides. A post without the interface has no side flags, so m_lean
        // stays 0.
        if (use & CCustomPalpostIface::kUseLeft)
            m_lean = lean_codes::CodeFor(lean_codes::kLean, true, crouched);
        else if (use & CCustomPalpostIface::kUseRight)
            m_lean = lean_codes::CodeFor(lean_codes::kLean, false, crouched);
    }
    // Without this test a missing lean would give the pose -1.
    m_pose = m_lean != 0 ? lean_codes::FiringPose(m_lean) : 0;
}

void CCA_AI_Task_LeanFireImpl::Advise(int32_t code)
{
    // Under a parent that is not a fight metatask the advice is dropped.
    if (auto* fight = dynamic_cast<CCA_AI_Metatask_Fight*>(GetParentMetatask()))
        fight->SuggestFightAction(code, 1.0f);
}

// Ends the firing but not yet the task: the result waits in m_result until state 10 has run out
// its 0.35 s and calls Interrupt.
void CCA_AI_Task_LeanFireImpl::Stop(float now, bool result, int32_t advice)
{
    InterruptFire(now, true);
    m_agent->StopAim();
    m_agent->SetCAIdleAnimation(now, lean_codes::PoseAfter(m_lean), kStanceBlend);
    m_result = result;
    m_pause_end = now + kLeanFireDelay;
    m_state = 10;
    if (advice)
        Advise(advice);
}

// Decides whether firing is worth starting and at what. Low ammunition ends the attempt as a
// success with advice to reload; unlike Stop, that exit leaves the pose as it is.
void CCA_AI_Task_LeanFireImpl::Aim(float now)
{
    if (!fight_task_rules::KeepFightPosition(this, m_agent, now))
        return;
    if (fight_task_rules::IsAmmoLow(m_agent)) {
        InterruptFire(now, true);
        m_agent->StopAim();
        m_result = true;
        m_pause_end = now + kLeanFireDelay;
        m_state = 10;
        Advise(kAdviseReload);
        return;
    }
    CSceneObject* target = OpponentObject();
    bool at_point = false;
    Vec3 point;
    // The target itself is tried first, then the place where it was last seen, raised by 10 units.
    // If neither can be hit, the lean ends as a failure and lowers the next priority.
    if (!CanHitFromPost(target, nullptr)) {
        float seen = 0.0f;
        CCustomObjectIface* senses = m_agent->GetCustomObject();
        at_point = target && senses && senses->GetLastSeenPosition(target, &point, &seen);
        point.y += kLastSeenRise;
        if (!at_point || !CanHitFromPost(nullptr, &point)) {
            Stop(now, false, kAdviseWait);
            return;
        }
    }
    const float min = m_agent->Tuning(CCustomAgent::T_MIN_FIRE_TIME).AsFloat();
    const float max = m_agent->Tuning(CCustomAgent::T_MAX_FIRE_TIME).AsFloat();
    // Both limits are varied before the final draw. With tuning values of 2 and 4, low falls in
    // 1.5 to 2.2 and high in 3.6 to 5.4, and the firing time lies between them.
    const float low = m_agent->Uniform(min * 0.75f, min * 1.1f);
    const float high = m_agent->Uniform(max * 0.9f, max * 1.35f);
    m_fire_end = now + m_agent->Uniform(low, high);
    m_agent->ReleaseLookAt();
    m_agent->SetCAIdleAnimation(now, m_pose, kStanceBlend);
    if (at_point)
        m_agent->AimToPosition(now, point, false);
    else
        m_agent->AimToFightTarget(now);
    m_delay_end = now + kLeanFireDelay;
    m_state = 7;
}

void CCA_AI_Task_LeanFireImpl::Fire(float now)
{
    npc_items::t_firearm_info info;
    CCustomInventory::t_inv_slot* slot = nullptr;
    // A missing firearm or slot is treated like an empty weapon: the lean ends as a success with
    // advice to reload.
    if (HandFirearm(m_agent, CCustomBaseAgent::E_CBA_HAND_RIGHT, &info, &slot) && slot && slot->ammo_in_weapon > 0) {
        // FireBurst returns the time at which state 9 moves on to AfterShot.
        m_next_shot = fight_task_rules::FireBurst(m_agent, now);
        m_state = 9;
        return;
    }
    InterruptFire(now, true);
    m_agent->StopAim();
    m_agent->ScheduleStance(now, m_lean, kStanceBlend, true);
    m_result = true;
    m_pause_end = now + kLeanFireDelay;
    m_state = 10;
    Advise(kAdviseReload);
}

void CCA_AI_Task_LeanFireImpl::AfterShot(float now)
{
    int32_t bone = -1;
    const bool possible = m_agent->IsFireToAimedObjPossible(now, &bone);
    if (!possible) {
        m_agent->Comment(now, kLeanFireCommentNoSight, nullptr);
        Advise(kAdviseWait);
    }
    // The aimed object's place, else the aimed point.
    Vec3 aimed;
    CGameObject* aimed_object = m_agent->GetAimTargetObject();
    bool known = aimed_object != nullptr;
    if (known)
        aimed = aimed_object->GetWorldMatrix().GetTranslation();
    else
        known = m_agent->GetAimTargetWorldCoords(&aimed);
    // With no known aim position far stays false, so the firing time alone cannot end the lean.
    const bool far = known && Vec3Length(Vec3Sub(aimed, m_agent->GetWorldMatrix().GetTranslation())) >= kNearTarget;
    // The time limit holds only for targets at least 60 units away. A nearer one is fired at for
    // as long as the line stays open and the weapon is loaded.
    if (now >= m_fire_end && far) {
        Advise(m_agent->Uniform(0.0f, 1.0f) < 0.5f ? kAdviseReload : kAdviseWait);
        // The advice has already been given, so Stop receives 0 and does not replace it.
        Stop(now, true, 0);
    } else if (possible) {
        // Returns to Fire, which checks the ammunition again before the next burst.
        m_state = 8;
    } else {
        Stop(now, true, 0);
    }
}

void CCA_AI_Task_LeanFireImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_LeanFireImpl_FSM_Update", "AI");
    if (m_task_interrupted) {
        fight_task_rules::FinishWhenMoveStopped(this, now);
        return;
    }
    if (!m_agent->m_opponent.IsValid())
        return;
    if (!HasWeapon()) {
        Interrupt(now, false, GetParentMetatask(), false);
        return;
    }
    // Must precede the switch, or a state would go on acting for a task that has just been
    // interrupted.
    if (!CheckSide(now))
        return;
    switch (m_state) {
    case 1: ChooseLean(now); break;
    case 2:
        if (MoveToPost(now))
            m_state = 3;
        else
            Interrupt(now, false, GetParentMetatask(), false);
        break;
    case 3:
        if (!IsMoveOver())
            break;
        InterruptFire(now, true);
        if (!HasMoveSucceeded()) {
            // The post was not reached, so the agent's hold on it is given up before the task
            // fails.
            m_agent->ReleaseHeldLocation();
            Interrupt(now, false, GetParentMetatask(), false);
        } else {
            m_state = 4;
        }
        break;
    case 4:
        if (!fight_task_rules::KeepFightPosition(this, m_agent, now))
            break;
        if (!lean_codes::IsUsableAtPost(m_agent, m_lean)) {
            Interrupt(now, false, GetParentMetatask(), false);
            break;
        }
        TakeLean(now, "LEAN FIRE");
        // Counted from taking the lean but tested only in state 6, so it overlaps the turn: after
        // a turn longer than 0.35 s, aiming starts without further delay.
        m_delay_end = now + kLeanFireDelay;
        m_state = 5;
        break;
    case 5:
        if (m_agent->IsFacingDone())
            m_state = 6;
        break;
    case 6:
        if (now >= m_delay_end)
            Aim(now);
        break;
    case 7:
        if (now >= m_delay_end)
            m_state = 8;
        break;
    case 8: Fire(now); break;
    case 9:
        if (now >= m_next_shot)
            AfterShot(now);
        break;
    case 10:
        if (now >= m_pause_end)
            Interrupt(now, m_result, GetParentMetatask(), false);
        break;
    default: break;
    }
}
