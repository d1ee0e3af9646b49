// The silent back-end: its answer to every operation, its one shared
// emitter, the fixed sound id, and a music system that its tick leaves alone.
#include "sound_fixture.h"

#include "foundation/math/matrix44.h"

#include <gmock/gmock.h>

#include <functional>

namespace sound_test {
namespace {

// Runs the plain silent back-end with a counting music system and one shader definition, "hit",
// which the one-shot test plays by name.
class NullSoundTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        Write("DATA/SOUNDS/test.vsnd_def", "hit { wave a.wav snd_3d max_dist 5 }\n");
        // Must come before MakeSound: the back-end's music system is made through this factory,
        // and the tick test casts it to CTestMusicSystem to read its counter.
        Core().ReplaceFactory("music_system", [] { return new CTestMusicSystem; });
        m_sound = &MakeSound<CNULLSoundSystem>();
    }
    CNULLSoundSystem* m_sound = nullptr;
};

TEST_F(NullSoundTest, EveryOperationAnswersAsTheSilentBackEnd)
{
    CNULLSoundSystem& s = *m_sound;
    const Vec3 v{1.0f, 2.0f, 3.0f};
    Matrix44 world;
    // No sound was created under this id. The silent back-end answers the same for an id it never
    // gave out.
    const t_sound_id id = 1234;
    // The calls all return double so that integers, floats and ids fit one table. A double holds
    // any 32-bit value exactly, so even 0xFACEFACE compares without rounding.
    const std::pair<const char*, std::function<double()>> answers[] = {
        {"Tick", [&] { return s.Tick(1.0f, 0.1f); }},
        {"Update", [&] { return s.Update(); }},
        {"SetVolume", [&] { return s.SetVolume(0.5f); }},
        {"SetVoicesVolume", [&] { return s.SetVoicesVolume(0.5f); }},
        {"SetEnviVolume", [&] { return s.SetEnviVolume(0.5f); }},
        {"SetListener", [&] { return s.SetListener(&world); }},
        {"SetPlaying", [&] { return s.SetPlaying(id, 1, 1); }},
        {"SetSoundPosition", [&] { return s.SetSoundPosition(id, &v); }},
        {"SetSoundOrientation", [&] { return s.SetSoundOrientation(id, &v, &v); }},
        {"SetSoundPitch", [&] { return s.SetSoundPitch(id, 2.0f); }},
        {"SetSoundCone", [&] { return s.SetSoundCone(id, 1.0f, 2.0f, 0.5f); }},
        {"RewindSound", [&] { return s.RewindSound(id); }},
        {"PrecacheSound", [&] { return s.PrecacheSound("a.wav"); }},
        {"MuteSounds", [&] { return s.MuteSounds(1); }},
        {"GetMemSize", [&] { return s.GetMemSize() - int32_t(sizeof(CNULLSoundSystem)); }},
        {"GetSampleMemSize", [&] { return s.GetSampleMemSize(); }},
        {"GetPlayingSoundCount", [&] { return s.GetPlayingSoundCount(); }},
        {"SetGlobalPitch", [&] { return s.SetGlobalPitch(2.0f); }},
        {"IsSoundPlaying", [&] { return s.IsSoundPlaying(id); }},
        {"GetOneShotCount", [&] { return s.GetOneShotCount(); }},
        {"IsNullSystem", [&] { return s.IsNullSystem(); }},
        {"IsMuted", [&] { return s.IsMuted(); }},
        {"GetVolume", [&] { return s.GetVolume(); }},
        {"GetVoicesVolume", [&] { return s.GetVoicesVolume(); }},
        {"GetEnviVolume", [&] { return s.GetEnviVolume(); }},
        {"GetSoundLevel", [&] { return s.GetSoundLevel(id); }},
        {"GetSoundDuration", [&] { return s.GetSoundDuration(id); }},
        {"GetGlobalPitch", [&] { return s.GetGlobalPitch(); }},
        {"GetSoundPitch", [&] { return s.GetSoundPitch(id); }},
        {"ReverbOn", [&] { return s.ReverbOn(); }},
        {"SetReverbPreset", [&] { return s.SetReverbPreset("hall", 1.0f, 2.0f); }},
        {"GetCacheMemSize", [&] { return s.GetCacheMemSize(); }},
        {"GetCacheCount", [&] { return s.GetCacheCount(); }},
        {"ReservedQuery0", [&] { return s.ReservedQuery0(5); }},
        {"ReservedQuery1", [&] { return s.ReservedQuery1(5); }},
        {"GetUserData", [&] { return s.GetUserData(); }},
        {"GetSoundPath", [&] { return s.GetSoundPath("a.wav").size(); }},
        {"CreateSoundEmitter", [&] { return s.CreateSoundEmitter("a.wav", SND_3D); }},
        {"CreateSoundEmitter2D", [&] { return s.CreateSoundEmitter2D("DATA\\SOUNDS\\missing.ogg", SND_STREAMING); }},
    };
    // Matched to the calls by position, twenty in the first row and nineteen in the second, so a
    // new call needs its value at the same place. SetGlobalPitch is the setter that answers 0
    // among those that answer 1.
    const double expected[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0,
                               1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0xFACEFACE, 0xFACEFACE};
    // Catches a call or a value added on one side only, at compile time.
    static_assert(std::size(expected) == std::size(answers));
    // The calls run in table order, so the getters come after their setters and still give the
    // fixed answers: the volume reads 0 after SetVolume(0.5f), and the global pitch reads 1 after
    // SetGlobalPitch(2.0f).
    for (size_t i = 0; i < std::size(answers); ++i)
        EXPECT_EQ(answers[i].second(), expected[i]) << answers[i].first;

    // The -1 start values show that the call really writes its outputs: both angles become 0 and
    // the outer gain 1.
    float inner = -1.0f, outer = -1.0f, gain = -1.0f;
    EXPECT_EQ(s.GetSoundCone(id, &inner, &outer, &gain), 1);
    EXPECT_EQ(inner, 0.0f);
    EXPECT_EQ(outer, 0.0f);
    EXPECT_EQ(gain, 1.0f);
    float x = -1.0f, y = -1.0f, z = -1.0f;
    s.GetListenerPosition(&x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    EXPECT_EQ(x, 0.0f);
    // The operations without an answer do nothing.
    s.ReleaseOneShots();
    // These return nothing to compare, so the check is that they run, even with an unknown id or a
    // null argument, and leave the error log empty.
    s.ReleaseSound(id);
    s.SetSoundDistances(id, 1.0f, 2.0f);
    s.SetSoundVolume(id, 1.0f);
    s.SetSoundPriority(id, 1.0f);
    s.SetSoundRolloff(id, 1.0f);
    s.DrawHearableSounds(0, 0, nullptr);
    s.ResetOcclusionCache();
    s.EnableEAX();
    s.DisableEAX();
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(NullSoundTest, OneShotsShareTheEmbeddedEmitterThatKeepsEveryBaseAnswer)
{
    const Vec3 v{1.0f, 2.0f, 3.0f};
    float duration = -1.0f;
    CSoundEmitter* first = m_sound->PlayOneShot3D("a.wav", SND_3D, &v, 1.0f, 10.0f, 0.5f, 1.0f, &duration, nullptr, 1, 0);
    ASSERT_NE(first, nullptr);
    // Another wave, other flags and the 2-D call all yield the same pointer. A caller therefore
    // cannot tell two one-shots of this back-end apart by their emitter.
    EXPECT_EQ(m_sound->PlayOneShot3D("b.wav", SND_3D, &v, 1.0f, 10.0f, 0.5f, 1.0f, nullptr, nullptr, 1, 1), first);
    EXPECT_EQ(m_sound->PlayOneShot2D("c.wav", SND_2D, 1.0f, nullptr, 0), first);
    CTestPosition position;
    EXPECT_EQ(m_sound->PlaySoundShader("hit", &position, nullptr, 1.0f, 0.0f, 0, nullptr), first)
        << "a known 3-D shader with a position source and no listener";
    // The shader name is still looked up: an unknown one gives nullptr, not the shared emitter, so
    // callers have to handle null here too.
    EXPECT_EQ(m_sound->PlaySoundShader("unknown", &position, nullptr, 1.0f, 0.0f, 0, nullptr), nullptr);

    const std::pair<const char*, std::function<int()>> emitter_answers[] = {
        {"SetPosition", [&] { return first->SetPosition(&v); }},
        {"SetOrientation", [&] { return first->SetOrientation(&v, &v); }},
        {"SetCone", [&] { return first->SetCone(1.0f, 2.0f, 0.5f); }},
        {"SetVolume", [&] { return first->SetVolume(0.5f); }},
        {"SetPitch", [&] { return first->SetPitch(2.0f); }},
        {"Play", [&] { return first->Play(1); }},
        {"Stop", [&] { return first->Stop(); }},
        {"StopAndRelease", [&] { return first->StopAndRelease(); }},
    };
    // Runs StopAndRelease last. The calls after the loop use the same pointer, which holds only
    // because the emitter is part of the sound system and is not deleted by its own release.
    for (const auto& [name, run] : emitter_answers)
        EXPECT_EQ(run(), 1) << name;
    EXPECT_EQ(first->GetDuration(), 0.0f);
    EXPECT_EQ(first->GetOwner(), nullptr);
    // The shared emitter carries sound id 0, not the fixed 0xFACEFACE that the create calls hand
    // out.
    EXPECT_EQ(first->GetSoundId(), 0u);
    first->SetStartOffset(1.0f);
    EXPECT_EQ(m_sound->PlayOneShot2D("c.wav", SND_2D, 1.0f, nullptr, 0), first) << "still there after StopAndRelease";
}

TEST_F(NullSoundTest, ItsTickLeavesTheMusicSystemAlone)
{
    auto* music = dynamic_cast<CTestMusicSystem*>(m_sound->GetMusicSystem());
    ASSERT_NE(music, nullptr);
    // Tick still answers 1, so its result does not tell a caller that the music was skipped; only
    // the counter does.
    EXPECT_EQ(m_sound->Tick(1.0f, 0.1f), 1);
    EXPECT_EQ(m_sound->Tick(1.1f, 0.1f), 1);
    EXPECT_EQ(music->m_updates, 0);
}

TEST_F(NullSoundTest, TheCoreMakesItByFactoryAndItsInitLogs)
{
    std::unique_ptr<CFactoryObject> made(Core().CreateObject("soundsys_null"));
    // The factory hands out a CFactoryObject, so the sound interface is reached by way of
    // CBaseObject. The pointer is borrowed, and made stays the owner.
    auto* sound = QueryCoreIface<CSoundSystemIface>(dynamic_cast<CBaseObject*>(made.get()));
    ASSERT_NE(sound, nullptr);
    // Creating the object may log as well; clearing the lines here leaves only what Init writes.
    TakeLines();
    EXPECT_EQ(sound->Init(), 1);
    // The line is read from the colour log, the channel named in the call, and must be the only
    // one there.
    EXPECT_EQ(TakeLines(kColourLog), "NULL sound system initialized\n");
    EXPECT_STREQ(made->GetRTTI()->GetName(), "CNULLSoundSystem");
}

} // namespace
} // namespace sound_test
