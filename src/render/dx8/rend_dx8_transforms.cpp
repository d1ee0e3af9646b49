// Transforms with the world-matrix stack and the two cached products,
// projection builders, point projection and picking rays, material,
// viewport, clip planes and lights of the Direct3D 9 device. Engine matrices
// are transposed into Direct3D's layout on every set and back on every get.
#include "render/dx8/rend_device_dx8.h"

#include "foundation/kernel/assert.h"
#include "foundation/math/matrix_utils.h"
#include "platform/d3d9/d3d9.h"
#include "render/device/rend_geometry.h"

#include <bit>
#include <cstring>

namespace {

constexpr const char* kRendDx8TransformsSource = "d3d8_render3d";

// Transposes, then copies the 16 floats as they lie. The element at row 0, column 3 lands at row
// 3, column 0, where Direct3D's row vectors keep the x translation.
D3DMATRIX ToD3D(const Matrix44& engine)
{
    D3DMATRIX d3d;
    const Matrix44 t = TransposeMatrix(engine);
    std::memcpy(d3d.m, t.m, sizeof d3d.m);
    return d3d;
}

Matrix44 FromD3D(const D3DMATRIX& d3d)
{
    Matrix44 t;
    std::memcpy(t.m, d3d.m, sizeof t.m);
    return TransposeMatrix(t);
}

void CopyColour(float out[4], const D3DCOLORVALUE& c)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

D3DCOLORVALUE MakeColour(const float c[4])
{
    return {c[0], c[1], c[2], c[3]};
}

} // namespace

// Gives 0 for a kind it does not know, which SetTransform refuses and GetTransform asserts on.
// Texture kinds map by offset, so TRANSFORM_TEXTURE0 + 3 becomes D3DTS_TEXTURE3; both numberings
// must stay consecutive.
D3DTRANSFORMSTATETYPE CRendDeviceDX8::D3DTransformOf(int kind)
{
    switch (kind) {
    case TRANSFORM_PROJECTION:
        return D3DTS_PROJECTION;
    case TRANSFORM_WORLD:
        return D3DTS_WORLD;
    case TRANSFORM_VIEW:
        return D3DTS_VIEW;
    default:
        return kind >= TRANSFORM_TEXTURE0 && kind <= TRANSFORM_TEXTURE7
                   ? D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + uint32_t(kind - TRANSFORM_TEXTURE0))
                   : D3DTRANSFORMSTATETYPE(0);
    }
}

// Drops both cached products without computing anything; the next getter rebuilds its own from the
// device. Needed whenever the device's transforms may have changed without going through
// SetTransform, as in CreateDrawObjects. The result is 0 and carries no success or failure.
int CRendDeviceDX8::InvalidateTransformCaches()
{
    m_draw.wvp_valid = 0;
    m_draw.inverse_view_valid = 0;
    return 0;
}

// A world matrix set here reaches the device but not world_stack, so a later push or pop works
// from the stack entry and replaces it.
int CRendDeviceDX8::SetTransform(int kind, const Matrix44& matrix)
{
    const D3DTRANSFORMSTATETYPE state = D3DTransformOf(kind);
    if (!state || !m_device)
        return 0;
    const D3DMATRIX d3d = ToD3D(matrix);
    const HRESULT hr = m_device->SetTransform(state, &d3d);
    if (FAILED(hr))
        return ReportD3D(hr);
    // The test goes by number: world, view and projection all feed the cached product, so they
    // must stay numbered at or below TRANSFORM_VIEW. The inverse view depends on the view alone.
    if (kind <= TRANSFORM_VIEW)
        m_draw.wvp_valid = 0;
    if (kind == TRANSFORM_VIEW)
        m_draw.inverse_view_valid = 0;
    ++m_stats[STAT_TRANSFORM_SETS];
    return 1;
}

int CRendDeviceDX8::SetTransform3x4(int kind, const t_matrix34& matrix)
{
    return SetTransform(kind, MatrixFromRows(matrix));
}

