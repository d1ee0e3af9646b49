// The waypoint set as a scene object: its factory and interface, the scene
// block in both forms (the two-waypoint example, the load cases, the
// visibility section) and the waypoint IDs.
#include "waypoint_fixture.h"

#include "foundation/rtti/link_lists.h"
#include "navigation/waypoint_vis_table.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace navigation_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The example's two sections (ID 9 saved reserved).
const char* const kExampleSections = "0 {\n 2 // waypoints \n7 10.000000 0.000000 -3.500000 0 \n"
                                     "9 14.000000 0.000000 -3.500000 4 \n}\n1 {\n 1 // edges \n7 9 \n}\n";

// The IDs in index order, which is the order in which the waypoints were added, not sorted by
// value.
std::vector<int32_t> Ids(CWaypointData* set)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < set->GetWaypointCount(); ++i)
        ids.push_back(set->GetWaypointID(i));
    return ids;
}

using WaypointBlock = WaypointTest;

TEST_F(WaypointBlock, TheFactoryMakesTheSceneSetThatAnswersAsTheAIsWaypoints)
{
    GetSceneLinkList().Walk(m_scene.get());
    // The unique_ptr owns the set; set and iface below are views of the same object and must not
    // be deleted.
    std::unique_ptr<CBaseObject> made(m_scene->CreateByFactory("WAYPOINTDATA"));
    auto* set = dynamic_cast<CWaypointDataImpl*>(made.get());
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set->GetRTTI()->GetName(), "CWaypointData");
    EXPECT_STREQ(set->GetName(), "WAYPOINTS");
    EXPECT_EQ(set->GetHelperType(), 5);
    EXPECT_EQ(set->GetSceneObjectType(), 7);
    EXPECT_EQ(set->Clone(m_scene.get()), nullptr) << "a set cannot be copied";

    IAIWaypointSet* iface = QueryCoreIface<IAIWaypointSet>(set);
    ASSERT_EQ(iface, static_cast<IAIWaypointSet*>(set));
    AddWaypoints(set, {Vec3(0, 0, 0), Vec3(5, 0, 0)});
    CBaseObject marker;
    set->SetWaypointObject(1, &marker);
    iface->PrepareWaypoint(1);
    // Starts out non-null, so finding null afterwards proves that GetWaypointObject wrote the
    // answer.
    CBaseObject* attached = &marker;
    set->GetWaypointObject(1, &attached);
    EXPECT_EQ(attached, nullptr) << "preparing clears the attached object";
    EXPECT_EQ(iface->GetWaypointCount(), 2);

    // Ready once the neighbour lists and the triangular table exist.
    set->SetName("ai_waypoints");
    // The name alone builds nothing. Rebuild makes the lists and the table and sets the ground
    // type; ClearNavigation takes the readiness away again.
    EXPECT_EQ(iface->IsNavigationReady(), 0);
    EXPECT_EQ(set->Rebuild(), 1);
    EXPECT_EQ(set->GetType(), CWaypointData::SET_GROUND);
    EXPECT_EQ(iface->IsNavigationReady(), 1);
    EXPECT_EQ(set->ClearNavigation(), 1);
    EXPECT_EQ(iface->IsNavigationReady(), 0);
}

TEST_F(WaypointBlock, TheExampleLoadsAndSavesItsSectionsInBothForms)
{
    const std::string text = BlockText("ai_waypoints", kExampleSections);
    for (int binary : {0, 1}) {
        CWaypointData* set = MakeSet();
        ASSERT_EQ(LoadBlock(set, binary ? scene_support::BinarizedSceneText(text) : text, binary), 1) << binary;
        EXPECT_EQ(Ids(set), (std::vector<int32_t>{7, 9}));
        // The text holds flag 4 for ID 9; it loads as 0, and the save below therefore writes 0.
        EXPECT_EQ(set->GetWaypoint(1).flags, 0) << "a saved reservation does not load";
        EXPECT_EQ(EdgeIds(set), std::vector<std::string>{"7-9"});
        EXPECT_EQ(set->GetType(), CWaypointData::SET_GROUND) << "from the name";
        EXPECT_TRUE(set->HasNeighbourLists()) << "a ground set's load builds them";
        // One more than the largest ID loaded, 9 + 1.
        EXPECT_EQ(set->GetNextFreeID(), 10);

        const std::string saved = SaveBlock(set);
        // rfind with position 0 can match only at the very start, so this checks the beginning of
        // the text.
        EXPECT_EQ(saved.rfind("\"WAYPOINTDATA\"\n{\n1\n", 0), 0u) << saved;
        EXPECT_THAT(saved, HasSubstr("0 {\n 2 // waypoints \n7 10.000000 0.000000 -3.500000 0 \n"
                                     "9 14.000000 0.000000 -3.500000 0 \n}\n1 {\n 1 // edges \n7 9 \n}\n}\n"));
        EXPECT_EQ(saved.find("2 {"), std::string::npos) << "no table, no visibility section";
    }
    EXPECT_TRUE(TakeLines(true).empty());
}

