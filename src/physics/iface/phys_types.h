// The records and constants every physics interface shares: the collision primitives' kinds and
// contact record, the contact material, the kinds and flag words of physical objects, and the
// classes the interfaces name. Header-only, like the rest of physics/iface.
#pragma once

#include "collide/prim_types.h"
#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

#include <cstdint>

// The physics interfaces (this folder).
class CPhysicsSim;
class CPhysSimCtx;
class CPhysSimJoint;
class CPhysCDShape;
class CPhysCDShapeRigid;
class CPhysObjPrimary;
class CPhysObjBase;
class CPhysObjRigid;
class CPhysAgentProxy;
class CPhysAgentAI;
class CPhysAgentPlayer;
// Subsystems above the ones that include this folder; reached only through pointers here.
class CScene;
class CSceneObject;
class CMesh;
class CRendDevice;
struct t_trace_hit;

// The surface constants a contact joint reads (restitution and friction) beside the density.
struct t_contact_material {
    float density = 0.0f;
    float restitution = 0.0f;
    float friction = 0.0f;
};

// Kinds of physical object (CPhysObjPrimary::GetPhysType, CPhysSimCtx::CreatePhysObj).
enum EPhysType : int32_t {
    PHT_RIGID = 0,
    PHT_PLAYER = 2,
    PHT_RAGDOLL = 3,
    PHT_HELICOPTER = 4,
    PHT_CAR = 5,           // made of several bodies
    PHT_AGENT = 6,
    PHT_SCRIPTED = 7,      // scripted model or car; made of several bodies
    PHT_ROPE = 8,
    PHT_HELICOPTER_B = 10, // a second helicopter type the context creates
    PHT_ROCKET = 11,
};

// Creation flags (CPhysObjBase::GetCreateFlags): an object with either of bits 0-1 set is
// immovable, counted with the mass kImmovableMass by the impact callback.
enum EPhysCreateFlags : int32_t {
    PHCF_STATIC = 0x1,
    PHCF_FIXED = 0x2,
    PHCF_IMMOVABLE = PHCF_STATIC | PHCF_FIXED,
};
constexpr float kImmovableMass = 1e9f;

// Body flag kinds of CPhysObjBase::SetBodyFlag (4 and up are the physics scripts' keywords).
enum EPhysBodyFlag : int32_t {
    PHB_SWITCH_1 = 1,
    PHB_SWITCH_2 = 2,
    PHB_WALKABLE = 4,
    PHB_COLLIDE = 8,
    PHB_AVOID = 16,
    PHB_PUSH = 32,
};

// Flags of a rigid body's category mask (CPhysObjRigid::GetCategoryMask) that the camera fitting
// reads.
enum EPhysCategoryFlags : uint32_t {
    PHC_NO_CAMERA_A = 0x20,
    PHC_NO_CAMERA_B = 0x100,
};

// Codes of a physics event (CPhysObjPrimary::OnEvent).
enum EPhysEventCode : int32_t {
    PHE_CONTACT_BEGIN = 1,
    PHE_CONTACT_END = 2,
};

// Codes of the game events the physics queues for game objects.
enum EPhysGameEventCode : int32_t {
    PHGE_CONTACT_BEGIN = 3,
    PHGE_CONTACT_END = 4,
    PHGE_IMPACT = 23,
};

// The payload of those game events: the other object's owner as its scene-object handle; an
// impact adds 0, the largest approach speed of its contacts and the masses of objects A and B
// (CPhysSimCtx::GetObjectMass).
struct t_phys_game_event {
    int32_t other_slot = -1;
    uint32_t other_serial = 0;
    int32_t reserved = 0;
    float impulse = 0.0f;
    float mass_a = 0.0f;
    float mass_b = 0.0f;
};
