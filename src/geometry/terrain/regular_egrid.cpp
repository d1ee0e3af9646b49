// The elevation grid's life: its factory, sizing, placement, heights, bounds
// and memory report, and the refusal of a stored form.
#include "geometry/terrain/regular_egrid.h"

#include "core/server/engine_core.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/terrain/terrain_mat_layer.h"
#include "mesh/render_atom.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

#include <algorithm>
#include <cmath>

// Sizes a square height field, takes its samples, and reports its bounds and memory use. Init
// allocates the heights and the data derived from them, all zero, and SetHeight and ClearHeights
// then change the heights alone. The error metric and the min/max tree therefore lag behind until
// they are recomputed. GetLocalBounds reads the tree's root rather than the samples, so its
// vertical range is as fresh as the last tree build. The stored-form operations log an Error and
// answer null or 0.
CRTTI CRegularEGrid::ms_rtti("CRegularEGrid", sizeof(CRegularEGrid), &CGeometryNode::ms_rtti);

namespace {

// The initialiser is what matters: it registers the factory during static initialisation, and
// nothing here reads the constant.
[[maybe_unused]] const int g_regular_egrid_registered = AddSceneLink(RegisterSceneClassFactory<CRegularEGrid>);

constexpr const char* kNoStoredForm = "%s: a terrain grid has no stored form";

} // namespace

CRegularEGrid::CRegularEGrid(CScene* scene) : CGeometryNode(scene) {}

CRegularEGrid::~CRegularEGrid()
{
    // Called from the destructor's body because the arrays and the layer set are destroyed only
    // after it, so they still exist during the notification.
    NotifyDestroyed();
}

CSceneObject* CRegularEGrid::Clone(CScene*, int)
{
    Error(kNoStoredForm, "CRegularEGrid::Clone");
    return nullptr;
}

int CRegularEGrid::CopyFrom(CSceneObject*)
{
    Error(kNoStoredForm, "CRegularEGrid::CopyFrom");
    return 0;
}

int CRegularEGrid::Init(CIStream*)
{
    Error(kNoStoredForm, "CRegularEGrid::Init");
    return 0;
}

int CRegularEGrid::WriteRecord(COStream*)
{
    Error(kNoStoredForm, "CRegularEGrid::WriteRecord");
    return 0;
}

int CRegularEGrid::CollideShape(t_collide_query&)
{
    return 1;
}

int CRegularEGrid::GetRenderAtoms(CRenderAtomRequest* request)
{
    request->count = 0;
    return 1;
}

// Every check comes before the first assignment, which is what keeps a refused grid unchanged. For
// n = 33 the test 32 & 31 gives 0 and passes; for n = 34, 33 & 32 gives 32 and is refused.
int CRegularEGrid::Init(int32_t n, float spacing, const Vec3& origin, int32_t)
{
    // The recursive algorithms halve (n - 1) / 2 down to 1: n - 1 is a power of two of at least 32.
    if (n <= kSizeStep || n > kMaxSize || ((n - 1) & (n - 2)) != 0) {
        Error("CRegularEGrid::Init: %d samples a side: n - 1 must be a power of two from %d to %d", n, kSizeStep,
              kMaxSize - 1);
        return 0;
    }
    // The negated comparison also refuses NaN, for which spacing > 0 is false; isfinite is needed
    // for infinity.
    if (!(spacing > 0.0f) || !std::isfinite(spacing)) {
        Error("CRegularEGrid::Init: spacing %g is not a positive number", double(spacing));
        return 0;
    }
    CEngineCore* core = GetCore();
    auto* device = core ? dynamic_cast<CRendDevice*>(core->GetRenderDevice()) : nullptr;
    if (!device) {
        Error("CRegularEGrid::Init: no render device for the material layers");
        return 0;
    }
    const size_t samples = size_t(n) * size_t(n);
    m_heights.assign(samples, 0);
    m_error_metric.assign(samples, 0);
    m_active.assign(samples, 0);
    m_nodes.assign(kTreeNodes, t_height_range{});
    m_size = n;
    m_spacing = spacing;
    m_origin = origin;
    m_mat_layers = std::make_unique<CTerrainMatLayer>(device);
    for (int32_t layer = 0; layer < m_mat_layers->GetLayerCount(); ++layer)
        m_mat_layers->SetLayerScale(layer, kLayerScale);
    return 1;
}

void CRegularEGrid::SetOrigin(const Vec3& origin)
{
    m_origin = origin;
    InvalidateBounds();
}

void CRegularEGrid::SetHeight(int32_t col, int32_t row, float height)
{
    // The default rounding mode rounds ties to even.
    const double rounded = std::nearbyint(double(height));
    // The clamps come before the cast because converting an out-of-range double to int16_t is
    // undefined. NaN fails all three tests, the last being false only for NaN, and keeps this 0.
    // Thus 2.5 stores 2, 3.5 stores 4 and 40000 stores 32767.
    int16_t stored = 0;
    if (rounded >= 32767.0)
        stored = 32767;
    else if (rounded <= -32768.0)
        stored = -32768;
    else if (rounded == rounded)
        stored = int16_t(rounded);
    m_heights[Index(col, row)] = stored;
}

void CRegularEGrid::ClearHeights()
{
    std::fill(m_heights.begin(), m_heights.end(), int16_t(0));
}

void CRegularEGrid::SetLODParams(float min_resolution, float desired_resolution)
{
    m_min_resolution = min_resolution;
    m_desired_resolution = desired_resolution;
    ComputeErrorMetric();
}

CRegularEGrid::t_height_range CRegularEGrid::GetNodeRange(int index) const
{
    return index >= 0 && size_t(index) < m_nodes.size() ? m_nodes[size_t(index)] : t_height_range{};
}

int CRegularEGrid::GetLocalBounds(Vec3* min, Vec3* max)
{
    // The margin of 1 keeps a flat grid's box from having no thickness. With n = 33, spacing 2 and
    // root heights 10 to 50, the box is 64 wide and runs from y = 9 to y = 51.
    const t_height_range root = GetNodeRange(0);
    const float extent = GetExtent();
    *min = Vec3(m_origin.x, float(root.min) - 1.0f, m_origin.z);
    *max = Vec3(m_origin.x + extent, float(root.max) + 1.0f, m_origin.z + extent);
    const int changed = m_bounds_changed;
    m_bounds_changed = 0;
    return changed;
}

int64_t CRegularEGrid::GetMemSize() const
{
    const int64_t samples = int64_t(m_size) * m_size;
    // Error metric, active flags, heights; vertex normals are computed on demand, never kept.
    return samples + samples + 2 * samples + int64_t(sizeof(t_height_range)) * kTreeNodes + int64_t(sizeof(*this));
}

void CRegularEGrid::LogMemoryUsage()
{
    // 64-bit arithmetic is needed: at n = 32769 there are 1,073,807,361 samples, and their
    // two-byte heights take 2,147,614,722 bytes, more than a 32-bit int holds.
    const int64_t samples = int64_t(m_size) * m_size;
    Log("Nodes         :\t%d kB", int(int64_t(sizeof(t_height_range)) * kTreeNodes / 1024));
    Log("Quad tree     :\t%d kB", int(samples / 1024));
    Log("Error metric  :\t%d kB", int(samples / 1024));
    Log("Elevation     :\t%d kB", int(2 * samples / 1024));
    Log("V-Normals     :\t%d kB", 0);
}
