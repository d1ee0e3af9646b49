// The look controllers: the scene-parameter accessors on the owning scene's
// settings and atmosphere, a track that drives them, and a post-process track
// that writes a variable of the core whatever scene owns the controller.
#include "cine_fixture.h"
#include "support/cinematics/recording_sound.h"

#include "cinematics/controllers/ctrl_scene_params.h"
#include "core/attribute/attr_set.h"
#include "support/core/dotted_path.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/graph/scene.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <string>

namespace cine_test {
namespace {

// The fixture holds one CAnimatableSceneParams on the world's scene. Tests write through the core
// or through a track, then look at the scene's settings and water block directly, so a write that
// only the controller remembers would fail.
class SceneParamsTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        // The definitions go in before the controller is constructed. The track test below then
        // finds "sun_intensity" on it by name.
        ASSERT_TRUE(DefineShipped());
        m_ctrl = std::make_unique<CAnimatableSceneParams>(&m_world->Scene());
    }
    void TearDown() override
    {
        // The controller was given a pointer to the world's scene, so it goes before the base
        // fixture is taken down.
        m_ctrl.reset();
        CineTest::TearDown();
    }
    CAttributeSet& Settings() { return *m_world->Scene().GetSettings(); }
    // Every scene value a member could reach, as text.
    std::string Snapshot()
    {
        // Two snapshots are compared as strings. std::to_string prints six decimals (0.25 becomes
        // "0.250000"), so a smaller change would not show.
        const t_scene_water& w = m_world->Scene().GetWater();
        std::string text;
        for (const char* path : {"Environment\\Sun intensity", "Environment\\Default sun dir-x",
                                 "Environment\\Default sun dir-y", "Environment\\Default sun dir-z"})
            text += std::to_string(Settings().GetFloat(path)) + " ";
        for (const char* path : {"Environment\\Default sun color", "Environment\\Specular color"})
            text += std::to_string(Settings().GetColor(path)) + " ";
        for (float f : {w.m_amb_occl_scale, w.m_amb_occl_bias, w.m_atmosphere_sun_intensity,
                        w.m_atmosphere_sun_rayleigh_scattering, w.m_atmosphere_mie_scattering,
                        w.m_atmosphere_mie_scattering_dir, w.m_atmosphere_in_scattering, w.m_deep_water_dist_scale})
            text += std::to_string(f) + " ";
        return text + std::to_string(w.m_water_shallow_color) + " " + std::to_string(w.m_water_deep_color);
    }

    std::unique_ptr<CAnimatableSceneParams> m_ctrl;
};

TEST_F(SceneParamsTest, EachMemberReachesItsSceneValueAndRefusesOtherItems)
{
    // Unscoped on purpose of the streaming below: a failure message prints the item kind as 0, 1
    // or 2.
    enum EItem { kFloat, kInt, kBool };
    struct t_case {
        const char* member;
        EItem item;
        // Also carries the integer cases. 0x112233 is 1122867, below 2^24, so a float holds it
        // exactly and the cast back to int32_t loses nothing.
        float number;
        int written;
    } const cases[] = {
        {"sun_dirx", kFloat, 0.5f, 0},           {"sun_dirz", kFloat, 0.5f, 0},
        {"sun_intensity", kInt, 3.0f, 1},        {"sun_intensity", kFloat, 2.5f, 1},
        {"sun_color", kFloat, 1.0f, 0},          {"sun_color", kInt, float(0x112233), 1},
        {"sun_color_specular", kBool, 1.0f, 1},  {"amb_occl_bias", kFloat, 0.25f, 1},
        {"atm_mie_dir", kInt, 2.0f, 1},          {"atm_inscatter", kFloat, 0.75f, 1},
        {"water_deep_color", kInt, 5.0f, 0},     {"water_deep_dist_scl", kFloat, 5.0f, 0},
    };
    CEngineCore& core = m_world->Core();
    for (const t_case& c : cases) {
        // Taken anew for each row, because the scene is not reset between rows and earlier
        // accepted writes stay in it.
        const std::string before = Snapshot();
        CDottedPath path(c.member);
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        if (c.item == kFloat)
            value.SetFloat(0, c.number);
        else if (c.item == kInt)
            value.SetInt(0, int32_t(c.number));
        else
            value.SetBool(0, c.number != 0.0f);
        // The path is a bare member name; the controller passed as the third argument is the
        // object it belongs to.
        EXPECT_EQ(core.WriteCVarValue(*path, value, m_ctrl.get()), c.written) << c.member << " " << c.item;
        if (!c.written) {
            EXPECT_EQ(Snapshot(), before) << c.member << ": the scene is as it was";
            continue;
        }
        // A separate item for the read, so the written value cannot pass for the answer.
        CNTuple::t_item read_item;
        CNTuple read(&read_item, 1);
        ASSERT_EQ(core.ReadCVarValue(*path, read, m_ctrl.get()), 1) << c.member;
        float number = -1.0f;
        int32_t packed = -1;
        // The tag is checked too, so only a real float item is compared as a float. Anything else
        // must read as the same integer: the int 3 written to sun_intensity passes as 3.0 or as 3.
        if (read.GetFloat(0, &number) && read_item.tag == CNTuple::TAG_FLOAT)
            EXPECT_FLOAT_EQ(number, c.number) << c.member;
        else
            EXPECT_TRUE(read.GetInt(0, &packed) && packed == int32_t(c.number)) << c.member;
    }
    // The rows add up: sun_intensity took 3 and then 2.5, so the last accepted write is what
    // remains.
    EXPECT_FLOAT_EQ(Settings().GetFloat("Environment\\Sun intensity"), 2.5f);
    EXPECT_EQ(Settings().GetColor("Environment\\Default sun color"), 0x112233u);
    // The bool true was accepted for a colour and is stored as the packed value 1.
    EXPECT_EQ(Settings().GetColor("Environment\\Specular color"), 1u);
    EXPECT_FLOAT_EQ(m_world->Scene().GetWater().m_atmosphere_mie_scattering_dir, 2.0f);
    EXPECT_FLOAT_EQ(m_world->Scene().GetWater().m_amb_occl_bias, 0.25f);
}

