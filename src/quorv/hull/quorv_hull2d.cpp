/*
 * Builds the convex hull of 2D points by quickhull. Build lays two opposite edges between extreme
 * points, AddEdge gives an edge the points outside it, and a queue passes edges with such points
 * to ExpandEdge, which replaces the edges the farthest point sees by two edges through it. The
 * edges form a ring through prev and next; edges and point lists live in two pools and are named
 * by index. After Build has returned 0, FirstEdge and NextEdge deliver the edges as pairs of point
 * indices.
 */
#include "quorv/hull/quorv_hull2d.h"

#include "quorv/hull/quorv_side2d.h"

#include <cmath>

bool HullBuilder2D::Usable(int32_t index) const
{
    const float* p = Point(index);
    return std::fabs(p[0]) <= kMaxCoordinate && std::fabs(p[1]) <= kMaxCoordinate;  // false for NaN
}

// A point on the edge's line counts as seeing it, so flat corners vanish. If the build starts from
// (0,0) and the points (0,1) and (0,-1) follow, the second of them removes the edge from (0,0) to
// the first, and (0,0) is no longer a corner.
int HullBuilder2D::Sees(int32_t edge, int32_t point) const
{
    const t_edge& seen = m_edges.Entry(edge).value;
    return CrossSign(Point(seen.from), Point(seen.to), Point(seen.from), Point(point), 0.0) >= 0;
}

void HullBuilder2D::Empty()
{
    m_nodes.Reset();
    m_edges.Reset();
    m_edgeList = m_edges.NewHead();
    m_pending = m_nodes.NewHead();
    m_edgeCount = 0;
    m_walk = -1;
}

void HullBuilder2D::FreeList(int32_t head)
{
    m_nodes.Unlink(head);
    m_nodes.Free(head);
}

int HullBuilder2D::Build(const float* points, int count, int stride)
{
    m_points = points;
    m_count = count;
    m_stride = stride;
    Empty();
    // The first usable points of smallest and largest x and y.
    int32_t lo[2] = {-1, -1}, hi[2] = {-1, -1};
    for (int32_t i = 0; i < count; ++i) {
        if (!Usable(i))
            continue;
        for (int axis = 0; axis < 2; ++axis) {
            if (lo[axis] < 0 || Point(i)[axis] < Point(lo[axis])[axis])
                lo[axis] = i;
            if (hi[axis] < 0 || Point(i)[axis] > Point(hi[axis])[axis])
                hi[axis] = i;
        }
    }
    if (lo[0] < 0)
        return kUnusable;
    const int axis = Point(hi[0])[0] - Point(lo[0])[0] > Point(hi[1])[1] - Point(lo[1])[1] ? 0 : 1;
    const int32_t a = lo[axis], b = hi[axis];
    const float dx = Point(b)[0] - Point(a)[0], dy = Point(b)[1] - Point(a)[1];
    if (!(dx * dx + dy * dy > kOutside))
        return kUnusable;

    const int32_t list = m_nodes.NewHead();
    for (int32_t i = 0; i < count; ++i) {
        if (i != a && i != b && Usable(i))
            m_nodes.InsertAfter(list, i);
    }
    // The first edge takes its points out of the list and the second chooses from the rest. Points
    // on the line go to neither, so collinear input ends as just these two opposite edges.
    const int32_t forward = AddEdge(a, b, list);
    const int32_t backward = AddEdge(b, a, list);
    m_edges.Entry(forward).value.prev = m_edges.Entry(forward).value.next = backward;
    m_edges.Entry(backward).value.prev = m_edges.Entry(backward).value.next = forward;
    FreeList(list);

    for (;;) {
        const int32_t first = m_nodes.Entry(m_pending).prev;  // the edge queued first
        if (first == m_pending)
            return 0;
        const int32_t edge = m_nodes.Entry(first).value;
        m_nodes.Free(first);
        // The queue entry is already freed; with its index left here DropEdge would free it a
        // second time.
        m_edges.Entry(edge).value.pending = -1;
        if (ExpandEdge(edge) != 0) {
            // A failed build leaves no partial ring for the edge walk to deliver.
            Empty();
            return kInconsistent;
        }
    }
}

