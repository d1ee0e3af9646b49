// CWaypointData: construction and registration, the waypoint and edge
// storage, the kind of set and the lifecycle steps (PostLoad, Rebuild,
// ClearNavigation).
#include "navigation/waypoint_data.h"

#include "collide/grid/spatial_grid.h"
#include "foundation/kernel/assert.h"
#include "navigation/waypoint_vis_table.h"
#include "physics/iface/phys_ctx.h"
#include "scene/graph/scene.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

CRTTI CWaypointData::ms_rtti("CWaypointData", sizeof(CWaypointData), &CHelperObject::ms_rtti);

static_assert(sizeof(CWaypointData::t_waypoint) == 72, "the record's documented size");

namespace {

constexpr const char* kWaypointDataSource = "kernel/scene/waypointdata/waypointdata";
constexpr int32_t kFirstWaypointCapacity = 128;

}  // namespace

CWaypointData::CWaypointData(CScene* scene)
    : CHelperObject(scene), m_sim_ctx(scene ? scene->GetPhysSimCtx() : nullptr)
{
    SetName(kDefaultName);
    if (!InitSpatialGrid(scene))
        AssertFailed(kWaypointDataSource, __LINE__);
    // Makes the list head that AddEdge inserts after and that the edge walks stop at, so it has to
    // run before the first edge is added.
    InitEdges();
    if (!InitSearch())
        AssertFailed(kWaypointDataSource, __LINE__);
    // The table and its flag are static and so shared by all sets; the attachment is meant to
    // happen once for the class, not once per object. Its names are text keys: level0 and level1
    // stand for the first two entries of m_heights, and a third height has no entry.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_type", 0, CV_MEMBER_OFFSET(m_type), 4, MT_I, MF_READ | MF_WRITE, nullptr},
        {"level0", 0, CV_MEMBER_OFFSET(m_heights[0]), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"level1", 0, CV_MEMBER_OFFSET(m_heights[1]), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"node_color", 0, CV_MEMBER_OFFSET(node_color), 4, MT_I, MF_READ | MF_WRITE, nullptr},
        {"node_selcolor", 0, CV_MEMBER_OFFSET(node_selcolor), 4, MT_I, MF_READ | MF_WRITE, nullptr},
        {"edge_color", 0, CV_MEMBER_OFFSET(edge_color), 4, MT_I, MF_READ | MF_WRITE, nullptr},
        {"node_visibility", 0, CV_MEMBER_OFFSET(node_visibility), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"m_visibility_target", 0, CV_MEMBER_OFFSET(m_visibility_target), int32_t(sizeof(CSharedStr)), MT_SS,
         MF_READ | MF_WRITE, nullptr},
        {"m_visibility_target_se", 0, CV_MEMBER_OFFSET(m_visibility_target_se), 4, MT_F4, MF_READ | MF_WRITE,
         nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          kWaypointDataSource);
    // The entity class needs the core's definitions; a scene without a core (tests, tools) has none.
    if (scene && scene->GetCore())
        CSceneObject::SetEntity(kFactoryName);
}

CWaypointData::~CWaypointData()
{
    FreeGroups();
    FreeSearch();
    FreeNeighbourLists();
    FreeVisibility();
    FreeSpatialGrid();
}

void* CWaypointData::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<IAIWaypointSet>(this, crc, code))
        return iface;
    return CHelperObject::QueryInterface(crc, code);
}

int CWaypointData::SetVisibilityParams(CPhysSimCtx* context, const float* heights, int count, float probe_radius)
{
    // Takes one to three heights. A refused call changes nothing; an accepted one overwrites the
    // first count entries, and m_height_count tells how many are in use. The context is kept as a
    // plain pointer, so it must live as long as the set uses it.
    if (!context || !heights || count < 1 || count > 3) {
        AssertFailed(kWaypointDataSource, __LINE__);
        return 0;
    }
    m_sim_ctx = context;
    std::copy(heights, heights + count, m_heights);
    m_height_count = count;
    m_probe_radius = probe_radius;
    return 1;
}

// ---- lifecycle ----

