// The sound occlusion cache against a real scene: the OpenAL back-end on the
// loopback device of a started core whose current scene holds a wall; the
// scene's line queries find it only while it carries the saved flag 0x80000.
#include "../sound/openal_fixture.h"

#include "core/server/engine_core.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "support/scene/box_node.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace sound_test;

constexpr uint32_t kSoundBlockerFlag = 0x80000;

class SceneSoundOcclusion : public SoundCoreTest {
protected:
    void SetUp() override
    {
        SoundCoreTest::SetUp();
        Write("DATA/SOUNDS/tone.wav", MakeWav(Sine(1.0f, 440.0f), 22050));
        CoreConstructor make = FindCoreConstructor("scene");
        ASSERT_NE(make, nullptr);
        m_scene.reset(dynamic_cast<CScene*>(make(Core(), nullptr)));
        ASSERT_NE(m_scene, nullptr);
        // A wall across the line from the listener (the origin) to the sound at (0, 0, -10).
        m_wall = NewSceneObject<scene_support::CBoxNode>(m_scene.get());
        ASSERT_NE(m_wall, nullptr);
        m_wall->SetName("wall");
        m_wall->SetBox(Vec3(-5.0f, -5.0f, -6.0f), Vec3(5.0f, 5.0f, -5.0f));
        ASSERT_TRUE(m_scene->GetObjects()->AddObject(m_wall));
        ASSERT_EQ(m_wall->EstablishSceneLinks(), 1);
        Core()->SetScene(m_scene.get());
    }
    void TearDown() override
    {
        Core()->SetScene(nullptr);
        m_scene.reset();
        SoundCoreTest::TearDown();
    }

    // The level of a looping tone at the position once a pass has applied its occlusion (OpenAL
    // fades a gain change in over its first 2048 samples).
    float LevelAt(COpenALSoundSystem& sound, const Vec3& at)
    {
        const t_sound_id id = sound.CreateSoundEmitter("tone.wav", 0);
        sound.SetSoundPosition(id, &at);
        sound.SetSoundDistances(id, 1.0f, 100.0f);
        sound.SetPlaying(id, 1, 1);
        sound.ResetOcclusionCache();
        Step(sound, 0.05f);
        const std::vector<float> mixed = Render(sound, 0.1f);
        sound.ReleaseSound(id);
        return Level(mixed, 0, 2048) + Level(mixed, 1, 2048);
    }

    std::unique_ptr<CScene> m_scene;
    scene_support::CBoxNode* m_wall = nullptr;
};

TEST_F(SceneSoundOcclusion, ASoundBehindAFlaggedWallIsQuieterThanOneInTheOpen)
{
    WriteOpenALConfig("int enable_eax = 0;\nint enable_occlusions = 1;\nfloat sw_occlusion_scale = 0.6;");
    auto sound = MakeOpenAL();
    const Vec3 behind(0.0f, 0.0f, -10.0f);
    const Vec3 open(0.0f, 0.0f, 10.0f);
    const float unflagged = LevelAt(*sound, behind);
    const float in_the_open = LevelAt(*sound, open);
    ASSERT_GT(unflagged, 0.01f);
    ASSERT_GT(in_the_open, 0.01f);
    m_wall->SetSysFlags(m_wall->GetSysFlags() | kSoundBlockerFlag);
    const float occluded = LevelAt(*sound, behind);
    EXPECT_LT(occluded, in_the_open);
    // The same place without the flag is the reference: the occlusion scale 0.6 leaves 0.4.
    EXPECT_NEAR(occluded / unflagged, 0.4f, 0.01f);
    EXPECT_NEAR(LevelAt(*sound, open) / in_the_open, 1.0f, 0.01f) << "nothing stands in the open";
    EXPECT_GT(m_wall->m_ray_picks, 0);
}

}  // namespace
