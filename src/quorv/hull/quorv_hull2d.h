// HullBuilder2D: the convex hull of 2-D points by edge expansion. Two extreme points give two
// opposite edges; every edge keeps the points outside it (its conflict list) and its farthest
// one (the apex); an edge with an apex is expanded, replacing the edges its apex sees by two new
// ones, until no point lies outside. The finished hull is a circular list of edges, each with
// the outside on its left, walked with FirstEdge and NextEdge. The pools keep their storage from
// one build to the next. Main thread only.
//
// Input points are the first two floats of elements `stride` bytes apart. A point with a
// coordinate that is not finite or lies beyond ±kMaxCoordinate (where the side tests would
// overflow) takes no part: it is neither a hull vertex nor held by the hull. Which side of an
// edge a point lies on is decided exactly, whatever the mix of sizes among the coordinates: a
// side lost to rounding would drop a hull vertex that lies far outside the edges found later.
#pragma once

#include "foundation/util/hyper_list.h"

#include <cstdint>

class HullBuilder2D {
public:
    static constexpr float kMaxCoordinate = 1e18f;
    // A point lies outside an edge when the cross product of the edge with the point's offset
    // exceeds this.
    static constexpr float kOutside = 0.00001f;
    // Results of Build besides 0 (success).
    static constexpr int kUnusable = -1;      // no points, or the extreme pair closer than sqrt(kOutside)
    static constexpr int kInconsistent = 1;   // an apex that sees every edge (rounding); no hull

    // Builds the hull of count points → 0; kUnusable or kInconsistent (no edges then).
    int Build(const float* points, int count, int stride);
    // The first and the next edge of the finished hull in list order → 1 with its point indices;
    // 0 after the last. The walk keeps its place in the builder.
    int FirstEdge(int* from, int* to);
    int NextEdge(int* from, int* to);
    int GetEdgeCount() const { return m_edgeCount; }

private:
    struct t_edge {
        int32_t from;
        int32_t to;
        int32_t apex;       // farthest outside point, -1 none
        int32_t conflicts;  // head of the outside points' list in m_nodes, -1 none
        int32_t pending;    // entry in the pending queue, -1 none
        int32_t prev;       // neighbours on the hull
        int32_t next;
    };

    // The point's coordinates.
    const float* Point(int32_t index) const
    {
        return reinterpret_cast<const float*>(reinterpret_cast<const char*>(m_points) + int64_t(index) * m_stride);
    }
    bool Usable(int32_t index) const;
    // Whether the point lies on the outer side of the edge or on its line, decided exactly.
    int Sees(int32_t edge, int32_t point) const;
    // A new edge taking the points of list outside it; queued when it has an apex → its index.
    int32_t AddEdge(int32_t from, int32_t to, int32_t list);
    // Replaces the edge by the edges through its apex → 0, or kInconsistent.
    int ExpandEdge(int32_t edge);
    // Takes an edge out of the hull, the queue and the edge list; its conflicts go to `into`.
    void DropEdge(int32_t edge, int32_t into);
    void FreeList(int32_t head);
    void Empty();
    int Walked(int* from, int* to);

    const float* m_points = nullptr;
    int32_t m_count = 0;
    int32_t m_stride = 0;
    CHyperListT<int32_t> m_nodes;  // conflict lists (point indices) and the pending queue (edges)
    CHyperListT<t_edge> m_edges;
    int32_t m_edgeList = -1;       // head of the list of all edges
    int32_t m_edgeCount = 0;
    int32_t m_pending = -1;        // head of the queue of edges with an apex
    int32_t m_walk = -1;           // the edge FirstEdge or NextEdge answered last
};
