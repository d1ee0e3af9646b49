// The simple terrain manager: its budgets from the game database, its
// default grid, its bounds without a grid, its log line and its run-time
// value, and the frame drawn from its render cache.
#include "terrain_fixture.h"

#include "geometry/terrain/regular_egrid.h"
#include "mesh/render_atom.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"
#include "core/core_imports.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using geometry_test::TerrainTest;
using testing::HasSubstr;
using TerrainMgrTest = TerrainTest;

// Index capacity is three times the triangle budget. With no keys both budgets come out as 60000,
// giving 60000 vertices and 180000 indices; 10 is raised to 1000, and 5000000 vertices are cut to
// 1000000. The last row's 1000000 triangles pass unchanged as 3000000 indices.
TEST_F(TerrainMgrTest, TheBudgetKeysAreClampedAndSizeTheBuffers)
{
    const struct {
        int32_t verts, tris;  // 0: the key is absent
        int32_t vertex_capacity, index_capacity;
    } kCases[] = {
        {0, 0, 60000, 180000}, {10, 10, 1000, 3000}, {5000000, 1000, 1000000, 3000}, {1000, 1000000, 1000, 3000000},
    };
    for (const auto& c : kCases) {
        // A 0 in a row means an absent key, so values set for the row before must not linger in
        // the map.
        m_keys_core->m_keys.clear();
        if (c.verts)
            m_keys_core->m_keys[CTerrainMgrSimple::kMaxVertsKey] = c.verts;
        if (c.tris)
            m_keys_core->m_keys[CTerrainMgrSimple::kMaxTrisKey] = c.tris;
        // Neighbouring rows share capacities: rows two and three both expect 3000 indices. Without
        // the clearing, a line left by the earlier manager could satisfy the match below.
        m_core->GetDevice()->ClearJournal();
        CTerrainMgrSimple* manager = NewManager();
        EXPECT_EQ(manager->GetVertexCapacity(), c.vertex_capacity) << c.verts;
        EXPECT_EQ(manager->GetIndexCapacity(), c.index_capacity) << c.tris;
        // Made through the servers: the grid's vertex format, dynamic and written only, 16-bit
        // indices.
        EXPECT_THAT(m_core->GetDevice()->m_journal,
                    testing::IsSupersetOf({"CreateVertexBuffer " + std::to_string(c.vertex_capacity) + " 0x40A 0x3",
                                           "CreateIndexBuffer " + std::to_string(c.index_capacity) + " 0x3"}));
        // Destroys this row's manager, so one at a time exists while the keys change.
        m_managers.clear();
    }
}

TEST_F(TerrainMgrTest, ConstructionBuildsTheDefaultGridLogsTheMemoryAndPublishesTheManager)
{
    // Drains lines logged before construction, so that the match further down sees the
    // constructor's output alone.
    TakeLog();
    CTerrainMgrSimple* manager = NewManager();
    CRegularEGrid* grid = manager->GetGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetSize(), 1025);
    EXPECT_EQ(grid->GetSpacing(), 50.0f);
    Vec3 origin;
    grid->GetOrigin(&origin);
    // 1025 samples span 1024 steps of 50, which is 51200; centred on the manager, the grid starts
    // at half of that, -25600.
    EXPECT_EQ(origin.x, -25600.0f);
    EXPECT_EQ(origin.z, -25600.0f);
    for (int32_t row : {0, 1, 512, 1024})
        EXPECT_EQ(grid->GetHeight(0, row), 0.0f) << row;
    // The default surface is not flat: column 0 stays at 0 in the sampled rows, while column 31
    // reaches 1000, the same maximum that node 0 reports below.
    EXPECT_EQ(grid->GetHeight(31, 0), 1000.0f);
    EXPECT_EQ(grid->GetMinResolution(), 8.0f);
    EXPECT_EQ(grid->GetDesiredResolution(), 16.0f);
    EXPECT_EQ(grid->GetNodeRange(0).max, 1000);
    // The cache: 60000 vertices of 32 bytes and 180000 indices of 2, plus the object.
    const std::string expected = "CTerrainMgrSimple::CTerrainMgrSimple: 2226 kB occupied by caches, " +
                                 std::to_string(grid->GetMemSize() / 1024) + " kB occupied by terrain grid\n";
    // 1920000 + 360000 bytes make 2280000, or 2226 kB with 576 bytes over. The figure is
    // truncated, so the manager object itself has to stay under 448 bytes, or the line would read
    // 2227.
    EXPECT_THAT(TakeLog(), HasSubstr(expected));

    uint32_t kind = 0;
    // The published value is the manager's address held as an integer, which is why it is compared
    // through a cast.
    EXPECT_EQ(m_core->FindDynValue("terrain", &kind), reinterpret_cast<uintptr_t>(manager));
    EXPECT_EQ(kind, 1u);
    m_managers.clear();
    // Destroying the manager has to withdraw the value, or later lookups would get a dangling
    // address.
    EXPECT_EQ(m_core->FindDynValue("terrain", &kind), 0u);
}

