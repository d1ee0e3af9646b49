// The rigid shape's operations over all its primitives: transforming them and drawing them for
// the debug views.
#include "physics/iface/phys_shape.h"
#include "render/debugdraw.h"
#include "render/rend_device.h"

// Moves the shape by changing each primitive's transform; sizes and mesh data are not touched. A
// primitive whose transform cannot be had is passed over.
int CPhysCDShapeRigid::Transform(const Matrix44* tm)
{
    const int count = GetPrimitiveCount();
    for (int i = 0; i < count; ++i) {
        Matrix44 old;
        if (!GetPrimitiveTM(i, &old))
            continue;
        // The old transform is the left operand; matrix products do not commute, so swapping the
        // two would move primitives differently.
        const Matrix44 moved = old.Multiply(*tm);
        SetPrimitiveTM(i, &moved);
    }
    return 1;
}

int CPhysCDShapeRigid::DebugDraw(CRendDevice* device, const int* colour)
{
    // Without a device of its own the call falls back to the debug device; if that is missing too,
    // nothing is drawn and the result is still 1.
    if (!device)
        device = g_GuiDebugDevice;
    if (!device)
        return 1;
    const uint32_t rgb = colour ? static_cast<uint32_t>(*colour) : 0xffffffu;
    const Vec3 origin;
    const int count = GetPrimitiveCount();
    for (int i = 0; i < count; ++i) {
        const int kind = GetPrimitiveKind(i);
        // This test stands before the push, so a skipped primitive leaves the matrix stack
        // balanced.
        if (kind != CDK_BOX && kind != CDK_SPHERE && kind != CDK_CYLINDER)
            continue;  // cones and meshes are not drawn
        Matrix44 tm;
        tm.SetIdentity();
        GetPrimitiveTM(i, &tm);
        device->PushWorldMatrix(tm, 1);
        if (kind == CDK_BOX) {
            Vec3 size;
            GetBoxSize(i, &size);
            // The box is centred on the primitive's origin: size (2, 4, 6) spans (-1, -2, -3) to
            // (1, 2, 3).
            GuiDrawBox(device, rgb, Vec3(-size.x / 2, -size.y / 2, -size.z / 2), Vec3(size.x / 2, size.y / 2, size.z / 2));
        } else if (kind == CDK_SPHERE) {
            float radius = 0.0f;
            GetSphereRadius(i, &radius);
            GuiDrawSphere(device, origin, radius, rgb);
        } else {
            float radius = 0.0f;
            float height = 0.0f;
            GetCylinder(i, &radius, &height);
            GuiDrawCylinder(device, origin, Vec3(0.0f, height, 0.0f), radius, rgb);
        }
        // Flushed before the pop, while this primitive's matrix is still in force.
        GuiDrawFlushLines(device);
        device->PopWorldMatrix();
    }
    return 1;
}