// Reads from the device, so it sees a world matrix from SetTransform and from the stack alike. On
// failure *matrix is left as it was.
int CRendDeviceDX8::GetTransform(int kind, Matrix44* matrix)
{
    const D3DTRANSFORMSTATETYPE state = D3DTransformOf(kind);
    if (!state)
        AssertFailed(kRendDx8TransformsSource, __LINE__);
    if (!m_device)
        return 0;
    D3DMATRIX d3d;
    const HRESULT hr = m_device->GetTransform(state, &d3d);
    if (FAILED(hr))
        return ReportD3D(hr);
    *matrix = FromD3D(d3d);
    return 1;
}

int CRendDeviceDX8::SetPerspective(float fov_x, float fov_y, float z_near, float z_far)
{
    // The builder gives Direct3D's layout; SetTransform takes the engine's.
    return SetTransform(TRANSFORM_PROJECTION, TransposeMatrix(PerspectiveMatrix(fov_x, fov_y, z_near, z_far)));
}

// Takes the two depths before the angle, unlike SetPerspective. The transpose here and the one
// inside SetTransform cancel out, so the builder's matrix reaches Direct3D as built.
int CRendDeviceDX8::SetPerspectiveFov(float z_near, float z_far, float fov)
{
    return SetTransform(TRANSFORM_PROJECTION, TransposeMatrix(PerspectiveFovMatrix(z_near, z_far, fov)));
}

// ---- the world-matrix stack ----

