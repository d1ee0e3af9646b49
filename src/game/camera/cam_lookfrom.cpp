/*
 * Derives the camera's pose from a target matrix each frame. UpdateCamera fetches that matrix,
 * CameraWorldMatrix reorders its axes and appends the offsets, and CamInvertAffine turns the
 * result into the view matrix that the camera stores. If the target is gone or the matrix cannot
 * be inverted, the camera keeps its previous view and fields of view. Matrices are row-major here,
 * with the translation in elements 3, 7 and 11.
 */
#include "game/camera/cam_lookfrom.h"

#include "game/camera/cam_math.h"
#include "game/camera/camera.h"

#include <cmath>

CRTTI CLookFromCamCtrl::ms_rtti("CLookFromCamCtrl", sizeof(CLookFromCamCtrl), &CCameraController::ms_rtti);

namespace {

// Column |remap| of n, negated for a negative remap. The remap comes from configuration paths:
// any value beyond the three axes (INT_MIN included, whose magnitude an int cannot hold) takes
// the last one.
Vec3 RemappedColumn(const Matrix44& n, int32_t remap)
{
    // For example, 1 gives column 1, -1 the same column negated and -3 column 2 negated; 0 has no
    // negative form.
    const int column = remap < -2 || remap > 2 ? 2 : remap < 0 ? -remap : remap;
    const Vec3 axis = n.GetColumn(column);
    return remap < 0 ? Vec3Negate(axis) : axis;
}

}  // namespace

CLookFromCamCtrl::CLookFromCamCtrl(const char* name, CGameBase* game) : CCameraController(name, game)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"fovx", 0, CV_MEMBER_OFFSET(fovx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fovy", 0, CV_MEMBER_OFFSET(fovy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"offsx", 0, CV_MEMBER_OFFSET(offsx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"offsy", 0, CV_MEMBER_OFFSET(offsy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"offsz", 0, CV_MEMBER_OFFSET(offsz), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"r_offsx", 0, CV_MEMBER_OFFSET(r_offsx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"r_offsy", 0, CV_MEMBER_OFFSET(r_offsy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"r_offsz", 0, CV_MEMBER_OFFSET(r_offsz), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"remapx", 0, CV_MEMBER_OFFSET(remapx), 4, MT_I, MF_READ | MF_WRITE, nullptr},
        {"remapy", 0, CV_MEMBER_OFFSET(remapy), 4, MT_I, MF_READ | MF_WRITE, nullptr},
        {"remapz", 0, CV_MEMBER_OFFSET(remapz), 4, MT_I, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "cam_lookfrom");
}

int CamInvertAffine(const Matrix44& m, Matrix44* out)
{
    const float* a = m.m;
    // Cofactors of the first row; they serve both the determinant and the first column of the
    // inverse.
    const float c00 = a[5] * a[10] - a[6] * a[9], c01 = a[6] * a[8] - a[4] * a[10], c02 = a[4] * a[9] - a[5] * a[8];
    const float det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    // The absolute value lets mirrored axes through, which negative remaps can produce. Two equal
    // remaps give two equal columns and a determinant of 0, so they end here.
    if (std::fabs(det) <= 0.00000001f)
        return 0;
    const float k = 1.0f / det;
    Matrix44 inv;
    inv.SetIdentity();
    inv.m[0] = c00 * k;
    inv.m[1] = (a[2] * a[9] - a[1] * a[10]) * k;
    inv.m[2] = (a[1] * a[6] - a[2] * a[5]) * k;
    inv.m[4] = c01 * k;
    inv.m[5] = (a[0] * a[10] - a[2] * a[8]) * k;
    inv.m[6] = (a[2] * a[4] - a[0] * a[6]) * k;
    inv.m[8] = c02 * k;
    inv.m[9] = (a[1] * a[8] - a[0] * a[9]) * k;
    inv.m[10] = (a[0] * a[5] - a[1] * a[4]) * k;
    const Vec3 t = m.GetTranslation();
    // The new translation is minus the inverted 3x3 part applied to the old one: a scale of 2 with
    // translation (4, 0, 0) becomes a scale of 0.5 with (-2, 0, 0). The result is built in a
    // local, so out may be the same matrix as m.
    for (int row = 0; row < 3; ++row)
        inv.m[4 * row + 3] = -(inv.m[4 * row] * t.x + inv.m[4 * row + 1] * t.y + inv.m[4 * row + 2] * t.z);
    *out = inv;
    return 1;
}

Matrix44 CLookFromCamCtrl::CameraWorldMatrix(const Matrix44& n) const
{
    Matrix44 remapped;
    remapped.SetIdentity();
    remapped.SetColumn(0, RemappedColumn(n, remapx));
    remapped.SetColumn(1, RemappedColumn(n, remapy));
    remapped.SetColumn(2, RemappedColumn(n, remapz));
    remapped.SetTranslation(n.GetTranslation());

    const float x = CamDegToRad(r_offsx), y = CamDegToRad(r_offsy), z = CamDegToRad(r_offsz);
    const float sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y), sz = std::sin(z),
                cz = std::cos(z);
    Matrix44 rotation;
    rotation.SetIdentity();
    // The product of a y, an x and a z turn, in that order from the left. With r_offsx at 90 alone
    // the rows are (1, 0, 0), (0, 0, 1) and (0, -1, 0).
    const float rows[9] = {cy * cz - sy * sx * sz, cy * sz + sy * sx * cz, -sy * cx, -sz * cx, cz * cx, sx,
                           sy * cz + cy * sx * sz, sy * sz - cy * sx * cz, cy * cx};
    for (int i = 0; i < 9; ++i)
        rotation.m[4 * (i / 3) + i % 3] = rows[i];
    Matrix44 translation;
    translation.SetTranslationMatrix(Vec3(offsx, offsy, offsz));
    // With the translation last, the offsets run along the remapped and rotated axes, not the
    // node's own, and take on any scale the node has.
    return remapped.Multiply(rotation).Multiply(translation);
}

void CLookFromCamCtrl::UpdateCamera(float, CCamera* camera)
{
    Matrix44 n;
    if (!m_target.GetMatrix(&n))
        return;
    Matrix44 view;
    if (!CamInvertAffine(CameraWorldMatrix(n), &view))
        return;
    camera->SetViewMatrix(view);
    ApplyFov(camera, fovx, fovy);
}
