// CQuorvParticleSystem: the plug-in's point-mass simulator (glass shards, cloth), made, stepped
// once per sub-step after the physics-core solve and deleted by its simulation context. Begun
// here with what the context needs of it: its context and the context's timing block, into which
// it times its own phases; the particles and their step come with their own work.
#pragma once

#include "foundation/object/base_object.h"
#include "quorv/sim/quorv_sim_ctx.h"

class CQuorvParticleSystem : public CBaseObject {
public:
    explicit CQuorvParticleSystem(CQuorvSimCtx* ctx) : m_ctx(ctx) {}

    // The context's timing block (CQuorvSimCtx::kTimingEntries entries); the system counts and
    // times its phases into it.
    void SetTiming(CQuorvSimCtx::t_timing_entry* timing) { m_timing = timing; }
    CQuorvSimCtx::t_timing_entry* GetTiming() const { return m_timing; }
    // One step of dt seconds → 1 (nothing moves yet).
    virtual int Step(float /*dt*/) { return 1; }

    // Draws the system for debugging (its particles come with their own work: nothing yet).
    virtual void DebugDraw(CRendDevice* /*device*/) {}

    CQuorvSimCtx* GetCtx() const { return m_ctx; }

private:
    CQuorvSimCtx* m_ctx;
    CQuorvSimCtx::t_timing_entry* m_timing = nullptr;
};