int CRendDeviceDX8::SetWorldFromStack()
{
    if (!m_device)
        return 0;
    // world_count is the index of the top entry, not the number of entries, so 0 selects the base.
    const D3DMATRIX d3d = ToD3D(MatrixFromRows(m_draw.world_stack[m_draw.world_count]));
    const HRESULT hr = m_device->SetTransform(D3DTS_WORLD, &d3d);
    // Dropped even when the call failed; the cost is one extra rebuild from what the device really
    // holds.
    m_draw.wvp_valid = 0;
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

// Puts a matrix on the stack and sends it to the device. The entry stays pushed even if the device
// call fails, so a matching PopWorldMatrix is still due.
int CRendDeviceDX8::PushWorldMatrix(const t_matrix34& matrix, int multiply)
{
    // The base takes one slot, so kWorldStackSize - 1 pushes fit. With a size of 4, for example,
    // the indices 1 to 3 can be pushed and the fourth push asserts.
    if (m_draw.world_count + 1 >= t_dx8_draw_state::kWorldStackSize)
        AssertFailed(kRendDx8TransformsSource, __LINE__);
    const t_matrix34& top = m_draw.world_stack[m_draw.world_count];
    // With multiply set, the new matrix is combined under the current top, as a child placed in
    // its parent's space. Otherwise it stands alone, and a pop still brings the former top back.
    m_draw.world_stack[m_draw.world_count + 1] = multiply ? MultiplyRows(top, matrix) : matrix;
    ++m_draw.world_count;
    ++m_stats[STAT_TRANSFORM_SETS];
    return SetWorldFromStack();
}

int CRendDeviceDX8::PopWorldMatrix()
{
    // The base at index 0 has to stay, because SetWorldFromStack reads the entry at world_count.
    if (m_draw.world_count < 1)
        AssertFailed(kRendDx8TransformsSource, __LINE__);
    --m_draw.world_count;
    return SetWorldFromStack();
}

// ---- the cached products ----

int CRendDeviceDX8::GetWorldViewProjection(Matrix44* matrix)
{
    if (!m_draw.wvp_valid) {
        Matrix44 world, projection, view;
        // A failed read leaves wvp_valid at 0, so the next call tries again instead of serving a
        // partial product.
        if (!GetTransform(TRANSFORM_WORLD, &world) || !GetTransform(TRANSFORM_PROJECTION, &projection) ||
            !GetTransform(TRANSFORM_VIEW, &view))
            return 0;
        // Direct3D's world * view * projection on row vectors: in the engine's layout the reverse.
        m_draw.world_view_projection = projection.Multiply(view).Multiply(world);
        m_draw.wvp_valid = 1;
    }
    *matrix = m_draw.world_view_projection;
    return 1;
}

int CRendDeviceDX8::GetInverseView(Matrix44* matrix)
{
    if (!m_draw.inverse_view_valid) {
        Matrix44 view;
        GetTransform(TRANSFORM_VIEW, &view);
        // A view that cannot be inverted counts as identity. That fallback is cached too, and
        // stays until the view is set again or the caches are invalidated.
        if (!Matrix44Inverse(view, m_draw.inverse_view))
            m_draw.inverse_view = IdentityMatrix();
        m_draw.inverse_view_valid = 1;
    }
    *matrix = m_draw.inverse_view;
    return 1;
}

// Projects count points through the cached world-view-projection matrix into the current viewport.
// *out_flag is 0 on every path, so the result alone tells success; on failure the output array is
// not written.
int CRendDeviceDX8::ProjectPoints(const void* points, int stride, void* out, int out_stride, int count, int* out_flag)
{
    Matrix44 transform;
    t_viewport viewport;
    *out_flag = 0;
    if (!GetWorldViewProjection(&transform) || !GetViewport(&viewport))
        return 0;
    const float rect[6] = {viewport.x, viewport.y, viewport.width, viewport.height, viewport.min_z, viewport.max_z};
    // Vec3ProjectArray takes the output and its stride first, the reverse of this method's own
    // order.
    Vec3ProjectArray(out, out_stride, points, stride, count, rect, transform);
    return 1;
}

// Turns a screen position into a ray: the pixel becomes a direction at depth 1 in camera space,
// which the inverse of camera turns into world space. The caller supplies camera; the device's
// view is not used. If something fails, the ray keeps its defaults, starting at zero and pointing
// along +z.
void CRendDeviceDX8::ScreenToRay(float x, float y, const Matrix44& camera, Vec3* origin, Vec3* direction)
{
    *origin = Vec3();
    *direction = Vec3(0.0f, 0.0f, 1.0f);
    D3DMATRIX projection;
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    // Screen sizes of 0 or less are turned away here, before the divisions below.
    if (!m_device || FAILED(m_device->GetTransform(D3DTS_PROJECTION, &projection)) || width <= 0 || height <= 0)
        return;
    // Maps 0..width to -1..1, then undoes the projection's scale. At width 640, x = 480 gives 1.5
    // - 1 = 0.5, divided by m[0][0]. These diagonal terms are the same in both layouts, so the
    // matrix needs no transposing.
    const float vx = (2.0f * x / float(width) - 1.0f) / projection.m[0][0];
    // Negated because screen y grows downwards while camera y grows upwards: y = 0 gives +1 /
    // m[1][1].
    const float vy = -(2.0f * y / float(height) - 1.0f) / projection.m[1][1];
    Matrix44 inverse;
    if (!Matrix44Inverse(camera, inverse))
        return;
    // The rows of the inverse in Direct3D's layout are its columns in the engine's.
    Vec3 ray = Vec3Add(Vec3Add(Vec3Scale(inverse.GetColumn(0), vx), Vec3Scale(inverse.GetColumn(1), vy)),
                       inverse.GetColumn(2));
    Vec3Normalize(ray);
    *direction = ray;
    *origin = inverse.GetTranslation();
}

// ---- material and viewport ----

int CRendDeviceDX8::SetMaterial(const float diffuse[4], const float ambient[4], const float specular[4],
                                const float emissive[4], float power)
{
    if (!m_device)
        return 0;
    // Filled by position, so the order must stay that of D3DMATERIAL9: diffuse, ambient, specular,
    // emissive, power.
    const D3DMATERIAL9 material = {MakeColour(diffuse), MakeColour(ambient), MakeColour(specular),
                                   MakeColour(emissive), power};
    const HRESULT hr = m_device->SetMaterial(&material);
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

int CRendDeviceDX8::GetMaterial(float diffuse[4], float ambient[4], float specular[4], float emissive[4], float* power)
{
    D3DMATERIAL9 material;
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->GetMaterial(&material);
    if (FAILED(hr))
        return ReportD3D(hr);
    CopyColour(diffuse, material.Diffuse);
    CopyColour(ambient, material.Ambient);
    CopyColour(specular, material.Specular);
    CopyColour(emissive, material.Emissive);
    *power = material.Power;
    return 1;
}

int CRendDeviceDX8::SetViewport(const t_viewport& viewport)
{
    if (!m_device)
        return 0;
    // Truncated to whole pixels; a negative position or size is no viewport.
    const D3DVIEWPORT9 d3d = {DWORD(int(viewport.x)), DWORD(int(viewport.y)), DWORD(int(viewport.width)),
                              DWORD(int(viewport.height)), viewport.min_z, viewport.max_z};
    const HRESULT hr = m_device->SetViewport(&d3d);
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

// Returns the whole pixels Direct3D stores, so a width set as 100.7 reads back as 100. The depth
// range is not truncated.
int CRendDeviceDX8::GetViewport(t_viewport* viewport)
{
    D3DVIEWPORT9 d3d;
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->GetViewport(&d3d);
    if (FAILED(hr))
        return ReportD3D(hr);
    *viewport = {float(d3d.X), float(d3d.Y), float(d3d.Width), float(d3d.Height), d3d.MinZ, d3d.MaxZ};
    return 1;
}

// ---- clip planes ----

uint32_t CRendDeviceDX8::GetClipPlaneMask()
{
    // Starts at 0 so that without a device no plane counts as enabled.
    DWORD mask = 0;
    if (m_device)
        m_device->GetRenderState(D3DRS_CLIPPLANEENABLE, &mask);
    return mask;
}

// Bit i switches plane i, so a mask of 5 enables planes 0 and 2 and disables the others.
int CRendDeviceDX8::SetClipPlaneMask(uint32_t mask)
{
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->SetRenderState(D3DRS_CLIPPLANEENABLE, mask);
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

int CRendDeviceDX8::GetClipPlane(int index, float plane[4])
{
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->GetClipPlane(DWORD(index), plane);
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

int CRendDeviceDX8::SetClipPlane(int index, const float plane[4])
{
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->SetClipPlane(DWORD(index), plane);
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

// A mask of binary 1011 gives 2: plane 3 is enabled but lies beyond the gap at plane 2.
int CRendDeviceDX8::GetClipPlaneCount()
{
    // The enabled planes from plane 0 up to the first one that is not.
    return std::countr_one(GetClipPlaneMask());
}

// ---- lights ----

int CRendDeviceDX8::EnableLighting(int enable)
{
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->SetRenderState(D3DRS_LIGHTING, enable ? 1 : 0);
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

int CRendDeviceDX8::SetLight(int index, const t_light& light)
{
    if (light.type < LIGHT_POINT || light.type > LIGHT_DIRECTIONAL)
        AssertFailed(kRendDx8TransformsSource, __LINE__);
    if (!m_device)
        return 0;
    // The engine record is Direct3D's light after its type.
    D3DLIGHT9 d3d;
    // Guards the memcpy by size alone; swapping two fields of equal size in t_light would still
    // compile.
    static_assert(sizeof(t_light) == sizeof(D3DLIGHT9), "the engine light mirrors Direct3D's");
    std::memcpy(&d3d, &light, sizeof d3d);
    // Engine light types sit one below Direct3D's, which start at 1 for a point light. The copy
    // brought the engine number along, so this must follow it.
    d3d.Type = D3DLIGHTTYPE(light.type + 1);
    const HRESULT hr = m_device->SetLight(DWORD(index), &d3d);
    if (FAILED(hr))
        return ReportD3D(hr);
    ++m_stats[STAT_LIGHTS_SET];
    return 1;
}

int CRendDeviceDX8::GetLight(int index, t_light* light)
{
    D3DLIGHT9 d3d;
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->GetLight(DWORD(index), &d3d);
    if (FAILED(hr))
        return ReportD3D(hr);
    std::memcpy(static_cast<void*>(light), &d3d, sizeof d3d);
    // Undoes the + 1 of SetLight, after the copy has put Direct3D's number in the field.
    light->type = int32_t(d3d.Type) - 1;
    return 1;
}

int CRendDeviceDX8::EnableLight(int index, int enable)
{
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->LightEnable(DWORD(index), enable ? 1 : 0);
    if (FAILED(hr))
        return ReportD3D(hr);
    // Counts successful calls, disabling ones included.
    ++m_stats[STAT_LIGHT_ENABLES];
    return 1;
}

// A disabled light, a missing device and a failed query all give 0.
int CRendDeviceDX8::IsLightEnabled(int index)
{
    BOOL enabled = 0;
    if (!m_device || FAILED(m_device->GetLightEnable(DWORD(index), &enabled)))
        return 0;
    return enabled ? 1 : 0;
}
