// The groups of a waypoint set: regions whose waypoints lie within a path
// distance of their seed (seeds chosen farthest first), joined into a coarse
// graph whose connected components tell at once whether two places are
// reachable from each other.
#include "foundation/kernel/assert.h"
#include "navigation/waypoint_data.h"

#include <new>

namespace {

constexpr const char* kWaypointGroupsSource = "kernel/scene/waypointdata/waypointgroups";
// Every waypoint starts this far from any seed.
constexpr float kGroupUnreached = 2e21f;

}  // namespace

int CWaypointData::FreeGroups()
{
    m_groups.reset();
    m_group_count = 0;
    m_group_indices.reset();
    m_group_index_length = 0;
    return 1;
}

int CWaypointData::AbandonGroups()
{
    HeapClear();
    EndSearch();
    FreeSearchBlocks();
    FreeGroups();
    return 0;
}

int CWaypointData::GrowGroup(int32_t seed)
{
    if (seed < 0 || seed >= m_count) {
        AssertFailed(kWaypointGroupsSource, __LINE__);
        return 0;
    }
    t_search_node* node = m_waypoints[seed].search_node;
    m_waypoints[seed].group = -1;
    if (node->heap_pos > 0)
        HeapRemove(node);
    node->key = 0.0f;
    // A first-in first-out sweep that corrects a waypoint's distance whenever a shorter way comes.
    const int32_t queue = m_edge_refs.NewHead();
    m_edge_refs.InsertAfter(queue, seed);
    int ok = 1;
    int32_t f;
    while (ok && m_edge_refs.TakeFirst(queue, &f)) {
        const t_waypoint& from = m_waypoints[f];
        const float distance = -from.search_node->key;
        for (int32_t k = 0; k < from.neighbour_count; ++k) {
            const int32_t w = from.neighbours[k];
            t_search_node* wn = m_waypoints[w].search_node;
            const float l = Vec3Length(Vec3Sub(m_waypoints[w].position, from.position)) + distance;
            if (-wn->key > l) {
                m_edge_refs.InsertAfter(queue, w);
                m_waypoints[w].group = seed;
                if (wn->heap_pos > 0)
                    HeapRemove(wn);
                wn->key = -l;
                if (!HeapPush(wn)) {
                    ok = 0;
                    break;
                }
            }
        }
    }
    m_edge_refs.FreeList(queue);
    return ok;
}

int CWaypointData::ScanAdjacentGroups(int32_t g, const int32_t* members, int32_t* out)
{
    // A fresh stamp marks the groups listed for g, g itself from the start.
    const int32_t stamp = ++m_group_stamp;
    m_groups[g].stamp = stamp;
    int32_t count = 0;
    for (int32_t m = 0; m < m_groups[g].member_count; ++m) {
        const t_waypoint& w = m_waypoints[members[m]];
        for (int32_t k = 0; k < w.neighbour_count; ++k) {
            t_group& h = m_groups[m_waypoints[w.neighbours[k]].group];
            if (h.stamp == stamp)
                continue;
            h.stamp = stamp;
            if (out)
                out[count] = int32_t(&h - m_groups.get());
            ++count;
        }
    }
    return count;
}

int CWaypointData::LinkGroups()
{
    // The members of every group in ascending index order (a counting sort).
    std::unique_ptr<int32_t[]> order(new (std::nothrow) int32_t[size_t(m_count)]);
    std::unique_ptr<int32_t[]> starts(new (std::nothrow) int32_t[size_t(m_group_count) + 1]);
    if (!order || !starts)
        return 0;
    for (int32_t i = 0; i < m_count; ++i)
        ++m_groups[m_waypoints[i].group].member_count;
    starts[0] = 0;
    for (int32_t g = 0; g < m_group_count; ++g)
        starts[g + 1] = starts[g] + m_groups[g].member_count;
    for (int32_t i = 0; i < m_count; ++i)
        order[starts[m_waypoints[i].group]++] = i;
    // starts[g] now ends group g's members, which begin member_count before.
    int64_t length = m_count;
    for (int32_t g = 0; g < m_group_count; ++g) {
        const int32_t* members = &order[starts[g] - m_groups[g].member_count];
        m_groups[g].adjacency_count = ScanAdjacentGroups(g, members, nullptr);
        length += m_groups[g].adjacency_count;
    }
    m_group_indices.reset(new (std::nothrow) int32_t[size_t(length)]);
    if (!m_group_indices)
        return 0;
    m_group_index_length = int32_t(length);
    // Group after group: its adjacent groups, then its members.
    int32_t* out = m_group_indices.get();
    for (int32_t g = 0; g < m_group_count; ++g) {
        t_group& group = m_groups[g];
        const int32_t* members = &order[starts[g] - group.member_count];
        group.neighbours = out;
        group.neighbour_count = ScanAdjacentGroups(g, members, out);
        out += group.neighbour_count;
        group.members = out;
        for (int32_t m = 0; m < group.member_count; ++m)
            *out++ = members[m];
        group.list_head = -1;
    }
    return 1;
}

