// CQuorvSimCtx: the plug-in's simulation context, one per scene. It makes and destroys the
// scene's physics objects (rigid bodies here; the composite objects of characters, vehicles and
// ropes come with their own work), joints and physics particle systems; keeps the lists of bodies
// and step listeners in one shared pool; owns the subdivision records and grids, the physics
// core's manager, the key-framer and a second recorder; builds the two constraint bodies whose
// walls keep agents ("NAVIGATION_CONSTR") and the player ("PLAYER_CONSTR") in; holds the solver
// settings, exposed by name; and keeps the simulation clock.
//
// Lifecycle: made by the plug-in's engine (CQuorvPhysicsEngine::CreateSimCtx) for a scene, which
// owns it; the defaults are written, then "quorv_sim_ctx.script" is set on its script part, which
// may change them. Prepare runs once the scene is loaded (constraints, grids, clock); the game
// steps it every frame; the scene deletes it. Destruction removes the constraints, destroys the
// bodies and particle systems still registered, releases the grids, the key-framers and the
// physics manager.
//
// The object has two parts: the CPhysSimCtx part (the scene's interface; the member table's
// offsets are this part's) and a CScriptObject part (flag 1) that carries the script. The class
// registers both ("CQuorvSimCtx", parent CPhysSimCtx, the script part a secondary base); either
// part deletes the whole object. The settings are reached by the path "phys", "core", name.
// Main thread only.
#pragma once

#include "foundation/util/hyper_list.h"
#include "quorv/agent/quorv_path_node.h"
#include "physics/core/ph_manager.h"
#include "physics/iface/phys_ctx.h"
#include "quorv/sim/quorv_colcache.h"
#include "quorv/sim/quorv_collision_job.h"
#include "quorv/sim/quorv_grid_cells.h"
#include "quorv/sim/quorv_subdiv_entry.h"
#include "render/debugdraw.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <memory>

class CIStream;
class CQuorvCDShapeRigid;
class CQuorvJoint;
class CQuorvKeyFramer;
class CQuorvParticleSystem;
class CQuorvPhysicsEngine;
class CQuorvRBody;
class CRendDevice;
class CSceneObject;
class CSpatialGrid3D;
class IQuorvStepListener;

class CQuorvSimCtx : public CPhysSimCtx, public CScriptObject {
    CV_DECLARE_RTTI()

public:
    // A list of the shared pool: its head, the pool and its count.
    using t_list = CHyperListHandle<uintptr_t>;
    // One entry of the step profile: time-stamp ticks when started, ticks accumulated.
    struct t_timing_entry {
        uint64_t start;
        uint64_t total;
    };
    static constexpr int kTimingEntries = 27;
    // The physics sections of the step profile: the whole physics phase of a sub-step, then the
    // parts of the physics step ("jointtable" is not measured).
    enum : int {
        kTimePhysics = 19,
        kTimeStart = 20,
        kTimeWakeup = 21,
        kTimeJointTable = 22,
        kTimeContacts = 23,
        kTimeSolver = 24,
        kTimeEnd = 25,
    };
    // What the glass reports when it breaks: its node and the contact that broke it (null: a shot
    // or an explosion).
    struct t_break_record {
        CSceneObject* node = nullptr;
        const CollisionContact* contact = nullptr;
    };

    static constexpr const char* kScript = "quorv_sim_ctx.script";
    static constexpr float kConstraintHeight = 20.0f;
    static constexpr int kNavigationConstraintFlags = 2;
    static constexpr int kPlayerConstraintFlags = 4;
    // A static node whose squared half diagonal exceeds this is entered into the static grid as
    // its two children.
    static constexpr float kStaticSubdivSplitLimit = 1200.0f;

    // The engine makes the constraints' shapes; without one given, the core's quorv engine (none:
    // no constraints).
    explicit CQuorvSimCtx(CEngineCore* core, CQuorvPhysicsEngine* engine = nullptr);
    ~CQuorvSimCtx() override;
    CQuorvSimCtx(const CQuorvSimCtx&) = delete;
    CQuorvSimCtx& operator=(const CQuorvSimCtx&) = delete;

