// Keyed sequences: the tick of the six play modes, sampling at the track
// ends and between keys, the two file forms and their writer, the header
// faults refused, and the engine's loading by file name with the .anim_cfg.
#include "anim_keyed_fixture.h"

#include "anim/anim_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace anim_test {
namespace {

// One node: positions from 0 to 10 on x over ticks 0 .. 100, a quarter turn about z, no scale keys.
const std::string kWalkNode =
    "{ \"hip\" 3 2 0 0 0 0 100 10 0 0 2 0 0 0 1 0 100 0 0 1 1.5707964 0 }";

// Builds the string from an explicit length, so zero bytes in the binarized form do not cut it
// short, and the copy outlives the stream.
std::string Bytes(COStreamMem& out)
{
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// The sequence read from the bytes (null when refused).
std::unique_ptr<CAnimSequence> ReadSequence(const std::string& bytes, bool binarized)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    // Messages about refused files begin with this name ("test.anim: syntax error line"), and the
    // faulty-file test searches for it.
    stream.OpenSource("test.anim", &source, nullptr, binarized);
    auto sequence = std::make_unique<CAnimSequence>(nullptr);
    if (!ReadAnimSequenceFile(&stream, *sequence))
        return nullptr;
    return sequence;
}

// The bytes can go back into ReadSequence with the same flag. A failed write marks the test as
// failed, but whatever was written is still returned.
std::string WriteSequence(CAnimSequence& sequence, bool binarized)
{
    COStreamMem out;
    out.SetMode(binarized, &g_AnimSeqLexer);
    EXPECT_TRUE(WriteAnimSequenceFile(&out, sequence));
    return Bytes(out);
}

using AnimSequenceTest = AnimKeyedTest;

// With 10 ticks per frame at frame rate 1, three seconds are 30 elapsed ticks. Over 20..60, mode 0
// climbs and holds at the end (20 + 30 = 50, later 60), mode 1 descends from 60 and holds at 20,
// mode 2 goes up and back, modes 3 and 7 run on past the range (20 + 90 = 110), mode 4 wraps
// upward (50 mod 40 = 10, so 30) and mode 5 wraps downward (60 - 10 = 50). An empty range gives
// its single tick, and 3.5 elapsed ticks give 23, a whole tick.
TEST_F(AnimSequenceTest, ComputeTickOverEveryModeWithPingPongAtOneAndTwoRangesAndTheZeroRange)
{
    auto sequence = ReadSequence(SequenceText(100, 10, 1, {}), false);
    ASSERT_TRUE(sequence);
    struct t_case {
        float now;  // seconds from 0 at speed 1: 10 ticks a second
        int first, last, mode;
        float tick;
    } cases[] = {
        {3.0f, 20, 60, 0, 50.0f},  {5.0f, 20, 60, 0, 60.0f},  {3.0f, 20, 60, 1, 30.0f},
        {5.0f, 20, 60, 1, 20.0f},  {1.0f, 20, 60, 2, 30.0f},  {4.0f, 20, 60, 2, 60.0f},  // elapsed = r: d
        {8.0f, 20, 60, 2, 20.0f},  // elapsed = 2r: c
        {5.0f, 20, 60, 2, 50.0f},  {9.0f, 20, 60, 3, 110.0f}, {9.0f, 20, 60, 7, 110.0f},
        {5.0f, 20, 60, 4, 30.0f},  {5.0f, 20, 60, 5, 50.0f},  {5.0f, 20, 20, 4, 20.0f},
        {5.0f, 20, 20, 5, 20.0f},  {5.0f, 20, 20, 2, 20.0f},  {0.35f, 20, 60, 4, 23.0f},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(sequence->ComputeTick(0.0f, c.now, c.first, c.last, 1.0f, c.mode), c.tick)
            << "now " << c.now << " mode " << c.mode << " range " << c.first << ".." << c.last;
    // Times of any size stay in range.
    EXPECT_EQ(sequence->ComputeTick(0.0f, 1e30f, 20, 60, 1.0f, 0), 60.0f);
}

TEST_F(AnimSequenceTest, SamplingAtTrackEndsBetweenKeysAndTheShortWay)
{
    // A node's text is its name, an id and three counted key lists: positions as tick and x y z,
    // rotations as tick, axis and angle in radians, scales as tick and x y z.
    const std::string single = "{ \"single\" 0 1 5 1 2 3 1 5 0 1 0 0.5 1 5 2 2 2 }";
    const std::string empty = "{ \"empty\" 0 0 0 0 }";
    // Rotations of 10 and 350 degrees about z: the short way passes 0, not 180.
    const std::string wrap = "{ \"wrap\" 0 0 2 0 0 0 1 0.17453292 100 0 0 1 6.1086524 0 }";
    auto sequence = ReadSequence(SequenceText(100, 1, 1, {kWalkNode, single, empty, wrap}), false);
    ASSERT_TRUE(sequence) << TakeLines();
    Vec3 pos, scale;
    Quat rot;
    const CAnimSequence::t_node* hip = sequence->FindNode("hip");
    // Half-way between x 0 and x 10 is 5. The two ends differ: past the last key the value holds,
    // while tick -50 follows the first segment's slope, -50 / 100 * 10 = -5.
    sequence->SampleNodeAtTick(hip, 50.0f, &pos, &scale, &rot);
    EXPECT_FLOAT_EQ(pos.x, 5.0f);
    EXPECT_EQ(scale.x, 1.0f);  // no scale keys: unit scale
    sequence->SampleNodeAtTick(hip, 150.0f, &pos, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 10.0f);  // after the last key: the last key
    sequence->SampleNodeAtTick(hip, -50.0f, &pos, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, -5.0f);  // before the first key: extrapolated backward

    // A single key applies before, at and after its own tick. The quaternion's y is the sine of
    // half the 0.5 radian turn.
    for (float tick : {-10.0f, 5.0f, 80.0f}) {
        sequence->SampleNodeAtTick(sequence->FindNode("single"), tick, &pos, &scale, &rot);
        EXPECT_EQ(pos.y, 2.0f);
        EXPECT_EQ(scale.z, 2.0f);
        EXPECT_NEAR(rot.y, std::sin(0.25f), 1e-6f);
    }
    // Tracks without keys give the identity: zero position, unit scale, no rotation.
    sequence->SampleNodeAtTick(sequence->FindNode("empty"), 7.0f, &pos, &scale, &rot);
    EXPECT_EQ(pos.x + pos.y + pos.z, 0.0f);
    EXPECT_EQ(scale.x * scale.y * scale.z, 1.0f);
    EXPECT_EQ(rot.w, 1.0f);

    // Half-way along the short way is 0 degrees, so w is 1 or -1, both signs being the same
    // rotation. The long way would end at 180 degrees, with w near 0.
    sequence->SampleNodeAtTick(sequence->FindNode("wrap"), 50.0f, nullptr, nullptr, &rot);
    EXPECT_NEAR(std::fabs(rot.w), 1.0f, 1e-3f);
    EXPECT_NEAR(rot.z, 0.0f, 1e-3f);
}

TEST_F(AnimSequenceTest, VersionOneHasNoNodeIdAndKeywordsTakeAnyCaseAndALaterNodeReplacesAnEarlier)
{
    // After the brace come the version, the tick range, ticks per frame, frame rate and node
    // count. Two nodes are announced, but both are named "a", so one remains. The 1 after each
    // name is already the position count, where version 2 would have the id.
    const std::string text = "1 anim_sequence \"v1\" { 1 0 10 1 1 2\n"
                             "{ \"a\" 1 0 1 2 3 0 0 }\n"
                             "{ \"a\" 1 0 7 8 9 0 0 }\n}\n";
    auto sequence = ReadSequence(text, false);
    ASSERT_TRUE(sequence) << TakeLines();
    ASSERT_EQ(sequence->GetNumNodes(), 1);
    EXPECT_EQ(sequence->GetNode(0)->id, 0);
    EXPECT_EQ(sequence->GetNode(0)->positions[0].x, 7.0f);
}

TEST_F(AnimSequenceTest, FaultyFilesAreRefusedWithTheirMessage)
{
    struct t_case {
        std::string text;
        const char* message;  // expected in the log, or null
    } cases[] = {
        {SequenceText(10, 0, 30, {}), "CAnimSequence::Init: syntax error , line"},  // ticks per frame 0
        {SequenceText(10, 1, 0, {}), "CAnimSequence::Init: syntax error , line"},   // frame rate 0
        {"2 ANIM_SEQUENCE \"x\" { 2 0 10 1 30 0 }", nullptr},                           // two sequences
        {"1 ANIM_SEQUENCE \"x\" { 2 0 10 1 30 -1 }", "CAnimSequence::Init: syntax error , line"},
        {"1 ANIM_SEQUENCE \"x\" { 2 0 10 1 30 2000000000 }", "test.anim: syntax error line"},
        {SequenceText(10, 1, 30, {"{ \"n\" 0 -1 0 0 }"}), "test.anim: syntax error line"},
        {SequenceText(10, 1, 30, {"{ \"n\" 0 1 0 0 0 }"}), "test.anim: syntax error line"},  // key cut short
    };
    // A null message checks the refusal alone. Of the bad node counts, -1 is reported by Init,
    // while 2000000000 gets the message that names the file.
    for (const t_case& c : cases) {
        auto sequence = ReadSequence(c.text, false);
        const std::string lines = TakeLines();
        EXPECT_FALSE(sequence) << c.text;
        if (c.message) {
            EXPECT_NE(lines.find(c.message), std::string::npos) << c.text << "\n" << lines;
        }
    }
}

TEST_F(AnimSequenceTest, TextAndItsBinarizedFormSampleAlikeAndWritingIsStable)
{
    const std::string wave = "{ \"arm\" 5 3 0 0 0 0 40 1 2 3 100 -1 0.5 2 3 0 1 0 0 0.3 50 0 1 0 1.2 100 "
                             "0.6 0.8 0 2.5 1 100 2 2 2 }";
    // 4 ticks per frame at 25 frames a second make 100 ticks a second, so the sampled times, -0.1
    // to 0.85, include negative ones and pass the arm's keys at ticks 40 and 50.
    auto text = ReadSequence(SequenceText(100, 4, 25, {kWalkNode, wave}), false);
    ASSERT_TRUE(text) << TakeLines();
    const std::string binary_bytes = WriteSequence(*text, true);
    auto binary = ReadSequence(binary_bytes, true);
    ASSERT_TRUE(binary) << TakeLines();
    for (int i = 0; i < 20; ++i) {
        const float time = 0.05f * float(i) - 0.1f;
        for (const char* name : {"hip", "arm"}) {
            Vec3 p1, s1, p2, s2;
            Quat r1, r2;
            text->SampleNode(text->FindNode(name), time, &p1, &r1, &s1, CAnimSequence::LOOP);
            binary->SampleNode(binary->FindNode(name), time, &p2, &r2, &s2, CAnimSequence::LOOP);
            EXPECT_EQ(p1.x, p2.x);
            EXPECT_EQ(s1.y, s2.y);
            // Positions and scales must match exactly, but rotations get a small tolerance.
            // Components are compared with their signs, so a negated quaternion would fail
            // although it means the same rotation.
            for (float d : {r1.x - r2.x, r1.y - r2.y, r1.z - r2.z, r1.w - r2.w})
                EXPECT_NEAR(d, 0.0f, 2e-6f) << name << " at " << time;
        }
    }
    // Compares the first output with the output of its own re-reading, not with the original text,
    // so number formatting may differ from the hand-written input as long as it then stays put.
    for (bool binarized : {false, true}) {
        const std::string first = WriteSequence(*binary, binarized);
        auto again = ReadSequence(first, binarized);
        ASSERT_TRUE(again);
        EXPECT_EQ(WriteSequence(*again, binarized), first) << (binarized ? "binarized" : "text");
    }
}

TEST_F(AnimSequenceTest, EngineLoadsByFileNameSharesAndReadsTheConfiguration)
{
    const std::string text = SequenceText(100, 1, 30, {kWalkNode});
    WriteFile("DATA\\MODELS\\ANIMATIONS\\walk.anim", text);
    WriteFile("DATA\\MODELS\\ANIMATIONS\\WALK2.ANIM", text);
    WriteFile("DATA\\MODELS\\ANIMATIONS\\walk.anim_cfg", "{ l_foot_down 3 \"\" }\n");
    WriteFile("DATA\\MODELS\\ANIMATIONS\\run.anim_bin", BinarizeAnim(text));
    CAnimSequence* walk = Engine().GetSequence("walk.anim");
    ASSERT_TRUE(walk) << TakeLines();
    // The name is matched without regard to case, and each successful GetSequence adds a reference
    // to the shared object.
    EXPECT_EQ(Engine().GetSequence("WALK.anim"), walk);
    EXPECT_EQ(walk->GetRefCount(), 2);
    const char* value = nullptr;
    ASSERT_TRUE(walk->GetCfg());
    EXPECT_TRUE(walk->GetCfg()->Get("l_foot_down", &value, nullptr));
    // This file has no .anim_cfg beside it, so it loads with a null configuration; the upper-case
    // extension is accepted.
    CAnimSequence* upper = Engine().GetSequence("WALK2.ANIM");
    ASSERT_TRUE(upper);
    EXPECT_FALSE(upper->GetCfg());
    CAnimSequence* run = Engine().GetSequence("run.anim_bin");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->GetNumNodes(), 1);
    EXPECT_FALSE(Engine().GetSequence("missing.anim"));
    EXPECT_FALSE(Engine().GetSequence("walk.txt"));
    EXPECT_NE(TakeLines().find("CAnimEngine::GetSequence(): unknown extension \".txt\""), std::string::npos);
    // A handle holds a reference of its own: the count goes from 2 to 3 and falls back on
    // ReleaseSequence.
    const uint32_t handle = Engine().LoadSequence("walk.anim");
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(walk->GetRefCount(), 3);
    Engine().ReleaseSequence(handle);
    EXPECT_EQ(walk->GetRefCount(), 2);
    // walk appears twice because two GetSequence calls returned it. One release too few would
    // leave the server's count above 0.
    for (CAnimSequence* sequence : {walk, walk, upper, run})
        ReleaseAndDelete(sequence);
    EXPECT_EQ(Engine().GetSequenceServer()->GetCount(), 0);
}

TEST_F(AnimSequenceTest, WeightMapsClampCountAndTheLaterRecordWins)
{
    WriteFile("DATA\\SKELETONS\\a.skl_def", "skeleton { upper \"Bip01 Spine\" 1.5 \"Bip01 Head\" -0.2 arm 0.5 }\n"
                                            "skeleton { lower foot 1 }\n");
    WriteFile("DATA\\SKELETONS\\b.skl_def", "skeleton { UPPER hand 0.25 }\n");
    WriteFile("DATA\\SKELETONS\\c.skl_def", "bogus { }\n");
    // The three files must exist before this call, as the log read next already reports on them.
    // The error is the "bogus" record in c.skl_def, and the redefinition is b.skl_def's "UPPER"
    // over "upper".
    CSklWeightMgr& maps = *Engine().GetWeightMgr();
    const std::string lines = TakeLines();
    EXPECT_NE(lines.find("3 skeleton definition files processed, 1 errors"), std::string::npos) << lines;
    EXPECT_NE(lines.find("CSklWeightMgr: invalid record in"), std::string::npos) << lines;
    EXPECT_NE(lines.find("WARNING: redefinition of \"UPPER\""), std::string::npos) << lines;
    const CSklWeightMgr::t_weight_map* upper = maps.FindWeightMap("upper");
    ASSERT_TRUE(upper);
    float weight = -1.0f;
    EXPECT_TRUE(upper->GetWeight("hand", &weight));
    EXPECT_FALSE(upper->GetWeight("arm", &weight));  // the earlier record is gone

    // Loading the first file again makes its record the later one, so it now replaces the one with
    // "hand". A redefinition replaces the whole map and does not merge bones.
    ASSERT_TRUE(maps.LoadFile("DATA\\SKELETONS\\a.skl_def"));
    upper = maps.FindWeightMap("UPPER");
    // The weights 1.5, -0.2 and 0.5 become 1, 0 and 0.5, so two are nonzero. The head still counts
    // as listed: GetWeight succeeds for it with 0, but fails for "Bip01", which is only the
    // beginning of listed names.
    EXPECT_EQ(upper->nonzero, 2);
    ASSERT_TRUE(upper->GetWeight("Bip01 Spine", &weight));
    EXPECT_EQ(weight, 1.0f);
    ASSERT_TRUE(upper->GetWeight("Bip01 Head", &weight));
    EXPECT_EQ(weight, 0.0f);
    EXPECT_FALSE(upper->GetWeight("Bip01", &weight));
    // In turn: a bone without its weight, a record without its closing brace, and a string where
    // the weight belongs.
    for (const char* broken : {"skeleton { m bone }\n", "skeleton { m bone 1\n", "skeleton { m bone \"x\" }\n"}) {
        WriteFile("DATA\\SKELETONS\\d.skl_def", broken);
        EXPECT_FALSE(maps.LoadFile("DATA\\SKELETONS\\d.skl_def")) << broken;
    }
}

} // namespace
} // namespace anim_test
