// The simulation context's step: the fixed-step clock that turns frame time into sub-steps, the
// phases of one sub-step in their order, each timed into the step profile, and the profile's
// text.
#include "quorv/sim/quorv_sim_ctx.h"

#include "quorv/body/quorv_rbody.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/sim/quorv_broad_phase.h"
#include "quorv/sim/quorv_sim_profile.h"
#include "quorv/sim/quorv_step_listener.h"

#include <cmath>
#include <cstring>

namespace {

// A frame adds at most this much time to the clock.
constexpr float kQuorvMaxFrameTime = 0.1f;

// Visits every element of a list whose removal moves the list's cursor on (listeners, particle
// systems): the head's cursor holds the next element while one is visited, so the visited one
// may remove itself or another.
template <typename TVisit>
void QuorvWalkLive(CHyperList& pool, CQuorvSimCtx::t_list& list, TVisit visit)
{
    bool more = list.IterBegin();
    while (more) {
        const uintptr_t value = list.Current();
        list.IterNext();
        visit(value);
        more = pool.GetCursor(list.GetHead()) >= 0;
    }
}

} // namespace

int CQuorvSimCtx::Step(float dt, int* stepped)
{
    PollBroadPhaseKeys();
    return Advance(dt, 0, stepped);
}

int CQuorvSimCtx::StepTo(float t, int* stepped)
{
    if (m_time >= t) {
        if (stepped)
            *stepped = 0;
        return 1;
    }
    PollBroadPhaseKeys();
    return Advance(t - m_time, 0, stepped);
}

int CQuorvSimCtx::Advance(float dt, int arg, int* stepped)
{
    if (stepped)
        *stepped = 0;
    // A frame time that is no number or infinite would leave the clock at that value for good.
    if (!std::isfinite(dt)) {
        if (!m_saidFrameTimeNotFinite) {
            m_saidFrameTimeNotFinite = 1;
            Out()->Error("The simulation ignores a frame time that is not finite (%g)", double(dt));
        }
        return 1;
    }
    const float h = m_timeScale / fps;
    if (dt > kQuorvMaxFrameTime)
        dt = kQuorvMaxFrameTime;
    m_time += dt;
    memset(m_timing, 0, sizeof(m_timing));
    // A sub-step that is no positive finite length (a time scale or fps at or below 0 from a script,
    // or one too short to move the clock) would never end the loop below: the simulation stands
    // still and its time moves with the clock, so that nothing is owed when it resumes.
    if (!(h > 0.0f && std::isfinite(h) && m_time + h > m_time && m_simTime + h > m_simTime)) {
        m_simTime += dt;
        if (!m_saidNoStepLength) {
            m_saidNoStepLength = 1;
            Out()->Error("The simulation stands still: time scale %g at %g steps a second gives no step length",
                         double(m_timeScale), double(fps));
        }
        return 1;
    }
    QuorvProfileStart(m_timing[kTimeTotal]);
    for (int first = 1; m_time >= m_simTime; first = 0) {
        m_simTime += h;
        if (stepped)
            *stepped = 1;
        if (!Update(h, arg, first, m_time < m_simTime ? 1 : 0))
            return 0;
    }
    QuorvProfileStop(m_timing[kTimeTotal]);
    return 1;
}

int CQuorvSimCtx::Update(float h, int arg, int first, int last)
{
    const int phase = (first ? IQuorvStepListener::kFirstSubStep : 0) | (last ? IQuorvStepListener::kLastSubStep : 0);
    m_lastStepDt = h;
    QuorvProfileStart(m_timing[kTimePreStep]);
    StepPreStepListeners(h, phase);
    QuorvProfileStop(m_timing[kTimePreStep]);
    if (!StepBeginCache())
        return 0;
    QuorvProfileStart(m_timing[kTimeSweptBounds]);
    StepSweptBounds(h);
    QuorvProfileStop(m_timing[kTimeSweptBounds]);
    QuorvProfileStart(m_timing[kTimePrune]);
    if (!StepBroadPhase())
        return 0;
    QuorvProfileStop(m_timing[kTimePrune]);
    QuorvProfileStart(m_timing[kTimeDynStatic]);
    if (!StepDynamicStatic())
        return 0;
    QuorvProfileStop(m_timing[kTimeDynStatic]);
    QuorvProfileStart(m_timing[kTimeCacheEnd]);
    if (!StepCacheEnd())
        return 0;
    QuorvProfileStop(m_timing[kTimeCacheEnd]);
    QuorvProfileStart(m_timing[kTimePhysics]);
    if (!StepPhysicsPhase(h, arg, phase))
        return 0;
    QuorvProfileStop(m_timing[kTimePhysics]);
    QuorvProfileStart(m_timing[kTimeParticles]);
    StepParticles(h);
    QuorvProfileStop(m_timing[kTimeParticles]);
    QuorvProfileStart(m_timing[kTimePostStep]);
    StepPostStepListeners(h, phase);
    QuorvProfileStop(m_timing[kTimePostStep]);
    QuorvProfileStart(m_timing[kTimeClearFlags]);
    StepClearMovingFlags();
    QuorvProfileStop(m_timing[kTimeClearFlags]);
    ClearMovingList();
    return 1;
}

