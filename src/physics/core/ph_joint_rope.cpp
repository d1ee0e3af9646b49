/*
 * Turns a rope, or a rope led over two fixed points, into a single row whose force cannot go below
 * zero. The rope has its row in every step and relies on a negative target while slack; the pulley
 * has one only while IsTaut holds, so its PrepareRows decides whether BuildRows may run. Both
 * measure lengths between world anchors, which are derived from the stored anchors and the current
 * body poses. StoreForces keeps the solved force, and the next BuildRows starts from it.
 */
#include "physics/core/ph_joint_rope.h"

#include "foundation/kernel/assert.h"
#include "physics/core/ph_joint_anchor.h"

#include <cfloat>
#include <cmath>

namespace PHYSICS {

namespace {

constexpr const char* kRopeSource = "physics/joints/ph_joint_rope";
constexpr const char* kPulleySource = "physics/joints/ph_joint_pulley";
// Below this a segment has no direction of its own.
constexpr float kMinSegment = 1e-6f;

// The unit direction from a to b and its length; (0, 0, 0) for a segment shorter than kMinSegment.
Vec3 Segment(const Vec3& a, const Vec3& b, float& length)
{
    Vec3 d = Vec3Sub(b, a);
    length = Vec3Length(d);
    return length < kMinSegment ? Vec3() : Vec3Scale(d, 1.0f / length);
}

// The row of a one-sided distance: bounds 0 and FLT_MAX, the given softness, no tie.
void OneSidedDistanceRow(CPhJointRow& row, float target, float softness)
{
    row.w[CPhJointRow::TARGET] = target;
    // A lower bound of 0 is what makes the constraint one-sided: the force can draw along the
    // row's direction but never push back.
    row.w[CPhJointRow::LOWER] = 0;
    row.w[CPhJointRow::UPPER] = FLT_MAX;
    row.w[CPhJointRow::SOFTNESS] = softness;
    row.SetInt(CPhJointRow::TIED, -1);
}

} // namespace

template <typename T>
CPhJointRope<T>::CPhJointRope(const CPhJointRope& source, CPhManager* manager)
    : CPhJointTwoAnchors<T>(source, manager), m_length(source.m_length), m_force(source.m_force)
{
}

template <typename T>
void CPhJointRope<T>::SetBodies(CPhObject<T>* body0, CPhObject<T>* body1)
{
    this->SetBody0(body0);
    this->SetBody1(body1);
    this->SetKindFlags(0);
}

template <typename T>
void CPhJointRope<T>::AttachToWorld(CPhObject<T>* body0, const Vec3& anchor1, T length, const Vec3* world_anchor0)
{
    // Has to come first, since it clears the kind flags that may be set below. Without
    // world_anchor0 the previous m_anchor0 stays in use.
    SetBodies(body0, nullptr);
    m_length = length;
    if (world_anchor0) {
        this->m_anchor0 = AnchorFromWorld(body0, *world_anchor0);
        this->SetKindFlags(PH_ROPE_ANCHOR0_WORLD);
    }
    this->m_anchor1 = anchor1;
}

template <typename T>
void CPhJointRope<T>::Attach(CPhObject<T>* body0, CPhObject<T>* body1, T length, const Vec3* world_anchor0,
                             const Vec3* world_anchor1)
{
    SetBodies(body0, body1);
    // The given length is taken as it is and not measured, so the rope may start slack or
    // overstretched.
    m_length = length;
    uint32_t kind = 0;
    if (world_anchor0) {
        this->m_anchor0 = AnchorFromWorld(body0, *world_anchor0);
        kind |= PH_ROPE_ANCHOR0_WORLD;
    }
    if (world_anchor1) {
        if (!body1)
            AssertFailed(kRopeSource, __LINE__);
        this->m_anchor1 = AnchorFromWorld(body1, *world_anchor1);
        kind |= PH_ROPE_ANCHOR1_WORLD;
    }
    this->SetKindFlags(kind);
}

template <typename T>
void CPhJointRope<T>::SetAnchor0World(const Vec3& point)
{
    if (!this->m_body0) {
        AssertFailed(kRopeSource, __LINE__);
        return;
    }
    this->m_anchor0 = AnchorFromWorld(this->m_body0, point);
}

template <typename T>
void CPhJointRope<T>::SetAnchor1World(const Vec3& point)
{
    this->m_anchor1 = AnchorFromWorld(this->m_body1, point);
}

template <typename T>
void CPhJointRope<T>::GetWorldAnchors(Vec3& a0, Vec3& a1) const
{
    a0 = AnchorToWorld(this->m_body0, this->m_anchor0);
    a1 = AnchorToWorld(this->m_body1, this->m_anchor1);
}

template <typename T>
void CPhJointRope<T>::ResetLength()
{
    Vec3 a0, a1;
    GetWorldAnchors(a0, a1);
    m_length = Vec3Length(Vec3Sub(a1, a0));
    // The force belonged to the old length, so it must not seed the next row.
    m_force = 0;
}

template <typename T>
int CPhJointRope<T>::SetLimit(int index, int enable, const CPhJointLimit& limit)
{
    if (index != 0)
        return 0;
    // Only the lower bound is used. Disabling is accepted with a result of 1 but changes nothing,
    // and GetLimit goes on reporting the limit as enabled.
    if (enable)
        m_length = limit.lower;
    return 1;
}

template <typename T>
int CPhJointRope<T>::GetLimit(int index, int* enabled, CPhJointLimit* limit) const
{
    if (index != 0)
        return 0;
    *enabled = 1;
    limit->lower = limit->upper = m_length;
    limit->errred = this->RowErrRed();
    limit->softmix = this->RowSoftMix();
    return 1;
}

template <typename T>
void CPhJointRope<T>::BuildRows(CPhJointRow* rows, T rate)
{
    Vec3 a0, a1;
    GetWorldAnchors(a0, a1);
    float distance;
    Vec3 d = Segment(a0, a1, distance);
    // Anchors that coincide pull along the world y axis (the target is negative while slack).
    if (distance < kMinSegment)
        d = Vec3(0, 1, 0);
    // A missing body takes its anchor as centre, which makes its lever arm zero.
    const Vec3 c0 = this->m_body0 ? this->m_body0->m_tm.GetTranslation() : a0;
    const Vec3 c1 = this->m_body1 ? this->m_body1->m_tm.GetTranslation() : a1;
    CPhJointRow& row = rows[0];
    this->LinearRowBounded(row, d, 0, 0, Vec3Sub(a0, c0), Vec3Sub(a1, c1));
    // Must follow LinearRowBounded, whose zero target and bounds are placeholders replaced here.
    // With an error reduction of 0.2, a rate of 60 and a length of 3, a distance of 3.05 gives a
    // target of 0.6, and a slack distance of 2 gives -12.
    OneSidedDistanceRow(row, (distance - m_length) * this->RowErrRed() * rate, this->RowSoftMix());
    row.w[CPhJointRow::FORCE] = m_force;
}

template <typename T>
CPhJointPulley<T>::CPhJointPulley(const CPhJointPulley& source, CPhManager* manager)
    : CPhJoint<T>(source, manager), m_anchor0(source.m_anchor0), m_anchor1(source.m_anchor1),
      m_point0(source.m_point0), m_point1(source.m_point1), m_length(source.m_length), m_force(source.m_force),
      m_had_row(source.m_had_row)
{
}

template <typename T>
Vec3 CPhJointPulley<T>::WorldAnchor(int index) const
{
    return index ? AnchorToWorld(this->m_body1, m_anchor1) : AnchorToWorld(this->m_body0, m_anchor0);
}

template <typename T>
void CPhJointPulley<T>::ResetLength()
{
    // Unlike the rope's version this leaves m_force alone; whether that force is used again
    // depends on m_had_row.
    m_length = Vec3Length(Vec3Sub(WorldAnchor(0), m_point0)) + Vec3Length(Vec3Sub(WorldAnchor(1), m_point1));
}

template <typename T>
int CPhJointPulley<T>::IsTaut() const
{
    const T span = Vec3Length(Vec3Sub(WorldAnchor(0), m_point0)) + Vec3Length(Vec3Sub(WorldAnchor(1), m_point1));
    // Equality counts as taut: for a length of 5, segments of 3 and 2 give 1, while 3 and 1.9 give
    // 0.
    return m_length <= span ? 1 : 0;
}

template <typename T>
int CPhJointPulley<T>::SetBody(int index, CPhObject<T>* body, const Matrix44& frame)
{
    const Vec3 point = frame.GetTranslation();
    switch (index) {
    case 0:
        this->SetBody0(body);
        m_anchor0 = point;
        break;
    case 1:
        this->SetBody1(body);
        m_anchor1 = point;
        break;
    case 2:
        m_point0 = point;
        break;
    case 3:
        m_point1 = point;
        break;
    default:
        return 0;
    }
    // Every accepted index measures the length again, so a pulley is set up with all its SetBody
    // calls first and SetLength last; a later SetBody would overwrite the chosen length.
    ResetLength();
    return 1;
}

template <typename T>
int CPhJointPulley<T>::SetBodyWorld(int index, CPhObject<T>* body, const Matrix44& frame)
{
    // Only the body anchors need converting. The pulley points are stored in world space, and a
    // bad index is left for SetBody to refuse.
    if (index == 0 || index == 1)
        return SetBody(index, body, AnchorMatrix(AnchorFromWorld(body, frame.GetTranslation())));
    return SetBody(index, body, frame);
}

template <typename T>
int CPhJointPulley<T>::GetBody(int index, CPhObject<T>** body, Matrix44* frame)
{
    if (index < 0 || index > 3)
        return 0;
    // The array follows SetBody's index order. Entries 2 and 3 belong to no body, so they are
    // returned with a null one.
    const Vec3 points[4] = {m_anchor0, m_anchor1, m_point0, m_point1};
    *body = index == 0 ? this->m_body0 : index == 1 ? this->m_body1 : nullptr;
    *frame = AnchorMatrix(points[index]);
    return 1;
}

template <typename T>
int CPhJointPulley<T>::GetWorldFrame(int index, CPhObject<T>** body, Matrix44* frame)
{
    if (index < 0 || index > 3)
        return 0;
    const Vec3 points[4] = {WorldAnchor(0), WorldAnchor(1), m_point0, m_point1};
    *body = index == 0 ? this->m_body0 : index == 1 ? this->m_body1 : nullptr;
    *frame = AnchorMatrix(points[index]);
    return 1;
}

template <typename T>
int CPhJointPulley<T>::SetLimit(int index, int enable, const CPhJointLimit& limit)
{
    if (index != 0)
        return 0;
    if (enable)
        m_length = limit.lower;
    return 1;
}

template <typename T>
void CPhJointPulley<T>::PrepareRows()
{
    if (IsTaut()) {
        this->SetNumRows(1);
        return;
    }
    this->SetNumRows(0);
    // Forgets the row of the last taut step, so that a rope pulled tight again starts from force
    // 0.
    m_had_row = 0;
}

template <typename T>
void CPhJointPulley<T>::BuildRows(CPhJointRow* rows, T rate)
{
    CPhObject<T>* body0 = this->m_body0;
    CPhObject<T>* body1 = this->m_body1;
    if (!body0) {
        AssertFailed(kPulleySource, __LINE__);
        return;
    }
    CPhJointRow& row = rows[0];
    const Vec3 a0 = WorldAnchor(0);
    float d0, d1;
    // The direction runs from the body's anchor to its own pulley point. As both ends share one
    // row, a single force draws each body towards its point. A segment too short to have a
    // direction contributes a zero vector.
    const Vec3 u0 = Segment(a0, m_point0, d0);
    row.Set(CPhJointRow::LIN0, u0);
    row.Set(CPhJointRow::ANG0, Vec3Cross(u0, Vec3Sub(a0, body0->m_tm.GetTranslation())));
    if (body1) {
        const Vec3 a1 = WorldAnchor(1);
        const Vec3 u1 = Segment(a1, m_point1, d1);
        row.Set(CPhJointRow::LIN1, u1);
        row.Set(CPhJointRow::ANG1, Vec3Cross(u1, Vec3Sub(a1, body1->m_tm.GetTranslation())));
    } else {
        // Without body 1 this end is a fixed world point: its segment still counts towards the
        // total, but no direction is written for it.
        d1 = Vec3Length(Vec3Sub(m_anchor1, m_point1));
    }
    // PrepareRows grants a row only when the span is at least the length, so the absolute value
    // equals span - length. For a length of 5, segments of 3 and 2.1, an error reduction of 0.2
    // and a rate of 60 the target is 0.1 * 12 = 1.2.
    OneSidedDistanceRow(row, std::fabs(m_length - (d0 + d1)) * this->RowErrRed() * rate, this->RowSoftMix());
    row.w[CPhJointRow::FORCE] = m_had_row ? m_force : 0;
    m_had_row = 1;
}

// The header declares both instantiations extern and the member bodies are defined here, so
// another scalar type would need its own line.
template class CPhJointRope<float>;
template class CPhJointPulley<float>;

} // namespace PHYSICS
