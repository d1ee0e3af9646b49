// The elevation grid's frame: the continuous level-of-detail refinement of
// its quad tree (after Roettger et al.) and the triangle fans of the refined
// tree, written into the terrain manager's locked buffers and drawn as one
// render atom.
//
// A node is refined while the L1 distance of the camera to its centre sample
// is below 2h x C x max(c x error, 1) (2h: its width in samples). The walk
// draws, around each node centre, one fan over the quadrants whose children
// are not refined; a fan's edge midpoint is left out when the node beside
// that edge is not refined either, so that both nodes end their triangles at
// the same corners and no T-junction opens along the edge.
#include "geometry/terrain/regular_egrid.h"

#include "core/server/engine_core.h"
#include "foundation/geometry/primitive_isec.h"
#include "foundation/perf/perf_monitor.h"
#include "game/camera/camera.h"
#include "mesh/render_atom.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Ring directions 0-7 as (column, row) offsets: odd ones reach the node's corners, even ones the
// midpoints of its edges.
constexpr int kRingDx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kRingDz[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// The fan of each quadrant mask (bit 0 (-x, +z), bit 1 (-x, -z), bit 2 (+x, -z), bit 3 (+x, +z)):
// its first ring direction and its ring steps. Masks 5 and 10 are two fans (masks 1 and 4, 2 and 8).
struct t_fan {
    int first, steps;
};
constexpr t_fan kFans[16] = {{0, 0}, {6, 3}, {0, 3}, {6, 5}, {2, 3}, {0, 0}, {0, 5}, {6, 7},
                             {4, 3}, {4, 5}, {0, 0}, {4, 7}, {2, 5}, {2, 7}, {0, 7}, {1, 9}};

// The frustum tests stop below this depth.
constexpr int kCullDepth = 6;
// The planes a request may carry (one bit of the mask each).
constexpr int kMaxPlanes = 32;

// One entry of the vertex cache: the sample it holds and its vertex. All 0xFF bytes match nothing.
struct t_cached_vertex {
    int32_t col, row;
    int32_t index;
    int32_t height;
};
constexpr int kCacheSide = 32;

// The cache slot of a coordinate: its low five bits folded with the higher ones, so that the
// samples of a coarse fan (all multiples of 32 on large grids) do not share one slot.
int CacheSlot(int32_t value)
{
    return (value ^ (value >> 5) ^ (value >> 10) ^ (value >> 15)) & (kCacheSide - 1);
}

// The vertex cache, shared by every grid: 32 x 32 slots by column and row. Main thread only, used
// within one GetRenderAtoms call.
t_cached_vertex* VertexCache()
{
    static t_cached_vertex cache[kCacheSide * kCacheSide];
    return cache;
}

// The planes (n, d; inside where n . p + d >= 0) moved from world space into the space of the
// world matrix: n' = R^T n, d' = n . t + d.
void LocalPlanes(const float* planes, int count, const Matrix44& world, float (*out)[4])
{
    for (int i = 0; i < count; ++i) {
        const float* p = planes + 4 * i;
        const Matrix44& w = world;
        out[i][0] = w.m[0] * p[0] + w.m[4] * p[1] + w.m[8] * p[2];
        out[i][1] = w.m[1] * p[0] + w.m[5] * p[1] + w.m[9] * p[2];
        out[i][2] = w.m[2] * p[0] + w.m[6] * p[1] + w.m[10] * p[2];
        out[i][3] = w.m[3] * p[0] + w.m[7] * p[1] + w.m[11] * p[2] + p[3];
    }
}

}  // namespace

struct CRegularEGrid::t_build {
    Vec3 eye;                  // in the grid's space
    float* vertex_out = nullptr;
    int32_t vertices_left = 0;
    int32_t vertex_count = 0;  // the next vertex index
    uint16_t* index_out = nullptr;
    int32_t indices_left = 0;
    int32_t index_count = 0;
    int32_t triangles = 0;
    float planes[kMaxPlanes][4] = {};
};

