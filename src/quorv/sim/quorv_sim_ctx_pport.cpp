// The context's side of the physics port: its physics manager, the physics-core bodies of the
// bodies the core drives, the moving list and the physics step over it (island growth, contact
// joints, the solver at single precision, the write-back) with its timing.
#include "quorv/sim/quorv_sim_ctx.h"

#include "foundation/kernel/assert.h"
#include "foundation/os/cpu.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/keyframer/quorv_key_framer.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <x86intrin.h>

namespace {

constexpr const char* kQuorvPortSource = "plugins/core_physics/quorv/quorv_sim_ctx_pport";
constexpr float kQuorvPortMinStep = 0.0001f;
// The resting slops of the context's world (gravity 98 units/s^2: a unit is a tenth of a metre): a
// resting contact keeps a millimetre of depth, a joint leans about a degree on its angular limits.
constexpr float kQuorvContactSlop = 0.01f;
constexpr float kQuorvLimitSlop = 0.02f;

// Times one section of the context's step profile: ticks from construction to Stop (or the end of
// the scope) added to the section's total.
class CQuorvPortSection {
public:
    explicit CQuorvPortSection(CQuorvSimCtx::t_timing_entry& entry) : m_entry(&entry)
    {
        m_entry->start = __rdtsc();
    }
    ~CQuorvPortSection() { Stop(); }
    CQuorvPortSection(const CQuorvPortSection&) = delete;
    CQuorvPortSection& operator=(const CQuorvPortSection&) = delete;
    void Stop()
    {
        if (!m_entry)
            return;
        m_entry->total += __rdtsc() - m_entry->start;
        m_entry = nullptr;
    }

private:
    CQuorvSimCtx::t_timing_entry* m_entry;
};

// An asleep physics-core body becomes just woken; any other keeps its word.
void QuorvPortWake(PHYSICS::CPhBody* mirror)
{
    if (mirror && (mirror->m_flags & PHYSICS::PH_OBJ_SLEEPING))
        mirror->m_flags = (mirror->m_flags & ~uint32_t(PHYSICS::PH_OBJ_SLEEPING)) | PHYSICS::PH_OBJ_WOKEN;
}

uint32_t QuorvPortTags(const CQuorvRBody* body) { return body->localFlags & QBL_PORT_MARKS; }

void QuorvPortSetTags(CQuorvRBody* body, uint32_t tags)
{
    body->localFlags = (body->localFlags & ~uint32_t(QBL_PORT_MARKS)) | tags;
}

} // namespace

int CQuorvSimCtx::CreatePhysManager()
{
    m_phManager = std::make_unique<PHYSICS::CPhManager>();
    m_phManager->Reset();
    m_phManager->m_params.gravity_on = 1.0f;
    m_phManager->m_params.gravity = Vec3(0.0f, -98.0f, 0.0f);
    m_phManager->m_contact_slop = kQuorvContactSlop;
    m_phManager->m_limit_slop = kQuorvLimitSlop;
    return 1;
}

void CQuorvSimCtx::DestroyPhysManager() { m_phManager.reset(); }

int CQuorvSimCtx::AttachPhysBody(CQuorvRBody* body)
{
    if (body->physBody)
        return 1;
    CV_ASSERT(m_phManager);
    PHYSICS::CPhBody* made = m_phManager->CreateObject();
    const int added = m_phManager->AddObject(made);
    CV_ASSERT(added);
    body->physBody = made;
    made->m_owner = body;
    body->localFlags |= QBL_FIRST_LOOK;
    // A new physics-core body starts asleep.
    made->m_flags = (made->m_flags & ~uint32_t(PHYSICS::PH_OBJ_WOKEN)) | PHYSICS::PH_OBJ_SLEEPING;
    made->m_sleep_threshold = physics_autosleepthreshold;
    return 1;
}

int CQuorvSimCtx::DetachPhysBody(CQuorvRBody* body)
{
    CV_ASSERT(m_phManager);
    PHYSICS::CPhBody* linked = body->physBody;
    if (!linked)
        return 1;
    body->physBody = nullptr;
    m_phManager->RemoveObject(linked);
    m_phManager->DestroyObject(linked);
    return 1;
}

// ---- the moving list ----

void CQuorvSimCtx::ClearMovingList()
{
    for (int32_t e = m_movingBodies.FirstEntry(); e >= 0; e = m_movingBodies.NextEntry(e))
        MovingBodyAt(e)->movingLink = -1;
    m_movingBodies.Unlink();
}

int CQuorvSimCtx::ListMovingBody(CQuorvRBody* body)
{
    if (body->movingLink != -1)
        return 0;
    body->movingLink = m_movingBodies.Insert(reinterpret_cast<uintptr_t>(body));
    return 1;
}

