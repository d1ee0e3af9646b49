// The visibility tables: reading them both ways and at heights, the build
// with its range, height pairs and targeted fan, the scene build's blocker
// cache and statistics, and the 64-bit sizes.
#include "waypoint_fixture.h"

#include "navigation/waypoint_vis_table.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace navigation_test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

using WaypointVisibility = WaypointTest;

TEST_F(WaypointVisibility, TheTriangularTableReadsBothWaysAndTheRectangularOneStaysInside)
{
    CWaypointData* set = MakeSet("other");
    AddWaypoints(set, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 0, 0)});
    // Pair (0, 1) stored 0b010 (bits 3-5), pair (0, 2) stored 0b101 (bits 6-8).
    uint8_t* bytes = set->AllocVisTable(3, 3, 3);
    ASSERT_NE(bytes, nullptr);
    bytes[0] = uint8_t(0b010 << 3 | 0b01 << 6);
    bytes[1] = 0b1;
    const struct {
        int32_t a, c;
        int expected;
    } kReads[] = {{0, 0, 7}, {2, 2, 7}, {0, 1, 0b010}, {1, 0, 0b100}, {0, 2, 0b101}, {2, 0, 0b011}, {1, 2, 0},
                  {-1, 0, 0}, {0, 3, 0}};
    for (const auto& r : kReads)
        EXPECT_EQ(set->GetVisibility(r.a, r.c), r.expected) << r.a << " " << r.c;
    // At heights: bit (height at the lower index x 2 + height at the higher index); (1, 1) is not stored.
    EXPECT_EQ(set->GetVisibilityAt(0, 0, 1, 1), 0b010);
    EXPECT_EQ(set->GetVisibilityAt(1, 1, 0, 0), 0b010);
    EXPECT_EQ(set->GetVisibilityAt(0, 1, 1, 0), 0);
    EXPECT_EQ(set->GetVisibilityAt(0, 1, 2, 1), 0) << "the pair at both second heights has no bit";
    EXPECT_EQ(set->GetVisibilityAt(1, 0, 1, 1), 1);

    // A targeted table of two columns read over a target of five: places outside answer 0.
    set->SetVisibilityTargetName("helis");
    bytes = set->AllocVisTable(1, 3, 2);
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 0b101011;  // (0, 0), (0, 1), (1, 1), (2, 1)
    EXPECT_EQ(set->HasTriangularTable(), 0);
    EXPECT_EQ(set->GetVisibility(0, 0), 1);
    EXPECT_EQ(set->GetVisibility(1, 0), 0) << "the diagonal is a stored bit";
    EXPECT_EQ(set->GetVisibility(2, 1), 1);
    EXPECT_EQ(set->GetVisibilityAt(2, 0, 1, 0), 1);
    EXPECT_EQ(set->GetVisibility(0, 2), 0);
    EXPECT_EQ(set->GetVisibility(2, 4), 0);
    EXPECT_EQ(set->GetVisibility(3, 0), 0);
    EXPECT_EQ(set->AllocVisTable(1, 3, -8), nullptr) << "a negative column count";
    EXPECT_EQ(set->AllocVisTable(3, 3, 3), nullptr) << "a triangular table for a targeted set";
}

TEST_F(WaypointVisibility, PairsAtTheRangeAreCastAndFartherOnesReadZeroWithoutACast)
{
    const struct {
        float distance;
        size_t rays;
        int bits;
    } kCases[] = {{10.0f, 3, 7}, {10.001f, 0, 0}};
    for (const auto& c : kCases) {
        CWaypointData* set = MakePlainSet("other");
        set->SetNodeVisibility(10.0f);
        AddWaypoints(set, {Vec3(0, 0, 0), Vec3(c.distance, 0, 0)});
        m_world.rays.clear();
        ASSERT_EQ(set->BuildVisibility(), 1);
        EXPECT_EQ(set->GetVisibility(0, 1), c.bits) << c.distance;
        ASSERT_EQ(m_world.rays.size(), c.rays) << c.distance;
        // The three height pairs (16-16, 16-10, 10-16) as thin rays of the line-of-sight kind.
        const float heights[3][2] = {{16, 16}, {16, 10}, {10, 16}};
        for (size_t i = 0; i < c.rays; ++i) {
            const CRecordingWorld::t_ray& ray = m_world.rays[i];
            EXPECT_EQ(ray.start.y, heights[i][0]);
            EXPECT_EQ(ray.end.y, heights[i][1]);
            EXPECT_EQ(ray.flags, 0x49u);
            EXPECT_EQ(ray.radius, -1.0f);
            EXPECT_EQ(ray.mask, 1u);
        }
    }
}

