// CQuorvRBody: the plug-in's rigid body, the physical object behind every solid thing a simulation
// context moves, collides or keeps as an obstacle. It carries its world transform, its geometry
// (a shared collision shape's compiled tree, or one private primitive in a block of its own), the
// flag words through which the context sorts it into collision groups, its material and motion
// parameters and, while it is driven by the physics core, that core's body (physBody).
//
// Lifecycle: made by its context (CQuorvSimCtx::CreatePhysObj type 0, which lists it and sets its
// flags), given geometry (SetShape or a private-primitive setter) and parameters, stepped by the
// context, destroyed by the context (DestroyPhysObj), which first takes it out of every list, the
// grids, the collision cache and the physics core. The body flags word belongs to the context:
// the body changes it only through CQuorvSimCtx::SetBodyFlags.
//
// The fields are public: the context, the physics port, the collision cache, the grids and the
// key-framer read and write them. The slots of phys_obj.h keep their interface names; the body's
// own names for them are non-virtual aliases (SetShape, SetWorldTM, SetDamping, ...), which the
// plug-in calls. Main thread only.
#pragma once

#include "physics/core/ph_object.h"
#include "physics/objects/phys_rigid_body.h"
#include "quorv/shape/quorv_shape_records.h"
#include "render/debugdraw.h"

#include <cstdint>

class CQuorvSimCtx;
class CQuorvCDShapeRigid;
class CRendDevice;

// Bits of the body flags word (bodyFlags).
enum EQuorvBodyFlags : uint32_t {
    QBF_ENABLED = 0x1,               // in the context's active list
    QBF_GROUP1 = 0x10,               // static obstacles
    QBF_GROUP2 = 0x20,
    QBF_GROUP3 = 0x40,
    QBF_GROUPS = 0xf0,
    QBF_COLLIDES_1 = 0x100,          // pairs with group 1, 2, 3
    QBF_COLLIDES_2 = 0x200,
    QBF_COLLIDES_3 = 0x400,
    QBF_TEST_BOXES = 0x1000,         // pair test depth: box overlap
    QBF_TEST_PRIMITIVES = 0x2000,    // primitive overlap
    QBF_TEST_CONTACTS = 0x8000,      // contacts
    QBF_PHYSICS = 0x10000,           // driven by the physics core's body (with QBF_ENABLED)
    QBF_EVENTS = 0xf00000,           // event field kept with cache pairs
    QBF_NO_CONTACTS = 0x1000000,
    QBF_SWEPT = 0x2000000,           // swept tests allowed
    QBF_NO_SWEPT_SPHERE = 0x8000000, // no swept sphere when both bodies have it
};

// Bits of the category flags word (categoryFlags); 0x600 at construction.
enum EQuorvBodyCategory : uint32_t {
    QBC_NAVIGATION_CONSTRAINT = 0x2,  // the body of the "NAVIGATION_CONSTR" walls
    QBC_PLAYER_CONSTRAINT = 0x4,      // the body of the "PLAYER_CONSTR" walls
    QBC_AGENT = 0x10,
    QBC_PLAYER = 0x20,
    QBC_SOFT = 0x40,
    QBC_TYPE_1 = 0x100,
    QBC_WALKABLE = 0x200,
    QBC_COLLIDE = 0x400,
    QBC_AVOID = 0x800,
    QBC_PUSH = 0x1000,
    QBC_NO_OUTLINE = 0x10000,         // left out of the navigation walls (stored inverted by type 2)
};

// Bits of the local flags word (localFlags); 0 at construction.
enum EQuorvBodyLocalFlags : uint32_t {
    QBL_PORT_MARKS = 0x3,          // the physics port's marks of one contact pass
    QBL_INVERSE_VALID = 0x4,       // invWorldTM holds the inverse of worldTM
    QBL_WRITING_BACK = 0x8,        // a write-back moves the owner: SetWorldTM ignores the echo
    QBL_NO_CONTACT_RESPONSE = 0x10,
    QBL_NO_MASS = 0x20,            // the primitives weigh nothing: reported once, not recomputed
    QBL_FIRST_LOOK = 0x40,         // a new physics-core body: its first collision pass decides
                                   // whether it rests where it was made or falls
};

class CQuorvRBody : public CPhysRigidBody {
    CV_DECLARE_RTTI()

public:
    // Optional callback of the physics port: (body, user word, argument) → its answer.
    using ContactCallback = int (*)(CQuorvRBody* body, uintptr_t user, void* argument);