int CWaypointData::PostLoad()
{
    // A set is read before the level is mapped, when the scene's box may still be empty.
    if (m_count > 0) {
        // The box starts from the first waypoint, which is why an empty set skips this step.
        Vec3 box_min = m_waypoints[0].position, box_max = box_min;
        for (int32_t i = 1; i < m_count; ++i) {
            const Vec3& p = m_waypoints[i].position;
            box_min = Vec3(std::min(box_min.x, p.x), std::min(box_min.y, p.y), std::min(box_min.z, p.z));
            box_max = Vec3(std::max(box_max.x, p.x), std::max(box_max.y, p.y), std::max(box_max.z, p.z));
        }
        // The margin of 1 on each side keeps the box from being flat. A single waypoint at (5, 0,
        // 5) gives a box from (4, -1, 4) to (6, 1, 6).
        if (!LayGrid(Vec3Sub(box_min, Vec3(1, 1, 1)), Vec3Add(box_max, Vec3(1, 1, 1))))
            AssertFailed(kWaypointDataSource, __LINE__);
    }
    if (m_type == SET_GROUND || m_type == SET_HELICOPTER) {
        // The result is kept and tested last, so that the groups are attempted even when the
        // neighbour lists fail. The return is nonzero only if both succeed.
        const int lists = BuildNeighbourLists();
        return BuildGroups(m_group_radius, 0) && lists;
    }
    return 1;
}

int CWaypointData::Rebuild()
{
    // The type decides which steps run. A ground set builds new edges before its visibility, a
    // helicopter set builds neighbour lists and groups without touching its edges, and any other
    // set returns 1 with nothing built. As in PostLoad, a failed step does not stop the later
    // ones.
    UpdateTypeFromName();
    if (m_type == SET_GROUND) {
        const int edges = BuildEdges(-1.0f);
        return BuildVisibility() && edges;
    }
    if (m_type == SET_HELICOPTER) {
        const int lists = BuildNeighbourLists();
        const int groups = BuildGroups(m_group_radius, 0);
        return BuildVisibility() && lists && groups;
    }
    return 1;
}

int CWaypointData::ClearNavigation()
{
    // Only derived data goes; the waypoints and edges stay, so the navigation data can be built
    // from them again.
    FreeNeighbourLists();
    FreeGroups();
    FreeVisibility();
    return 1;
}

int CWaypointData::IsNavigationReady() { return HasNeighbourLists() && HasGroups() && HasTriangularTable(); }

int CWaypointData::OnLoaded()
{
    CHelperObject::OnLoaded();
    ResolveVisibilityTarget();
    return 1;
}

void CWaypointData::UpdateTypeFromName()
{
    // A type that is already set is never overridden by the name. The comparison ignores case, so
    // "AI_Waypoints" also makes a ground set, and an unmatched name leaves SET_OTHER.
    if (m_type != SET_OTHER)
        return;
    const char* name = GetName() ? GetName() : "";
    if (strcasecmp(name, "ai_waypoints") == 0)
        m_type = SET_GROUND;
    else if (strcasecmp(name, "ai_helicopters") == 0)
        m_type = SET_HELICOPTER;
}

// ---- waypoints ----

bool CWaypointData::GrowWaypoints()
{
    // The capacity goes 128, 256, 512 and so on. Doubling in 64 bits lets the step from 2^30 to
    // 2^31 be refused instead of overflowing.
    const int64_t capacity = m_capacity ? int64_t(m_capacity) * 2 : kFirstWaypointCapacity;
    if (capacity > INT32_MAX)
        return false;
    std::unique_ptr<t_waypoint[]> grown(new (std::nothrow) t_waypoint[size_t(capacity)]);
    if (!grown)
        return false;
    // The old array is given up only after the copy, so a failed allocation leaves the set as it
    // was. Growing moves the records: a reference into m_waypoints must not be held across
    // AddWaypoint.
    std::copy(m_waypoints.get(), m_waypoints.get() + m_count, grown.get());
    m_waypoints = std::move(grown);
    m_capacity = int32_t(capacity);
    return true;
}

