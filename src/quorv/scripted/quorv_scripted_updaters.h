// The two step listeners of a scripted model: the pre-step updater runs its owner's Step at the
// start of every sub-step (the rocket reuses it through IQuorvStepOwner), the post-step updater
// runs the scripted model's PostStep with the last-sub-step bit after the physics-core step. Each
// is owned by its physics object, which unregisters it before deleting it.
#pragma once

#include "quorv/sim/quorv_step_listener.h"

class CQuorvInterface_Scripted;

// An object advanced by a pre-step updater once per sub-step.
class IQuorvStepOwner {
public:
    virtual ~IQuorvStepOwner() = default;
    virtual void Step(float dt) = 0;
};

class CQuorvScriptedPreStepUpdater final : public IQuorvStepListener {
public:
    explicit CQuorvScriptedPreStepUpdater(IQuorvStepOwner* owner) : m_owner(owner) {}
    // The owner's Step with dt (the phase is not read) → 1.
    int OnStep(float dt, int) override
    {
        m_owner->Step(dt);
        return 1;
    }
    IQuorvStepOwner* m_owner;  // not owned
};

class CQuorvScriptedPostStepUpdater final : public IQuorvStepListener {
public:
    explicit CQuorvScriptedPostStepUpdater(CQuorvInterface_Scripted* owner) : m_owner(owner) {}
    // The owner's PostStep with the last-sub-step bit → 1.
    int OnStep(float dt, int phase) override;
    CQuorvInterface_Scripted* m_owner;  // not owned
};
