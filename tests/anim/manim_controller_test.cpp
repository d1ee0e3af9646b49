// The bone-controller node: its block reader (components left out, "neg"
// before a vector input, one entry for bone names in different letter case,
// reported remappings and fields), its translate, rotate and scale records on
// the frame, its look-at and face-to records on the sequencer's model
// matrices (limits in one table), and a "worldspace" plain controller, which
// changes nothing.
#include "meta_sequencer_fixture.h"

#include "anim/manim_world.h"
#include "foundation/strings/crc32.h"

#include <gtest/gtest.h>

#include <cmath>

namespace anim_test {
namespace {

class ManimControllerTest : public MetaSequencerTest {
protected:
    void TearDown() override
    {
        m_sequencer.reset();
        MetaSequencerTest::TearDown();
    }
    // Loads the graph on a three-bone sequencer whose matrices are in the bind pose, model space.
    CMetaAnimSequencer::t_loaded_manim* Graph(const std::string& text)
    {
        m_sequencer = MakeSequencer(ThreeBones());
        m_sequencer->AccessMatrixCache(1);
        const std::string name = "CTRL\\g" + std::to_string(++m_graphs) + ".manim";
        m_server->SetText(name, text);
        return m_sequencer->LoadMetaAnimation(name.c_str());
    }
    CMAnimNodeController* Node(CMetaAnimSequencer::t_loaded_manim* loaded, const char* name)
    {
        return dynamic_cast<CMAnimNodeController*>(m_sequencer->FindManimNode(loaded, name));
    }
    // Runs the node on a frame whose poses are the given one.
    CManimBuffer::t_frame Eval(CMetaAnimSequencer::t_loaded_manim* loaded, const char* node,
                               const CMAnimBonePose& start)
    {
        m_ctx.m_sequencer = m_sequencer.get();
        m_ctx.m_values = m_sequencer->GetNamedValues();
        m_ctx.m_bindings = loaded->binding_list.data();
        CManimBuffer::t_frame frame;
        EXPECT_TRUE(CManimBuffer::GetShared()->AllocFrame(&frame, 3));
        for (int b = 0; b < 3; ++b)
            frame.poses[b] = start;
        EXPECT_EQ(m_sequencer->FindManimNode(loaded, node)->Main(&m_ctx, &frame), 1);
        CManimBuffer::GetShared()->PopFrame(frame);
        return frame;
    }

    std::unique_ptr<CMetaAnimSequencer> m_sequencer;
    CMAnimEvalCtx m_ctx;
};

CMAnimBonePose Identity()
{
    CMAnimBonePose pose;
    pose.rotation = Quat(0, 0, 0, 1);
    pose.position = Vec3(1, 0, 0);
    pose.scale = Vec3(1, 1, 1);
    pose.flags = CMAnimBonePose::kValid;
    return pose;
}

TEST_F(ManimControllerTest, RecordsReadAndApplyInFileOrder)
{
    auto* loaded = Graph("input t FLOAT3 { variable t }\n"
                         "manim_controller { id \"c\" sort_value 3\n"
                         "  bone_translate \"arm\" (neg t)\n"
                         "  bone_scale \"ARM\" (2, , )\n"
                         "  bone_translate \"hand\" (, , 5)\n"
                         "  bone_rotate \"root\" (0, 90, 0)\n"
                         "  bone_scale \"root\" (, , )\n"
                         "}\n");
    ASSERT_TRUE(loaded) << TakeLines();
    CMAnimNodeController* node = Node(loaded, "c");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->m_sort_value, 3);
    EXPECT_FALSE(node->IsWorldSpace());
    // Sorted by bone index at link; "arm" and "ARM" are one entry, the empty scale is dropped.
    ASSERT_EQ(node->GetChannelCount(), 3);
    EXPECT_STREQ(node->GetChannelName(0), "root");
    EXPECT_STREQ(node->GetChannelName(1), "arm");
    EXPECT_STREQ(node->GetChannelName(2), "hand");
    EXPECT_EQ(node->GetBones()[1]->ctrls.size(), 2u);
    EXPECT_EQ(node->GetBones()[0]->ctrls.size(), 1u);
    EXPECT_EQ(node->GetBones()[2]->ctrls[0].mask, 4u);

    m_sequencer->SetNamedVector(Crc32("t"), Vec3(1, 2, 3));
    CMAnimBonePose start = Identity();
    start.rotation = Quat(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f));  // 90° about x
    const CManimBuffer::t_frame frame = Eval(loaded, "c", start);
    const CMAnimBonePose& arm = frame.poses[1];
    EXPECT_FLOAT_EQ(arm.position.x, 0.0f);  // 1 - 1
    EXPECT_FLOAT_EQ(arm.position.y, -2.0f);
    EXPECT_FLOAT_EQ(arm.position.z, -3.0f);
    // An omitted scale component keeps the bone's scale.
    EXPECT_FLOAT_EQ(arm.scale.x, 2.0f);
    EXPECT_FLOAT_EQ(arm.scale.y, 1.0f);
    EXPECT_FLOAT_EQ(arm.scale.z, 1.0f);
    EXPECT_EQ(arm.flags, CMAnimBonePose::kValid | CMAnimBonePose::kWritten);
    EXPECT_FLOAT_EQ(frame.poses[2].position.z, 5.0f);
    // 90° about y composed after the animated rotation: (½, ½, ½, ½).
    const Quat& q = frame.poses[0].rotation;
    EXPECT_NEAR(q.x, 0.5f, 1e-5f);
    EXPECT_NEAR(q.y, 0.5f, 1e-5f);
    EXPECT_NEAR(q.z, 0.5f, 1e-5f);
    EXPECT_NEAR(q.w, 0.5f, 1e-5f);
    EXPECT_EQ(TakeLines(), "");
}

