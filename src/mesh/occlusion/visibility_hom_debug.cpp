// CVisibilityHOM_DX's debug views: the target on screen, the statistics panel
// and the read-back copy saved as a DDS file.
#include "mesh/occlusion/visibility_hom_dx.h"

#include "foundation/os/host_path.h"
#include "mesh/occlusion/hom_counters.h"
#include "platform/d3d9/d3d9.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"
#include "render/targets/dx_surfaces.h"
#include "render/targets/render_target_texture.h"

#include <cstdio>

namespace {

// The view has this fixed size on screen, whatever the size of the target.
constexpr float kTargetViewSize = 512.0f;
constexpr uint32_t kTargetViewColour = 0xC0FFFFFF;
constexpr uint32_t kPanelColour = 0xFF800000;
constexpr uint32_t kTextColour = 0xFFFFFFFF;
// Sampler states of stage 0 that the target view changes and gives back (filters, addressing).
constexpr int kViewSamplerKinds = 4;

} // namespace

bool CVisibilityHOM_DX::SaveTarget(const char* path)
{
    // Writes the system-memory copy, not the target itself; without a copy the test stops before
    // asking for its surface.
    return m_copy && DxSaveSurfaceDDS(DxSurfaceGetSurface(m_copy), HostPath(path).c_str());
}

bool CVisibilityHOM_DX::DrawTarget(CRendDevice* device)
{
    CGFX2D* gfx = device->GetGFX2D();
    if (!gfx || !m_target)
        return false;
    // Each state saved here is popped once below, so both loops must cover the same kinds.
    for (int kind = 0; kind < kViewSamplerKinds; ++kind)
        device->SaveSamplerState(0, kind);
    device->SetTexture(0, m_target->GetTexture());
    gfx->TexRect(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kTargetViewSize, kTargetViewSize, kTargetViewColour);
    // Flushes while the target is still bound, so that a queued rectangle is drawn with it.
    gfx->Flush();
    // Unbinds the target, which must not stay bound as a texture when it is next rendered to.
    device->SetTexture(0, nullptr);
    for (int kind = 0; kind < kViewSamplerKinds; ++kind)
        device->PopSamplerState(0, kind);
    return true;
}

int CVisibilityHOM_DX::FormatStats(char* out, int size) const
{
    // Figures are in thousands of cycles. The read-back shows its latest sample, the other two
    // their averages, and "Build" is taken from the rebuild counter.
    const double read = HOMCounter(HOM_COUNTER_READ_TARGET).GetLastSample() / 1000.0;
    const double rebuild = HOMCounter(HOM_COUNTER_REBUILD).GetAverage() / 1000.0;
    const double query = HOMCounter(HOM_COUNTER_AABB).GetAverage() / 1000.0;
    const int length = std::snprintf(
        out, size_t(size), "Rdbck %.1f KC Build %.1f KC, Query %.1f KC [%d\\%d], OptQueries %d, Occ %d, OccVerts %d, OccTris %d",
        read, rebuild, query, m_aabb_culled, m_aabb_queries, m_opt_queries, m_occluders, m_occluder_vertices,
        m_occluder_triangles);
    // snprintf returns the length the full text would need, so a cut text reports what was stored:
    // 300 characters into 256 bytes gives 255. The size must be at least 1.
    return length < size ? length : size - 1;
}

bool CVisibilityHOM_DX::DrawStats(CRendDevice* device, int x, int y, int width, int height)
{
    CGFX2D* gfx = device->GetGFX2D();
    if (!gfx)
        return false;
    char line[256];
    FormatStats(line, int(sizeof(line)));
    // The height serves both as the panel's height and as the text size.
    const float size = float(height);
    gfx->Rect(float(x), float(y), float(width), size, kPanelColour);
    gfx->BeginTextRendering(CGFX2D::kDefaultFont);
    gfx->Print(kTextColour, float(x), float(y), size, size, "%s", line);
    gfx->EndTextRendering();
    return true;
}
