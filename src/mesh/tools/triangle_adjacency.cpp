// Adjacency through a pack of directed edges keyed by the symmetric edge-key
// hash, so that an edge and its reverse meet in one bucket.
#include "mesh/tools/triangle_adjacency.h"

#include "mesh/base/mesh_log.h"
#include "mesh/tools/array_pack2.h"
#include "mesh/tools/weld_hash.h"

#include <climits>
#include <utility>

namespace {

// Finds the triangle across each edge of a triangle list and uses those links to split the list
// into islands. Both index widths run through one template that first puts every directed edge
// into a pack and then looks up the reverse of each. The two passes cannot be merged, because the
// partner of an edge may belong to a later triangle. SplitTriangleIslands floods over the finished
// table.
struct t_edge_key {
    uint32_t from = 0, to = 0;
    int32_t triangle = 0;
};

struct CEdgeKeys {
    // The triangle number stays out of the hash, since the edges that must meet belong to
    // different triangles.
    uint32_t Hash(const t_edge_key& edge) const { return EdgeKeyHash(edge.from, edge.to); }
};

template <class TIndex>
int BuildAdjacency(std::vector<int32_t>* out_adjacency, const TIndex* indices, int triangle_count,
                   int* out_open_edges, const char* operation)
{
    // The upper bound keeps 3 * triangle_count, and the index arithmetic below, within int.
    if (triangle_count < 0 || triangle_count > INT_MAX / 3) {
        MeshError("%s: no edge table for %d triangles", operation, triangle_count);
        return 0;
    }
    const CEdgeKeys keys;
    CArrayPack2<t_edge_key, CEdgeKeys> edges(&keys);
    if (!edges.Init(3 * triangle_count)) {
        MeshError("%s: no edge table for %d triangles", operation, triangle_count);
        return 0;
    }
    for (int t = 0; t < triangle_count; ++t) {
        for (int k = 0; k < 3; ++k)
            edges.Add({uint32_t(indices[3 * t + k]), uint32_t(indices[3 * t + (k + 1) % 3]), t});
    }
    out_adjacency->assign(size_t(3) * size_t(triangle_count), -1);
    int open = 0;
    for (int t = 0; t < triangle_count; ++t) {
        for (int k = 0; k < 3; ++k) {
            const t_edge_key edge{uint32_t(indices[3 * t + k]), uint32_t(indices[3 * t + (k + 1) % 3]), t};
            // Triangles (0,1,2) and (2,1,3) give the entries -1, 1, -1, 0, -1, -1 and four open
            // edges. An edge with equal ends is its own reverse, so its entry is not -1.
            const int slot =
                edges.FindIf(edge, [&](const t_edge_key& e) { return e.from == edge.to && e.to == edge.from; });
            if (slot >= 0)
                (*out_adjacency)[size_t(3 * t + k)] = edges.GetItem(slot).triangle;
            else
                ++open;
        }
    }
    if (out_open_edges)
        *out_open_edges = open;
    return 1;
}

} // namespace

int BuildTriangleAdjacency16(std::vector<int32_t>* out_adjacency, const uint16_t* indices, int triangle_count,
                             int* out_open_edges)
{
    return BuildAdjacency(out_adjacency, indices, triangle_count, out_open_edges, "BuildTriangleAdjacency16");
}

int BuildTriangleAdjacency32(std::vector<int32_t>* out_adjacency, const uint32_t* indices, int triangle_count,
                             int* out_open_edges)
{
    return BuildAdjacency(out_adjacency, indices, triangle_count, out_open_edges, "BuildTriangleAdjacency32");
}

int SplitTriangleIslands(const uint16_t* indices, int index_count, std::vector<uint16_t>* out_indices,
                         std::vector<int32_t>* out_island_sizes)
{
    // One or two indices left over at the end are dropped.
    const int triangle_count = index_count / 3;
    std::vector<int32_t> adjacency;
    if (index_count <= 0 || !BuildTriangleAdjacency16(&adjacency, indices, triangle_count, nullptr))
        return 0;
    out_indices->clear();
    out_island_sizes->clear();
    std::vector<bool> placed(static_cast<size_t>(triangle_count), false);
    // The depth-first flood with an explicit stack of (triangle, next edge to follow).
    std::vector<std::pair<int32_t, int>> stack;
    // Islands come out in the order of their lowest-numbered unplaced triangle, and their sizes
    // add up to triangle_count.
    for (int seed = 0; seed < triangle_count; ++seed) {
        if (placed[size_t(seed)])
            continue;
        int size = 0;
        // Marks the triangle before stacking it, so it is written once however many neighbours
        // lead to it.
        auto place = [&](int32_t t) {
            placed[size_t(t)] = true;
            out_indices->insert(out_indices->end(), indices + 3 * t, indices + 3 * t + 3);
            ++size;
            stack.push_back({t, 0});
        };
        place(seed);
        while (!stack.empty()) {
            const int32_t t = stack.back().first;
            // The edge counter advances before place can push and move the stack's storage, so the
            // triangle resumes at its next edge once the neighbour's branch is done.
            const int edge = stack.back().second++;
            if (edge == 3) {
                stack.pop_back();
                continue;
            }
            const int32_t next = adjacency[size_t(3 * t + edge)];
            if (next >= 0 && !placed[size_t(next)])
                place(next);
        }
        out_island_sizes->push_back(size);
    }
    return 1;
}
