// The simulation context: the physical world of one scene. The scene's constructor asks the
// physics engine for one (CPhysicsSim::CreateSimCtx) and hands it the scene; the context owns the
// scene's physical objects and joints and steps them, and the game frame reaches it only through
// this interface. The physics plug-in's context derives from it; the base answers the queries
// with nothing (0, null), scale 1 and no motion.
//
// Lifecycle: created with the scene (SetScene), filled while the scene loads (CreatePhysObj,
// CreateJoint and the other creators), prepared (Prepare), stepped every frame (Step, StepTo),
// saved and restored with the game (SaveObjectStates, LoadObjectStates), deleted with the scene.
// Virtual slots keep their numbers (comments); the query operations after slot 31 are additions.
// The bodies of the state save and restore, the impact callback and PlayEffect are non-virtual
// members built in the physics library (see phys_obj.h). Libraries built before it do not call
// these four slots (the scene reaches 2 and 3 through its state hooks, scene_imports.h): gcc's
// speculative devirtualization would bind such a call to the inline body, and so the program to
// the physics library.
#pragma once

#include "core/core_imports.h"
#include "foundation/kernel/assert.h"
#include "foundation/object/base_object.h"
#include "foundation/rtti/rtti.h"
#include "physics/iface/phys_obj.h"
#include "physics/iface/phys_types.h"

#include <cstddef>
#include <cstdint>

class CIStream;
class COStream;

// One hit of a ray query (six words in the 32-bit design; the primitive and body pointers are
// pointer-wide here).
struct t_phys_ray_hit {
    float fraction = 1.0f;   // along the ray; a fresh slot holds 1
    float normal[3] = {};    // not of unit length; written only when the query asks for it
    const int32_t* primitive = nullptr;  // the code word of the hit primitive in the body's shape records
    CPhysObjBase* body = nullptr;
};

// A ray trace: from start to end; on a hit *out_fraction takes the nearest hit as a fraction of
// the ray. Traces that collect hits write them into hits (hit_limit records) or hand each to the
// callback, through CPhysSimCtx::AcceptTraceHit.
struct t_phys_ray_query {
    static constexpr uint32_t kCollectHits = 0x80;  // flags: every hit goes through AcceptTraceHit

    Vec3 start;
    Vec3 end;
    uint32_t flags = 1;
    float* out_fraction = nullptr;
    float radius = -1.0f;        // thick ray; -1 for a thin one
    uint32_t group_mask = 0;     // categories the ray tests; 0 all
    t_phys_ray_hit* hits = nullptr;
    mutable int32_t hit_count = 0;  // hits accepted so far
    int32_t hit_limit = 1;       // the most hits to accept
    int32_t (*callback)(const t_phys_ray_query* query) = nullptr;  // consumes each hit in place of the array
    void* callback_data = nullptr;  // free for the callback
    // Working fields of the trace, written through the const query it is given.
    mutable t_phys_ray_hit* hit_cursor = nullptr;  // the slot being filled
    mutable Vec3 local_start;    // the segment in the frame of the body being cast against
    mutable Vec3 local_end;
    mutable Vec3 local_dir;      // local_end - local_start
    mutable Vec3 world_dir;      // end - start
    mutable Vec3 search_end;     // the thick search's end, pulled in to the nearest hit
    mutable CPhysObjBase* current_body = nullptr;  // recorded into each hit
};

// An overlap query with a primitive (the camera fitting passes an oriented box with flags 0x203);
// *out_result takes the result index, -1 when nothing overlaps.
struct t_phys_prim_query {
    const t_cd_primitive* primitive = nullptr;
    uint32_t flags = 0x203;
    int32_t* out_result = nullptr;
    uint32_t mask = 0;            // categories the query tests; 0 all
    int32_t max_contacts = 0;     // the most contacts to gather; 0 no limit
};

// Where a walk over a query result stands: the result, its body and the body's primitive.
struct t_phys_query_cursor {
    int32_t result = -1;
    int32_t body = -1;
    int32_t prim = -1;
};

// A joint between two physical objects, made and deleted by its context.
class CPhysSimJoint {
public:
    virtual ~CPhysSimJoint() = default;
    // The kind the context created it with.
    virtual int GetJointType() = 0;
    // Object 0 or 1 of the joint; null for none.
    virtual CPhysObjBase* GetBody(int index) = 0;
};

