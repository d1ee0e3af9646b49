/*
 * Binds a core rope to one or two bodies and places its ends. Attach has to succeed before
 * SetAnchor and SetLength have any effect, as both need m_core. The swap flag set there decides
 * which body GetBody gives for an end, and SetAnchor goes through GetBody, so anchors and core
 * bodies stay matched.
 */
#include "quorv/joints/quorv_joint_rope.h"

#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

namespace {

const char* QuorvRopeBodyName(CQuorvRBody* body)
{
    // Falls back to an empty string because the result is printed with %s.
    const char* name = body ? body->GetSceneObjectName() : nullptr;
    return name ? name : "";
}

// The physics-core body synchronised with the body (weighed on first use and placed at its
// transform), so that anchors are kept against the centre of mass the steps will use.
PHYSICS::CPhBody* QuorvRopePlacedMirror(CQuorvRBody* body)
{
    if (!body || !body->physBody)
        return nullptr;
    body->SyncPhysObject();
    return body->physBody;
}

} // namespace

CQuorvJointRope::CQuorvJointRope(CQuorvSimCtx* ctx) : CQuorvSimJoint(ctx) { CV_ASSERT(ctx); }

CQuorvJointRope::~CQuorvJointRope() = default;

CPhysObjBase* CQuorvJointRope::GetBody(int index)
{
    // An index other than 0 means end 1.
    if (m_swapped)
        return index == 0 ? m_bodyB : m_bodyA;
    return index == 0 ? m_bodyA : m_bodyB;
}

int CQuorvJointRope::Attach(CQuorvRBody* a, CQuorvRBody* b)
{
    // Dropped before the checks, so a failed Attach leaves no rope to the former bodies.
    m_core.reset();
    m_bodyA = a;
    m_bodyB = b;
    m_swapped = 0;
    PHYSICS::CPhBody* mirror_a = QuorvRopePlacedMirror(a);
    PHYSICS::CPhBody* mirror_b = QuorvRopePlacedMirror(b);
    if (!mirror_a && !mirror_b) {
        static_cast<CPhysSimCtx*>(m_ctx)->Error("rope between \"%s\" and \"%s\": neither body is driven by physics", QuorvRopeBodyName(a),
                     QuorvRopeBodyName(b));
        return 0;
    }
    PHYSICS::CPhManager* manager = m_ctx->GetPhysManager();
    if (!manager)
        return 0;
    m_core = std::make_unique<PHYSICS::CPhJointRopeF>(manager);
    if (mirror_a) {
        m_core->SetBodies(mirror_a, mirror_b);
    } else {
        // The core joint's first body has to be a real one, so b takes that place and the ends are
        // swapped.
        m_core->SetBodies(mirror_b, nullptr);
        m_swapped = 1;
    }
    return 1;
}

int CQuorvJointRope::SetAnchor(int index, const Vec3& p)
{
    if (!m_core)
        return 0;
    auto* body = static_cast<CQuorvRBody*>(GetBody(index));
    // When swapped, end 1 may still have a body without a core body; p is then taken in that
    // body's frame, and the resulting world point is fixed at this call.
    const Vec3 world = body ? body->worldTM.TransformPoint(p) : p;
    QuorvRopePlacedMirror(body);
    if (index == 0)
        m_core->SetAnchor0World(world);
    else
        m_core->SetAnchor1World(world);
    return 1;
}

int CQuorvJointRope::SetLength(float length)
{
    if (!m_core)
        return 0;
    m_core->SetLength(length);
    return 1;
}
