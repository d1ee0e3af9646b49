// CMeshEdit: a small editable polygon mesh with adjacency, alive only while the glass's crack
// pattern is built. Vertices know their edges, edges their faces (one for a border edge, two for
// an inner one) and faces their edges in insertion order, so edge k of a face joins its vertices
// k and k + 1 (mod the edge count). Every such relation is a ring: a circular list of nodes
// (item, previous, next) in one shared pool with a free list of nodes. Three further rings in the
// same pool hold the removed vertex, edge and face slots, which the next insertion of that kind
// takes before it appends, so removing a face and adding two leaves no hole in the face array.
//
// Every operation answers -1 or 0 on failure (an index that is not live, an edge still in use).
// Not thread-safe; owned by its user.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

class CMeshEdit : public CBaseObject {
public:
    // The most vertices a face may have.
    static constexpr int kMaxFaceVertices = 8;

    // A new vertex → its index.
    int32_t AddVertex(const Vec3& position);
    // A face of count vertices (3 to kMaxFaceVertices, each live, no two consecutive alike): the
    // edge between each consecutive pair (the last wrapping to the first) found or made → its
    // index; -1 otherwise (nothing changed).
    int32_t AddFace(const int32_t* vertices, int32_t count);
    // The edge between two vertices, or -1.
    int32_t FindEdge(int32_t a, int32_t b) const;
    // The edge's endpoints (indices and positions; either pointer pair may be null) → 1; 0 for an
    // edge that is not live.
    int EdgeEnds(int32_t edge, int32_t* a, int32_t* b, Vec3* pa = nullptr, Vec3* pb = nullptr) const;
    // Up to capacity faces of the edge into out → the edge's face count; -1 for an edge not live.
    int32_t EdgeFaces(int32_t edge, int32_t* out, int32_t capacity) const;
    // The face's vertices in its order (out holds kMaxFaceVertices) → their count; -1 for a face
    // that is not live.
    int32_t FaceVertices(int32_t face, int32_t* out) const;
    // Across each edge of the face (in its order) the other face of that edge, or -1 → the edge
    // count; -1 for a face that is not live.
    int32_t FaceNeighbours(int32_t face, int32_t* out) const;
    // The face leaves its edges' rings and its slot is freed; with removeEdges, edges left without
    // faces go too → 1; 0 for a face that is not live.
    int RemoveFace(int32_t face, int removeEdges);
    // The edge leaves its vertices' rings and its slot is freed; with removeVertices, vertices left
    // without edges go too → 1; 0 while the edge has faces or is not live.
    int RemoveEdge(int32_t edge, int removeVertices);
    // Removes a vertex without edges → 1; 0 otherwise.
    int RemoveVertex(int32_t vertex);

    // Slots in each array (live and free) and the live faces.
    int32_t GetVertexSlots() const { return int32_t(m_vertices.size()); }
    int32_t GetEdgeSlots() const { return int32_t(m_edges.size()); }
    int32_t GetFaceSlots() const { return int32_t(m_faces.size()); }
    int32_t GetFaceCount() const { return m_liveFaces; }
    const Vec3& GetVertexPosition(int32_t vertex) const { return m_vertices[size_t(vertex)].position; }
    int IsFaceLive(int32_t face) const { return face >= 0 && face < GetFaceSlots() && m_faces[size_t(face)].ring >= 0; }
    int IsEdgeLive(int32_t edge) const { return edge >= 0 && edge < GetEdgeSlots() && m_edges[size_t(edge)].live; }

private:
    struct t_node {
        int32_t item;
        int32_t previous;
        int32_t next;
    };
    struct t_vertex {
        int32_t ring = -1;  // incident edges; -1 none (a vertex without edges or a removed one)
        Vec3 position;
        int32_t live = 1;
    };
    struct t_edge {
        int32_t ring = -1;  // adjacent faces
        int32_t ends[2] = {-1, -1};
        int32_t live = 1;
    };
    struct t_face {
        int32_t ring = -1;  // edges in order; -1 marks a removed face
        int32_t count = 0;
    };

    // Ring operations on a head (-1: empty): append before the head; remove the first node of an
    // item (its node goes to the free nodes) → 1, 0 without one.
    void RingAppend(int32_t& head, int32_t item);
    int RingRemove(int32_t& head, int32_t item);
    // Takes a free slot from the ring, or -1.
    int32_t TakeSlot(int32_t& freeRing);
    int32_t NewEdge(int32_t a, int32_t b);
    int IsVertexLive(int32_t vertex) const
    {
        return vertex >= 0 && vertex < GetVertexSlots() && m_vertices[size_t(vertex)].live;
    }

    std::vector<t_node> m_pool;
    int32_t m_freeNodes = -1;
    std::vector<t_vertex> m_vertices;
    std::vector<t_edge> m_edges;
    std::vector<t_face> m_faces;
    int32_t m_freeVertices = -1;
    int32_t m_freeEdges = -1;
    int32_t m_freeFaces = -1;
    int32_t m_liveFaces = 0;
};