void CWaypointData::NumberComponents()
{
    // Breadth first over the adjacency lists from every group not yet numbered.
    int32_t component = 0;
    const int32_t queue = m_edge_refs.NewHead();
    for (int32_t g = 0; g < m_group_count; ++g) {
        if (m_groups[g].component != -1)
            continue;
        m_groups[g].component = component;
        m_edge_refs.InsertAfter(queue, g);
        int32_t f;
        while (m_edge_refs.TakeFirst(queue, &f)) {
            for (int32_t k = 0; k < m_groups[f].neighbour_count; ++k) {
                t_group& h = m_groups[m_groups[f].neighbours[k]];
                if (h.component == -1) {
                    h.component = component;
                    m_edge_refs.InsertAfter(queue, int32_t(&h - m_groups.get()));
                }
            }
        }
        ++component;
    }
    m_edge_refs.FreeList(queue);
}

int CWaypointData::BuildGroups(float x, int forced_seeds)
{
    FreeGroups();
    if (m_count == 0)
        return 1;
    HeapClear();
    if (!NoSearchNodesBound())
        AssertFailed(kWaypointGroupsSource, __LINE__);
    if (!BeginSearch())
        return 0;
    // key = -(distance to the nearest seed): the heap's root is the waypoint farthest from any seed.
    for (int32_t i = 0; i < m_count; ++i) {
        t_search_node* node = AllocSearchNode(&m_waypoints[i]);
        if (!node)
            return AbandonGroups();
        node->key = -kGroupUnreached;
        node->scratch = 0;
        node->heap_pos = -1;
        m_waypoints[i].group = -1;
        if (!HeapPush(node))
            return AbandonGroups();
    }
    if (!HeapCheck())
        AssertFailed(kWaypointGroupsSource, __LINE__);
    if (forced_seeds) {
        for (int32_t i = 0; i < m_count; ++i) {
            if ((m_waypoints[i].flags & WPF_MARKED) && !GrowGroup(i))
                return AbandonGroups();
        }
    }
    while (HeapSize() > 0 && -HeapAt(1)->key >= x) {
        if (!GrowGroup(RecordIndex(HeapAt(1)->record, 0)))
            return AbandonGroups();
    }
    if (!HeapCheck())
        AssertFailed(kWaypointGroupsSource, __LINE__);
    // Seeds (group -1) are numbered in index order; the others hold their seed's index.
    int32_t seeds = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_waypoints[i].group == -1)
            m_waypoints[i].search_node->scratch = seeds++;
    }
    m_groups.reset(new (std::nothrow) t_group[size_t(seeds)]);
    if (!m_groups)
        return AbandonGroups();
    m_group_count = seeds;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_waypoints[i].group == -1)
            m_groups[m_waypoints[i].search_node->scratch].position = m_waypoints[i].position;
    }
    for (int32_t i = 0; i < m_count; ++i) {
        const int32_t seed = m_waypoints[i].group;
        m_waypoints[i].group = m_waypoints[seed == -1 ? i : seed].search_node->scratch;
    }
    if (!LinkGroups())
        return AbandonGroups();
    NumberComponents();
    HeapClear();
    EndSearch();
    FreeSearchBlocks();
    if (!NoSearchNodesBound())
        AssertFailed(kWaypointGroupsSource, __LINE__);
    return 1;
}

int CWaypointData::AreConnected(t_path_query* q)
{
    if (!HasNeighbourLists() || !HasGroups())
        return 0;
    const int32_t a = GetNearestWaypointIndex(*q->start.point, q->radius, LOOKUP_FREE_GROUND | LOOKUP_WALKABLE);
    const int32_t b = GetNearestWaypointIndex(*q->end.point, q->radius, LOOKUP_FREE_GROUND | LOOKUP_WALKABLE);
    if (a < 0 || b < 0)
        return 0;
    if (a == b)
        return 1;
    const int32_t ga = m_waypoints[a].group, gb = m_waypoints[b].group;
    return IsGroupIndex(ga) && IsGroupIndex(gb) && m_groups[ga].component == m_groups[gb].component;
}