CQuorvRBody* CQuorvSimCtx::GetMovingBody(int32_t position)
{
    for (int32_t e = m_movingBodies.FirstEntry(); e >= 0; e = m_movingBodies.NextEntry(e), --position)
        if (position == 0)
            return MovingBodyAt(e);
    return nullptr;
}

int CQuorvSimCtx::SleepClass(const CQuorvRBody* body)
{
    const PHYSICS::CPhBody* mirror = body->physBody;
    if (!mirror || (mirror->m_flags & PHYSICS::PH_OBJ_SLEEPING))
        return 1;
    return (mirror->m_flags & (PHYSICS::PH_OBJ_WOKEN | PHYSICS::PH_OBJ_QUIET_MASK)) ? 2 : 0;
}

// ---- the step ----

int CQuorvSimCtx::StepPhysics(float dt, int record, int last)
{
    if (!m_phManager) {
        AssertFailed(kQuorvPortSource, __LINE__);
        return 1;
    }
    if (dt < kQuorvPortMinStep)
        return 1;
    CQuorvKeyFramer* recorder = record ? m_keyFramer.get() : nullptr;
    {
        CQuorvPortSection section(m_timing[kTimeStart]);
        if (recorder && !recorder->Record())
            AssertFailed(kQuorvPortSource, __LINE__);
    }
    {
        CQuorvPortSection section(m_timing[kTimeWakeup]);
        m_phManager->ReleaseContacts();
        m_phManager->ClearStepJoints();
        PortWakeListed();
        PortCloseOverJoints();
        PortAddContactNeighbours();
        PortSyncListed();
    }
    {
        CQuorvPortSection section(m_timing[kTimeContacts]);
        PortBuildContacts();
        m_phManager->ActivateContacts();
    }
    PortCopySettings();
    PushFPUPrecision();
    SetFPUPrecisionSingle();
    {
        CQuorvPortSection section(m_timing[kTimeSolver]);
        m_phManager->Step(dt);
    }
    PopFPUPrecision();
    {
        CQuorvPortSection section(m_timing[kTimeEnd]);
        PortWriteBack(last);
    }
    if (recorder && !recorder->Advance())
        AssertFailed(kQuorvPortSource, __LINE__);
    return 1;
}

// Pass 1: every listed body untagged, its physics-core body woken.
void CQuorvSimCtx::PortWakeListed()
{
    for (int32_t e = m_movingBodies.FirstEntry(); e >= 0; e = m_movingBodies.NextEntry(e)) {
        CQuorvRBody* body = MovingBodyAt(e);
        QuorvPortSetTags(body, 0);
        QuorvPortWake(body->physBody);
    }
}

namespace {

// A strict order of the bodies that does not hang on where the heap put them: the entry in the
// context's list of all bodies, the address only between bodies outside that list. Joint rows go
// to the solver in this order, so an order by address made a run's result depend on the heap's
// layout (another thread's allocations, for one).
bool QuorvBodyBefore(const CQuorvRBody* a, const CQuorvRBody* b)
{
    if (a->bodyLink != b->bodyLink)
        return a->bodyLink < b->bodyLink;
    return std::less<const CQuorvRBody*>()(a, b);
}

}  // namespace

// Pass 2: the joints of every listed body, bodies appended on the way included. A joint to the
// world is solved; a joint between two bodies is added from the end whose partner comes first in
// QuorvBodyBefore's order, so once; a partner not listed is woken, tagged and appended.
void CQuorvSimCtx::PortCloseOverJoints()
{
    PHYSICS::CPhManager& manager = *m_phManager;
    for (int32_t e = m_movingBodies.FirstEntry(); e >= 0; e = m_movingBodies.NextEntry(e)) {
        CQuorvRBody* body = MovingBodyAt(e);
        PHYSICS::CPhBody* mirror = body->physBody;
        if (!mirror)
            continue;
        int32_t cursor = -1;
        for (PHYSICS::CPhJointF* joint = manager.FirstJointOfBody(mirror, cursor); joint;
             joint = manager.NextJointOfBody(mirror, cursor)) {
            PHYSICS::CPhBody* far = joint->m_body0 == mirror ? joint->m_body1 : joint->m_body0;
            auto* far_body = far ? static_cast<CQuorvRBody*>(far->m_owner) : nullptr;
            if (!far_body) {
                manager.AddStepJoint(joint);
                continue;
            }
            if (QuorvBodyBefore(far_body, body))
                manager.AddStepJoint(joint);
            if (far_body->movingLink == -1) {
                QuorvPortWake(far);
                QuorvPortSetTags(far_body, kStepTagAdded);
                ListMovingBody(far_body);
            }
        }
    }
}

