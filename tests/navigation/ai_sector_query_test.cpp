// Queries of the AI sector subdivision: the vertical probe with and without a
// hint, stacked floors, line traces, sectors by name, the report, and what a
// sector answers about its outline graph after the build.
#include "ai_sector_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace navigation_test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

class AISectorQueryTest : public AISectorTest {};

TEST_F(AISectorQueryTest, AProbeFindsTheUpperFloorOnlyWithinTenUnitsAbove)
{
    // Probed from y = 0.5, an upper floor at 9.9 is 9.4 above the point and wins over the lower
    // one; at 20 it is 19.5 above, so the probe falls to the lower floor at 0.
    const struct {
        float upper;
        int32_t sector;
        float height;
    } cases[] = {{5.0f, 1, 5.0f}, {9.9f, 1, 9.9f}, {20.0f, 0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upper);
        // Empties only the scene's list; the fixture still owns the earlier graphs. Without this
        // the next build would find the floors of the previous case too and the sector indices
        // would shift.
        m_scene->m_objects.clear();
        MakeSector("lower", Square(0, 0, 10, 0.0f));
        MakeSector("upper", Square(0, 0, 10, c.upper));
        Build();
        float height = -1.0f;
        EXPECT_EQ(m_subdiv->FindSectorBelow(Vec3(5, 0.5f, 5), &height), c.sector);
        EXPECT_FLOAT_EQ(height, c.height);
        // Both floors lie below a point on the upper one; the nearer comes first.
        int32_t triangles[8], count = 0;
        // A hint of -1 means none, so the floors are searched.
        ASSERT_EQ(m_subdiv->FindTrianglesBelow(Vec3(5, c.upper + 0.5f, 5), triangles, 8, &count, &height, -1), 1);
        ASSERT_GE(count, 1);
        EXPECT_EQ(m_subdiv->GetTriangles()[size_t(triangles[0])].sector, 1);
    }
}

