// Meshes in memory: drawn under a matrix on the device's world stack, or
// handed to a callback triangle by triangle.
#include "render/debugdraw/gui_draw_internal.h"

#include "foundation/kernel/assert.h"
#include "render/rend_device.h"
#include "render/vertex/fvf_vertex.h"

#include <cstring>

// Both routes read the same t_debug_mesh record. Drawing hands its vertex and index pointers
// straight to the device and does nothing when no device is found. The triangle walk needs indices
// but no device: it finds positions through the mesh flags and transforms them itself.
void GuiDrawMesh(CRendDevice* device, const t_debug_mesh& mesh, const Matrix44& matrix)
{
    CRendDevice* target = GuiDevice(device);
    if (!target)
        return;
    target->PushWorldMatrix(matrix, 1);
    target->SelectVertexFormat(mesh.flags);
    const uint32_t fvf = CRendDevice::GetD3DVertexFormat(mesh.flags);
    if (mesh.indices)
        target->DrawIndexedPrimitiveUP(mesh.kind, fvf, mesh.vertices, mesh.vertex_count, mesh.indices,
                                       mesh.index_count, 0);
    else
        target->DrawPrimitiveUP(mesh.kind, fvf, mesh.vertices, mesh.vertex_count);
    target->PopWorldMatrix();
}

void GuiDrawBuiltinMesh(CRendDevice* device, int slot, const Matrix44& matrix)
{
    // A slot outside 0 to 9, or one left unfilled, gives null and draws nothing.
    if (const t_debug_mesh* mesh = GuiGetBuiltinMesh(slot))
        GuiDrawMesh(device, *mesh, matrix);
}

Vec3 GuiFaceNormal(const Vec3& a, const Vec3& b, const Vec3& c)
{
    // Corner order sets the sign: (0,0,0), (1,0,0), (0,1,0) gives +Z, and swapping the last two
    // gives -Z.
    Vec3 normal = Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a));
    Vec3Normalize(normal);
    return normal;
}

void GuiTrianglesOfMesh(GuiTriangleCallback callback, void* user, const t_debug_mesh& mesh, const Matrix44& matrix,
                        uintptr_t extra)
{
    if (!mesh.indices)
        AssertFailed(__FILE__, __LINE__);
    const int size = FVFGetVertexSize(mesh.flags);
    const int offset = FVFGetElementOffset(mesh.flags, FVF_XYZ);
    const auto* bytes = static_cast<const uint8_t*>(mesh.vertices);
    auto point = [&](int i) {
        Vec3 p;
        // Copied bytewise because the vertex layout is known only at run time; with size 28 and
        // offset 0, index 5 reads from byte 140.
        std::memcpy(&p, bytes + std::ptrdiff_t(mesh.indices[i]) * size + offset, sizeof p);
        return matrix.TransformPoint(p);
    };
    // Leftover indices are skipped: 7 indices give two triangles.
    for (int i = 0; i + 2 < mesh.index_count; i += 3) {
        const Vec3 a = point(i), b = point(i + 1), c = point(i + 2);
        // Taken from the transformed corners, so the normal stays perpendicular under uneven
        // scaling.
        callback(user, a, b, c, GuiFaceNormal(a, b, c), extra);
    }
}
