// Debug drawing of the Direct3D 9 device: the 2-D and 3-D line batches
// (flushed at 1023 lines), polygons through the polygon buffer, and vertex
// normals. These draws use the transforms and states current when they run
// and do not add to the statistics.
#include "render/dx8/rend_device_dx8.h"

#include "platform/d3d9/d3d9.h"
#include "render/device/rend_geometry.h"

namespace {

// Queues debug lines and draws them, along with polygons, straight from CPU memory through
// DrawPrimitiveUP. AddLine2D and AddLine3D append vertex pairs to arrays in m_draw, and the Flush
// methods hand them to FlushLineBatch. Polygons skip the batches: FillPolygon copies the points
// into m_draw.polygon and DrawPolygonBuffer draws them at once. Both paths go through SetDebugFvf
// first, which replaces the bound vertex shader and vertex format, so a caller must set its own
// again afterwards.
constexpr uint32_t kLine2DFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr uint32_t kLine3DFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Copies n points with the colour into the polygon buffer → 0 when they and the copy of the
// first point that closes an outline do not fit.
template <typename T>
int FillPolygon(t_dx8_draw_state& draw, const T* points, int stride, int n, uint32_t colour)
{
    // The extra vertex is demanded for filled polygons too, although only an outline uses it.
    if (n < 0 || n + 1 > t_dx8_draw_state::kPolygonVertices)
        return 0;
    for (int i = 0; i < n; ++i) {
        const Vec3 p = StridedPoint(points, stride, i);
        draw.polygon[size_t(i)] = {p.x, p.y, p.z, colour};
    }
    return 1;
}

} // namespace

int CRendDeviceDX8::SetDebugFvf(uint32_t fvf)
{
    if (!m_device)
        return 0;
    // A bound vertex shader would take the place of fixed-function processing, so it is removed
    // before the format is set.
    HRESULT hr = m_device->SetVertexShader(nullptr);
    if (SUCCEEDED(hr))
        hr = m_device->SetFVF(fvf);
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

void CRendDeviceDX8::AddLine2D(float x1, float y1, float x2, float y2, uint32_t colour)
{
    // A line goes in only if at least one slot stays free after it. Flushing early keeps both ends
    // of a line in one batch.
    if (m_draw.lines2d_count + 2 > t_dx8_draw_state::kLineVertices - 1)
        FlushLines2D();
    // XYZRHW vertices are already in screen space, so x and y are pixels and no transform applies.
    m_draw.lines2d[size_t(m_draw.lines2d_count++)] = {x1, y1, 0.0f, 1.0f, colour};
    m_draw.lines2d[size_t(m_draw.lines2d_count++)] = {x2, y2, 0.0f, 1.0f, colour};
}

void CRendDeviceDX8::AddLine3D(const Vec3& from, const Vec3& to, uint32_t colour)
{
    if (m_draw.lines3d_count + 2 > t_dx8_draw_state::kLineVertices - 1)
        FlushLines3D();
    // The points stay untransformed until the flush, so changing the world matrix in between moves
    // lines already queued.
    m_draw.lines3d[size_t(m_draw.lines3d_count++)] = {from.x, from.y, from.z, colour};
    m_draw.lines3d[size_t(m_draw.lines3d_count++)] = {to.x, to.y, to.z, colour};
}

int CRendDeviceDX8::FlushLines2D()
{
    return FlushLineBatch(m_draw.lines2d.data(), &m_draw.lines2d_count, kLine2DFvf);
}

int CRendDeviceDX8::FlushLines3D()
{
    return FlushLineBatch(m_draw.lines3d.data(), &m_draw.lines3d_count, kLine3DFvf);
}

template <typename V>
int CRendDeviceDX8::FlushLineBatch(const V* vertices, int* count, uint32_t fvf)
{
    // The count is taken and cleared before drawing, so a batch that fails is dropped, not
    // retried. An empty batch counts as success.
    const int n = *count;
    if (n <= 0)
        return 1;
    *count = 0;
    if (!SetDebugFvf(fvf))
        return 0;
    // Two vertices make a line: 6 vertices give 3 lines.
    const HRESULT hr = m_device->DrawPrimitiveUP(D3DPT_LINELIST, UINT(n / 2), vertices, sizeof(V));
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

// ---- polygons ----

int CRendDeviceDX8::DrawPolygonBuffer(int n, int outline)
{
    if (!SetDebugFvf(kLine3DFvf))
        return 0;
    HRESULT hr;
    if (outline) {
        // With n = 4 the copy lands in slot 4, and the strip's 4 segments run 0-1-2-3-4, back to
        // the start.
        m_draw.polygon[size_t(n)] = m_draw.polygon[0];
        hr = m_device->DrawPrimitiveUP(D3DPT_LINESTRIP, UINT(n), m_draw.polygon.data(), sizeof(t_line3d_vertex));
    } else {
        // A fan shares point 0: 4 points give the triangles 0-1-2 and 0-2-3. This fills convex
        // outlines correctly.
        hr = m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, UINT(n - 2), m_draw.polygon.data(),
                                       sizeof(t_line3d_vertex));
    }
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

int CRendDeviceDX8::DrawPolygonOutlineD(const double* points, int stride, int count, uint32_t colour)
{
    return FillPolygon(m_draw, points, stride, count, colour) ? DrawPolygonBuffer(count, 1) : 0;
}

int CRendDeviceDX8::DrawPolygonOutline(const float* points, int stride, int count, uint32_t colour)
{
    return FillPolygon(m_draw, points, stride, count, colour) ? DrawPolygonBuffer(count, 1) : 0;
}

int CRendDeviceDX8::DrawPolygonD(const double* points, int stride, int count, uint32_t colour)
{
    return FillPolygon(m_draw, points, stride, count, colour) ? DrawPolygonBuffer(count, 0) : 0;
}

int CRendDeviceDX8::DrawPolygon(const float* points, int stride, int count, uint32_t colour)
{
    return FillPolygon(m_draw, points, stride, count, colour) ? DrawPolygonBuffer(count, 0) : 0;
}

int CRendDeviceDX8::DrawNormals(const float* vertices, int stride, int count, uint32_t colour)
{
    for (int i = 0; i < count; ++i) {
        const Vec3 position = StridedPoint(vertices, stride, i);
        // The normal is read three floats after the position, in the same vertex.
        const Vec3 normal = StridedPoint(vertices + 3, stride, i);
        AddLine3D(position, Vec3Add(position, Vec3Scale(normal, 10.0f)), colour);
    }
    // This also draws any 3-D lines that were queued earlier.
    FlushLines3D();
    return 1;
}