int32_t CWaypointData::AddWaypoint(const Vec3& position, int32_t id)
{
    // Returns the waypoint's ID, not its index, and -1 on failure. Passing -1 asks for the next
    // free ID. An explicit ID is not checked for duplicates here: the caller looks first with
    // FindWaypointByID, as LoadWaypoints does, because a repeated ID would redirect the m_ids
    // entry to the new waypoint.
    if (id == -1) {
        id = m_next_id;
        // The next ID can be taken only when it has stopped at the largest 32-bit value; no
        // automatic ID is left then.
        if (m_ids.count(id))
            return -1;
    }
    if (m_count >= m_capacity && !GrowWaypoints())
        return -1;
    const int32_t index = m_count++;
    t_waypoint& waypoint = m_waypoints[index];
    waypoint = t_waypoint();
    waypoint.position = position;
    waypoint.id = id;
    // Maps the ID to its index. The next free ID then only moves up: if it is 5, adding ID 9 makes
    // it 10, while adding ID 2 leaves it at 5.
    m_ids[id] = index;
    // The next free ID passes every ID taken, so that -1 never repeats one (its limit is the
    // largest ID).
    m_next_id = std::max(m_next_id, int32_t(std::min<int64_t>(int64_t(id) + 1, INT32_MAX)));
    InsertIntoGrid(index);
    return id;
}

int32_t CWaypointData::FindWaypointByID(int32_t id) const
{
    const auto found = m_ids.find(id);
    return found == m_ids.end() ? -1 : found->second;
}

int CWaypointData::GetWaypointPos(int32_t index, Vec3* out) const
{
    *out = m_waypoints[index].position;
    return 1;
}

int CWaypointData::GetWaypointPosByID(int32_t id, Vec3* out) const
{
    // The ByID forms turn the ID into an index and return 0 for an unknown one, leaving the output
    // untouched. The index forms do no range check and need an index from 0 to m_count - 1.
    const int32_t index = FindWaypointByID(id);
    return index >= 0 ? GetWaypointPos(index, out) : 0;
}

int CWaypointData::SetWaypointObject(int32_t index, CBaseObject* object)
{
    m_waypoints[index].object = object;
    return 1;
}

int CWaypointData::SetWaypointObjectByID(int32_t id, CBaseObject* object)
{
    const int32_t index = FindWaypointByID(id);
    return index >= 0 ? SetWaypointObject(index, object) : 0;
}

int CWaypointData::GetWaypointObject(int32_t index, CBaseObject** out) const
{
    *out = m_waypoints[index].object;
    return 1;
}

void CWaypointData::PrepareWaypoint(int index)
{
    // Drops the object attached to the waypoint; an index out of range is ignored.
    if (index >= 0 && index < m_count)
        SetWaypointObject(index, nullptr);
}

int CWaypointData::SetWaypointMark(int32_t index, int on)
{
    uint16_t& flags = m_waypoints[index].flags;
    // The integer operators work in int, hence the casts back to 16 bits. The other flags, such as
    // a reservation, keep their value.
    flags = on ? uint16_t(flags | WPF_MARKED) : uint16_t(flags & ~WPF_MARKED);
    return 1;
}

int CWaypointData::ReserveWaypoint(int32_t index)
{
    m_waypoints[index].flags |= WPF_RESERVED;
    return 1;
}

int CWaypointData::ReleaseWaypoint(int32_t index)
{
    m_waypoints[index].flags &= uint16_t(~WPF_RESERVED);
    return 1;
}

// ---- edges ----

void CWaypointData::InitEdges()
{
    // Both lists are emptied, so the reference heads stored in the waypoints no longer mean
    // anything. Setting them to -1 makes AddEdge create new ones on demand.
    m_edges.Reset();
    m_edge_refs.Reset();
    m_edge_head = m_edges.NewHead();
    for (int32_t i = 0; i < m_count; ++i)
        m_waypoints[i].edge_refs = -1;
}

