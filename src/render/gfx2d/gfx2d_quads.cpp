// The 2-D layer's quads in 3-D: camera-facing thick lines queued and drawn
// sorted by texture.
#include "render/gfx2d/gfx2d.h"

#include "foundation/perf/perf_monitor.h"
#include "render/rend_device.h"

#include <algorithm>

namespace {

constexpr const char* kGfx2dQuadsGroup = "GFX2D";

} // namespace

void CGFX2D::Begin3D(const Matrix44& view)
{
    m_view = view;
    // The inverse of rotation, uniform scale and translation (identity for a degenerate matrix).
    Matrix44 source = view;
    Mat44InverseUniformScale(source, m_inverse_view);
}

void CGFX2D::DrawThickLine(const Vec3& p0, const Vec3& p1, uint32_t colour0, uint32_t colour1, float width0,
                           float width1, IDirect3DBaseTexture9* texture)
{
    CV_PERF_MONITOR("CGFX2D_DrawThickLine", kGfx2dQuadsGroup);
    if (m_quad_count == kMaxQuads)
        FlushQuads();
    // The camera's viewing direction in the world, from the inverse view's third column.
    const Vec3 view(m_inverse_view.m[2], m_inverse_view.m[6], m_inverse_view.m[10]);
    Vec3 side = Vec3Cross(Vec3Sub(p1, p0), view);
    Vec3NormalizeFast(side);
    const Vec3 half0 = Vec3Scale(side, width0 * 0.5f), half1 = Vec3Scale(side, width1 * 0.5f);
    const Vec3 corners[4] = {Vec3Sub(p0, half0), Vec3Add(p0, half0), Vec3Add(p1, half1), Vec3Sub(p1, half1)};
    static const float kCoords[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    t_quad& quad = m_quads[size_t(m_quad_count++)];
    for (int i = 0; i < 4; ++i) {
        quad.vertices[i] = {corners[i].x, corners[i].y, corners[i].z, i < 2 ? colour0 : colour1, kCoords[i][0],
                            kCoords[i][1]};
    }
    quad.texture = texture;
}

void CGFX2D::FlushQuads()
{
    CV_PERF_MONITOR("CGFX2D_FlushQuads", kGfx2dQuadsGroup);
    if (m_quad_count == 0)
        return;
    SelectFormat(m_quad_format);
    m_device->PushRenderState(RENDERSTATE_CULLMODE, CULL_NONE);
    for (int i = 0; i < m_quad_count; ++i)
        m_sorted[size_t(i)] = &m_quads[size_t(i)];
    // Sorted by texture to save texture changes; quads of one texture need not keep their order.
    std::sort(m_sorted.begin(), m_sorted.begin() + m_quad_count,
              [](const t_quad* a, const t_quad* b) { return std::less<>()(a->texture, b->texture); });
    for (int i = 0; i < m_quad_count; ++i) {
        const t_quad* quad = m_sorted[size_t(i)];
        if (i == 0 || quad->texture != m_sorted[size_t(i) - 1]->texture)
            m_device->SetTexture(0, quad->texture);
        m_device->DrawPrimitiveUP(PRIMITIVE_TRIANGLEFAN, m_quad_format, quad->vertices, 4);
    }
    m_device->PopRenderState(RENDERSTATE_CULLMODE);
    m_quad_count = 0;
}
