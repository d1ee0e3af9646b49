// The rigid body's debug drawing: its mass marker (the world centre of mass, the mass and the
// axes of the physics core's body), and its primitives on a render device or as coloured lines.
#include "quorv/body/quorv_rbody.h"

#include "collide/fast_math.h"
#include "quorv/shape/quorv_shape_walk.h"
#include "render/rend_device.h"

#include <cstdio>

// Draws a body in two independent ways: a mass marker, and the outlines of its primitives. The
// primitive drawers walk the records under a given root, or under the body's own root when none is
// given, and draw nothing if neither exists. With a device the body's frame goes on its matrix
// stack; with a line callback the frame is passed along with each primitive.
void CQuorvRBody::DrawMassDebug(CRendDevice* device) const
{
    if (!physBody)
        return;
    const Vec3 local = physBody->m_world.com_offset;
    const float* m = worldTM.m;
    // The offset goes through the rows of worldTM, whose translation sits in elements 3, 7 and 11.
    const Vec3 centre(m[0] * local.x + m[1] * local.y + m[2] * local.z + m[3],
                      m[4] * local.x + m[5] * local.y + m[6] * local.z + m[7],
                      m[8] * local.x + m[9] * local.y + m[10] * local.z + m[11]);
    GuiDrawCross(device, 0xff0000u, centre, 2.0f);
    // The largest float times 100000 prints 44 digits before the point, so the text still fits in
    // 64 bytes.
    char text[64];
    std::snprintf(text, sizeof(text), "mass: %f", double(physBody->m_world.mass) * 100000.0);
    GuiDrawText3D(device, centre, text, 0xff8000u);
    const uint32_t colours[3] = {0xff0000u, 0x00ff00u, 0x0000ffu};
    for (int axis = 0; axis < 3; ++axis)
        GuiDrawLine(device, centre, Vec3Add(centre, Vec3Scale(physBody->m_tm.GetColumn(axis), 5.0f)), colours[axis]);
    GuiDrawFlushLines(device);
}

void CQuorvRBody::DebugDraw(CRendDevice* device, const int32_t* root, const t_gui_draw_state* renderStates)
{
    if (!primitives || !device)
        return;
    if (!root)
        root = GetPrimitiveRoot();
    if (!root)
        return;
    // Rebuilds a right-handed orthonormal frame that keeps the direction of the z column, so scale
    // or skew in worldTM doesn't reach the drawing. The translation stays as copied.
    Vec3 z = worldTM.GetColumn(2);
    Vec3 x = Vec3Cross(worldTM.GetColumn(1), z);
    Vec3Normalize(x);
    Vec3Normalize(z);
    Vec3 y = Vec3Cross(z, x);
    Vec3Normalize(y);
    Matrix44 frame = worldTM;
    frame.SetColumn(0, x);
    frame.SetColumn(1, y);
    frame.SetColumn(2, z);
    device->PushWorldMatrix(frame, 0);
    if (renderStates)
        GuiDrawApplyStates(device, *renderStates);
    // The device already holds the body's frame, so primitives are drawn with identity; passing
    // the frame here would apply it twice.
    Matrix44 identity;
    identity.SetIdentity();
    ShapeVisitRecords(root, [&](const int32_t* record) {
        GuiDrawPrimitive(device, identity, record[0] & 0xff, reinterpret_cast<const float*>(record + 1), nullptr);
    });
    if (renderStates)
        GuiDrawRestoreStates(device, *renderStates);
    device->PopWorldMatrix();
}

void CQuorvRBody::DebugDrawLines(void* /*ignored*/, GuiLineCallback callback, void* user, const int32_t* root)
{
    if (!primitives)
        return;
    if (!root)
        root = GetPrimitiveRoot();
    if (!root)
        return;
    Matrix44 frame = worldTM;
    for (int axis = 0; axis < 3; ++axis) {
        const Vec3 column = frame.GetColumn(axis);
        const float length_sq = Vec3LengthSq(column);
        // A zero column is left as it is, since it has no inverse length. Columns are only scaled
        // to unit length here, so skew remains.
        if (length_sq > 0.0f)
            frame.SetColumn(axis, Vec3Scale(column, FastInvSqrt2(length_sq)));
    }
    // The low four bits pick the colour: flags of 0x23 use entry 3.
    const uint32_t colour = kCategoryColours[categoryFlags & 0xf];
    ShapeVisitRecords(root, [&](const int32_t* record) {
        GuiDrawPrimitiveLines(callback, user, frame, record[0] & 0xff, reinterpret_cast<const float*>(record + 1),
                              colour);
    });
}
