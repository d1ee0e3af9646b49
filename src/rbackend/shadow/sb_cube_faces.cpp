// The face views of the point-light depth cubes.
#include "rbackend/shadow/sb_cube_faces.h"

#include "foundation/math/matrix_utils.h"
#include "scene/lighting/light_math.h"

#include <cmath>

namespace {

constexpr float kNear = 1.0f;
constexpr float kFar = 9999.0f;

} // namespace

Matrix44 SBCubeFaceProjection(int size)
{
    const float b = float(size) * 0.5f;
    // The size must be above 2, or b - 1 is no longer positive. For 512 texels b is 256 and e
    // becomes 256 / 255, about 1.0039.
    const float half_fov = std::atan(b / (b - 1.0f));
    const float e = kNear * std::tan(half_fov);
    const float s = float(size);
    // The width stays 2e, so a texel spans 2e / s and the shift of e / s is half a texel, to the
    // left and up.
    const float left = -e - e / s, right = e - e / s;
    const float bottom = -e + e / s, top = e + e / s;
    Matrix44 p;
    p.m[0] = 2.0f * kNear / (right - left);
    p.m[2] = (right + left) / (right - left);
    p.m[5] = 2.0f * kNear / (top - bottom);
    p.m[6] = (top + bottom) / (top - bottom);
    // After the division by w, which is z, depth is 0 at kNear and 1 at kFar.
    p.m[10] = kFar / (kFar - kNear);
    p.m[11] = -kNear * kFar / (kFar - kNear);
    p.m[14] = 1.0f;
    return p;
}

t_sb_cube_faces SBComputeCubeFaces(int size)
{
    t_sb_cube_faces faces;
    const Matrix44 projection = SBCubeFaceProjection(size);
    for (int f = 0; f < 6; ++f) {
        // The face rotation's inverse (its transpose) looks from the origin along the face.
        Matrix44 rotation, view;
        CubeFaceMatrix(f, rotation);
        // The loop writes only the 3x3 part; the identity supplies the zero translation and the
        // last row.
        view.SetIdentity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                view.m[4 * r + c] = rotation.m[4 * c + r];
        faces.view_proj[f] = projection.Multiply(view);
        PlanesFromMatrix(faces.view_proj[f], faces.planes[f], 1);
    }
    return faces;
}
