// The simple terrain manager: its factory, its grid and its render cache.
#include "geometry/terrain/terrain_mgr_simple.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/terrain/regular_egrid.h"
#include "mesh/render_atom.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

#include <algorithm>
#include <cmath>

// Owns one height grid and passes bounds, traces, collisions and the label on to it. Drawing joins
// the grid to the inherited buffer pair: GetRenderAtoms locks the buffers, the grid fills them and
// adds to the request, and they are unlocked before the call returns. m_grid is null after a grid
// that could not be sized, so the forwarding methods each have an answer for that case. The
// constructor publishes the manager's address in the core, and the destructor withdraws it before
// anything is torn down.
CRTTI CTerrainMgrSimple::ms_rtti("CTerrainMgrSimple", sizeof(CTerrainMgrSimple), &CTerrainMgr::ms_rtti);

namespace {

// Runs during static initialization, for the side effect of the call; the constant itself is not
// read.
[[maybe_unused]] const int g_terrain_mgr_simple_registered = AddSceneLink(RegisterSceneClassFactory<CTerrainMgrSimple>);

constexpr const char* kTerrainMgrSimpleSource = "kernel\\geometry\\terrain2\\terrain_simple\\terrain_mgr_simple";
constexpr const char* kDynValueName = "terrain";
constexpr const char* kManagerNoStoredForm = "%s: a terrain manager has no stored form";
// The half-size of the bounds without a grid.
constexpr float kEmptyHalfSize = 10.0f;
// The default grid's level-of-detail parameters.
constexpr float kMinResolution = 8.0f;
constexpr float kDesiredResolution = 16.0f;

// A free function because the constructor needs the device for a base class, before any member
// exists. Null comes back for no scene, no core, or a render device that is not a CRendDevice.
CRendDevice* DeviceOf(CScene* scene)
{
    CEngineCore* core = scene ? scene->GetCore() : nullptr;
    return core ? dynamic_cast<CRendDevice*>(core->GetRenderDevice()) : nullptr;
}

}  // namespace

CTerrainMgrSimple::CTerrainMgrSimple(CScene* scene)
    : CTerrainMgr(scene), CTerrainRenderCache(DeviceOf(scene)), m_max_tris(kMaxTrisKey, kDefaultMaxTris, 0),
      m_max_verts(kMaxVertsKey, kDefaultMaxVerts, 0), m_default_grid_size(kDefaultGridSizeKey, 4096, 0),
      m_max_grid_size(kMaxGridSizeKey, 16384, 0), m_grid_spacing(kGridSpacingKey, 30, 0)
{
    // Without a device only the buffers are missing: the grid below is still built, so bounds and
    // traces keep working.
    if (!DeviceOf(scene))
        Error("%s: no render device: the terrain is not drawn", "CTerrainMgrSimple::CTerrainMgrSimple");
    else if (!AllocCaches())
        AssertFailed(kTerrainMgrSimpleSource, __LINE__);
    CreateDefaultGrid(kDefaultGridSize, kDefaultGridSpacing);
    Log("%s: %d kB occupied by caches, %d kB occupied by terrain grid", "CTerrainMgrSimple::CTerrainMgrSimple",
        int(GetMemSize() / 1024), m_grid ? int(m_grid->GetMemSize() / 1024) : 0);
    // The value is the address as a CTerrainMgrSimple pointer. With two base classes a base
    // pointer may differ from it, so a reader must cast back to exactly this type.
    if (CEngineCore* core = GetCore())
        m_registered = core->SetDynValue(kDynValueName, reinterpret_cast<uintptr_t>(this), 1);
}

CTerrainMgrSimple::~CTerrainMgrSimple()
{
    // Only a manager whose own registration succeeded removes the value.
    if (CEngineCore* core = m_registered ? GetCore() : nullptr)
        core->RemoveDynValue(kDynValueName);
    ReleaseBuffers();
    m_grid.reset();
}

CSceneObject* CTerrainMgrSimple::Clone(CScene*, int)
{
    Error(kManagerNoStoredForm, "CTerrainMgrSimple::Clone");
    return nullptr;
}

int CTerrainMgrSimple::CopyFrom(CSceneObject*)
{
    Error(kManagerNoStoredForm, "CTerrainMgrSimple::CopyFrom");
    return 0;
}

