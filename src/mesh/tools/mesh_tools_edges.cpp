// The connected triangle sets and the shadow-edge list of CMeshTools.
#include "mesh/tools/mesh_tools.h"

#include "foundation/kernel/assert.h"
#include "mesh/tools/position_pack.h"
#include "mesh/tools/triangle_adjacency.h"

#include <algorithm>

namespace {

// One directed edge of a welded triangle.
struct t_edge {
    // Welded position numbers of the two ends, and the triangle the edge belongs to.
    int32_t from, to, face;
    // Stays -1 when no reverse edge is found, and goes out that way as the fourth number of the
    // record.
    int32_t neighbour = -1;
    // Set on both edges of a pair, so the pairing loop passes over the second one when it gets
    // there.
    bool paired = false;
};

// The edge pack keys edge records by from + to, so that an edge and its reverse share a bucket.
struct CEdgeRecords {
    // The pack holds edge numbers and hashes them through this vector, so from and to must not
    // change while the pack is in use; neighbour and paired may.
    const std::vector<t_edge>* edges;
    // Edges 2-5 and 5-2 both give 7, but so does 3-4, so a lookup still has to compare the ends.
    uint32_t Hash(const int32_t& e) const { return uint32_t((*edges)[size_t(e)].from + (*edges)[size_t(e)].to); }
};

} // namespace

// Floods the adjacency table from the seed and lists the triangles reached in ascending order.
// Failures return 0 before out_triangles is touched.
int CMeshTools::GetConnectedTriangles(const uint32_t* indices, int index_count, std::vector<int32_t>* out_triangles,
                                      int seed_triangle)
{
    const int triangle_count = index_count / 3;
    if (seed_triangle < 0 || seed_triangle >= triangle_count) {
        Error("CMeshTools::GetConnectedTriangles: seed triangle %d of %d", seed_triangle, triangle_count);
        return 0;
    }
    std::vector<int32_t> adjacency;
    if (!BuildTriangleAdjacency32(&adjacency, indices, triangle_count, nullptr))
        return 0;
    out_triangles->clear();
    std::vector<bool> reached(static_cast<size_t>(triangle_count), false);
    // The seed is pending but not marked as reached, so it is listed only when a neighbour leads
    // back to it; a seed without neighbours gives an empty list and the answer 1.
    std::vector<int32_t> pending{seed_triangle};
    while (!pending.empty()) {
        const int32_t t = pending.back();
        pending.pop_back();
        for (int k = 0; k < 3; ++k) {
            const int32_t next = adjacency[size_t(3 * t + k)];
            if (next >= 0 && !reached[size_t(next)]) {
                // Marking at the push, not at the pop, keeps a triangle from being listed twice
                // when several neighbours lead to it.
                reached[size_t(next)] = true;
                out_triangles->push_back(next);
                pending.push_back(next);
            }
        }
    }
    std::sort(out_triangles->begin(), out_triangles->end());
    return 1;
}

