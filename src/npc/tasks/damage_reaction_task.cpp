// The damage reaction: the hit bone reels, then the NPC turns to its attacker.
#include "npc/tasks/damage_reaction_task.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/npc_imports.h"

namespace {

constexpr int32_t kDamageModeFight = 4;
// The biped's impact row of a hit reaction.
constexpr int32_t kHitReactionRow = 2;

}  // namespace

bool CCA_AI_Task_DamageReactionImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task,
                                             CBaseObject* data, int32_t flag)
{
    auto* given = dynamic_cast<t_task_data*>(data);
    CCustomObjectIface* part = m_agent->GetCustomObject();
    // Tested before the base's Prepare, so a refused hit leaves m_hit and the state of an earlier
    // reaction untouched.
    if (!given || !part || !part->IsAlive())
        return false;
    if (!CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag))
        return false;
    // The record may be m_hit itself, and then there is nothing to copy. Otherwise the task keeps
    // its own copy, because later updates read the hit after this call has returned.
    if (given != &m_hit) {
        m_hit.attacker = given->attacker;
        m_hit.zone = given->zone;
        m_hit.allowed = given->allowed;
        m_hit.damage_reaction = given->damage_reaction;
        m_hit.extra = given->extra;
        m_hit.bone_name = given->bone_name;
        m_hit.hit_pos_0 = given->hit_pos_0, m_hit.hit_pos_1 = given->hit_pos_1, m_hit.hit_pos_2 = given->hit_pos_2;
        m_hit.hit_dir_0 = given->hit_dir_0, m_hit.hit_dir_1 = given->hit_dir_1, m_hit.hit_dir_2 = given->hit_dir_2;
        m_hit.strength = given->strength;
    }
    // Fire is held only if the agent is firing; EndReaction lets it go again under the same test.
    if (m_agent->IsFiring())
        m_agent->HoldFire(true);
    m_state = 1;
    m_task_enabled = 1;
    return true;
}

void CCA_AI_Task_DamageReactionImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_DamageReactionImpl_FSM_Update", "AI");
    switch (m_state) {
    case 1:
        // Raised before the permission is tested, so a hit that gets no reaction is commented on
        // as well.
        m_agent->RaiseCustomComment(now, kCommentReaction, "");
        // The agent can withdraw the permission that came with the hit but not grant it: an
        // allowed of 0 stays 0.
        if (!m_agent->CanReactToDamage())
            m_hit.allowed = 0;
        if (!m_hit.allowed) {
            // m_reaction_time is not touched on this path, so a reaction that was not played does
            // not count as the last one.
            EndReaction(now);
            return;
        }
        m_reaction_time = now;
        React();
        m_state = 2;
        break;
    case 2:
        // A reaction begun at 10 s passes to state 3 at the first update from 10.25 s on, and ends
        // one update later.
        if (now >= m_reaction_time + kReactionTime)
            m_state = 3;
        break;
    case 3: EndReaction(now); break;
    default: break;
    }
}

void CCA_AI_Task_DamageReactionImpl::React()
{
    const char* bone = m_hit.bone_name.GetTextOrEmpty();
    // Nothing reels without a bone, but the task still waits out its time and then turns to the
    // attacker.
    if (!*bone)
        return;
    Vec3 point, direction;
    if (HitToLocal(m_agent->GetWorldMatrix(), Vec3(m_hit.hit_pos_0, m_hit.hit_pos_1, m_hit.hit_pos_2),
                   Vec3(m_hit.hit_dir_0, m_hit.hit_dir_1, m_hit.hit_dir_2), &point, &direction))
        m_agent->ApplyToBoneChain(bone, point, direction, kHitReactionRow);
}

bool CCA_AI_Task_DamageReactionImpl::HitToLocal(const Matrix44& world, const Vec3& point, const Vec3& direction,
                                                Vec3* local_point, Vec3* local_direction)
{
    Matrix44 local;
    // In an unrotated frame at (10, 0, 0), a world hit at (12, 1, 0) becomes (2, 1, 0) and the
    // direction stays as it is. On false both outputs keep their old values.
    if (!Matrix33Inverse(world, local))
        return false;
    *local_point = local.TransformPoint(point);
    *local_direction = Mat34RotateVector(local, direction);
    return true;
}

void CCA_AI_Task_DamageReactionImpl::EndReaction(float now)
{
    m_state = 0;
    if (m_agent->IsFiring())
        m_agent->HoldFire(false);
    // Read through the handle only now, as the attacker may have gone while the reaction played.
    CGameObject* attacker = m_hit.attacker.Get();
    // ReactToAttacker is asked only when the hit calls for it and the attacker still exists; if it
    // declines, the mode change is the fallback.
    if (!m_hit.damage_reaction || !attacker || !m_agent->ReactToAttacker(attacker))
        m_agent->ChangeBehaviourMode(kDamageModeFight, m_agent->m_opponent.GetAgent(), nullptr);
    Finish(now, true);
}