    // ---- CPhysSimCtx slots ----
    // The broad phase's debug keys, then Advance (dt, 0, stepped).
    int Step(float dt, int* stepped) override;
    // No step when m_time is at or beyond t (*stepped = 0) → 1; else the debug keys and Advance by
    // the difference.
    int StepTo(float t, int* stepped) override;
    // Stored; outside (0, 1] also logged ("TimeScale not in (0,1> interval - expect problems !").
    void SetTimeScale(float scale) override;
    float GetTimeScale() override { return m_timeScale; }
    float GetTime() override { return m_time; }
    // BuildConstraints (asserted), the static then the moving-body grid, the contact pool
    // reserved (ReserveContactsForBodies), ResetClock, prepared → both builds and-ed.
    int Prepare() override;
    // The physics core's contact pool made ready for kReservedContactsPerBody contacts of every
    // body with a physics-core body, so that the steps where a scene's bodies first land do not
    // grow it (a box resting on a face holds four).
    void ReserveContactsForBodies();
    static constexpr int32_t kReservedContactsPerBody = 4;
    // Type 0: a CQuorvRBody listed in m_allBodies; the low three bits of flags choose its flags
    // (1: 0x2321, 2: 0x11, 4: 0x18321, each with category 1; bit 0x8 adds 0x2000000); other
    // values leave it without flags. Type 2: a player mover (CQuorvPlayerMover, without bodies
    // until its Init). Type 3: a ragdoll (not built: InitFromModel). Type 6: an agent mover
    // (CQuorvInterface_Agent, disabled, flags ignored). Types 5 and 7: an empty car and scripted
    // model. Types 4 and 10: a helicopter (not attached); type 11: a rocket (not made ready). Type
    // 8: a rope of capsule bodies (CQuorvRopeEx, empty until its Init) with its two step records
    // listed. The other types come with their objects: null.
    CPhysObjBase* CreatePhysObj(int type, int flags) override;
    // Type 1: a rope (CQuorvJointRope) attached to a and b (rigid bodies; another object counts
    // as none), also when the attachment failed; other types null.
    CPhysSimJoint* CreateJoint(int type, CPhysObjBase* a, CPhysObjBase* b) override;
    // A new CQuorvJoint of this context without a joint (kind 0), owned by the caller.
    CQuorvJoint* CreateJointObject();
    // A rigid body leaves the collision cache, the key-framer, the static grid (group 1), the
    // active list and the physics core (flags 0) and its list, then is deleted → 1; another
    // object is deleted → 1; 0 for null or a body of another context.
    int DestroyPhysObj(CPhysObjBase* object) override;
    // Deletes the joint (null ignored) → 1.
    int DestroyJoint(CPhysSimJoint* joint) override;
    int Hook28(int, int) override { return 0; }
    // 17: every body of group 2 near the centre pushed away from it once per overlapping primitive,
    // by S x (1 - d² / R²) at the primitive's point (0.45 of it on a soft body, none with skip_soft),
    // unless static geometry stands between → 1. Primitives without a point of their own get none.
    int RadialQuery(const Vec3* centre, float radius, float strength, int unused, int skip_soft) override;
    // 20: a ragdoll (type 3) built on the object, an animated model, at its local matrix; null (the
    // ragdoll destroyed) when it cannot be built.
    CPhysObjBase* CreateRagdoll(CSceneObject* object) override;

    // 21: a scripted model (type 7) of the object, an animated model, loaded from its physics
    // script; null (the object destroyed) when the object is no model or the script does not load.
    CPhysObjBase* CreateScriptedModel(CSceneObject* object) override;
    // 22: the same for a car (type 5), whose script holds its "car" block.
    CPhysObjBase* CreateCar(CSceneObject* object) override;
    // 25: a rocket (type 11) made ready on the object (null: at the origin); its Init always
    // answers 1, so the rocket is kept even when it could not be enabled.
    CPhysObjBase* CreateRocket(CSceneObject* object) override;
    // The core this context was made for (null in a context without one).
    CEngineCore* GetCore() const { return m_core; }

    // ---- the context's own creators (null until their objects come) ----
    virtual CPhysObjBase* CreateCarFromStream(CSceneObject* object, CIStream* stream);
    // A helicopter (type 10) attached to the object, an animated model with a rotor bone; null
    // (the helicopter destroyed) when it cannot be attached.
    virtual CPhysObjBase* CreateHelicopterFor(CSceneObject* object);
    // CreateScriptedModel from an open stream whose next token is the script's opening brace.
    virtual CPhysObjBase* CreateScriptedModelFromStream(CSceneObject* object, CIStream* stream);
    // CreatePhysObj(PHT_ROPE, 0).
    virtual CPhysObjBase* CreateRopeEx();

    // ---- constraints ----
    // A body (group 1, category 2) whose shape holds walls of `height` and flags word `flags`: the
    // navigation graph's edges (obj, a CNavigGraph: from each edge's source node to its target; a
    // graph without edges gives null at once), the edges of the scene's waypoint sets named
    // "NAVIGATION_CONSTR..." and the footprints of the active group-1 bodies whose category lacks
    // QBC_NO_OUTLINE; null (the shape deleted) without walls.
    virtual CQuorvRBody* BuildNavigationConstraint(CSceneObject* obj, float height, int flags);
    // The same from the edges of the waypoint sets named "PLAYER_CONSTR..." only, category 4.
    virtual CQuorvRBody* BuildPlayerConstraint(float height, int flags);
    // RemoveConstraints, BuildConstraints, and when prepared each constraint body into the static
    // grid → 1.
    virtual int RebuildConstraints();
    // RemoveConstraints, then both bodies with height 20 and flags 2 and 4 → 1.
    virtual int BuildConstraints();
    // Each constraint body leaves the static grid and is destroyed with its shape.
    virtual void RemoveConstraints();
    CQuorvRBody* GetNavigationConstraint() const { return m_navigationConstraint; }
    CQuorvRBody* GetPlayerConstraint() const { return m_playerConstraint; }
    int IsPrepared() const { return m_prepared; }

