// The query box of the hardware visibility filter: a cube from -1 to 1 on
// every axis, four vertices (position and face normal) per face, and besides
// the 12 face triangles 24 zero-area triangles along the 12 edges that join
// the coincident vertices of the faces meeting there, so that the surface
// stays closed when a vertex shader moves each face along its normal.
#pragma once

#include <cstdint>

struct t_occl_box_mesh {
    static constexpr int kVertices = 24;
    static constexpr int kIndices = 108;
    static constexpr int kTriangles = kIndices / 3;
    static constexpr int kVertexFloats = 6;  // position, normal

    float vertices[kVertices][kVertexFloats];
    uint16_t indices[kIndices];
};

// The box in its source order (not yet through the mesh optimiser).
t_occl_box_mesh BuildOcclBoxMesh();
