// The edge construction of a waypoint set: each waypoint is joined to the
// Delaunay star (in the X-Z plane) of the waypoints around it that the
// probe's thick ray reaches, and the neighbour lists are derived from the
// edges.
#include "navigation/waypoint_data.h"

#include "foundation/kernel/assert.h"
#include "physics/iface/phys_ctx.h"

#include <new>

namespace {

constexpr const char* kWaypointEdgesSource = "kernel/scene/waypointdata/waypointdata_nav";
// The sweep's side tests: a candidate lies strictly left (or right) beyond this.
constexpr float kSideTolerance = 0.00001f;
// The group radius of BuildEdges is this many connection radii.
constexpr float kGroupRadiusScale = 5.0f;

// Which side of the line from p through last the point v lies on (X-Z): positive left.
float SideXZ(const Vec3& p, const Vec3& last, const Vec3& v)
{
    return (last.x - p.x) * (v.z - p.z) - (last.z - p.z) * (v.x - p.x);
}

}  // namespace

int CWaypointData::BuildEdges(float radius)
{
    const float connect = radius > 0.0f ? radius : kDefaultConnectRadius;
    m_group_radius = radius > 0.0f ? kGroupRadiusScale * radius : kDefaultConnectRadius;
    if (!m_sim_ctx)
        Error("CWaypointData \"%s\": no simulation context: the edges are built without collision tests",
              GetName() ? GetName() : "");
    for (int32_t i = 0; i < m_count; ++i) {
        if (!ConnectWaypoint(m_waypoints[i].id, connect))
            return 0;
    }
    return BuildNeighbourLists() && BuildGroups(m_group_radius, 0);
}

int CWaypointData::IsWalkClear(const Vec3& point, int32_t index, float height)
{
    if (!m_sim_ctx)
        return 1;
    const Vec3& target = m_waypoints[index].position;
    float fraction = 1.0f;
    t_phys_ray_hit hit;
    t_phys_ray_query ray;
    ray.start = Vec3(point.x, point.y + height, point.z);
    ray.end = Vec3(target.x, target.y + height, target.z);
    ray.flags = kWalkRayFlags;
    ray.out_fraction = &fraction;
    ray.radius = m_probe_radius;
    ray.group_mask = kWalkRayMask;
    ray.hits = &hit;
    return m_sim_ctx->TraceRay(ray) ? 0 : 1;
}

int CWaypointData::IsGroundFree(int32_t index)
{
    return !m_sim_ctx || CPhysQueryHelper::IsSphereFree(m_sim_ctx, m_waypoints[index].position, m_probe_radius);
}

int CWaypointData::ConnectWaypoint(int32_t id, float radius)
{
    const int32_t p = FindWaypointByID(id);
    if (p < 0)
        return 0;
    RemoveWaypointEdges(p);
    t_waypoint& waypoint = m_waypoints[p];
    if (!IsGroundFree(p)) {
        waypoint.flags |= WPF_NO_GROUND;
        return 1;
    }
    waypoint.flags &= uint16_t(~WPF_NO_GROUND);
    const int32_t list = CollectWaypointsInRadius(p, radius > 0.0f ? radius : kDefaultConnectRadius, id, 0);
    FilterCandidates(list, p);
    // The nearest candidate (the first of equal ones) starts the star.
    int32_t nearest = -1;
    float nearest_d2 = 0.0f;
    for (int32_t e = m_scratch.Entry(list).prev; e != list; e = m_scratch.Entry(e).prev) {
        const int32_t c = m_scratch.Entry(e).value;
        const float d2 = Vec3LengthSq(Vec3Sub(m_waypoints[c].position, m_waypoints[p].position));
        if (nearest < 0 || d2 < nearest_d2) {
            nearest = c;
            nearest_d2 = d2;
        }
    }
    if (nearest >= 0)
        SweepDelaunayStar(p, nearest, list);
    ReleaseList(list);
    return 1;
}