    // ---- bodies ----
    // The body flags word of a body.
    uint32_t GetBodyFlags(const CQuorvRBody* body) const;
    // The context's rule for a new flags word: the active list follows QBF_ENABLED, the moving-body
    // entry goes when the body leaves groups 2 and 3 or is disabled, the physics core's body
    // exists while QBF_ENABLED and QBF_PHYSICS are both set (inconsistent entries are asserted).
    void SetBodyFlags(CQuorvRBody* body, uint32_t flags);
    // Walks of m_allBodies and m_activeBodies: the first element (its following entry into
    // *cursor), then the one at *cursor; null past the last. The element just answered may be
    // removed before the next call.
    CQuorvRBody* GetFirstBody(int32_t* cursor);
    CQuorvRBody* GetNextBody(int32_t* cursor);
    int32_t GetBodyCount() const { return m_allBodies.GetSize(); }
    CQuorvRBody* GetFirstActiveBody(int32_t* cursor);
    CQuorvRBody* GetNextActiveBody(int32_t* cursor);
    int32_t GetActiveBodyCount() const { return m_activeBodies.GetSize(); }
    // The rigid body behind a scene object's physics object: type 0 itself, types 5 and 7 the model
    // interface's body of the part; else null.
    CQuorvRBody* FindBodyOfObject(CSceneObject* object, int part);

    // ---- bodies that follow scene objects: a body is linked when its owner scene object carries
    // SCENE_OBJECT_SELECTED (0x2) in its system flags ----
    // Every body set moving.
    virtual void ActivateAllBodies();
    // Every linked body set moving.
    virtual void ActivateLinkedBodies();
    // Every linked and enabled body put at its scene object's world placement (ignored while the
    // body writes back), not moving, its physics-core body's motion zeroed and asleep.
    virtual void SyncLinkedBodies();

    // ---- step listeners (IQuorvStepListener) ----
    // Add: 0 when the listener is listed already (m_list_entry not -1); remove: 0 when it is not.
    int AddPreStepUpdater(IQuorvStepListener* listener) { return AddListener(m_preStepListeners, listener); }
    int RemovePreStepUpdater(IQuorvStepListener* listener) { return RemoveListener(m_preStepListeners, listener); }
    int AddPrePhysicsUpdater(IQuorvStepListener* listener) { return AddListener(m_prePhysicsListeners, listener); }
    int RemovePrePhysicsUpdater(IQuorvStepListener* listener) { return RemoveListener(m_prePhysicsListeners, listener); }
    int AddPostStepUpdater(IQuorvStepListener* listener) { return AddListener(m_postStepListeners, listener); }
    int RemovePostStepUpdater(IQuorvStepListener* listener) { return RemoveListener(m_postStepListeners, listener); }
    int32_t GetPreStepUpdaterCount() const { return m_preStepListeners.GetSize(); }
    int32_t GetPrePhysicsUpdaterCount() const { return m_prePhysicsListeners.GetSize(); }
    int32_t GetPostStepUpdaterCount() const { return m_postStepListeners.GetSize(); }

    // ---- physics particle systems ----
    // A new system listed and counted, given the timing block; null when none can be made.
    CQuorvParticleSystem* CreateParticleSystem();
    // Deletes and unlists a listed system; nothing for another. A walk over the systems keeps the
    // next one to visit in the list head's cursor (t_list::IterBegin, IterNext), which a removal
    // of that system moves on: a system may remove itself or another during the walk.
    void RemoveParticleSystem(CQuorvParticleSystem* system);
    int32_t GetParticleSystemCount() const { return m_particleSystems.GetSize(); }
    // The glass broke: the current game's OnBreakReport (node, contact); without a game a Status
    // line naming the node → 1.
    int ReportBreak(const t_break_record* record);

    // ---- clock (the sub-steps are the simulation step's, below) ----
    void ResetClock() { m_time = m_simTime = 0.0f; }
    float* GetFps() { return &fps; }
    // Simulated time not yet covered by real time: in [0, h] after an Advance; movers interpolate
    // with it.
    float GetTimeAhead() const { return m_simTime - m_time; }
    // The current game's time (CGameIface::GetGameTime of the core's current game, whether its
    // simulation runs or not); without a core or a game the real time fed to the clock. The write-back interpolates rendered positions to it.
    float GetGameClock() const;

    // ---- the subdivision: the static grid (cells of 20 units over the static bodies' x and z
    // range and the scene's y range; the shape nodes of every group-1 body, nodes whose squared
    // half diagonal exceeds the split limit entered as their children) and the moving-body grid
    // (cells of 70 units over the scene's box; one entry per moving body, its swept box). Both
    // need the scene's box (the context's scene, else the core's current one): without it they
    // log an Error and are not built. Cells hold indexes into m_recordPool. ----
    // A record of the body and node in the moving-body (isStatic 0, the swept box over dt, its
    // index into the body's gridLink) or the static grid (the node's world box, half extents at
    // least 0.001, in the cells it overlaps) → 1; 0 without that grid (no record made) or when
    // the body holds a moving record already.
    virtual int AddToSubdiv(CQuorvRBody* body, const int32_t* node, int isStatic, float dt);
    // The body's moving-body record re-boxed over dt → 1; 0 without a record or grid.
    virtual int UpdateDynamicSubdiv(CQuorvRBody* body, float dt);
    // The body's moving-body record removed (gridLink -1) → 1; 0 without one.
    virtual int RemoveFromDynamicSubdiv(CQuorvRBody* body);
    // Every static record of the body removed → 1; 0 without a static grid.
    virtual int RemoveFromStaticSubdiv(CQuorvRBody* body);
    // Discards the static grid and builds it anew → 1; 0 (no grid) without a static body or the
    // scene's box, or when a static body has no shape.
    virtual int BuildStaticSubdiv();
    virtual void DestroyStaticSubdiv();
    virtual int RebuildStaticSubdiv() { return BuildStaticSubdiv(); }
    virtual float GetStaticSubdivSplitLimit() const { return kStaticSubdivSplitLimit; }
    // An empty moving-body grid → 1; 0 (no grid) without the scene's box.
    virtual int BuildDynamicSubdiv();
    // The grid and its records go; every body's gridLink is reset.
    virtual void DestroyDynamicSubdiv();

