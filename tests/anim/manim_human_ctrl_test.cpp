// The look-at control node: its body and head limits in one table on a small
// upright skeleton (spine and head frames with x up and z forward, no eyes),
// losing the target, and the generated soldier turning to a target 120° aside
// in a started core that reads the demo's configuration script, then its eyes
// following a target with the demo's facial graph.
#include "meta_sequencer_fixture.h"

#include "anim/anim_skeleton.h"
#include "anim/manim_world.h"
#include "support/sound/core_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace anim_test {
namespace {

constexpr float kDeg = 0.017453292f;

// A bone of a skeleton block: the name, id, rotation rows (9 numbers), translation and children.
std::string Bone(const std::string& name, int id, const std::string& rotation, float x, float y, float z,
                 const std::vector<std::string>& children = {})
{
    std::istringstream numbers(rotation);
    float r[9];
    for (float& v : r)
        numbers >> v;
    std::ostringstream text;
    text << "{ \"" << name << "\" " << id;
    for (int row = 0; row < 3; ++row)
        text << " " << r[3 * row] << " " << r[3 * row + 1] << " " << r[3 * row + 2] << " " << (row == 0 ? x : row == 1 ? y : z);
    text << " " << children.size();
    for (const std::string& child : children)
        text << " " << child;
    return text.str() + " }";
}

const char* const kIdentity = "1 0 0 0 1 0 0 0 1";
const char* const kUpright = "0 -1 0 1 0 0 0 0 1";  // x up, y towards -x, z forward
const char* const kDown = "-1 0 0 0 -1 0 0 0 1";    // the thighs' x turned down

// Pelvis at 1 m, spine bones 0.1 m apart up to the head at 1.6 m; thighs 0.1 m to each side with
// their x towards the knee 0.45 m below.
std::string UprightSkeleton()
{
    const std::string head = Bone("Bip01 Head", 8, kIdentity, 0.1f, 0, 0);
    const std::string neck = Bone("Bip01 Neck1", 7, kIdentity, 0.1f, 0, 0, {head});
    const std::string s3 = Bone("Bip01 Spine3", 6, kIdentity, 0.1f, 0, 0, {neck});
    const std::string s2 = Bone("Bip01 Spine2", 5, kIdentity, 0.1f, 0, 0, {s3});
    const std::string s1 = Bone("Bip01 Spine1", 4, kIdentity, 0.1f, 0, 0, {s2});
    const std::string spine = Bone("Bip01 Spine", 3, kIdentity, 0.1f, 0, 0, {s1});
    const std::string thigh_l = Bone("Bip01 L Thigh", 9, kDown, 0, 0.1f, 0, {Bone("Bip01 L Calf", 10, kIdentity, 0.45f, 0, 0)});
    const std::string thigh_r = Bone("Bip01 R Thigh", 11, kDown, 0, -0.1f, 0, {Bone("Bip01 R Calf", 12, kIdentity, 0.45f, 0, 0)});
    const std::string pelvis = Bone("Bip01 Pelvis", 2, kUpright, 0, 1.0f, 0, {spine, thigh_l, thigh_r});
    return BlockText("Bip01", Bone("Bip01", 0, kIdentity, 0, 0, 0, {Bone("PivotBIP", 1, kIdentity, 0, 0, 0), pelvis}));
}

// A point 10 m from the origin at the yaw (degrees, positive to the left) and the elevation seen from
// the head.
Vec3 Aside(float yaw, float elevation = 0.0f)
{
    const float c = std::cos(elevation * kDeg);
    return Vec3(-10.0f * c * std::sin(yaw * kDeg), 1.6f + 10.0f * std::sin(elevation * kDeg),
                10.0f * c * std::cos(yaw * kDeg));
}

// The same for the demo soldier, 18 tall: 100 away at the height of its eyes.
Vec3 SoldierAside(float yaw)
{
    return Vec3(-100.0f * std::sin(yaw * kDeg), 16.0f, 100.0f * std::cos(yaw * kDeg));
}

class HumanCtrlTest : public MetaSequencerTest {
protected:
    // The sequencer goes before the engine that holds its skeleton.
    void TearDown() override
    {
        m_sequencer.reset();
        MetaSequencerTest::TearDown();
    }
    // A sequencer on the upright skeleton running the look-at node → its context.
    CMAnimHumanCtrlCtx* StartLookAt()
    {
        m_sequencer = MakeSequencer(UprightSkeleton());
        m_instance = Start(*m_sequencer, "manim_human_ctrl_lookat { id \"look\" worldspace }", "look");
        if (!m_instance)
            return nullptr;
        const CMAnimNode* node = m_sequencer->GetInstanceRoot(m_instance);
        return dynamic_cast<CMAnimHumanCtrlCtx*>(m_sequencer->FindRuntimeContext(m_instance, node->m_index));
    }
    // One evaluation at the time.
    void Evaluate(float time)
    {
        m_sequencer->SetTime(time);
        ASSERT_EQ(m_sequencer->AccessMatrixCache(1), 1);
    }
    Vec3 Column(const char* bone, int k) { return m_sequencer->FindBone(bone)->tm.GetColumn(k); }