TEST_F(WaypointBlock, LoadCases)
{
    // A case gives the sections, the load's answer, and the IDs, edges and logged lines expected
    // afterwards. An answer of 0 does not mean an empty set: what came before the fault stays.
    const struct {
        const char* name;
        std::string sections;
        int answer;
        std::vector<int32_t> ids;
        std::vector<std::string> edges;
        std::vector<std::string> lines;
    } kCases[] = {
        {"a repeated ID keeps the first record",
         "0 {\n 3 \n7 1.0 0.0 0.0 0 \n7 2.0 0.0 0.0 0 \n8 3.0 0.0 0.0 0 \n}\n", 1, {7, 8}, {},
         {"Waypoint ID 7 duplicit:"}},
        {"an INTEGER coordinate fails, what was read stays",
         "0 {\n 2 \n7 1.0 0.0 0.0 0 \n8 3 0.0 0.0 0 \n}\n", 0, {7}, {}, {}},
        {"an edge naming an unknown ID fails",
         "0 {\n 2 \n7 1.0 0.0 0.0 0 \n9 3.0 0.0 0.0 0 \n}\n1 {\n 2 \n7 9 \n7 8 \n}\n", 0, {7, 9}, {"7-9"}, {}},
        {"edges before the waypoints fail at the first edge",
         "1 {\n 1 \n7 9 \n}\n0 {\n 2 \n7 1.0 0.0 0.0 0 \n9 3.0 0.0 0.0 0 \n}\n", 0, {}, {}, {}},
        {"an unknown section number opens nothing", "5 0 {\n 1 \n7 1.0 0.0 0.0 0 \n}\n", 1, {7}, {}, {}},
        {"an unknown section's block fails", "5 {\n}\n", 0, {}, {}, {}},
        {"two edges of one pair stay two",
         "0 {\n 2 \n7 1.0 0.0 0.0 0 \n9 3.0 0.0 0.0 0 \n}\n1 {\n 2 \n7 9 \n9 7 \n}\n", 1, {7, 9}, {"7-9", "7-9"},
         {}},
        {"a coordinate beyond the float range fails", "0 {\n 1 \n7 1e999 0.0 0.0 0 \n}\n", 0, {}, {},
         {"Waypoint ID 7: the position is not finite"}},
    };
    for (const auto& c : kCases) {
        CWaypointData* set = MakeSet("other");
        // Takes away the lines logged by earlier cases, so that the comparison below sees those of
        // this load only.
        TakeLines();
        EXPECT_EQ(LoadBlock(set, BlockText("other", c.sections)), c.answer) << c.name;
        EXPECT_EQ(Ids(set), c.ids) << c.name;
        // The pairs 7 9 and 9 7 are both listed as 7-9, so the case with two edges of one pair
        // expects that text twice.
        EXPECT_EQ(EdgeIds(set), c.edges) << c.name;
        EXPECT_EQ(TakeLines(), c.lines) << c.name;
        if (c.answer) {
            // What loaded saves and loads again to the same waypoints and edges.
            CWaypointData* again = MakeSet("other");
            ASSERT_EQ(LoadBlock(again, SavedRecord(set)), 1) << c.name;
            EXPECT_EQ(Ids(again), c.ids) << c.name;
            EXPECT_EQ(EdgeIds(again), c.edges) << c.name;
        }
    }
}