int CRegularEGrid::GetRenderAtoms(CRenderAtomRequest* request, t_vb_record* vb, void* vertices,
                                  int32_t vertex_capacity, t_ib_record* ib, uint16_t* indices, int32_t index_capacity)
{
    CV_PERF_MONITOR("CRegularEGrid_GetRenderAtoms", "Terrain");
    request->count = 0;
    const int32_t frames_skipped = m_render_stats.frames_skipped;
    m_render_stats = t_render_stats{};
    m_render_stats.frames_skipped = frames_skipped;
    if (m_size <= 0 || !vertices || !indices || !request->camera)
        return 1;

    t_build build;
    build.vertex_out = static_cast<float*>(vertices);
    build.vertices_left = std::clamp(vertex_capacity, 0, kMaxFrameVertices);
    build.index_out = indices;
    build.indices_left = std::max(index_capacity, 0);
    const Matrix44& world = GetWorldTM();
    build.eye = GetInvWorldTM().TransformPoint(request->camera->GetPosition());
    const int plane_count = request->planes ? std::clamp(request->num_planes, 0, kMaxPlanes) : 0;
    LocalPlanes(request->planes, plane_count, world, build.planes);
    std::memset(VertexCache(), 0xFF, sizeof(t_cached_vertex) * kCacheSide * kCacheSide);

    const int32_t half = (m_size - 1) / 2;
    {
        CV_PERF_MONITOR("CRegularEGrid_Subdivide", "Terrain");
        Subdivide(build, half, half, half);
    }
    const float extent = GetExtent();
    const float box[4] = {m_origin.x, m_origin.z, m_origin.x + extent, m_origin.z + extent};
    const uint32_t mask = plane_count == kMaxPlanes ? 0xFFFFFFFFu : (1u << plane_count) - 1u;
    const bool built = BuildTriangles(build, half, half, half, 0, 0, mask, box);
    m_render_stats.vertices = build.vertex_count;
    m_render_stats.triangles = build.triangles;
    if (!built) {
        // The budget ran out: none of the frame's terrain is drawn.
        static CPerfMonitor s_skipped("CRegularEGrid_FrameSkipped", "Terrain");
        static bool s_warned = false;
        s_skipped.AddSample(0);
        m_render_stats.budget_exhausted = 1;
        ++m_render_stats.frames_skipped;
        if (!s_warned) {
            s_warned = true;
            Log("Warning: %s: the terrain's vertex or index budget ran out; the terrain is not drawn in such frames",
                "CRegularEGrid::GetRenderAtoms");
        }
        return 1;
    }
    if (request->capacity < 1 || build.triangles == 0 || !request->out)
        return 1;

    CRenderAtom& atom = request->out[0];
    atom = CRenderAtom();
    atom.node = this;
    if (CEngineCore* core = GetCore()) {
        atom.shader = dynamic_cast<CShader*>(core->GetDebugShader(kDebugShaderIndex));
        atom.shader_ref = core->GetDebugShaderHandle(kDebugShaderIndex);
    }
    atom.vb = vb;
    atom.ib = ib;
    atom.vertex_format = kVertexFormat;
    atom.start_index = 0;
    atom.prim_count = build.triangles;
    atom.min_index = 0;
    atom.num_vertices = build.vertex_count;
    std::memcpy(atom.world, world.m, sizeof(atom.world));
    atom.serial = ++request->serial;
    request->count = 1;
    return 1;
}

void CRegularEGrid::Subdivide(t_build& build, int32_t col, int32_t row, int32_t h)
{
    ++m_render_stats.nodes_tested;
    const float x = m_origin.x + float(col) * m_spacing;
    const float z = m_origin.z + float(row) * m_spacing;
    const float y = GetHeight(col, row);
    const float distance = std::fabs(build.eye.x - x) + std::fabs(build.eye.z - z) + std::fabs(build.eye.y - y);
    const float error = float(GetErrorMetric(col, row));
    const float threshold = 2.0f * float(h) * m_min_resolution * std::max(m_desired_resolution * error, 1.0f);
    if (!(distance < threshold)) {
        ClearActiveBelow(col, row, h);
        return;
    }
    SetActive(col, row, 1);
    if (h < 2)
        return;
    const int32_t child = h / 2;
    for (int k = 1; k <= 4; ++k)
        Subdivide(build, col + kEGridChildDx[k] * child, row + kEGridChildDz[k] * child, child);
}

void CRegularEGrid::ClearActiveBelow(int32_t col, int32_t row, int32_t h)
{
    // Below a cleared flag every flag is clear already: only set flags are followed.
    if (!GetActive(col, row))
        return;
    SetActive(col, row, 0);
    if (h < 2)
        return;
    const int32_t child = h / 2;
    for (int k = 1; k <= 4; ++k)
        ClearActiveBelow(col + kEGridChildDx[k] * child, row + kEGridChildDz[k] * child, child);
}

