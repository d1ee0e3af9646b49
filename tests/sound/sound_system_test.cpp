// What every back-end shares: the "sndsys" commands and path element
// "music_sys" through the core's paths, the music system it keeps or drops,
// its tick and shutdown, the classification of sound names, voice paths and
// the precaching report.
#include "sound_fixture.h"

#include "core/cvar/cvar.h"
#include "foundation/values/string_table.h"

#include <gmock/gmock.h>

#include <functional>

namespace sound_test {
namespace {

using testing::MatchesRegex;

// The silent back-end whose reverb operations record their arguments and answer 7.
class CReverbRecorder : public CNULLSoundSystem {
public:
    using CNULLSoundSystem::CNULLSoundSystem;
    int ReverbOn() override { return Called("ReverbOn"); }
    int ReverbOff() override { return Called("ReverbOff"); }
    int SetReverbPreset(const char* preset, float level, float decay) override
    {
        return Called("SetReverbPreset " + std::string(preset) + " " + Number(level) + " " + Number(decay));
    }
    int SetReverbationLevel(float level) override { return Called("SetReverbationLevel " + Number(level)); }
    int SetDecayTime(float seconds) override { return Called("SetDecayTime " + Number(seconds)); }
    void EnableEAX() override { Called("EnableEAX"); }
    void DisableEAX() override { Called("DisableEAX"); }

    std::string m_calls;

private:
    // Keeps the first four characters of the six-decimal text: 0.5 becomes 0.50, and -1 becomes
    // -1.0 because the sign takes one place.
    static std::string Number(float value) { return std::to_string(value).substr(0, 4); }
    int Called(const std::string& call)
    {
        m_calls += call + ";";
        // ReverbOn answers 0 by default, so a 7 in a command's result shows that the override's
        // own answer was passed on.
        return 7;
    }
};

// A music system that records the commands that reach it.
class CCommandMusicSystem : public CTestMusicSystem {
public:
    bool CVarCall(const CNTuple& path, CNTuple&, CNTuple&) override
    {
        // The path handed on begins after "music_sys", so item 0 is the command. Returning true
        // reports it as handled, and the core's call then answers 1.
        path.GetString(0, &m_last_command);
        return true;
    }
    std::string m_last_command;
};

// An object of another class under the music system's factory; counts its deletions.
int g_impostors_deleted = 0;
class CImpostor : public CBaseObject {
public:
    ~CImpostor() override { ++g_impostors_deleted; }
};

class SoundSystemTest : public SoundTest {
protected:
    // The core's path call → its result, with result item 0 in *answer (-1 when not set).
    int Call(const char* path, std::function<void(CNTuple&)> fill = nullptr, int32_t count = 0,
             int32_t* answer = nullptr)
    {
        // Room for three arguments, the most a case here passes; count must not be larger. The
        // tuple is made with count items, so a command sees exactly as many arguments as the case
        // gives.
        CNTuple::t_item items[3];
        CNTuple args(items, count);
        if (fill)
            fill(args);
        CNTuple::t_item result_item;
        result_item.value.i = -1;
        CNTuple result(&result_item, 1);
        CCVar cvar(path);
        const int called = Core().CoreCVarCall(cvar.GetPath(), args, result);
        // Only a result with an integer tag counts as an answer. A call that is refused or sets
        // nothing gives -1 and so differs from one that answers 0.
        if (answer)
            *answer = result_item.tag == CNTuple::TAG_INT ? result_item.value.i : -1;
        return called;
    }
};

TEST_F(SoundSystemTest, SndsysCommandsCallTheirOperations)
{
    CReverbRecorder& sound = MakeSound<CReverbRecorder>();
    auto none = [](CNTuple&) {};
    // called is the core's verdict, answer the value in the result, and calls what reached the
    // sound system. A wrong argument type or too few arguments give 0, -1 and an empty string, as
    // the check comes before the operation. An integer is accepted where a float is due, so 2
    // arrives as 2.00, and command names match in either case of letters.
    const struct {
        const char* path;
        std::function<void(CNTuple&)> fill;
        int32_t count;
        int called;
        int32_t answer;
        const char* calls;
    } cases[] = {
        {"sndsys.ReverbOn", none, 0, 1, 7, "ReverbOn;"},
        {"sndsys.reverboff", none, 0, 1, 7, "ReverbOff;"},
        {"sndsys.SetReverbPreset", [](CNTuple& a) { a.SetString(0, "hall"), a.SetFloat(1, 0.5f), a.SetInt(2, 2); },
         3, 1, 7, "SetReverbPreset hall 0.50 2.00;"},
        {"sndsys.SetReverbPreset", [](CNTuple& a) { a.SetFloat(0, 1.0f), a.SetFloat(1, 0.5f), a.SetFloat(2, 2); },
         3, 0, -1, ""},
        {"sndsys.SetReverbPreset", [](CNTuple& a) { a.SetString(0, "hall"), a.SetFloat(1, 0.5f); }, 2, 0, -1, ""},
        {"sndsys.SetReverbationLevel", [](CNTuple& a) { a.SetFloat(0, -1.0f); }, 1, 1, 7,
         "SetReverbationLevel -1.0;"},
        {"sndsys.SetReverbationLevel", [](CNTuple& a) { a.SetString(0, "loud"); }, 1, 0, -1, ""},
        {"sndsys.SetDecayTime", none, 0, 0, -1, ""},
        {"sndsys.SetDecayTime", [](CNTuple& a) { a.SetFloat(0, 1.5f); }, 1, 1, 7, "SetDecayTime 1.50;"},
        {"sndsys.EnableEAX", none, 0, 1, 1, "EnableEAX;"},
        {"sndsys.DisableEAX", none, 0, 1, 1, "DisableEAX;"},
        {"sndsys.NoSuchCommand", none, 0, 0, -1, ""},
    };
    for (const auto& c : cases) {
        sound.m_calls.clear();
        int32_t answer = -2;
        EXPECT_EQ(Call(c.path, c.fill, c.count, &answer), c.called) << c.path;
        EXPECT_EQ(answer, c.answer) << c.path;
        EXPECT_EQ(sound.m_calls, c.calls) << c.path;
    }
}

TEST_F(SoundSystemTest, ABaseSystemAnswersTheReverbCommandsWithItsDefaults)
{
    MakeSound<CNULLSoundSystem>();
    int32_t answer = -2;
    EXPECT_EQ(Call("sndsys.ReverbOn", nullptr, 0, &answer), 1);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Call("sndsys.EnableEAX", nullptr, 0, &answer), 1);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Call("sndsys.SetDecayTime", nullptr, 0, &answer), 0);

