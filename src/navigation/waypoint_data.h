// CWaypointData: one set of waypoints of a scene ("WAYPOINTDATA", helper kind
// 5): points in the world joined by undirected edges, over which the AI finds
// paths, picks positions and judges lines of sight. A scene may hold several
// sets; the scene keeps the one named "ai_waypoints" (IAIWaypointSet), the
// helicopters use "ai_helicopters", and the physics plug-in reads a set whose
// name begins with "NAVIGATION_CONSTR" only as a list of edges (GetFirstEdge,
// GetNextEdge, GetEdgePoints).
//
// Waypoints are addressed by index inside the engine (their place in the
// array, fixed until the set is rebuilt) and by ID in files. Each has a
// record (t_waypoint): its position, its part of the neighbour array, the
// search node a search binds, its list of edges, an object other code
// attaches, its ID, flags (WPF_*) and group. Edges live in one pool, listed in
// insertion order; each waypoint's edge-reference list holds the indices of
// its edges. Neighbour lists (BuildNeighbourLists) are derived from the edges
// and built again after any change of them. A uniform grid over the scene
// (100 x 1 x 100 cells) finds waypoints near a point. A visibility table
// (triangular: which sample heights of two waypoints see each other;
// rectangular for a set that names a target set: which waypoints of the
// target each waypoint sees) is built by BuildVisibility and stored with the
// set.
//
// Lifecycle: made by the scene's factory as a CWaypointDataImpl, or directly
// (tests, tools); named "WAYPOINTS" until the record renames it. Load (the
// scene's Init) reads the block and ends with PostLoad, which lays the grid
// over the waypoints and, for ground (type 1) and helicopter (type 3) sets,
// builds the neighbour lists; the scene's load hook (OnLoaded) resolves the
// visibility target. Rebuild makes edges (ground sets) or neighbour lists
// (helicopter sets) and the visibility table again. Without a simulation
// context (a null one counts as absent) every ray is clear and every sphere
// free. Ground and helicopter sets build their groups after their neighbour
// lists (PostLoad, Rebuild of helicopter sets: the group radius, default 50;
// BuildEdges(r): 5r, or 50 when r <= 0); groups cluster waypoints within a
// path distance of a seed and number the connected components of their graph.
// The searches (QueryPath: A*, guided over long distances by a search of the
// group graph; the expansion queries; BuildGroups) share one heap and one pool
// of search nodes, handed out in blocks of 32 kept across searches: between
// searches no record holds a node, and a search started from a callback of
// another on the same set is a broken expectation. DebugDraw draws the set
// on a render device for the debug display, with the core render settings'
// label colour and distance.
// Main thread only; the scratch lists of lookups and the search state are
// shared by all callers of one set.
//
// CWaypointDataImpl, the factory's product, reports CWaypointData's class
// descriptor and tests the segments of the visibility build against the
// scene (CScene::TraceLine) with a one-object blocker cache, keeping the
// build's statistics; the plain set casts rays of the physics world instead.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"
#include "foundation/util/hyper_list.h"
#include "scene/object/helper_object.h"
#include "scene/scene_imports.h"
#include "scene/subdivision/scene_queries.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class CPhysSimCtx;
class CRendDevice;
class CSpatialGrid3D;
class CWaypointVisTable1;
class CWaypointVisTable2;

// The flags of a waypoint record.
enum EWaypointFlags : uint16_t {
    WPF_MARKED = 1,     // SetWaypointMark (the AI sector build); drawn marked; never saved
    WPF_NO_GROUND = 2,  // the probe sphere at the waypoint touches the world: no edges, skipped by lookups
    WPF_RESERVED = 4,   // ReserveWaypoint: an agent claimed it; never saved
};

class CWaypointData : public CHelperObject, public IAIWaypointSet {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "WAYPOINTDATA";
    static constexpr const char* kDefaultName = "WAYPOINTS";
    static constexpr int32_t kBlockVersion = 1;
    // Kinds of set (m_type).
    enum ESetType : int32_t { SET_OTHER = 0, SET_GROUND = 1, SET_HELICOPTER = 3 };
    // Flags of GetNearestWaypointIndex.
    enum ELookupFlags : int32_t {
        LOOKUP_FREE_GROUND = 1,  // skip waypoints with WPF_NO_GROUND
        LOOKUP_WALKABLE = 2,     // the walk test from the point must pass (or the filter)
    };
    // Ray flags and group masks of the physics world's casts.
    static constexpr uint32_t kSightRayFlags = 0x49;
    static constexpr uint32_t kSightRayMask = 1;
    static constexpr uint32_t kWalkRayFlags = 0x69;
    static constexpr uint32_t kWalkRayMask = 3;
    // Radius of BuildEdges and of ConnectWaypoint when theirs is not positive.
    static constexpr float kDefaultConnectRadius = 50.0f;

