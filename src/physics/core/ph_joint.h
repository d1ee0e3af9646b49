// CPhJoint: the common base of every constraint the manager solves between two bodies (body 1
// absent means the static world). Each step a joint reports its row count (PrepareRows,
// GetNumRows), writes its constraint rows (BuildRows in the row form, GetMatrixRowCounts and
// BuildMatrixRows in the matrix form), receives the solved forces back (StoreForces) and may be
// broken by the manager when its forces exceed its break force.
//
// Lifecycle: constructed for one manager, which lists it; SetBody0/SetBody1 link it into the
// bodies' joint rings (which form the islands); Break or the destructor unlink it. Pooled
// contacts are constructed without a manager and listed by the manager only while a step runs.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "physics/core/ph_object.h"

#include <bit>
#include <cstdint>

namespace PHYSICS {

// Type ids returned by GetType.
enum EPhJointType : int32_t {
    PH_JOINT_BASE = 1,
    PH_JOINT_WHEEL = 3,
    PH_JOINT_CONTACT = 4,
    PH_JOINT_ROPE = 5,
    PH_JOINT_RAGDOLL = 17,
    PH_JOINT_HINGE2 = 18,
    PH_JOINT_FIXED = 19,
    PH_JOINT_SLIDER = 20,
    PH_JOINT_CYLINDRICAL = 21,
    PH_JOINT_PULLEY = 22,
    PH_JOINT_POINT_ON_LINE = 23,
    PH_JOINT_6DOF = 256,
};

// The joint's flag word.
enum : uint32_t {
    PH_JF_KIND_MASK = 0xffff,       // kind flags, a 16-bit field of each kind's own
    PH_JF_ROWS_SHIFT = 16,          // bits 16-23: row count of the current step
    PH_JF_ROWS_MASK = 0xff0000,
    PH_JF_NEW = 0x1000000,          // set by the constructor and SetParams
    PH_JF_BREAKFORCE = 0x2000000,   // break force active
    PH_JF_BROKEN = 0x4000000,
    PH_JF_OWN_ERRRED = 0x8000000,   // rows use errred, else the manager's default
    PH_JF_OWN_SOFTMIX = 0x10000000, // rows use softmix, else the manager's default
};

// Force bound of an equality row.
constexpr float kPhUnbounded = 2e21f;

// The parameter block (five words, exchanged whole).
struct CPhJointParams {
    float errred;
    float softmix;
    float maxcorrvelocity;  // stored and exchanged only
    float breakforce;
    uint32_t flags;
};
static_assert(sizeof(CPhJointParams) == 20, "five words");

// A limit of a joint axis (seven words). Bounds are lengths or radians.
struct CPhJointLimit {
    float lower;
    float upper;
    float reserved[2];  // FLT_MAX from the direct setters; no row reads them
    float errred;
    float softmix;
    uint32_t flags;     // 0x80 enabled; bits 0-6 a kind code kept as it is
};
static_assert(sizeof(CPhJointLimit) == 28, "seven words");

// A motor of a joint axis (four words).
struct CPhJointMotor {
    float max_force;
    float target_velocity;
    float state;        // 0 from the direct setters
    uint32_t flags;     // 0x80 enabled
};
static_assert(sizeof(CPhJointMotor) == 16, "four words");

constexpr uint32_t PH_LIMIT_ENABLED = 0x80;
constexpr uint32_t PH_MOTOR_ENABLED = 0x80;

// One constraint row of the row form (32 words). The joint writes the Jacobian, the initial force,
// target, bounds, softness and tied row; the solver writes its scratch words.
struct CPhJointRow {
    enum : int {
        LIN0 = 0,       // linear part for body 0 (3 words)
        ANG0 = 3,       // angular part for body 0
        LIN1 = 6,       // linear part for body 1 (only with body 1)
        ANG1 = 9,       // angular part for body 1
        MINV_J0 = 12,   // solver: inverse mass times the row for body 0 (6 words)
        MINV_J1 = 18,   // solver: the same for body 1
        FORCE = 24,     // initial guess in, solved force out
        TARGET = 25,
        LOWER = 26,
        UPPER = 27,
        SOFTNESS = 28,
        SCALE = 29,     // solver: the row's scaling factor
        FRICTION = 30,  // tied rows: the friction coefficient
        TIED = 31,      // int32: the row whose force scales this row's bounds, -1 for none
    };
    float w[32];

