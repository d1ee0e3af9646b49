// The point the move task walks the agent to.
#include "npc/agent/custom_agent.h"

void CCustomAgent::SetMoveTarget(const Vec3& point)
{
    UnlockPositionWaypoints(false);
    m_move_target = point;
}

bool CCustomAgent::GetMoveTarget(Vec3* out) const
{
    *out = m_move_target.value_or(Vec3());
    return m_move_target.has_value();
}