    // ---- world ray tracing ----
    // The world trace (flags: 0x1 static grid, 0x2 / 0x4 moving-body grid, 0x8 any hit, 0x20
    // thick with radius, 0x40 group filter with group_mask, 0x80 all hits up to hit_limit,
    // 0x10000 the final hit's normal): its hits go to query.hits (the nearest or first one in
    // hits[0], every one in the all-hits mode) or, without records, to a slot of its own;
    // *out_fraction takes the nearest fraction (not written when a callback took the hits) → 1
    // when a hit was taken or the limit reached;
    // 0 with an Error for the all-hits mode without records or callback.
    // The walk marks entries with m_visitStamp: not reentrant from a hit callback.
    int TraceRay(const t_phys_ray_query& query) override;
    // 15: the engine's trace on TraceRay (flags 0x4 any hit, 0x80 all hits up to capacity,
    // 0x400000 thick with radius, 0x10000000 static bodies of group 0x10000, 0x20000000 and
    // 0x40000000 moving bodies; without 0x10000000 group 1 only): each hit's point, the shape's
    // triangle and tag with sub_part 0 (-1 all three without a shape), the owner and the body;
    // an any-hit trace writes no record → 1 on a hit (all hits: count taken, 1 when above 0).
    int TraceQuery(t_trace_query* query) override;
    // The fraction of start-end at the nearest hit of the body's primitives below node, in
    // [0, 1), or -1 for none.
    float TraceRayBody(CQuorvRBody* body, const int32_t* node, const Vec3& start, const Vec3& end);

    // ---- debug drawing (colours 0xRRGGBB) ----
    // The context's state on the device (null: the default debug device) by flag bits: 0x2 the
    // static entries' oriented boxes and 0x4 the cells holding them; 0x20 or 0x200 the moving
    // entries' boxes and motion spheres; 0x1000 the cached pairs' links; 0x4000 the physics core's
    // contacts; 0x2000 the cached contact points; 0x8000 / 0x10000 the boxes of inactive / active
    // dynamic bodies; 0x20000 the bodies' mass markers; 0x10 / 0x100 the shapes of group-2 /
    // group-3 bodies (drawn with states); always the particle systems. entry: -1 every entry, else
    // only the entry at that position of the list drawn. Entries met by the last query (stamp =
    // m_visitStamp) are drawn in 0xffa000, the others in 0xffff00.
    virtual void DebugDraw(CRendDevice* device, uint32_t flags, const t_gui_draw_state* states, int32_t entry);
    // A new visit stamp; with selector bit 0x1 every static entry once whose query mask meets mask
    // has its body draw the entry's node as lines through callback → 1.
    virtual int DrawSubdivEntries(uint32_t selector, uint32_t mask, GuiLineCallback callback, void* user);

    // ---- primitive queries: the bodies that touch a world-space primitive. Candidates come from
    // the grids' cells within the primitive's world box, each entry looked at once per query (its
    // stamp); they are filtered by category and group, kept when their box meets the query box and,
    // on request, tested by the narrow phase. The results are a list of the collision cache, one
    // entry per subdivision record found (the body and the record's node), holding in overlap and
    // contact mode the touching primitive pairs (no first record; the body's record second) and in
    // contact mode the contacts (world space, normals from the body towards the primitive). They
    // stay until released. Not reentrant: no query inside a query or the narrow phase. ----
    enum : uint32_t {
        QUERY_GROUP1 = 0x1,       // the static grid: bodies of group 1
        QUERY_GROUP2 = 0x2,       // the moving-body grid: bodies of group 2
        QUERY_GROUP3 = 0x4,       // the moving-body grid: bodies of group 3
        QUERY_USE_MASK = 0x40,    // a body's category flags must share a bit with the mask
        QUERY_OVERLAP = 0x200,    // primitives tested for overlap
        QUERY_CONTACTS = 0x400,   // contacts generated (ignored with QUERY_OVERLAP)
        QUERY_FIRST_HIT = 0x800,  // stop at the first body found (its results released)
    };
    // The search with the query's primitive (kind word and floats), flags and mask; the handle
    // goes to *out_result (none given: the results are released at once) → 1 when a body was
    // found. With QUERY_FIRST_HIT the results are released and the handle is -1. 0 with handle
    // -1 when nothing was found, for a kind without a world box (PrimitiveWorldBox) and without a
    // primitive. max_contacts is not read.
    int QueryPrimitive(const t_phys_prim_query& query) override;
    // The same search on a primitive given as kind and floats; *handle takes the result list.
    int QueryPrimitive(int32_t kind, const float* prim, uint32_t flags, uint32_t mask, int32_t* handle);
    // Releases the result list of a handle (-1 ignored). Each handle is released once.
    void ReleaseQuery(int32_t handle) override;
    // Releases the query's results and sets its handle to -1 (nothing for a null query or handle).
    void ReleaseQuery(const t_phys_prim_query* query);
    // The bodies of a result list in list order (entries whose body is gone are passed over); null
    // past the last.
    CPhysObjRigid* FirstQueryResult(int32_t handle, t_phys_query_cursor* cursor) override;
    CPhysObjRigid* NextQueryResult(t_phys_query_cursor* cursor) override;
    // The touching records of the cursor's body, each copied as kind and floats in its shape's
    // frame into one record the context keeps (valid until the next call); null past the last,
    // and at once for a result found by boxes alone.
    const t_cd_primitive* FirstResultPrim(t_phys_query_cursor* cursor) override;
    const t_cd_primitive* NextResultPrim(t_phys_query_cursor* cursor) override;

