// The water quad, the reflection matrix, the mirrored camera and the texture
// matrix of the reflection.
#include "rbackend/water/water_plane.h"

#include "game/camera/camera.h"

namespace water {

// Six full vertices, so no index buffer is needed; the triangles share the diagonal from (-s, -s)
// to (s, s). u follows x and v follows z, so one repeat covers 40000 / 64 = 625 units.
void BuildWaterQuad(float h, t_quad_vertex out[kQuadVertices])
{
    const float s = kQuadHalfSize;
    const float r = kQuadRepeats;
    const t_quad_vertex quad[kQuadVertices] = {
        {-s, h, -s, 0, 0}, {s, h, s, r, r},  {s, h, -s, r, 0},
        {-s, h, -s, 0, 0}, {-s, h, s, 0, r}, {s, h, s, r, r},
    };
    for (int i = 0; i < kQuadVertices; ++i)
        out[i] = quad[i];
}

}  // namespace water

// Computes p - 2(n·p + d)n, row by row. For the plane (0, 1, 0, -10) the second row is 0, -1, 0,
// 20, which takes y = 13 to 7.
void MakeReflectionMatrix(Matrix44& out, const float plane[4])
{
    const float a = plane[0], b = plane[1], c = plane[2], d = plane[3];
    const float rows[16] = {
        1 - 2 * a * a, -2 * a * b,    -2 * a * c,    -2 * a * d,
        -2 * a * b,    1 - 2 * b * b, -2 * b * c,    -2 * b * d,
        -2 * a * c,    -2 * b * c,    1 - 2 * c * c, -2 * c * d,
        0,             0,             0,             1,
    };
    for (int i = 0; i < 16; ++i)
        out.m[i] = rows[i];
}

void ReflectCameraInWater(CCamera& view_camera, float h, CCamera* out)
{
    const float plane[4] = {0.0f, 1.0f, 0.0f, -h};
    Matrix44 reflection;
    MakeReflectionMatrix(reflection, plane);
    const Vec3 eye = reflection.TransformPoint(view_camera.GetPosition());
    const Vec3 target = reflection.TransformPoint(view_camera.GetPointAhead(1.0f));
    // Copied first, because the copy would otherwise overwrite the mirrored position and
    // direction.
    out->CopyFrom(view_camera);
    out->SetLookAt(eye, target, -view_camera.GetRoll(), nullptr);
}

Matrix44 WaterTextureMatrix(int size_x, int size_y)
{
    Matrix44 t;
    t.SetIdentity();
    // v grows with clip-space y, against the usual Direct3D mapping, because the mirrored camera's
    // image is upside down to the view.
    t.m[0] = 0.5f;
    t.m[3] = 0.5f + 0.5f / float(size_x);
    t.m[5] = 0.5f;
    t.m[7] = 0.5f - 0.5f / float(size_y);
    return t;
}
