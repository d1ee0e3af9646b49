// The geometry of the water plane: the one large quad at the water level,
// the reflection matrix of a plane, the camera mirrored in the water, and the
// texture matrix that maps clip space onto the reflection target with
// Direct3D's half-texel offset (the layer keeps Direct3D's pixel centres).
// Matrices use column vectors with the translation in the fourth column.
#pragma once

#include "foundation/math/matrix44.h"

#include <cstdint>

class CCamera;

namespace water {

// The quad's vertex format (position and one texture-coordinate pair).
constexpr uint32_t kQuadFormat = 1032;
constexpr int kQuadVertices = 6;
// Half the quad's side, and how often the texture coordinates repeat across it.
constexpr float kQuadHalfSize = 20000.0f;
constexpr float kQuadRepeats = 64.0f;

struct t_quad_vertex {
    float x, y, z;
    float u, v;
};

// The two triangles of the quad at height h, texture coordinates 0 to kQuadRepeats.
void BuildWaterQuad(float h, t_quad_vertex out[kQuadVertices]);

}  // namespace water

// The reflection in the plane (a, b, c, d) with a unit normal.
void MakeReflectionMatrix(Matrix44& out, const float plane[4]);

// The camera seen in the water at height h: the eye and the view camera's point ahead
// reflected, the roll negated, the fields of view kept. The plane is the same whichever side
// of it the eye is.
void ReflectCameraInWater(CCamera& view_camera, float h, CCamera* out);

// Clip space to the reflection target of size_x by size_y: (0.5, 0, 0, 0.5 + 0.5/size_x),
// (0, 0.5, 0, 0.5 - 0.5/size_y), (0, 0, 1, 0), (0, 0, 0, 1).
Matrix44 WaterTextureMatrix(int size_x, int size_y);