    struct t_search_node;
    struct t_waypoint;

    // The fields that waypoint and group records share, in this order: the searches walk either
    // kind through them.
    struct t_record_base {
        Vec3 position;
        int32_t* neighbours = nullptr;  // this record's part of its neighbour array; null when none
        int32_t neighbour_count = 0;
        t_search_node* search_node = nullptr;  // bound during a search, else null
    };
    // A search's state of one record (waypoint or group), handed out from the node blocks.
    struct t_search_node {
        t_record_base* record = nullptr;  // the record it is bound to
        int32_t heap_pos = -1;            // its position in the heap; -1 once the path search took it out
        int32_t scratch = 0;              // used by the group build
        float g = 0.0f;                   // cost from the start along the best known path
        float h = 0.0f;                   // estimate to the goal plus the caller's penalty
        float key = 0.0f;                 // heap key: g + h in the path search, the distance key elsewhere
        t_record_base* parent = nullptr;  // record from which the best known path arrives
    };
    // A waypoint index, its record and the caller's data → a penalty added to the estimate.
    using PenaltyFunc = float (*)(int32_t index, const t_record_base* record, void* user);
    // The flags of a path query.
    enum EPathFlags : int32_t {
        PATH_USE_GROUPS = 1,  // search the group graph first and let it steer the waypoint search
        PATH_BY_INDEX = 2,    // the ends are waypoint indices
        PATH_BY_ID = 4,       // the ends are waypoint IDs (unless PATH_BY_INDEX)
    };
    // An end of a path query: a point (borrowed for the call) or an index or ID, as the flags say.
    union t_path_end {
        const Vec3* point;
        int32_t index;
    };
    // What QueryPath and AreConnected are asked (AreConnected reads the two points and the radius).
    struct t_path_query {
        t_path_end start{};
        t_path_end end{};
        int32_t flags = 0;                // EPathFlags
        float radius = 0.0f;              // lookup radius of ends given as points
        PenaltyFunc penalty = nullptr;    // optional
        void* penalty_user = nullptr;
        Vec3* out_points = nullptr;       // the caller's array of out_capacity points
        int32_t out_capacity = 0;
        int32_t out_count = 0;            // written on success
    };
    // Visibility bits of a waypoint towards the target's waypoint → nonzero accepts.
    using VisibilityTestFunc = int (*)(int visibility, void* user);
    // A waypoint, its record, the caller's data and the accept flag (clear it to leave the waypoint
    // out) → 0 ends the query.
    using VisibleFilterFunc = int (*)(int32_t index, const t_waypoint* record, void* user, int* accept);
    // A waypoint, its record and the caller's data → nonzero accepts.
    using MatchTestFunc = int (*)(int32_t index, const t_waypoint* record, void* user);
    // What FindNearestVisibleWaypoints is asked.
    struct t_visible_query {
        const Vec3* searcher = nullptr;
        float max_distance = 0.0f;            // from the searcher
        const Vec3* target = nullptr;
        float radius = 0.0f;                  // lookup radius of the searcher's and target's waypoints
        VisibilityTestFunc visible = nullptr;
        void* visible_user = nullptr;
        VisibleFilterFunc filter = nullptr;   // optional
        void* filter_user = nullptr;
        Vec3* out_points = nullptr;           // optional, max_results long
        int32_t* out_indices = nullptr;       // optional, max_results long
        int32_t max_results = 0;
        int32_t count = 0;                    // written
    };
    // The cost of the edge from one waypoint to another (never negative).
    using EdgeCostFunc = float (*)(int32_t from, int32_t to, CWaypointData* set, void* user);
    // A waypoint reached at its cost → nonzero ends the visit.
    using VisitorFunc = int (*)(int32_t index, float cost, CWaypointData* set, void* user);
    // What VisitByCost is asked; list is a scratch list made for the caller (ReleaseVisitList).
    struct t_visit_query {
        int32_t start = -1;                 // waypoint index
        EdgeCostFunc edge_cost = nullptr;   // optional: the straight distance without
        void* edge_cost_user = nullptr;
        VisitorFunc visitor = nullptr;
        void* visitor_user = nullptr;
        int32_t list = -1;                  // written: head of the caller's scratch list, or -1
    };
    // One waypoint (its three pointers are pointer-wide: 72 bytes, 44 in the 32-bit design).
    struct t_waypoint : t_record_base {
        int32_t edge_refs = -1;          // head of its edge-reference list, -1 when it has none
        CBaseObject* object = nullptr;   // attached by other code (SetWaypointObject); not owned
        int32_t id = 0;
        uint16_t flags = 0;              // EWaypointFlags
        int32_t group = -1;
    };
    // One group of waypoints (BuildGroups): its seed's position, its adjacent groups and its members
    // (both inside the group index array).
    struct t_group : t_record_base {
        int32_t list_head = -1;       // build-time list of adjacent groups; -1 after the build
        int32_t adjacency_count = 0;  // build-time count of adjacent groups
        int32_t member_count = 0;
        int32_t* members = nullptr;   // waypoint indices in ascending order
        int32_t component = -1;       // connected component of the group graph, from 0
        int32_t stamp = 0;            // build-time marker
    };
    // An edge of the edge pool: its two waypoints and its entries in their reference lists. The
    // head of the edge list holds a = -1.
    struct t_edge {
        int32_t a = -1;
        int32_t b = -1;
        int32_t ref_a = -1;
        int32_t ref_b = -1;
    };
    using CEdgePool = CHyperListT<t_edge>;
    using CIndexPool = CHyperListT<int32_t>;
    // A lookup's own test of a candidate (in place of the walk test) → nonzero accepts.
    using WaypointFilter = int (*)(const Vec3& point, int32_t index, CWaypointData* set, void* user);

