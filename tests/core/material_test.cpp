// Material definitions on a started core: loading the .mdef files, their
// fields, redefinitions and syntax errors, decal shaders that load when the
// render device appears; and the core's debug shaders and white texture.
#include "startup_fixture.h"

#include "core/materials/ai_material_mgr.h"

#include <gmock/gmock.h>

namespace core_test {
namespace {

using testing::HasSubstr;

// Checks how material definitions are read from .mdef text, and when their decals, the debug
// shaders and the white texture reach the render device. What the start-up is to read is written
// before StartCore; the device comes later, through CreateRenderDevice and LogHWCaps, so the state
// before and after it can be compared. Loads and releases are read back from DeviceLog, messages
// from the core's log. In the block below the file holds doubled backslashes, which the reader
// turns into single ones, as the load lines expected later show.
const char* const kConcrete = "concrete\n"
                              "{\n"
                              "    particle_fx \"impact_dust\" \"\"\n"
                              "    sound \"impact_concrete\" \"\"\n"
                              "    footstep_snd \"step_concrete\" \"\"\n"
                              "    footstep_volume_scale 0.5 \"\"\n"
                              "    footstep_volume_bias 0.25 \"\"\n"
                              "    phys_snd_class_soft \"concrete_soft\" \"\"\n"
                              "    phys_snd_class_hard \"concrete_hard\" \"\"\n"
                              "    phys_snd_softness 2 \"\"\n"
                              "    is_fragile 0 \"presence is enough\"\n"
                              "    other_key 1 \"kept, ignored\"\n"
                              "    {\n"
                              "        (decals)\n"
                              "        impact_bullet \"DATA\\\\SHADERS\\\\DECALS\\\\bullet.shader\" \"\"\n"
                              "        impact_bullet_size 8 \"\"\n"
                              "        impact_melee \"DATA\\\\SHADERS\\\\DECALS\\\\melee.shader\" \"\"\n"
                              "        impact_melee_size 1.5 \"\"\n"
                              "    }\n"
                              "}\n";

// Leaves the core unstarted, so that a test can add its own files or replace core.exec before it
// calls StartCore.
class MaterialTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        WriteStartableData();
        // Some tests compare the whole log or expect it to be empty, so it must hold nothing from
        // before the test.
        DeviceLog().clear();
    }
    CAIMaterialMgr* Materials() { return m_engine->GetMaterialMgr(); }
};

