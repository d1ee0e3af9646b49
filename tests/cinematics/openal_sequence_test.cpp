// A sequence with a sound-effect controller over the OpenAL back-end (OpenAL
// Soft's loopback device, mixed into memory on a clock the test moves): the
// demo's generated alert starts at its key and its one-shot is freed when the
// sound has played out.
#include "cine_fixture.h"

#include "cinematics/sequence/anim_seq_mgr.h"
#include "cinematics/sequence/anim_sequence.h"
#include "cinematics/sound/ctrl_play_snd.h"
#include "scene/graph/scene_factory.h"
#include "sound/openal/openal_sound_system.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace cine_test {
namespace {

class OpenALSequenceTest : public CineTest {};

TEST_F(OpenALSequenceTest, TheDemoAlertStartsAtItsKeyAndItsOneShotEndsWithIt)
{
    ASSERT_TRUE(DefineShipped());
    const std::filesystem::path wave = m_world->Folder() + "/DATA/SOUNDS/FX/alert.wav";
    std::filesystem::create_directories(wave.parent_path());
    std::filesystem::copy_file(std::string(CORVANE_DEMO_DIR) + "/DATA/SOUNDS/FX/alert.wav", wave);
    RegisterSceneClassFactory<CAnimationSeqMgr>(&m_world->Scene());

    double now = 100.0;
    COpenALSoundSystem sound(&m_world->Core());
    sound.UseLoopback(44100);
    sound.SetTimeSource([&now] { return now; });
    ASSERT_EQ(sound.Init(), 1) << TakeErrors();
    sound.Tick(-1.0f, -1.0f);
    m_world->Core().UseSoundSystem(&sound);

    {
        CAnimationSequence sequence(&m_world->Scene());
        auto* effects = new CAnimCtrlPlaySnd(&m_world->Scene());
        ASSERT_TRUE(SetKey(*effects, "Sound 0", 0.1f, "FX\\alert.wav"));
        sequence.AddController(effects);
        sequence.Play();
        sequence.SetTime(0.0f);
        EXPECT_EQ(sound.GetOneShotCount(), 0);
        sequence.SetTime(0.2f);
        ASSERT_EQ(sound.GetOneShotCount(), 1) << TakeErrors();
        ASSERT_NE(effects->GetChannelEmitter(0), nullptr);

        // Mix a tenth of a second at a time until the sound played out (at most ten seconds).
        std::vector<float> mixed(4410 * 2);
        for (int step = 0; step < 100 && sound.GetOneShotCount() > 0; ++step) {
            ASSERT_EQ(sound.RenderLoopback(mixed.data(), 4410), 1);
            now += 0.1;
            sound.Tick(-1.0f, -1.0f);
            sound.Update();
        }
        EXPECT_EQ(sound.GetOneShotCount(), 0);
        EXPECT_EQ(effects->GetChannelEmitter(0), nullptr) << "the freed one-shot no longer resolves";
        sequence.SetTime(0.3f);
    }
    m_world->Core().UseSoundSystem<COpenALSoundSystem>(nullptr);
}

}  // namespace
}  // namespace cine_test