    // enable_test is reflected and settable by path.
    CCVar flag("sndsys.enable_test");
    EXPECT_EQ(flag.GetBool(-1), 0);
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    value.SetBool(0, 1);
    EXPECT_EQ(Core().WriteCVarValue(flag.GetPath(), value), 1);
    EXPECT_EQ(flag.GetBool(-1), 1);
}

TEST_F(SoundSystemTest, MusicSysResolvesOnlyToAMusicSystem)
{
    // With a music system of the factory.
    Core().ReplaceFactory("music_system", [] { return new CCommandMusicSystem; });
    // The factory is replaced before this call because the system already holds its music system
    // when MakeSound returns.
    CSoundSystem& sound = MakeSound<CNULLSoundSystem>();
    auto* music = dynamic_cast<CCommandMusicSystem*>(sound.GetMusicSystem());
    ASSERT_NE(music, nullptr);
    // The element is found whatever its case, and the rest of the path reaches the music system as
    // written.
    EXPECT_EQ(Call("sndsys.MUSIC_SYS.Mute"), 1);
    EXPECT_EQ(music->m_last_command, "Mute");
    // Drops the core together with its replaced factory, so that the next part starts from a new
    // one. The pointers taken so far are not used after this.
    m_core.reset();

    // Another class under the factory name is dropped; no music system, no element.
    g_impostors_deleted = 0;
    Core().ReplaceFactory("music_system", [] { return new CImpostor; });
    CSoundSystem& without = MakeSound<CNULLSoundSystem>();
    EXPECT_EQ(without.GetMusicSystem(), nullptr);
    // Exactly one deletion by the time the system is made: the rejected object is neither leaked
    // nor deleted twice.
    EXPECT_EQ(g_impostors_deleted, 1);
    EXPECT_EQ(Call("sndsys.music_sys.Mute"), 0);
    // There is nothing to stop here; the call has to cope with a system that holds no music.
    without.ShutdownMusic();
    m_core.reset();

    MakeSound<CNULLSoundSystem>();
    EXPECT_EQ(Call("sndsys.music_sys.Mute"), 0);
}

TEST_F(SoundSystemTest, TheTickUpdatesTheMusicAndShutdownStopsIt)
{
    Core().ReplaceFactory("music_system", [] { return new CTestMusicSystem; });
    CRecordingSoundSystem& sound = MakeSound<CRecordingSoundSystem>();
    auto* music = dynamic_cast<CTestMusicSystem*>(sound.GetMusicSystem());
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(sound.Tick(1.0f, 0.1f), 1);
    EXPECT_EQ(sound.Tick(1.1f, 0.1f), 1);
    EXPECT_EQ(music->m_updates, 2);
    sound.ShutdownMusic();
    // Read after the shutdown, so ShutdownMusic must stop the music system without deleting it.
    EXPECT_EQ(music->m_stops, 1);
}