void CWaypointData::FilterCandidates(int32_t list, int32_t p)
{
    const Vec3 from = m_waypoints[p].position;
    for (int32_t e = m_scratch.Entry(list).prev; e != list;) {
        const int32_t next = m_scratch.Entry(e).prev;
        const int32_t c = m_scratch.Entry(e).value;
        // The flags are those of the moment: later waypoints still carry the last build's.
        if ((m_waypoints[c].flags & WPF_NO_GROUND) || !IsWalkClear(from, c, m_heights[0]))
            m_scratch.Free(e);
        e = next;
    }
}

void CWaypointData::SweepDelaunayStar(int32_t p, int32_t m, int32_t list)
{
    const Vec3 centre = m_waypoints[p].position;
    Connect(p, m);
    // The star grows from m to the left (side 0, end e0) and then to the right (side 1, end e1),
    // each step to the candidate whose circle with p and the last one holds no other; it closes
    // when one side reaches the other's end.
    int32_t ends[2] = {m, m};
    bool first = true;
    do {
        const int side = ends[0] != -1 ? 0 : ends[1] != -1 ? 1 : -1;
        if (side < 0)
            break;
        const int32_t last = ends[side], other = ends[1 - side];
        const Vec3& last_pos = m_waypoints[last].position;
        int32_t best = -1, best_entry = -1;
        for (int32_t e = m_scratch.Entry(list).prev; e != list && (best < 0 || best != other);
             e = m_scratch.Entry(e).prev) {
            const int32_t v = m_scratch.Entry(e).value;
            const Vec3& v_pos = m_waypoints[v].position;
            const float o = SideXZ(centre, last_pos, v_pos);
            if (!(side == 0 ? o > kSideTolerance : -o > kSideTolerance))
                continue;
            if (best < 0 ||
                (side == 0 ? InCircleXZ(centre, last_pos, m_waypoints[best].position, v_pos)
                           : InCircleXZ(centre, m_waypoints[best].position, last_pos, v_pos)) == 1) {
                best = v;
                best_entry = e;
            }
        }
        ends[side] = best;
        if (best < 0)
            continue;
        if (first)
            first = false;
        else
            m_scratch.Free(best_entry);
        Connect(p, best);
    } while (ends[0] != ends[1]);
}

void CWaypointData::Connect(int32_t p, int32_t q)
{
    if (FindEdge(p, q) < 0)
        AddEdge(p, q);
}

int CWaypointData::BuildNeighbourLists()
{
    int64_t total = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        const int32_t head = m_waypoints[i].edge_refs;
        if (head < 0)
            continue;
        for (int32_t ref = m_edge_refs.Entry(head).prev; ref != head; ref = m_edge_refs.Entry(ref).prev)
            ++total;
    }
    FreeNeighbourLists();
    if (total > INT32_MAX)
        return 0;
    m_neighbours.reset(new (std::nothrow) int32_t[size_t(total > 0 ? total : 1)]);
    if (!m_neighbours)
        return 0;
    int32_t written = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        t_waypoint& waypoint = m_waypoints[i];
        const int32_t head = waypoint.edge_refs;
        if (head < 0)
            continue;
        waypoint.neighbours = m_neighbours.get() + written;
        for (int32_t ref = m_edge_refs.Entry(head).prev; ref != head; ref = m_edge_refs.Entry(ref).prev) {
            const t_edge& edge = m_edges.Entry(m_edge_refs.Entry(ref).value).value;
            const int32_t other = edge.a == i ? edge.b : edge.a;
            if (other < 0 || other >= m_count)
                AssertFailed(kWaypointEdgesSource, __LINE__);
            m_neighbours[written++] = other;
            ++waypoint.neighbour_count;
        }
    }
    if (written != total)
        AssertFailed(kWaypointEdgesSource, __LINE__);
    m_neighbour_length = written;
    return 1;
}

void CWaypointData::FreeNeighbourLists()
{
    m_neighbours.reset();
    m_neighbour_length = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        m_waypoints[i].neighbours = nullptr;
        m_waypoints[i].neighbour_count = 0;
    }
}
