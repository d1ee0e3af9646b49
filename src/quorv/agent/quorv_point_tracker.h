// CQuorvPointTracker: the table of tracked points (contact probes) that the character movers carry
// beside their mover interface: the agent mover (CQuorvInterface_Agent) and the player mover route
// their probe operations (InitProbes ... GetProbeContact) to it. A probe is a point the simulation
// sweeps from its previous to its current position (t_agent_probe of physics/iface/phys_agent.h).
//
// Every operation that names a probe checks the index: one outside [0, count) answers 0 and
// changes nothing. The table owns its array. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/rtti/rtti.h"
#include "physics/iface/phys_agent.h"

#include <cstdint>

class CQuorvPointTracker : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // The largest table in bytes: a larger request fails as an allocation does.
    static constexpr uint64_t kMaxTableBytes = 0xffffffffu;

    CQuorvPointTracker() = default;
    ~CQuorvPointTracker() override { Free(); }
    CQuorvPointTracker(const CQuorvPointTracker&) = delete;
    CQuorvPointTracker& operator=(const CQuorvPointTracker&) = delete;

    // The old table freed, then count zeroed probes → 1; 0 (the table empty) for a negative count
    // or when the table cannot be had.
    virtual int Alloc(int32_t count);
    // Alloc for the movers' InitProbes slot: a count above the int range fails as a negative one.
    int AllocUnsigned(unsigned count) { return Alloc(count > 0x7fffffffu ? -1 : int32_t(count)); }
    // The table freed (count 0) → 1.
    virtual int Free();
    // A new position of the probe's point, the probe active and waiting for a sweep → 1.
    virtual int SetPoint(int32_t index, const Vec3& point);
    // 0 when the probe touched nothing; else its touched object's owner and the hit position → 1.
    virtual int GetHit(int32_t index, CSceneObject** owner, float hit_pos[3]);
    // The probe's active word → 1.
    virtual int SetState(int32_t index, int32_t state);
    // The probe's point with its active and sweep words given (t_agent_probe::Update) → 1.
    int UpdatePoint(int32_t index, int32_t state, const Vec3& point, int32_t flag);

    int32_t GetPointCount() const { return m_count; }
    // The probe, or null outside the table.
    t_agent_probe* GetPoint(int32_t index) { return index >= 0 && index < m_count ? &m_points[index] : nullptr; }

private:
    t_agent_probe* m_points = nullptr;
    int32_t m_count = 0;
};

inline CRTTI CQuorvPointTracker::ms_rtti("CQuorvPointTracker", sizeof(CQuorvPointTracker), &CBaseObject::ms_rtti);