    Vec3 Get(int at) const { return Vec3(w[at], w[at + 1], w[at + 2]); }
    void Set(int at, const Vec3& v)
    {
        w[at] = v.x;
        w[at + 1] = v.y;
        w[at + 2] = v.z;
    }
    int32_t GetInt(int at) const { return std::bit_cast<int32_t>(w[at]); }
    void SetInt(int at, int32_t value) { w[at] = std::bit_cast<float>(value); }
};
static_assert(sizeof(CPhJointRow) == 128, "rows are 128 bytes");

// The matrix form of a joint's rows, filled by the manager. The per-row arrays are already offset
// to the joint's first row; a tied value is relative to that row.
struct CPhMatrixRows {
    float** rows;
    int32_t first_row;
    int32_t lin0, ang0;  // columns of body 0's parts
    int32_t lin1, ang1;  // columns of body 1's parts; -1 without body 1
    float* target;
    float* softness;     // preset to the default softness
    float* lower;        // preset to -2e21
    float* upper;        // preset to 2e21
    int32_t* tied;       // preset to -1
    float default_errred;
    float rate;          // 1 / dt
};

template <typename T>
class CPhJoint : public CPhBase {
public:
    // Lists the joint in the manager (a null manager is a broken expectation).
    explicit CPhJoint(CPhManager* manager);
    ~CPhJoint() override;
    CPhJoint& operator=(const CPhJoint&) = delete;

    virtual int GetType() const { return PH_JOINT_BASE; }
    // A copy of this joint listed in the given manager, without bodies or links; null for size 0.
    CPhJoint* Clone(CPhManager* manager) const;
    virtual int GetSize() const { return int(sizeof(*this)); }
    virtual int GetStateSize() const { return 8; }
    // (1, broken bit).
    virtual void SaveState(int32_t* record) const;
    // Breaks the joint for a record (1, non-zero); other records change nothing.
    virtual void LoadState(const int32_t* record);
    // Parses "errred(x) softmix(x) maxcorrvelocity(x) breakforce(x)" over a fresh block.
    virtual void SetParams(const char* text);
    virtual void SetParamBlock(const CPhJointParams& params) { m_params = params; }
    virtual void GetParamBlock(CPhJointParams& out) const { out = m_params; }
    // Sets the broken bit, leaves every list, drops the manager and both bodies.
    virtual void Break();
    // Kind operations; the base has none (0).
    virtual int SetBody(int, CPhObject<T>*, const Matrix44&) { return 0; }
    virtual int SetBodyWorld(int, CPhObject<T>*, const Matrix44&) { return 0; }
    virtual int GetBody(int, CPhObject<T>**, Matrix44*) { return 0; }
    virtual int GetWorldFrame(int, CPhObject<T>**, Matrix44*) { return 0; }
    virtual int GetNumLimits() const { return 0; }
    virtual int SetLimit(int, int, const CPhJointLimit&) { return 0; }
    virtual int GetLimit(int, int*, CPhJointLimit*) const { return 0; }
    virtual int GetNumMotors() const { return 0; }
    virtual int SetMotor(int, int, const CPhJointMotor&) { return 0; }
    virtual int GetMotor(int, int*, CPhJointMotor*) const { return 0; }
    virtual int SetFriction(int, float, float) { return 0; }
    virtual int GetFriction(int*, float*, float*) const { return 0; }
    // Stores this step's row count in bits 16-23; the base has no rows.
    virtual void PrepareRows() { SetNumRows(0); }
    int GetNumRows() const { return int((m_params.flags & PH_JF_ROWS_MASK) >> PH_JF_ROWS_SHIFT); }
    virtual void BuildRows(CPhJointRow*, T) {}
    virtual void SaveRowState(void*);
    virtual void StoreForces(const CPhJointRow*) {}
    virtual void GetMatrixRowCounts(int& unbounded, int& bounded);
    virtual void BuildMatrixRows(CPhMatrixRows& system);
    virtual T GetApproachVelocity();
    virtual void BindRowState(void*, int, int);