TEST_F(WaypointVisibility, TheTargetedFanStartsFiveRaysAcrossTheSpread)
{
    CWaypointData* set = MakePlainSet("other");
    const float heights[2] = {16.0f, 10.0f};
    const struct {
        float spread;
        std::vector<float> starts_z;
    } kCases[] = {{4.0f, {-4, -2, 0, 2, 4}}, {0.0f, {0}}};
    for (const auto& c : kCases) {
        m_world.rays.clear();
        EXPECT_EQ(set->TestTargetVisibility(Vec3(0, 0, 0), Vec3(10, 0, 0), heights, c.spread), 1);
        ASSERT_EQ(m_world.rays.size(), c.starts_z.size()) << c.spread;
        for (size_t i = 0; i < c.starts_z.size(); ++i) {
            const CRecordingWorld::t_ray& ray = m_world.rays[i];
            EXPECT_FLOAT_EQ(ray.start.z, c.starts_z[i]);
            EXPECT_EQ(ray.start.x, 0.0f);
            EXPECT_EQ(ray.start.y, 16.0f);
            EXPECT_EQ(ray.end.x, 10.0f) << "every ray ends at the target point";
            EXPECT_EQ(ray.end.y, 10.0f);
            EXPECT_EQ(ray.end.z, 0.0f);
        }
    }
    // The first blocked ray ends the fan.
    m_world.AddBox(Vec3(4, 0, -2.5f), Vec3(6, 30, -1.5f));
    m_world.rays.clear();
    EXPECT_EQ(set->TestTargetVisibility(Vec3(0, 0, 0), Vec3(10, 0, 0), heights, 4.0f), 0);
    EXPECT_EQ(m_world.rays.size(), 1u);
}

TEST_F(WaypointVisibility, ATargetedBuildNeedsAWaypointSetAsItsTarget)
{
    CWaypointData* ground = MakeSet("ground");
    AddWaypoints(ground, {Vec3(0, 0, 0), Vec3(5, 0, 0), Vec3(1000, 0, 0)});
    CWaypointData* helis = MakeSet("helis");
    AddWaypoints(helis, {Vec3(0, 40, 0), Vec3(5, 40, 0)});
    helis->SetVisibilityTargetName("ground");
    TakeLines();
    ASSERT_EQ(helis->BuildVisibility(), 1);
    EXPECT_EQ(helis->GetVisibilityTarget(), ground);
    int64_t length = 0;
    int32_t rows = 0, columns = 0;
    ASSERT_EQ(helis->GetVisTableInfo(&length, &rows, &columns), 1);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(helis->GetVisibility(1, 1), 1);
    EXPECT_EQ(helis->GetVisibility(1, 2), 0) << "beyond node_visibility";
    const std::vector<std::string> lines = TakeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "CWaypointData: Starting Targeted Visibility Build (ground): 0 from 2");

    // A target of another class is refused: one Error naming it, no table, 0.
    CSceneObject* plain = NewSceneObject<CHelperObject>(m_scene.get());
    plain->SetName("ground_helper");
    m_objects.emplace_back(plain);
    m_scene->Store(plain);
    helis->SetVisibilityTargetName("ground_helper");
    EXPECT_EQ(helis->BuildVisibility(), 0);
    EXPECT_EQ(helis->GetVisTableData(), nullptr);
    const std::vector<std::string> errors = TakeLines(true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("\"ground_helper\" is not a waypoint set"));
}

TEST_F(WaypointVisibility, TheSceneBuildAsksTheCachedBlockerFirstAndReportsItsRates)
{
    CWaypointDataImpl* set = MakeSet("other");
    // An empty build: no ray tests, both rates 0.
    TakeLines();
    ASSERT_EQ(set->BuildVisibility(), 1);
    std::vector<std::string> lines = TakeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), StartsWith("Waypoint data visibility table build: 0 ray-tests, 0.000 cache_hits, "
                                         "0.000 tri_cache_hits, "));

    // Two waypoints behind one wall: the first segment's scene trace finds it; the wall alone
    // blocks the other two.
    scene_support::CBoxNode* wall = AddWall(Vec3(4, 0, -1), Vec3(6, 30, 1));
    AddWaypoints(set, {Vec3(0, 0, 0), Vec3(10, 0, 0)});
    ASSERT_EQ(set->BuildVisibility(), 1);
    EXPECT_EQ(set->GetVisibility(0, 1), 0);
    EXPECT_EQ(m_subdivision.traces, 1);
    EXPECT_EQ(wall->m_ray_picks, 3) << "once in the trace, then twice alone";
    EXPECT_EQ(set->GetBuildStats().ray_tests, 3);
    EXPECT_EQ(set->GetBuildStats().cache_hits, 2);
    EXPECT_EQ(set->GetBuildStats().builds, 2);
    EXPECT_EQ(set->GetBlocker(), wall);
    lines = TakeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), StartsWith("Waypoint data visibility table build: 3 ray-tests, 0.667 cache_hits, "));

    // A blocker that no longer blocks is dropped and the scene asked again.
    wall->m_pickable = 0;
    EXPECT_EQ(set->IsSegmentClear(Vec3(0, 10, 0), Vec3(10, 10, 0)), 1);
    EXPECT_EQ(m_subdivision.traces, 2);
    EXPECT_EQ(set->GetBlocker(), nullptr);
}

TEST(WaypointVisTable, SizesAndBitIndicesAreSixtyFourBit)
{
    // 40,000 waypoints: 2,400,060,000 bits, past the 32-bit range; the bytes keep the stored layout.
    EXPECT_EQ(CWaypointVisTable1::BitCountFor(40000, 3), 2400060000);
    EXPECT_EQ(CWaypointBitTable::ByteLengthFor(2400060000), 300007501);
    EXPECT_EQ(CWaypointBitTable::ByteLengthFor(16), 3) << "a spare byte after a whole number of bytes";
    CWaypointVisTable2 table;
    ASSERT_TRUE(table.Init(3, 5));
    table.Set(2, 4, 1);
    EXPECT_EQ(table.GetData()[1], 0x40) << "bit 14: byte 1, bit 6";
    EXPECT_EQ(table.Get(2, 4), 1);
    table.Set(2, 5, 1);
    EXPECT_EQ(table.Get(2, 5), 0);
}

}  // namespace
}  // namespace navigation_test