    // Over the scene's box, with the scene's simulation context (none without a scene).
    explicit CWaypointData(CScene* scene);
    ~CWaypointData() override;

    // ---- the virtual operations, in the order of their slots ----
    // 1, 2, 8: constant answers the subsystem never asks for.
    virtual int Hook1() { return 1; }
    virtual int Hook2() { return 0; }
    // 3: the memory report of the set's storage, replacing the text (waypoint_dump.cpp) → 1.
    virtual int Dump(std::string* text);
    // 4: replaces the context, the sample heights (count 1 to 3) and the probe radius → 1; a null
    // context or another count is a broken expectation.
    virtual int SetVisibilityParams(CPhysSimCtx* context, const float* heights, int count, float probe_radius);
    // 5: UpdateTypeFromName; ground: BuildEdges(-1) and BuildVisibility; helicopter: the neighbour
    // lists and BuildVisibility; other kinds nothing → the conjunction of the steps run (1 for none).
    virtual int Rebuild();
    // 6: the end of Load: the grid laid again over the waypoints' box grown by 1 (no waypoints:
    // kept); ground and helicopter sets build their neighbour lists and groups → both, else 1.
    virtual int PostLoad();
    // 7: the visibility table built anew (waypoint_vis.cpp) → 1; 0 (no table, one Error) when the
    // named target is not a waypoint set or the table cannot be allocated.
    virtual int BuildVisibility();
    virtual int Hook8() { return 0; }
    // 9: ConnectWaypoint for every waypoint (radius <= 0: 50), then the neighbour lists and the
    // groups (radius 5r, or 50) → 1; 0 at
    // the first failure (the waypoints done so far keep their new edges). Without a simulation
    // context the edges had no collision tests: one Error says so.
    virtual int BuildEdges(float radius);
    // 10: frees the neighbour lists, the groups and the visibility table → 1.
    virtual int ClearNavigation();
    // 11: the neighbour lists, the groups and the triangular visibility table exist.
    int IsNavigationReady() override;
    // 12: the path between the query's ends written into its points (waypoint_path.cpp) → 1 with
    // out_count set; 0 (nothing written) without neighbour lists or groups, for an end without a
    // waypoint, ends in different components, an unreached end or too small an array.
    virtual int QueryPath(t_path_query* query);
    // 13: whether the waypoints nearest the two points (flags 3) lie in one component
    // (waypoint_groups.cpp); 0 without neighbour lists or groups or for a point without one.
    virtual int AreConnected(t_path_query* query);
    // 14, 15: every waypoint of the start's component handed to the visitor once in order of path
    // cost until it says stop (waypoint_expand.cpp) → 1; 0 without neighbour lists or when a list
    // or node cannot be had. The query's scratch list goes back with ReleaseVisitList (the whole
    // list; the handle becomes -1; a second release does nothing).
    virtual int VisitByCost(t_visit_query* query);
    virtual void ReleaseVisitList(t_visit_query* query);
    // 16: the debug drawing (waypoint_draw.cpp) on the device (null: the default debug device):
    // flags 1 the waypoints within node_visibility of the camera (marked ones in node_selcolor;
    // nothing at all, whatever the flags, without the core render settings' label colour and
    // distance), 2 the edges, 4 with 1 the sight lines of marked waypoints, 8 the labels, 0x10 the
    // groups' members, 0x20 the groups' numbers and adjacency.
    virtual void DebugDraw(CRendDevice* device, int flags);
    // 17-19: the visibility build's segment test between its two calls; the plain set casts a
    // thin ray of the physics world (kSightRayFlags, radius -1, kSightRayMask) → clear when it hits
    // nothing.
    virtual int BeginVisibilityBuild() { return 1; }
    virtual int IsSegmentClear(const Vec3& from, const Vec3& to);
    virtual int EndVisibilityBuild() { return 1; }
    // 20: an empty heap (room for 8) and an empty node-block list → 1. 21: frees them → 1.
    virtual int InitSearch();
    virtual int FreeSearch();
    // 22-25: the parts of DebugDraw. The marker (built-in mesh 7 scaled by 2) and, with flags 4 for
    // a marked waypoint, its sight lines; the edges near the camera through the device's 2-D layer
    // (none without it or the label settings); the labels "Wp:%d(%d)" (ID, index) within the label
    // distance, shrinking with it; the groups (only when built).
    virtual void DrawWaypoint(CRendDevice* device, const t_waypoint& waypoint, int flags);
    virtual void DrawEdges(CRendDevice* device);
    virtual void DrawLabels(CRendDevice* device, int flags);
    virtual void DrawGroups(CRendDevice* device, int flags);