bool CRegularEGrid::BuildTriangles(t_build& build, int32_t col, int32_t row, int32_t h, int index, int depth,
                                   uint32_t mask, const float box[4])
{
    ++m_render_stats.nodes_visited;
    if (depth < kCullDepth && mask != 0 && index >= 0) {
        const t_height_range range = m_nodes[size_t(index)];
        const Vec3 min(box[0], float(range.min), box[1]), max(box[2], float(range.max), box[3]);
        if (!AABBPlanesTest(min, max, build.planes, &mask)) {
            ++m_render_stats.nodes_culled;
            return true;
        }
    }
    const int32_t child = h / 2;
    int quadrants = 15;
    if (h >= 2) {
        quadrants = 0;
        for (int k = 1; k <= 4; ++k)
            if (!GetActive(col + kEGridChildDx[k] * child, row + kEGridChildDz[k] * child))
                quadrants |= 1 << (k - 1);
    }
    if (quadrants == 5 || quadrants == 10) {
        if (!WriteFan(build, col, row, h, quadrants & 3) || !WriteFan(build, col, row, h, quadrants & 12))
            return false;
    } else if (quadrants != 0 && !WriteFan(build, col, row, h, quadrants)) {
        return false;
    }
    if (h < 2)
        return true;
    const float centre_x = m_origin.x + float(col) * m_spacing, centre_z = m_origin.z + float(row) * m_spacing;
    for (int k = 1; k <= 4; ++k) {
        const int32_t child_col = col + kEGridChildDx[k] * child, child_row = row + kEGridChildDz[k] * child;
        if (!GetActive(child_col, child_row))
            continue;
        const float child_box[4] = {kEGridChildDx[k] < 0 ? box[0] : centre_x, kEGridChildDz[k] < 0 ? box[1] : centre_z,
                                    kEGridChildDx[k] < 0 ? centre_x : box[2], kEGridChildDz[k] < 0 ? centre_z : box[3]};
        const int child_index = index >= 0 && depth + 1 < kTreeDepths ? index + k * (1 << (2 * depth)) : -1;
        if (!BuildTriangles(build, child_col, child_row, child, child_index, depth + 1, mask, child_box))
            return false;
    }
    return true;
}

bool CRegularEGrid::WriteFan(t_build& build, int32_t col, int32_t row, int32_t h, int fan_mask)
{
    if (build.indices_left <= kFanReserve || build.vertices_left <= kFanReserve)
        return false;
    const t_fan fan = kFans[fan_mask];
    const uint16_t centre = FanVertex(build, col, row);
    bool open = false;
    uint16_t previous = 0;
    for (int step = 0; step < fan.steps; ++step) {
        const int r = (fan.first + step) & 7;
        if ((r & 1) == 0 && step != 0 && step != fan.steps - 1) {
            // An edge midpoint inside the fan: only where the node across that edge is refined
            // (or there is none), which then ends its own triangles there.
            const int32_t across_col = col + 2 * h * kRingDx[r], across_row = row + 2 * h * kRingDz[r];
            const bool outside = across_col < 0 || across_row < 0 || across_col >= m_size || across_row >= m_size;
            if (!outside && !GetActive(across_col, across_row))
                continue;
        }
        const uint16_t vertex = FanVertex(build, col + h * kRingDx[r], row + h * kRingDz[r]);
        if (open) {
            build.index_out[build.index_count++] = centre;
            build.index_out[build.index_count++] = vertex;
            build.index_out[build.index_count++] = previous;
            build.indices_left -= 3;
            ++build.triangles;
        }
        previous = vertex;
        open = true;
    }
    return true;
}

uint16_t CRegularEGrid::FanVertex(t_build& build, int32_t col, int32_t row)
{
    t_cached_vertex& entry = VertexCache()[CacheSlot(col) + CacheSlot(row) * kCacheSide];
    if (entry.col == col && entry.row == row)
        return uint16_t(entry.index);
    const int32_t height = m_heights[Index(col, row)];
    float* vertex = build.vertex_out + size_t(build.vertex_count) * (kVertexStride / sizeof(float));
    const float values[8] = {m_origin.x + float(col) * m_spacing, float(height), m_origin.z + float(row) * m_spacing,
                             0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(vertex, values, sizeof(values));
    entry = t_cached_vertex{col, row, build.vertex_count, height};
    --build.vertices_left;
    return uint16_t(build.vertex_count++);
}

int CRegularEGrid::DrawLabel(float x, float y, CRendDevice* device)
{
    CGFX2D* gfx = device ? device->GetGFX2D() : nullptr;
    if (!gfx)
        return 1;
    gfx->SetResolution(0, 0);
    gfx->BeginTextRendering(CGFX2D::kDefaultFont);
    gfx->Print(0xFFFFFFFFu, x, y, 10.0f, 15.0f, "%s", "Terrain");
    gfx->EndTextRendering();
    gfx->Commit();
    return 1;
}
