// The grenade thrown from a lean at a cover post.
#include "npc/tasks/lean_grenade_task.h"

#include "foundation/perf/perf_monitor.h"
#include "game/base/game_base.h"
#include "npc/agent/custom_agent.h"
#include "npc/tasks/fight_task_rules.h"
#include "npc/tasks/lean_codes.h"
#include "scene/object/scene_object.h"

#include <numbers>

namespace {

// Throws a grenade from a lean at a cover post. The state machine picks the lean, runs to the
// post, faces and starts the throw action; the grenade itself is handled in OnEvent, through two
// game events scheduled by StartThrow. m_grenade_key holds the grenade put in the left hand and
// m_saved_key the item it replaced. RestoreHand gives that item back after the throw, or in Finish
// if no throw took place.
constexpr int32_t kGrenadePostMode = 6;
constexpr int32_t kGrenadeHand = CCustomBaseAgent::E_CBA_HAND_LEFT;
constexpr int32_t kGrenadeCommentFound = 29;
constexpr int32_t kGrenadeCommentNone = 30;
constexpr int32_t kGrenadeCommentPoor = 31;
constexpr int32_t kThrowLeft = 2;
constexpr int32_t kThrowRight = 3;

}  // namespace

bool CCA_AI_Task_LeanGrenadeImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                          int32_t flag)
{
    // -1 marks both keys as unset; a key left from an earlier run would make RestoreHand put an
    // old item in the hand.
    m_saved_key = -1;
    m_grenade_key = -1;
    m_next_side_check = now + m_agent->Uniform(0.25f, 0.4f);
    m_lean = 1;
    return StartAtCandidate(now, parent_metatask, parent_task, data, flag);
}

bool CCA_AI_Task_LeanGrenadeImpl::Finish(float now, bool success)
{
    RestoreHand();
    return CCA_AI_CoverTask::Finish(now, success);
}

float CCA_AI_Task_LeanGrenadeImpl::GetTaskPriority(float now)
{
    CV_PERF_MONITOR("CCA_AI_Task_LeanGrenadeImpl_GetTaskPriority", "AI");
    m_candidate.Clear();
    CSceneObject* target = OpponentObject();
    // The distance limit is the one Check applies later, so a task is not offered at a range where
    // its first check would end it.
    if (!m_agent->HasNoGrenadeInHand() || !m_agent->m_opponent.IsValid() || !target ||
        Vec3Length(Vec3Sub(target->GetWorldTM().GetTranslation(), m_agent->GetWorldMatrix().GetTranslation())) >=
            m_agent->Tuning(CCustomAgent::T_REAR_GRENADE_THROW_DISTANCE).AsFloat())
        return 0.0f;
    return FindPost(now, kGrenadePostMode, true);
}

Vec3 CCA_AI_Task_LeanGrenadeImpl::ThrowVelocity(const Vec3& forward)
{
    // The throw goes against the given forward axis, whose height is ignored: forward (0, 0, 1)
    // gives (0, kThrowRise, -1). Normalising before scaling keeps the speed at kThrowSpeed.
    Vec3 way(-forward.x, kThrowRise, -forward.z);
    Vec3Normalize(way);
    return Vec3Scale(way, kThrowSpeed);
}

void CCA_AI_Task_LeanGrenadeImpl::Check(float now)
{
    CSceneObject* target = OpponentObject();
    const float range = m_agent->Tuning(CCustomAgent::T_REAR_GRENADE_THROW_DISTANCE).AsFloat();
    // The throw loses its purpose when the target is gone, out of range, or within 90 degrees by
    // the cover angle. Each case ends the task as a success.
    if (!target ||
        Vec3Length(Vec3Sub(target->GetWorldTM().GetTranslation(), m_agent->GetWorldMatrix().GetTranslation())) >= range ||
        m_agent->GetAngleToOpponentFromCover(false) <= std::numbers::pi_v<float> / 2.0f) {
        Interrupt(now, true, GetParentMetatask(), false);
        return;
    }
    m_next_side_check = now + m_agent->Uniform(0.15f, 0.25f);
}

