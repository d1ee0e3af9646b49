// Technique names, keys and the technique tree.
#include "core/core_fixture.h"
#include "rbackend/tech/tech_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The expected return value and four ids, in the order of ParseTechniqueName's output arguments.
struct t_name_case {
    const char* name;
    int result, lightmap, maps, detail, lighting;
};

TEST(TechniqueName, PartsMapToIds)
{
    // One character over the longest part accepted; limit_name below has 63 and passes.
    const std::string long_part(64, 'X');
    std::string many_parts = "T_MAP1";
    for (int i = 0; i < 31; ++i)
        many_parts += "_X";  // 33 parts
    // T and MAP1 are two parts, so thirty more make 32, the largest number accepted.
    std::string thirty_two = "T_MAP1";
    for (int i = 0; i < 30; ++i)
        thirty_two += "_X";
    const std::string long_name = "T_MAP1_" + long_part;
    const std::string limit_name = "T_MAP1_" + std::string(63, 'X');
    // The table keeps c_str pointers, so the strings above must outlive it. It shows that case and
    // the order of parts don't matter, that empty and unknown parts are skipped, and that a name
    // whose four ids all come out 0, such as T_S1, returns 0.
    const t_name_case cases[] = {
        {"T_LD_MAP2MATPP_DT_SHP2S1", 1, 2, 6, 2, 21},
        {"T_LN_LLD", 1, 4, 0, 0, 0},
        {"t_map1_dn_sh", 1, 0, 1, 1, 1},
        {"T_S1", 0, 0, 0, 0, 0},
        {"T_S2", 0, 0, 0, 0, 0},
        {"T_OUTDOOR_SIMPLE", 0, 0, 0, 0, 0},
        {"T__DA__P4S2_", 1, 0, 0, 3, 40},
        {"", 0, 0, 0, 0, 0},
        {many_parts.c_str(), 0, 0, 0, 0, 0},
        {thirty_two.c_str(), 1, 0, 1, 0, 0},
        {long_name.c_str(), 0, 0, 0, 0, 0},
        {limit_name.c_str(), 1, 0, 1, 0, 0},
    };
    for (const t_name_case& c : cases) {
        // Starting from -1 shows that all four ids are written, as 0, even when the name is
        // rejected.
        int ids[4] = {-1, -1, -1, -1};
        EXPECT_EQ(ParseTechniqueName(c.name, &ids[0], &ids[1], &ids[2], &ids[3]), c.result) << c.name;
        EXPECT_EQ(ids[0], c.lightmap) << c.name;
        EXPECT_EQ(ids[1], c.maps) << c.name;
        EXPECT_EQ(ids[2], c.detail) << c.name;
        EXPECT_EQ(ids[3], c.lighting) << c.name;
    }
}

// The arguments are the ids that the first name in the table above parses to: lightmap 2, maps 6,
// detail 2, lighting 21.
TEST(TechniqueName, KeyIsTheHashedWeightedSum)
{
    // 21 x 6079 + 6 x 1409 + 2 x 863 + 2 x 563 = 138965 before the hash.
    EXPECT_EQ(TechniqueKey(2, 6, 2, 21), 0xEA3C18ABu);
}

// An effect's technique list; a name in m_unfindable has no handles.
class CFakeTechniques : public CTechniqueEnumerator {
public:
    int GetTechniqueCount() override { return int(m_names.size()); }
    const char* GetTechniqueName(int index) override { return m_names[size_t(index)].c_str(); }
    // Finds the first exact match and gives its list index as the technique. The effect is always
    // null, which is enough for the tree since it only has to store it.
    int GetTechniqueHandles(const char* name, CDX9_HLSL_Shader** effect, int* technique) override
    {
        if (name == m_unfindable)
            return 0;
        *effect = nullptr;
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name) {
                *technique = int(i);
                return 1;
            }
        return 0;
    }
    std::vector<std::string> m_names;
    std::string m_unfindable;
};

class TechTreeTest : public core_test::LoggingTest {};

TEST_F(TechTreeTest, ScanKeepsTheLaterOfEqualKeysAndReportsMissingHandles)
{
    CFakeTechniques techniques;
    // Names 0 and 2 hold the same parts in another order and case, so they share a key;
    // T_OUTDOOR_SIMPLE parses to nothing and T_DA has no handles. With T_LN_P1 that leaves two
    // entries.
    techniques.m_names = {"T_MAP1_DN_SH", "T_OUTDOOR_SIMPLE", "t_dn_map1_sh", "T_LN_P1", "T_DA"};
    techniques.m_unfindable = "T_DA";
    CRTechTree tree;
    // A technique without handles is logged and passed over; the scan still succeeds.
    EXPECT_EQ(tree.Init(&techniques), 1);
    EXPECT_EQ(tree.GetCount(), 2);
    const t_tech_entry* entry = tree.Find(TechniqueKey(0, 1, 1, 1));
    ASSERT_NE(entry, nullptr);
    // Index 2 is t_dn_map1_sh: the later name replaced T_MAP1_DN_SH, which was index 0.
    EXPECT_EQ(entry->technique, 2);
    EXPECT_EQ(entry->maps, 1);
    EXPECT_EQ(entry->lighting, 1);
    const std::string lines = TakeLines();
    EXPECT_NE(lines.find("CRTechTree::Init: cannot obtain handles for technique \"T_DA\""), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("CRTechTree::Init: 2 rendering techniques scanned"), std::string::npos) << lines;
}

TEST_F(TechTreeTest, AddRefusesAPresentKeyAndAnEmptyScanCountsZero)
{
    CFakeTechniques techniques;
    // Both names parse to 0, so the scan leaves the tree empty for the Add calls below.
    techniques.m_names = {"T_OUTDOOR_SIMPLE", "T_S1"};
    CRTechTree tree;
    tree.Init(&techniques);
    EXPECT_NE(TakeLines().find("CRTechTree::Init: 0 rendering techniques scanned"), std::string::npos);
    t_tech_entry first;
    first.technique = 7;
    t_tech_entry second;
    second.technique = 8;
    EXPECT_EQ(tree.Add(67535, first), 1);
    // Unlike the scan, where the later technique wins, Add keeps the entry already there: Find
    // still gives 7 and the count stays 1.
    EXPECT_EQ(tree.Add(67535, second), 0);
    EXPECT_EQ(tree.Find(67535)->technique, 7);
    EXPECT_EQ(tree.Find(67536), nullptr);
    EXPECT_EQ(tree.GetCount(), 1);
}

} // namespace