    // The private primitive block: words 0-6 the CompiledShape header (word 0 = 7, 1-6 the local
    // bounds), word 7 the root's size word 0, from word 8 the record: its plain code word, the
    // code's floats (PrimRecordFloatCount), then one tag word.
    static constexpr int kPrivateBlockWords = 27;
    static constexpr int kPrivateRecordWord = CompiledShape::kRootOffset + 1;
    // Mass is stored as the given value times kMassUnit; GetMass answers the stored mass times
    // kMassFromUnit.
    static constexpr float kMassUnit = 0.00001f;
    static constexpr double kMassFromUnit = 99999.99999999999;

    // Made by ctx with its creation word; identity transform, no geometry, no flags.
    CQuorvRBody(CQuorvSimCtx* ctx, int32_t create_word);
    // Frees a private block. The context has taken the body out of its lists, the collision cache
    // (asserted: pairHead, endedHead and touchedEntry are -1) and the physics core before.
    ~CQuorvRBody() override;
    CQuorvRBody(const CQuorvRBody&) = delete;
    CQuorvRBody& operator=(const CQuorvRBody&) = delete;

    // ---- the slots of phys_obj.h ----
    // The state block: kStateSize bytes, the physics core body's linear and angular velocity,
    // force and torque (3 floats each), transform (16), quaternion (x, y, z, w), motion measure
    // (float32 each) and state word (uint32), little-endian. SaveState syncs first, then writes
    // the block (zeros without a core body). LoadState → 1 without a core body; 0, nothing
    // changed, for a block with a non-finite float or a transform entry beyond +-99999; else
    // syncs, takes the block, places the body at the core body's frame and sets the moving flag
    // unless the block says asleep → 1.
    static constexpr int32_t kStateSize = 136;
    int32_t GetStateSize() override { return kStateSize; }
    void SaveState(void* buffer) override;
    int LoadState(const void* buffer) override;
    // 1 when LoadState would take the block (every float finite, the transform within +-99999).
    static int CheckState(const void* buffer);
    // A body of the same creation word made by target (a CQuorvSimCtx; null otherwise) with this
    // body's geometry (the same shape, or a copy of the private block), transform, moving flag,
    // material and motion parameters (not the collision margin), category mask and flags.
    CPhysObjBase* Clone(CPhysSimCtx* target, CSceneObject* ignored) override;
    int SetCDShape(CPhysCDShape* shape) override { return SetShape(shape); }
    CPhysCDShape* GetCDShape() override { return shape; }
    int SetShapeOrientedBox(const Vec3* half, const Matrix44* local) override { return SetPrimitiveOBB(*half, *local); }
    int SetShapeBox(const Vec3* half) override { return SetPrimitiveBox(*half); }
    int SetShapeSphereAt(float radius, const Matrix44* local) override { return SetPrimitiveSphereAt(radius, *local); }
    int SetShapeSphere(float radius) override { return SetPrimitiveSphere(radius); }
    int SetShapeCylinder(float radius, float height, float ignored) override
    {
        return SetPrimitiveCode3(radius, height, ignored);
    }
    int SetShapeConvexCylinder(float radius, float height) override { return SetPrimitiveCylinder(radius, height); }
    int SetShapeCone4(float radius, float ignored, float height, float ignored2) override
    {
        return SetPrimitiveCode38(radius, ignored, height, ignored2);
    }
    int SetShapeCone(float radius, float ignored, float height) override
    {
        return SetPrimitiveCode38(radius, ignored, height);
    }
    void GetWorldBounds(Vec3* minimum, Vec3* maximum) override { GetWorldAABB(minimum, maximum); }
    int SetTM(const Matrix44* tm) override { return SetWorldTM(*tm); }
    void GetTM(Matrix44* out) override { CopyWorldTM(out); }
    void SetContactSwitches(int with_group2, int with_group1) override { SetCollidesWith(with_group2, with_group1); }
    void GetMotionState(int* group2, int* group1) override { GetGroupBits(group2, group1); }
    void SetDynamic(int on) override { SetGroup3(on); }
    int IsDynamic() override { return IsGroup3(); }
    int IsFixed() override { return IsGroup1(); }
    int SetBodyFlag(int kind, int on) override { return SetCategoryFlag(kind, on); }
    int GetBodyFlag(int kind) override { return GetCategoryFlag(kind); }
    int IsAsleep() override { return IsResting(); }
    void Sleep() override { ClearMovingV(); }
    void Wake() override { SetMovingV(); }
    void SetMass(float value) override { mass = value * kMassUnit; }
    float GetMass() override;
    void SetDensity(float value) override { density = value; }
    float GetDensity() override { return density; }
    void SetInertiaScale(float scale) override { inertiaScale = scale; }
    void SetFrictionElasticity(float friction_value, float elasticity_value) override
    {
        friction = friction_value;
        elasticity = elasticity_value;
    }
    void SetVelocityDamping(float linear, float angular) override { SetDamping(linear, angular); }
    int EnablePhysics(int on) override { return SetEnabled(on); }
    // Frozen, the body is kinematic; unfrozen, it is driven again and moves on at once (its new
    // physics-core body awake) → 1.
    int FreezePhysics(int freeze) override;
    int IsPhysicsEnabled() override { return IsEnabled(); }
    void SetSwitch47(int on) override { SetContactResponse(on); }
    int GetSwitch47() override { return IsContactResponseOff(); }
    // The physics core body's accumulators; nothing without one.
    void AddForce(const Vec3* force) override;
    void AddTorque(const Vec3* torque) override;
    // The physics core body's velocities; zeros without one.
    void GetVelocity(Vec3* linear, Vec3* angular) override;
    // Ignored.
    void SetMassProperties(float*, float*) override {}
    void GetMassProperties(float* mass_out, float* inertia) override { GetMassInfo(mass_out, inertia); }
    uint32_t GetCategoryMask() override { return categoryFlags; }
    const Matrix44& GetWorldTM() override { return worldTM; }
    // The primitive data's bound; a body without geometry is a broken expectation (assertion).
    void GetLocalAABB(Vec3* minimum, Vec3* maximum) override;