// Moves the points outside the new edge from the list to the edge's own and leaves the others for
// the next edge, so a point is held by one list at a time. Only an edge that received points is
// queued. The caller must link prev and next, which start as -1.
int32_t HullBuilder2D::AddEdge(int32_t from, int32_t to, int32_t list)
{
    const int32_t edge = m_edges.InsertAfter(m_edgeList, t_edge{from, to, -1, -1, -1, -1, -1});
    ++m_edgeCount;
    int32_t conflicts = -1, apex = -1;
    // Oldest first; the next entry is read before this one may move.
    for (int32_t entry = m_nodes.Entry(list).prev; entry != list;) {
        const int32_t following = m_nodes.Entry(entry).prev;
        const int32_t point = m_nodes.Entry(entry).value;
        if (point != from && point != to && CrossSign(Point(from), Point(to), Point(from), Point(point), kOutside) > 0) {
            if (conflicts < 0)
                conflicts = m_nodes.NewHead();
            m_nodes.Free(entry);
            m_nodes.InsertAfter(conflicts, point);
            // Strictly farther than the apex so far: the apex must be the farthest point, or a
            // point beyond it could lie outside an edge the expansion keeps and be dropped.
            if (apex < 0 || CrossSign(Point(from), Point(to), Point(apex), Point(point), 0.0) > 0)
                apex = point;
        }
        entry = following;
    }
    t_edge& made = m_edges.Entry(edge).value;
    made.conflicts = conflicts;
    made.apex = apex;
    if (apex >= 0) {
        const int32_t queued = m_nodes.InsertAfter(m_pending, edge);
        m_edges.Entry(edge).value.pending = queued;
    }
    return edge;
}

// The edge's points go back into the given list for the new edges to share out, and its queue
// entry is withdrawn so that Build does not pick up a freed edge. Relinking the neighbours is left
// to ExpandEdge.
void HullBuilder2D::DropEdge(int32_t edge, int32_t into)
{
    const t_edge dropped = m_edges.Entry(edge).value;
    if (dropped.conflicts >= 0) {
        m_nodes.Splice(into, dropped.conflicts);
        m_nodes.Free(dropped.conflicts);
    }
    if (dropped.pending >= 0)
        m_nodes.Free(dropped.pending);
    m_edges.Free(edge);
    --m_edgeCount;
}

int HullBuilder2D::ExpandEdge(int32_t edge)
{
    const t_edge expanded = m_edges.Entry(edge).value;
    if (expanded.apex < 0)
        return 0;
    if (expanded.conflicts < 0)
        return kInconsistent;
    const int32_t apex = expanded.apex;
    const int32_t detached = expanded.conflicts;
    // From here on only `detached` holds the list. Otherwise dropping this edge below would splice
    // the list into itself and free its head.
    m_edges.Entry(edge).value.conflicts = -1;

    // Backwards, then forwards: the edges the apex sees go, their points with them.
    int32_t start = expanded.from, before = expanded.prev;
    while (before != edge && Sees(before, apex)) {
        // A copy, because DropEdge frees the entry while its from and prev are still needed.
        const t_edge seen = m_edges.Entry(before).value;
        start = seen.from;
        DropEdge(before, detached);
        before = seen.prev;
    }
    // An apex that sees every other edge (rounding) has dropped them all, the next one too.
    if (before == edge) {
        FreeList(detached);
        return kInconsistent;
    }
    // Forwards the walk meets `before` at the latest, which the apex does not see.
    int32_t end = expanded.to, after = expanded.next;
    while (after != before && Sees(after, apex)) {
        const t_edge seen = m_edges.Entry(after).value;
        end = seen.to;
        DropEdge(after, detached);
        after = seen.next;
    }
    DropEdge(edge, detached);

    const int32_t first = AddEdge(start, apex, detached);
    const int32_t second = AddEdge(apex, end, detached);
    // `before` and `after` can be the same edge: the first expansion turns two edges into a
    // triangle, and the opposite edge then gets both of its links changed here.
    m_edges.Entry(before).value.next = first;
    m_edges.Entry(first).value.prev = before;
    m_edges.Entry(first).value.next = second;
    m_edges.Entry(second).value.prev = first;
    m_edges.Entry(second).value.next = after;
    m_edges.Entry(after).value.prev = second;
    FreeList(detached);  // what is left lies inside the new triangle
    return 0;
}

int HullBuilder2D::Walked(int* from, int* to)
{
    if (m_walk < 0 || m_walk == m_edgeList) {
        // Further NextEdge calls give 0 until FirstEdge starts over; from and to are left as they
        // were.
        m_walk = -1;
        return 0;
    }
    *from = m_edges.Entry(m_walk).value.from;
    *to = m_edges.Entry(m_walk).value.to;
    return 1;
}

// Edges come in the order they were made, not around the hull, so one need not start where the
// last one ended. The builder holds a single walk position, so two walks cannot overlap.
int HullBuilder2D::FirstEdge(int* from, int* to)
{
    m_walk = m_edgeList >= 0 ? m_edges.Entry(m_edgeList).prev : -1;
    return Walked(from, to);
}

int HullBuilder2D::NextEdge(int* from, int* to)
{
    if (m_walk < 0)
        return 0;
    m_walk = m_edges.Entry(m_walk).prev;
    return Walked(from, to);
}