    std::unique_ptr<CMetaAnimSequencer> m_sequencer;
    CMetaAnimSequencer::t_instance_handle m_instance = nullptr;
};

TEST_F(HumanCtrlTest, BodyAndHeadStopAtTheirLimits)
{
    struct t_case {
        float yaw, elevation, offset;  // degrees
        bool body;                     // body turn on (else the head alone)
        float body_yaw, overflow;      // degrees
        float head_yaw, head_pitch;    // degrees, head_angles x and -y
    };
    const t_case cases[] = {
        {0, 0, 0, true, 0, 0, 0, 0},             // ahead: nothing turns
        {30, 0, 0, true, 30, 0, 0, 0},           // within the limit: the body faces it, the head follows
        {120, 0, 0, true, 80, 40, 40, 0},        // the body stops at 80°, 40° over; the head takes the rest
        {120, 0, 20, true, 70, 70, 50, 0},       // an offset of 20° narrows the limits to ±70°
        {-120, 0, 20, true, -70, -30, -50, 0},   // and on the other side
        {90, 60, 0, false, 0, 0, 75, 10},        // head at its largest yaw: pitch within ±10°
        {0, 60, 0, false, 0, 0, 0, 30},          // straight ahead: pitch within ±30°
        {0, -60, 0, false, 0, 0, 0, -30},
        {37.5f, 60, 0, false, 0, 0, 37.5f, 20},  // half the yaw: half way between the pitch limits
    };
    for (const t_case& row : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << row.yaw << " elevation " << row.elevation << " offset "
                                        << row.offset);
        CMAnimHumanCtrlCtx* c = StartLookAt();
        ASSERT_NE(c, nullptr);
        if (row.yaw == 0 && row.elevation == 0) {
            const std::string lines = TakeLines();
            EXPECT_NE(lines.find("CMAnimNodeHumanCtrl::Link: cannot bind \"eye_L\""), std::string::npos) << lines;
        }
        c->target = Aside(row.yaw, row.elevation);
        c->yaw_offset = row.offset;
        c->body_weight = row.body ? 1.0f : 0.0f;
        Evaluate(0.0f);
        Evaluate(1.0f);  // long enough for both turns to arrive
        EXPECT_NEAR(c->body_yaw / kDeg, row.body_yaw, 1e-3f);
        EXPECT_NEAR(c->yaw_overflow / kDeg, row.overflow, 1e-3f);
        EXPECT_NEAR(c->head_angles[0] / kDeg, row.head_yaw, 1e-3f);
        EXPECT_NEAR(-c->head_angles[1] / kDeg, row.head_pitch, 1e-3f);
        // The top of the spine faces the body yaw, the head the body yaw and its own (where it
        // turns about one axis only: the two turns compose in the head's frame).
        const Vec3 forward = Column("Bip01 Spine3", 2);
        EXPECT_NEAR(std::atan2(-forward.x, forward.z) / kDeg, row.body_yaw, 1e-3f);
        const Vec3 face = Column("Bip01 Head", 2);
        if (row.head_pitch == 0) {
            EXPECT_NEAR(std::atan2(-face.x, face.z) / kDeg, row.body_yaw + row.head_yaw, 1e-2f);
        }
        if (row.head_yaw == 0) {
            EXPECT_NEAR(std::asin(face.y) / kDeg, row.head_pitch, 1e-2f);
        }
        // The thighs still point at the knees.
        for (const char* side : {"L", "R"}) {
            const std::string thigh = std::string("Bip01 ") + side + " Thigh";
            const std::string calf = std::string("Bip01 ") + side + " Calf";
            Vec3 to_knee = Vec3Sub(m_sequencer->FindBone(calf.c_str())->tm.GetTranslation(),
                                   m_sequencer->FindBone(thigh.c_str())->tm.GetTranslation());
            Vec3Normalize(to_knee);
            EXPECT_NEAR(Vec3Dot(to_knee, Column(thigh.c_str(), 0)), 1.0f, 1e-4f) << side;
        }
        m_sequencer.reset();
    }
}