TEST_F(SceneParamsTest, ATrackDrivesTheSceneAsTheSequencePlays)
{
    ASSERT_TRUE(SetKey(*m_ctrl, "sun_intensity", 0.0f, 1.0f));
    ASSERT_TRUE(SetKey(*m_ctrl, "sun_intensity", 1.0f, 3.0f));
    // Halfway, a float track's factor is 0.5 / 1.00001, so the value is about 1 + 2 * 0.499995 =
    // 1.99999, which the tolerance of 1e-4 allows.
    m_ctrl->UpdateAtTime(0.5f);
    EXPECT_NEAR(Settings().GetFloat("Environment\\Sun intensity"), 2.0f, 1e-4f);
}

// Post-process tracks of a definition of the test's own (the shipped one names renderer variables).
class PostProcessTest : public CineTest {};

TEST_F(PostProcessTest, ATrackWritesTheCoresVariableWhateverSceneOwnsTheController)
{
    ASSERT_TRUE(m_world->Define("anim_ctrl_postprocess_fx\n{\n    annotations { animation_controller 1 \"\" }\n"
                                "    properties\n    {\n        { property_id \"test\" \"\" property_animatable "
                                "\"animatable_param_bool\" \"\" property_ui_widget \"ui_checkbox\" \"\" "
                                "property_ntuple \"sndsys.enable_test\" \"\" }\n    }\n}\n"));
    // Declared before the controller, so it is destroyed after it. The variable
    // "sndsys.enable_test" is seen through its enable_test member.
    cine_support::CRecordingSoundSystem sound(&m_world->Core());
    m_world->Core().UseSoundSystem(&sound);
    CAnimatablePostprocessFX ctrl(&m_world->Scene());
    ASSERT_EQ(ctrl.GetParamCount(), 1) << TakeErrors();
    // The key value is passed as a bool, since a bool track refuses an int item.
    ASSERT_TRUE(SetKey(ctrl, "test", 0.0f, true));
    ctrl.UpdateAtTime(0.0f);
    EXPECT_EQ(sound.enable_test, 1);
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    // Reads parameter 0 back through its variable rather than from the track, so it confirms what
    // the update wrote.
    ASSERT_EQ(ctrl.ReadParamCVar(0, value), 1);
    int32_t read = 0;
    EXPECT_TRUE(value.GetInt(0, &read) && read == 1);
    // The core must let go of the local sound system before it leaves scope. The template argument
    // is spelled out because nullptr gives no type to deduce.
    m_world->Core().UseSoundSystem<cine_support::CRecordingSoundSystem>(nullptr);
}

}  // namespace
}  // namespace cine_test