TEST_F(WaypointBlock, AnEmptySetReloadsWithNextFreeIdOneAndIdsNeverRepeat)
{
    CWaypointData* empty = MakeSet("other");
    const std::string saved = SaveBlock(empty);
    EXPECT_THAT(saved, HasSubstr("0 {\n 0 // waypoints \n}\n1 {\n 0 // edges \n}\n"));
    CWaypointData* reloaded = MakeSet("other");
    ASSERT_EQ(LoadBlock(reloaded, SavedRecord(empty)), 1);
    EXPECT_EQ(reloaded->GetNextFreeID(), 1);
    // An ID of -1 asks for the next free one, which the call returns.
    EXPECT_EQ(reloaded->AddWaypoint(Vec3(), -1), 1);

    // A second section with smaller IDs does not move the next free ID back.
    CWaypointData* set = MakeSet("other");
    ASSERT_EQ(LoadBlock(set, BlockText("other", "0 {\n 1 \n10 1.0 0.0 0.0 0 \n}\n0 {\n 1 \n3 2.0 0.0 0.0 0 \n}\n")), 1);
    // Next free is the largest ID so far plus one: 10 gives 11, and the 3 read later leaves it
    // there.
    EXPECT_EQ(set->GetNextFreeID(), 11);
    EXPECT_EQ(set->AddWaypoint(Vec3(), -1), 11);
    // An ID added directly passes the next free one too; at the largest ID none is left.
    EXPECT_EQ(set->AddWaypoint(Vec3(), 2147483647), 2147483647);
    // After 2147483647 there is no larger 32-bit ID, so the call answers -1 and adds nothing
    // instead of wrapping round; the list below still has four entries.
    EXPECT_EQ(set->AddWaypoint(Vec3(), -1), -1);
    EXPECT_EQ(Ids(set), (std::vector<int32_t>{10, 3, 11, 2147483647}));
}

TEST_F(WaypointBlock, MarksAreNotSavedAndTheArrayGrowsPastItsFirstBlock)
{
    CWaypointData* set = MakeSet("other");
    // Waypoint i gets ID i + 1, so index and ID differ by one throughout this test: index 0 is ID
    // 1.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(set->AddWaypoint(Vec3(float(i), 0, 0), -1), i + 1);
    set->SetWaypointMark(0, 1);
    set->ReserveWaypoint(0);
    EXPECT_EQ(set->IsWaypointMarked(0), 1);
    EXPECT_EQ(set->IsWaypointReserved(0), WPF_RESERVED);
    // The waypoint is both marked and reserved, but the 4 written for it is the reservation alone.
    EXPECT_THAT(SaveBlock(set), HasSubstr("\n1 0.000000 0.000000 0.000000 4 \n2 1.000000"));
    set->ReleaseWaypoint(0);
    EXPECT_EQ(set->IsWaypointReserved(0), 0);
    Vec3 position;
    // ID 300 is index 299, which was placed at x = 299.
    EXPECT_EQ(set->GetWaypointPosByID(300, &position), 1);
    EXPECT_EQ(position.x, 299.0f);
    EXPECT_EQ(set->GetWaypointPosByID(301, &position), 0);
}

// A ground set of three waypoints in the open whose table the build filled.
class WaypointVisSection : public WaypointTest {
protected:
    // The base SetUp comes first, as the set and the wall are built on what it prepares. If the
    // ASSERT at the end fails, the test body is not run.
    void SetUp() override
    {
        WaypointTest::SetUp();
        m_set = MakeSet("ai_waypoints");
        AddWaypoints(m_set, {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 0, 10)});
        // The wall spans x 4 to 6 and z -1 to 1. The line from (10, 0, 0) to (0, 0, 10) has z
        // between 4 and 6 over that stretch, so it passes clear, and the pair (0, 2) lies along x
        // = 0.
        AddWall(Vec3(4, 0, -1), Vec3(6, 30, 1));  // between the first two
        ASSERT_EQ(m_set->BuildVisibility(), 1);
    }
    // The visibility section of the saved text with the byte count and the bytes replaced.
    std::string WithSection(const std::string& section)
    {
        const std::string saved = SavedRecord(m_set);
        const size_t start = saved.find("2 {\n");
        const size_t end = saved.find("}\n", start);
        // Cuts from the section's head up to its closing brace, which stays in the text; a
        // replacement therefore brings its own head and bytes but no brace.
        return saved.substr(0, start) + section + saved.substr(end);
    }
    CWaypointDataImpl* m_set = nullptr;
};

