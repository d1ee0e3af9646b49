// The facial node on a small face (a head with jaw, lids, eyes and a brow):
// its block's malformed fields, muscles on sources and turns (two on one
// joint, a "*" joint, a source found under the shorter model name), an
// expression of duration 0, lip-sync with a scripted sentence (ramp, cross-
// fade, a phoneme out of range), blinks from a seeded random source, and the
// eyes within their limits.
#include "meta_sequencer_fixture.h"

#include "anim/anim_imports.h"
#include "anim/manim_world.h"
#include "support/anim/span_sentence.h"
#include "foundation/random/mt_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace anim_test {
namespace {

constexpr float kFacialDeg = 0.017453292f;

const char* const kFace =
    "manim_facial { id \"face\"\n"
    "  animnamesuffix 0 \"_m\"\n"
    "  muscle 0 { anim -1 minmax 0 60 0  1 lid_l }\n"
    "  muscle 1 { anim -1 minmax 0 60 0  1 lid_r }\n"
    "  muscle 2 { anim 0 defaultvalue 0  1 jaw 1 lid_l }\n"
    "  muscle 3 { anim -2 minmax -30 30 0.5  0.5 JAW }\n"
    "  muscle 5 { anim -3 minmax 0 90 0  1 \"brow*\" }\n"
    "  muscle 13 { anim -1 minmax -20 20 0  1 eye_l 1 eye_r }\n"
    "  muscle 14 { anim -2 minmax 30 -30 0 }\n"
    "  num_visemes 2\n"
    "  viseme { P 3 p 4 M 2 0.8 m 5 1 }\n"
    "  viseme { p 7 m 3 1 }\n"
    "  user_viseme 2 { smile 5 0.5 }\n"
    "}\n";

bool SameRotation(const Quat& a, const Quat& b)
{
    return std::fabs(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) - 1.0f) < 1e-4f;
}

class FacialTest : public MetaSequencerTest {
protected:
    // The sequencer goes before the engine that holds its skeleton.
    void TearDown() override
    {
        m_sequencer.reset();
        MetaSequencerTest::TearDown();
    }
    // The face skeleton, the graph started and its context → the context.
    CMAnimFacialCtx* StartFace(const char* model = "hero1")
    {
        // The jaw source: the jaw from 0.1 down to -0.9 over one second.
        WriteFile("DATA\\MODELS\\ANIMATIONS\\COMMON\\FACIAL\\hero_m.anim_bin",
                  BinarizeAnim(SequenceText(100, 1, 100, {"{ \"jaw\" 0 2 0 0 0.1 0 100 0 -0.9 0 0 0 }"})));
        m_sequencer = MakeSequencer(BlockText(
            "head", "{ \"head\" 0 " + Rows(0, 0, 0) + " 6 { \"jaw\" 1 " + Rows(0, 0.1f, 0) + " 0 } { \"lid_l\" 2 " +
                        Rows(-0.1f, 0.2f, 0) + " 0 } { \"lid_r\" 3 " + Rows(0.1f, 0.2f, 0) + " 0 } { \"eye_l\" 4 " +
                        Rows(-0.1f, 0.15f, 0.05f) + " 0 } { \"eye_r\" 5 " + Rows(0.1f, 0.15f, 0.05f) +
                        " 0 } { \"brow_left_01\" 6 " + Rows(0, 0.3f, 0) + " 0 } }"));
        m_instance = Start(*m_sequencer, kFace, "face");
        if (!m_instance)
            return nullptr;
        m_node = dynamic_cast<CMAnimNodeFacial*>(m_sequencer->GetInstanceRoot(m_instance));
        auto* c = dynamic_cast<CMAnimFacialCtx*>(m_sequencer->FindRuntimeContext(m_instance, m_node->m_index));
        if (c) {
            c->SetModelName(model);
            c->next_blink = 1e9f;  // no blink unless a test asks for one
        }
        return c;
    }
    // The node's output at the owner's time: the bones' poses by name.
    void Evaluate(CMAnimFacialCtx* c, float now)
    {
        c->now = now;
        CManimBuffer::t_frame frame;
        ASSERT_EQ(m_sequencer->EvaluateInstancePose(m_instance, &frame), 1);
        m_poses.assign(frame.poses, frame.poses + frame.count);
        CManimBuffer::GetShared()->PopFrame(frame);
    }
    const CMAnimBonePose& Pose(const char* bone) { return m_poses[size_t(m_sequencer->FindBoneIndex(bone))]; }