int CWaypointData::AddEdge(int32_t a, int32_t b)
{
    // An edge is stored once in m_edges and referenced from the lists of both its ends. It
    // remembers those two references, so RemoveEdge can free them without a search. Existing edges
    // are not checked for; FindEdge tells whether the pair is already joined.
    t_edge edge;
    edge.a = a;
    edge.b = b;
    const int32_t index = m_edges.InsertAfter(m_edge_head, edge);
    // Pass 0 handles a and pass 1 handles b. For an edge from 3 to 7, waypoint 3's list gets ref_a
    // and waypoint 7's list gets ref_b.
    for (int end = 0; end < 2; ++end) {
        t_waypoint& waypoint = m_waypoints[end ? b : a];
        if (waypoint.edge_refs < 0)
            waypoint.edge_refs = m_edge_refs.NewHead();
        const int32_t ref = m_edge_refs.InsertAfter(waypoint.edge_refs, index);
        (end ? m_edges.Entry(index).value.ref_b : m_edges.Entry(index).value.ref_a) = ref;
    }
    return 1;
}

int CWaypointData::AddEdgeByIDs(int32_t id_a, int32_t id_b)
{
    const int32_t a = FindWaypointByID(id_a), b = FindWaypointByID(id_b);
    return a >= 0 && b >= 0 ? AddEdge(a, b) : 0;
}

int32_t CWaypointData::FindEdge(int32_t a, int32_t b) const
{
    const int32_t head = m_waypoints[a].edge_refs;
    if (head < 0)
        return -1;
    // The list is a ring closed by its head. Searching the list of a is enough, as an edge is
    // listed at both ends, and either direction matches: looking for 7 and 3 finds the edge stored
    // as 3 and 7.
    for (int32_t ref = m_edge_refs.Entry(head).prev; ref != head; ref = m_edge_refs.Entry(ref).prev) {
        const int32_t index = m_edge_refs.Entry(ref).value;
        const t_edge& edge = m_edges.Entry(index).value;
        if ((edge.a == a && edge.b == b) || (edge.a == b && edge.b == a))
            return index;
    }
    return -1;
}

int CWaypointData::RemoveEdge(int32_t edge)
{
    // The two references are freed along with the edge, so that no waypoint's list goes on holding
    // its index. The list heads of the waypoints stay, even when their lists become empty.
    const t_edge value = m_edges.Entry(edge).value;
    m_edge_refs.Free(value.ref_a);
    m_edge_refs.Free(value.ref_b);
    m_edges.Free(edge);
    return 1;
}

int CWaypointData::RemoveWaypointEdges(int32_t index)
{
    const int32_t head = m_waypoints[index].edge_refs;
    if (head < 0)
        return 1;
    // The first entry is read afresh on each pass because RemoveEdge frees the reference just
    // used. The matching references at the other ends go with it.
    for (int32_t first; (first = m_edge_refs.Entry(head).prev) != head;)
        RemoveEdge(m_edge_refs.Entry(first).value);
    // The head is freed only once its list is empty; the -1 tells AddEdge to make another.
    m_edge_refs.Free(head);
    m_waypoints[index].edge_refs = -1;
    return 1;
}

int32_t CWaypointData::GetFirstEdge() const
{
    const int32_t first = m_edges.Entry(m_edge_head).prev;
    return first == m_edge_head ? -1 : first;
}

int32_t CWaypointData::GetNextEdge(int32_t edge) const
{
    // Walks the same ring as GetFirstEdge and gives -1 on reaching the head. The link is read from
    // the edge itself, so a loop that removes edges must fetch the next one first.
    const int32_t next = m_edges.Entry(edge).prev;
    return next == m_edge_head ? -1 : next;
}

int CWaypointData::GetEdgePoints(int32_t edge, Vec3* a, Vec3* b) const
{
    const t_edge& value = m_edges.Entry(edge).value;
    *a = m_waypoints[value.a].position;
    *b = m_waypoints[value.b].position;
    return 1;
}

int32_t CWaypointData::CountEdges() const
{
    // Counts by walking the whole ring, so the cost grows with the number of edges. WriteEdges
    // walks the same way, which keeps its written count equal to the pairs that follow.
    int32_t count = 0;
    for (int32_t edge = GetFirstEdge(); edge >= 0; edge = GetNextEdge(edge))
        ++count;
    return count;
}
