// The triangulation the layer builds, as triangles with their neighbours.
// Ghost triangles, which share the vertex at infinity, close the ring of
// every hull vertex, so that every vertex has a closed ring of triangles and
// a point outside the hull is located like any other. Vertices are the
// indices of the input points, which the mesh borrows.
//
// Build inserts the points (Delaunay, by cavities); InsertSegment then
// recovers each segment by flipping the edges it crosses and restores the
// constrained Delaunay property by flips; Carve removes what lies outside or
// in holes; CollectTriangles lists what is left.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CTriMesh {
public:
    static constexpr int32_t kInfinite = -1;

    struct t_triangle {
        int32_t v[3];      // corners, counter-clockwise; a ghost triangle has kInfinite as v[2]
        int32_t n[3];      // the neighbour across the edge opposite v[i]
        uint32_t stamp;    // visit mark of the cavity search
        uint8_t segment;   // bit i: the edge opposite v[i] lies on a segment
        uint8_t removed;   // carved away
        uint8_t live;      // 0 while on the free list
    };

    // The points stay the caller's and must outlive the mesh.
    CTriMesh(const double* points, int32_t point_count);

    // The Delaunay triangulation of the listed vertices (distinct points), inserted in that order.
    // 0, with no triangles, when they all lie on one line.
    int Build(const std::vector<int32_t>& order);
    // Makes the segment from a to b (distinct vertices) a chain of edges through the vertices
    // on it and keeps the triangulation constrained Delaunay. 0, with the reason in Failure(),
    // when it crosses an earlier segment at a point that is no vertex.
    int InsertSegment(int32_t a, int32_t b);
    // Removes the triangles reached without crossing a segment from outside the hull and from
    // each hole point ((x, y) pairs); hole points outside the hull are ignored.
    void Carve(const double* holes, int32_t hole_count);
    // Appends the corners (plus base) of every triangle that is kept.
    void CollectTriangles(int base, std::vector<int>* corners) const;

    const std::string& Failure() const { return m_failure; }

private:
    const double* Point(int32_t v) const { return m_points + 2 * size_t(v); }
    static bool IsGhost(const t_triangle& t) { return t.v[2] == kInfinite; }
    static int IndexOf(const t_triangle& t, int32_t v);
    // i with (v[i + 1], v[i + 2]) = (a, b), or -1.
    static int EdgeIndex(const t_triangle& t, int32_t a, int32_t b);

    // Topology (tri_mesh.cpp).
    int32_t NewTriangle(int32_t a, int32_t b, int32_t c);
    void FreeTriangle(int32_t t);
    // Makes t and u neighbours across the edge (a, b) of t, which u holds as (b, a).
    void Link(int32_t t, int32_t a, int32_t b, int32_t u);
    // The triangle holding the directed edge (u, v) and the edge's index in it: `hint` when it
    // holds the edge, else found by turning around u and v.
    int FindEdge(int32_t u, int32_t v, int32_t* t, int* e, int32_t hint = -1) const;
    // Replaces the edge e of t, and the triangle across it, by the other diagonal of their quad.
    void Flip(int32_t t, int e);
    void MarkSegmentEdge(int32_t a, int32_t b);
    // A triangle whose closure holds p (a ghost when p lies outside the hull), walking from `start`.
    int32_t Locate(const double* p, int32_t start);
    int32_t LocateByScan(const double* p) const;
    // Whether p lies inside t's circumcircle; for a ghost, in the open half-plane beyond its hull
    // edge or on the open edge.
    bool CavityHolds(const t_triangle& t, const double* p) const;
    int32_t AnyRealTriangle() const;

    // Insertion (tri_delaunay.cpp).
    void Insert(int32_t v);

    // Segments (tri_segments.cpp).
    int LeaveVertex(int32_t a, int32_t b, int32_t* t, int32_t* along) const;
    int CollectCrossings(int32_t a, int32_t b, int32_t t, int32_t* end);
    int RecoverEdge(int32_t a, int32_t b);
    void RestoreDelaunay();
    int Fail(const char* reason);

    const double* m_points;
    std::vector<t_triangle> m_triangles;
    std::vector<int32_t> m_free;
    std::vector<int32_t> m_vertex_triangle;  // a live triangle holding each inserted vertex
    int32_t m_last = -1;                     // where the next walk starts
    uint32_t m_stamp = 0;
    uint32_t m_random = 0x9E3779B9u;         // the walk's choice of first edge
    std::string m_failure;

    // Scratch of the insertion and of the segment recovery.
    struct t_cavity_edge {
        int32_t a, b, outside;
        uint8_t segment;
    };
    std::vector<int32_t> m_cavity;
    std::vector<t_cavity_edge> m_cavity_edges;
    std::vector<int32_t> m_fan;  // per vertex (the infinite one last): the new triangle whose cavity edge starts there
    // A directed edge and a triangle that held it when it was noted.
    struct t_edge_ref {
        int32_t u, v, hint;
    };
    std::vector<t_edge_ref> m_crossed;
    std::deque<t_edge_ref> m_queue;
    std::vector<t_edge_ref> m_made;   // the new edges that no longer cross
    std::vector<t_edge_ref> m_flips;  // edges whose Delaunay property is in doubt
};
