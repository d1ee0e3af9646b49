// CVisibilityHOM_DX per frame: the viewer and matrices, drawing the occluders
// into the target, the read-back and pyramid, and the queries.
#include "mesh/occlusion/visibility_hom_dx.h"

#include "foundation/kernel/assert.h"
#include "game/camera/camera.h"
#include "mesh/occlusion/hom_counters.h"
#include "mesh/occlusion/hom_pyramid.h"
#include "platform/d3d9/d3d9.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/targets/dx_surfaces.h"
#include "render/targets/render_target_texture.h"

namespace {

constexpr const char* kVisibilityHomFrameSource = "kernel/core3d/visibility/hom_vsd";
// Texture stages the ramp texture is bound to, one per output byte.
constexpr int kRampStages = 4;
// Sampler states 0-3 (filters, addressing) of the ramp stages: point sampling; stage 3 addresses
// with mode 2.
constexpr int kRampSamplerKinds = 4;

RSValue RampSamplerValue(int stage, int kind)
{
    return kind == SAMPLER_ADDRESS && stage == 3 ? 2 : 0;
}

} // namespace

// Restarts only the count behind HasOccluders. The occluder total for the statistics line is
// m_occluders, which BeginOccluders zeroes separately.
int CVisibilityHOM_DX::ResetOccluderCount()
{
    m_frame_occluders = 0;
    return 1;
}

// The box queries hand this position to the tester, while BeginOccluders takes its eye from the
// camera. Setting one does not change the other.
int CVisibilityHOM_DX::SetViewerPos(const Vec3& position)
{
    m_viewer = position;
    m_viewer_set = 1;
    return 1;
}

int CVisibilityHOM_DX::GetViewerPos(Vec3* position)
{
    *position = m_viewer;
    return 1;
}

// The matrix is only stored here. BeginOccluders combines it with the stored projection for the
// tester, so a change made after that call has no effect on queries until the next BeginOccluders.
int CVisibilityHOM_DX::SetViewMatrix(const Matrix44& view)
{
    m_view_matrix = view;
    return 1;
}

int CVisibilityHOM_DX::SetProjMatrix(const Matrix44& projection)
{
    m_proj_matrix = projection;
    return 1;
}

// Clears whatever target the device has bound, so it belongs after BeginOccluders has made the
// map's target current. White in all four channels gives the 0xFFFFFFFF texel that stands for
// nothing drawn.
int CVisibilityHOM_DX::Clear()
{
    return m_device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 255, 255, 255, 255, 1.0f, 0);
}

void CVisibilityHOM_DX::ClearStages()
{
    const int stages = m_device->GetMaxTextureStages();
    for (int stage = 0; stage < stages; ++stage)
        m_device->SetTexture(stage, nullptr);
}

bool CVisibilityHOM_DX::BeginOccluders(CCamera* camera, float z_near, float z_far)
{
    if (m_technique < 0)
        return false;
    m_aabb_queries = m_aabb_culled = m_shaft_queries = 0;
    m_occluders = m_occluder_triangles = m_occluder_vertices = m_opt_queries = 0;
    ResetOccluderCount();
    ++m_pass_depth;
    // The viewer plane: distance along the view direction from the eye.
    const Vec3 direction = Vec3GetNormalized(camera->GetDirection());
    const Vec3 eye = camera->GetPosition();
    // A point's dot product with the plane, plus the fourth term, is its distance ahead of the
    // eye. With the eye at (0, 0, 10) looking along (0, 0, 1) the plane is (0, 0, 1, -10), and a
    // point at z = 25 gives 25 - 10 = 15.
    const float plane[4] = {direction.x, direction.y, direction.z, -Vec3Dot(eye, direction)};
    m_target->Begin(m_device, 0, 0);

    Matrix44 identity, projection;
    identity.SetIdentity();
    // The occluders are drawn with the device's projection and the camera's view, but the tester
    // below gets the matrices stored by SetProjMatrix and SetViewMatrix. The two pairs must agree,
    // or boxes are projected to other texels than the occluders.
    m_device->GetTransform(TRANSFORM_PROJECTION, &projection);
    const Matrix44& view = camera->GetViewMatrix();
    m_effect->SetMatrix(m_world, identity);
    m_effect->SetMatrix(m_view, view);
    m_effect->SetMatrix(m_projection, projection);
    m_effect->SetMatrix(m_view_projection, projection.Multiply(view));
    m_effect->SetValue(m_dist_plane, plane, sizeof(plane));
    int passes = 0;
    m_effect->BeginTechnique(m_technique, &passes);
    m_effect->BeginEffectPass(0);

    ClearStages();
    IDirect3DBaseTexture9* ramp = m_ramp;
    for (int stage = 0; stage < kRampStages; ++stage) {
        // Four stages with four states each make 16 pushes, which EndOccluders matches with 16
        // pops. Changing one loop without the other unbalances the device's state stacks.
        for (int kind = 0; kind < kRampSamplerKinds; ++kind)
            m_device->PushSamplerState(stage, kind, RampSamplerValue(stage, kind));
        m_device->SetTexture(stage, ramp);
    }
    // 15 is 1 + 2 + 4 + 8, the write bits of all four colour channels; the map is read back as
    // whole 32-bit texels.
    m_device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, 15);

    m_view_proj_matrix = m_proj_matrix.Multiply(m_view_matrix);
    m_tester.SetViewProj(m_view_proj_matrix, z_near, z_far);
    m_effect->CommitChanges();
    return true;
}

