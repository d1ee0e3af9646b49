// What the two cover-post tasks share.
#include "npc/tasks/lean_task.h"

#include "npc/agent/custom_agent.h"
#include "npc/tasks/fight_task_rules.h"
#include "npc/tasks/lean_codes.h"
#include "scene/object/scene_object.h"

#include <numbers>

namespace {

constexpr int32_t kLeanPostsOnly = 1;
constexpr int32_t kLeanComment = 43;
constexpr float kStepOutOpenAngle = 2.09f;

}  // namespace

// Calls CAI_Task's interrupt directly, then hands the same arguments to the sub-tasks before the
// look-at, aim and pose are undone. The pose is worked out from m_lean, so that field must still
// hold the lean being left. FinishInterrupted comes last, once the agent has been released.
void CCA_AI_LeanTask::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    CAI_Task::Interrupt(now, success, next, dying);
    fight_task_rules::InterruptSubTasks(this, now, success, next, dying, fight_task_rules::ECascadeFire::always,
                                        false);
    m_agent->ReleaseLookAt();
    m_agent->StopAim();
    m_agent->SetCAIdleAnimation(now, lean_codes::PoseAfter(m_lean), kStanceBlend);
    fight_task_rules::FinishInterrupted(this, now, success, dying);
}

float CCA_AI_LeanTask::FindPost(float now, int32_t visibility_mode, bool grenade)
{
    CSceneObject* target = OpponentObject();
    Vec3 opponent;
    if (!OpponentPosition(&opponent))
        return 0.0f;
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    CCustomPalpostIface* held_iface = nullptr;
    CGameObject* held = m_agent->GetHeldPost(&held_iface);
    // A grenade thrower also needs the post's interface, its kUseGrenades flag and an opponent
    // scene object, so a known opponent position alone does not keep the post.
    const bool keeps = held && m_agent->IsAtHeldLocation(kAtPost) &&
                       (!grenade || (held_iface && (held_iface->GetUseFlags() & CCustomPalpostIface::kUseGrenades) &&
                                     target)) &&
                       IsFollowerInRange();
    uint32_t flags = 0;
    // TestIfPalpostIsUsable fills flags and the next operand reads them, so the order of this
    // chain matters. A usable post with neither fire side falls through to the search.
    if (keeps && manager && manager->TestIfPalpostIsUsable(m_agent, held, &opponent, target, &flags) &&
        (flags & (CCustomFightManagerIface::kPostFireLeft | CCustomFightManagerIface::kPostFireRight)) &&
        manager->TestIfObjectInAgentArea(held->GetSceneObj(), m_agent)) {
        m_candidate = *m_agent->GetHeldLocation();
        m_candidate.correct_flags = flags;
    } else {
        Vec3 centre;
        float radius = 0.0f, rear_distance = 0.0f;
        SearchArea(&centre, &radius, &rear_distance);
        const t_fm_location_dscr* found = m_agent->GetBestPosition(&centre, kLeanPostsOnly, visibility_mode, radius, false);
        if (!found)
            return 0.0f;
        m_candidate = *found;
    }
    // Both branches have overwritten m_candidate by now, so a return of 0 here does not bring back
    // the earlier candidate.
    CGameObject* post = m_candidate.palpost.Get();
    if (!post)
        return 0.0f;
    return CalcTaskPriority(now, post->GetWorldMatrix().GetTranslation(), 1.0f,
                            m_agent->Tuning(CCustomAgent::T_PALPOST_PREFERENTION).AsFloat(), kNearDistance,
                            kTargetDistance, kRetryTime);
}

// Where both stances are allowed, losing the first draw still leaves an even chance to crouch:
// with a tuning of 0.4 the chance is 0.4 + 0.6 * 0.5 = 0.7.
bool CCA_AI_LeanTask::ChooseCrouch(uint32_t flags)
{
    if (!(flags & CCustomFightManagerIface::kPostCrouch))
        return false;
    if (m_agent->Tuning(CCustomAgent::T_FIGHT_PREFER_CROUCH_PROBABILITY).AsFloat() >= m_agent->Uniform(0.0f, 1.0f) ||
        !(flags & CCustomFightManagerIface::kPostStand))
        return true;
    return m_agent->Uniform(0.0f, 1.0f) < 0.5f;
}

// Works from the held post, not from m_candidate, so the agent must hold the post before this
// call. Friends are asked for help only after the move was accepted, and the helper they return is
// not used here.
bool CCA_AI_LeanTask::MoveToPost(float now)
{
    CGameObject* post = HeldPost();
    if (!post)
        return false;
    const Matrix44& tm = post->GetWorldMatrix();
    const Vec3 at = tm.GetTranslation();
    const Vec3 facing = lean_codes::FacingAtPost(tm.GetAxisZ(), m_lean);
    CCA_AI_Task_Move::t_task_data run;
    run.target_pos_0 = at.x, run.target_pos_1 = at.y, run.target_pos_2 = at.z;
    run.target_dir_0 = facing.x, run.target_dir_1 = facing.y, run.target_dir_2 = facing.z;
    run.target_stance = m_lean;
    run.flag_manoeuvre_forbidden = 1;
    run.flag_target_dir = 1;
    run.flag_move_and_fire = 1;
    if (!StartMove(now, &run))
        return false;
    CCustomAgent* helper = nullptr;
    m_agent->AskFriendsForHelp(now, &helper);
    return true;
}

// Without a held post the turn is skipped, but the comment and the stance still go out.
void CCA_AI_LeanTask::TakeLean(float now, const char* label)
{
    if (CGameObject* post = HeldPost())
        m_agent->FaceToDirection(lean_codes::FacingAtPost(post->GetWorldMatrix().GetAxisZ(), m_lean), kFaceBlend,
                                 true);
    m_agent->Comment(now, kLeanComment, label);
    m_agent->ScheduleStance(now, m_lean, kStanceBlend, true);
}

CGameObject* CCA_AI_LeanTask::CandidatePost() const
{
    return m_candidate.palpost.Get();
}

CGameObject* CCA_AI_LeanTask::HeldPost() const
{
    return m_agent->GetHeldPost();
}

float CCA_AI_LeanTask::OpenSideAngle() const
{
    return lean_codes::Kind(m_lean) == lean_codes::kStepOut ? kStepOutOpenAngle : std::numbers::pi_v<float> / 2.0f;
}
