// The targeted controllers' shared machinery (target by handle and name,
// post-load resolution, copy, record) and the visibility and position
// controllers' members, over the controllers' world with a stored target.
#include "cine_fixture.h"
#include "support/cinematics/test_sequence.h"

#include "cinematics/controllers/ctrl_entity_event.h"
#include "cinematics/controllers/ctrl_visibility_position.h"
#include "core/entity/entity_def.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/graph/scene.h"

#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <string>

namespace cine_test {
namespace {

using testing::HasSubstr;

// Fixture with a helper object named "door" as the target and one visibility and one position
// controller. The controllers start without a target, so each test decides whether and when to set
// it.
class TargetedTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        // The definitions must be in place before the controllers are built, since they give the
        // controllers the members that the tests reach by name or index.
        ASSERT_TRUE(m_world->Define(cine_support::kTargetedControllerDefs));
        m_target = AddHelper("door");
        ASSERT_NE(m_target, nullptr);
        m_visibility = std::make_unique<CAnimationCtrlVisibility>(&m_world->Scene());
        m_position = std::make_unique<CAnimationCtrlPosition>(&m_world->Scene());
        TakeErrors();
    }
    void TearDown() override
    {
        // The controllers go before the object they may point to, and the world goes last. One
        // test drops the target itself, so the Drop call here can be the second one for the same
        // pointer.
        m_visibility.reset();
        m_position.reset();
        Drop(m_target);
        CineTest::TearDown();
    }
    // The member through the controller's track path: write (value) or read → the answer; *out the read.
    static int Write(CAnimatableBase& controller, const char* member, float number)
    {
        // The tuple works on this one item, which is declared first so that it outlives the tuple.
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetFloat(0, number);
        // The index found is passed on unchecked, so the name must be one that the controller's
        // definition has.
        return controller.WriteParamCVar(controller.FindParam(member), value);
    }
    static int Read(CAnimatableBase& controller, const char* member, float* out)
    {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        const int answer = controller.ReadParamCVar(controller.FindParam(member), value);
        // A failed read leaves *out as the caller set it.
        if (answer)
            value.GetFloat(0, out);
        return answer;
    }

    std::unique_ptr<CHelperObject> m_target;
    std::unique_ptr<CAnimationCtrlVisibility> m_visibility;
    std::unique_ptr<CAnimationCtrlPosition> m_position;
};

// The member is the inverse of the hidden flag: writing 0 sets the flag and writing 1 clears it.
// The static flag is set beforehand to show that other flags come through both writes unchanged.
TEST_F(TargetedTest, VisibleClearsAndSetsTheHiddenFlagOnly)
{
    ASSERT_EQ(m_visibility->GetParamCount(), 1);
    m_target->SetSysFlags(SCENE_OBJECT_STATIC);
    m_visibility->SetTarget(m_target.get());
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    value.SetBool(0, 0);
    EXPECT_EQ(m_visibility->WriteParamCVar(0, value), 1);
    EXPECT_EQ(m_target->GetSysFlags(), uint32_t(SCENE_OBJECT_STATIC | SCENE_OBJECT_HIDDEN));
    // Starts at a value that is neither true nor false, so a read that stored nothing would be
    // noticed.
    int32_t visible = -1;
    ASSERT_EQ(m_visibility->ReadParamCVar(0, value), 1);
    ASSERT_EQ(value.GetBool(0, &visible), 1);
    EXPECT_EQ(visible, 0);
    value.SetBool(0, 1);
    EXPECT_EQ(m_visibility->WriteParamCVar(0, value), 1);
    EXPECT_EQ(m_target->GetSysFlags(), uint32_t(SCENE_OBJECT_STATIC));
}

// Without a target the two directions differ: a write still answers 1 and has no effect, while a
// read answers 0.
TEST_F(TargetedTest, WithoutTargetWritesDoNothingAndReadsFail)
{
    float number = 0.0f;
    EXPECT_EQ(Write(*m_position, "posx", 3.0f), 1);
    EXPECT_EQ(Read(*m_position, "posx", &number), 0);
    // The log is taken after both calls, so this does not tell which of them reported the missing
    // target.
    EXPECT_THAT(TakeErrors(), HasSubstr("CAnimationCtrlPosition::CVarProxyAccessor: undefined target"));
    // The door was never set as the target, so the 3.0 written above must not show up in its x
    // position.
    EXPECT_EQ(m_target->GetLocalTM().m[3], 0.0f);
}

