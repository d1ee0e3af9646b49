// The terrain manager tests' fixture.
#include "terrain_fixture.h"

#include "render/rend_device.h"

#include <cmath>

namespace geometry_test {

// Joins the path's parts with dots, so the parts "a", "b" and "c" look up "a.b.c" in m_keys. A
// part that can't be read as a string, or a key missing from the table, answers 0 and leaves value
// as it was.
int CTerrainKeysCore::ReadCVarValue(const CNTuple& path, CNTuple& value, CBaseObject*)
{
    std::string key;
    for (int32_t i = 0; i < path.GetSize(); ++i) {
        std::string name;
        if (!path.GetString(i, &name))
            return 0;
        key += (i ? "." : "") + name;
    }
    const auto found = m_keys.find(key);
    return found != m_keys.end() && value.SetInt(0, found->second);
}

void TerrainTest::SetUp()
{
    EGridTest::SetUp();
    // The grids' fixture core gives way to one that answers the terrain keys.
    m_scene.reset();
    // The scene goes before the core it was made on, and the new scene below is made on the new
    // core.
    m_core.reset();
    auto core = std::make_unique<CTerrainKeysCore>();
    // The raw pointer is taken before the move, since m_core then holds the same object and the
    // tests reach m_keys and m_hide_device through this one.
    m_keys_core = core.get();
    m_core = std::move(core);
    m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
}

void TerrainTest::TearDown()
{
    // The managers were made in the scene, so they are destroyed before the base fixture tears it
    // down.
    m_managers.clear();
    EGridTest::TearDown();
}

CTerrainMgrSimple* TerrainTest::NewManager()
{
    m_managers.emplace_back(NewSceneObject<CTerrainMgrSimple>(m_scene.get()));
    return m_managers.back().get();
}

CTerrainMgrSimple* TerrainTest::NewFlatManager(int32_t n)
{
    CTerrainMgrSimple* manager = NewManager();
    EXPECT_EQ(manager->CreateDefaultGrid(n, 1.0f), 1);
    CRegularEGrid* grid = manager->GetGrid();
    grid->ClearHeights();
    // Setting the LOD parameters brings the error metric up to date with the cleared heights, and
    // the tree then takes its ranges from them, so both describe a flat grid.
    grid->SetLODParams(8.0f, 16.0f);
    grid->BuildNodeTree();
    return manager;
}

int TerrainTest::Draw(CTerrainMgrSimple* manager, const Vec3& eye, const std::vector<float>& planes)
{
    m_camera.SetPosition(eye);
    m_harness.drawn.clear();
    m_harness.request.camera = &m_camera;
    m_harness.request.planes = planes.empty() ? nullptr : planes.data();
    // Four floats make a plane, so 20 floats give 5. The request borrows the caller's array, which
    // has to stay alive while Gather runs.
    m_harness.request.num_planes = int32_t(planes.size() / 4);
    return m_harness.Gather({manager});
}

t_terrain_frame TerrainTest::ReadFrame(const CRenderAtom& atom, const CRegularEGrid* grid)
{
    t_terrain_frame frame;
    CRendDevice* device = m_core->GetDevice();
    const auto* vertices = static_cast<const float*>(device->LockVertexBufferAll(atom.vb, 0, 1));
    const auto* indices = static_cast<const uint16_t*>(device->LockIndexBufferAll(atom.ib, 0, 1));
    Vec3 origin;
    grid->GetOrigin(&origin);
    for (int32_t v = 0; v < atom.num_vertices; ++v) {
        // A vertex is 8 floats, with x at 0 and z at 2. With origin x -128 and spacing 4, an x of
        // -120 is column 2; rounding absorbs float error in the division.
        const float* at = vertices + 8 * v;
        frame.vertices.push_back({int32_t(std::lround((at[0] - origin.x) / grid->GetSpacing())),
                                  int32_t(std::lround((at[2] - origin.z) / grid->GetSpacing()))});
    }
    for (int32_t t = 0; t < atom.prim_count; ++t) {
        std::array<t_terrain_frame::t_sample, 3> triangle;
        for (int k = 0; k < 3; ++k) {
            const uint16_t index = indices[atom.start_index + 3 * t + k];
            EXPECT_LT(index, atom.num_vertices);
            // EXPECT_LT lets the loop go on, so an index out of range becomes the sample (-1, -1)
            // instead of reading past the vertices.
            triangle[size_t(k)] = index < atom.num_vertices ? frame.vertices[index] : t_terrain_frame::t_sample{-1, -1};
        }
        frame.triangles.push_back(triangle);
    }
    device->UnlockVertexBuffer(atom.vb);
    device->UnlockIndexBuffer(atom.ib);
    return frame;
}

}  // namespace geometry_test