    // ---- the scene object's operations ----
    // A waypoint set cannot be copied: null.
    CSceneObject* Clone(CScene* /*scene*/, int /*flag*/ = 0) override { return nullptr; }
    // Load.
    int Init(CIStream* stream) override;
    // The block after the factory name (Save without the name).
    int WriteRecord(COStream* stream) override;
    // The scene's load hook: ResolveVisibilityTarget → 1.
    int OnLoaded() override;
    int GetHelperType() override { return 5; }
    // Scene files name every set by the factory, also one made without it.
    const char* GetFactoryName() const override { return kFactoryName; }
    // IAIWaypointSet, then the scene object's interfaces.
    void* QueryInterface(uint32_t crc, uint32_t code) override;

    // ---- IAIWaypointSet ----
    int GetWaypointCount() override { return m_count; }
    // SetWaypointObject(index, null); an index outside the array is ignored.
    void PrepareWaypoint(int index) override;

    // ---- the scene block ----
    // The whole block, factory name included, in the stream's form → 1; 0 when the scene-object
    // record cannot be written.
    int Save(COStream* stream);
    // The block after the factory name: "{", the version, the scene-object record, then sections
    // 0 (waypoints), 1 (edges), 2 (visibility table) in any order and number up to "}" → 1 (after
    // UpdateTypeFromName and PostLoad); 0 at the first token that does not fit, a failing record,
    // an edge naming an unknown ID, a waypoint that cannot be added, a non-finite coordinate, or a
    // visibility section with a negative length or cut short. What was read stays.
    int Load(CIStream* stream);

    // ---- waypoints (indices are not range-checked unless said) ----
    // Appends a waypoint with the ID (-1: the next free ID) → its ID, or -1 when the array cannot
    // grow or -1 asks for an ID that is taken (the next free ID at its limit). The next free ID
    // rises past every ID added. No check for a duplicate ID (the loader checks).
    int32_t AddWaypoint(const Vec3& position, int32_t id);
    // The index of the ID, or -1.
    int32_t FindWaypointByID(int32_t id) const;
    const t_waypoint& GetWaypoint(int32_t index) const { return m_waypoints[index]; }
    t_waypoint& GetWaypoint(int32_t index) { return m_waypoints[index]; }
    int GetWaypointPos(int32_t index, Vec3* out) const;
    // → 1, or 0 for an unknown ID.
    int GetWaypointPosByID(int32_t id, Vec3* out) const;
    int32_t GetWaypointID(int32_t index) const { return m_waypoints[index].id; }
    int32_t GetNextFreeID() const { return m_next_id; }
    int SetWaypointObject(int32_t index, CBaseObject* object);
    int SetWaypointObjectByID(int32_t id, CBaseObject* object);
    int GetWaypointObject(int32_t index, CBaseObject** out) const;
    int SetWaypointMark(int32_t index, int on);
    int IsWaypointMarked(int32_t index) const { return m_waypoints[index].flags & WPF_MARKED; }
    int ReserveWaypoint(int32_t index);
    int ReleaseWaypoint(int32_t index);
    // The masked bit (WPF_RESERVED) when reserved, else 0.
    int IsWaypointReserved(int32_t index) const { return m_waypoints[index].flags & WPF_RESERVED; }