    // ---- the body's own names of the slots ----
    // Frees a private block, keeps the shape and its compiled tree (built now: a shape is complete
    // before bodies get it) → 1. A shape that is not the plug-in's, or one whose tree cannot be
    // built, leaves the body without primitives.
    int SetShape(CPhysCDShape* new_shape);
    CPhysCDShape* GetShape() const { return shape; }
    // Private primitives: each writes the record, its local bound and tag 0 into the body's own
    // block (made on first use, kept for later setters) → 1; 0 when no block can be had (the
    // geometry stays). Codes: OBB 6, box 34, sphere at 4, sphere 37, cylinder on z = 0 as two
    // points (3), cylinder 32, cone 38 (two forms), AABB 35, capsule on z = 0 as two points (2),
    // capsule 33, ellipsoid 46, oriented ellipsoid 16.
    int SetPrimitiveOBB(const Vec3& half, const Matrix44& tm);
    int SetPrimitiveBox(const Vec3& half);
    int SetPrimitiveSphereAt(float radius, const Matrix44& tm);
    int SetPrimitiveSphere(float radius);
    int SetPrimitiveCode3(float radius, float height, float ignored);
    int SetPrimitiveCylinder(float radius, float height);
    int SetPrimitiveCode38(float radius, float ignored, float height, float ignored2);
    int SetPrimitiveCode38(float radius, float ignored, float height);
    int SetPrimitiveAABB(const Vec3& half);
    int SetPrimitiveCode2(float radius, float height, float ignored);
    int SetPrimitiveCapsule(float radius, float length);
    int SetPrimitiveEllipsoid(const Vec3& radii);
    // A 3x4 transform (12 floats) followed by the three radii and one further float.
    int SetPrimitiveCode16(const float* record);
    // After the geometry was reshaped: with kRefreshMass the mass properties of a body driven by the
    // physics core computed anew (ComputeMass) → its answer; otherwise → 1. 0 without geometry. The
    // private primitive's bound needs nothing: every setter above writes it with the record.
    static constexpr int kRefreshMass = 0x100;
    int RefreshShape(int flags);
    // The private record's tag word; nothing (0) without a private primitive.
    void SetPrimitiveTag(int32_t tag);
    int32_t GetPrimitiveTag() const;
    // The world box of the local bound under worldTM; both corners the translation without
    // geometry.
    void GetWorldAABB(Vec3* minimum, Vec3* maximum) const;
    // Ignored during a write-back (QBL_WRITING_BACK); else stores tm, sets the moving flag and
    // drops the inverse → 1.
    int SetWorldTM(const Matrix44& tm);
    void CopyWorldTM(Matrix44* out) const { *out = worldTM; }
    // Collision masks through the context: the event field 0x300000 when either is set, 0x200 for
    // group 2, 0x100 for group 1, and 0x2000 unless the body makes contacts (0x8000) → 1.
    int SetCollidesWith(int with_group2, int with_group1);
    // The group-2 and group-1 bits → the second.
    int GetGroupBits(int* group2, int* group1) const;
    // Group 3 when on, else group 2 (the other group bits cleared), through the context.
    void SetGroup3(int on);
    int IsGroup3() const { return int(bodyFlags & QBF_GROUP3); }
    int IsGroup1() const { return int(bodyFlags & QBF_GROUP1); }
    // Category bits by type (1 0x100, 2 QBC_NO_OUTLINE inverted, 4 walkable, 8 collide, 16 avoid,
    // 32 push) → 1; 0 for another type.
    int SetCategoryFlag(int type, int on);
    int GetCategoryFlag(int type) const;
    int IsResting() const { return !IsMoving(); }
    void ClearMovingV() { ClearMoving(); }
    void SetMovingV() { SetMoving(); }
    void SetDamping(float linear, float angular)
    {
        linearDamping = linear;
        angularDamping = angular;
    }
    // QBF_ENABLED set or cleared through the context → 1.
    int SetEnabled(int on);
    // On clears QBF_PHYSICS, off sets it, through the context → 1.
    int SetKinematic(int on);
    int IsEnabled() const { return int(bodyFlags & QBF_ENABLED); }
    // QBL_NO_CONTACT_RESPONSE = not on.
    void SetContactResponse(int on);
    int IsContactResponseOff() const { return (localFlags & QBL_NO_CONTACT_RESPONSE) ? 1 : 0; }
    // The physics core body's internal mass and body-frame inertia (nine floats, when asked);
    // nothing without one.
    void GetMassInfo(float* mass_out, float* inertia) const;