TEST_F(MaterialTest, FieldsComeFromTheBlockAndDecalsWaitForTheDevice)
{
    // The second name is quoted because it contains a space. The last block is empty, to show
    // which values a material has when its keys are missing.
    Write("DATA/MATERIALS/surfaces.mdef",
          std::string(kConcrete) + "\"Bare Metal\" { reflect_bullets 1 \"\" }\nempty\n{\n}\n");
    // A file with nothing but a comment still counts as loaded: the summary says two files, while
    // all three materials come from the first.
    Write("DATA/MATERIALS/nothing.mdef", "// no entries\n");
    ASSERT_EQ(StartCore(), 1);
    EXPECT_EQ(LogWith("material definition file"),
              std::vector<std::string>{"2 material definition file(s) loaded, 0 error(s)"});
    ASSERT_EQ(Materials()->GetMaterialCount(), 3);

    CAIMaterial* concrete = Materials()->FindMaterial("CONCRETE");
    ASSERT_NE(concrete, nullptr) << "letter case is ignored";
    EXPECT_STREQ(concrete->m_name.GetText(), "concrete");
    EXPECT_STREQ(concrete->m_particle_fx, "impact_dust");
    EXPECT_STREQ(concrete->m_sound, "impact_concrete");
    EXPECT_STREQ(concrete->m_footstep_snd, "step_concrete");
    // 0.5 and 0.25 are exact in binary, so these floats can be compared without a tolerance.
    EXPECT_EQ(concrete->m_footstep_volume_scale, 0.5f);
    EXPECT_EQ(concrete->m_footstep_volume_bias, 0.25f);
    EXPECT_STREQ(concrete->m_phys_snd_class_soft, "concrete_soft");
    EXPECT_STREQ(concrete->m_phys_snd_class_hard, "concrete_hard");
    EXPECT_EQ(concrete->m_phys_snd_softness, 2);
    // The block says is_fragile 0, yet the flag is set: the presence of the key decides, not its
    // value.
    EXPECT_TRUE(concrete->IsFragile());
    EXPECT_FALSE(concrete->ReflectsBullets());
    // Starts at a value that no decal here uses, so the 0.0 checked below proves that the call
    // writes the size even when it has no handle to return.
    float size = -1.0f;
    EXPECT_EQ(concrete->GetImpactDecal(CAIMaterial::DECAL_BULLET, &size), 0u) << "no render device yet";
    EXPECT_EQ(size, 0.0f);
    EXPECT_TRUE(DeviceLog().empty());

    CAIMaterial* metal = Materials()->FindMaterial("bare metal");
    ASSERT_NE(metal, nullptr);
    EXPECT_TRUE(metal->ReflectsBullets());
    CAIMaterial* empty = Materials()->FindMaterial("Empty");
    ASSERT_NE(empty, nullptr);
    // A missing sound is a null pointer, not an empty text.
    EXPECT_EQ(empty->m_sound, nullptr);
    // A missing scale counts as 1, unlike the softness, which falls back to 0.
    EXPECT_EQ(empty->m_footstep_volume_scale, 1.0f);
    EXPECT_EQ(empty->m_phys_snd_softness, 0) << "a missing softness counts as soft";
    EXPECT_EQ(Materials()->FindMaterial("wood"), nullptr);

    // The device appears: the decals of the block load, the material without "decals" gets none.
    ASSERT_EQ(m_engine->LogHWCaps(m_engine->CreateRenderDevice()), 1);
    // The material pointer was taken before the device existed and is still good: the device's
    // arrival fills in the decals of the same object.
    const uint32_t bullet = concrete->GetImpactDecal(CAIMaterial::DECAL_BULLET, &size);
    EXPECT_EQ(size, 8.0f);
    const uint32_t melee = concrete->GetImpactDecal(CAIMaterial::DECAL_MELEE, &size);
    EXPECT_EQ(size, 1.5f);
    // Ties each handle to its file: the number returned must be the one the device gave for that
    // path, so two swapped decals would be noticed.
    EXPECT_THAT(DeviceLog(), testing::Contains("load DATA\\SHADERS\\DECALS\\bullet.shader -> " + std::to_string(bullet)));
    EXPECT_THAT(DeviceLog(), testing::Contains("load DATA\\SHADERS\\DECALS\\melee.shader -> " + std::to_string(melee)));
    EXPECT_EQ(metal->GetImpactDecal(CAIMaterial::DECAL_BULLET, &size), 0u);
    EXPECT_EQ(size, 0.0f);

    // A second device reload gives the old decal handles back first; shutdown releases them.
    DeviceLog().clear();
    Materials()->ReloadDecals();
    // Both releases have to come before the first load. The handles saved in bullet and melee are
    // stale from here on.
    EXPECT_TRUE(InOrder(DeviceLog(), {"release " + std::to_string(bullet), "release " + std::to_string(melee),
                                      "load DATA\\SHADERS\\DECALS\\bullet.shader"}));
    DeviceLog().clear();
    m_engine->Done();
    // The prefix also matches "release texture", so the sum is 23 shaders, 1 texture and 2 decals,
    // 26 lines. The handles given back by the reload are not among them, because the log was
    // cleared after it.
    EXPECT_EQ(std::count_if(DeviceLog().begin(), DeviceLog().end(),
                            [](const std::string& line) { return line.rfind("release ", 0) == 0; }),
              23 + 1 + 2) << "debug shaders, the white texture and the two decals";
}

// Names are compared without letter case and across files: stone is defined three times, and the
// last text read, "third", wins. The messages are expected in the order a to d, so the files must
// be read in that order.
TEST_F(MaterialTest, RedefinitionKeepsTheLaterAndErrorsKeepTheEarlier)
{
    Write("DATA/MATERIALS/a.mdef", "stone { sound \"first\" \"\" }\nstone { sound \"second\" \"\" }\n");
    Write("DATA/MATERIALS/b.mdef", "Stone { sound \"third\" \"\" }\n");
    Write("DATA/MATERIALS/c.mdef", "kept { sound \"k\" \"\" }\n{ }\nnever { }\n");
    // The entry in broken lacks its third item, the comment string, so the closing brace arrives
    // where a string is due.
    Write("DATA/MATERIALS/d.mdef", "lost { sound \"x\" \"\" }\nbroken { sound \"no comment\" }\n");
    ASSERT_EQ(StartCore(), 1);
    const std::vector<std::string> errors = LogTexts(kColourError);
    // A syntax error gives two messages, one for the place and one for the file. The text expected
    // for d.mdef stops short of the line number.
    EXPECT_TRUE(InOrder(errors, {
                                    "CBaseObject: redefinition of material \"stone\" in DATA\\MATERIALS\\a.mdef on line 2",
                                    "CBaseObject: redefinition of material \"Stone\" in DATA\\MATERIALS\\b.mdef on line 1",
                                    "CBaseObject: syntax error in \"DATA\\MATERIALS\\c.mdef\" on 2",
                                    "CBaseObject : error processing \"DATA\\MATERIALS\\c.mdef\"",
                                    "Syntax error in \"DATA\\MATERIALS\\d.mdef\" on line",
                                    "CBaseObject : error processing \"DATA\\MATERIALS\\d.mdef\"",
                                }));
    // All four files count as loaded, even the two that end in a syntax error. The 2 is not the
    // number of error lines, as six of those are expected above.
    EXPECT_EQ(LogWith("material definition file"),
              std::vector<std::string>{"4 material definition file(s) loaded, 2 error(s)"});
    ASSERT_NE(Materials()->FindMaterial("stone"), nullptr);
    EXPECT_STREQ(Materials()->FindMaterial("stone")->m_sound, "third");
    EXPECT_NE(Materials()->FindMaterial("kept"), nullptr) << "materials read before the failure stay";
    EXPECT_NE(Materials()->FindMaterial("lost"), nullptr);
    EXPECT_EQ(Materials()->FindMaterial("never"), nullptr);
    EXPECT_EQ(Materials()->FindMaterial("broken"), nullptr);
}