TEST_F(SoundSystemTest, ResolveSoundTellsVoicesWavesAndShaders)
{
    Write("DATA/SOUNDS/test.vsnd_def", "hit { wave a.wav }\nSTR_HELLO { wave b.wav }\n");
    Write("DATA/SOUNDS/FX/boom.wav", "RIFF");
    // One record of the string table: key, comment, text, annotations (UTF-16 with its signature).
    std::string table = "\xFF\xFE";
    // An ASCII character followed by a zero byte is its UTF-16 little-endian form, which the
    // signature FF FE announces. The empty lines are the record's comment and annotations.
    for (char c : std::string("STR_HELLO\r\n\r\nHello\r\n\r\n")) {
        table += c;
        table += '\0';
    }
    Write("strings.txt", table);
    CSoundSystem& sound = MakeSound<CNULLSoundSystem>();
    // Without the table "str_hello" would be found as the shader of that name and give kind 2, so
    // the test stops here if loading fails.
    ASSERT_EQ(Core().GetStringTable()->Load((m_dir / "strings.txt").c_str()), 1);

    // Kinds are 0 for a voice, 1 for a wave file and 2 for a shader; -1 is the test's start value
    // and is what remains when nothing is found. Neither case nor the direction of the slash
    // matters, even against files on disk.
    const struct {
        std::string name;
        int result;
        int32_t kind;
    } cases[] = {
        {"str_hello", 1, 0},  // a key of the string table wins over a shader of that name
        {"HIT", 1, 2},
        {"fx\\boom.wav", 1, 1},
        {"FX/BOOM.WAV", 1, 1},
        {"fx\\missing.wav", 0, -1},
    };
    for (const auto& c : cases) {
        int32_t kind = -1;
        EXPECT_EQ(sound.ResolveSound(c.name.c_str(), &kind), c.result) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
    // With "DATA\SOUNDS\" in front, a path of the longest length is looked up, a longer one not.
    for (size_t length : {size_t(771 - 12), size_t(771 - 11)}) {
        std::string name(length, 'y');
        // For 759 characters the pieces are 190, 189, 189 and 188 long. Both files are really
        // written, so the second is refused for its length alone: 760 + 12 = 772.
        for (size_t at : {190, 380, 570})  // folders, as the disk limits names to 255 bytes
            name[at] = '/';
        Write("DATA/SOUNDS/" + name, "RIFF");
        int32_t kind = -1;
        EXPECT_EQ(sound.ResolveSound(name.c_str(), &kind), length == 771 - 12 ? 1 : 0) << length;
    }
}

TEST_F(SoundSystemTest, VoicePathsAreUpperCasedUnderCharacters)
{
    CSoundSystem& sound = MakeSound<CNULLSoundSystem>();
    EXPECT_EQ(sound.GetVoiceWavePath("guard_01"), "DATA\\SOUNDS\\CHARACTERS\\GUARD_01.WAV");
    EXPECT_EQ(sound.GetVoicePath("x"), "DATA\\SOUNDS\\CHARACTERS\\X.WAV");
    // This leaves 744 characters, with 23 for the folders in front and 4 for the extension. One
    // more gives an empty string and not a shortened path, which could name another file.
    const std::string longest(771 - 27, 'v');  // "DATA\SOUNDS\CHARACTERS\" and ".wav" around it
    EXPECT_EQ(sound.GetVoiceWavePath(longest.c_str()).size(), 771u);
    EXPECT_EQ(sound.GetVoiceWavePath((longest + "v").c_str()), "");
}

TEST_F(SoundSystemTest, PrecachingRequestsTheFlaggedWavesAndLogsItsLine)
{
    // precache holds for the whole shader: in the first one it stands after two waves and both are
    // requested. streaming does not keep a wave out.
    Write("DATA/SOUNDS/test.vsnd_def", "a { wave a1.wav wave a2.wav precache }\n"
                                       "b { wave b1.wav }\n"
                                       "c { wave c1.ogg precache streaming }\n");
    CRecordingSoundSystem& sound = MakeSound<CRecordingSoundSystem>();
    TakeLines();
    sound.PrecacheShaderWaves();
    std::sort(sound.m_precached.begin(), sound.m_precached.end());
    EXPECT_EQ(sound.m_precached, (std::vector<std::string>{"a1.wav", "a2.wav", "c1.ogg"}));
    // The time differs from run to run, so only its form with three decimals is checked.
    EXPECT_THAT(TakeLines(kColourLog),
                MatchesRegex("3 sounds taking 5 kB precached in [0-9]+\\.[0-9][0-9][0-9] second\\(s\\)\n"));
}

TEST_F(SoundSystemTest, PrecachingWithoutFlaggedShadersSaysNothing)
{
    Write("DATA/SOUNDS/test.vsnd_def", "b { wave b1.wav }\n");
    CRecordingSoundSystem& sound = MakeSound<CRecordingSoundSystem>();
    TakeLines();
    sound.PrecacheShaderWaves();
    EXPECT_TRUE(sound.m_precached.empty());
    // With nothing flagged there is no summary line at all, not one that reports 0 sounds.
    EXPECT_EQ(TakeLines(), "");
}

} // namespace
} // namespace sound_test