    // ---- motion and sleeping (quorv_rbody_motion.cpp) ----
    // Before a step: while the core body has no mass, the mass computed (not again after a body
    // was found to weigh nothing) and a body with any velocity woken fully (moving, not asleep,
    // not just woken, quiet count 0) else not moving; a weighed core body keeps its sleep state and
    // quiet count. Then the core body placed at worldTM (its centre of mass with it), its group
    // link -1, the speed limits and dampings copied → 1; 0 without a core body.
    int SyncPhysObject();
    // After a step: unless the core body is asleep and the body not moving, worldTM from the core
    // body's frame (a frame with a NaN or an entry beyond +-99999 is not taken: the core body is
    // put back at worldTM); withChange records the position and its time (game clock + the
    // context's lead; not for QBC_AGENT or QBC_PLAYER bodies), interpolates the rendered position
    // back to the game clock and moves the owner (ChangeTM, its echo ignored); moving unless asleep
    // → 1; 0 without a core body.
    int WriteBack(int withChange);
    // The state block without a sync → 1; 0 without a core body.
    int GetPhysBodyState(void* buffer) const;
    // v + w x (point - world centre of mass) → 1; 0 and zero without a core body.
    int GetPointVelocity(const Vec3& point, Vec3* out) const;
    // Sync, the core's force at a point (limit > 0 caps the velocity change rate), the core body
    // woken fully, moving. Nothing without a core body.
    void AddForceAtPoint(const Vec3& point, const Vec3& force, float limit);
    // The velocity dt from now: linear = v + dt / m x the pending force, clamped to the speed
    // limit, stored and the force committed (cleared); angular the current one, nothing
    // committed. Zeros without a core body; either pointer may be null.
    void PredictVelocity(float dt, Vec3* linear, Vec3* angular);
    // An asleep core body becomes just woken (one trial step); the body moving.
    void WakeUp();
    // The core body awake for good (neither asleep, just woken nor counting quiet steps); the body
    // moving.
    void WakeFully();
    // Velocities and accumulators zeroed, the core body asleep (not just woken).
    void PutToSleep();
    void SetSleepThreshold(float threshold);
    // Sets PHYSICS::PH_OBJ_FLAGGED on the core body.
    void FlagPhysBody();