    // ---- edges ----
    // Appends an edge of a and b (the reference lists made when missing) → 1. Two edges of one
    // pair, and an edge of a waypoint to itself, are allowed.
    int AddEdge(int32_t a, int32_t b);
    // AddEdge of the IDs' waypoints → 1, or 0 when either ID is unknown.
    int AddEdgeByIDs(int32_t id_a, int32_t id_b);
    // The first edge of a's list that joins a and b either way, or -1.
    int32_t FindEdge(int32_t a, int32_t b) const;
    // Takes the edge out of both reference lists and the edge list → 1.
    int RemoveEdge(int32_t edge);
    // Removes every edge of the waypoint and its reference list → 1.
    int RemoveWaypointEdges(int32_t index);
    // The edge list in insertion order: the first edge, the one after an edge, -1 at the end.
    int32_t GetFirstEdge() const;
    int32_t GetNextEdge(int32_t edge) const;
    // The positions of the edge's two waypoints → 1.
    int GetEdgePoints(int32_t edge, Vec3* a, Vec3* b) const;
    const t_edge& GetEdge(int32_t edge) const { return m_edges.Entry(edge).value; }
    int32_t CountEdges() const;

    // ---- kind of set ----
    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }
    // With m_type 0: 1 for the name "ai_waypoints", 3 for "ai_helicopters" (any case), else 0.
    void UpdateTypeFromName();

    // ---- visibility (waypoint_vis.cpp) ----
    // Triangular table: 7 for a = c, else the pair's three bits with bit 1 meaning a at level0 and
    // c at level1 (bit 2 the reverse); rectangular table: the bit of (a, c). 0 without a table and
    // for an index outside the table. For sets with two sample heights.
    int GetVisibility(int32_t a, int32_t c) const;
    // Triangular: 1 for a = c, else the masked bit (height at the lower index x L + height at the
    // higher index); rectangular: the bit of (a, c). 0 without a table, outside it, or for a height
    // pair the table does not store.
    int GetVisibilityAt(int32_t a, int height_a, int32_t c, int height_c) const;
    // Whether a table of that length (bytes), first dimension and second value (bits a pair, or
    // columns) fits this set as the stored section describes it → 1 triangular, 2 rectangular,
    // 0 none.
    int MatchVisTable(int64_t byte_length, int32_t first, int32_t second) const;
    // A new zeroed table as MatchVisTable accepts it (the old one freed) → its bytes, or null.
    uint8_t* AllocVisTable(int64_t byte_length, int32_t first, int32_t second);
    // The table's byte length, first dimension and second value → 1, or 0 without a table.
    int GetVisTableInfo(int64_t* byte_length, int32_t* first, int32_t* second) const;
    const uint8_t* GetVisTableData() const;
    int FreeVisibility();
    int HasTriangularTable() const { return m_vis_tri != nullptr; }
    // Binds the target handle to the scene object named m_visibility_target (an empty handle when
    // none is found; an empty name keeps the handle) → 1, or 0 outside a scene.
    int ResolveVisibilityTarget();
    // The object behind the target handle, or null.
    CSceneObject* GetVisibilityTarget() const;
    // The bits of the height pairs (j at a, k at b; j * L + k below L * L - 1) whose segments are
    // clear; 0 without a cast when the two are farther apart than node_visibility.
    int TestPairVisibility(int32_t a, int32_t b, int count, const float* heights);
    // 1 when the target's waypoint b is seen from a at heights[0] (b at heights[1]): one segment,
    // or with a spread s > 0 five starting -s, -s/2, 0, s/2, s along the horizontal perpendicular,
    // all clear; 0 beyond node_visibility.
    int TestTargetVisibility(const Vec3& a, const Vec3& b, const float* heights, float spread);

    // ---- spatial lookup (waypoint_lookup.cpp) ----
    // A new grid over the scene's box (an empty box without one), the scratch lists emptied → 1,
    // 0 (no grid) when it cannot be laid.
    int InitSpatialGrid(CScene* scene);
    // Lays the grid again over the box and enters every waypoint → 1, or 0 (no grid).
    int LayGrid(const Vec3& box_min, const Vec3& box_max);
    // Deletes the grid and empties the scratch lists → 1.
    int FreeSpatialGrid();
    int InsertIntoGrid(int32_t index);
    const CSpatialGrid3D* GetGrid() const { return m_grid.get(); }
    // The nearest waypoint closer than radius to the point, or -1; flags ELookupFlags; with
    // LOOKUP_WALKABLE or a filter, candidates are tried nearest first until one passes (the filter
    // in place of the walk test at level0).
    int32_t GetNearestWaypointIndex(const Vec3& point, float radius, int flags, WaypointFilter filter = nullptr,
                                    void* user = nullptr);
    // A new scratch list of the waypoints closer than radius to waypoint index, but the one of the
    // excluded ID (their IDs with use_ids, else indices) → its head; ReleaseList it.
    int32_t CollectWaypointsInRadius(int32_t index, float radius, int32_t excluded_id, int use_ids);
    // Gives the scratch list back (-1 ignored).
    void ReleaseList(int32_t head);
    // A waypoint index, its record and the caller's data → 1 stops the search.
    using RadiusVisitFunc = int (*)(int32_t index, const t_waypoint* record, void* user);
    // Calls the visitor for each waypoint closer than radius to the point (grid order) until it
    // answers 1 → 1 when it stopped the search, 0 otherwise (also without a grid).
    int VisitWaypointsInRadius(const Vec3& point, float radius, RadiusVisitFunc visit, void* user);
    CIndexPool& GetScratchPool() { return m_scratch; }
    // With neighbour lists: out[0] the nearest usable waypoint (flags 3) → 0 without; 3 with
    // out[1], out[2] two of its first 25 neighbours within radius whose triangle holds the point
    // (X-Z), else 1.
    int FindSurroundingWaypoints(const Vec3& point, float radius, int32_t out[3]);
    // Whether P lies in the triangle ABC in the X-Z plane (either winding; an edge counts).
    static int IsPointInTriangleXZ(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p);

    // ---- edge construction (waypoint_edges.cpp) ----
    // Connects the waypoint of the ID to the Delaunay star of the waypoints within radius it can
    // walk to (the probe's thick ray at level0) → 1; a waypoint whose probe sphere touches the
    // world gets WPF_NO_GROUND and no edges (1); 0 for an unknown ID.
    int ConnectWaypoint(int32_t id, float radius);
    // The neighbour array made from the edges → 1, 0 when it cannot be allocated.
    int BuildNeighbourLists();
    int HasNeighbourLists() const { return m_neighbours != nullptr; }
    // Entries of the neighbour array (every waypoint's neighbours, one after another).
    int32_t GetNeighbourArrayLength() const { return m_neighbour_length; }
    // The thick ray (probe radius, kWalkRayFlags, kWalkRayMask) from point + height to the
    // waypoint + height hits nothing (no context: clear).
    int IsWalkClear(const Vec3& point, int32_t index, float height);
    // The probe sphere at the waypoint touches nothing (no context: free).
    int IsGroundFree(int32_t index);
    // The side of v to the circle through a, b and c in the X-Z plane: 1 inside when a, b, c run
    // counter-clockwise (x right, z up), -1 outside, 0 on it; exact on coordinates in units of
    // 0.00001.
    static int InCircleXZ(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& v);

    // ---- search machinery (waypoint_search.cpp) ----
    // One search at a time: a search started while another runs on this set (from one of its
    // callbacks) is a broken expectation → 0.
    // Restarts node hand-out at the first block → 1.
    int BeginSearch();
    // Binds the next node to the record (its other fields left to the caller) → it, or null when no
    // block can be had.
    t_search_node* AllocSearchNode(t_record_base* record);
    // Unbinds every node handed out since BeginSearch; the blocks stay → 1.
    int EndSearch();
    void FreeSearchBlocks();
    int NoSearchNodesBound() const;
    int IsSearching() const { return m_searching; }
    int32_t GetSearchBlockCount() const { return m_block_count; }
    // The binary min-heap on the node key (position 0 unused; a node passes another only with a
    // strictly smaller key). Push → 0 when the array cannot grow.
    int HeapPush(t_search_node* node);
    // Takes the root out (its position -1) → it, or null when empty.
    t_search_node* HeapPop();
    // Takes the node out of its recorded position (its position -1).
    void HeapRemove(t_search_node* node);
    void HeapClear() { m_heap_size = 1; }
    int32_t HeapSize() const { return m_heap_size - 1; }
    t_search_node* HeapAt(int32_t pos) const { return m_heap[pos]; }
    // Every node's recorded position matches and no child passes its parent.
    int HeapCheck() const;

    // ---- path search (waypoint_path.cpp) ----
    // The estimate from r to goal: |r - goal| + 2a with a = bound or the g of r's group's node when
    // bound > 0, else 3 |r - goal|.
    float EstimateCost(const t_record_base* r, const t_record_base* goal, float bound) const;
    // A* from waypoint a to waypoint b (or group a to group b in group mode) → 0 when a node cannot
    // be had, else 1 (also when b was not reached); in group mode the bound becomes the cost of b.
    int FindPath(int32_t a, int32_t b, int group_mode, float* bound, PenaltyFunc penalty, void* user);

    // ---- groups (waypoint_groups.cpp) ----
    // Groups of waypoints within path distance x of their seeds (marked waypoints seeded first with
    // forced_seeds), their adjacency and components → 1; 0 (no groups) when memory runs out.
    int BuildGroups(float x, int forced_seeds);
    int FreeGroups();
    int HasGroups() const { return m_groups != nullptr; }
    int32_t GetGroupCount() const { return m_group_count; }
    const t_group& GetGroup(int32_t index) const { return m_groups[index]; }
    int IsGroupIndex(int32_t index) const { return index >= 0 && index < m_group_count; }

    // ---- expansion queries (waypoint_expand.cpp) ----
    // The unreserved waypoints, reached over the graph from the searcher's waypoint within
    // max_distance of the searcher and nearest to it first, from which the visibility test accepts
    // the bits towards the target's waypoint and the filter keeps them → 1 when at least one was
    // stored; 0 without a triangular table or a waypoint at either point. The output arrays hold
    // max_results entries; the query ends when they are full.
    int FindNearestVisibleWaypoints(t_visible_query* query);
    // The first waypoint the test accepts, reached over the graph from the waypoint nearest the
    // point (free ground) within radius of it, nearest first → 1, else 0.
    int FindNearestMatchingWaypoint(const Vec3& point, float radius, MatchTestFunc test, void* user);

    // ---- parameters ----
    CPhysSimCtx* GetSimCtx() const { return m_sim_ctx; }
    float GetHeight(int i) const { return m_heights[i]; }
    int GetHeightCount() const { return m_height_count; }
    float GetProbeRadius() const { return m_probe_radius; }
    float GetGroupRadius() const { return m_group_radius; }
    float GetNodeVisibility() const { return node_visibility; }
    void SetNodeVisibility(float range) { node_visibility = range; }
    const char* GetVisibilityTargetName() const { return m_visibility_target.GetText(); }
    void SetVisibilityTargetName(const char* name) { m_visibility_target = name; }
    float GetTargetSpread() const { return m_visibility_target_se; }
    void SetTargetSpread(float spread) { m_visibility_target_se = spread; }