TEST_F(HumanCtrlTest, ALostTargetTurnsBackAtTheTurningSpeeds)
{
    CMAnimHumanCtrlCtx* c = StartLookAt();
    ASSERT_NE(c, nullptr);
    c->target = Aside(120, 20);
    Evaluate(0.0f);
    Evaluate(1.0f);
    ASSERT_NEAR(c->body_yaw / kDeg, 80.0f, 1e-3f);
    const float yaw = c->head_angles[0], pitch = c->head_angles[1];
    ASSERT_NEAR(yaw / kDeg, 40.0f, 1e-3f);
    ASSERT_NE(pitch, 0.0f);

    c->target = Vec3(1e9f, 0, 0);
    Evaluate(1.02f);
    EXPECT_EQ(c->yaw_error, -1e9f);
    EXPECT_EQ(c->yaw_overflow, -1e9f);
    EXPECT_NEAR(c->body_yaw, 80.0f * kDeg - c->body_speed * 0.02f, 1e-4f);
    // The head angles shrink together: the larger at the head speed, the ratio kept.
    EXPECT_NEAR(c->head_angles[0], yaw - c->head_speed * 0.02f, 1e-4f);
    EXPECT_NEAR(c->head_angles[1] / c->head_angles[0], pitch / yaw, 1e-3f);
    Evaluate(3.0f);
    EXPECT_EQ(c->body_yaw, 0.0f);
    for (float angle : c->head_angles)
        EXPECT_EQ(angle, 0.0f);
    const Vec3 forward = Column("Bip01 Spine3", 2);
    EXPECT_NEAR(forward.z, 1.0f, 1e-5f);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(HumanCtrlSoldierTest, TheHeadTurnsToATarget120DegreesAsideWhileTheBodyStopsAtItsLimitAndTheEyesFollow)
{
    CCoreFolder folder;
    folder.Write("DATA/SCRIPTS/CONFIG/MANIM/manim_human_ctrl.script",
                 ReadFile(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/SCRIPTS/CONFIG/MANIM/manim_human_ctrl.script"));
    folder.Write("DATA/MANIMATIONS/look.manim", "manim_human_ctrl_lookat { id \"look\" worldspace }");
    folder.Write("DATA/MANIMATIONS/FACIAL/facial_5.manim",
                 ReadFile(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/MANIMATIONS/FACIAL/facial_5.manim"));
    ASSERT_EQ(folder.Start(), 1);
    CMetaAnimSequencer sequencer(folder.GetCore());
    ASSERT_TRUE(ReadSequencerBlock(sequencer, ReadFile(CORVANE_DEMO_STAGED "/DATA/MODELS/DEMO/soldier.skeleton")));
    CMetaAnimSequencer::t_loaded_manim* loaded = sequencer.LoadMetaAnimation("look.manim");
    ASSERT_NE(loaded, nullptr);
    CMAnimNode* node = sequencer.FindManimNode(loaded, "look");
    auto instance = sequencer.PlayMetaAnimation(loaded, node, {});
    ASSERT_NE(instance, nullptr);
    auto* c = dynamic_cast<CMAnimHumanCtrlCtx*>(sequencer.FindRuntimeContext(instance, node->m_index));
    ASSERT_NE(c, nullptr);
    sequencer.SetTime(0.0f);
    sequencer.AccessMatrixCache(1);
    const Vec3 knee = sequencer.FindBone("Bip01 L Calf")->tm.GetTranslation();

    c->target = SoldierAside(120.0f);
    for (int frame = 1; frame <= 30; ++frame) {  // a second at 30 frames per second
        sequencer.SetTime(float(frame) / 30.0f);
        ASSERT_EQ(sequencer.AccessMatrixCache(1), 1);
    }
    EXPECT_NEAR(c->body_yaw / kDeg, 80.0f, 1e-3f);
    EXPECT_NEAR(c->yaw_overflow / kDeg, 40.0f, 1e-3f);
    const Vec3 chest = sequencer.FindBone("Bip01 Spine3")->tm.GetColumn(1);  // the soldier's spine faces its y
    EXPECT_NEAR(std::atan2(-chest.x, chest.z) / kDeg, 80.0f, 1e-2f);
    EXPECT_NEAR(c->head_angles[0] / kDeg, 40.0f, 0.5f);
    const Vec3 look = sequencer.FindBone("Bip01 Head")->tm.GetColumn(2);  // the head looks along its z
    EXPECT_NEAR(std::atan2(-look.x, look.z) / kDeg, 120.0f, 0.5f);
    EXPECT_NEAR(Vec3Length(Vec3Sub(sequencer.FindBone("Bip01 L Calf")->tm.GetTranslation(), knee)), 0.0f, 1e-4f);
    sequencer.StopMetaAnimation(instance);
    sequencer.UnloadMetaAnimation(loaded);

    // The demo's facial graph on the same soldier: both eyes bound and turned towards a target aside.
    loaded = sequencer.LoadMetaAnimation("FACIAL\\facial_5.manim");
    ASSERT_NE(loaded, nullptr);
    node = sequencer.FindManimNode(loaded, "facial");
    ASSERT_NE(node, nullptr);
    instance = sequencer.PlayMetaAnimation(loaded, node, {});
    auto* face = dynamic_cast<CMAnimFacialCtx*>(sequencer.FindRuntimeContext(instance, node->m_index));
    ASSERT_NE(face, nullptr);
    face->next_blink = 1e9f;
    const Vec3 aside(-1.0f, 0.0f, 1.0f);
    face->SetEyeTargets(&aside, &aside);
    CManimBuffer::t_frame frame;
    ASSERT_EQ(sequencer.EvaluateInstancePose(instance, &frame), 1);
    for (const char* eye : {"eye_L", "eye_R"}) {
        const CMAnimBonePose& pose = frame.poses[sequencer.FindBoneIndex(eye)];
        EXPECT_NE(pose.flags & CMAnimBonePose::kValid, 0u) << eye;
        const t_anim_skel_node* rest = sequencer.FindBone(eye)->skel_node;
        const Quat turned = QuatMultiply(QuatFromAxisAngle(Vec3(1, 0, 0), 30.0f * kDeg), rest->m_rot);
        EXPECT_NEAR(std::fabs(pose.rotation.x * turned.x + pose.rotation.y * turned.y + pose.rotation.z * turned.z +
                              pose.rotation.w * turned.w),
                    1.0f, 1e-4f)
            << eye;
    }
    CManimBuffer::GetShared()->PopFrame(frame);
    sequencer.StopMetaAnimation(instance);
    sequencer.UnloadMetaAnimation(loaded);
}

} // namespace
} // namespace anim_test