    // The row error reduction and softness: the joint's own (flag bits 27 and 28) or the manager's
    // defaults (0 without a manager).
    T RowErrRed() const;
    T RowSoftMix() const;
    // An angular limit's violation less the manager's limit slop (0 within it), sign kept: the
    // part its row corrects.
    T BeyondLimitSlop(T violation) const;

    void SetBody0(CPhObject<T>* body) { SetBodyLink(0, body); }
    void SetBody1(CPhObject<T>* body) { SetBodyLink(1, body); }
    // Leaves both bodies' rings; the body pointers stay.
    void UnlinkBodies();

    // Row-form helpers for the kinds; body-1 words are written only with body 1.
    void LinearRowBounded(CPhJointRow& row, const Vec3& dir, T target, T bound, const Vec3& r0,
                          const Vec3& r1) const;
    void AngularRowOneSided(CPhJointRow& row, const Vec3& axis, T target, T softness) const;
    void AngularRowBounded(CPhJointRow& row, const Vec3& axis, T target, T bound) const;
    // Matrix-form helpers for row i of the joint; body-1 columns only when the system has them.
    // One-sided rows: bounds 0 and FLT_MAX, target rate x error x errred; bounded rows: -bound, bound.
    void MatrixAngularOneSided(int i, CPhMatrixRows& system, const Vec3& axis, T error, T errred) const;
    void MatrixAngularBounded(int i, CPhMatrixRows& system, const Vec3& axis, T target, T bound) const;
    void MatrixLinearOneSided(int i, CPhMatrixRows& system, const Vec3& dir, T error, T errred, const Vec3& r0,
                              const Vec3& r1) const;
    void MatrixLinearBounded(int i, CPhMatrixRows& system, const Vec3& dir, T target, T bound, const Vec3& r0,
                             const Vec3& r1) const;

    CPhManager* m_manager = nullptr;
    int32_t m_manager_entry = -1;
    int32_t m_first_row = 0;
    CPhObject<T>* m_body0 = nullptr;
    CPhObject<T>* m_body1 = nullptr;
    int32_t m_body0_link = -1;
    int32_t m_body1_link = -1;
    CPhJointParams m_params{0, 0, 0, 0, PH_JF_NEW};

protected:
    // The pooled form: no manager, not listed.
    CPhJoint() = default;
    // The clone's base: the source's parameters, listed in the given manager, no bodies.
    CPhJoint(const CPhJoint& source, CPhManager* manager);
    // A new object of the same kind made by its copy constructor (CPhJoint(source, manager)).
    virtual CPhJoint* CloneInto(CPhManager* manager) const { return new CPhJoint(*this, manager); }
    void SetNumRows(int rows)
    {
        m_params.flags = (m_params.flags & ~PH_JF_ROWS_MASK) | (uint32_t(rows) << PH_JF_ROWS_SHIFT);
    }
    void SetKindFlags(uint32_t kind) { m_params.flags = (m_params.flags & ~PH_JF_KIND_MASK) | (kind & PH_JF_KIND_MASK); }
    // Writes the four Jacobian parts of row i into the system's columns (body 1's when present).
    static void MatrixColumns(CPhMatrixRows& system, int i, const Vec3& lin0, const Vec3& ang0, const Vec3& lin1,
                              const Vec3& ang1);
    // Reports an operation the base does not support.
    static void Unsupported(int line);

private:
    void SetBodyLink(int index, CPhObject<T>* body);
};

using CPhJointF = CPhJoint<float>;

extern template class CPhJoint<float>;

} // namespace PHYSICS