TEST_F(ManimControllerTest, BadFieldsAndRemappingsAreReported)
{
    struct {
        const char* block;
        bool reads;
        const char* message;  // a part of the lines logged
    } const kCases[] = {
        {"bone_lookat \"hand\" t (1, 2, 4) (0, 0, 0) (0, 0, 0, 0, 0, 0)", true, "invalid axis remapping index"},
        {"bone_lookat \"hand\" t (1, 1, 3) (0, 0, 0) (0, 0, 0, 0, 0, 0)", true, "names one axis twice"},
        {"bone_lookat \"hand\" nothing (1, 2, 3) (0, 0, 0) (0, 0, 0, 0, 0, 0)", true, "undefined input \"nothing\""},
        {"bone_translate \"arm\" (1, nothing, 2)", true, "undefined input \"nothing\""},
        {"bone_twist \"arm\" (1, 2, 3)", false, "unknown field \"bone_twist\""},
        {"bone_translate \"arm\" (1, 2, 3,)", false, ""},
        {"bone_translate \"arm\" (1 2 3)", false, ""},
    };
    for (const auto& c : kCases) {
        auto* loaded = Graph(std::string("input t FLOAT3 { variable t }\nmanim_controller { id \"c\" ") + c.block + " }\n");
        EXPECT_EQ(loaded != nullptr, c.reads) << c.block;
        const std::string lines = TakeLines();
        EXPECT_NE(lines.find(c.message), std::string::npos) << c.block << "\n" << lines;
        if (loaded) {
            const auto& record = Node(loaded, "c")->GetBones()[0]->ctrls[0];
            if (record.kind == CMAnimNodeController::KIND_LOOKAT && std::string(c.block).find("4)") != std::string::npos) {
                EXPECT_EQ(record.remap[2], 4);  // kept as read
            }
        }
    }
}

TEST_F(ManimControllerTest, LookAtAndFaceToTurnTheBoneWithinItsLimits)
{
    // The hand sits at (2, 0, 0) in the bind pose, axes along the model's; the record turns its z
    // axis towards the target.
    struct {
        const char* kind;
        float tx, ty, tz;
        const char* limits;
        float zx, zy, zz;  // the hand's z axis afterwards
    } const kCases[] = {
        {"bone_lookat", 2, 5, 0, "(-90, 90, -90, 90, 0, 0)", 0, 1, 0},  // straight above: pitch 90°, yaw 0
        {"bone_lookat", 2, 5, 0, "(-90, 30, -90, 90, 0, 0)", 0, 0.5f, 0.8660254f},
        {"bone_lookat", 3, 0, 0, "(-90, 90, -90, 90, 0, 0)", 1, 0, 0},  // yaw -90°
        {"bone_lookat", 3, 0, 0, "(-90, 90, -45, 90, 0, 0)", 0.70710678f, 0, 0.70710678f},
        {"bone_lookat", 1.9f, 0, -4, "(-90, 90, -90, 90, 0, 0)", -1, 0, 0},  // behind, a little left: 90°
        {"bone_faceto", 3, 0, 0, "(-90, 90, -90, 90, 0, 0)", 1, 0, 0},
    };
    for (const auto& c : kCases) {
        auto* loaded = Graph(std::string("input t FLOAT3 { variable t }\nmanim_controller { id \"c\" ") + c.kind +
                             " \"hand\" t (1, 2, 3) (0, 0, 0) " + c.limits + " }\n");
        ASSERT_TRUE(loaded) << TakeLines();
        m_sequencer->SetNamedVector(Crc32("t"), Vec3(c.tx, c.ty, c.tz));
        const CManimBuffer::t_frame frame = Eval(loaded, "c", Identity());
        const Matrix44& tm = m_sequencer->FindBone("hand")->tm;
        const Vec3 z = tm.GetColumn(2);
        EXPECT_NEAR(z.x, c.zx, 1e-5f) << c.kind << " " << c.limits;
        EXPECT_NEAR(z.y, c.zy, 1e-5f) << c.kind << " " << c.limits;
        EXPECT_NEAR(z.z, c.zz, 1e-5f) << c.kind << " " << c.limits;
        EXPECT_TRUE(frame.poses[2].flags & CMAnimBonePose::kValid);
    }
    // Face-to turns about the model's vertical through the origin: the hand moves with it.
    EXPECT_NEAR(m_sequencer->FindBone("hand")->tm.m[3], 0.0f, 1e-5f);
    EXPECT_NEAR(m_sequencer->FindBone("hand")->tm.m[11], -2.0f, 1e-5f);
}

TEST_F(ManimControllerTest, AWorldSpacePlainControllerChangesNothing)
{
    auto sequencer = MakeSequencer(ThreeBones());
    ASSERT_TRUE(Start(*sequencer, "manim_controller { id \"c\" worldspace bone_translate \"arm\" (5, 0, 0) }", "c"));
    sequencer->SetTime(0.5f);
    ASSERT_EQ(sequencer->AccessMatrixCache(1), 1);
    EXPECT_FLOAT_EQ(sequencer->FindBone("arm")->tm.m[3], 1.0f);
    EXPECT_FLOAT_EQ(sequencer->FindBone("hand")->tm.m[3], 2.0f);
    EXPECT_EQ(TakeLines(), "");
}

} // namespace
} // namespace anim_test