    // ---- geometric queries (quorv_rbody_query.cpp) ----
    // The cached inverse of worldTM (its rotation the transpose over the first row's squared
    // length), recomputed when QBL_INVERSE_VALID is clear; a first row shorter than that
    // (squared < 0.0005) resets worldTM and the inverse to the identity.
    const Matrix44& GetInvWorldTM();
    // The world box; with QBF_SWEPT stretched on each axis the predicted move over dt exceeds half
    // the box's extent on (PredictVelocity: the pending force is committed).
    void GetSweptAABB(float dt, Vec3* minimum, Vec3* maximum);
    // Needs QBF_PHYSICS and QBF_SWEPT (else 0, nothing written, nothing committed). out = the box
    // centre, the centre plus the predicted move over dt (6 floats), then (only when 1) the
    // largest half extent → 1 when the move exceeds half the extent on some axis.
    int GetSweptCapsule(float dt, float* out);
    // Needs QBF_PHYSICS and QBF_SWEPT (else 0, nothing written). out = box centre, r + the
    // predicted move, r (r half the box diagonal; 5 floats) → 1 when the move is at least r / 2.
    int GetSweptSphere(float dt, float* out);
    // The distance along the unit dir to the first hit within 10000 (the context's one-body
    // segment cast); -10000 when the cast reports nothing, -1 without primitives.
    float RayCast(const Vec3& origin, const Vec3& dir);
    // The squared distance from a world point to the nearest primitive (0 inside; 2e21 without
    // primitives or for kinds without a distance). A rotation of determinant at most 0.0001 resets
    // worldTM to the identity.
    float DistanceSqToPoint(const Vec3& point);
    // The smallest squared distance from a body-frame point to the primitives below node.
    static float DistanceSqToNode(const Vec3& point, const int32_t* node);
    // Capsule 2, cylinder 3, sphere 4, AABB 5, OBB 6 and box 34; 2e21 for the rest.
    static float DistanceSqToPrimitive(const Vec3& point, int32_t code, const float* params);
    // The squared distance from p to the disc of radius r at centre facing along axis.
    static float PointDiscDistSq(const Vec3& p, const Vec3& centre, const Vec3& axis, float r);

    // ---- mass properties (quorv_rbody_mass.cpp) ----
    // The physics core's mass block (23 floats): mass, inverse mass, inertia, its inverse, centre.
    using MassBlock = PHYSICS::CPhBody::t_mass_props;
    // The primitives' mass block (density, or the prescribed mass with its density 1 / g after;
    // the inertia scale when >= 0.00001), centred, inverted and written into the core's body in
    // body and world axes, checked (CheckMassStructure); a scale above 0.001 divides the core's
    // sleep threshold → 1. 0 without a core body, or when the primitives weigh nothing: then the
    // core's body stays massless, "invalid mass structure" is reported once and QBL_NO_MASS set.
    // No density and no mass logs "CQuorvRBody: \"%s\"zero mass and zero density object" and
    // takes density 0.1.
    int ComputeMass();
    // inertiaScale *= factor; the core's body-frame tensor times the new (cumulative) scale when
    // >= 0.00001, re-inverted and stored in both axes, checked, the sleep threshold divided when
    // the scale is above 0.001. Nothing without a core body.
    void ScaleInertia(float factor);
    // The core's body-frame centre of mass moved by offset (parallel-axis rule), the core body
    // re-seated at worldTM → 1; 0 without a core body.
    int ShiftCentreOfMass(const Vec3& offset);
    // The factor on the mass the primitives give (1 at construction): ComputeMass applies it.
    void SetMassScale(float scale) { massScale = scale; }
    float GetMassScale() const { return massScale; }
    // massScale *= factor, and the core body's mass, inverse mass and inertia blocks scaled by it
    // now (nothing but the scale without a core body).
    void ScaleMass(float factor);
    // The world centre of mass (the core body's translation) → 1; 0 without a core body.
    int GetCentreOfMass(Vec3* out) const;
    // One primitive record (code word, its floats) of density rho placed in body coordinates and
    // added to accumulator → 1; codes without a mass row add nothing.
    static int AddPrimitiveMass(const int32_t* record, MassBlock& accumulator, float rho);
    // Every primitive record below node → 1.
    static int AddTreeMass(const int32_t* node, MassBlock& accumulator, float rho);
    // The parallel-axis rule: the block's centre of mass moved by offset.
    static void TranslateMass(MassBlock& block, const Vec3& offset);
    // The owner scene object's name ("" without an owner, null when it has none): error reports
    // through the physics core's body name the game object.
    const char* GetSceneObjectName() const override;