    // ---- contact planes of physics particles: up to four planes n . x + d = 0 from the bodies
    // near one particle, against which the particle system constrains it ----
    struct t_contact_plane {
        Vec3 normal;          // unit, out of the body
        float offset = 0.0f;  // d
    };
    static constexpr int kMaxContactPlanes = 4;
    // The particle flag bits the gathering reads and writes.
    static constexpr uint32_t kParticleNeverTouched = 0x10000;  // never reports touches
    static constexpr uint32_t kParticleTouched = 0x20000;       // touched since last read
    // The planes of the contacts of a sphere at previous (radius |current - previous| + radius)
    // with the bodies of groups 1 and 2 whose category meets 1 (0x31 with widerMask): per contact
    // (c, n) of depth p, the plane (n, -(n . c) - radius - velocityFactor (n . v)) with v the body's
    // velocity at c, kept by KeepContactPlane. With planes, kParticleTouched is set in *flags
    // unless kParticleNeverTouched is → 1; 0 without planes (*count = 0).
    int GatherContactPlanes(const Vec3& previous, const Vec3& current, float radius, float velocityFactor,
                            int widerMask, uint32_t* flags, t_contact_plane* planes, int32_t* count);
    // Fewer than four planes held: the plane is appended with its depth; else it replaces the
    // first held plane shallower than it, or is dropped when none is.
    static void KeepContactPlane(t_contact_plane* planes, float* depths, int32_t* count, const t_contact_plane& plane,
                                 float depth);
    // The touched bit of a particle's flag word, cleared → its old value (0 or 1).
    static int TestAndClearTouched(uint32_t* flags);

    t_cd_primitive m_resultPrim;  // the record FirstResultPrim / NextResultPrim answer

    // ---- the collision cache ----
    CQuorvColCache* GetColCache() const { return m_colCache.get(); }
    // The contact into the cache's pair of A and B (opened when missing; the normal as seen from
    // A; the key names the contact from step to step, 0 none) → 1; 0 for a missing body.
    int AddBodyContact(CQuorvRBody* a, CQuorvRBody* b, const CollisionContact& contact, uint32_t key = 0)
    {
        return m_colCache->AddBodyContact(a, b, contact, key);
    }

    // ---- the narrow phase (each → 1; a 0 from a descent is passed up, none is produced) ----
    // One pair from the broad phase: filtered, opened in the cache in the job's order, its shapes
    // descended, contacts lowered by the margins and a sweep's enlargement, closed (released when
    // no primitive pair touched).
    int CollideBodyPair(const SubdivEntry* a, const SubdivEntry* b);
    // Both members single primitives.
    int CollideSingleSingle(CollisionJob* job);
    // A world-space primitive against the second member's single primitive.
    int CollidePrims(int32_t kind, const float* prim, CollisionJob* job);
    // The first member's single primitive against the second member's tree.
    int CollideSingleTree(CollisionJob* job);
    // A world-space primitive against the second member's tree (no first record).
    int CollideWorldPrimTree(int32_t kind, const float* prim, CollisionJob* job);
    int CollideTreeTree(CollisionJob* job);
    // Descent of the second member's tree from node against job->prim (second body's frame).
    int CollidePrimTree(CollisionJob* job, const int32_t* node);
    // Simultaneous descent: the larger node is split first, a's bounds tested as oriented boxes.
    int CollideTreeNodes(const int32_t* a, const int32_t* b, CollisionJob* job);
    // Every record of leaf a against every record of leaf b.
    int CollideLeafLeaf(const int32_t* a, const int32_t* b, CollisionJob* job);

    // ---- the broad phase (quorv_broad_phase*.cpp; the process-wide settings in
    // quorv/sim/quorv_broad_phase.h) ----
    // Each pass hands the overlapping pairs of records (closed boxes; at least one body moving) to
    // CollideBodyPair → 1; 0 as soon as CollideBodyPair answers 0 (buffered pairs are dropped).
    // The dynamic-against-dynamic variants over m_dynamicRecords, chosen by g_broadPhaseMode:
    int PruneVarianceSplit();  // 0: split at the mean centre of the axis of largest variance
    int PruneCentreSplit();    // 1: split at the centre of the enclosing box
    int PruneSortedList();     // 2: the record list kept sorted along the axis of largest variance
    int PruneDynamicGrid();    // 3: each moving body's cells of the moving-body grid
    int PruneSortedArray();    // 4: an array sorted along the previous pass's axis
    int PruneSplitArrays();    // 5, 6: moving and resting records sorted apart
    // Every moving body's record against the static grid's records in its cells.
    int CollideDynamicStatic();
    // Left Ctrl + Left Alt held in the running game's input system: 1 to 7 choose the mode (0 to
    // 6); with 1, Q, W, E or R set the leaf size to 5, 10, 20 or 40. Nothing without a game.
    void PollBroadPhaseKeys();
    // The state of a key (scan code) in the core's current game's input system (CGameBase::
    // GetInputSystem()->GetKey); 0 without a core, a game or an input system.
    int IsDebugKeyDown(int scan);
    // Where every pair the passes find goes: CollideBodyPair (a derived context may watch).
    virtual int HandPairToNarrowPhase(const SubdivEntry* a, const SubdivEntry* b) { return CollideBodyPair(a, b); }
    // The pair of records into the pair buffer; a full buffer is flushed (timed in entry `timing`).
    int BufferBroadPair(int32_t a, int32_t b, int timing);
    // Every buffered pair, in the order found, to the narrow phase with entry `timing` running;
    // the buffer is emptied (also on a failure: the rest is dropped) → 1, 0 on a failure.
    int FlushBroadPairs(int timing);