private:
    // Grows the waypoint array (128, then doubling) → false when it cannot.
    bool GrowWaypoints();
    // The sections of Load.
    int LoadWaypoints(CIStream* stream);
    int LoadEdges(CIStream* stream);
    int LoadVisibility(CIStream* stream);
    // The sections of WriteRecord.
    int WriteWaypoints(COStream* stream);
    int WriteEdges(COStream* stream);
    int WriteVisibility(COStream* stream);
    // Empties the edge pool and the reference lists and starts an empty edge list.
    void InitEdges();
    // Frees the neighbour array; every waypoint loses its part.
    void FreeNeighbourLists();
    // An edge p-q unless one exists (ConnectWaypoint's sweep).
    void Connect(int32_t p, int32_t q);
    // Drops the candidates of the scratch list that cannot be walked to from p.
    void FilterCandidates(int32_t list, int32_t p);
    // The sweep of ConnectWaypoint from the nearest candidate m over the scratch list.
    void SweepDelaunayStar(int32_t p, int32_t m, int32_t list);
    // The heap's sifts from a position; Up answers whether the node moved.
    bool HeapSiftUp(int32_t pos);
    void HeapSiftDown(int32_t pos);
    // A new node block appended to the block list → 0 when it cannot be allocated.
    int AppendSearchBlock();
    // The record of a waypoint index or group index.
    t_record_base* SearchRecord(int32_t index, int group_mode);
    int32_t RecordIndex(const t_record_base* record, int group_mode) const;
    // BuildGroups' steps.
    int GrowGroup(int32_t seed);
    int LinkGroups();
    // The groups adjacent to g, whose members are given, in the order the members' neighbours meet
    // them, written to out when given → their count.
    int32_t ScanAdjacentGroups(int32_t g, const int32_t* members, int32_t* out);
    void NumberComponents();
    int AbandonGroups();

    CPhysSimCtx* m_sim_ctx = nullptr;
    std::unique_ptr<t_waypoint[]> m_waypoints;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_next_id = 1;
    int32_t m_type = SET_OTHER;
    float m_heights[3] = {16.0f, 10.0f, 0.0f};  // level0, level1, and one only SetVisibilityParams sets
    int32_t m_height_count = 2;
    float m_probe_radius = 2.0f;
    float node_visibility = 500.0f;
    float m_group_radius = 50.0f;
    int32_t node_color = int32_t(0xffffff00u);
    int32_t node_selcolor = int32_t(0xffff0000u);
    int32_t edge_color = int32_t(0xff2020ffu);
    std::unordered_map<int32_t, int32_t> m_ids{100};
    std::unique_ptr<CWaypointVisTable1> m_vis_tri;
    std::unique_ptr<CWaypointVisTable2> m_vis_rect;
    CSharedStr m_visibility_target;
    CObjRef m_target;
    float m_visibility_target_se = 0.0f;
    std::unique_ptr<CSpatialGrid3D> m_grid;
    CIndexPool m_scratch;
    CEdgePool m_edges;
    int32_t m_edge_head = -1;
    CIndexPool m_edge_refs;
    std::unique_ptr<int32_t[]> m_neighbours;
    int32_t m_neighbour_length = 0;
    // Groups: the records, and their adjacency lists and members one group after another.
    std::unique_ptr<t_group[]> m_groups;
    int32_t m_group_count = 0;
    std::unique_ptr<int32_t[]> m_group_indices;
    int32_t m_group_index_length = 0;
    int32_t m_group_stamp = 0;
    // Search state: the heap (position 0 unused), the node blocks of 32 kept across searches (a
    // list of block pointers), the current block's entry and how far it is used.
    static constexpr int32_t kSearchBlockSize = 32;
    std::unique_ptr<t_search_node*[]> m_heap;
    int32_t m_heap_size = 1;
    int32_t m_heap_capacity = 0;
    CHyperListT<t_search_node*> m_block_pool;
    int32_t m_block_head = -1;
    int32_t m_block_current = -1;  // entry of the block in use, -1 before the first
    int32_t m_blocks_used = 0;
    int32_t m_nodes_used = 0;      // of the block in use
    int32_t m_block_size = kSearchBlockSize;
    int32_t m_block_count = 0;
    int m_searching = 0;
};