// Must follow a BeginOccluders that returned true, since the pass, the pushed states and the
// target are undone without a check. OnEndOccluders runs last, when the previous target is back,
// and its result is returned.
int CVisibilityHOM_DX::EndOccluders()
{
    --m_pass_depth;
    m_effect->EndEffectPass();
    m_effect->End();
    ClearStages();
    for (int stage = 0; stage < kRampStages; ++stage) {
        for (int kind = 0; kind < kRampSamplerKinds; ++kind)
            m_device->PopSamplerState(stage, kind);
    }
    m_device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
    m_target->End(m_device, 0, 0);
    return OnEndOccluders();
}

bool CVisibilityHOM_DX::RenderOccluder(CBaseObject* occluder, t_occluder_state_cache* cache, const Matrix44& world)
{
    if (!occluder || !ListContains(occluder->GetRTTI(), &COcclusionMeshHW::ms_rtti))
        return false;
    ++m_occluders;
    int triangles = 0, vertices = 0;
    // The RTTI test above is what makes this static_cast valid. Render reports its triangles and
    // vertices through the two locals, which start at 0.
    static_cast<COcclusionMeshHW*>(occluder)->Render(m_device, cache, world, m_effect, &triangles, &vertices);
    m_occluder_triangles += triangles;
    m_occluder_vertices += vertices;
    ++m_frame_occluders;
    return true;
}

// Leaves m_frame_occluders alone, so an owner drawing its own geometry must also call
// IncOccluderCount for HasOccluders to notice it.
int CVisibilityHOM_DX::AddOccluderStats(int triangles, int vertices)
{
    m_occluder_triangles += triangles;
    m_occluder_vertices += vertices;
    ++m_occluders;
    return 1;
}

bool CVisibilityHOM_DX::Build()
{
    CPerfSample sample(HOMCounter(HOM_COUNTER_BUILD));
    // A failed read-back leaves the pyramid levels untouched, so queries go on using the last one
    // built.
    if (!ReadRTarget())
        return false;
    RebuildHOM();
    return true;
}

int CVisibilityHOM_DX::ReadRTarget()
{
    CPerfSample sample(HOMCounter(HOM_COUNTER_READ_TARGET));
    return m_target && m_copy ? m_target->GetRenderTargetData(DxSurfaceGetSurface(m_copy)) : 0;
}

void CVisibilityHOM_DX::RebuildHOM()
{
    CPerfSample sample(HOMCounter(HOM_COUNTER_REBUILD));
    if (!m_level_count || !m_copy)
        return;
    void* bits = nullptr;
    int pitch = 0;
    // BuildHOMPyramid is given the width but no pitch, so rows must follow each other without
    // padding: a width of 256 needs a pitch of exactly 1024 bytes.
    if (!DxSurfaceLock(m_copy, &bits, &pitch, 1, 0) || pitch != 4 * m_width)
        AssertFailed(kVisibilityHomFrameSource, __LINE__);
    BuildHOMPyramid(static_cast<const uint32_t*>(bits), m_width, m_levels, m_level_count);
    if (!DxSurfaceUnlock(m_copy))
        AssertFailed(kVisibilityHomFrameSource, __LINE__);
}

int CVisibilityHOM_DX::IsAABBVisible(const t_aabb_query& query)
{
    CPerfSample sample(HOMCounter(HOM_COUNTER_AABB));
    ++m_aabb_queries;
    const int visible = m_tester.IsAABBVisible(query, m_viewer);
    if (!visible)
        ++m_aabb_culled;
    return visible;
}

int CVisibilityHOM_DX::IsOBBVisible(const t_oriented_box&)
{
    CPerfSample sample(HOMCounter(HOM_COUNTER_OBB));
    return m_tester.IsOBBVisible();
}

int CVisibilityHOM_DX::IsAABBShaftVisible(const t_shaft_query&)
{
    CPerfSample sample(HOMCounter(HOM_COUNTER_SHAFT));
    ++m_shaft_queries;
    return 1;
}

// Answering visible is the conservative result: an object may be drawn needlessly but is not
// dropped.
int CVisibilityHOM_DX::IsOBBShaftVisible(const void*)
{
    return 1;
}

int CVisibilityHOM_DX::IsSphereVisible(const void*)
{
    return 1;
}

int CVisibilityHOM_DX::IsPolygonVisible(const void*)
{
    return 1;
}
