// Render-target textures and the particle stream of the Direct3D 9 device,
// and what the draw part of the device makes with the device objects,
// releases when the device is lost, makes again when it is restored and
// frees at shutdown.
#include "render/dx8/rend_device_dx8.h"

#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9.h"
#include "render/device/rend_geometry.h"
#include "render/particles/particle_stream.h"
#include "render/targets/render_target_texture.h"

#include <algorithm>

namespace {

constexpr const char* kRendDx8TargetsSource = "d3d8_rend2surf";
constexpr int kParticlesPerBatch = 1024;

} // namespace

t_dx8_draw_state::t_dx8_draw_state()
{
    // Entry 0 is the base that PopWorldMatrix never removes, so the stack has a usable matrix
    // before the first push.
    world_stack[0] = MatrixToRows(IdentityMatrix());
}

// Defined here, where particle_stream.h is included, because deleting the stream held by the
// unique pointer needs the complete CParticleStream.
t_dx8_draw_state::~t_dx8_draw_state() = default;

CRenderTargetTexture* CRendDeviceDX8::CreateRenderTargetTexture(int width, int height, int color_format, int depth,
                                                                int depth_format)
{
    auto* target = new CRenderTargetTexture(this);
    // The target joins the list after Create succeeds, so the lost and restored walks never meet
    // one that failed.
    if (!target->Create(width, height, color_format, depth, depth_format, 0)) {
        delete target;
        return nullptr;
    }
    m_draw.render_targets.push_back(target);
    return target;
}

// Unlinks before deleting, so ReleaseDrawObjects cannot walk into freed memory. Callers must do
// this for their targets before DestroyDrawObjects, which asserts that the list is empty. A null
// target matches no entry and deletes nothing.
void CRendDeviceDX8::DestroyRenderTargetTexture(CRenderTargetTexture* target)
{
    m_draw.render_targets.remove(target);
    delete target;
}

CParticleStream* CRendDeviceDX8::GetParticleRenderer()
{
    return m_draw.particles.get();
}

int CRendDeviceDX8::CreateDrawObjects()
{
    InvalidateTransformCaches();
    m_draw.lines2d_count = m_draw.lines3d_count = 0;
    // A second call keeps the existing stream and runs Init on it again. A failed Init goes to
    // AssertFailed, not into the result.
    if (!m_draw.particles)
        m_draw.particles = std::make_unique<CParticleStream>();
    if (!m_draw.particles->Init(this, m_device, kParticlesPerBatch))
        AssertFailed(kRendDx8TargetsSource, __LINE__);
    return 1;
}

void CRendDeviceDX8::ReleaseDrawObjects()
{
    // Entries stay in the list with a null pointer, which tells RestoreDrawObjects how many
    // queries to make again. A Release result other than 0 means something else still holds the
    // query.
    for (t_occlusion_query& query : m_draw.queries) {
        if (query.query && query.query->Release() != 0)
            AssertFailed(kRendDx8TargetsSource, __LINE__);
        query.query = nullptr;
    }
    if (m_draw.particles)
        m_draw.particles->DeviceLost();
    for (CRenderTargetTexture* target : m_draw.render_targets)
        target->DeviceLost();
}

void CRendDeviceDX8::RestoreDrawObjects()
{
    // A target whose format is no longer possible stays without Direct3D objects.
    for (CRenderTargetTexture* target : m_draw.render_targets)
        target->DeviceRestored();
    // CreateQuery overwrites the pointer, so ReleaseDrawObjects must have run first or the old
    // reference is lost.
    for (t_occlusion_query& query : m_draw.queries)
        if (FAILED(m_device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query.query)))
            AssertFailed(kRendDx8TargetsSource, __LINE__);
    InvalidateVertexSizeCache();
    if (m_draw.particles && !m_draw.particles->CreateBuffer(m_device))
        AssertFailed(kRendDx8TargetsSource, __LINE__);
}

void CRendDeviceDX8::DestroyDrawObjects()
{
    if (!m_draw.render_targets.empty())
        AssertFailed(kRendDx8TargetsSource, __LINE__);
    for (int i = 0; i < 2; ++i) {
        if (m_locked_buffers[i]) {
            m_locked_buffers[i]->UnlockRect();
            m_locked_buffers[i]->Release();
            m_locked_buffers[i] = nullptr;
        }
    }
    // Depth -1 means empty. From depth 1 the loop clears slot 1, then slot 0, and ends at -1; a
    // slot may hold null.
    while (m_draw.pixel_shader_depth >= 0) {
        if (IDirect3DPixelShader9* saved = m_draw.pixel_shader_stack[m_draw.pixel_shader_depth])
            saved->Release();
        m_draw.pixel_shader_stack[m_draw.pixel_shader_depth--] = nullptr;
    }
    for (IDirect3DVertexShader9*& shader : m_draw.vertex_shaders) {
        if (shader)
            shader->Release();
        shader = nullptr;
    }
    for (auto& entry : m_draw.declarations)
        entry.second->Release();
    m_draw.declarations.clear();
    // Cleared with no Release, since the references are given up through declarations above.
    m_draw.format_declarations.clear();
    for (t_occlusion_query& query : m_draw.queries)
        if (query.query)
            query.query->Release();
    m_draw.queries.clear();
    m_draw.particles.reset();
    m_draw.lines2d_count = m_draw.lines3d_count = 0;
}
