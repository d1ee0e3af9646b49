// The tracked-point table of the character movers.
#include "quorv/agent/quorv_point_tracker.h"

#include <new>

// Owns a zeroed array of contact probes and passes each request by index to the probe itself.
// GetPoint makes the range check for the operations below, so an empty table answers them with 0.
// A second Alloc discards the earlier probes, even when it then fails.
int CQuorvPointTracker::Alloc(int32_t count)
{
    Free();
    // Widening count before the multiply keeps the product from wrapping; a count of 0 passes and
    // succeeds.
    if (count < 0 || uint64_t(count) * sizeof(t_agent_probe) > kMaxTableBytes)
        return 0;
    m_points = new (std::nothrow) t_agent_probe[size_t(count)]();
    if (!m_points)
        return 0;
    m_count = count;
    return 1;
}

int CQuorvPointTracker::Free()
{
    delete[] m_points;
    m_points = nullptr;
    m_count = 0;
    return 1;
}

int CQuorvPointTracker::SetPoint(int32_t index, const Vec3& point) { return UpdatePoint(index, 1, point, 1); }

int CQuorvPointTracker::GetHit(int32_t index, CSceneObject** owner, float hit_pos[3])
{
    const t_agent_probe* probe = GetPoint(index);
    return probe ? probe->GetContact(owner, hit_pos) : 0;
}

int CQuorvPointTracker::SetState(int32_t index, int32_t state)
{
    t_agent_probe* probe = GetPoint(index);
    if (!probe)
        return 0;
    probe->active = state;
    return 1;
}

int CQuorvPointTracker::UpdatePoint(int32_t index, int32_t state, const Vec3& point, int32_t flag)
{
    t_agent_probe* probe = GetPoint(index);
    if (!probe)
        return 0;
    probe->Update(state, point, flag);
    return 1;
}
