// The AI soundscape with fake listeners, scene sounds and obstruction: loudness by distance,
// transient emitters for one update, the limits and their overflow lines, exclusions, and the
// obstruction's lowering.
#include "support/physics/fake_sim_ctx.h"
#include "game_base_fixture.h"

#include "game/client/client_game.h"
#include "game/soundscape/ai_soundscape.h"
#include "sound/system/sound_shader.h"

#include <gmock/gmock.h>

namespace game_test {
namespace {

// A listener whose owner is a scene object of the test scene; it records what it hears.
class CTestListener : public CAIListenerIface {
public:
    // The owner is borrowed: the test scene holds it, and it must outlive the listener.
    CTestListener(CBaseObject* owner, const Vec3& at) : m_owner(owner), m_at(at) {}
    Vec3 GetListenerPosition() override { return m_at; }
    CBaseObject* GetListenerOwner() override { return m_owner; }
    // Sounds pile up over all updates and are never cleared, so tests compare running totals. What
    // the latest update alone gave is read from m_ai.
    void OnHearSound(const t_hearable_sound& sound) override { m_heard.push_back(sound); }
    CBaseObject* m_owner;
    Vec3 m_at;
    std::vector<t_hearable_sound> m_heard;
};

// A scene sound with a fixed hearing curve that matches the shader of the fixture: on a scale
// where 255 stands for 3, the bytes 255 and 85 are 3 at 10 m and 1 at 30 m. Tests switch it
// through its public fields.
class CTestSceneSound : public CSceneSoundIface {
public:
    explicit CTestSceneSound(const Vec3& at) : m_at(at) {}
    int IsEnabled() override { return m_enabled; }
    int IsPlaying() override { return m_playing; }
    float GetMinDistance() override { return 10.0f; }
    float GetMaxDistance() override { return 30.0f; }
    uint8_t GetLoudnessAtMin() override { return 255; }
    uint8_t GetLoudnessAtMax() override { return 85; }
    uint32_t GetShaderFlags() override { return m_shader_flags; }
    uint32_t GetObjectFlags() override { return m_object_flags; }
    Vec3 GetWorldPosition() override { return m_at; }
    CObjRef GetHandle() override { return CObjRef(); }
    Vec3 m_at;
    int m_enabled = 1;
    int m_playing = 1;
    uint32_t m_shader_flags = 0;
    uint32_t m_object_flags = 0;
};

// The scene object "soundscape": every test answers the kind and counts set.
class CTestObstruction : public CTestSceneObject, public CSoundObstructionIface {
public:
    CTestObstruction() : CTestSceneObject("soundscape") {}
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        // The obstruction interface is tried first and everything else goes to the base class;
        // without that fallback the object would lose the interfaces it has as a scene object.
        if (void* iface = AnswerCoreIface<CSoundObstructionIface>(this, crc, code))
            return iface;
        return CTestSceneObject::QueryInterface(crc, code);
    }
    int32_t TestObstruction(const Vec3&, const Vec3&, int32_t* first, int32_t* second) override
    {
        // Counted so that a test can prove that no obstruction query was made at all.
        ++m_tests;
        *first = m_first;
        *second = m_second;
        return m_kind;
    }
    int32_t m_kind = 0, m_first = 0, m_second = 0;
    int m_tests = 0;
};

// A scene that supplies what the soundscape and the client game ask for: the list of sounds, the
// physics context and the soundscape itself. The soundscape pointer is borrowed and stays null
// until a test sets it.
class CSoundTestScene : public CTestScene {
public:
    CAISoundscape* GetAISoundscape() override { return m_soundscape; }
    // The client game updates game objects and the soundscape after a physics step.
    CPhysSimCtx* GetPhysSimCtx() override { return &m_physics; }
    CAISoundscape* m_soundscape = nullptr;
    FakeSimCtx m_physics;
    void ListSoundObjects(std::vector<CSceneSoundIface*>& sounds) override
    {
        // The list receives raw pointers while m_sounds keeps ownership, so the sounds have to
        // stay in place for as long as an update uses them.
        for (auto& sound : m_sounds)
            sounds.push_back(sound.get());
    }
    std::vector<std::unique_ptr<CTestSceneSound>> m_sounds;
};

// Owns the soundscape and its listeners. A test first calls Make, then Listen, then adds emitters
// and runs Update, and reads the results from the listeners.
class SoundscapeTest : public GameBaseTest {
protected:
    void SetUp() override
    {
        GameBaseTest::SetUp();
        // Hearing values: 3 at 10 m and nearer, 1 at 30 m.
        m_shader.ai_min_dist = 10.0f;
        m_shader.ai_max_dist = 30.0f;
        m_shader.ai_loudness_at_min = 3.0f;
        m_shader.ai_loudness_at_max = 1.0f;
        m_owner = m_sound_scene.Add("npc");
    }
    void TearDown() override
    {
        // Listeners are taken out before the soundscape goes, and the soundscape goes before the
        // base fixture. The loop also reaches listeners a test has already removed, so
        // RemoveListener has to accept one that is not registered.
        if (m_soundscape) {
            for (auto& listener : m_listeners)
                m_soundscape->RemoveListener(listener.get());
        }
        m_soundscape.reset();
        GameBaseTest::TearDown();
    }
    // A soundscape configured by the globals (none: the defaults).
    void Make(const std::string& globals = "")
    {
        // A name of its own per configuration: the script server keeps what it compiled by name.
        const std::string name = "CONFIG\\AISOUNDSCAPE\\test" + std::to_string(++m_configs) + ".script";
        if (!globals.empty())
            m_script_core.m_files["DATA\\SCRIPTS\\" + name] = "variables AISoundscape {\n" + globals + "}\n";
        // Replaces any soundscape made before, so a test that calls this again removes its
        // listeners from the old one first.
        m_soundscape = std::make_unique<CAISoundscape>(&m_sound_scene, globals.empty() ? nullptr : name.c_str());
    }
    // Needs a soundscape from Make. The returned pointer stays valid when more listeners are
    // added, because the vector moves only the owning pointers and not the listeners.
    CTestListener* Listen(const Vec3& at)
    {
        m_listeners.push_back(std::make_unique<CTestListener>(m_owner, at));
        m_soundscape->AddListener(m_listeners.back().get());
        return m_listeners.back().get();
    }