// The set the scene's factory makes: the visibility build's segments are tested against the scene
// (CScene::TraceLine with the flags 0x838025 and the excluded saved flags 0xc00004: hidden objects,
// objects that do not block the AI's line of sight and those left out of static visibility); the
// object that blocked the last blocked segment is asked alone first (its RayPick). Reports
// CWaypointData's descriptor.
class CWaypointDataImpl : public CWaypointData {
public:
    static constexpr uint32_t kTraceFlags = 0x838025;
    static constexpr uint32_t kTraceExcludedFlags = 0xc00004;

    // The statistics of the last build.
    struct t_build_stats {
        int32_t ray_tests = 0;
        int32_t cache_hits = 0;
        int32_t tri_cache_hits = 0;  // kept for the report; nothing counts them
        int32_t builds = 0;
        float start_time = 0.0f;
    };

    explicit CWaypointDataImpl(CScene* scene);

    // Counts a build, clears the blocker and the counters, notes the time → 1.
    int BeginVisibilityBuild() override;
    // Counts a ray test; a segment the cached blocker blocks again counts a cache hit without a
    // scene query; otherwise the scene's trace decides and its hit becomes the blocker.
    int IsSegmentClear(const Vec3& from, const Vec3& to) override;
    // Logs "Waypoint data visibility table build: ..." → 1.
    int EndVisibilityBuild() override;

    const t_build_stats& GetBuildStats() const { return m_stats; }
    // The cached blocker, or null.
    CSceneObject* GetBlocker() const;

private:
    t_build_stats m_stats;
    CObjRef m_blocker;
    Vec3 m_from, m_to;
    t_trace_hit m_hit;
    t_trace_query m_query;
};