// ---- the phases ----

void CQuorvSimCtx::CallListeners(t_list& list, float h, int phase)
{
    QuorvWalkLive(m_listPool, list,
                  [h, phase](uintptr_t value) { reinterpret_cast<IQuorvStepListener*>(value)->OnStep(h, phase); });
}

void CQuorvSimCtx::StepPreStepListeners(float h, int phase) { CallListeners(m_preStepListeners, h, phase); }

int CQuorvSimCtx::StepBeginCache() { return m_colCache->BeginStep(); }

void CQuorvSimCtx::StepSweptBounds(float h)
{
    ClearMovingList();
    int32_t cursor = -1;
    for (CQuorvRBody* body = GetFirstActiveBody(&cursor); body; body = GetNextActiveBody(&cursor)) {
        const uint32_t flags = GetBodyFlags(body);
        if (!(flags & (QBF_GROUP2 | QBF_GROUP3)))
            continue;
        int boxed = 1;
        if (body->gridLink == -1) {
            boxed = body->InsertIntoGrid(h);
            if (flags & QBF_PHYSICS) {
                body->SyncPhysObject();
                if (TakeFirstLook(body) || body->IsMoving())
                    ListMovingBody(body);
            } else {
                body->SetMoving();
                ListMovingBody(body);
            }
        } else if (body->IsMoving()) {
            body->localFlags &= ~uint32_t(QBL_FIRST_LOOK);  // boxed elsewhere, and it moves
            boxed = UpdateDynamicSubdiv(body, h);
            m_colCache->ForgetBodyPairs(body);
            ListMovingBody(body);
        }
        // A body without geometry has nothing to collide with. Without a moving-body grid (a scene
        // without a subdivision) the bodies move without colliding: said once.
        if (!boxed && body->GetPrimitiveRoot() && !m_saidNoGrid) {
            m_saidNoGrid = 1;
            Out()->Error("The scene has no moving-body grid: its moving bodies collide with nothing");
        }
    }
}

int CQuorvSimCtx::StepBroadPhase()
{
    switch (g_broadPhaseMode) {
    case kBroadPhaseVarianceSplit:
        return PruneVarianceSplit();
    case kBroadPhaseCentreSplit:
        return PruneCentreSplit();
    case kBroadPhaseSortedList:
        return PruneSortedList();
    case kBroadPhaseDynamicGrid:
        return PruneDynamicGrid();
    case kBroadPhaseSortedArray:
        return PruneSortedArray();
    case kBroadPhaseSplitArrays:
    case kBroadPhaseSplitArrays2:
        return PruneSplitArrays();
    default:
        return 1;
    }
}

int CQuorvSimCtx::StepDynamicStatic() { return CollideDynamicStatic(); }

int CQuorvSimCtx::StepCacheEnd() { return m_colCache->EndStep(); }

int CQuorvSimCtx::StepPhysicsPhase(float h, int arg, int phase)
{
    CallListeners(m_prePhysicsListeners, h, phase);
    SettleNewBodies();
    return StepPhysics(h, arg, (phase & IQuorvStepListener::kLastSubStep) ? 1 : 0);
}

void CQuorvSimCtx::StepParticles(float h)
{
    QuorvWalkLive(m_listPool, m_particleSystems,
                  [h](uintptr_t value) { reinterpret_cast<CQuorvParticleSystem*>(value)->Step(h); });
}

void CQuorvSimCtx::StepPostStepListeners(float h, int phase) { CallListeners(m_postStepListeners, h, phase); }

void CQuorvSimCtx::StepClearMovingFlags()
{
    for (int32_t e = m_dynamicRecords.FirstEntry(); e >= 0; e = m_dynamicRecords.NextEntry(e)) {
        CQuorvRBody* body = m_dynamicRecords.Value(e).body;
        if (body && !(GetBodyFlags(body) & QBF_PHYSICS))
            body->ClearMoving();
    }
}

// ---- the profile's text ----

int CQuorvSimCtx::GetInfoText(char* buffer, size_t size)
{
    if (size == 0)
        return 0;
    FormatQuorvStepProfile(m_timing, buffer, size);
    AppendPhysTimingReport(buffer, size);
    return 1;
}
