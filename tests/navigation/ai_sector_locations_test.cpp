// AI locations of a full build: path and corner nodes by their height over
// the surface, threats and doors from the sectors their nodes reference,
// cover objects, the links along the nodes' references, and the location
// trees the build makes from them.
#include "ai_sector_fixture.h"

#include <gmock/gmock.h>

namespace navigation_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class AISectorLocationsTest : public AISectorTest {
protected:
    // Two sectors side by side: "a" over x 0..10 and "b" over x 10..20, z 0..10, at height 0.
    void SetUp() override
    {
        // The base set-up comes first: the graph helpers need its scene.
        AISectorTest::SetUp();
        // The order of creation fixes the indices the tests use: "a" becomes sector 0 and "b"
        // sector 1.
        m_a = MakeSector("a", Square(0, 0, 10));
        m_b = MakeSector("b", Square(10, 0, 10));
        m_ai = MakeGraph("ai", -1);
    }
    // The i-th corner in Square's order: corner 1 of "a" and corner 0 of "b" are both at (10, 0,
    // 0), on the shared side.
    CNavigNode* Corner(CNavigGraph* graph, int i) { return graph->FindNode(("n" + std::to_string(i)).c_str()); }

    CNavigGraph* m_a = nullptr;
    CNavigGraph* m_b = nullptr;
    CNavigGraph* m_ai = nullptr;  // untyped: its nodes are AI nodes
};

TEST_F(AISectorLocationsTest, PathAndCornerNodesLieLessThanTenAboveTheSurface)
{
    AddNode(m_ai, "path_low", Vec3(2, 9.9f, 2));
    // The limit is strict for path nodes: 9.9 above the surface is taken, exactly 10 is not.
    AddNode(m_ai, "path_high", Vec3(3, 10.0f, 2));
    AddNode(m_ai, "corner", Vec3(12, 0.5f, 2), 1);
    // No sector lies under x = 50, so this corner node ends up in neither sector.
    AddNode(m_ai, "outside", Vec3(50, 0, 2), 1);
    // Types 3 and 5 stand over "a" at height 0, yet must show up neither as path nodes nor as
    // corners.
    AddNode(m_ai, "type3", Vec3(4, 0, 4), 3);
    AddNode(m_ai, "type5", Vec3(4, 0, 5), 5);
    // A sector graph's untyped nodes are its outline, not path nodes.
    AddNode(m_a, "loose", Vec3(5, 0, 5));
    Build();
    CAISector* a = m_subdiv->GetSector(0);
    CAISector* b = m_subdiv->GetSector(1);
    ASSERT_EQ(a->GetPathNodeCount(), 1);
    EXPECT_STREQ(m_subdiv->GetRecord(0)->m_path_nodes[0]->GetSceneObject()->GetName(), "path_low");
    EXPECT_EQ(m_subdiv->GetRecord(0)->m_path_nodes[0]->m_sector, 0);
    EXPECT_EQ(a->GetCornerCount(), 0);
    EXPECT_EQ(b->GetCornerCount(), 1);
    EXPECT_EQ(b->GetPathNodeCount(), 0);
    EXPECT_EQ(m_subdiv->GetRecord(1)->m_corner_nodes[0]->m_kind, CAILocation::KIND_CORNER);
    // Nodes too high or outside the sectors are dropped without a report, unlike a misplaced cover
    // object, which gets one.
    EXPECT_THAT(TakeLines(true), IsEmpty());
    EXPECT_EQ(m_subdiv->GetBuildErrors(), 0);
}

