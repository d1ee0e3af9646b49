// Small triangle meshes for the mesh-tool tests: vertices of one engine
// vertex format kept as 32-bit words, and 16-bit corners.
#pragma once

#include "foundation/math/vec3.h"
#include "mesh/tools/mesh_tools.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

struct t_test_mesh {
    uint32_t format = FVF_XYZ;
    std::vector<float> words;  // FVFGetVertexSizeDwords(format) per vertex
    std::vector<uint16_t> indices;

    int VertexCount() const { return int(words.size()) / (FVFGetVertexSize(format) / 4); }
    // Appends one vertex given word by word; returns its index.
    uint16_t Add(std::initializer_list<float> vertex)
    {
        words.insert(words.end(), vertex);
        return uint16_t(VertexCount() - 1);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c) { indices.insert(indices.end(), {a, b, c}); }
    // Points the tools at this mesh.
    int Set(CMeshTools& tools) const
    {
        return tools.SetMesh(words.data(), VertexCount(), FVFGetVertexSize(format), format, indices.data(),
                             int(indices.size() / 3));
    }
};

// A colour word as a vertex word.
inline float ColourWord(uint32_t argb) { return std::bit_cast<float>(argb); }

// Positions only.
inline t_test_mesh PositionMesh(std::initializer_list<Vec3> positions, std::initializer_list<uint16_t> indices)
{
    t_test_mesh mesh;
    for (const Vec3& p : positions)
        mesh.Add({p.x, p.y, p.z});
    mesh.indices = indices;
    return mesh;
}

// The closed unit cube: 8 corners, 12 triangles wound alike.
inline t_test_mesh ClosedBox()
{
    t_test_mesh mesh;
    for (int i = 0; i < 8; ++i)
        mesh.Add({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        mesh.Triangle(f[0], f[1], f[2]);
        mesh.Triangle(f[0], f[2], f[3]);
    }
    return mesh;
}

// Three triangles on one edge 0-1: triangle 0 holds 0->1, triangles 1 and 2 hold 1->0;
// triangle 1 lies in triangle 0's plane, triangle 2 stands upright on the edge.
inline t_test_mesh ThreeFacesOnOneEdge()
{
    return PositionMesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -1, 0}, {0.5f, 0, 1}},
                        {0, 1, 2, 1, 0, 3, 1, 0, 4});
}