TEST_F(MaterialTest, VerboseNamesEveryMaterialAndNoFolderLoadsNothing)
{
    // Replaces the core.exec that SetUp wrote, which has to happen before the core starts and
    // reads it.
    Write("core.exec", CoreExec("", " int verbose = 1;\n"));
    ASSERT_EQ(StartCore(), 1);
    EXPECT_EQ(LogWith("material"), std::vector<std::string>{"0 material definition file(s) loaded, 0 error(s)"})
        << "no material folder lists no file";
    EXPECT_EQ(Materials()->GetMaterialCount(), 0);

    // The folder appears only after the start, so Load is called by hand. It can run again on a
    // started core and picks up the new file.
    Write("DATA/MATERIALS/one.mdef", "glass { is_fragile 1 \"\" }\n");
    EXPECT_EQ(Materials()->Load(), 1);
    EXPECT_EQ(LogWith("ai-material"), std::vector<std::string>{"Loading ai-material \"glass\""});
}

TEST_F(MaterialTest, DebugShadersLoadByIndexWithTheDeviceAndGoAtShutdown)
{
    ASSERT_EQ(StartCore(), 1);
    // Until there is a device the getters answer with null or 0, and no request is sent out, which
    // the empty log confirms.
    EXPECT_EQ(m_engine->GetDebugShader(0), nullptr);
    EXPECT_EQ(m_engine->LoadShader("DATA\\SHADERS\\x.shader"), 0u) << "no device: no shader";
    EXPECT_EQ(m_engine->GetShaderCache(), nullptr);
    EXPECT_TRUE(DeviceLog().empty());

    ASSERT_EQ(m_engine->LogHWCaps(m_engine->CreateRenderDevice()), 1);
    std::vector<std::string> expected;
    // The order matters: the place in this list is the index that GetDebugShader takes. For
    // example, lod2 is index 4 and gets handle 5.
    const char* const names[] = {"ai_dont_block_lof", "ai_dont_block_los", "lod0", "lod1", "lod2", "lod3",
                                 "physobj_world", "physobj_animbody", "physobj_rigidbody", "physobj_sobstacle",
                                 "physobj_ragdoll", "physobj_car", "wireframe", "color_red", "color_green",
                                 "color_blue", "color_cyan", "color_magenta", "color_yellow", "color_white",
                                 "color_black", "DECALS\\decal_blood1", "DECALS\\decal_blood2"};
    // The test device numbers what it loads from 1, so the 23 shaders take 1 to 23 and the white
    // texture, loaded last, takes 24.
    for (int i = 0; i < CEngineCore::kDebugShaderCount; ++i)
        expected.push_back(std::string("load DATA\\SHADERS\\") + names[i] + ".shader -> " + std::to_string(i + 1));
    expected.push_back("texture DATA\\TEXTURES\\white.tga flags 8 -> 24");
    EXPECT_EQ(DeviceLog(), expected);
    for (int i = 0; i < CEngineCore::kDebugShaderCount; ++i) {
        EXPECT_EQ(m_engine->GetDebugShaderHandle(i), uint32_t(i + 1));
        EXPECT_EQ(m_engine->GetDebugShader(i), m_engine->GetShaderFromHandle(uint32_t(i + 1)));
        EXPECT_NE(m_engine->GetDebugShader(i), nullptr);
    }
    // One past the last index gives null instead of reading beyond the table.
    EXPECT_EQ(m_engine->GetDebugShader(CEngineCore::kDebugShaderCount), nullptr);
    EXPECT_EQ(m_engine->GetWhiteTexture(), 24u);

    DeviceLog().clear();
    m_engine->Done();
    // This test defines no materials, so there are no decals to release: 23 shaders and one
    // texture make 24 lines.
    ASSERT_EQ(DeviceLog().size(), 24u);
    EXPECT_EQ(DeviceLog().front(), "release 1");
    EXPECT_EQ(DeviceLog().back(), "release texture 24");
    // The engine object outlives Done, and its handles go back to 0 so that a released one is not
    // handed out.
    EXPECT_EQ(m_engine->GetDebugShaderHandle(0), 0u);
}

} // namespace
} // namespace core_test