TEST_F(TargetedTest, RotationKeepsTheScaleAndPositionKeepsTheRotation)
{
    Matrix44 placement;
    MatrixFromEuler(placement, 0.2f, 0.4f, -0.3f);
    // Elements are stored row by row, four to a row, so 0, 4 and 8 form the first column. Doubling
    // them stretches the x axis alone and leaves the translation in 3, 7 and 11 as it is.
    for (int row = 0; row < 3; ++row)
        placement.m[4 * row] *= 2.0f;  // scale (2, 1, 1)
    placement.m[3] = 5.0f;
    m_target->SetLocalTransformUpdateLinks(placement, 1);
    m_position->SetTarget(m_target.get());

    ASSERT_EQ(Write(*m_position, "posz", 7.0f), 1);
    const Matrix44& moved = m_target->GetLocalTM();
    // Compared exactly, not within a tolerance: writing a position must leave the rotation and
    // scale elements untouched, not take them apart and build them again.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_EQ(moved.m[i], placement.m[i]) << "element " << i;
    EXPECT_EQ(moved.m[11], 7.0f);

    // The member is in degrees and the decomposed angles are in radians, so 30 comes back as 30 *
    // 0.017453294, about 0.5236.
    ASSERT_EQ(Write(*m_position, "roty", 30.0f), 1);
    float angles[3] = {};
    float scale[3] = {};
    DecomposePlacement(m_target->GetLocalTM(), angles, scale);
    EXPECT_NEAR(scale[0], 2.0f, 1e-5f);
    EXPECT_NEAR(scale[1], 1.0f, 1e-5f);
    EXPECT_NEAR(scale[2], 1.0f, 1e-5f);
    EXPECT_NEAR(angles[0], 0.2f, 1e-5f) << "the scale does not bend the other angles";
    EXPECT_NEAR(angles[1], 30.0f * 0.017453294f, 1e-5f);
    EXPECT_NEAR(angles[2], -0.3f, 1e-5f);
    // The rotation write must also keep the translation set at the start.
    EXPECT_EQ(m_target->GetLocalTM().m[3], 5.0f);
    float read = 0.0f;
    ASSERT_EQ(Read(*m_position, "roty", &read), 1);
    EXPECT_NEAR(read, 30.0f, 1e-3f);
}

// With the first angle at 90 degrees the other two turn about the same axis, and only their
// combined turn can be recovered. The middle angle is given as 0 and the last one takes it all:
// 0.3 + 0.2 = 0.5.
TEST_F(TargetedTest, NinetyDegreesPutsTheWholeTurnIntoTheLastAngle)
{
    Matrix44 placement;
    MatrixFromEuler(placement, 1.5707964f, 0.3f, 0.2f);
    float angles[3] = {};
    float scale[3] = {};
    DecomposePlacement(placement, angles, scale);
    EXPECT_NEAR(angles[0], 1.5707964f, 1e-3f);
    EXPECT_EQ(angles[1], 0.0f);
    EXPECT_NEAR(angles[2], 0.5f, 1e-3f);
    // Unscaled matrices decompose as MatrixToEuler does.
    MatrixFromEuler(placement, 0.3f, -0.7f, 1.1f);
    float plain[3] = {};
    // MatrixToEuler hands out the angles in another order, so its first two outputs are swapped
    // here to line up with the indices DecomposePlacement uses.
    MatrixToEuler(placement, &plain[1], &plain[0], &plain[2]);
    DecomposePlacement(placement, angles, scale);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(angles[i], plain[i], 1e-6f);
}

// The target's name may stand in the record with or without quotes, and both forms must lead to
// the same object.
TEST_F(TargetedTest, RecordsResolveTheirTargetAfterLoading)
{
    for (const char* target : {"\"door\"", "door"}) {
        SCOPED_TRACE(target);
        CAnimationCtrlVisibility reader(&m_world->Scene());
        // A written record with its target name replaced by the form under test.
        m_visibility->SetTarget(m_target.get());
        std::string bytes = WriteRecord(*m_visibility);
        // Searches from the end and replaces six characters, the name with its two quotes. In the
        // quoted pass this puts back the same text.
        const size_t at = bytes.rfind("\"door\"");
        ASSERT_NE(at, std::string::npos) << bytes;
        bytes.replace(at, 6, target);
        ASSERT_EQ(ReadRecord(reader, bytes), 1) << bytes;
        EXPECT_STREQ(reader.GetStoredTargetName(), "door");
        EXPECT_EQ(reader.GetTarget(), nullptr) << "resolved only after the load";
        // Loading stores only the name. This call looks it up in the scene, so it has to run once
        // the target is there.
        reader.PostSceneLoad();
        EXPECT_EQ(reader.GetTarget(), m_target.get());
        EXPECT_EQ(TakeErrors(), "");
    }
}

