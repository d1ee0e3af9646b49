// The sound occlusion cache against a fake scene of walls, and occlusion on
// the OpenAL back-end's software path.
#include "openal_fixture.h"

#include "foundation/object/scene_object_refs.h"
#include "platform/eax/eax.h"
#include "sound/occlusion/sound_occl_cache.h"
#include "sound/sound_imports.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace sound_test;

// A scene object that blocks every line while it stands.
class CFakeWall : public CBaseObject {
public:
    // Lets the cache remember the wall as its last blocker through a reference that shows when the
    // wall has been destroyed.
    const CObjReferenceable* GetSceneObjectRef() const override { return &m_ref; }
    bool m_standing = true;

private:
    CObjReferenceable m_ref{g_scene_object_family, 64, this};
};

// The scene's line queries over a list of walls, counting what is asked.
class CFakeLineQuery : public ISoundLineQuery {
public:
    // Installs itself as the line query in use and removes itself on destruction, so only one of
    // these should exist at a time.
    CFakeLineQuery() { SetSoundLineQuery(this); }
    ~CFakeLineQuery() override { SetSoundLineQuery(nullptr); }

    // Answers for one remembered blocker. The cast relies on the object having come from
    // FirstBlocker, which hands out nothing but CFakeWall objects.
    int ObjectBlocksLine(CBaseObject* object, const t_line& line) override
    {
        ++m_object_tests;
        Check(line);
        return static_cast<CFakeWall*>(object)->m_standing;
    }
    // Ignores the scene object and the geometry: the first standing wall blocks any line, and null
    // means the line is clear.
    CBaseObject* FirstBlocker(CBaseObject*, const t_line& line) override
    {
        ++m_scene_tests;
        Check(line);
        for (const auto& wall : m_walls) {
            if (wall->m_standing)
                return wall.get();
        }
        return nullptr;
    }

    std::vector<std::unique_ptr<CFakeWall>> m_walls;
    int m_object_tests = 0;
    int m_scene_tests = 0;
    Vec3 m_last_from;

private:
    // Both kinds of query pass through here, so each line must carry the same mask and flag. The
    // start point is kept to show that lines begin at the listener.
    void Check(const t_line& line)
    {
        EXPECT_EQ(line.mask, 0x810025u);
        EXPECT_EQ(line.flag, 0x80000u);
        m_last_from = line.from;
    }
};

// m_query is declared before m_cache, so the line query is installed before the cache is built and
// is still there when the cache is destroyed.
class SoundOcclusion : public testing::Test {
protected:
    SoundOcclusion()
    {
        m_query.m_walls.push_back(std::make_unique<CFakeWall>());
        m_cache.SetScene(&m_scene);
        m_cache.SetListenerPosition(1.0f, 2.0f, 3.0f);
    }

    float Occlusion(uint32_t key, float clock)
    {
        // The clock is set before the lookup because re-tests and fading are both measured against
        // it.
        m_cache.SetTime(clock);
        // Minus one lies outside the results expected here, so an output left unwritten fails the
        // checks.
        float occlusion = -1.0f;
        float obstruction = -1.0f;
        EXPECT_EQ(m_cache.CalcOcclusionFactor(key, Vec3(5.0f, 5.0f, 5.0f), &occlusion, &obstruction), 1);
        EXPECT_EQ(obstruction, 0.0f);
        return occlusion;
    }

    CBaseObject m_scene;
    CFakeLineQuery m_query;
    CSndOcclCache m_cache;
};

TEST_F(SoundOcclusion, ANewSoundBehindAWallIsOccludedAtOnceAndClearsAfterTheWallGoes)
{
    // A sound seen for the first time takes the test result directly; fading applies only to later
    // changes.
    EXPECT_EQ(Occlusion(1, 10.0f), 1.0f);
    EXPECT_EQ(m_query.m_last_from.x, 1.0f);
    EXPECT_EQ(m_query.m_last_from.z, 3.0f);
    m_query.m_walls[0]->m_standing = false;
    // No re-test is due before 0.333 s (plus at most 0.1 s of jitter): still blocked.
    EXPECT_EQ(Occlusion(1, 10.3f), 1.0f);
    // Still one scene test, so the answer at 10.3 came from the cached entry and not from a new
    // query.
    EXPECT_EQ(m_query.m_scene_tests, 1);
    // Updated every 0.05 s, it falls at 2.5 per second from the re-test on and reaches 0 in 0.4 s.
    float clock = 10.3f;
    float previous = 1.0f;
    float cleared_at = -1.0f;
    // The limit of 11.5 ends the loop if the factor never reaches 0, and the assertion after it
    // then fails.
    while (clock < 11.5f && cleared_at < 0.0f) {
        clock += 0.05f;
        const float factor = Occlusion(1, clock);
        // One step may lower the factor by at most 2.5 * 0.05 = 0.125, so going from 1 to 0 takes
        // eight steps, or 0.4 s.
        EXPECT_LE(previous - factor, 2.5f * 0.05f + 1e-4f);
        if (factor == 0.0f)
            cleared_at = clock;
        previous = factor;
    }
    ASSERT_GT(cleared_at, 0.0f);
    // The earliest re-test at 10.333 plus the 0.4 s fade gives 10.733, and the latest, with full
    // jitter, gives 10.833. The 0.051 allows for one clock step and rounding.
    EXPECT_GE(cleared_at, 10.0f + 0.333f + 0.4f - 0.051f);
    EXPECT_LE(cleared_at, 10.0f + 0.433f + 0.4f + 0.051f);
}