TEST_F(AISectorLocationsTest, AnAttackNodeThreatensEverySectorItReferences)
{
    // The height decides only the sector the node itself stands in. Here 10 still counts, unlike
    // for a path node, and 10.5 gives -1, while the threats to the referenced sectors stay the
    // same.
    const struct {
        float height;
        int16_t own_sector;
    } cases[] = {{0.5f, 0}, {10.0f, 0}, {10.5f, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // Drops the node of the previous case so that its references do not add a second threat to
        // each sector; on the first pass there is none yet.
        m_ai->RemoveNode(m_ai->FindNode("attack"), 1);
        CNavigNode* attack = AddNode(m_ai, "attack", Vec3(2, c.height, 2), 2);
        attack->AddRefTarget(Corner(m_a, 0), "", "");
        attack->AddRefTarget(Corner(m_b, 1), "", "");
        Build();
        ASSERT_EQ(m_subdiv->GetSector(0)->GetThreatCount(), 1);
        ASSERT_EQ(m_subdiv->GetSector(1)->GetThreatCount(), 1);
        for (int32_t s = 0; s < 2; ++s) {
            CAILocation* threat = m_subdiv->GetSector(s)->GetThreat(0);
            EXPECT_EQ(threat->m_kind, CAILocation::KIND_THREAT);
            EXPECT_EQ(threat->m_sector, c.own_sector);
            // m_sector is where the attack node stands, m_other_sector the sector it threatens; so
            // both threats share the first and differ in the second.
            EXPECT_EQ(threat->m_other_sector, s);
            EXPECT_EQ(threat->GetSceneObject(), attack);
        }
        EXPECT_EQ(m_subdiv->GetSector(0)->GetThreat(1), nullptr);
    }
}

TEST_F(AISectorLocationsTest, BadAttackReferencesAreReported)
{
    CNavigNode* attack = AddNode(m_ai, "attack", Vec3(2, 0, 2), 2);
    // Kind -1 leaves the crate without an "AI" record, so although it lies far from both sectors
    // it adds no line about an invalid AI location.
    CCoverNode* crate = AddCover("crate", Vec3(50, 0, 50), -1);
    CNavigNode* plain = AddNode(m_ai, "plain", Vec3(3, 0, 3), 3);
    CNavigGraph* unbuilt = MakeGraph("unbuilt");
    // A node with one edge fails the graph: reported, no sector record.
    unbuilt->AddEdge(AddNode(unbuilt, "alone", Vec3(0, 0, 40)), AddNode(unbuilt, "other", Vec3(5, 0, 40)), 1);
    // Three ways to go wrong, in the order the reports are expected: a target that is no graph
    // node, a node of a graph that is no sector graph, and a node of a sector graph that failed to
    // build.
    attack->AddRefTarget(crate, "", "");
    attack->AddRefTarget(plain, "", "");
    attack->AddRefTarget(unbuilt->FindNode("alone"), "", "");
    Build();
    // The list is exact and ordered: the graph's own errors come before those of the references.
    // The build as a whole still returns 1, which the fixture's Build checks.
    EXPECT_THAT(TakeLines(true),
                ElementsAre(HasSubstr("alone: invalid - check number of edges !"), HasSubstr("invalid graph \"unbuilt\""),
                            HasSubstr("Attack_node \"attack\" referencing invalid scene-node \"crate\""),
                            HasSubstr("Attack_node \"attack\" referencing invalid graph \"plain\""),
                            HasSubstr("Attack_node \"attack\" referencing invalid sector \"alone\"")));
}

TEST_F(AISectorLocationsTest, ADoorJoinsExactlyTwoSectorsOnceOnEachSide)
{
    // Made third, so it is sector 2; it borders "a" along z = 10.
    CNavigGraph* c = MakeSector("c", Square(0, 10, 10));
    CNavigNode* door = AddNode(m_ai, "door", Vec3(10, 0, 5), 4);
    door->AddRefTarget(Corner(m_a, 1), "", "");
    door->AddRefTarget(Corner(m_b, 0), "", "");
    CNavigNode* three = AddNode(m_ai, "three", Vec3(9, 0, 9), 4);
    for (CNavigGraph* graph : {m_a, m_b, c})
        three->AddRefTarget(Corner(graph, 2), "", "");
    CNavigNode* same = AddNode(m_ai, "same", Vec3(5, 0, 9), 4);
    // Two references, but both to corners of "a", so the count is right and the sectors are not
    // distinct.
    same->AddRefTarget(Corner(m_a, 0), "", "");
    same->AddRefTarget(Corner(m_a, 1), "", "");
    // Twelve above the surface and with a single reference, this door is neither joined to "a" nor
    // reported.
    AddNode(m_ai, "high_door", Vec3(5, 12, 5), 4)->AddRefTarget(Corner(m_a, 0), "", "");
    Build();
    CAISector* a = m_subdiv->GetSector(0);
    CAISector* b = m_subdiv->GetSector(1);
    // Of the four door nodes only "door" counts, once on each side.
    ASSERT_EQ(a->GetDoorCount(), 1);
    ASSERT_EQ(b->GetDoorCount(), 1);
    EXPECT_EQ(a->GetDoor(0)->GetOtherSector(), b);
    EXPECT_EQ(b->GetDoor(0)->GetOtherSector(), a);
    EXPECT_EQ(m_subdiv->GetSector(2)->GetDoorCount(), 0);
    // "same" is reported before "three" although it was created after it, so this check also fixes
    // the order of the reports.
    EXPECT_THAT(TakeLines(true), ElementsAre(HasSubstr("Invalid door_node \"same\" - connecting same sector"),
                                             HasSubstr("Invalid door_node \"three\"")));
    // The report lists the door from each side.
    CBaseObject log;
    m_subdiv->DumpInfo(&log);
    EXPECT_THAT(TakeLines(), testing::Contains(HasSubstr("door pos (10.000,0.000,5.000) to sector \"b\"")));
}

TEST_F(AISectorLocationsTest, LocationsLinkToTheNodesTheyReference)
{
    CNavigNode* path = AddNode(m_ai, "path", Vec3(2, 0, 2));
    CNavigNode* corner = AddNode(m_ai, "corner", Vec3(3, 0, 2), 1);
    CCoverNode* crate = AddCover("crate", Vec3(4, 0, 4));
    // Twenty above the floor of "a": it is left out of the cover nodes and reported below.
    AddCover("floating", Vec3(4, 20, 4));
    path->AddRefTarget(corner, "", "");
    path->AddRefTarget(crate, "", "");
    Build();
    const CAISectorSubdiv::t_sector* a = m_subdiv->GetRecord(0);
    ASSERT_EQ(a->m_path_nodes.size(), 1u);
    ASSERT_EQ(a->m_corner_nodes.size(), 1u);
    ASSERT_EQ(a->m_cover_nodes.size(), 1u);
    // The path node references the corner and the crate, but only the corner becomes a link.
    EXPECT_THAT(a->m_path_nodes[0]->GetLinks(), ElementsAre(a->m_corner_nodes[0].get()));
    EXPECT_NE(a->m_cover_nodes[0]->m_ai_record, nullptr);
    EXPECT_THAT(TakeLines(true), ElementsAre(HasSubstr("Invalid AI-location \"floating\" position")));
    // The tree holds path nodes, corners and cover.
    ASSERT_NE(a->m_bsp, nullptr);
    // One path node, one corner and one cover object make three items; "floating" is not among
    // them.
    EXPECT_EQ(a->m_bsp->GetItems().size(), 3u);
}

TEST_F(AISectorLocationsTest, ABuildWithoutLocationsStillMakesTreesAndMapsWaypoints)
{
    AddNode(m_ai, "path", Vec3(2, 0, 2));
    AddCover("crate", Vec3(4, 0, 4));
    CWaypointData* set = MakePlainSet("ai_waypoints");
    AddWaypoints(set, {Vec3(2, 1, 2)});
    // Must be set before Build, which passes the set on to the new subdivision.
    m_waypoints = set;
    // With 0 the path node and the crate are ignored, though both lie on "a" and a full build
    // would take them.
    Build(0);
    for (int32_t s = 0; s < 2; ++s) {
        const CAISectorSubdiv::t_sector* record = m_subdiv->GetRecord(s);
        EXPECT_TRUE(record->m_path_nodes.empty() && record->m_cover_nodes.empty());
        // The tree exists even with nothing to hold, so its absence cannot be used as the sign of
        // a sector without locations.
        ASSERT_NE(record->m_bsp, nullptr);
        EXPECT_EQ(record->m_bsp->GetNodeCount(), 0);
    }
    // The waypoint at (2, 1, 2) lies over "a", so it is mapped to sector 0 without any locations.
    EXPECT_EQ(m_subdiv->GetSector(0)->GetWaypointCount(), 1);
}

}  // namespace
}  // namespace navigation_test