    // Scratch the passes grow to the record count and keep (nothing allocated in the steady state).
    struct t_split_item {  // the variance split: a record's box, the record and its pass bits
        float min[3];
        float max[3];
        int32_t entry;
        uint32_t flags;
    };
    struct t_sort_item {  // the sorted arrays: a record's extent on the sort axis
        float min;
        float max;
        int32_t entry;
        uint32_t moving;
    };
    std::vector<t_split_item> m_splitItems;
    std::vector<int32_t> m_entryOrder;      // records: the centre split's, the sorted list's order
    std::vector<int32_t> m_entryWork;       // the centre split's marked records, the list's merge
    std::vector<t_sort_item> m_sortItems;
    struct t_grid_hit {  // the grid walk: a record one moving body overlaps in a cell, by rank
        int32_t rank;
        int32_t entry;
    };
    CQuorvGridCells m_gridCells;
    std::vector<int32_t> m_gridWalkers;  // the grid walk: the moving bodies' records in list order
    std::vector<t_grid_hit> m_gridHits;
    std::vector<int32_t> m_pairBuffer;      // record pairs waiting for the narrow phase
    int32_t m_pairCount = 0;                // pairs in m_pairBuffer

    // ---- the physics port ----
    // A new manager (the old one deleted), Reset, gravity on at (0, -98, 0) → 1.
    int CreatePhysManager();
    void DestroyPhysManager();
    // The body's physics-core body: made, registered, linked both ways, asleep (not just woken)
    // with the context's sleep threshold → 1 (1 at once when it has one).
    int AttachPhysBody(CQuorvRBody* body);
    // The body's physics-core body unlinked, unregistered and deleted → 1.
    int DetachPhysBody(CQuorvRBody* body);

    // A new physics-core body made at rest (QBL_FIRST_LOOK) is listed as moving for one collision
    // pass, so that the cache learns what it touches: → 1 when so listed (the flag dropped for a
    // body that moves already, weighs nothing, is awake or has no geometry in the grid).
    int TakeFirstLook(CQuorvRBody* body);
    // After that pass, before the physics step: a new body that touches something or is jointed
    // rests where it was made, asleep and off the list as before; one with nothing to rest on is
    // woken fully and falls.
    void SettleNewBodies();

    // The moving list: the bodies that move in the current sub-step, each holding its entry in
    // movingLink. The sub-step empties it and lists its moving bodies; the physics step appends the
    // bodies it pulls in (joint and contact neighbours) and leaves it filled.
    void ClearMovingList();
    // Appends a body not listed yet → 1; 0 when it is listed already.
    int ListMovingBody(CQuorvRBody* body);
    int32_t GetMovingBodyCount() const { return m_movingBodies.GetSize(); }
    // The listed body at a position of the list (0 the first listed), or null.
    CQuorvRBody* GetMovingBody(int32_t position);

    // The step tags of a body during a step (localFlags bits 0-1).
    static constexpr uint32_t kStepTagExpanded = 1;  // listed first, its contact neighbours pulled in
    static constexpr uint32_t kStepTagAdded = 2;     // appended by the step
    // The bodies' sleep classes: 0 moving, 1 resting (no physics-core body, or it sleeps), 2
    // settling (just woken or counting quiet steps).
    static int SleepClass(const CQuorvRBody* body);

    // What a body's contact callback (CQuorvRBody::SetContactCallback) is given for one contact
    // point of a pair: the bodies, the cached point, and the surface motion it may fill in when it
    // accepts the point (two tangent directions, each with two values, and the flag).
    struct t_contact_callback_record {
        CQuorvRBody* body_a = nullptr;
        CQuorvRBody* body_b = nullptr;
        CollisionContact* point = nullptr;  // a callback may change the depth
        Vec3 dir1;
        float dir1_value1 = 0.0f;
        float dir1_value2 = 0.0f;
        Vec3 dir2;
        float dir2_value1 = 0.0f;
        float dir2_value2 = 0.0f;
        int32_t surface_motion = 0;
    };
    // Pairs with more approaching points than this report only the first ones.
    static constexpr int kMaxImpactEntries = 32;
    // Impacts slower than this along the normal are not reported.
    static constexpr float kMinImpactSpeed = 1.0f;

