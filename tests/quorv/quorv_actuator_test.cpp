// The actuator base through a test kind: its scene-file block, its ends and their attachments,
// the editable points, the step callbacks and the script function.
#include "quorv_actuator_fixture.h"

#include "render/debugdraw.h"
#include "support/core/dotted_path.h"
#include "support/render/recording_rend_device.h"
#include "support/script/call_export.h"

#include <algorithm>
#include <cfloat>
#include <utility>
#include <vector>

namespace quorv_test {
namespace {

// The keys come in pairs, the even one for end 0 and the odd one for end 1: matrices under 0 and
// 1, points under 2 and 3, body names under 4 and 5. Ends left alone are written too, as an
// identity matrix, a zero point or an empty name.
TEST_F(QuorvActuatorTest, TheBlockWritesItsKeysLineByLine)
{
    CBodyNode* crate = Node("crate", Vec3(0, 0, 0));
    auto* node = Make<CTestActuator>();
    node->SetBody(0, crate);
    Matrix44 tm = Placement(1, 0, Vec3(1, 2, 3));
    // One off-diagonal value makes the order of the numbers visible: it comes out second on the
    // key 0 line, while the translation 1, 2, 3 lands in places 4, 8 and 12. The crate stands at
    // the origin, so the stored matrix equals the world matrix passed in.
    tm.m[1] = 0.5f;
    node->SetAttachTM(0, tm);
    node->SetAttachPoint(1, Vec3(4, -5, 6.25f));
    const std::string block = Block(*node, "Actuator2_Test");
    EXPECT_EQ(block.rfind("\"Actuator2_Test\"\n{\n1\n", 0), 0u) << block;
    // The last line that starts with key 0 is taken, which skips the version and the scene-object
    // record before it. The added 1 steps over the newline, so the compared text starts at the key
    // itself.
    const std::string keys = block.substr(block.rfind("\n0 ") + 1);
    EXPECT_EQ(keys,
              "0 1.000000 0.500000 0.000000 1.000000 0.000000 1.000000 0.000000 2.000000 0.000000 0.000000 "
              "1.000000 3.000000 0.000000 0.000000 0.000000 1.000000 \n"
              "1 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 "
              "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 \n"
              "2 0.000000 0.000000 0.000000 \n"
              "3 4.000000 -5.000000 6.250000 \n"
              "4 \"crate\" \n"
              "5 \"\" \n"
              "}\n");
    EXPECT_EQ(Record(*Make<CTestActuator>()).substr(0, 4), "{\n1\n") << "a kind's record starts at the brace";
}

TEST_F(QuorvActuatorTest, BlocksReadInAnyOrderAndRefuseWrongTokens)
{
    // A fresh node supplies the start of a valid block, so a case lists its keys alone and the
    // loop closes the brace. If the scene-object record changes its layout, these cases follow
    // without an edit.
    const std::string head = Head(*Make<CTestActuator>());
    const struct {
        const char* name;
        const char* keys;
        int ok;
        Vec3 point1;
        const char* name0;
        float tm0_3;
    } cases[] = {
        {"reordered", "5 \"b\" 3 1.0 2.0 3.0 0 1.0 0.0 0.0 7.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0 4 \"a\"",
         1, Vec3(1, 2, 3), "a", 7.0f},
        {"keys missing keep the constructor's values", "", 1, Vec3(), "", 0.0f},
        {"a key of 6 or more carries no values", "9 3 1.0 2.0 3.0 12 4 \"a\"", 1, Vec3(1, 2, 3), "a", 0.0f},
        {"an INTEGER where a REAL belongs", "3 1.0 2 3.0", 0, Vec3(), "", 0.0f},
        {"no STRING after key 4", "4 1.0", 0, Vec3(), "", 0.0f},
        {"a key that is no INTEGER", "3.0 1.0 2.0 3.0", 0, Vec3(), "", 0.0f},
    };
    for (const auto& c : cases) {
        auto* node = Make<CTestActuator>();
        // In the case with keys 9 and 12 the reader takes each as a bare number and goes on with
        // the next token as a key. So the 3 after the 9 still fills point 1, and the 4 after the
        // 12 still fills the name.
        EXPECT_EQ(scene_support::ReadObjectRecord(node, head + c.keys + "\n}\n", 0), c.ok) << c.name;
        if (!c.ok)
            continue;
        EXPECT_EQ(node->GetStoredAttachPoint(1).x, c.point1.x) << c.name;
        EXPECT_EQ(node->GetStoredAttachPoint(1).z, c.point1.z) << c.name;
        EXPECT_STREQ(node->GetBodyName(0), c.name0) << c.name;
        // Element 3 is the x translation of the matrix: the reordered case gives 7.0 as the fourth
        // number of key 0, and the cases without that key keep 0.
        EXPECT_EQ(node->GetStoredAttachTM(0).m[3], c.tm0_3) << c.name;
        EXPECT_EQ(node->GetStoredAttachTM(1).m[5], 1.0f) << c.name << ": identity kept";
    }
    // The binarized form reads the same.
    auto* node = Make<CTestActuator>();
    // The last argument selects the form that is read: 0 for text, 1 for binarized. It has to
    // agree with how the block was made.
    ASSERT_EQ(scene_support::ReadObjectRecord(node, scene_support::BinarizedSceneText(head + "3 1.5 2.0 3.0\n}\n"), 1), 1);
    EXPECT_EQ(node->GetStoredAttachPoint(1).x, 1.5f);
    // A NaN real (only the binarized form can carry one) fails the block: written back it would be
    // text that no reader takes.
    std::string nan_block = scene_support::BinarizedSceneText(head + "3 1.25 2.0 3.0\n}\n");
    // A real takes five bytes here: a leading 0x02, then the float with its low byte first,
    // 0x3fa00000 for 1.25. The explicit length is needed because the zero bytes would otherwise
    // end the string early.
    const std::string one_and_a_quarter("\x02\x00\x00\xa0\x3f", 5);
    // Searching from the end finds the value of key 3, even if the same bytes should occur in the
    // head.
    const size_t at = nan_block.rfind(one_and_a_quarter);
    ASSERT_NE(at, std::string::npos);
    // The replacement is the float 0x7fc00000, a quiet NaN. It has the same five bytes in length,
    // so the rest of the block keeps its place and the NaN is the sole difference from a readable
    // block.
    nan_block.replace(at, 5, std::string("\x02\x00\x00\xc0\x7f", 5));
    EXPECT_EQ(scene_support::ReadObjectRecord(Make<CTestActuator>(), nan_block, 1), 0);
}

TEST_F(QuorvActuatorTest, LoadedEndsFindTheirBodiesByNameAndAVanishedOneIsWrittenEmpty)
{
    CBodyNode* crate = Node("crate", Vec3(10, 0, 0));
    auto* node = Make<CTestActuator>();
    const std::string head = Head(*node);
    // The scene holds a crate but nothing called "gone", so one end resolves and the other does
    // not. Key 2 gives end 0 a point that is stored as read, already relative to its body.
    ASSERT_EQ(scene_support::ReadObjectRecord(node, head + "4 \"crate\" 5 \"gone\" 2 1.0 0.0 0.0\n}\n", 0), 1);
    EXPECT_EQ(node->OnLoaded(), 1);
    EXPECT_EQ(node->rebuilds, std::vector<int>{0});
    EXPECT_EQ(node->GetBody(0), crate);
    EXPECT_EQ(node->GetBody(1), nullptr) << "a world-fixed end";
    Vec3 point;
    // The stored (1, 0, 0) is carried through the crate's placement at x = 10, which gives 11.
    node->GetAttachPointWorld(0, &point);
    EXPECT_EQ(point.x, 11.0f) << "the stored point is relative to the body";
    // End 1 was read with the name "gone", yet it is written with an empty name, because its body
    // was not found after loading.
    const std::string block = Block(*node);
    EXPECT_NE(block.find("4 \"crate\" \n5 \"\" \n"), std::string::npos) << block;
    node->UpdateDerivedParams();
    EXPECT_EQ(node->rebuilds, (std::vector<int>{0, 1})) << "a refresh rebuilds with 1";
}

TEST_F(QuorvActuatorTest, AttachmentsFollowAMovedBodyAndTheFoundHandleIsKept)
{
    CBodyNode* crate = Node("crate", Vec3(10, 0, 0));
    auto* node = Make<CTestActuator>();
    node->SetBody(0, crate);
    EXPECT_STREQ(node->GetBodyName(0), "crate");
    // The setters take world placements and store them relative to the body: x = 12 against a
    // crate at 10 is kept as 2, and y = 1 stays 1. Once the crate moves to (0, 5, 0), the getters
    // answer (2, 6, 0). The body must be set first for this conversion.
    node->SetAttachTM(0, Placement(1, 0, Vec3(12, 1, 0)));
    node->SetAttachPoint(0, Vec3(12, 1, 0));
    crate->SetLocalTM(Placement(1, 0, Vec3(0, 5, 0)), 0);
    Matrix44 tm;
    node->GetAttachTM(0, &tm);
    Vec3 point;
    node->GetAttachPointWorld(0, &point);
    EXPECT_EQ(tm.GetTranslation().x, 2.0f);
    EXPECT_EQ(tm.GetTranslation().y, 6.0f);
    EXPECT_EQ(point.x, 2.0f);
    EXPECT_EQ(point.y, 6.0f);

    // Found by name once, the handle answers although the scene no longer finds the name.
    auto* named = Make<CTestActuator>();
    ASSERT_EQ(scene_support::ReadObjectRecord(named, Head(*named) + "4 \"crate\"\n}\n", 0), 1);
    // This first query matters: it resolves the name and keeps the handle that the query after the
    // erase relies on.
    EXPECT_EQ(named->GetBody(0), crate);
    // The crate leaves just the scene's list, so a search by name fails while the object itself
    // lives on. The fixture still owns it and deletes it in TearDown.
    m_scene->m_objects.erase(std::find(m_scene->m_objects.begin(), m_scene->m_objects.end(), crate));
    EXPECT_EQ(named->GetBody(0), crate);
    node->SetBody(0, nullptr);
    EXPECT_EQ(node->GetBody(0), nullptr) << "cleared, and the name no longer found";
    EXPECT_STREQ(node->GetBodyName(0), "crate") << "the name stays";
}

TEST_F(QuorvActuatorTest, AnEndWhoseBodyIsDeletedKeepsItsLastWorldAttachment)
{
    // The crate is built by hand instead of through Node, because the test deletes it itself and
    // TearDown would delete everything in the fixture's list a second time.
    auto* crate = NewSceneObject<CBodyNode>(m_scene.get());
    crate->SetName("crate");
    m_scene->Store(crate);
    crate->SetLocalTM(Placement(1, 0, Vec3(10, 0, 0)), 0);
    auto* node = Make<CTestActuator>();
    auto* early = Make<CTestActuator>();
    node->SetBody(0, crate);
    node->SetAttachTM(0, Placement(1, 0, Vec3(12, 1, 0)));
    node->SetAttachPoint(0, Vec3(12, 1, 0));
    early->SetBody(1, crate);
    // The fixture must forget the actuator before it is deleted here, for the same reason.
    m_made.erase(std::find(m_made.begin(), m_made.end(), early));
    delete early;  // an actuator that goes first leaves nothing behind for the crate's deletion
    // Moving the crate after the attachment was set tells two outcomes apart: the offset of 2 from
    // x = 10 now gives 22, whereas an end that merely remembered the value it was given would
    // answer 12.
    crate->SetLocalTM(Placement(1, 0, Vec3(20, 0, 0)), 0);
    m_scene->RemoveObject(crate);
    delete crate;

    EXPECT_EQ(node->GetBody(0), nullptr);
    Matrix44 tm;
    node->GetAttachTM(0, &tm);
    Vec3 point;
    node->GetAttachPointWorld(0, &point);
    EXPECT_EQ(tm.GetTranslation().x, 22.0f) << "where the crate last held it";
    EXPECT_EQ(tm.GetTranslation().y, 1.0f);
    EXPECT_EQ(point.x, 22.0f);
    EXPECT_EQ(point.y, 1.0f);
    // The new crate has the old name but stands elsewhere. The end has become world-fixed, so its
    // point must stay at 22 and not be read as an offset from x = -5.
    CBodyNode* other = Node("crate", Vec3(-5, 0, 0));
    EXPECT_EQ(node->GetBody(0), nullptr) << "a world point is not taken into a new object of the old name";
    node->GetAttachPointWorld(0, &point);
    EXPECT_EQ(point.x, 22.0f);
    EXPECT_NE(other, nullptr);
}

// The answer is a distance in lengths of the given vector, not in world units: the point at x = 5
// gives 0.5 for a vector of length 10 and 5.0 for one of length 1. When no point qualifies, the
// answer is 2e21 and the index -1.
TEST_F(QuorvActuatorTest, PickPointTakesTheNearestPointWithinTheDrawSize)
{
    auto* node = Make<CTestActuator>();
    node->points = {Vec3(8, 0, 0), Vec3(5, 2, 0), Vec3(-3, 0, 0)};
    const struct {
        const char* name;
        Vec3 origin, vector;
        float t;
        int32_t index;
    } cases[] = {
        {"pointing away from every point", Vec3(0, 10, 0), Vec3(0, 10, 0), 2e21f, -1},
        {"the nearer of two along the ray; one exactly the draw size off", Vec3(0, 0, 0), Vec3(10, 0, 0), 0.5f, 1},
        {"points behind the origin are not candidates", Vec3(9, 0, 0), Vec3(10, 0, 0), 2e21f, -1},
        {"points beyond the ray's end are candidates", Vec3(0, 0, 0), Vec3(1, 0, 0), 5.0f, 1},
    };
    for (const auto& c : cases) {
        // A start value that no case expects shows that the index is written on a miss as well.
        int32_t index = 7;
        EXPECT_EQ(node->PickPoint(c.origin, c.vector, &index), c.t) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    // The point (5, 2, 0) lies 2 off the ray, so 1.99 shuts it out and the farther point on the
    // ray wins with 8 / 10 = 0.8.
    node->m_prop_drawsize = 1.99f;
    int32_t index = 7;
    EXPECT_EQ(node->PickPoint(Vec3(0, 0, 0), Vec3(10, 0, 0), &index), 0.8f);
    EXPECT_EQ(index, 0) << "just beyond the draw size";
}

TEST_F(QuorvActuatorTest, StepCallbacksRunOncePerFrameOrOnEverySubStep)
{
    // Three sub-steps of a frame with their phase bits, as the step hands them to its lists.
    const int kFrame[] = {IQuorvStepListener::kFirstSubStep, 0, IQuorvStepListener::kLastSubStep};
    for (int last_only : {1, 0}) {
        auto* node = Make<CTestActuator>();
        // This must be set before the callbacks are created, since the record is expected to carry
        // the kind's answer from its creation on.
        node->last_only = last_only;
        CActuator2::t_step_callback* post = node->CreatePostStepCallback();
        CActuator2::t_step_callback* pre = node->CreatePreStepCallback();
        ASSERT_NE(post, nullptr);
        ASSERT_NE(pre, nullptr);
        EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 1);
        EXPECT_EQ(m_ctx->GetPreStepUpdaterCount(), 1);
        EXPECT_EQ(post->m_last_sub_step_only, last_only);
        for (int phase : kFrame) {
            // The two phases get different step lengths, so a call that reached the wrong handler
            // would show up in the recorded values.
            EXPECT_EQ(pre->OnStep(0.25f, phase), 0);
            EXPECT_EQ(post->OnStep(0.5f, phase), 0);
        }
        const size_t expected = last_only ? 1u : 3u;
        EXPECT_EQ(node->post_steps, std::vector<float>(expected, 0.5f)) << "last only " << last_only;
        EXPECT_EQ(node->pre_steps, std::vector<float>(expected, 0.25f)) << "last only " << last_only;
        node->DestroyPostStepCallback(post);
        node->DestroyPreStepCallback(pre);
        // Destroying a null record is allowed, which matters because creation answers null when
        // there is no context.
        node->DestroyPreStepCallback(nullptr);
        EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 0);
        EXPECT_EQ(m_ctx->GetPreStepUpdaterCount(), 0);
    }
    m_scene->m_sim_ctx = nullptr;
    EXPECT_EQ(Make<CTestActuator>()->CreatePostStepCallback(), nullptr) << "no context, no record";
}

TEST_F(QuorvActuatorTest, TheClocksThreeSubStepsOfAFrameRunTheCallbacksOnceOrThreeTimes)
{
    auto* once = Make<CTestActuator>();
    auto* every = Make<CTestActuator>();
    every->last_only = 0;
    std::vector<std::pair<CTestActuator*, CActuator2::t_step_callback*>> records;
    for (CTestActuator* node : {once, every}) {
        records.emplace_back(node, node->CreatePreStepCallback());
        records.emplace_back(node, node->CreatePostStepCallback());
    }
    int stepped = 0;
    // The frame covers two and a half sub-steps, and the one begun at 2/60 is run in full: the
    // recorded lengths are three times 1/60, with no shortened last step.
    EXPECT_EQ(m_ctx->Advance(2.5f / 60, 0, &stepped), 1);  // sub-steps of 1/60 at 0, 1/60, 2/60
    EXPECT_EQ(stepped, 1);
    EXPECT_EQ(once->pre_steps.size(), 1u);
    EXPECT_EQ(once->post_steps.size(), 1u);
    EXPECT_EQ(every->pre_steps.size(), 3u);
    EXPECT_EQ(every->post_steps, std::vector<float>(3, 1.0f / 60));
    for (const auto& [node, record] : records)
        node->DestroyPostStepCallback(record);  // either phase's record leaves its own list
    EXPECT_EQ(m_ctx->GetPreStepUpdaterCount() + m_ctx->GetPostStepUpdaterCount(), 0);
}

TEST_F(QuorvActuatorTest, DrawPointsDrawsABoxOfHalfTheDrawSizeAroundEveryPoint)
{
    auto* node = Make<CTestActuator>();
    node->points = {Vec3(1, 2, 3), Vec3(-4, 0, 0)};
    node->m_prop_drawsize = 3.0f;
    CRecordingRendDevice device;
    node->DrawPoints(&device);
    // Flushing comes before the count, so that lines still held back are in the recorder's list.
    GuiDrawFlushLines(&device);
    ASSERT_EQ(device.m_lines.size(), 24u) << "two boxes of 12 edges";
    // The first twelve lines are taken to belong to the first point and the next twelve to the
    // second, so this relies on the points being drawn in index order.
    for (size_t box = 0; box < 2; ++box) {
        // The bounds start inverted, so the first line end replaces both. With a draw size of 3
        // the box around x = 1 runs from -0.5 to 2.5, whose middle is the point again.
        Vec3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (size_t i = 12 * box; i < 12 * box + 12; ++i) {
            // The mask drops the top eight bits, so the check covers the lower 24 bits of the
            // colour alone.
            EXPECT_EQ(device.m_lines[i].colour & 0xffffffu, 0xff0000u);
            for (const Vec3& p : {device.m_lines[i].from, device.m_lines[i].to}) {
                lo = Vec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = Vec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
        }
        EXPECT_EQ(Vec3Sub(hi, lo).x, 3.0f);
        EXPECT_EQ(Vec3Sub(hi, lo).z, 3.0f);
        EXPECT_EQ((lo.x + hi.x) / 2, node->points[box].x);
        EXPECT_EQ((lo.y + hi.y) / 2, node->points[box].y);
    }
}

TEST_F(QuorvActuatorTest, ActivateAnswersTheKindsResultAndTheMembersAreReflected)
{
    auto* node = Make<CTestActuator>();
    for (int answer : {1, 0}) {
        node->activate_answer = answer;
        // The call goes through the script export by name, so it covers the binding as well as the
        // virtual method, and the integer the kind returns must arrive as a script bool.
        const CScriptValue result = CallExportByName(*node->GetScriptHolder(), "Activate", {});
        EXPECT_EQ(result.type, SV_BOOL);
        EXPECT_EQ(result.value.i, answer);
    }
    t_value value;
    value.tuple.SetFloat(0, 4.5f);
    // The member is written through its reflected name, then read directly to show that the name
    // leads to the same field. The two members checked after it were not written and keep their
    // initial values.
    EXPECT_TRUE(node->WriteCVar(*CDottedPath("m_prop_drawsize"), value.tuple));
    EXPECT_EQ(node->m_prop_drawsize, 4.5f);
    EXPECT_EQ(node->m_prop_correction, 0.1f);
    EXPECT_EQ(node->m_prop_corrvel, 1.0f);
}

} // namespace
} // namespace quorv_test
