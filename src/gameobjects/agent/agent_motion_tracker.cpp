// CAgentMotionTracker: the variant choice, the pose update and the release.
#include "gameobjects/agent/agent_motion_tracker.h"

#include "gameobjects/agent/agent.h"
#include "quorv/ragdoll/quorv_ragdoll.h"

CAgentMotionTracker::CAgentMotionTracker(CAgent* agent, int32_t kind, float fraction, CMTRandom* random)
    : m_agent(agent), m_kind(kind), m_fraction(fraction), m_random(random), m_made_time(agent->GetCurrentTime())
{
}

int CAgentMotionTracker::IsReady() { return m_agent->GetCurrentTime() - m_made_time > kReadyAfter ? 1 : 0; }

int32_t CAgentMotionTracker::DrawVariant(int32_t kind, CMTRandom& random)
{
    float from = 0.0f, to = 2.999f, lowest = 0.0f;
    switch (kind) {
    case 4:
        break;
    case 1:
        from = 2.0f, to = 5.999f, lowest = 3.0f;
        break;
    case 2:
        from = 5.0f, to = 8.999f, lowest = 6.0f;
        break;
    default:
        return -1;
    }
    // For kind 1 a draw of 2.5 is refused and 4.7 gives variant 4. The upper ends stop just short
    // of a whole number, so truncation cannot reach the next variant.
    const float draw = RandLerp(from, to, random.RandInt());
    return draw < lowest ? -1 : int32_t(draw);
}

int CAgentMotionTracker::Start(int pose_kind)
{
    // A refused draw also returns 0, and the agent's action phase is then left as it was.
    const int32_t variant = DrawVariant(m_kind == kTargetKind ? m_kind : pose_kind, *m_random);
    if (variant < 0)
        return 0;
    m_agent->SetActionPhase(variant, m_fraction);
    return 1;
}

int CAgentMotionTracker::GetTargetPose(Matrix44* targets, int32_t body_count, t_anim_bone* bones, int32_t bone_count)
{
    if (m_agent->IsActionDone()) {
        m_state = STATE_FINISHED;
        return 0;
    }
    const float now = m_agent->GetCurrentTime();
    // The first call sets the origin, so the action starts at elapsed time 0 and the wait before
    // it does not count.
    if (m_first_update == -1e9f)
        m_first_update = now;
    m_agent->SetActionElapsed(now - m_first_update);
    return BuildTargetPose(targets, body_count, bones, bone_count);
}

void CAgentMotionTracker::Release()
{
    // Detach before deleting, or the ragdoll would keep a dangling controller. No member may be
    // used after the delete.
    if (m_ragdoll)
        m_ragdoll->SetController(nullptr);
    delete this;
}