// Registered as "CPhysSimCtx" (parent CBaseObject).
class CPhysSimCtx : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // One contact of a set: the primitives' contact record, then the approach speed along the
    // normal (written by the plug-in) and the two bodies' velocities at the contact.
    struct t_contact_entry {
        CollisionContact contact;
        float m_approach_speed = 0.0f;
        Vec3 velocity_a;
        Vec3 velocity_b;
    };
    // The contacts of one pair of objects that touched in a step.
    struct t_contact_set {
        CPhysObjBase* m_obj_a = nullptr;   // whose owners and masses are reported
        CPhysObjBase* m_obj_b = nullptr;
        CPhysObjBase* m_body_a = nullptr;  // whose bodies carried the contacts
        CPhysObjBase* m_body_b = nullptr;
        const t_contact_entry* m_contacts = nullptr;
        int32_t m_count = 0;
    };
    // An effect request of PlayEffect.
    struct t_effect_request {
        CSceneObject* object = nullptr;
        int32_t kind = 0;  // 0 breaking glass, 1 pistol, 2 rifle, 3 shotgun shell
        Vec3 position;
    };

    // The core the context asks for the current game and the impact-effects handler (the plug-in
    // passes no scene; SetScene gives it later).
    explicit CPhysSimCtx(CEngineCore* core = nullptr, CScene* scene = nullptr) : m_scene(scene), m_core(core) {}

    // 1: the scene this context simulates.
    virtual void SetScene(CScene* scene) { m_scene = scene; }
    // 2: restores the states of the scene's physical objects: "{", a number, the context's members,
    // then (name, size, raw bytes) per object up to "}" → 1; 0 on a malformed stream. A name that
    // is not a physical scene object, or a size that is not the object's, is reported and skipped;
    // a block the object refuses (LoadState 0) is reported and the object keeps its state.
    virtual int LoadObjectStates(CIStream* stream, void* context) { return RestoreObjectStates(stream, context); }
    // 3: saves them: "{", 1, the members, (name, size, bytes) for every scene object whose physical
    // object has a state, "}" → 1; 0 when the members cannot be written.
    virtual int SaveObjectStates(COStream* stream, void* context) { return WriteObjectStates(stream, context); }
    // 4: one step of dt seconds; *stepped (when not null) takes the number of steps made.
    virtual int Step(float dt, int* stepped) = 0;
    // 5: steps up to simulation time t; a context at or past it writes 0 steps → 1.
    virtual int StepTo(float t, int* stepped) = 0;
    // 6, 7: the time scale the context steps with.
    virtual void SetTimeScale(float /*scale*/) {}
    virtual float GetTimeScale() { return 1.0f; }
    // 8: the current simulation time.
    virtual float GetTime() = 0;
    // 9: prepares the context after the scene loaded → 1 on success.
    virtual int Prepare() { return 0; }
    // 10-14: hooks; 11 the gravity vector, 13 the environment's two values.
    virtual void Hook10() {}
    virtual void SetGravity(const Vec3* /*gravity*/) {}
    virtual void Hook12(int /*value*/) {}
    virtual void SetEnvironment(float /*a*/, float /*b*/) {}
    virtual void Hook14(int /*a*/, int /*b*/) {}
    // 15: a ray or segment query against the physical world → nonzero on a hit.
    virtual int TraceQuery(t_trace_query* /*query*/) { return 0; }
    // 16: the statistics text into the buffer (size bytes, terminated) → 1; empty and 0 here.
    virtual int GetInfoText(char* buffer, size_t size)
    {
        if (size)
            buffer[0] = '\0';
        return 0;
    }
    // 17: work on the objects around a point.
    virtual int RadialQuery(const Vec3* /*centre*/, float /*radius*/, float /*value*/, int /*ignored*/, int /*flag*/)
    {
        return 0;
    }
    // 18: a new object of a type (EPhysType) with its creation flags; null here.
    virtual CPhysObjBase* CreatePhysObj(int /*type*/, int /*flags*/) { return nullptr; }
    // 19: a joint of a kind between two objects; null here.
    virtual CPhysSimJoint* CreateJoint(int /*kind*/, CPhysObjBase* /*a*/, CPhysObjBase* /*b*/) { return nullptr; }
    // 20-25: objects set up from a scene object (ragdoll, scripted model, car, rocket) and the
    // movers (a CPhysAgentAI, a CPhysAgentPlayer); null here or on failure.
    virtual CPhysObjBase* CreateRagdoll(CSceneObject* /*object*/) { return nullptr; }
    virtual CPhysObjBase* CreateScriptedModel(CSceneObject* /*object*/) { return nullptr; }
    virtual CPhysObjBase* CreateCar(CSceneObject* /*object*/) { return nullptr; }
    virtual CPhysObjBase* CreateAgentMover() { return nullptr; }
    virtual CPhysObjBase* CreatePlayerMover() { return nullptr; }
    virtual CPhysObjBase* CreateRocket(CSceneObject* /*object*/) { return nullptr; }
    // 26: removes the object from the simulation and deletes it → 1; a context that made no
    // object is asked a broken expectation.
    virtual int DestroyPhysObj(CPhysObjBase* /*object*/)
    {
        AssertFailed("physics/iface/phys_ctx", __LINE__);
        return 0;
    }
    // 27: deletes the joint → 1; as slot 26 here.
    virtual int DestroyJoint(CPhysSimJoint* /*joint*/)
    {
        AssertFailed("physics/iface/phys_ctx", __LINE__);
        return 0;
    }
    // 28: the plug-in answers 0.
    virtual int Hook28(int a, int b) = 0;
    // 29: turns a contact set into impact events (code 23 for the game object of each owner, while
    // a game runs and the largest approach speed is above 0) and hands the contacts to the core's
    // impact-effects handler → 1.
    virtual int ImpactCallback(const t_contact_set* set) { return ReportImpacts(set); }
    // 30: the largest velocity change a contact's impulse gives either body; 0 here.
    virtual float GetImpactSpeed(const t_contact_set* /*set*/) { return 0.0f; }
    // 31: forwards a request naming a scene object to the core's impact-effects handler → 1.
    virtual int PlayEffect(const t_effect_request* request) { return ForwardEffect(request); }

    // Nonzero on a hit, the fraction then written.
    virtual int TraceRay(const t_phys_ray_query& /*query*/) { return 0; }
    // Nonzero on success.
    virtual int QueryPrimitive(const t_phys_prim_query& /*query*/) { return 0; }
    // Frees a result index that QueryPrimitive handed out.
    virtual void ReleaseQuery(int32_t /*result*/) {}
    // The first and next overlapping body of the result, null past the last.
    virtual CPhysObjRigid* FirstQueryResult(int32_t /*result*/, t_phys_query_cursor* /*cursor*/) { return nullptr; }
    virtual CPhysObjRigid* NextQueryResult(t_phys_query_cursor* /*cursor*/) { return nullptr; }
    // The first and next overlapping primitive of the cursor's body, in the shape's own frame;
    // null past the last.
    virtual const t_cd_primitive* FirstResultPrim(t_phys_query_cursor* /*cursor*/) { return nullptr; }
    virtual const t_cd_primitive* NextResultPrim(t_phys_query_cursor* /*cursor*/) { return nullptr; }

    // The mass the impact callback reports: -1 for an object that is not a physical object,
    // kImmovableMass for an immovable one, else its GetMass().
    static float GetObjectMass(CBaseObject* object)
    {
        if (!object || !IsKindOfClass(object->GetRTTI(), "CPhysObjBase"))
            return -1.0f;
        auto* phys = static_cast<CPhysObjBase*>(object);
        if (phys->GetCreateFlags() & PHCF_IMMOVABLE)
            return kImmovableMass;
        return phys->GetMass();
    }
    // Takes the hit in the query's current slot: with a callback, hands it over (the slot is used
    // again) and answers the callback's result; without, moves to the next slot → 1. Answers 0
    // once the hit limit is reached (the trace stops).
    static int32_t AcceptTraceHit(const t_phys_ray_query* query)
    {
        if (query->hit_count >= query->hit_limit)
            return 0;
        if (query->callback) {
            const int32_t result = query->callback(query);
            if (++query->hit_count >= query->hit_limit)
                return 0;
            query->hit_cursor->fraction = 1.0f;
            return result;
        }
        if (++query->hit_count >= query->hit_limit)
            return 0;
        ++query->hit_cursor;
        query->hit_cursor->fraction = 1.0f;
        return 1;
    }

    // The bodies of slots 2, 3, 29 and 31.
    int RestoreObjectStates(CIStream* stream, void* context);
    int WriteObjectStates(COStream* stream, void* context);
    int ReportImpacts(const t_contact_set* set);
    int ForwardEffect(const t_effect_request* request);

protected:
    CScene* m_scene = nullptr;
    CEngineCore* m_core = nullptr;
};

inline CRTTI CPhysSimCtx::ms_rtti("CPhysSimCtx", sizeof(CPhysSimCtx), &CBaseObject::ms_rtti);
static_assert(sizeof(CPhysSimCtx::t_contact_entry) == 56, "a contact entry is fourteen packed floats");

// Queries built on a context's primitive query.
class CPhysQueryHelper {
public:
    // 1 when a sphere at the position touches no body of category 1 (at most 10 contacts asked);
    // else 0, the query released.
    static int IsSphereFree(CPhysSimCtx* ctx, const Vec3& position, float radius)
    {
        t_cd_primitive sphere;
        sphere.kind = PRIM_SPHERE;
        sphere.v[0] = position.x;
        sphere.v[1] = position.y;
        sphere.v[2] = position.z;
        sphere.v[3] = radius;
        int32_t result = -1;
        t_phys_prim_query query;
        query.primitive = &sphere;
        query.flags = 0x245;
        query.out_result = &result;
        query.mask = 1;
        query.max_contacts = 10;
        if (!ctx->QueryPrimitive(query) || result < 0)
            return 1;
        ctx->ReleaseQuery(result);
        return 0;
    }
};