    // ---- debug drawing (quorv_rbody_debug.cpp) ----
    // The mass marker. With a core body: at the world centre of mass (worldTM applied to the world block's centre)
    // a cross of size 2 in 0xff0000, "mass: %f" (the world mass x 100000) in 0xff8000, and lines of
    // length 5 along the core body's axes in red, green and blue; then the lines are flushed.
    void DrawMassDebug(CRendDevice* device) const;
    // The primitive records below root (null: the body's own root; nothing without primitive data
    // or without a device) on the device: the world transform pushed once with worldTM, its axes
    // made orthonormal about the third, the states applied when given, every record drawn by
    // GuiDrawPrimitive under the identity (inner nodes' bounds not drawn), then all undone.
    virtual void DebugDraw(CRendDevice* device, const int32_t* root, const t_gui_draw_state* renderStates);
    // The same records as lines through GuiDrawPrimitiveLines under worldTM with each axis made
    // unit length (FastInvSqrt2, no orthogonalisation), in the category's colour
    // (kCategoryColours[categoryFlags & 0xf]). The first argument is not used.
    virtual void DebugDrawLines(void* ignored, GuiLineCallback callback, void* user, const int32_t* root);
    // Line colours by categoryFlags & 0xf, 0xRRGGBB.
    static constexpr uint32_t kCategoryColours[16] = {0,         0xff0000u, 0x00ff00u, 0xffff00u, 0x0000ffu, 0xff00ffu,
                                                      0x00ffffu, 0xffffffu, 0,         0,         0,         0,
                                                      0,         0,         0,         0};

    // ---- checks (quorv_rbody_checks.cpp) ----
    // 1 when x is not NaN and lo <= x < hi; the vector and 3x3 forms test every component.
    static int InRange(float x, float lo, float hi) { return x >= lo && x < hi; }
    static int VecInRange(const float* v, float lo, float hi);
    static int MatInRange(const float* m, float lo, float hi);
    // 1 for a QBC_PLAYER body, one without a core body or a massless one; else the core's mass
    // blocks (the world one when its mass is not 0) checked: mass and inverse mass in
    // [0, 999999), tensors in [-1e8, 1e8); a failure reports "invalid mass structure" → 0.
    static int CheckMassStructure(const CQuorvRBody* body);

    // ---- the body's further operations ----
    void SetCategoryMask(uint32_t value) { categoryFlags = value; }
    int IsMoving() const { return moving != 0; }
    void SetMoving() { moving = 1; }
    void ClearMoving() { moving = 0; }
    void GetMaterial(float* density_out, float* friction_out, float* elasticity_out) const;
    void SetContactCallback(ContactCallback callback, uintptr_t user)
    {
        contactCallback = callback;
        contactUser = user;
    }
    // The callback's answer; 0 without one.
    int CallContactCallback(void* argument);
    void SetNoContacts();
    void SetCollisionMargin(float margin) { collisionMargin = margin; }
    float GetCollisionMargin() const { return collisionMargin; }
    int HasPhysBody() const { return physBody ? 1 : 0; }
    // The root of the primitive data (a shape's tree or the private block), or null.
    const int32_t* GetPrimitiveRoot() const { return primitives ? primitives->Root() : nullptr; }

    // The grids (through the context): the swept box as the body's moving-body entry (0 without
    // geometry), its update and removal; the static entries of the primitive tree, a node whose
    // squared half diagonal exceeds the context's split limit entered as its two children.
    int InsertIntoGrid(float dt);
    int RemoveFromGrid();
    int UpdateInGrid(float dt);
    int InsertIntoStaticGrid();
    int InsertStaticNode(const int32_t* node);

    // The footprint of the body's primitives seen from above: the convex hull of their world
    // vertices (oriented boxes, cylinders and triangles; spheres, capsules, axis-aligned boxes and
    // the rest give none), each hull edge a wall on target from (bottom - margin) up by the body's
    // height plus twice the margin (at least min_height), flags word `group` → 1, also with nothing
    // to add; 0 when the vertices give no hull or no memory. Non-finite vertices are left out.
    int BuildFootprint(CQuorvCDShapeRigid* target, float margin, float min_height, uint32_t group);
    // The world vertices of a primitive record (code word, its floats) under tm into out (3 floats
    // each; null counts only) → their number.
    static int PrimitiveWorldVertices(int32_t code, const float* params, const Matrix44& tm, float* out);
    // The same for a stored record (its code word, then its floats).
    static int RecordWorldVertices(const int32_t* record, const Matrix44& tm, float* out);
    // The world vertices of every primitive below a tree node, in tree order → their number.
    int CollectVertices(const int32_t* node, float* out) const;