    std::unique_ptr<CMetaAnimSequencer> m_sequencer;
    CMetaAnimSequencer::t_instance_handle m_instance = nullptr;
    CMAnimNodeFacial* m_node = nullptr;
    std::vector<CMAnimBonePose> m_poses;
};

TEST_F(FacialTest, TheBlockReadsAndMalformedFieldsFailWithTheirMessages)
{
    ASSERT_NE(StartFace(), nullptr);
    EXPECT_EQ(m_node->GetType(), MANIM_NODE_FACIAL);
    EXPECT_STREQ(m_node->GetRTTI()->GetName(), "CMAnimNodeBlender");
    EXPECT_EQ(m_node->GetChannelCount(), 6);  // lid_l, lid_r, jaw, brow*, eye_l, eye_r; "JAW" is jaw
    EXPECT_EQ(m_node->FindChannel("Jaw"), 2);
    EXPECT_EQ(m_node->m_phoneme_visemes[3], 0);
    EXPECT_EQ(m_node->m_phoneme_visemes[4], 0);
    EXPECT_EQ(m_node->m_phoneme_visemes[7], 1);
    EXPECT_EQ(m_node->m_phoneme_visemes[5], -1);
    EXPECT_FLOAT_EQ(m_node->m_visemes[0][2], 0.8f);
    EXPECT_FLOAT_EQ(m_node->m_visemes[0][3], 0.5f);  // the default where the viseme names none
    ASSERT_NE(m_node->GetUserViseme(2), nullptr);
    EXPECT_FLOAT_EQ(m_node->GetUserViseme(2)[5], 0.5f);
    EXPECT_FLOAT_EQ(m_node->GetUserViseme(2)[3], 0.5f);
    EXPECT_FLOAT_EQ(m_node->GetUserViseme(0)[3], 0.0f);  // grown, left zero
    EXPECT_EQ(m_node->GetUserViseme(3), nullptr);

    const struct {
        const char* fields;
        const char* message;  // null: no message of its own
    } cases[] = {
        {"animnamesuffix 4 \"_x\"", nullptr},
        {"user_viseme 21 { }", "More than max user visemes"},
        {"user_viseme -1 { }", "Invalid user viseme index -1"},
        {"viseme { p 1 }", "More visemes than defined in num_visemes or num_visemes not defined"},
        {"num_visemes 1 viseme { p 1 } viseme { p 2 }", "More visemes than defined"},
        {"num_visemes 1 viseme { p 40 }", "Invalid Phoneme Index"},
        {"num_visemes 1 viseme { M 16 1 }", "Invalid Muscle Index"},
        {"num_visemes 1 viseme { x 1 }", nullptr},
        {"muscle 16 { anim 0 defaultvalue 0 }", "Invalid muscle index"},
        {"muscle 1 { anim 4 defaultvalue 0 }", "Invalid muscle source 4"},
        {"muscle 1 { anim -4 defaultvalue 0 }", "Invalid muscle source -4"},
        {"muscle 1 { anim 0 defaultvalue 0 1 a 1 b 1 c 1 d 1 e 1 f 1 g 1 h 1 i 1 j 1 k }", "More than 10 joints"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fields);
        TakeLines();
        m_server->SetText("BAD\\face.manim", std::string("manim_facial { id \"face\" ") + row.fields + " }");
        EXPECT_EQ(m_sequencer->LoadMetaAnimation("BAD\\face.manim"), nullptr);
        const std::string lines = TakeLines();
        EXPECT_NE(lines.find("unknown field"), std::string::npos) << lines;
        if (row.message) {
            EXPECT_NE(lines.find(row.message), std::string::npos) << lines;
        }
    }
}

