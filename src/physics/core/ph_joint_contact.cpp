/*
 * Turns one touching or nearly touching point between two bodies, or a body and the world, into a
 * normal row and up to two friction rows. Init fills in the contact, then SetupFriction or
 * SetFriction chooses the friction directions and flags that later decide the row count.
 * PrepareRows and BuildRows serve the row form, GetMatrixRowCounts and BuildMatrixRows the matrix
 * form, and within each pair the counts must agree. The normal points toward body 0, so a negative
 * approach value means the bodies are closing. Body 0 must be set before rows are built; body 1
 * may be null.
 */
#include "physics/core/ph_joint_contact.h"

#include "physics/core/ph_manager.h"

#include <cmath>

namespace PHYSICS {

namespace {

constexpr float kMinNormal = 1e-5f;

// Writes the Jacobian of a direction through the contact point into a row of the row form.
void RowJacobian(CPhJointRow& row, const Vec3& lin0, const Vec3& ang0, bool body1, const Vec3& lin1, const Vec3& ang1)
{
    row.Set(CPhJointRow::LIN0, lin0);
    row.Set(CPhJointRow::ANG0, ang0);
    // Without body 1 its two parts of the row are left unwritten.
    if (body1) {
        row.Set(CPhJointRow::LIN1, lin1);
        row.Set(CPhJointRow::ANG1, ang1);
    }
}

} // namespace

template <typename T>
CPhJointContact<T>::CPhJointContact(const CPhJointContact& source, CPhManager* manager)
    : CPhJoint<T>(source, manager), m_position(source.m_position), m_normal(source.m_normal),
      m_depth(source.m_depth), m_restitution(source.m_restitution), m_friction1(source.m_friction1),
      m_friction2(source.m_friction2), m_dir1(source.m_dir1), m_dir2(source.m_dir2),
      m_friction_target1(source.m_friction_target1), m_friction_target2(source.m_friction_target2),
      m_key(source.m_key), m_start_force(source.m_start_force), m_normal_force(source.m_normal_force)
{
}

template <typename T>
void CPhJointContact<T>::Init(const CollisionContact& rec, const Vec3& normal, T depth, CPhObject<T>* body0,
                              const t_contact_material* mat0, CPhObject<T>* body1, const t_contact_material* mat1)
{
    // Contacts are reused, and the second friction value, the directions and the friction targets
    // are not touched here; they count only once a friction setup has raised their flags.
    m_position = rec.position;
    m_normal = normal;
    m_depth = depth;
    this->m_body0 = body0;
    this->m_body1 = body1;
    this->SetKindFlags(0);
    m_key = 0;
    m_start_force = 0;
    m_normal_force = 0;
    // The choice depends on the second material, not on body 1. Frictions of 0.4 and 0.8 average
    // to 0.6; without a second material the first one's values are used alone, so mat0 must not be
    // null.
    if (mat1) {
        m_restitution = (mat0->restitution + mat1->restitution) * T(0.5);
        m_friction1 = (mat0->friction + mat1->friction) * T(0.5);
    } else {
        m_restitution = mat0->restitution;
        m_friction1 = mat0->friction;
    }
}

template <typename T>
void CPhJointContact<T>::NormaliseNormal()
{
    T length = Vec3Length(m_normal);
    // A normal too short to give a direction is replaced by straight up, which also avoids
    // dividing by zero.
    if (length < kMinNormal)
        m_normal = Vec3(0, 1, 0);
    else
        Vec3ScaleInPlace(m_normal, T(1) / length);
    this->m_params.flags |= PH_CONTACT_NORMALISED;
}

template <typename T>
void CPhJointContact<T>::PlaneDirections(const Vec3& n, Vec3& t1, Vec3& t2)
{
    // The smaller of x and y is left out of the root, so for a unit normal the root cannot be
    // zero. For (0, 1, 0) the second branch gives t1 = (0, 0, -1) and t2 = (-1, 0, 0).
    if (std::fabs(n.y) <= std::fabs(n.x)) {
        T inv = T(1) / std::sqrt(n.x * n.x + n.z * n.z);
        t1 = Vec3(n.z * inv, 0, -n.x * inv);
    } else {
        T inv = T(1) / std::sqrt(n.y * n.y + n.z * n.z);
        t1 = Vec3(0, n.z * inv, -n.y * inv);
    }
    t2 = Vec3Cross(n, t1);
}

template <typename T>
void CPhJointContact<T>::SetupFriction(int mode)
{
    uint32_t& flags = this->m_params.flags;
    if (mode == 0) {
        // Mode 0 normalises the normal and leaves the friction values and flags as they are.
        NormaliseNormal();
    } else if (mode == 1 && this->m_body0) {
        NormaliseNormal();
        Vec3 vrel = this->m_body0->GetPointVelocity(m_position);
        if (this->m_body1)
            Vec3SubFrom(vrel, this->m_body1->GetPointVelocity(m_position));
        // Removing the normal part leaves the sliding velocity of body 0 against body 1 at the
        // contact. A single friction direction is set against it; when there is hardly any
        // sliding, a tangent direction is picked instead of dividing by almost zero.
        Vec3 vt = Vec3Sub(vrel, Vec3Scale(m_normal, Vec3Dot(vrel, m_normal)));
        T speed = Vec3Length(vt);
        if (speed < kMinNormal)
            PlaneDirections(m_normal, m_dir1, m_dir2);
        else
            m_dir1 = Vec3Scale(vt, -T(1) / speed);
        flags |= PH_CONTACT_DIR1;
    } else if (mode == 2) {
        // Without a normal there is no tangent plane: no friction rows (the directions the pooled
        // contact held would make rows in an arbitrary plane, or with no effect).
        T length = Vec3Length(m_normal);
        m_friction2 = m_friction1;
        if (length >= kMinNormal) {
            // Works on a normalised copy, so mode 2 leaves m_normal at its given length.
            PlaneDirections(Vec3Scale(m_normal, T(1) / length), m_dir1, m_dir2);
            flags |= PH_CONTACT_DIR1 | PH_CONTACT_DIR2;
        } else {
            flags &= ~(PH_CONTACT_DIR1 | PH_CONTACT_DIR2);
        }
    } else {
        // Also reached by mode 1 when body 0 is missing, since there is no velocity to take a
        // direction from.
        flags &= ~(PH_CONTACT_DIR1 | PH_CONTACT_DIR2);
        m_friction1 = m_friction2 = 0;
    }
}

template <typename T>
void CPhJointContact<T>::SetNormalOnly()
{
    NormaliseNormal();
}

template <typename T>
void CPhJointContact<T>::SetFriction(const Vec3& dir1, T friction1, T target1, const Vec3& dir2, T friction2,
                                     T target2, int tied)
{
    uint32_t& flags = this->m_params.flags;
    // The directions are stored as given and not normalised, so their length scales the friction
    // rows.
    flags |= PH_CONTACT_DIR1 | PH_CONTACT_DIR2 | PH_CONTACT_TARGETS;
    m_dir1 = dir1;
    m_dir2 = dir2;
    m_friction1 = friction1;
    m_friction2 = friction2;
    m_friction_target1 = target1;
    m_friction_target2 = target2;
    if (tied)
        flags |= PH_CONTACT_TIED;
    else
        flags &= ~PH_CONTACT_TIED;
}

template <typename T>
int CPhJointContact<T>::FrictionRows() const
{
    const uint32_t flags = this->m_params.flags;
    // The second direction depends on the first: without a usable first one there is no friction
    // row, even if the second has friction.
    if (!(flags & PH_CONTACT_DIR1) || !(m_friction1 > 0))
        return 0;
    return (flags & PH_CONTACT_DIR2) && m_friction2 > 0 ? 2 : 1;
}

template <typename T>
void CPhJointContact<T>::PrepareRows()
{
    // Bodies still apart get the normal row alone. BuildRows repeats the same depth test and must
    // stay in step with it.
    this->SetNumRows(1 + (m_depth >= 0 ? FrictionRows() : 0));
}

template <typename T>
T CPhJointContact<T>::ContactErrRed() const
{
    return this->m_manager ? this->m_manager->m_params.contact_err_red : 0;
}

template <typename T>
T CPhJointContact<T>::BeyondContactSlop(T depth) const
{
    const T slop = this->m_manager ? T(this->m_manager->m_contact_slop) : T(0);
    // Overlap up to the slop is tolerated. With a slop of 0.01 a depth of 0.03 leaves 0.02 to
    // correct, and a depth of 0.005 leaves nothing.
    return depth > slop ? depth - slop : T(0);
}

template <typename T>
T CPhJointContact<T>::ContactSoftness() const
{
    return this->m_manager ? this->m_manager->m_params.contact_softmix : 0;
}

template <typename T>
T CPhJointContact<T>::ApproachValue() const
{
    const CPhObject<T>* b0 = this->m_body0;
    const CPhObject<T>* b1 = this->m_body1;
    // The speed of body 0 relative to body 1 along the normal, negative while they close in.
    T a = Vec3Dot(m_normal, b0->GetPointVelocity(m_position));
    if (b1)
        a -= Vec3Dot(m_normal, b1->GetPointVelocity(m_position));
    return a;
}

template <typename T>
T CPhJointContact<T>::ApproachBeforeGravity(T rate) const
{
    T a = ApproachValue();
    const CPhManager* manager = this->m_manager;
    if (!manager || !int(manager->m_params.gravity_on) || !(rate > 0))
        return a;
    // A body just woken takes its trial step without gravity (CPhObject::PrepareStep).
    auto fell = [](const CPhObject<T>* body) {
        // Bodies with zero mass gained no speed from gravity in this step, so nothing is taken
        // back for them either.
        return body && body->m_local.mass != 0 && !(body->m_flags & PH_OBJ_WOKEN);
    };
    // The speed gravity adds along the normal in one step. With gravity -9.81 on Y, an upward
    // normal and a rate of 60 it is about -0.16, and a resting body's approach of -0.16 comes out
    // as 0. If both bodies fell, the two corrections cancel.
    const T fall = Vec3Dot(m_normal, manager->m_params.gravity) / rate;
    if (fell(this->m_body0))
        a -= fall;
    if (fell(this->m_body1))
        a += fall;
    return a;
}

template <typename T>
void CPhJointContact<T>::BuildRows(CPhJointRow* rows, T rate)
{
    const bool with1 = this->m_body1 != nullptr;
    const Vec3 r0 = Vec3Sub(m_position, this->m_body0->m_tm.GetTranslation());
    const Vec3 r1 = with1 ? Vec3Sub(m_position, this->m_body1->m_tm.GetTranslation()) : Vec3();
    // A resting contact approaches by one step of gravity every step: it does not bounce.
    const T a = ApproachBeforeGravity(rate);

    CPhJointRow& normal = rows[0];
    RowJacobian(normal, m_normal, Vec3Cross(m_normal, r0), with1, Vec3Negate(m_normal),
                Vec3Negate(Vec3Cross(m_normal, r1)));
    // A gap gives a negative target, which lets the bodies approach just fast enough to close it
    // in one step: a depth of -0.01 at rate 60 gives -0.6. An overlap gives a positive target that
    // removes a share of what exceeds the slop.
    T target = m_depth < 0 ? m_depth * rate : BeyondContactSlop(m_depth) * rate * ContactErrRed();
    // A bounce replaces the target only where it is faster than the depth correction; the two are
    // not added. An approach of -2 with restitution 0.5 asks for 1.
    if (a < 0 && m_depth >= 0 && -a * m_restitution > target)
        target = -a * m_restitution;
    normal.w[CPhJointRow::FORCE] = m_start_force;
    normal.w[CPhJointRow::TARGET] = target;
    // A lower bound of 0 lets the contact push the bodies apart but not pull them together.
    normal.w[CPhJointRow::LOWER] = 0;
    normal.w[CPhJointRow::UPPER] = kPhUnbounded;
    normal.w[CPhJointRow::SOFTNESS] = ContactSoftness();
    normal.SetInt(CPhJointRow::TIED, -1);

    const int friction_rows = m_depth >= 0 ? FrictionRows() : 0;
    const bool targets = this->m_params.flags & PH_CONTACT_TARGETS;
    const bool tied = this->m_params.flags & PH_CONTACT_TIED;
    for (int i = 0; i < friction_rows; ++i) {
        const Vec3& dir = i ? m_dir2 : m_dir1;
        const T friction = i ? m_friction2 : m_friction1;
        CPhJointRow& row = rows[1 + i];
        // The same layout as the normal row with the direction negated; as the force bounds are
        // symmetric, friction can act either way along it.
        RowJacobian(row, Vec3Negate(dir), Vec3Cross(r0, dir), with1, dir, Vec3Cross(dir, r1));
        // Friction starts from 0: four friction rows of a face pair can push against each other
        // without moving anything, and started from their last forces they would keep doing so.
        row.w[CPhJointRow::FORCE] = 0;
        row.w[CPhJointRow::TARGET] = targets ? (i ? m_friction_target2 : m_friction_target1) : 0;
        row.w[CPhJointRow::LOWER] = -friction;
        row.w[CPhJointRow::UPPER] = friction;
        row.w[CPhJointRow::SOFTNESS] = 0;
        // A tied row names row 0, the normal row, and passes its friction value along; -1 means
        // that it is tied to none.
        row.SetInt(CPhJointRow::TIED, tied ? 0 : -1);
        if (tied)
            row.w[CPhJointRow::FRICTION] = friction;
    }
}

template <typename T>
void CPhJointContact<T>::StoreForces(const CPhJointRow* rows)
{
    // Kept apart from m_start_force, which is what BuildRows starts the normal row from.
    m_normal_force = rows[0].w[CPhJointRow::FORCE];
}

template <typename T>
void CPhJointContact<T>::GetMatrixRowCounts(int& unbounded, int& bounded)
{
    unbounded = 0;
    // The normal row counts as bounded because its lower bound is 0.
    bounded = 1;
    const uint32_t flags = this->m_params.flags;
    auto count = [&](T friction) {
        if (friction >= kPhUnbounded)
            ++unbounded;
        else if (friction > 0)
            ++bounded;
        else
            return false;
        return true;
    };
    // The second direction is counted only if the first one was, the same rule as in FrictionRows,
    // so both counts together equal the rows BuildMatrixRows writes.
    if ((flags & PH_CONTACT_DIR1) && count(m_friction1) && (flags & PH_CONTACT_DIR2))
        count(m_friction2);
}

template <typename T>
void CPhJointContact<T>::BuildMatrixRows(CPhMatrixRows& system)
{
    const bool with1 = this->m_body1 != nullptr;
    const Vec3 r0 = Vec3Sub(m_position, this->m_body0->m_tm.GetTranslation());
    const Vec3 r1 = with1 ? Vec3Sub(m_position, this->m_body1->m_tm.GetTranslation()) : Vec3();
    const T a = ApproachBeforeGravity(system.rate);

    this->MatrixColumns(system, 0, m_normal, Vec3Cross(m_normal, r0), Vec3Negate(m_normal),
                   Vec3Negate(Vec3Cross(m_normal, r1)));
    T target = BeyondContactSlop(std::fabs(m_depth)) * ContactErrRed() * system.rate;
    if (a < 0 && -a * m_restitution > target)
        target = -a * m_restitution;
    system.target[0] = target;
    system.lower[0] = 0;
    system.upper[0] = kPhUnbounded;
    system.softness[0] = ContactSoftness();

    // The matrix form takes its friction rows whatever the sign of the depth, which is why this
    // count comes straight from FrictionRows and not from PrepareRows.
    const int friction_rows = FrictionRows();
    const uint32_t flags = this->m_params.flags;
    for (int i = 0; i < friction_rows; ++i) {
        const Vec3& dir = i ? m_dir2 : m_dir1;
        const T friction = i ? m_friction2 : m_friction1;
        this->MatrixColumns(system, 1 + i, Vec3Negate(dir), Vec3Cross(r0, dir), dir, Vec3Cross(dir, r1));
        system.target[1 + i] = (flags & PH_CONTACT_TARGETS) ? (i ? m_friction_target2 : m_friction_target1) : 0;
        system.lower[1 + i] = -friction;
        system.upper[1 + i] = friction;
        // Friction rows get the contact softness here, while BuildRows gives them 0.
        system.softness[1 + i] = ContactSoftness();
        if (flags & PH_CONTACT_TIED)
            system.tied[1 + i] = 0;
    }
}

template <typename T>
T CPhJointContact<T>::GetApproachVelocity()
{
    const T a = ApproachValue();
    // Reports the closing speed as a positive number, or 0 when the bodies separate. The last step
    // of gravity is still included, unlike in the value used for bouncing.
    return a < 0 ? -a : 0;
}

template class CPhJointContact<float>;

} // namespace PHYSICS