TEST_F(TerrainMgrTest, CreateDefaultGridRefusesSizesThatAreNotAPowerOfTwoPlusOne)
{
    CTerrainMgrSimple* manager = NewManager();
    const CRegularEGrid* before = manager->GetGrid();
    // 300 - 1 = 299 is no power of two. The refusal answers 0 and must leave the current grid in
    // place, which the pointer comparison confirms.
    EXPECT_EQ(manager->CreateDefaultGrid(300, 50.0f), 0);
    EXPECT_EQ(manager->GetGrid(), before);
    // Below the smallest size: clamped to 257; a spacing below 1 to 1.
    EXPECT_EQ(manager->CreateDefaultGrid(200, 50.0f), 1);
    // Clamping comes before the power-of-two check: 200 would fail that check itself, but it has
    // already become 257 = 256 + 1.
    EXPECT_EQ(manager->GetGrid()->GetSize(), 257);
    EXPECT_EQ(manager->CreateDefaultGrid(513, 0.25f), 1);
    EXPECT_EQ(manager->GetGrid()->GetSize(), 513);
    EXPECT_EQ(manager->GetGrid()->GetSpacing(), 1.0f);
    Vec3 min, max;
    manager->GetLocalBounds(&min, &max);
    // 512 steps at the clamped spacing of 1 are 512 wide, so the centred bounds run from -256 to
    // 256.
    EXPECT_EQ(min.x, -256.0f);
    EXPECT_EQ(max.z, 256.0f);
}

TEST_F(TerrainMgrTest, WithoutARenderDeviceTheManagerHasNoGridAndAnswersHarmlessly)
{
    // Set before the manager is made, because the constructor is what looks for the device and
    // logs its absence.
    m_keys_core->m_hide_device = true;
    TakeLog();
    CTerrainMgrSimple* manager = NewManager();
    const std::string log = TakeLog();
    EXPECT_THAT(log, HasSubstr("E:CTerrainMgrSimple::CTerrainMgrSimple: no render device"));
    EXPECT_THAT(log, HasSubstr("CTerrainMgrSimple::CTerrainMgrSimple: 0 kB occupied by caches, 0 kB occupied by "
                               "terrain grid"));
    EXPECT_EQ(manager->GetGrid(), nullptr);
    Vec3 min, max;
    // The answer is 0, yet both corners are still filled with a fallback box of 10 each way, so a
    // caller that ignores the answer reads defined values.
    EXPECT_EQ(manager->GetLocalBounds(&min, &max), 0);
    for (int axis = 0; axis < 3; ++axis) {
        // Steps through x, y and z as three consecutive floats starting at x.
        EXPECT_EQ((&min.x)[axis], -10.0f);
        EXPECT_EQ((&max.x)[axis], 10.0f);
    }
    t_trace_query query;
    EXPECT_EQ(manager->RayPick(query), 0);
    EXPECT_EQ(manager->DrawDebugLabel(10.0f, 10.0f, nullptr), 1);
    // A frame without a grid still counts as a success; it just contributes no atom.
    ASSERT_EQ(Draw(manager, Vec3(0.0f, 100.0f, 0.0f)), 1);
    EXPECT_TRUE(m_harness.drawn.empty());
}

TEST_F(TerrainMgrTest, TheManagerHasNoStoredFormAndIsMadeByItsFactoryName)
{
    CTerrainMgrSimple* manager = NewManager();
    TakeLog();
    EXPECT_EQ(manager->Clone(m_scene.get()), nullptr);
    EXPECT_EQ(manager->CopyFrom(manager), 0);
    EXPECT_EQ(manager->WriteRecord(nullptr), 0);
    EXPECT_THAT(TakeLog(), HasSubstr("E:CTerrainMgrSimple::Clone: a terrain manager has no stored form"));
    // The first manager goes before the factory makes another, so two managers never compete for
    // the "terrain" value.
    m_managers.clear();

    // The scene link list gives each scene the factory.
    GetSceneLinkList().Walk(m_scene.get());
    // The caller owns the created object; this local pointer releases it while the fixture's scene
    // still exists.
    std::unique_ptr<CBaseObject> made(m_scene->CreateObject(CTerrainMgrSimple::kFactoryName));
    EXPECT_NE(dynamic_cast<CTerrainMgrSimple*>(made.get()), nullptr);
}