TEST_F(FacialTest, MusclesTurnAndSampleTheirJointsAndShareAJoint)
{
    CMAnimFacialCtx* c = StartFace();
    ASSERT_NE(c, nullptr);
    for (int m = 0; m < 16; ++m)
        c->SetMuscleValue(m, m_node->GetMuscleDefault(m));
    Evaluate(c, 0.0f);
    // The source was found under the model name less its last character; the others reported.
    const std::string lines = TakeLines();
    EXPECT_NE(lines.find("CMAnimNodeFacial: error loading animation source COMMON\\FACIAL\\hero.anim_bin for model hero1"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("hero_m"), std::string::npos) << lines;
    for (const CMAnimBonePose& pose : m_poses)
        EXPECT_EQ(pose.flags, 0u);  // every muscle at its default writes nothing

    c->SetMuscleValue(2, 0.5f);  // the jaw sampled half way: y = -0.4
    c->SetMuscleValue(3, 1.0f);  // then turned about y by 30° × 0.5
    c->SetMuscleValue(5, 1.0f);  // "brow*": the brow turned about z by 90°
    Evaluate(c, 0.1f);
    const CMAnimBonePose& jaw = Pose("jaw");
    EXPECT_NEAR(jaw.position.y, -0.4f, 1e-4f);
    EXPECT_TRUE(SameRotation(jaw.rotation, QuatFromAxisAngle(Vec3(0, 1, 0), 15.0f * kFacialDeg)));
    EXPECT_TRUE(SameRotation(Pose("brow_left_01").rotation, QuatFromAxisAngle(Vec3(0, 0, 1), 90.0f * kFacialDeg)));
    EXPECT_NEAR(Pose("brow_left_01").position.y, 0.3f, 1e-5f);
    EXPECT_EQ(Pose("lid_l").flags, 0u);  // muscle 2's joint that its source has no node for

    // An expression of duration 0 takes its targets at the next evaluation.
    float targets[16] = {};
    for (int m = 0; m < 16; ++m)
        targets[m] = m_node->GetMuscleDefault(m);
    targets[0] = 0.5f;
    c->now = 1.0f;
    c->SetExpression(targets, 0.0f);
    Evaluate(c, 1.0f);
    EXPECT_FLOAT_EQ(c->values[0], 0.5f);
    EXPECT_EQ(c->expr_end, -1e9f);
    EXPECT_TRUE(SameRotation(Pose("lid_l").rotation, QuatFromAxisAngle(Vec3(1, 0, 0), 30.0f * kFacialDeg)));
    EXPECT_EQ(Pose("jaw").flags, 0u);
}

TEST_F(FacialTest, LipSyncRampsInAndCrossFadesVisemesAndTakesABadPhonemeAsSilence)
{
    CMAnimFacialCtx* c = StartFace();
    ASSERT_NE(c, nullptr);
    for (int m = 0; m < 16; ++m)
        c->SetMuscleValue(m, m_node->GetMuscleDefault(m));
    CSpanSentence sentence({{0.5f, 3}, {1.0f, 7}});
    c->now = 0.0f;
    c->PlaySentence(&sentence, 0.0f, 1.0f);
    EXPECT_EQ(c->prev_phoneme, 3);
    Evaluate(c, 0.05f);
    // Ramp 0.5; the span from 0 to 0.501 cross-fades phoneme 3 into phoneme 7.
    EXPECT_EQ(c->next_phoneme, 7);
    EXPECT_NEAR(c->next_change, 0.501f, 1e-6f);
    const float h = 0.05f / 0.501f;
    const float brow = (1.0f - h) * 0.5f;  // viseme 0 puts muscle 5 at 1, weighted by the ramp
    EXPECT_TRUE(SameRotation(Pose("brow_left_01").rotation, QuatFromAxisAngle(Vec3(0, 0, 1), 90.0f * brow * kFacialDeg)));
    const float jaw = 0.5f * (1.0f - h) * 0.4f;  // muscle 2 at half its lip-sync deviation
    EXPECT_NEAR(Pose("jaw").position.y, 0.1f - jaw, 1e-4f);
    // Leaving the sentence ends it.
    Evaluate(c, 1.2f);
    EXPECT_EQ(c->sentence, nullptr);
    EXPECT_EQ(c->sentence_start, -1e9f);

    CSpanSentence bad({{0.3f, 2}, {0.6f, 55}, {1.0f, -3}});
    c->PlaySentence(&bad, 2.0f, 1.0f);
    TakeLines();
    for (float t : {2.05f, 2.35f, 2.45f, 2.7f, 2.9f})
        Evaluate(c, t);
    EXPECT_EQ(c->next_phoneme, 40);
    std::string lines = TakeLines();
    const std::string warning = "phoneme 55 of a lip-sync sentence is not within 0..40";
    ASSERT_NE(lines.find(warning), std::string::npos) << lines;
    EXPECT_EQ(lines.find(warning, lines.find(warning) + 1), std::string::npos) << lines;  // once
    EXPECT_EQ(lines.find("phoneme -3"), std::string::npos) << lines;
    c->PlaySentence(&bad, 3.0f, 1.0f);
    for (float t : {3.05f, 3.35f})
        Evaluate(c, t);
    EXPECT_NE(TakeLines().find(warning), std::string::npos);  // once more for the new sentence
}

TEST_F(FacialTest, BlinksFollowTheRandomSourceAndEyesStayWithinTheirLimits)
{
    CMAnimFacialCtx* c = StartFace();
    ASSERT_NE(c, nullptr);
    g_random.Seed(7);
    g_random.Reload();
    const float first = RandRange(0.0f, 5.0f);
    g_random.Seed(7);
    g_random.Reload();
    c->next_blink = -1e9f;
    Evaluate(c, 0.0f);
    EXPECT_FLOAT_EQ(c->next_blink, first);
    Evaluate(c, first + 0.1f);  // the middle of the blink: both lids at 0.5, 30°
    EXPECT_TRUE(SameRotation(Pose("lid_l").rotation, QuatFromAxisAngle(Vec3(1, 0, 0), 30.0f * kFacialDeg)));
    EXPECT_TRUE(SameRotation(Pose("lid_r").rotation, QuatFromAxisAngle(Vec3(1, 0, 0), 30.0f * kFacialDeg)));
    const float second = first + 0.3f + RandRange(0.0f, 5.0f);
    g_random.Seed(7);
    g_random.Reload();
    RandRange(0.0f, 5.0f);
    Evaluate(c, first + 0.3f);
    EXPECT_FLOAT_EQ(c->next_blink, second);
    EXPECT_EQ(Pose("lid_l").flags, 0u);

    // Eye 0 straight ahead keeps its rest rotation; eye 1 far to the side stops at the yaw limit.
    c->next_blink = 1e9f;
    const Vec3 ahead(0, 0, 5), side(-100, 0, 1);
    c->SetEyeTargets(&ahead, &side);
    Evaluate(c, 10.0f);
    EXPECT_TRUE(SameRotation(Pose("eye_l").rotation, Quat(0, 0, 0, 1)));
    EXPECT_NEAR(Pose("eye_l").position.z, 0.05f, 1e-6f);
    EXPECT_TRUE(SameRotation(Pose("eye_r").rotation, QuatFromAxisAngle(Vec3(1, 0, 0), 30.0f * kFacialDeg)));
    c->SetEyeTargets(nullptr, nullptr);
    Evaluate(c, 10.1f);
    EXPECT_EQ(Pose("eye_r").flags, 0u);
}

} // namespace
} // namespace anim_test