TEST_F(SoundOcclusion, TheFactorMovesAtMostItsSpeedWhateverTheTests)
{
    float previous = Occlusion(2, 0.0f);
    for (int pass = 1; pass < 40; ++pass) {
        // The wall stands on even passes only. The 0.5 s between lookups is longer than the
        // longest re-test delay of 0.433 s, so each pass runs a new test.
        m_query.m_walls[0]->m_standing = pass % 2 == 0;
        const float factor = Occlusion(2, 0.5f * float(pass));
        EXPECT_LE(std::abs(factor - previous), 2.5f * 0.5f + 1e-4f);
        previous = factor;
    }
}

TEST_F(SoundOcclusion, TheLastBlockerIsAskedFirst)
{
    Occlusion(3, 0.0f);
    EXPECT_EQ(m_query.m_scene_tests, 1);
    // One second later a re-test is due. The remembered wall is asked on its own and still blocks,
    // so the whole scene is not searched.
    Occlusion(3, 1.0f);
    EXPECT_EQ(m_query.m_object_tests, 1);
    EXPECT_EQ(m_query.m_scene_tests, 1);
    EXPECT_EQ(m_cache.GetHintAnswerCount(), 1);
    // A blocker that went away is no hint: the scene is asked again.
    m_query.m_walls[0].reset();
    m_query.m_walls.erase(m_query.m_walls.begin());
    m_query.m_walls.push_back(std::make_unique<CFakeWall>());
    Occlusion(3, 2.0f);
    EXPECT_EQ(m_query.m_object_tests, 1);
    EXPECT_EQ(m_query.m_scene_tests, 2);
    // One scene search, one hint answer and one more scene search.
    EXPECT_EQ(m_cache.GetTestCount(), 3);
}

TEST_F(SoundOcclusion, The513thSoundEvictsTheLeastRecentlyLookedUp)
{
    for (uint32_t key = 1; key <= 512; ++key)
        Occlusion(key, 0.0f);
    // The clock stays below 0.333 s in this test, so no cached entry is due for a re-test and any
    // extra scene test means a new entry.
    Occlusion(1, 0.1f);  // key 2 is now the least recently looked up
    EXPECT_EQ(m_cache.GetUsedCount(), 512);
    const int tests = m_query.m_scene_tests;
    Occlusion(513, 0.1f);
    EXPECT_EQ(m_query.m_scene_tests, tests + 1);
    EXPECT_EQ(m_cache.GetUsedCount(), 512);
    Occlusion(1, 0.2f);  // still cached: no test
    EXPECT_EQ(m_query.m_scene_tests, tests + 1);
    Occlusion(2, 0.2f);  // evicted: tested as a new sound
    EXPECT_EQ(m_query.m_scene_tests, tests + 2);
}

TEST_F(SoundOcclusion, WithoutASceneEverySoundIsClearAndResetForgetsEverything)
{
    EXPECT_EQ(Occlusion(4, 0.0f), 1.0f);
    m_cache.Reset();
    EXPECT_EQ(m_cache.GetUsedCount(), 0);
    // Without a scene the result is clear and no line is tested, which is why the count below is
    // still 1.
    EXPECT_EQ(Occlusion(4, 0.1f), 0.0f);  // Reset forgot the scene
    EXPECT_EQ(m_query.m_scene_tests, 1);
    m_cache.SetScene(&m_scene);
    // The clock has not moved since the last lookup, so a faded value could not have risen from 0
    // to 1.
    EXPECT_EQ(Occlusion(4, 0.1f), 1.0f);  // tested again, not smoothed from the old entry
    EXPECT_EQ(m_query.m_scene_tests, 2);
    SetSoundLineQuery(nullptr);
    m_cache.Reset();
    m_cache.SetScene(&m_scene);
    EXPECT_EQ(Occlusion(5, 0.2f), 0.0f);  // no line queries: clear
    SetSoundLineQuery(&m_query);
}