TEST_F(WaypointVisSection, ATableSavedInEitherFormReloadsTheSame)
{
    int64_t length = 0;
    int32_t first = 0, second = 0;
    ASSERT_EQ(m_set->GetVisTableInfo(&length, &first, &second), 1);
    ASSERT_EQ(length, 3);
    // 18 bits (3 x 3 x 4 / 2) in 3 bytes: the pair (0, 1) from bit 3, (0, 2) from bit 6, (1, 2) from
    // bit 12; the wall stands between 0 and 1.
    const std::vector<uint8_t> table(m_set->GetVisTableData(), m_set->GetVisTableData() + length);
    // Counted from the lowest bit of each byte, 0xC0 sets bits 6 and 7 and 0x71 sets bits 8, 12,
    // 13 and 14. So (0, 2) and (1, 2) have all three bits and (0, 1), bits 3 to 5, has none.
    EXPECT_EQ(table, (std::vector<uint8_t>{0xC0, 0x71, 0x00}));
    EXPECT_EQ(m_set->GetVisibility(0, 1), 0);
    // The pair is stored once, as (1, 2), and asking for it the other way round finds the same
    // three bits.
    EXPECT_EQ(m_set->GetVisibility(2, 1), 7);
    for (int binary : {0, 1}) {
        CWaypointData* again = MakeSet();
        ASSERT_EQ(LoadBlock(again, SavedRecord(m_set, binary), binary), 1) << binary;
        ASSERT_NE(again->GetVisTableData(), nullptr) << binary;
        EXPECT_EQ(std::vector<uint8_t>(again->GetVisTableData(), again->GetVisTableData() + 3), table) << binary;
        // The load alone makes the set ready; Rebuild is not called.
        EXPECT_EQ(again->IsNavigationReady(), 1) << binary;
    }
}

TEST_F(WaypointVisSection, SectionsThatDoNotFitAreSkippedAndBrokenOnesFail)
{
    // The head holds the byte length, the waypoint count and the bits of a pair. Three waypoints
    // with 3 bits need 18 bits, so only 3 3 3 fits this set.
    const struct {
        const char* name;
        std::string section;
        int answer;
        bool table;
    } kCases[] = {
        {"as written", "2 {\n 3 3 3\nC0 71 00 \n", 1, true},
        {"one byte short: skipped", "2 {\n 2 3 3\nF8 71 \n", 1, false},
        {"another waypoint count: skipped", "2 {\n 3 4 3\nF8 71 00 \n", 1, false},
        {"another bit count: skipped", "2 {\n 3 3 8\nF8 71 00 \n", 1, false},
        {"a negative length fails", "2 {\n -1 3 3\n", 0, false},
        {"a stream cut short fails (table accepted)", "2 {\n 3 3 3\nF8 71 ", 0, false},
        {"a stream cut short fails (table refused)", "2 {\n 4 3 3\nF8 71 00 ", 0, false},
    };
    for (const auto& c : kCases) {
        std::string text = WithSection(c.section);
        // For a failing case the text ends right after the section, without the closing brace or
        // anything that follows.
        if (c.answer == 0)
            text = text.substr(0, text.find(c.section) + c.section.size());
        CWaypointData* set = MakeSet();
        EXPECT_EQ(LoadBlock(set, text), c.answer) << c.name;
        // Checked apart from the answer, because a table that was accepted stays in place even
        // when its bytes run out and the load fails.
        EXPECT_EQ(set->GetVisTableData() != nullptr, c.table) << c.name;
        // The waypoints come before this section in the text, so they are loaded whatever becomes
        // of the table.
        EXPECT_EQ(set->GetWaypointCount(), 3) << c.name;
    }
}

}  // namespace
}  // namespace navigation_test
