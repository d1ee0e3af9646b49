// The physical objects of the simulation as the rest of the engine drives them, and the collision
// primitive record their shapes are made of. Every object the physics plug-in simulates (rigid
// bodies, movers, ragdolls, helicopters, cars, ropes, rockets) implements these interfaces; the
// plug-in's own classes are never named outside it. Callers below the physics library make
// virtual calls only and test classes through the class registry (IsKindOfClass on GetRTTI()).
//
// Lifecycle: the simulation context creates an object with its creation flags; the creator sets
// m_owner, the geometry (SetCDShape or one of the SetShape* operations) and the physical
// parameters; the context steps it every frame, reports transforms through ChangeTM and contacts
// through OnEvent; game code places, pushes, enables, freezes, wakes or puts it to sleep; the
// context destroys it. Virtual slots keep their numbers (comments); operations added after the
// last numbered slot come after it.
//
// The shared behaviour (the state snapshot's Read and Write, ChangeTM, OnEvent) is built in the
// physics library (physics/objects) as non-virtual members that the inline virtual slots call:
// the classes keep no key function, so code that only calls them (the game library, built before
// physics, under the sanitizer's type checks too) needs no physics library; a program that makes
// physical objects links it.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "foundation/rtti/rtti.h"
#include "foundation/strings/shared_str.h"
#include "physics/iface/phys_types.h"

#include <cstdint>

// A collision primitive record: a kind word (low byte = kind; shape codes are 32 and above)
// followed by the kind's floats.
//   2 capsule, 3 cylinder: two points, radius        4 sphere: centre, radius
//   5 axis-aligned box: centre, half extents          6 oriented box: 3x4 matrix (axes as
//   columns, centre as the fourth column, row by row), half extents
//   10 triangle: three points                          16 ellipsoid: 4x4 matrix, three radii
//   shape codes: 32 cylinder and 33 capsule (length, radius along the shape's third axis),
//   34 box and 35 axis-aligned box (three half extents), 37 sphere (radius), 38 (two
//   parameters), 40 triangle (three points of two local coordinates, u along the first axis and
//   v along the third), 46 ellipsoid (three radii)
struct t_cd_primitive {
    uint32_t kind = 0;
    float v[19] = {};
};

// The record kinds under the names the camera fitting uses; 1-17 are the collision primitives'.
enum ECdPrimitiveKind : uint32_t {
    CDP_CAPSULE = PRIM_CAPSULE,
    CDP_CYLINDER = PRIM_CYLINDER,
    CDP_SPHERE = PRIM_SPHERE,
    CDP_AABOX = PRIM_AABB,
    CDP_OBOX = PRIM_OBB,
    CDP_SEGMENT = PRIM_SEGMENT,
    CDP_TRIANGLE = PRIM_TRIANGLE,
    CDP_POINT_DIR = PRIM_DIRECTED_POINT,
    CDP_CYLINDER_14 = PRIM_CONE,
    CDP_ELLIPSOID = PRIM_ELLIPSOID,
    CDP_TWO_POINTS_HEIGHT = PRIM_WALL,
    CDS_CYLINDER = 32,
    CDS_CAPSULE = 33,
    CDS_BOX = 34,
    CDS_AABOX = 35,
    CDS_INNER = 36,
    CDS_SPHERE = 37,
    CDS_KIND14 = 38,
    CDS_TRIANGLE = 40,
    CDS_ELLIPSOID = 46,
};

// 1 when every component lies within +-99999 and is not NaN: the range of velocities, move
// directions and look targets.
inline int IsSaneVector(const Vec3& v)
{
    constexpr float kLimit = 99999.0f;
    // NaN fails every comparison.
    return v.x >= -kLimit && v.x <= kLimit && v.y >= -kLimit && v.y <= kLimit && v.z >= -kLimit && v.z <= kLimit;
}

// The handle family of every physical object (static, never destroyed); game code holds physical
// objects as CObjRefs of it.
inline constinit CObjRefFamily g_phys_obj_family("physics objects");