TEST_F(AISectorQueryTest, AHintAnswersAloneWhileItStillLiesBelow)
{
    MakeSector("room", Square(0, 0, 10));
    Build();
    const Vec3 point(2, 1, 8);
    float height = -1.0f;
    int32_t triangles[8], count = 0;
    ASSERT_EQ(m_subdiv->FindTrianglesBelow(point, triangles, 8, &count, &height, -1), 1);
    ASSERT_EQ(count, 1);
    const int32_t below = triangles[0];
    // The square is built as two triangles, 0 and 1, so the one not below the point is 1 minus the
    // one that is.
    const int32_t other = 1 - below;
    EXPECT_EQ(height, 0.0f);
    // The height is both input and output. With a usable hint the call leaves it alone, so 3 stays
    // 3 although the surface is at 0; a new trace overwrites it with 0. A height of 10.5 is too
    // far from the surface for the hint to count.
    const struct {
        const char* name;
        int32_t hint;
        float height_before;
        float height_after;
    } cases[] = {
        {"the hint below keeps the height", below, 3.0f, 3.0f},
        {"a hint not below is traced again", other, 3.0f, 0.0f},
        {"a hint below but more than 10 from the height is traced again", below, 10.5f, 0.0f},
        {"a hint out of range is traced again", 99, 3.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, since the previous call may have overwritten it.
        height = c.height_before;
        ASSERT_EQ(m_subdiv->FindTrianglesBelow(point, triangles, 8, &count, &height, c.hint), 1);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(triangles[0], below);
        EXPECT_EQ(height, c.height_after);
    }
    int32_t sector = -1;
    // The segment runs from 5 above the floor to 5 below it and so crosses the sector; the one at
    // x = 20 passes outside the square and returns 0.
    EXPECT_EQ(m_subdiv->TraceSector(Vec3(2, 5, 8), Vec3(2, -5, 8), &sector), 1);
    EXPECT_EQ(sector, 0);
    EXPECT_EQ(m_subdiv->TraceSector(Vec3(20, 5, 8), Vec3(20, -5, 8), &sector), 0);
}

TEST_F(AISectorQueryTest, SectorsAreFoundByExactName)
{
    MakeSector("Sector1", Square(0, 0, 10));
    MakeSector("Sector2", Square(20, 0, 10));
    Build();
    EXPECT_EQ(m_subdiv->FindSectorByName("Sector2"), m_subdiv->GetSector(1));
    EXPECT_EQ(m_subdiv->FindSector("Sector1"), m_subdiv->GetSector(0));
    // The comparison is case-sensitive, and a null name finds nothing instead of failing.
    EXPECT_EQ(m_subdiv->FindSectorByName("sector1"), nullptr);
    EXPECT_EQ(m_subdiv->FindSectorByName(nullptr), nullptr);
    CNavigGraph* graph = m_subdiv->GetRecord(1)->m_graph;
    EXPECT_EQ(m_subdiv->FindSectorOfGraph(graph), m_subdiv->GetSector(1));
}

TEST_F(AISectorQueryTest, TheReportOfAPlainSectorListsNoThreatsOrDoors)
{
    CNavigGraph* graph = MakeSector("room", Square(0, 0, 10));
    graph->SetId(77);
    Build();
    // Throws away what the build logged, so that the exact list below holds only the report's
    // lines.
    TakeLines();
    CBaseObject log;
    m_subdiv->DumpInfo(&log);
    const std::vector<std::string> lines = TakeLines();
    // One square gives the 4 vertices and 2 triangles, and the graph's id, 77, appears as the
    // group ID.
    EXPECT_THAT(lines, ElementsAre(HasSubstr("------ Subdivision info ------"),
                                   HasSubstr("1 sector(s), 2 triangles, 4 vertices, 0 agents"),
                                   HasSubstr("Sector \"room\":"),
                                   HasSubstr("0 path node(s), 0 corner node(s), 0 cover node(s), 0 door(s), 0 threat(s), "
                                             "77 group-ID")));
}

TEST_F(AISectorQueryTest, ASectorKeepsItsFirstNameAndOutlivesItsGraph)
{
    CNavigGraph* graph = MakeSector("room", Square(0, 0, 10));
    graph->SetId(5);
    MakeSector("hall", Square(20, 0, 10));
    Build();
    CAISector* room = m_subdiv->GetSector(0);
    CAISector* hall = m_subdiv->GetSector(1);
    // Asking now matters: the sector has its name before the graph is renamed, and keeps it
    // afterwards.
    EXPECT_STREQ(room->GetName(), "room");
    EXPECT_EQ(room->GetGroupId(), 5);
    EXPECT_EQ(room->GetColour(), 0x123456);
    graph->SetName("renamed");
    EXPECT_STREQ(room->GetName(), "room");
    // The editor deletes the graph: the sector answers from its record.
    SetRecord(graph, "CNavigGraph", "params", {2, 0, 0x00FF00});
    // While the graph lives, its colour is read from its record, so a change after the build shows
    // at once.
    EXPECT_EQ(room->GetColour(), 0x00FF00);
    auto owner = std::find_if(m_objects.begin(), m_objects.end(), [&](auto& o) { return o.get() == graph; });
    owner->reset();
    // The scene's list holds plain pointers and must lose this one as well; the search compares
    // addresses only and does not touch the deleted graph.
    m_scene->m_objects.erase(std::find(m_scene->m_objects.begin(), m_scene->m_objects.end(), graph));
    // Without the graph the group ID falls back to -1 and the colour to the one it had at build
    // time, not the later 0x00FF00.
    EXPECT_EQ(room->GetGroupId(), -1);
    EXPECT_EQ(room->GetColour(), 0x123456);
    EXPECT_EQ(room->GetGraph(), nullptr);
    // A sector first asked after its graph went answers the record's name.
    CNavigGraph* hall_graph = m_subdiv->GetRecord(1)->m_graph;
    auto hall_owner = std::find_if(m_objects.begin(), m_objects.end(), [&](auto& o) { return o.get() == hall_graph; });
    hall_owner->reset();
    m_scene->m_objects.erase(std::find(m_scene->m_objects.begin(), m_scene->m_objects.end(), hall_graph));
    // Unlike "room", this sector was not asked for its name while its graph existed.
    EXPECT_STREQ(hall->GetName(), "hall");
    // Indices outside the lists, negative ones included, answer null, or -1 for a waypoint.
    EXPECT_EQ(room->GetDoor(0), nullptr);
    EXPECT_EQ(room->GetThreat(-1), nullptr);
    EXPECT_EQ(room->GetWaypoint(0), -1);
}

}  // namespace
}  // namespace navigation_test
