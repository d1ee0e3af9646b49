// IQuorvStepListener: an object the simulation context calls in every sub-step, from one of its
// three listener lists (before the step, right before the physics-core solve, after the step).
// A listener is in at most one list at a time: m_list_entry holds its entry there, -1 when it is
// in none. The step keeps the next listener to call in the list's cursor, so a listener may remove
// (and delete) itself or another listener during its own call.
#pragma once

#include <cstdint>

class IQuorvStepListener {
public:
    // Phase bits of OnStep.
    static constexpr int kLastSubStep = 0x1;
    static constexpr int kFirstSubStep = 0x2;

    virtual ~IQuorvStepListener() = default;
    // One sub-step of dt seconds; phase holds kFirstSubStep and kLastSubStep of the frame. The
    // answer is the listener's own: the step does not read it.
    virtual int OnStep(float dt, int phase) = 0;

    // The listener's entry in the context's list, -1 while it is in none (written by the context).
    int32_t m_list_entry = -1;
};

// A listener that calls one step operation of its owner with dt and the last-sub-step bit of the
// phase (the movers' updaters); the owner outlives it.
template <typename TOwner, void (TOwner::*TStep)(float dt, int last)>
class TQuorvOwnerStep final : public IQuorvStepListener {
public:
    explicit TQuorvOwnerStep(TOwner* owner) : m_owner(owner) {}
    int OnStep(float dt, int phase) override
    {
        (m_owner->*TStep)(dt, phase & kLastSubStep);
        return 1;
    }
    TOwner* m_owner;
};