// What a physical object is: identity, the scene object it moves, and its state snapshot for save
// games. Registered as "CPhysObjPrimary" (parent CBaseObject).
class CPhysObjPrimary : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Live physical objects the handle table holds.
    static constexpr uint32_t kHandleCapacity = 16384;

    CPhysObjPrimary() = default;
    // A copy is a new object: a handle of its own, the same owner.
    CPhysObjPrimary(const CPhysObjPrimary& other) : CBaseObject(other), m_owner(other.m_owner) {}
    CPhysObjPrimary& operator=(const CPhysObjPrimary& other)
    {
        CBaseObject::operator=(other);
        m_owner = other.m_owner;
        return *this;
    }

    // The other object of a contact event.
    struct t_phys_event_data {
        CPhysObjBase* m_other = nullptr;
    };
    // A physics event: PHE_CONTACT_BEGIN or PHE_CONTACT_END with the other object.
    struct t_phys_event {
        int32_t m_code = 0;
        const t_phys_event_data* m_data = nullptr;
    };

    // 1: bytes of the state snapshot; 0 when there is nothing to save.
    virtual int32_t GetStateSize() = 0;
    // 2: writes exactly GetStateSize() bytes.
    virtual void SaveState(void* buffer) = 0;
    // 3: restores from a snapshot of that size → 1 on success.
    virtual int LoadState(const void* buffer) = 0;
    // 4: the kind of object (EPhysType).
    virtual int GetPhysType() = 0;
    // 5: event delivery.
    virtual void OnEvent(const t_phys_event* event) = 0;
    // 6: starts a named action of an object built from a physics script → 1 when it exists.
    virtual int StartAction(const char* /*name*/) { return 0; }
    // 7: stops a named action → 1 when found.
    virtual int StopAction(const char* /*name*/) { return 0; }

    // The state snapshot in a token stream: "{", 1, the size, the raw bytes, "}". Reading a
    // snapshot of another size reports it, skips its bytes and leaves the state unchanged; the
    // read succeeds only when "}" closes the block.
    bool WriteObject(COStream* stream, void*) override { return WriteSnapshot(stream); }
    bool ReadObject(CIStream* stream, void*) override { return ReadSnapshot(stream); }
    bool WriteSnapshot(COStream* stream);
    bool ReadSnapshot(CIStream* stream);

    // This object's handle in g_phys_obj_family (slot -1, serial 0 when the table was full).
    CObjReferenceable m_handle{g_phys_obj_family, kHandleCapacity, this};
    // The scene object this object moves and reports for; set by the creator, not owned.
    CSceneObject* m_owner = nullptr;
};

// The full physical-object interface. Registered as "CPhysObjBase" (parent CPhysObjPrimary).
// Results of the SetShape* operations: 1 set (mass properties recomputed), 0 not for this object
// or out of memory, -1 from objects made of several bodies.
class CPhysObjBase : public CPhysObjPrimary {
    CV_DECLARE_RTTI()

public:
    using t_phys_event = CPhysObjPrimary::t_phys_event;

    // The context that creates the object passes its creation flags (EPhysCreateFlags).
    explicit CPhysObjBase(int32_t create_flags = 0) : m_create_flags(create_flags) {}