    CSoundTestScene m_sound_scene;
    CTestSceneObject* m_owner = nullptr;
    CSoundSystem::t_sound_shader m_shader;
    std::unique_ptr<CAISoundscape> m_soundscape;
    std::vector<std::unique_ptr<CTestListener>> m_listeners;
    int m_configs = 0;
};

TEST_F(SoundscapeTest, LoudnessIsTheMinimumValueUpToTheMinimumDistanceThenBlended)
{
    Make();
    EXPECT_THAT(TakeLines(), testing::HasSubstr(" kB allocated for CAISoundscape"));
    // The distances are 10, 20 and 30.5 m. At 20 m the value lies halfway between 3 and 1, so it
    // is 2, and 2 / 3 × 255 = 170.
    CTestListener* at_min = Listen(Vec3(10, 0, 0));
    CTestListener* halfway = Listen(Vec3(0, 0, 20));
    CTestListener* beyond = Listen(Vec3(0, 30.5f, 0));
    ASSERT_EQ(m_soundscape->AddEmitter(Vec3(0, 0, 0), &m_shader, nullptr), 1);
    m_soundscape->Update(4.0f);
    ASSERT_EQ(at_min->m_heard.size(), 1u);
    EXPECT_EQ(at_min->m_heard[0].loudness, 255);
    // No test object for obstruction was added to this scene, and the kind then reads 2.
    EXPECT_EQ(at_min->m_heard[0].obstruction, 2);
    EXPECT_EQ(at_min->m_heard[0].record, &m_shader);
    ASSERT_EQ(halfway->m_heard.size(), 1u);
    EXPECT_NEAR(halfway->m_heard[0].loudness, 170, 1) << "the mean of 3 and 1 is 2";
    EXPECT_TRUE(beyond->m_heard.empty()) << "beyond the maximum distance (its box still overlaps)";
    // The soundscape fills m_ai on each listener. The time is stamped at the update, and hears
    // tells whether anything reached the listener.
    EXPECT_EQ(at_min->m_ai.last_update, 4.0f);
    EXPECT_EQ(at_min->m_ai.hears, 1);
    EXPECT_EQ(beyond->m_ai.hears, 0);
}

TEST_F(SoundscapeTest, ATransientEmitterIsHeardInTheNextUpdateOnly)
{
    Make();
    CTestListener* listener = Listen(Vec3(5, 0, 0));
    m_soundscape->Update(1.0f);
    EXPECT_TRUE(listener->m_heard.empty());
    m_soundscape->AddEmitter(Vec3(0, 0, 0), &m_shader, nullptr);
    m_soundscape->Update(2.0f);
    EXPECT_EQ(listener->m_heard.size(), 1u);
    EXPECT_EQ(listener->m_ai.count, 1);
    m_soundscape->Update(3.0f);
    EXPECT_EQ(listener->m_heard.size(), 1u);
    // The running total stays at 1 while the count of the latest update falls to 0, which shows
    // that the emitter was used up and not merely left unreported.
    EXPECT_EQ(listener->m_ai.count, 0);
    EXPECT_EQ(m_soundscape->GetWaitingCount(), 0);
}

TEST_F(SoundscapeTest, The512thTransientEmitterOfAnUpdateIsRefused)
{
    Make();
    // 511 emitters fit before an update. The update empties the waiting list, so the next one is
    // accepted again.
    for (int i = 0; i < 511; ++i)
        ASSERT_EQ(m_soundscape->AddEmitter(Vec3(float(i), 0, 0), &m_shader, nullptr), 1) << i;
    EXPECT_EQ(m_soundscape->AddEmitter(Vec3(), &m_shader, nullptr), 0);
    m_soundscape->Update(1.0f);
    EXPECT_EQ(m_soundscape->AddEmitter(Vec3(), &m_shader, nullptr), 1);
}

TEST_F(SoundscapeTest, ObstructionLowersTheLoudnessByItsKind)
{
    m_shader.flags = CAISoundscape::kObstructionFlag;
    // The two bytes use different scales: the limit runs up to 3, so 85 / 255 × 3 = 1, and the
    // damping up to 1, so 51 / 255 = 0.2.
    m_shader.ai_obstruction_limit = 85;     // 1.0
    m_shader.ai_obstruction_damping = 51;   // 0.2
    auto* obstruction = new CTestObstruction();
    m_sound_scene.AddObject(obstruction);
    // Kind 0 multiplies by 0.9 for each unit of the second count: 3 × 0.81 = 2.43, or byte 206.
    // Kind 1 multiplies by 1 - 0.2 for each unit of the first count and then applies the second: 3
    // × 0.64 × 0.1 = 0.192, or byte 16. The check allows a difference of 1 for rounding.
    const struct {
        int32_t kind, first, second;
        int expected;
    } kCases[] = {
        {0, 0, 2, int(2.43f / 3.0f * 255.0f)},                  // 3 × 0.9²
        {1, 1, 0, int(3.0f * 0.8f / 3.0f * 255.0f)},            // 1¹ < 3: 3 × 0.8
        {1, 2, 1, int(3.0f * 0.64f * 0.1f / 3.0f * 255.0f)},    // then × (1 - 0.9)
        {5, 3, 3, 255},                                          // other kinds: unchanged
    };
    Make();
    CTestListener* listener = Listen(Vec3(1, 0, 0));
    for (const auto& c : kCases) {
        obstruction->m_kind = c.kind;
        obstruction->m_first = c.first;
        obstruction->m_second = c.second;
        // A transient emitter lasts for one update, so every case needs a new one.
        m_soundscape->AddEmitter(Vec3(0, 0, 0), &m_shader, nullptr);
        m_soundscape->Update(1.0f);
        ASSERT_EQ(listener->m_ai.count, 1);
        EXPECT_NEAR(listener->m_ai.sounds[0].loudness, c.expected, 1) << c.kind << " " << c.first;
        EXPECT_EQ(listener->m_ai.sounds[0].obstruction, c.kind);
    }
    // A limit that the loudness does not pass silences the sound; without the flag no test runs.
    m_shader.ai_obstruction_limit = 255;
    obstruction->m_kind = 1;
    m_soundscape->AddEmitter(Vec3(0, 0, 0), &m_shader, nullptr);
    m_soundscape->Update(2.0f);
    EXPECT_EQ(listener->m_ai.sounds[0].loudness, 0);
    const int tests = obstruction->m_tests;
    m_shader.flags = 0;
    m_soundscape->AddEmitter(Vec3(0, 0, 0), &m_shader, nullptr);
    m_soundscape->Update(3.0f);
    EXPECT_EQ(obstruction->m_tests, tests);
    EXPECT_EQ(listener->m_ai.sounds[0].loudness, 255);
}

TEST_F(SoundscapeTest, SceneSoundsAreHeardWhileEnabledPlayingAndNotExcluded)
{
    Make();
    for (int i = 0; i < 4; ++i)
        m_sound_scene.m_sounds.push_back(std::make_unique<CTestSceneSound>(Vec3(float(i), 0, 0)));
    // Of the four sounds, one is disabled, one is not playing and one carries the excluding flag,
    // so only the first should be heard.
    m_sound_scene.m_sounds[1]->m_enabled = 0;
    m_sound_scene.m_sounds[2]->m_playing = 0;
    m_sound_scene.m_sounds[3]->m_object_flags = 0x100;
    CTestListener* listener = Listen(Vec3(0, 0, 20));
    CTestSceneObject* deaf_owner = m_sound_scene.Add("deaf", 0x100);
    // Placed exactly where the other listener stands, so only the flag of its owner can explain
    // why it hears nothing.
    m_listeners.push_back(std::make_unique<CTestListener>(deaf_owner, Vec3(0, 0, 20)));
    m_soundscape->AddListener(m_listeners.back().get());
    m_soundscape->Update(1.0f);
    ASSERT_EQ(listener->m_heard.size(), 1u);
    // A scene sound is reported through its interface pointer with a null record; a transient
    // emitter is reported with its shader as the record.
    EXPECT_EQ(listener->m_heard[0].sound, m_sound_scene.m_sounds[0].get());
    EXPECT_EQ(listener->m_heard[0].record, nullptr);
    EXPECT_NEAR(listener->m_heard[0].loudness, 170, 1) << "bytes 255 and 85 read as 3 and 1";
    EXPECT_TRUE(m_listeners.back()->m_heard.empty()) << "an owner with flag 0x100 excludes its listener";
}

TEST_F(SoundscapeTest, OverflowsAreLoggedAndTruncateTheUpdate)
{
    for (int i = 0; i < 3; ++i)
        m_sound_scene.m_sounds.push_back(std::make_unique<CTestSceneSound>(Vec3(0, 0, float(i))));
    // Three scene sounds meet a limit of two: the overflow is logged once and the two that fit are
    // still heard.
    Make(" int max_permanent_emitters = 2;\n");
    CTestListener* listener = Listen(Vec3());
    // Discards what construction logged, so the check after the update sees only lines from that
    // update.
    TakeLines();
    m_soundscape->Update(1.0f);
    EXPECT_EQ(TakeErrors(), "CAISoundscape::Update: max_permanent_emitters overflow\n");
    EXPECT_EQ(listener->m_heard.size(), 2u);
    // Has to happen before the next Make, which destroys the soundscape the listener is registered
    // with.
    m_soundscape->RemoveListener(listener);

    // A limit of 3 takes two waiting emitters and refuses the third, one fewer than the limit. In
    // the update three scene sounds and two emitters compete for three places, and three are
    // heard.
    Make(" int max_emitters = 3;\n");
    listener = Listen(Vec3());
    EXPECT_EQ(m_soundscape->AddEmitter(Vec3(), &m_shader, nullptr), 1);
    EXPECT_EQ(m_soundscape->AddEmitter(Vec3(), &m_shader, nullptr), 1);
    EXPECT_EQ(m_soundscape->AddEmitter(Vec3(), &m_shader, nullptr), 0);
    TakeLines();
    m_soundscape->Update(1.0f);
    EXPECT_EQ(TakeErrors(), "CAISoundscape::Update: max_emitters overflow\n");
    EXPECT_EQ(listener->m_heard.size(), 3u);
    m_soundscape->RemoveListener(listener);

    // Each listener is in reach of three sounds, six in all against a limit of 4. One listener
    // gets its three; the single place left cannot hold the other's three, so that listener gets
    // none instead of a part.
    Make(" int max_hearable_sounds = 4;\n");
    CTestListener* first = Listen(Vec3(0, 0, 0));
    CTestListener* second = Listen(Vec3(0, 0, 1));
    TakeLines();
    m_soundscape->Update(1.0f);
    EXPECT_EQ(TakeErrors(), "CAISoundscape::Update: max_hearable_sounds overflow\n");
    EXPECT_EQ(first->m_heard.size() + second->m_heard.size(), 3u) << "one listener's three, not the other's";
    EXPECT_EQ(m_soundscape->GetHandedOut(), 3);
}

TEST_F(SoundscapeTest, NegativeLimitsAreTakenAsZeroWithAnError)
{
    m_sound_scene.m_sounds.push_back(std::make_unique<CTestSceneSound>(Vec3()));
    Make(" int max_listeners = -1;\n int max_emitters = -5;\n int max_hearable_sounds = -2;\n");
    EXPECT_EQ(TakeErrors(), "CAISoundscape: \"max_listeners\" is -1, below 0: taken as 0\n"
                            "CAISoundscape: \"max_emitters\" is -5, below 0: taken as 0\n"
                            "CAISoundscape: \"max_hearable_sounds\" is -2, below 0: taken as 0\n");
    // The limit is stored as 0 and not as the negative number, so it works as an ordinary limit
    // that nothing fits under.
    EXPECT_EQ(m_soundscape->GetLimit(CAISoundscape::CV_MAX_EMITTERS), 0);
    CTestListener* listener = Listen(Vec3());
    EXPECT_EQ(m_soundscape->AddEmitter(Vec3(), &m_shader, nullptr), 0);
    m_soundscape->Update(1.0f);
    EXPECT_TRUE(listener->m_heard.empty());
    // The one scene sound already exceeds a limit of 0, so the update logs the overflow and hands
    // out nothing.
    EXPECT_EQ(TakeErrors(), "CAISoundscape::Update: max_emitters overflow\n");
}

TEST_F(SoundscapeTest, TheClientGameUpdatesTheCurrentScenesSoundscapeExceptWhilePaused)
{
    Make();
    m_sound_scene.m_soundscape = m_soundscape.get();
    // The client game takes the soundscape from the engine's current scene, so the test scene must
    // have its soundscape set and be made current before the first update.
    m_engine->SetScene(&m_sound_scene);
    {
        CClientGame client(m_engine.get());
        CTestListener* listener = Listen(Vec3(1, 0, 0));
        int stepped = 0;
        m_soundscape->AddEmitter(Vec3(), &m_shader, nullptr);
        client.Update(1.0f, &stepped);
        EXPECT_EQ(listener->m_heard.size(), 1u);
        EXPECT_EQ(listener->m_ai.last_update, 1.0f) << "the game time";
        client.Pause(1);
        m_soundscape->AddEmitter(Vec3(), &m_shader, nullptr);
        // The emitter added during the pause is neither heard nor dropped: it keeps waiting and is
        // delivered by the first update after the pause ends.
        client.Update(2.0f, &stepped);
        EXPECT_EQ(listener->m_heard.size(), 1u);
        EXPECT_EQ(m_soundscape->GetWaitingCount(), 1);
        client.Pause(0);
        client.Update(3.0f, &stepped);
        EXPECT_EQ(listener->m_heard.size(), 2u);
    }
    // Puts the scene of the base fixture back, since the test scene is a member of this fixture
    // and is destroyed before the base class members.
    m_engine->SetScene(m_scene.get());
    TakeLines();
}

}  // namespace
}  // namespace game_test
