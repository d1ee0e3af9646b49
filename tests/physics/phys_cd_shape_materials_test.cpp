/*
 * Checks how a collision shape turns a list of material names into entries and then answers for
 * the material of a mesh's face. SetMaterials asks the fake source for a name's "ai_material"
 * value, makes a path under Materials from it and loads the definition found there, while the
 * source records the paths asked for and counts the containers still held. A face lookup takes two
 * steps: the mesh's face map gives an entry index, and the index gives the entry. Names and a map
 * for the mesh both have to be set before a lookup can answer.
 */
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
        // The keys are full paths because the shape puts "Materials\\" before the value and
        // ".dc_def" after it: "rock" is asked for as "Materials\\rock.dc_def".
        source.ai = {{"Materials\\rock.dc_def", 7}, {"Materials\\glassy.dc_def", 0}};
    }
    int Set(std::vector<const char*> names)
    {
        return shape.SetMaterials(names.data(), static_cast<int>(names.size()), &source);
    }

    // The source is declared before the shape, so it is destroyed after it: the shape gives its
    // containers back to the source when it ends.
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
    // "plain" has no value, so no path is asked for it; the other three are asked for in the order
    // of the names.
    EXPECT_EQ(source.paths,
              (std::vector<std::string>{"Materials\\rock.dc_def", "Materials\\glassy.dc_def", "Materials\\missing.dc_def"}));
    EXPECT_EQ(shape.GetMaterialInfo(0)->m_ai, 7);
    EXPECT_NE(shape.GetMaterialInfo(0)->m_container, nullptr);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(shape.GetMaterialInfo(i)->m_ai, 0) << i;
        EXPECT_EQ(shape.GetMaterialInfo(i)->m_container, nullptr) << i;
    }
    EXPECT_EQ(source.held, 1);  // the "AI" 0 definition went back at once
    // Only the definition with AI 0 is reported; the one that cannot be loaded leaves no line.
    EXPECT_EQ(shape.lines, (std::vector<std::string>{"E Invalid material info : \"glass\"->\"ai_material\"->\"glassy\""}));

    // New names replace the entries and give their containers back; the shape's end gives back the rest.
    ASSERT_EQ(Set({"plain", "stone"}), 1);
    EXPECT_EQ(shape.GetMaterialCount(), 2);
    // Still one: the container of the old "stone" entry went back and the new entry holds one. A
    // count of 2 would mean that the replaced entries kept theirs.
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

TEST_F(PhysCDShapeMaterials, FacesFindTheirEntryThroughTheirMeshsMap)
{
    ASSERT_EQ(shape.ClearMaterials(), 1) << "an empty table";
    EXPECT_EQ(shape.GetMaterialCount(), 0);
    Set({"stone", "cloth", "glass"});
    EXPECT_EQ(shape.GetMaterialCount(), 3);
    EXPECT_STREQ(shape.GetMaterialName(1), "cloth") << "the unresolved name keeps its place";
    int ai = -1;
    CDataContainer* definition = nullptr;
    const char* name = nullptr;
    EXPECT_EQ(shape.GetTriangleMaterial(0, 0, &ai, &definition, &name), 0);  // no maps yet

    // The position is the face and the value its entry: face 0 is "stone", face 1 is "glass" and
    // face 4 is "cloth". Face 2 has no material, and face 3 names entry 3 where the entries end at
    // 2.
    const uint8_t faces[5] = {0, 2, CPhysCDShape::kNoMaterial, 3, 1};
    ASSERT_EQ(shape.SetFaceMaterialMap(1, faces, 5), 1);
    EXPECT_EQ(shape.SetFaceMaterialMap(-1, faces, 5), 0);
    EXPECT_EQ(shape.GetTriangleMaterial(0, 0, &ai, &definition, &name), 0);  // mesh 0 has none
    ASSERT_EQ(shape.GetTriangleMaterial(1, 0, &ai, &definition, &name), 1);
    EXPECT_EQ(ai, 7);
    EXPECT_EQ(definition, shape.GetMaterialInfo(0)->m_container);
    EXPECT_STREQ(name, "stone");
    // The caller may pass null for the outputs it does not want.
    ASSERT_EQ(shape.GetTriangleMaterial(1, 1, &ai, nullptr, nullptr), 1);
    EXPECT_EQ(ai, 0) << "an entry whose definition has AI 0 still answers, with AI 0";
    EXPECT_EQ(shape.lines, (std::vector<std::string>{"E Invalid material info : \"glass\"->\"ai_material\"->\"glassy\""}));
    struct t_case {
        int mesh, face;
        const char* why;
    };
    for (const t_case& c : {t_case{1, 2, "255: no material"}, t_case{1, 3, "past the entries"},
                            t_case{1, 5, "past the faces"}, t_case{1, -1, "a negative face"},
                            t_case{2, 0, "past the maps"}}) {
        // The value -1 is one that no entry here holds, so it shows that a failed lookup leaves
        // the output untouched.
        ai = -1;
        EXPECT_EQ(shape.GetTriangleMaterial(c.mesh, c.face, &ai, &definition, &name), 0) << c.why;
        EXPECT_EQ(ai, -1) << c.why;
    }

    // New names keep the maps; clearing the table takes them along.
    Set({"glass", "stone"});
    // Face 4 still maps to entry 1, which was "cloth" and is now "stone", hence AI 7.
    ASSERT_EQ(shape.GetTriangleMaterial(1, 4, &ai, nullptr, nullptr), 1);
    EXPECT_EQ(ai, 7);
    shape.ClearMaterials();
    // Entry 0 is valid again, so the lookup below can fail only because the map is gone.
    Set({"stone"});
    EXPECT_EQ(shape.GetTriangleMaterial(1, 0, &ai, nullptr, nullptr), 0);
}

TEST_F(PhysCDShapeMaterials, ValuesOutsideTheMaterialsFolderAreRefusedAndReportedOnce)
{
    // A value of exactly kMaxMaterialPath characters is already too long.
    const std::string overlong(CPhysCDShape::kMaxMaterialPath, 'x');
    source.values = {{"a", "..\\..\\secret"}, {"b", "C:rock"},   {"c", "\\rock"}, {"d", "/rock"},
                     {"e", "sub\\..\\rock"},  {"f", overlong},    {"g", ""},      {"h", "sub\\rock"}};
    shape.SetName("crate");
    Set({"a", "b", "c", "d", "e", "f", "g", "h"});
    // A refused value costs the name its definition but not its entry, so the indices in face maps
    // stay right.
    EXPECT_EQ(shape.GetMaterialCount(), 8);
    EXPECT_EQ(source.paths, (std::vector<std::string>{"Materials\\sub\\rock.dc_def"}));
    // Several values are refused, but only the first of them, that of "a", is reported.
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