int CTerrainMgrSimple::Init(CIStream*)
{
    Error(kManagerNoStoredForm, "CTerrainMgrSimple::Init");
    return 0;
}

int CTerrainMgrSimple::WriteRecord(COStream*)
{
    Error(kManagerNoStoredForm, "CTerrainMgrSimple::WriteRecord");
    return 0;
}

int CTerrainMgrSimple::GetLocalBounds(Vec3* min, Vec3* max)
{
    if (m_grid)
        return m_grid->GetLocalBounds(min, max);
    *min = Vec3(-kEmptyHalfSize, -kEmptyHalfSize, -kEmptyHalfSize);
    *max = Vec3(kEmptyHalfSize, kEmptyHalfSize, kEmptyHalfSize);
    return 0;
}

int CTerrainMgrSimple::RayPick(t_trace_query& query)
{
    return m_grid ? m_grid->TraceLine(query) : 0;
}

int CTerrainMgrSimple::CollideShape(t_collide_query& query)
{
    return m_grid ? m_grid->CollideShape(query) : 0;
}

int CTerrainMgrSimple::GetRenderAtoms(CRenderAtomRequest* request)
{
    // Cleared before the early returns, so the caller never reads a stale count.
    request->count = 0;
    if (!m_grid)
        return 1;
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    if (!Lock(&vertices, &indices))
        return 0;
    // The buffer records are fetched after Lock, which may have replaced both buffers; records
    // read earlier could belong to released ones.
    m_grid->GetRenderAtoms(request, GetVertexBuffer(), vertices, GetVertexCapacity(), GetIndexBuffer(), indices,
                           GetIndexCapacity());
    Unlock();
    return 1;
}

int CTerrainMgrSimple::DrawDebugLabel(float x, float y, CRendDevice* device)
{
    return m_grid ? m_grid->DrawLabel(x, y, device) : 1;
}

int CTerrainMgrSimple::AllocCaches()
{
    const int32_t triangles = std::clamp(m_max_tris.GetInt(), kMinBudget, kMaxBudget);
    const int32_t vertices = std::clamp(m_max_verts.GetInt(), kMinBudget, kMaxBudget);
    // Three indices per triangle: the default 60000 triangles give 180000 indices, and the upper
    // limit gives 3000000, well inside 32 bits.
    return Create(vertices, 3 * triangles);
}

int CTerrainMgrSimple::CreateDefaultGrid(int32_t count, float spacing)
{
    count = std::clamp(count, kMinGridSize, kMaxGridSize);
    // NaN is tested first because std::clamp would return it unchanged.
    spacing = std::isnan(spacing) ? 1.0f : std::clamp(spacing, 1.0f, 10000.0f);
    // Passes only when count - 1 is a power of two: 1025 gives 1024 & 1023 = 0, while 1000 gives
    // 999 & 998 = 998 and is refused. The clamp comes first, so a request for 100 becomes 257 and
    // passes.
    if (((count - 1) & (count - 2)) != 0)
        return 0;
    m_grid.reset();
    std::unique_ptr<CRegularEGrid> grid(NewSceneObject<CRegularEGrid>(GetScene()));
    // Half the side length: 1024 steps of 50 give 25600, so the default grid runs from -25600 to
    // 25600 on x and z.
    const float half = float(count - 1) * spacing / 2.0f;
    if (!grid || !grid->Init(count, spacing, Vec3(-half, 0.0f, -half), 0))
        return 0;
    grid->ClearHeights();
    for (int32_t row = 0; row < count; ++row)
        for (int32_t col = 0; col < count; ++col)
            grid->SetHeight(col, row, 1000.0f * std::sin(0.05f * float(col)) * std::cos(0.03f * float(row)));
    grid->SetLODParams(kMinResolution, kDesiredResolution);
    grid->BuildNodeTree();
    // The grid hangs below the manager at its origin: it is drawn where the manager stands and
    // moves with it.
    AddChild(grid.get(), nullptr);
    Matrix44 identity;
    identity.SetIdentity();
    grid->SetLocalTM(identity, 0);
    // Stored only once complete, so a failed Init leaves m_grid null and the local pointer frees
    // the partial grid.
    m_grid = std::move(grid);
    return 1;
}
