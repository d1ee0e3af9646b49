// CPhJointContact: keeps two bodies from interpenetrating at one point and applies friction along
// up to two tangent directions. The manager pools contacts, initialises them every step from the
// collision results (Init, then SetupFriction, SetNormalOnly or SetFriction) and solves them with
// the other joints of the island. A contact that carries a key of the collision features that made
// it (SetKey) starts its normal row from the force its predecessor of the last step ended with:
// the manager remembers the forces when it releases the contacts and hands them to the contact of
// the same bodies and key when it activates the new ones. Friction rows start from 0.
#pragma once

#include "collide/prim_types.h"
#include "physics/core/ph_joint.h"
#include "physics/iface/phys_types.h"

namespace PHYSICS {

// Kind flags of a contact.
enum : uint32_t {
    PH_CONTACT_DIR1 = 0x0001,
    PH_CONTACT_DIR2 = 0x0002,
    PH_CONTACT_NORMALISED = 0x0020,
    PH_CONTACT_TARGETS = 0x0080,  // friction rows target the friction targets instead of 0
    PH_CONTACT_TIED = 0x0100,     // friction bounds follow the normal force
};

template <typename T>
class CPhJointContact : public CPhJoint<T> {
public:
    // The pool's form: no manager, no bodies, flag word 0x1000000.
    CPhJointContact() = default;

    // Point of the record, normal and depth as given; the pair's restitution and friction 1 are
    // the means of both materials (material 0's alone without material 1). Friction 2, the
    // directions and the targets keep what they held.
    void Init(const CollisionContact& rec, const Vec3& normal, T depth, CPhObject<T>* body0,
              const t_contact_material* mat0, CPhObject<T>* body1, const t_contact_material* mat1);
    // Mode 0 normal only (normalised), 1 against the sliding direction, 2 two fixed directions,
    // any other no friction.
    void SetupFriction(int mode);
    void SetNormalOnly();
    using CPhJoint<T>::SetFriction;  // the ball joints' slot, 0 here
    void SetFriction(const Vec3& dir1, T friction1, T target1, const Vec3& dir2, T friction2, T target2, int tied);
    // The key of the collision features that made the contact (0: none, the contact starts from
    // no force). Init clears it.
    void SetKey(uint32_t key) { m_key = key; }

    int GetType() const override { return PH_JOINT_CONTACT; }
    int GetSize() const override { return int(sizeof(*this)); }
    void PrepareRows() override;
    void BuildRows(CPhJointRow* rows, T rate) override;
    void GetMatrixRowCounts(int& unbounded, int& bounded) override;
    void BuildMatrixRows(CPhMatrixRows& system) override;
    // -a when the bodies approach along the normal at a, else 0.
    T GetApproachVelocity() override;
    // Keeps the normal row's solved force for the next step's contact of the same key.
    void StoreForces(const CPhJointRow* rows) override;

    Vec3 m_position;
    Vec3 m_normal;
    T m_depth = 0;
    T m_restitution = 0;
    T m_friction1 = 0;
    T m_friction2 = 0;
    Vec3 m_dir1;
    Vec3 m_dir2;
    T m_friction_target1 = 0;
    T m_friction_target2 = 0;
    uint32_t m_key = 0;
    // The normal force the row starts from (set by the manager from the predecessor's) and the one
    // it ended with (StoreForces; 0 until the row-form solver stored it).
    T m_start_force = 0;
    T m_normal_force = 0;

protected:
    CPhJointContact(const CPhJointContact& source, CPhManager* manager);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override { return new CPhJointContact(*this, manager); }

private:
    // Normalises the normal in place ((0, 1, 0) below length 1e-5) and sets 0x0020.
    void NormaliseNormal();
    // The two unit tangents of a unit normal.
    static void PlaneDirections(const Vec3& n, Vec3& t1, Vec3& t2);
    // The normal row's value: the relative speed of body 0 along the normal.
    T ApproachValue() const;
    // The approach value the bodies had before this step's gravity (rate: steps a second), which
    // the bounce answers: the velocities the rows are built from already hold one step of it.
    T ApproachBeforeGravity(T rate) const;
    // Friction rows in use: 0, 1 or 2 (only with depth >= 0 in the row form).
    int FrictionRows() const;
    // The manager's contact error reduction and softness.
    T ContactErrRed() const;
    T ContactSoftness() const;
    // A depth less the manager's contact slop, 0 within it: the part the normal row pushes out.
    T BeyondContactSlop(T depth) const;
};

using CPhContactF = CPhJointContact<float>;

extern template class CPhJointContact<float>;

} // namespace PHYSICS