class OpenALOcclusion : public SoundCoreTest {
protected:
    void SetUp() override
    {
        SoundCoreTest::SetUp();
        Write("DATA/SOUNDS/tone.wav", MakeWav(Sine(1.0f, 440.0f), 22050));
        m_query.m_walls.push_back(std::make_unique<CFakeWall>());
        // Starts down so that a test can measure the clear level first and raise the wall
        // afterwards.
        m_query.m_walls[0]->m_standing = false;
        Core()->SetScene(&m_scene);
    }
    void TearDown() override
    {
        // The core holds a pointer to m_scene, so it is cleared before the base class tears the
        // core down.
        Core()->SetScene(nullptr);
        SoundCoreTest::TearDown();
    }

    // A playing looping 3-D tone at (0, 2, 0).
    t_sound_id Tone(COpenALSoundSystem& sound)
    {
        const t_sound_id id = sound.CreateSoundEmitter("tone.wav", 0);
        const Vec3 at(0.0f, 2.0f, 0.0f);
        sound.SetSoundPosition(id, &at);
        sound.SetSoundDistances(id, 1.0f, 100.0f);
        sound.SetPlaying(id, 1, 1);
        return id;
    }

    // The sound's level once a pass has applied its occlusion (OpenAL fades a gain change in over
    // its first 2048 samples).
    float LevelOf(COpenALSoundSystem& sound, t_sound_id id)
    {
        // With the cached entry dropped, the next pass takes the wall's present state at once
        // instead of waiting for a re-test and fading towards it.
        sound.ResetOcclusionCache();
        Step(sound, 0.05f);
        const float level = Level(Render(sound, 0.1f), 0, 2048);
        EXPECT_NE(sound.FindRecord(id), nullptr);
        return level;
    }

    CBaseObject m_scene;
    CFakeLineQuery m_query;
};

TEST_F(OpenALOcclusion, WithoutEAXAnOccludedSoundIsQuieterByItsOcclusion)
{
    WriteOpenALConfig("int enable_eax = 0;\nint enable_occlusions = 1;\nfloat sw_occlusion_scale = 0.6;");
    auto sound = MakeOpenAL();
    const t_sound_id id = Tone(*sound);
    const float clear = LevelOf(*sound, id);
    // Guards the division below: a silent tone would make the ratio meaningless.
    ASSERT_GT(clear, 0.01f);
    m_query.m_walls[0]->m_standing = true;
    const float occluded = LevelOf(*sound, id);
    EXPECT_FLOAT_EQ(sound->FindRecord(id)->occlusion, 0.6f);
    // Full occlusion 1 times the scale 0.6 gives 0.6, and the gain is multiplied by 1 - 0.6 = 0.4.
    EXPECT_NEAR(occluded / clear, 0.4f, 0.01f);
}

TEST_F(OpenALOcclusion, WithEAXOcclusionGoesToTheSourceAsMillibels)
{
    WriteOpenALConfig("int enable_occlusions = 1;\nfloat eax_occlusion_scale = 0.5;");
    auto sound = MakeOpenAL();
    ASSERT_EQ(sound->IsEAXEnabled(), 1);
    sound->global_obstruction = 0.25f;
    const t_sound_id id = Tone(*sound);
    m_query.m_walls[0]->m_standing = true;
    // Called mainly for the pass it runs, which sends the occlusion to the source; the tone must
    // remain audible.
    EXPECT_GT(LevelOf(*sound, id), 0.0f);
    const int32_t channel = sound->FindChannelIdx(id);
    // The EAX properties are read from an OpenAL source, so the sound must hold a channel before
    // its source can be looked up.
    ASSERT_GE(channel, 0);
    const ALuint source = sound->GetChannel(channel).source;
    int32_t occlusion = 0;
    int32_t obstruction = 0;
    EXPECT_EQ(sound->EAXGet(&kEAX40Source, EAX_SOURCE_OCCLUSION, source, &occlusion, 4), 0);
    EXPECT_EQ(sound->EAXGet(&kEAX40Source, EAX_SOURCE_OBSTRUCTION, source, &obstruction, 4), 0);
    // Both factors are scaled by -10000 millibels: occlusion 1 * 0.5 gives -5000, and the global
    // obstruction 0.25 gives -2500.
    EXPECT_EQ(occlusion, -5000);
    EXPECT_EQ(obstruction, -2500);
}

} // namespace