    // ---- fields ----
    CQuorvSimCtx* ctx;                 // the context that made the body
    CPhysObjBase* composite = nullptr; // the physics object holding the body (a mover, a car), or null
    CPhysCDShape* shape = nullptr;     // the shared shape, or null
    const CompiledShape* primitives = nullptr;  // the shape's tree or the private block, or null
    int32_t ownsPrimitive = 0;         // 1 when primitives is the body's own block
    uint32_t bodyFlags = 0;            // EQuorvBodyFlags, written by the context only
    Matrix44 worldTM;                  // identity at construction
    Vec3 prevPos;                      // the last two written-back positions and their times
    Vec3 curPos;
    float prevTime = -1e9f;            // -1e9: none yet
    float curTime = -1e9f;
    uint32_t categoryFlags = 0x600;    // EQuorvBodyCategory
    int32_t moving = 0;
    int32_t movingLink = -1;           // entry in the context's moving list
    uint32_t localFlags = 0;           // EQuorvBodyLocalFlags
    Matrix44 invWorldTM;               // valid while QBL_INVERSE_VALID is set
    float mass = 0.0f;                 // prescribed mass x kMassUnit; 0: from the density
    float density = 0.0f;
    float elasticity = 0.1f;
    float friction = 0.01f;
    float inertiaScale = 0.0f;
    float massScale = 1.0f;            // SetMassScale, ScaleMass
    float linearDamping = 0.0f;        // (the speed limits and the shoot efficiency are the
    float angularDamping = 0.0f;       // CPhysRigidBody part's)
    float collisionMargin = 0.0f;
    int32_t activeLink = -1;           // entry in the context's active list
    int32_t bodyLink = -1;             // entry in the context's list of all bodies
    int32_t gridLink = -1;             // the moving-body entry in the context's records
    int32_t pairHead = -1;             // the collision cache's links: the body's pairs,
    int32_t endedHead = -1;            // its ended pairs and its entry in the touched list
    int32_t touchedEntry = -1;
    int32_t keyFramerLink = -1;        // entry in the context's key-framer
    PHYSICS::CPhBody* physBody = nullptr;  // the physics core's body while bodyFlags holds
                                           // QBF_ENABLED and QBF_PHYSICS (the port makes and frees it)
    ContactCallback contactCallback = nullptr;
    uintptr_t contactUser = 0;

protected:
    // The impulse routine of ApplyImpulse: AddForceAtPoint with the caller's limit.
    void ApplyBodyImpulse(const Vec3& point, const Vec3& impulse, float limit) override
    {
        AddForceAtPoint(point, impulse, limit);
    }
    // Into the physics core body; nothing without one.
    void StoreVelocity(const Vec3* linear, const Vec3* angular) override;
    // Through PHYSICS::ReportPhysObjError (the owner's name); nothing without a core body.
    void ReportBadVelocity(const char* message) override { PHYSICS::ReportPhysObjError(physBody, message); }

private:
    // The private block's words, made when the body has none → null when it cannot be had.
    int32_t* PrivateBlock();
    // Writes code, floats (the rest of the code's floats 0), the bound and tag 0 → 1; 0 without a block.
    int SetPrivateRecord(int32_t code, const float* params, int count, const float* bound_min, const float* bound_max);
    // A record of the three floats of extents and the bound -extents .. extents → as SetPrivateRecord.
    int SetSymmetricRecord(int32_t code, const Vec3& extents);
    void FreePrivateBlock();
    // The block's tensor times the inertia scale, inverted, into the core body in both axes,
    // checked, the sleep threshold divided (ComputeMass and ScaleInertia).
    void StoreMassBlock(MassBlock& block);
    // The context of a change of the body flags word (asserted).
    CQuorvSimCtx* Ctx() const;
};

inline CRTTI CQuorvRBody::ms_rtti("CQuorvRBody", sizeof(CQuorvRBody), &CPhysObjRigid::ms_rtti);