void CCA_AI_Task_LeanGrenadeImpl::ChooseLean(float now)
{
    if (!CandidatePost()) {
        m_agent->Comment(now, kGrenadeCommentNone, nullptr);
        Interrupt(now, false, GetParentMetatask(), false);
        return;
    }
    m_agent->Comment(now, kGrenadeCommentFound, nullptr);
    const uint32_t flags = m_candidate.correct_flags;
    const bool crouched = ChooseCrouch(flags);
    // Only plain leans are used, and the left wins when the post has both flags: crouched on the
    // left gives code 8.
    if (flags & CCustomFightManagerIface::kPostLeft)
        m_lean = lean_codes::CodeFor(lean_codes::kLean, true, crouched);
    else if (flags & CCustomFightManagerIface::kPostRight)
        m_lean = lean_codes::CodeFor(lean_codes::kLean, false, crouched);
    m_state = m_agent->IsAtHeldLocation(kAtPost) ? 4 : 2;
}

// Handles both the end of the run and, at intervals of kPostFireCheck, whether the post is still
// worth reaching. An unknown opponent position only skips the check, while a lost cover position
// or a failed side test ends the task.
void CCA_AI_Task_LeanGrenadeImpl::Running(float now)
{
    if (IsMoveOver()) {
        InterruptFire(now, true);
        if (HasMoveSucceeded()) {
            m_state = 4;
        } else {
            m_agent->ReleaseHeldLocation();
            Interrupt(now, false, GetParentMetatask(), false);
        }
        return;
    }
    if (now < m_last_position_check + kPostFireCheck)
        return;
    m_last_position_check = now;
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    const t_fm_location_dscr* held = fight_task_rules::HeldCoverPosition(m_agent);
    Vec3 opponent;
    if (!held) {
        Interrupt(now, true, GetParentMetatask(), false);
        return;
    }
    if (!OpponentPosition(&opponent) || !manager)
        return;
    int32_t left = 0, right = 0, on_left = 0;
    if (!manager->TestPalpostSides(held, m_agent, OpponentObject(), opponent, &left, &right, false, &on_left)) {
        m_agent->Comment(now, kGrenadeCommentPoor, nullptr);
        Interrupt(now, true, GetParentMetatask(), false);
    }
}

void CCA_AI_Task_LeanGrenadeImpl::StartThrow(float now)
{
    const t_fm_location_dscr* held = fight_task_rules::HeldCoverPosition(m_agent);
    if (!held) {
        Interrupt(now, true, GetParentMetatask(), false);
        return;
    }
    // The side comes from the held position, and a post without the left flag throws to the right.
    m_throw_action = (held->correct_flags & CCustomFightManagerIface::kPostLeft) ? kThrowLeft : kThrowRight;
    if (m_agent->OpenActionWindow(m_throw_action)) {
        float release = kDefaultRelease;
        float pose[4] = {};
        // The action's own release time is used only when it is above zero; otherwise the default
        // stands.
        if (m_agent->GetActionPose(m_throw_action, m_agent->GetCrouch(), pose) && pose[0] > 0.0f)
            release = pose[0];
        if (CGameBase* game = m_agent->GetGameBase()) {
            // The take has to arrive before the throw, because Throw does nothing while
            // m_grenade_key is still -1. Both times count from the start of the action.
            game->ScheduleGameEvent(now + kTakeDelay, kEventTakeGrenade, this, nullptr, 0);
            game->ScheduleGameEvent(now + release, kEventThrowGrenade, this, nullptr, 0);
        }
    }
    // Entered even if the action window did not open; no events are scheduled then and no grenade
    // is taken.
    m_state = 7;
}