    // One physics step of dt seconds over the moving list (nothing below 0.0001 s): with record,
    // the key-framer records before and advances after; the island grown from the list over joints
    // and cached contacts, contact joints made and impacts reported (CreatePairContacts), the
    // settings copied into the manager, the manager stepped at single precision, the bodies
    // deactivated or written back (last: the game objects move too) → 1. Times sections 20-25.
    int StepPhysics(float dt, int record, int last);
    // The contact joints and the impact report of one cached pair (pair: the half in the list of
    // a or b), a first in the pair's order: nothing for bodies joined by a joint other than a rope
    // or pulley or for two resting bodies; depths clamped to 3 (1 with a soft surface on either
    // side) in the cache; points refused by both bodies' callbacks make no contact joint.
    void CreatePairContacts(CQuorvRBody* a, CQuorvRBody* b, int32_t pair);
    // 30: the largest impulse, in the bodies' mass units (GetMass), that would alone stop one of
    // the set's points approaching on one of its bodies with a physics-core body; bodies without
    // mass or that cannot be moved are skipped; 0 when neither has a physics-core body.
    float GetImpactSpeed(const t_contact_set* set) override;
    // A line break and the manager's timing text appended to the text in buffer (size bytes, the
    // result cut to size and terminated); nothing without a manager.
    void AppendPhysTimingReport(char* buffer, size_t size);
    PHYSICS::CPhManager* GetPhysManager() const { return m_phManager.get(); }

    // ---- the simulation step: the fixed-step clock, the phases of one sub-step and the step
    // profile (quorv_sim_ctx_step.cpp) ----
    // The entries of the step profile m_timing (ticks of the time-stamp counter; 8 and 12 are
    // counts). The whole block is zeroed by every Advance, so it describes the last frame.
    enum : int {
        kTimePreStep = 0,
        kTimePostStep = 1,
        kTimeSweptBounds = 2,
        kTimePrune = 3,
        kTimePruneSort = 4,
        kTimePruneAlgorithm = 5,
        kTimePruneCollisions = 6,
        kTimeDynStatic = 7,
        kTimeDynStaticCount = 8,
        kTimeDynStaticAlgorithm = 9,
        kTimeDynStaticCollisions = 10,
        kTimeParticles = 11,
        kTimeParticleCount = 12,
        kTimeCacheEnd = 17,
        kTimeClearFlags = 18,
        kTimeTotal = 26,
    };
    // A frame's dt (at most 0.1 s; a negative one moves the clock back) added to m_time, then
    // sub-steps of h = m_timeScale / fps while m_time >= m_simTime, each advancing m_simTime by h
    // (*stepped = 1 once one ran) → 1; 0 as soon as a sub-step failed (no further sub-steps).
    // When h is not a positive finite number no sub-step runs and the simulated time moves with
    // the clock (nothing is owed afterwards); an Error is logged once per context. A dt that is
    // not finite is ignored (no sub-step, the clock unchanged) → 1, with an Error once per context.
    int Advance(float dt, int arg, int* stepped);
    // One sub-step of h seconds (first / last: of this Advance) → 1; 0 when a phase failed, which
    // ends the sub-step there (the later phases do not run, the moving list keeps its bodies).
    int Update(float h, int arg, int first, int last);
    // 16: the step profile as one text (the total, then entries 0-25 in millions of ticks), a line
    // break and the physics manager's report, cut to size → 1; 0 for size 0.
    int GetInfoText(char* buffer, size_t size) override;

protected:
    // The phases of Update in their order (virtual: a test may record or fail them). phase holds
    // IQuorvStepListener::kFirstSubStep and kLastSubStep. Each listener walk reads the next
    // listener before calling one, so a listener may remove itself (or another) during its call.
    virtual void StepPreStepListeners(float h, int phase);
    // The collision cache's begin-of-step pass.
    virtual int StepBeginCache();
    // The moving list emptied and filled: every active body of group 2 or 3 gets its swept box in
    // the moving-body grid (made the first time, re-boxed while it moves, its cached pairs then
    // forgotten) and is listed while it moves. A body without geometry, or any body while there is
    // no moving-body grid (one Error), is listed without a box.
    virtual void StepSweptBounds(float h);
    // The broad phase of the global mode (another mode value: no pairs).
    virtual int StepBroadPhase();
    virtual int StepDynamicStatic();
    // The collision cache's end-of-step pass (contact events).
    virtual int StepCacheEnd();
    // The pre-physics listeners, the new bodies settled (SettleNewBodies), then the physics step
    // (StepPhysics (h, arg, last)).
    virtual int StepPhysicsPhase(float h, int arg, int phase);
    // Every particle system stepped once (a system may remove itself or another).
    virtual void StepParticles(float h);
    virtual void StepPostStepListeners(float h, int phase);
    // The moving flag of every moving-grid body not driven by the physics core cleared.
    virtual void StepClearMovingFlags();

private:
    void CallListeners(t_list& list, float h, int phase);
    // The once-per-context Errors of the step.
    int32_t m_saidNoStepLength = 0;
    int32_t m_saidFrameTimeNotFinite = 0;
    int32_t m_saidNoGrid = 0;

public:
    CQuorvKeyFramer* GetKeyFramer() const { return m_keyFramer.get(); }
    CQuorvPhysicsEngine* GetEngine() const { return m_engine; }
    // The scene this context simulates (SetScene), or null.
    CScene* GetScene() const { return m_scene; }