// Pass 3: the bodies listed first (up to the first tagged one) pull in their contact partners
// with a physics-core body unless both rest; partners are woken, and appended tagged and
// activated when not listed. They are not expanded further in this step.
void CQuorvSimCtx::PortAddContactNeighbours()
{
    CQuorvColCache& cache = *m_colCache;
    for (int32_t e = m_movingBodies.FirstEntry(); e >= 0; e = m_movingBodies.NextEntry(e)) {
        CQuorvRBody* body = MovingBodyAt(e);
        if (QuorvPortTags(body) != 0)
            break;
        QuorvPortSetTags(body, kStepTagExpanded);
        const int class_a = SleepClass(body);
        for (int32_t pair = cache.FirstPair(body); pair >= 0; pair = cache.NextPair(body, pair)) {
            if (cache.FirstContactPoint(pair) < 0)
                continue;
            CQuorvRBody* other = cache.GetPairOther(pair);
            if (!other || (other->movingLink != -1 && QuorvPortTags(other) != 0))
                continue;
            if (class_a == 1 && SleepClass(other) == 1)
                continue;
            if (!other->physBody)
                continue;
            QuorvPortWake(other->physBody);
            if (other->movingLink == -1) {
                QuorvPortSetTags(other, kStepTagAdded);
                ListMovingBody(other);
                other->SetMoving();
            }
        }
    }
}

// Pass 4: every listed body pushed into its physics-core body.
void CQuorvSimCtx::PortSyncListed()
{
    for (int32_t e = m_movingBodies.FirstEntry(); e >= 0; e = m_movingBodies.NextEntry(e))
        MovingBodyAt(e)->SyncPhysObject();
}

// Pass 5: the contact joints of the listed bodies' cached pairs. Tags are cleared as the pass goes,
// so a pair of two listed bodies is built from its first visited body only.
void CQuorvSimCtx::PortBuildContacts()
{
    CQuorvColCache& cache = *m_colCache;
    for (int32_t e = m_movingBodies.FirstEntry(); e >= 0; e = m_movingBodies.NextEntry(e)) {
        CQuorvRBody* body = MovingBodyAt(e);
        const uint32_t tags = QuorvPortTags(body);
        QuorvPortSetTags(body, 0);
        if (body->localFlags & QBL_NO_CONTACT_RESPONSE)
            continue;
        for (int32_t pair = cache.FirstPair(body); pair >= 0; pair = cache.NextPair(body, pair)) {
            if (cache.FirstContactPoint(pair) < 0)
                continue;
            CQuorvRBody* other = cache.GetPairOther(pair);
            if (!other || (other->localFlags & QBL_NO_CONTACT_RESPONSE))
                continue;
            const bool build = !other->physBody || (tags == kStepTagAdded && !other->IsMoving()) ||
                               (other->movingLink != -1 && QuorvPortTags(other) != 0);
            if (!build)
                continue;
            // The half in the second body's list names the pair's first body.
            if (cache.Pair(pair).twin < 0)
                CreatePairContacts(other, body, pair);
            else
                CreatePairContacts(body, other, pair);
        }
    }
}

// The context's solver settings into the manager's parameter block.
void CQuorvSimCtx::PortCopySettings()
{
    PHYSICS::CPhManagerParams& params = m_phManager->m_params;
    params.message_level = float(physics_message_level);
    params.softmix = physics_softmix;
    params.err_red = physics_err_red;
    params.contact_softmix = physics_contact_softmix;
    params.contact_err_red = physics_contact_err_red;
    params.contact_mode = 2.0f;
    params.computing_method = float(physics_computing_method);
    params.computing_precision = float(physics_computing_precision);
    params.reserved[4] = params.reserved[5] = params.reserved[6] = 0.0f;
}

// After the solve: bodies whose physics-core body fell asleep stop with their velocities zeroed;
// the others take its pose (on the last sub-step their game objects follow). Every body leaves the
// list's bookkeeping.
void CQuorvSimCtx::PortWriteBack(int last)
{
    for (int32_t e = m_movingBodies.FirstEntry(); e >= 0; e = m_movingBodies.NextEntry(e)) {
        CQuorvRBody* body = MovingBodyAt(e);
        if (PHYSICS::CPhBody* mirror = body->physBody) {
            if (mirror->m_flags & PHYSICS::PH_OBJ_SLEEPING) {
                body->PutToSleep();  // at rest: no velocity to report or to resume on waking
                body->ClearMoving();
            }
            else
                body->WriteBack(last);
        }
        body->movingLink = -1;
    }
}

// ---- timing ----

void CQuorvSimCtx::AppendPhysTimingReport(char* buffer, size_t size)
{
    if (!m_phManager || size == 0)
        return;
    const size_t used = strnlen(buffer, size - 1);
    buffer[used] = '\0';
    if (used + 1 >= size)
        return;
    buffer[used] = '\n';
    buffer[used + 1] = '\0';
    PHYSICS::CPhManager::TimingReport(buffer + used + 1, size - used - 1);
}
