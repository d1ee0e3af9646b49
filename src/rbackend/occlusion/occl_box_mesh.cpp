/*
 * Builds the query box on the CPU from two constant tables: one gives the corner positions and
 * normals by face, the other joins them into triangles. A vertex's number is face * 4 + corner,
 * and the index table is written against that numbering, so the two tables must change together.
 */
#include "rbackend/occlusion/occl_box_mesh.h"

namespace {

// The cube from -0.5 to 0.5 in x and z and from 0 to 1 in y, by face: four corners and the
// face normal.
const float kFaces[6][5][3] = {
    {{0.5f, 1, -0.5f}, {0.5f, 1, 0.5f}, {-0.5f, 1, 0.5f}, {-0.5f, 1, -0.5f}, {0, 1, 0}},
    {{0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, -1, 0}},
    {{-0.5f, 0, -0.5f}, {-0.5f, 1, -0.5f}, {-0.5f, 0, 0.5f}, {-0.5f, 1, 0.5f}, {-1, 0, 0}},
    {{0.5f, 0, 0.5f}, {0.5f, 1, 0.5f}, {0.5f, 0, -0.5f}, {0.5f, 1, -0.5f}, {1, 0, 0}},
    {{0.5f, 0, -0.5f}, {0.5f, 1, -0.5f}, {-0.5f, 0, -0.5f}, {-0.5f, 1, -0.5f}, {0, 0, -1}},
    {{-0.5f, 1, 0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 1, 0.5f}, {0, 0, 1}},
};

// Vertex 9 (face 2, corner 1) and vertex 3 (face 0, corner 3) both lie at (-0.5, 1, -0.5), so the
// strip triangle 9, 2, 3 has no area until the two faces move apart.
const uint16_t kIndexList[t_occl_box_mesh::kIndices] = {
    // the faces
    3, 1, 0, 1, 3, 2, 5, 6, 7, 6, 5, 4, 10, 9, 8, 9, 10, 11, 13, 14, 15, 14, 13, 12, 17, 18, 19, 18, 17, 16,
    22, 20, 21, 20, 22, 23,
    // the edge strips
    9, 2, 3, 11, 2, 9, 1, 13, 15, 15, 0, 1, 0, 17, 19, 19, 3, 0, 20, 1, 2, 1, 20, 23, 5, 16, 4, 16, 5, 18,
    6, 4, 14, 6, 14, 12, 6, 22, 21, 7, 6, 21, 10, 8, 5, 5, 7, 10, 17, 15, 14, 16, 17, 14, 12, 13, 23,
    22, 12, 23, 21, 20, 11, 21, 11, 10, 8, 9, 19, 8, 19, 18,
};

} // namespace

t_occl_box_mesh BuildOcclBoxMesh()
{
    t_occl_box_mesh mesh{};
    for (int face = 0; face < 6; ++face) {
        for (int corner = 0; corner < 4; ++corner) {
            float* vertex = mesh.vertices[face * 4 + corner];
            const float* source = kFaces[face][corner];
            vertex[0] = 2.0f * source[0];
            // Only y is shifted before doubling, as the table has it from 0 to 1: 0 becomes -1 and
            // 1 stays 1.
            vertex[1] = 2.0f * (source[1] - 0.5f);
            vertex[2] = 2.0f * source[2];
            for (int k = 0; k < 3; ++k)
                vertex[3 + k] = kFaces[face][4][k];
        }
    }
    for (int i = 0; i < t_occl_box_mesh::kIndices; ++i)
        mesh.indices[i] = kIndexList[i];
    return mesh;
}