TEST_F(TerrainMgrTest, EveryFrameRewritesTheBuffersFromTheirStart)
{
    CTerrainMgrSimple* manager = NewManager();
    const Vec3 eye(0.0f, 1500.0f, 0.0f);
    ASSERT_EQ(Draw(manager, eye), 1);
    ASSERT_EQ(m_harness.drawn.size(), 1u);
    // A copy, because the second Draw refills the list and a reference would no longer show the
    // first frame.
    const CRenderAtom first = m_harness.drawn[0];
    EXPECT_GT(first.prim_count, 100);
    EXPECT_EQ(first.start_index, 0);
    // Each buffer lock taken during the frame has been released by its end.
    EXPECT_EQ(manager->GetLockCount(), 0);
    ASSERT_EQ(Draw(manager, eye), 1);
    ASSERT_EQ(m_harness.drawn.size(), 1u);
    EXPECT_EQ(m_harness.drawn[0].prim_count, first.prim_count);
    EXPECT_EQ(m_harness.drawn[0].num_vertices, first.num_vertices);
    // The vertices lie on the grid's samples.
    const auto frame = ReadFrame(m_harness.drawn[0], manager->GetGrid());
    for (const auto& [col, row] : frame.vertices) {
        EXPECT_GE(col, 0);
        EXPECT_LE(row, 1024);
    }
}

// The grid is the manager's child: moved with the manager, the terrain is drawn where it stands.
TEST_F(TerrainMgrTest, TheGridHangsBelowTheManager)
{
    CTerrainMgrSimple* manager = NewFlatManager();
    CRegularEGrid* grid = manager->GetGrid();
    EXPECT_EQ(grid->GetParent(), manager);
    Matrix44 placed;
    placed.SetIdentity();
    placed.SetTranslation(Vec3(100.0f, 0.0f, 50.0f));
    // Only the manager is moved; the grid's world position of 100 can reach it through the parent
    // link alone.
    manager->SetLocalTM(placed, 1);
    EXPECT_EQ(grid->GetWorldTM().GetTranslation().x, 100.0f);
    ASSERT_EQ(Draw(manager, Vec3(100.0f, 100000.0f, 50.0f)), 1);
    ASSERT_EQ(m_harness.drawn.size(), 1u);
    // The atom's matrix is stored in rows of four, so elements 3 and 11 hold the x and z
    // translation.
    EXPECT_EQ(m_harness.drawn[0].world[3], 100.0f);
    EXPECT_EQ(m_harness.drawn[0].world[11], 50.0f);
    // A new grid hangs there too; the old one left the manager's children.
    ASSERT_EQ(manager->CreateDefaultGrid(257, 1.0f), 1);
    EXPECT_EQ(manager->GetGrid()->GetParent(), manager);
    EXPECT_EQ(manager->GetChildCount(), 1);
}

// A lost device releases the dynamic vertex buffer; the next frame makes it again and draws.
TEST_F(TerrainMgrTest, AfterALostDeviceTheNextFrameMakesTheBuffersAgain)
{
    CTerrainMgrSimple* manager = NewFlatManager();
    ASSERT_EQ(Draw(manager, Vec3(3.0f, 10.0f, -5.0f)), 1);
    ASSERT_EQ(m_harness.drawn.size(), 1u);
    const int32_t triangles = m_harness.drawn[0].prim_count;
    m_core->GetDevice()->GetVBServer()->DeviceLost();
    // The lost device leaves the manager without a vertex buffer, so the pointer must be fetched
    // again after the next Draw.
    EXPECT_EQ(manager->GetVertexBuffer(), nullptr);
    ASSERT_EQ(Draw(manager, Vec3(3.0f, 10.0f, -5.0f)), 1);
    ASSERT_EQ(m_harness.drawn.size(), 1u);
    EXPECT_NE(m_harness.drawn[0].vb, nullptr);
    EXPECT_EQ(m_harness.drawn[0].vb, manager->GetVertexBuffer());
    EXPECT_EQ(m_harness.drawn[0].prim_count, triangles);
    // The capacity outlives the buffer, so the new one is made at the same size.
    EXPECT_EQ(manager->GetVertexCapacity(), 60000);
}

TEST_F(TerrainMgrTest, TheDebugLabelIsATextBatchOfTheTwoDLayerCommittedAtOnce)
{
    CTerrainMgrSimple* manager = NewFlatManager();
    CRecordingRendDevice* device = m_core->GetDevice();
    ASSERT_NE(device->GetGFX2D(), nullptr);
    // Empties the journal after the manager is built, leaving just the label's own calls to
    // inspect.
    device->ClearJournal();
    EXPECT_EQ(manager->DrawDebugLabel(20.0f, 30.0f, device), 1);
    // The text states set and put back (this core has no font to draw glyphs with), then the
    // layer's lines flushed.
    EXPECT_THAT(device->m_journal, testing::Contains("SetVertexShader 0x144"));
    // The flush has to be the last call; lines queued after it would wait for some later flush.
    EXPECT_EQ(device->m_journal.back(), "FlushLines3D");
}

}  // namespace