void CCA_AI_Task_LeanGrenadeImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_LeanGrenadeImpl_FSM_Update", "AI");
    if (m_task_interrupted) {
        fight_task_rules::FinishWhenMoveStopped(this, now);
        return;
    }
    if (!m_agent->m_opponent.IsValid())
        return;
    if (now >= m_next_side_check) {
        Check(now);
        // Check may have ended the task, so its flags are read again before a state runs.
        if (!m_task_enabled || m_task_interrupted)
            return;
    }
    switch (m_state) {
    case 1: ChooseLean(now); break;
    case 2:
        if (MoveToPost(now)) {
            m_last_position_check = now;
            m_state = 3;
        } else {
            Interrupt(now, false, GetParentMetatask(), false);
        }
        break;
    case 3: Running(now); break;
    case 4:
        if (!fight_task_rules::KeepFightPosition(this, m_agent, now))
            break;
        TakeLean(now, "LEAN GRENADE");
        m_wait_end = now + 0.25f;
        m_state = 5;
        break;
    case 5:
        // Both are needed: a turn that finishes early still waits out the 0.25 s.
        if (m_agent->IsFacingDone() && now >= m_wait_end)
            m_state = 6;
        break;
    case 6: StartThrow(now); break;
    case 7:
        if (m_agent->IsActionWindowClosed()) {
            m_wait_end = now + m_agent->Uniform(0.8f, 2.0f);
            m_state = 8;
        }
        break;
    case 8:
        if (now >= m_wait_end)
            Interrupt(now, true, GetParentMetatask(), false);
        break;
    default: break;
    }
}

int CCA_AI_Task_LeanGrenadeImpl::OnEvent(int32_t kind, void* /*payload*/, float /*event_time*/, float now)
{
    // Scheduled events can arrive after the task has ended and must not touch the hand then.
    if (!m_task_enabled)
        return 0;
    if (kind == kEventTakeGrenade) {
        TakeGrenade();
        return 1;
    }
    // An interrupted throw keeps the grenade in hand until Finish gives the saved item back.
    if (kind == kEventThrowGrenade && !m_task_interrupted) {
        Throw(now);
        return 1;
    }
    return 0;
}

void CCA_AI_Task_LeanGrenadeImpl::TakeGrenade()
{
    // A negative key means no grenade was added. The hand is left alone, and the later throw event
    // has no effect.
    m_grenade_key = m_agent->AddGrenadeToInventory();
    if (m_grenade_key < 0)
        return;
    // The key has to be read before the hand is cleared, or the item to give back would be lost.
    m_saved_key = m_agent->GetHandKey(kGrenadeHand);
    m_agent->ClearHand(kGrenadeHand);
    m_agent->PutToHand(kGrenadeHand, m_grenade_key);
}

void CCA_AI_Task_LeanGrenadeImpl::Throw(float now)
{
    // Without a held post there is no throw direction; the grenade then stays in hand until
    // Finish.
    CGameObject* post = HeldPost();
    // Only the grenade that was taken: none was found, or a script has changed the hand since.
    if (!post || m_grenade_key < 0 || m_agent->GetHandKey(kGrenadeHand) != m_grenade_key)
        return;
    m_agent->ThrowGrenade(now, kGrenadeHand, m_agent->m_opponent.GetAgent(),
                          ThrowVelocity(post->GetWorldMatrix().GetAxisZ()), m_throw_action, kThrowMode);
    // Cleared so that a repeated throw event finds nothing to throw.
    m_grenade_key = -1;
    RestoreHand();
}

void CCA_AI_Task_LeanGrenadeImpl::RestoreHand()
{
    if (m_saved_key == -1)
        return;
    m_agent->ClearHand(kGrenadeHand);
    m_agent->PutToHand(kGrenadeHand, m_saved_key);
    // Resetting the key makes a second call harmless, as when Finish follows a completed throw.
    m_saved_key = -1;
}