// Writes four numbers per directed edge: from, to, face, neighbour. Triangles (0,1,2) and (2,1,3)
// share an edge, which appears twice, as {1,2,0,1} and {2,1,1,0}; their four other edges end in
// -1.
int CMeshTools::BuildShadowEdges(std::vector<int32_t>* out_edges, std::vector<Vec3>* out_positions,
                                 std::vector<Vec3>* out_face_normals, std::vector<uint16_t>* out_indices,
                                 uint32_t format_check, int* out_always_zero, int* out_degenerate_edges)
{
    CV_ASSERT(format_check == FVF_XYZ);
    if (!CheckView("BuildShadowEdges") || !CheckPositions("BuildShadowEdges"))
        return 0;
    const int corners = 3 * m_triangle_count;

    // Weld the corner positions.
    const CPositionKeys keys{0.01f};
    CPositionPack positions(&keys);
    if (!positions.Init(corners)) {
        Error("CMeshTools::BuildShadowEdges: no pack for %d corners", corners);
        return 0;
    }
    std::vector<int32_t> slot_of_corner(static_cast<size_t>(corners));
    for (int c = 0; c < corners; ++c)
        slot_of_corner[size_t(c)] = positions.FindOrAdd(Position(m_indices[c]));
    // Must come before GetIndex: the face loop uses those numbers to index out_positions, so they
    // have to follow the order ToArray writes.
    positions.AssignIndices();
    positions.ToArray(out_positions);
    // At most one welded position per vertex, and 16-bit corners name at most 65536 vertices.
    out_indices->resize(size_t(corners));
    for (int c = 0; c < corners; ++c)
        (*out_indices)[size_t(c)] = uint16_t(positions.GetIndex(slot_of_corner[size_t(c)]));

    // Face normals and the directed edges.
    out_face_normals->resize(size_t(m_triangle_count));
    std::vector<t_edge> edges(static_cast<size_t>(corners));
    int degenerate = 0;
    for (int t = 0; t < m_triangle_count; ++t) {
        const uint16_t* corner = out_indices->data() + 3 * t;
        const Vec3& p0 = (*out_positions)[corner[0]];
        const Vec3& p1 = (*out_positions)[corner[1]];
        const Vec3& p2 = (*out_positions)[corner[2]];
        Vec3 e1 = Vec3Sub(p1, p0), e2 = Vec3Sub(p2, p1);
        Vec3Normalize(e1);
        Vec3Normalize(e2);
        // With e2 first, the corners (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,-1).
        Vec3 normal = Vec3Cross(e2, e1);
        Vec3Normalize(normal);
        (*out_face_normals)[size_t(t)] = normal;
        for (int k = 0; k < 3; ++k) {
            t_edge& edge = edges[size_t(3 * t + k)];
            edge.from = corner[k];
            edge.to = corner[(k + 1) % 3];
            edge.face = t;
            // Counts edges whose ends welded together; a triangle shrunk to one point adds 3.
            degenerate += edge.from == edge.to;
        }
    }

    // Pair every edge with the reverse edge whose face is most coplanar with its own.
    const CEdgeRecords records{&edges};
    CArrayPack2<int32_t, CEdgeRecords> pack(&records);
    if (!pack.Init(corners)) {
        Error("CMeshTools::BuildShadowEdges: no pack for %d edges", corners);
        return 0;
    }
    // Slots by edge number, needed to unlink later. Degenerate edges keep -1 and stay out of the
    // pack, since each would be its own reverse.
    std::vector<int32_t> slot_of_edge(static_cast<size_t>(corners), -1);
    for (int e = 0; e < corners; ++e) {
        if (edges[size_t(e)].from != edges[size_t(e)].to)
            slot_of_edge[size_t(e)] = pack.Add(e);
    }
    std::vector<int32_t> candidates(static_cast<size_t>(kMaxReverseEdges));
    bool reported = false;
    for (int e = 0; e < corners; ++e) {
        t_edge& edge = edges[size_t(e)];
        if (edge.from == edge.to || edge.paired)
            continue;
        auto is_reverse = [&](int32_t other) {
            return edges[size_t(other)].from == edge.to && edges[size_t(other)].to == edge.from;
        };
        int found = pack.Collect(e, is_reverse, candidates.data(), kMaxReverseEdges);
        if (found > kMaxReverseEdges) {
            if (!reported)
                Error("CMeshTools::BuildShadowEdges: edge %d-%d has %d reverse edges; the first %d are considered",
                      edge.from, edge.to, found, kMaxReverseEdges);
            reported = true;
            found = kMaxReverseEdges;
        }
        int32_t best = -1;
        // Lower than the dot product of any two unit normals, so a first candidate is accepted
        // even when the faces point opposite ways.
        float best_dot = -1e9f;
        const Vec3& normal = (*out_face_normals)[size_t(edge.face)];
        for (int i = 0; i < found; ++i) {
            const int32_t other = pack.GetItem(candidates[size_t(i)]);
            const float dot = Vec3Dot((*out_face_normals)[size_t(edges[size_t(other)].face)], normal);
            if (dot > best_dot) {
                best_dot = dot;
                best = other;
            }
        }
        if (best < 0)
            continue;
        t_edge& reverse = edges[size_t(best)];
        edge.neighbour = reverse.face;
        reverse.neighbour = edge.face;
        edge.paired = reverse.paired = true;
        // Both edges leave the pack, so an edge has at most one partner. If one face holds 1-2 and
        // two others hold 2-1, the less coplanar of the two finds nothing and keeps -1.
        const bool unlinked = pack.Unlink(slot_of_edge[size_t(e)]) && pack.Unlink(slot_of_edge[size_t(best)]);
        CV_ASSERT(unlinked);
    }

    out_edges->clear();
    out_edges->reserve(size_t(4) * size_t(corners - degenerate));
    for (const t_edge& edge : edges) {
        if (edge.from != edge.to)
            out_edges->insert(out_edges->end(), {edge.from, edge.to, edge.face, edge.neighbour});
    }
    if (out_always_zero)
        *out_always_zero = 0;
    if (out_degenerate_edges)
        *out_degenerate_edges = degenerate;
    return 1;
}