    // 5: a contact that began (1) or ended (2) queues game event 3 or 4 for the owner's game
    // object, naming the other object's owner, while a game runs; other events are dropped.
    void OnEvent(const t_phys_event* event) override { QueueContactEvent(event); }
    // 8: the creation flags; objects of several bodies, helicopters and agents answer 0.
    virtual int32_t GetCreateFlags() { return m_create_flags; }
    // 9: a copy of the same kind, geometry and parameters in the target context → null here.
    virtual CPhysObjBase* Clone(CPhysSimCtx* /*target*/, CSceneObject* /*owner*/) { return nullptr; }
    // 10: a registered collision shape as geometry, dropping single-primitive geometry → 1.
    virtual int SetCDShape(CPhysCDShape* shape) = 0;
    // 11: the shape of slot 10, or null.
    virtual CPhysCDShape* GetCDShape() = 0;
    // 12-19: single-primitive geometry (results above).
    virtual int SetShapeOrientedBox(const Vec3* /*half*/, const Matrix44* /*local*/) { return 0; }
    virtual int SetShapeBox(const Vec3* /*half*/) { return 0; }
    virtual int SetShapeSphereAt(float /*radius*/, const Matrix44* /*local*/) { return 0; }
    virtual int SetShapeSphere(float /*radius*/) { return 0; }
    virtual int SetShapeCylinder(float /*radius*/, float /*height*/, float /*ignored*/) { return 0; }
    virtual int SetShapeConvexCylinder(float /*radius*/, float /*height*/) { return 0; }
    virtual int SetShapeCone4(float /*radius*/, float /*ignored*/, float /*height*/, float /*ignored2*/) { return 0; }
    virtual int SetShapeCone(float /*radius*/, float /*ignored*/, float /*height*/) { return 0; }
    // 20: world-aligned bounds of the geometry under the current transform.
    virtual void GetWorldBounds(Vec3* minimum, Vec3* maximum) = 0;
    // 21: places the object (a moved rigid body wakes) → 1.
    virtual int SetTM(const Matrix44* tm) = 0;
    // 22: the current world transform.
    virtual void GetTM(Matrix44* out) = 0;
    // 23: replaces the rotation part only.
    virtual void SetOrientation(const Matrix44* /*tm*/) {}
    // 24: the simulation reports a new transform: m_owner moves when the translation differs by
    // more than 0.001 or an axis turned (|dot| below 1 - 0.0000152304).
    virtual void ChangeTM(const Matrix44* tm) { WriteBackTM(tm); }
    // 25: two on/off switches of the rigid body's collision handling.
    virtual void SetContactSwitches(int /*first*/, int /*second*/) {}
    // 26: nonzero/zero answers: moved by the game, fixed.
    virtual void GetMotionState(int* /*moving*/, int* /*fixed*/) {}
    // 27, 28, 29: simulated or moved by the game; fixed.
    virtual void SetDynamic(int /*on*/) {}
    virtual int IsDynamic() { return 0; }
    virtual int IsFixed() { return 0; }
    // 30: sets a body flag (EPhysBodyFlag) → 1 for a known kind.
    virtual int SetBodyFlag(int /*kind*/, int /*on*/) { return 0; }
    // 31: 1 when the flag of that kind is set.
    virtual int GetBodyFlag(int /*kind*/) { return 0; }
    // 32-34: sleeping.
    virtual int IsAsleep() { return 0; }
    virtual void Sleep() {}
    virtual void Wake() {}
    // 35-38: mass and density in game units; -1 means none.
    virtual void SetMass(float /*mass*/) {}
    virtual float GetMass() { return -1.0f; }
    virtual void SetDensity(float /*density*/) {}
    virtual float GetDensity() { return -1.0f; }
    // 39-43: physical parameters; speed limits of 0 or less mean none; the shoot efficiency is the
    // share of a shot's impulse the body ignores.
    virtual void SetInertiaScale(float /*scale*/) {}
    virtual void SetFrictionElasticity(float /*friction*/, float /*elasticity*/) {}
    virtual void SetVelocityDamping(float /*linear*/, float /*angular*/) {}
    virtual void SetMaxVelocity(float /*linear*/, float /*angular*/) {}
    virtual void SetShootEfficiency(float /*efficiency*/) {}
    // 44: into or out of the simulation → 1 on success.
    virtual int EnablePhysics(int on) = 0;
    // 45: freezes (1) or unfreezes (0) the object in place → 1 on success.
    virtual int FreezePhysics(int /*freeze*/) { return 0; }
    // 46: whether the object takes part in the simulation.
    virtual int IsPhysicsEnabled() = 0;
    // 47, 48: one further switch of the rigid body, stored inverted.
    virtual void SetSwitch47(int /*on*/) {}
    virtual int GetSwitch47() { return 0; }
    // 49: magnitude x direction at the point (a shot scaled by 1 - shoot efficiency), then the
    // velocities clamped to the speed limits; game utilities pass extra = -1.
    virtual void ApplyImpulse(const Vec3* /*point*/, const Vec3* /*direction*/, float /*magnitude*/, float /*extra*/,
                              int /*shot*/) {}
    // 50: values for a ragdoll's body model.
    virtual void ApplyToModel(const Vec3* /*point*/, float /*a*/, float /*b*/, float /*c*/) {}
    // 51, 52: force and torque accumulators.
    virtual void AddForce(const Vec3* /*force*/) {}
    virtual void AddTorque(const Vec3* /*torque*/) {}
    // 53: either pointer may be null (that velocity stays); components within +-99999, no NaN.
    virtual void SetVelocity(const Vec3* /*linear*/, const Vec3* /*angular*/) {}
    // 54: the velocities; zeros here.
    virtual void GetVelocity(Vec3* linear, Vec3* angular)
    {
        *linear = Vec3{0.0f, 0.0f, 0.0f};
        *angular = Vec3{0.0f, 0.0f, 0.0f};
    }

    // The bodies of slots 5 and 24.
    void QueueContactEvent(const t_phys_event* event);
    void WriteBackTM(const Matrix44* tm);

    // The object's name, empty at construction.
    CSharedStr m_name;
    // The creation flags the context received for this object.
    int32_t m_create_flags = 0;
};

// A rigid body of the simulation. Registered as "CPhysObjRigid" (parent CPhysObjBase).
class CPhysObjRigid : public CPhysObjBase {
    CV_DECLARE_RTTI()

public:
    using CPhysObjBase::CPhysObjBase;

    int GetPhysType() override { return PHT_RIGID; }
    // 55: the plug-in's body ignores it.
    virtual void SetMassProperties(float* mass, float* inertia) = 0;
    // 56: the body's mass (game mass x 0.00001) and, when inertia is not null, its 3x3 inertia row
    // by row; nothing while there is no body.
    virtual void GetMassProperties(float* mass, float* inertia) = 0;

    // The category flag word (EPhysCategoryFlags).
    virtual uint32_t GetCategoryMask() = 0;
    // The body's world matrix (translation in elements 3, 7 and 11).
    virtual const Matrix44& GetWorldTM() = 0;
    // The bounding box of the body's shape in its own frame; a body without a shape is a broken
    // expectation.
    virtual void GetLocalAABB(Vec3* minimum, Vec3* maximum) = 0;
};

inline CRTTI CPhysObjPrimary::ms_rtti("CPhysObjPrimary", sizeof(CPhysObjPrimary), &CBaseObject::ms_rtti);
inline CRTTI CPhysObjBase::ms_rtti("CPhysObjBase", sizeof(CPhysObjBase), &CPhysObjPrimary::ms_rtti);
inline CRTTI CPhysObjRigid::ms_rtti("CPhysObjRigid", sizeof(CPhysObjRigid), &CPhysObjBase::ms_rtti);