// A controller does not keep its target alive: once the object is gone GetTarget answers null, and
// the record is written with an empty name.
TEST_F(TargetedTest, ADeletedTargetIsWrittenEmptyAndCopiesWithoutTarget)
{
    m_visibility->SetName("vis");
    m_visibility->SetTarget(m_target.get());
    Drop(m_target);
    EXPECT_EQ(m_visibility->GetTarget(), nullptr);
    const std::string bytes = WriteRecord(*m_visibility);
    EXPECT_THAT(bytes, HasSubstr("\"\""));
    CAnimationCtrlVisibility reader(&m_world->Scene());
    ASSERT_EQ(ReadRecord(reader, bytes), 1);
    reader.PostSceneLoad();
    // The reader was never named in this test, so the "vis" in the message came out of the record.
    EXPECT_THAT(TakeErrors(), HasSubstr("CAnimationCtrlVisibility: \"vis\": undefined anim target \"\""));
    EXPECT_EQ(reader.ValidateSubdivMapping(0), 0);
    // Clone hands ownership to the caller, so the result goes straight into a unique_ptr.
    std::unique_ptr<CSceneObject> copy(m_visibility->Clone(nullptr));
    ASSERT_NE(copy, nullptr);
    // The cast to a reference throws if the copy is of another class, so this line checks the
    // copy's type as well.
    EXPECT_EQ(dynamic_cast<CAnimationCtrlVisibility&>(*copy).GetTarget(), nullptr);
    EXPECT_EQ(m_position->CopyFrom(m_visibility.get()), 0) << "another class";
}

// Uses the shipped definitions instead of the small set written for the targeted tests, so these
// tests fail when the shipped ones and the classes drift apart.
class ShippedDefinitionsTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(DefineShipped());
    }
};

TEST_F(ShippedDefinitionsTest, SystemDefinitionsGiveEveryControllerItsTracks)
{
    CEntityDef* sequence = m_world->Core().m_entities.FindDef("animation_sequence");
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetPropertyCount(), 7);
    for (const char* event : {"OnBeginPlay", "OnPreEnd", "OnEndReached"})
        EXPECT_EQ(sequence->HasEvent(event), 1) << event;
    EXPECT_EQ(CAnimationCtrlVisibility(&m_world->Scene()).GetParamCount(), 1);
    EXPECT_EQ(CAnimationCtrlPosition(&m_world->Scene()).GetParamCount(), 6);
    EXPECT_EQ(CAnimatableEntityEvent(&m_world->Scene()).GetParamCount(), 1);
}

// The writable members travel in the entity data of the object record, which the scene writes and
// reads for every object: a fresh sequence (defaults 10, 0, 0) takes them back in either form.
TEST_F(ShippedDefinitionsTest, SequenceMembersTravelInTheObjectRecordsEntityData)
{
    CAnimationSequence sequence(&m_world->Scene());
    // Each value differs from its default, so a member lost on the way would show up as the
    // default in the reader.
    sequence.m_duration = 4.0f;
    sequence.m_fadeout_time = 1.0f;
    sequence.m_prevent_skip = 1;
    sequence.m_enable_cine_cam = 0;
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        const std::string bytes = WriteRecord(sequence, binary);
        CAnimationSequence reader(&m_world->Scene());
        // Shows that the reader starts from its default, so the 4.0 below can only have come from
        // the record.
        ASSERT_EQ(reader.m_duration, 10.0f);
        ASSERT_EQ(ReadRecord(reader, bytes, binary), 1);
        EXPECT_EQ(reader.m_duration, 4.0f);
        EXPECT_EQ(reader.m_fadeout_time, 1.0f);
        EXPECT_EQ(reader.m_prevent_skip, 1);
        EXPECT_EQ(reader.m_enable_cine_cam, 0);
        // Never set above, so this is the default, unchanged by the trip.
        EXPECT_EQ(reader.m_loop_mode, 2);
        // Writing the reader again must give the very same bytes, which also covers parts of the
        // record that are not compared one by one.
        EXPECT_EQ(WriteRecord(reader, binary), bytes);
    }
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ShippedDefinitionsTest, SequenceMembersSurviveASceneWriteAndRead)
{
    CScene scene(&m_world->Core());
    auto* sequence = dynamic_cast<CAnimationSequence*>(scene.CreateByFactory("anim_sequence"));
    ASSERT_NE(sequence, nullptr);
    sequence->SetName("intro");
    sequence->m_duration = 4.0f;
    sequence->m_fadeout_time = 1.0f;
    sequence->m_prevent_skip = 1;
    ASSERT_EQ(scene.AddObject(sequence), 1);
    // The second scene shares the core, and with it the definitions loaded in SetUp, but starts
    // without the first scene's objects.
    CScene reader(&m_world->Core());
    // The streamed TakeErrors call runs only if the assertion fails, and then shows the log of the
    // read.
    ASSERT_EQ(ReadSceneText(reader, WriteSceneText(scene)), 1) << TakeErrors();
    auto* read = dynamic_cast<CAnimationSequence*>(reader.FindObject("intro"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_duration, 4.0f);
    EXPECT_EQ(read->m_fadeout_time, 1.0f);
    EXPECT_EQ(read->m_prevent_skip, 1);
    // Left at its default here, unlike in the record test above, so 1 is what must arrive.
    EXPECT_EQ(read->m_enable_cine_cam, 1);
}

}  // namespace
}  // namespace cine_test
