#include "support/physics/fake_ai_material_source.h"
#include "support/physics/recording_cd_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace physics_test {
namespace {

// Material names of three kinds: "stone" has an AI definition, "glass" one with "AI" 0, "cloth"
// names a definition that cannot be loaded, "plain" has no "ai_material" value.
class PhysCDShapeMaterials : public ::testing::Test {
protected:
    PhysCDShapeMaterials()
    {
        source.values = {{"stone", "rock"}, {"glass", "glassy"}, {"cloth", "missing"}};
        source.ai = {{"Materials\\rock.dc_def", 7}, {"Materials\\glassy.dc_def", 0}};
    }
    int Set(std::vector<const char*> names)
    {
        return shape.SetMaterials(names.data(), static_cast<int>(names.size()), &source);
    }

    CFakeAIMaterialSource source;
    CRecordingCDShape shape;
};

TEST_F(PhysCDShapeMaterials, EntriesKeepTheirOrderAndOnlyValidDefinitions)
{
    ASSERT_EQ(Set({"stone", "glass", "cloth", "plain"}), 1);
    ASSERT_EQ(shape.GetMaterialCount(), 4);
    EXPECT_STREQ(shape.GetMaterialName(1), "glass");
    EXPECT_EQ(shape.GetMaterialName(4), nullptr);
    EXPECT_EQ(shape.GetMaterialName(-1), nullptr);
    EXPECT_EQ(source.paths,
              (std::vector<std::string>{"Materials\\rock.dc_def", "Materials\\glassy.dc_def", "Materials\\missing.dc_def"}));
    EXPECT_EQ(shape.GetMaterialInfo(0)->m_ai, 7);
    EXPECT_NE(shape.GetMaterialInfo(0)->m_container, nullptr);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(shape.GetMaterialInfo(i)->m_ai, 0) << i;
        EXPECT_EQ(shape.GetMaterialInfo(i)->m_container, nullptr) << i;
    }
    EXPECT_EQ(source.held, 1);  // the "AI" 0 definition went back at once
    EXPECT_EQ(shape.lines, (std::vector<std::string>{"E Invalid material info : \"glass\"->\"ai_material\"->\"glassy\""}));

    // New names replace the entries and give their containers back; the shape's end gives back the rest.
    ASSERT_EQ(Set({"plain", "stone"}), 1);
    EXPECT_EQ(shape.GetMaterialCount(), 2);
    EXPECT_EQ(source.held, 1);
    ASSERT_EQ(shape.ClearMaterials(), 1);
    EXPECT_EQ(shape.GetMaterialCount(), 0);
    EXPECT_EQ(source.held, 0);
    {
        CRecordingCDShape other;
        const char* names[] = {"stone"};
        other.SetMaterials(names, 1, &source);
        EXPECT_EQ(source.held, 1);
    }
    EXPECT_EQ(source.held, 0);
}

TEST_F(PhysCDShapeMaterials, TrianglesFindTheirEntryThroughThePrimitiveTable)
{
    Set({"stone", "glass"});
    int ai = -1;
    CDataContainer* container = nullptr;
    const char* name = nullptr;
    const uint8_t byte3 = 3;
    EXPECT_EQ(shape.GetTriangleMaterial(0, &byte3, &ai, &container, &name), 0);  // no tables yet

    CPhysCDShape::t_material_map map;
    map.fill(CPhysCDShape::kNoMaterial);
    map[3] = 0;
    map[4] = 1;
    map[5] = 2;  // past the entries
    ASSERT_EQ(shape.SetPrimitiveMaterialMap(1, &map), 1);
    EXPECT_EQ(shape.GetTriangleMaterial(0, &byte3, &ai, &container, &name), 0);  // primitive 0 has none
    ASSERT_EQ(shape.GetTriangleMaterial(1, &byte3, &ai, &container, &name), 1);
    EXPECT_EQ(ai, 7);
    EXPECT_EQ(container, shape.GetMaterialInfo(0)->m_container);
    EXPECT_STREQ(name, "stone");
    const uint8_t byte4 = 4;
    ASSERT_EQ(shape.GetTriangleMaterial(1, &byte4, &ai, nullptr, nullptr), 1);
    EXPECT_EQ(ai, 0);  // an entry whose definition was invalid still answers, with AI 0
    for (uint8_t unmapped : {uint8_t(5), uint8_t(6), uint8_t(255)}) {
        ai = -1;
        EXPECT_EQ(shape.GetTriangleMaterial(1, &unmapped, &ai, nullptr, nullptr), 0) << int(unmapped);
        EXPECT_EQ(ai, -1);
    }
    EXPECT_EQ(shape.GetTriangleMaterial(2, &byte3, &ai, nullptr, nullptr), 0);

    // Clearing takes the tables along with the entries.
    shape.ClearMaterials();
    Set({"stone"});
    EXPECT_EQ(shape.GetTriangleMaterial(1, &byte3, &ai, nullptr, nullptr), 0);
}

TEST_F(PhysCDShapeMaterials, ValuesOutsideTheMaterialsFolderAreRefusedAndReportedOnce)
{
    const std::string overlong(CPhysCDShape::kMaxMaterialPath, 'x');
    source.values = {{"a", "..\\..\\secret"}, {"b", "C:rock"},   {"c", "\\rock"}, {"d", "/rock"},
                     {"e", "sub\\..\\rock"},  {"f", overlong},    {"g", ""},      {"h", "sub\\rock"}};
    shape.SetName("crate");
    Set({"a", "b", "c", "d", "e", "f", "g", "h"});
    EXPECT_EQ(shape.GetMaterialCount(), 8);
    EXPECT_EQ(source.paths, (std::vector<std::string>{"Materials\\sub\\rock.dc_def"}));
    ASSERT_EQ(shape.lines.size(), 1u);
    EXPECT_EQ(shape.lines[0],
              "E CD-shape \"crate\": material \"a\" names the AI material \"..\\..\\secret\", which is no file of "
              "the materials folder");
}

TEST(PhysCDShape, DataExtensionsAreThoseOfTheShapeClass)
{
    CRecordingCDShape shape;
    CDDE_Interface* dde = shape.GetDDEInterface();
    ASSERT_NE(dde, nullptr);
    const char* names[4] = {};
    int count = 0;
    ASSERT_EQ(dde->GetDDEClassNames(names, &count, 4), 1);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], "CPhysCDShape");
    EXPECT_STREQ(dde->GetDDEClassName(), "CPhysCDShape");
}

} // namespace
} // namespace physics_test