    // ---- members, in the design's order (the core is the CPhysSimCtx part's m_core) ----
    CHyperList m_listPool;
    t_list m_allBodies{m_listPool};
    t_list m_activeBodies{m_listPool};
    t_list m_movingBodies{m_listPool};
    t_list m_postStepListeners{m_listPool};
    t_list m_preStepListeners{m_listPool};
    t_list m_prePhysicsListeners{m_listPool};
    t_list m_particleSystems{m_listPool};
    t_list m_touchedBodies{m_listPool};   // the collision cache's: bodies told about contact changes
    t_list m_contactPairs{m_listPool};    // and the pairs holding contact points
    std::unique_ptr<CQuorvColCache> m_colCache;  // made with the context, over the two lists above
    std::unique_ptr<CQuorvKeyFramer> m_keyFramer;
    std::unique_ptr<CQuorvKeyFramer> m_keyRecorder;  // a second recorder nothing records into yet
    CQuorvRBody* m_navigationConstraint = nullptr;
    CQuorvRBody* m_playerConstraint = nullptr;
    float m_time = 0.0f;        // real time fed to the clock
    float m_simTime = 0.0f;     // the end of the last sub-step
    float m_lastStepDt = 0.0f;
    CSubdivEntryPool m_recordPool;
    CHyperListHandle<SubdivEntry> m_staticRecords{m_recordPool};
    CHyperListHandle<SubdivEntry> m_dynamicRecords{m_recordPool};
    int32_t m_visitStamp = 0;
    int32_t m_prepared = 0;
    CSpatialGrid3D* m_dynamicGrid = nullptr;
    CSpatialGrid3D* m_staticGrid = nullptr;
    std::unique_ptr<PHYSICS::CPhManager> m_phManager;
    float fps = 60.0f;
    float m_timeScale = 1.0f;
    int32_t m_maxContacts = 16;    // contacts generated for one pair of primitives at most
    int32_t m_splitMinCount = 16;  // the split threshold of the centre-split broad phase
    int32_t m_portSplitCount = 16; // the physics port's own setting
    int32_t physics_computing_method = 2;
    int32_t physics_computing_precision = 30;
    int32_t physics_message_level = 0;
    float physics_err_red = 0.1f;
    float physics_softmix = 0.0f;
    float physics_contact_err_red = 0.2f;
    float physics_contact_softmix = 0.00001f;
    float physics_autosleepthreshold = 0.5f;
    t_timing_entry m_timing[kTimingEntries] = {};

    // ---- agents (CQuorvInterface_Agent): the pool their path nodes live in, shared by every agent
    // of the context (a path is a list of it, entered at a sentinel element) ----
    CHyperListT<t_path_node>& GetPathNodePool() { return m_pathNodes; }
    // 23: CreatePhysObj(PHT_AGENT) then its Init; null (the agent destroyed) when Init fails.
    CPhysObjBase* CreateAgentMover() override;
    CHyperListT<t_path_node> m_pathNodes;

    // 24: CreatePhysObj(PHT_PLAYER) then its Init; null (the mover destroyed) when Init fails.
    CPhysObjBase* CreatePlayerMover() override;

    // The helicopter of types 4 and 10 or the rocket of type 11, bare (quorv_sim_ctx_flyers.cpp).
    CPhysObjBase* CreateFlyer(int type, int flags);

private:
    // The passes of StepPhysics over the moving list.
    void PortWakeListed();
    void PortCloseOverJoints();
    void PortAddContactNeighbours();
    void PortSyncListed();
    void PortBuildContacts();
    void PortCopySettings();
    void PortWriteBack(int last);
    // The step's impact report of one pair (CreatePairContacts).
    void PortReportImpacts(CQuorvRBody* a, CQuorvRBody* b, int32_t pair);
    CQuorvRBody* MovingBodyAt(int32_t entry) { return reinterpret_cast<CQuorvRBody*>(m_movingBodies.Value(entry)); }

    int AddListener(t_list& list, IQuorvStepListener* listener);
    int RemoveListener(t_list& list, IQuorvStepListener* listener);
    CQuorvRBody* WalkBody(t_list& list, int32_t* cursor, int32_t entry);
    // The box the grids are laid over (see the subdivision) → 1; 0 with an Error without one.
    int SubdivSceneBox(Vec3* lo, Vec3* hi);
    // The trace's steps (0 nothing taken, 1 a hit taken, 2 the trace is over: any hit or limit).
    int TraceEntry(SubdivEntry& entry, const t_phys_ray_query& query, bool thin);
    int TraceCell(CSpatialGrid3D& grid, int cell, const t_phys_ray_query& query, bool thin);
    int TraceWalkThin(CSpatialGrid3D& grid, const t_phys_ray_query& query);
    int TraceRayThickCells(CSpatialGrid3D& grid, const t_phys_ray_query& query, const int range[6]);
    // The scene whose objects the constraints read: the context's, else the core's current one.
    CScene* ConstraintScene() const;
    // A new rigid shape of the engine, or null.
    CQuorvCDShapeRigid* NewConstraintShape();
    // The body of the walls, or null (the shape deleted) when there are none.
    CQuorvRBody* FinishConstraint(CQuorvCDShapeRigid* shape, uint32_t category);
    void DestroyConstraint(CQuorvRBody** member);
    // Logs at the context's outputs.
    CPhysSimCtx* Out() { return this; }

    CQuorvPhysicsEngine* m_engine;
};
