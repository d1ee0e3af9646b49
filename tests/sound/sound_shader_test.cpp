// Sound shaders: the records the fields make (also from a binarized copy), the
// edge cases of the format, the messages of unknown fields and syntax errors
// with file and line, and the report and box of LoadSoundShaders.
#include "sound_fixture.h"

#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/strings/crc32.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

namespace sound_test {
namespace {

using testing::HasSubstr;
using t_shader = CSoundSystem::t_sound_shader;

// Every field of the record as one line, for comparisons.
std::string Describe(const t_shader& s)
{
    std::ostringstream out;
    // std::hex stays in force on the stream until std::dec, so without the switch back the channel
    // and later integers would print in hexadecimal. The int casts keep byte-sized fields from
    // printing as characters.
    out << s.name.GetTextOrEmpty() << " sub=" << s.subtitle.GetTextOrEmpty() << " dist=" << s.min_dist << ","
        << s.max_dist << " att=" << s.rolloff << " gain=" << s.gain << " rnd_gain=" << s.rnd_gain[0] << ","
        << s.rnd_gain[1] << " rnd_freq=" << s.rnd_freq[0] << "," << s.rnd_freq[1] << " ai=" << s.ai_min_dist << ","
        << s.ai_max_dist << "," << s.ai_loudness_at_max << "," << s.ai_loudness_at_min << " kind=" << s.ai_kind
        << " sub_dist=" << s.subtitle_dist << " flags=0x" << std::hex << s.flags << std::dec
        << " channel=" << s.channel << " damping=" << int(s.ai_obstruction_damping)
        << " limit=" << int(s.ai_obstruction_limit) << " waves=";
    for (const CSharedStr& wave : s.waves)
        out << wave.GetTextOrEmpty() << ";";
    // Each value is printed after the call that fills it, which relies on << evaluating its
    // operands from left to right, as C++17 guarantees. A note that is not found shows a result of
    // 0.
    int32_t delay = 0;
    int32_t level = 0;
    if (s.annotations)
        out << " notes=" << s.GetAnnotationInt("delay", &delay) << ":" << delay << ","
            << s.GetAnnotationInt("level", &level) << ":" << level;
    return out.str();
}

// What the memory stream holds.
std::string Bytes(COStreamMem& out)
{
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    // The length is passed explicitly because binarized data may contain zero bytes. The string is
    // a copy, so it outlives the stream.
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// A shader with every field.
const char* kFullShader = "full\n"
                          "{\n"
                          "    wave \"FX\\\\hit_a.wav\"\n"
                          "    wave hit_b.ogg\n"
                          "    min_dist 2 max_dist 40 att 0.75 gain 0.8\n"
                          "    rnd_gain 0.9 0.7 rnd_freq 1.25 0.75\n"
                          "    ai_snd 5 30 0.25 1.5 alarm\n"
                          "    ai_occlusion_pass_volume 0.5 ai_occlusion_att 0.5\n"
                          "    TRACE_BY_AI streaming high_priority middle_priority low_priority\n"
                          "    dont_change_pitch voice precache snd_3d\n"
                          "    channel Foot\n"
                          "    subtitle_3d \"STR_ALERT\" 25\n"
                          "    annotations { delay 250 \"how long\" }\n"
                          "    annotations { level 3 \"\" }\n"
                          "}\n";

// The sound system is made on first use and belongs to the core. A test that resets m_core must
// also clear m_sound, or Sound() would return a destroyed object.
class ShaderTest : public SoundTest {
protected:
    // The silent back-end over the data folder as it is now.
    CSoundSystem& Sound() { return m_sound ? *m_sound : *(m_sound = &MakeSound<CNULLSoundSystem>()); }
    // Writes the text as DATA\SOUNDS\<name> (after the sound system has loaded the folder),
    // parses it and removes it again → ParseSoundShaderFile's result.
    int Parse(const std::string& name, const std::string& text)
    {
        // Made before the file is written, because the constructor loads the folder. Otherwise the
        // file would be parsed twice and its messages would appear twice.
        CSoundSystem& sound = Sound();
        Write("DATA/SOUNDS/" + name, text);
        const int result = sound.ParseSoundShaderFile(("DATA\\SOUNDS\\" + name).c_str());
        // Removed so that a system built later in the same test does not load it on construction.
        std::filesystem::remove(m_dir / ("DATA/SOUNDS/" + name));
        return result;
    }
    std::string Shader(const char* name)
    {
        const t_shader* shader = Sound().GetSoundShader(name);
        // The text for a missing shader cannot equal any described record, so a comparison fails
        // with a readable message instead of following a null pointer.
        return shader ? Describe(*shader) : "<none>";
    }

    CSoundSystem* m_sound = nullptr;
};

TEST_F(ShaderTest, EveryFieldSetsItsPartOfTheRecord)
{
    ASSERT_EQ(Parse("full.vsnd_def", kFullShader), 1);
    EXPECT_EQ(TakeErrors(), "");
    // The lookup in upper case finds the shader written as "full". ai_occlusion_att 0.5 is stored
    // as a byte: 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(Shader("FULL"), "full sub=STR_ALERT dist=2,40 att=0.75 gain=0.8 rnd_gain=0.9,0.7 rnd_freq=1.25,0.75 "
                              "ai=5,30,0.25,1.5 kind=" + std::to_string(Crc32("alarm")) +
                              " sub_dist=25 flags=0x100f93 channel=4 damping=127 limit=0 "
                              "waves=FX\\hit_a.wav;hit_b.ogg; notes=1:250,1:3");
    const t_shader& full = *Sound().GetSoundShader("full");
    // The byte is turned back by dividing by 255, so 0.5 returns as about 0.498.
    EXPECT_NEAR(full.GetAIOcclusionAtt(), 127.0f / 255.0f, 1e-6f);
    EXPECT_EQ(full.GetAIPassVolume(), 0.0f) << "ai_occlusion_pass_volume is read and dropped";
    // The shader has two waves, at indices 0 and 1; an index past the end or below zero gives
    // null.
    EXPECT_EQ(full.GetWave(2), nullptr);
    EXPECT_EQ(full.GetWave(-1), nullptr);
}

TEST_F(ShaderTest, EdgeCasesOfTheFormat)
{
    ASSERT_EQ(Parse("edge.vsnd_def", "same_dist { max_dist 10 }\n"
                                     "twice { gain 0.5 wave a.wav }\n"
                                     "twice { gain 0.25 }\n"
                                     "occl_high { ai_occlusion_att 2 }\n"
                                     "occl_low { ai_occlusion_att -1 }\n"
                                     "head { channel HEAD }\n"
                                     "hand {\n"
                                     "  channel hand gain 2\n"
                                     "}\n"
                                     "flip { snd_3d snd_2d }\n"
                                     "int_gain { gain 3 } real_gain { gain 3.0 }\n"),
              1);
    EXPECT_EQ(TakeErrors(), "Unknown channel-ID in \"DATA\\SOUNDS\\edge.vsnd_def\" on line 8\n");
    const t_shader& same = *Sound().GetSoundShader("same_dist");
    // Only max_dist is given, and it is stored 0.001 larger. The full shader's 40, which has a
    // min_dist of 2, stays as written.
    EXPECT_EQ(same.max_dist, 10.0f + 0.001f);
    EXPECT_EQ(Sound().GetSoundShader("twice")->gain, 0.25f) << "the last definition wins";
    EXPECT_EQ(Sound().GetSoundShader("twice")->GetWaveCount(), 0) << "nothing of the first one stays";
    // Values outside 0 to 1 are clamped before they become a byte: 2 is stored as 255 and -1 as 0.
    EXPECT_EQ(Sound().GetSoundShader("occl_high")->ai_obstruction_damping, 255);
    EXPECT_EQ(Sound().GetSoundShader("occl_high")->GetAIOcclusionAtt(), 1.0f);
    EXPECT_EQ(Sound().GetSoundShader("occl_low")->ai_obstruction_damping, 0);
    EXPECT_EQ(Sound().GetSoundShader("occl_low")->GetAIOcclusionAtt(), 0.0f);
    EXPECT_EQ(Sound().GetSoundShader("head")->channel, SND_CHANNEL_HEAD);
    EXPECT_EQ(Sound().GetSoundShader("hand")->channel, SND_CHANNEL_NONE);
    EXPECT_EQ(Sound().GetSoundShader("hand")->gain, 2.0f) << "reading goes on after the channel";
    // The later snd_2d replaces the earlier snd_3d, so the two bits are not set together.
    EXPECT_EQ(Sound().GetSoundShader("flip")->flags, uint32_t(SND_2D));
    EXPECT_FALSE(Sound().GetSoundShader("flip")->Is3D());
    // The lexer tells whole numbers from reals, and a number field takes either.
    EXPECT_EQ(Sound().GetSoundShader("int_gain")->gain, Sound().GetSoundShader("real_gain")->gain);
    // Ten definitions under nine names, since the second "twice" replaces the first.
    EXPECT_EQ(Sound().GetSoundShaderCount(), 9);
}

TEST_F(ShaderTest, AnEmptyFileIsASuccessAndAMissingOneAFailureWithoutMessage)
{
    // The result alone tells an empty file from a missing one: neither adds a shader or prints a
    // message.
    EXPECT_EQ(Parse("empty.vsnd_def", ""), 1);
    EXPECT_EQ(Sound().GetSoundShaderCount(), 0);
    EXPECT_EQ(Sound().ParseSoundShaderFile("DATA\\SOUNDS\\missing.vsnd_def"), 0);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ShaderTest, UnknownFieldsAreReportedAndOnlyTheirNameIsSkipped)
{
    // "colour" is skipped by itself, so "red" is read as the next field name and reported too, and
    // then gain is read normally. The number after "loudness" stands where a field name must be,
    // which is the syntax error that makes the result 0.
    EXPECT_EQ(Parse("unknown.vsnd_def", "first { gain 0.5 }\n"
                                        "second {\n"
                                        "    colour red gain 1\n"
                                        "    loudness 3 }\n"),
              0);
    EXPECT_EQ(TakeErrors(), "Unknown field \"colour\" in \"DATA\\SOUNDS\\unknown.vsnd_def\" on line 3\"\n"
                            "Unknown field \"red\" in \"DATA\\SOUNDS\\unknown.vsnd_def\" on line 3\"\n"
                            "Unknown field \"loudness\" in \"DATA\\SOUNDS\\unknown.vsnd_def\" on line 4\"\n"
                            "Syntax error in \"DATA\\SOUNDS\\unknown.vsnd_def\" on line 4 (sound shader \"second\")\n");
    EXPECT_NE(Sound().GetSoundShader("first"), nullptr);
    // The shader being read when the error occurs is dropped whole, though its gain had already
    // been read.
    EXPECT_EQ(Sound().GetSoundShader("second"), nullptr);
}

TEST_F(ShaderTest, SyntaxErrorsNameFileLineAndShaderAndKeepEarlierShaders)
{
    // The line is the stream's line after the offending token (and the blank after it).
    const struct {
        const char* text;
        int line;
        // A question mark is reported when the error comes before a shader name has been read.
        const char* shader;
    } cases[] = {
        {"{ gain 1 }", 2, "?"},
        {"3 { gain 1 }", 2, "?"},
        {"broken gain 1 }", 2, "broken"},
        {"broken {\n gain }", 3, "broken"},
        {"broken { wave 3 }", 2, "broken"},
        {"broken { rnd_gain 1 }", 2, "broken"},
        {"broken { ai_snd 1 2 3 4 5 }", 2, "broken"},
        {"broken { subtitle_3d STR 1 subtitle_3d STR }", 2, "broken"},
        {"broken { channel 4 }", 2, "broken"},
        {"broken { 5 }", 2, "broken"},
        {"broken { gain 1", 3, "broken"},  // found at the end, after the last line
    };
    for (const auto& c : cases) {
        // Each case starts with a new core, so a "kept" left by the previous case cannot satisfy
        // the checks. m_sound pointed into the old core and is cleared with it.
        m_core.reset();
        m_sound = nullptr;
        EXPECT_EQ(Parse("syntax.vsnd_def", std::string("kept { }\n") + c.text + " \n"), 0) << c.text;
        EXPECT_EQ(TakeErrors(), "Syntax error in \"DATA\\SOUNDS\\syntax.vsnd_def\" on line " + std::to_string(c.line) +
                                    " (sound shader \"" + c.shader + "\")\n")
            << c.text;
        EXPECT_NE(Sound().GetSoundShader("kept"), nullptr) << c.text;
        EXPECT_EQ(Sound().GetSoundShader("broken"), nullptr) << c.text;
    }
}

TEST_F(ShaderTest, AFieldNameOverTheLongestPathLengthIsASyntaxError)
{
    // Texts this long come only in the binarized form (the text lexer stops at 255 bytes).
    for (size_t length : {size_t(771), size_t(772)}) {
        const std::string field(length, 'f');
        COStreamMem out;
        // Mode 1 makes the stream write binarized tokens instead of text.
        out.SetMode(1, &g_TextLexer);
        ASSERT_TRUE(out.Printf("named {"));
        // Written as a string token directly, because Printf would pass the name through the text
        // lexer and its 255-byte limit.
        ASSERT_TRUE(out.WriteString(field.c_str()));
        ASSERT_TRUE(out.Printf("}"));
        const int parsed = Parse("long.vsnd_def", Bytes(out));
        const std::string errors = TakeErrors();
        // 771 characters are still accepted, and an unknown field alone does not fail the parse.
        // One more character turns the same input into a syntax error.
        if (length == 771) {
            EXPECT_EQ(parsed, 1) << "a field name of the longest length is only unknown";
            EXPECT_THAT(errors, HasSubstr("Unknown field \"" + field + "\""));
        } else {
            EXPECT_EQ(parsed, 0);
            EXPECT_THAT(errors, HasSubstr("Syntax error in \"DATA\\SOUNDS\\long.vsnd_def\" on line"));
        }
    }
}

TEST_F(ShaderTest, ABinarizedCopyGivesTheSameRecords)
{
    const std::string text = std::string(kFullShader) + "plain { snd_2d wave \"UI\\\\c.wav\" }\n";
    COStreamMem out;
    out.SetMode(1, &g_TextLexer);
    std::istringstream lines(text);
    // getline strips the line end, so the format puts it back. The line is passed as an argument,
    // so a percent sign in it would not be read as a format.
    for (std::string line; std::getline(lines, line);)
        ASSERT_TRUE(out.Printf("%s\n", line.c_str()));
    const std::string binarized = Bytes(out);
    // A first byte from 1 to 8 cannot be the start of this text, whose first byte is the letter f,
    // so this confirms that the second parse gets binarized input.
    ASSERT_GE(binarized[0], 1);
    ASSERT_LE(binarized[0], 8) << "a binarized file begins with a token kind";

    ASSERT_EQ(Parse("text.vsnd_def", text), 1);
    const std::string from_text = Shader("full") + "\n" + Shader("plain");
    // The first system is discarded so that the records made from text cannot answer for the
    // binarized file.
    m_core.reset();
    m_sound = nullptr;
    ASSERT_EQ(Parse("binary.vsnd_def", binarized), 1);
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(Shader("full") + "\n" + Shader("plain"), from_text);
}

TEST_F(ShaderTest, LoadingReportsFilesAndErrorsAndShowsOneBox)
{
    Write("DATA/SOUNDS/good.vsnd_def", "good { wave a.wav }\n");
    Write("DATA/SOUNDS/bad_a.vsnd_def", "bad_a { 1 }\n");
    Write("DATA/SOUNDS/bad_b.vsnd_def", "{\n");
    // Neither this file in a subfolder nor the .txt file below is loaded, so the report counts
    // three files.
    Write("DATA/SOUNDS/OTHER/deeper.vsnd_def", "deeper { }\n");
    Write("DATA/SOUNDS/notes.txt", "not { a shader");
    Core();
    // Drops the core's own messages so that the lines taken next come from the sound system's
    // constructor.
    TakeLines();
    // Lives on the stack and is not handed to the core, so it is destroyed at the end of the test
    // while the core still exists.
    CNULLSoundSystem sound(&Core());
    const std::string lines = TakeLines();
    EXPECT_THAT(lines, HasSubstr("Error processing \"DATA\\SOUNDS\\BAD_A.VSND_DEF\"\n"));
    EXPECT_THAT(lines, HasSubstr("Error processing \"DATA\\SOUNDS\\BAD_B.VSND_DEF\"\n"));
    EXPECT_THAT(lines, HasSubstr("3 sound definition files processed, 2 errors\n"));
    // Two files fail, but the box is shown once, with the total.
    EXPECT_EQ(m_services.m_shown, std::vector<std::string>{"2 error(s) found while parsing sound definition files"});
    EXPECT_NE(sound.GetSoundShader("good"), nullptr);
    EXPECT_EQ(sound.GetSoundShader("deeper"), nullptr);
    // Loading again returns 1 although two files still fail, so the result does not tell whether
    // there were errors.
    EXPECT_EQ(sound.LoadSoundShaders(), 1);
    EXPECT_EQ(m_services.m_shown.size(), 2u) << "one box per load with errors";
}

TEST_F(ShaderTest, LoadingWithoutErrorsShowsNoBox)
{
    Write("DATA/SOUNDS/good.vsnd_def", "good { wave a.wav }\n");
    // This first call to Sound() builds the system and loads the folder, so it has to come before
    // TakeLines.
    EXPECT_EQ(Sound().GetSoundShaderCount(), 1);
    EXPECT_THAT(TakeLines(), HasSubstr("1 sound definition files processed, 0 errors\n"));
    EXPECT_TRUE(m_services.m_shown.empty());
}

} // namespace
} // namespace sound_test
