// The camera mesh that camera descriptions draw themselves with in debug and
// editor views: a box body, a truncated pyramid opening along +z for the
// lens, and two film reels on top. 29 vertices of position and normal (24
// bytes, FVF_XYZ | FVF_NORMAL) and 32 triangles as 96 16-bit indices, built
// once on first use.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

struct t_camera_mesh_vertex {
    Vec3 position;
    Vec3 normal;
};
static_assert(sizeof(t_camera_mesh_vertex) == 24, "position and normal, as the device reads them");

constexpr int kCameraMeshVertexCount = 29;
constexpr int kCameraMeshTriangleCount = 32;

// The vertices, kCameraMeshVertexCount of them.
const t_camera_mesh_vertex* CameraMeshVertices();
// The triangle list's indices, 3 × kCameraMeshTriangleCount of them.
const uint16_t* CameraMeshIndices();
// The mesh's axis-aligned box.
const Vec3& CameraMeshMin();
const Vec3& CameraMeshMax();
