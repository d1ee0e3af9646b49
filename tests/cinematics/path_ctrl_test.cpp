// The object controller over the shipped definitions: the "position" member
// in both forms, its refusals, the speed settings reaching the path track,
// the record's line breaks and the target's deletion.
#include "cine_fixture.h"

#include "cinematics/characters/ctrl_object.h"
#include "cinematics/params/anim_param_tm.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/graph/scene.h"
#include "scene/object/helper_object.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <string>

namespace cine_test {
namespace {

using testing::HasSubstr;

// Members are reached by name through the core's variable access, the way other code would reach
// them, and not by calling the controller's accessors directly.
class PathCtrlTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(DefineShipped());
        m_target = AddHelper("crate");
        m_object = std::make_unique<CAnimatableObject>(&m_world->Scene());
        TakeErrors();
    }
    void TearDown() override
    {
        // The controller is destroyed while its target still exists, then the target leaves the
        // scene.
        m_object.reset();
        Drop(m_target);
        CineTest::TearDown();
    }
    // The member written or read (direction 0) by its path with the controller as the start
    // object → the core's answer.
    int AccessPath(const char* member, CNTuple& value, int direction)
    {
        // The path is just the member name, because the controller passed as start object is where
        // the lookup begins. For a read, value is filled in, and its item count chooses the form
        // of the answer.
        CNTuple::t_item item;
        CNTuple path(&item, 1);
        path.SetString(0, member);
        CEngineCore& core = m_world->Core();
        return direction ? core.WriteCVarValue(path, value, m_object.get())
                         : core.ReadCVarValue(path, value, m_object.get());
    }
    int WritePosition(const char* text)
    {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetString(0, text);
        return AccessPath("position", value, 1);
    }
    // Passes the setting as a boolean item; any nonzero number turns it on.
    int WriteSpeedSetting(const char* member, int32_t on)
    {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetBool(0, on);
        return AccessPath(member, value, 1);
    }

    std::unique_ptr<CHelperObject> m_target;
    std::unique_ptr<CAnimatableObject> m_object;
};

TEST_F(PathCtrlTest, ShippedDefinitionGivesThePositionTrack)
{
    ASSERT_EQ(m_object->GetParamCount(), 1);
    EXPECT_NE(m_object->FindPathTrack(), nullptr);
}

TEST_F(PathCtrlTest, PositionTextRoundTripsTheMatrix)
{
    Matrix44 placement;
    MatrixFromEuler(placement, 0.5f, 0.0f, 0.0f);
    placement.m[3] = 1.5f;
    placement.m[7] = -2.25f;
    placement.m[11] = 8.0f;
    m_target->SetLocalTransformUpdateLinks(placement, 1);
    m_object->SetTarget(m_target.get());

    CNTuple::t_item item;
    CNTuple one(&item, 1);
    // An n-tuple of one item asks for the matrix as a single text.
    ASSERT_EQ(AccessPath("position", one, 0), 1);
    std::string text;
    ASSERT_EQ(one.GetString(0, &text), 1);
    // Fifteen commas separate sixteen numbers. The 1.5 is element 3, printed with six decimals and
    // with a comma on either side.
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 15) << text;
    EXPECT_THAT(text, HasSubstr(",1.500000,")) << text;

    // The target is moved away first, so the match below can only come from the text written back.
    m_target->SetLocalTransformUpdateLinks(Matrix44(), 1);
    ASSERT_EQ(WritePosition(text.c_str()), 1);
    // Six decimals round a number by at most half of 1e-6, which the tolerance covers.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m_target->GetLocalTM().m[i], placement.m[i], 1e-6f) << "element " << i;

    // With sixteen items the same member gives one float per element and no text, so -2.25 in
    // element 7 comes back exactly. Writing the n-tuple back with item 3 changed moves x from 1.5
    // to 4.
    CNTuple::t_item items[16];
    CNTuple sixteen(items, 16);
    ASSERT_EQ(AccessPath("position", sixteen, 0), 1);
    float number = 0.0f;
    ASSERT_EQ(sixteen.GetFloat(7, &number), 1);
    EXPECT_EQ(number, -2.25f) << "a larger n-tuple takes the 16 values as floats";
    sixteen.SetFloat(3, 4.0f);
    ASSERT_EQ(AccessPath("position", sixteen, 1), 1);
    EXPECT_EQ(m_target->GetLocalTM().m[3], 4.0f);
}

TEST_F(PathCtrlTest, PositionRefusesWhatIsNotSixteenNumbers)
{
    m_object->SetTarget(m_target.get());
    Matrix44 placement;
    // The 3 marks the old placement. A refused text must leave it whole: applying the
    // fifteen-number text in part, for example, would put 0 there.
    placement.m[3] = 3.0f;
    m_target->SetLocalTransformUpdateLinks(placement, 1);
    // In turn: empty, too few numbers, fifteen numbers, a letter for a number, a value that is not
    // finite, and sixteen numbers with the wrong separator.
    for (const char* text : {"", "1,2,3", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0", "a,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1",
                             "1,0,0,nan,0,1,0,0,0,0,1,0,0,0,0,1", "1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1"}) {
        EXPECT_EQ(WritePosition(text), 0) << text;
        EXPECT_EQ(m_target->GetLocalTM().m[3], 3.0f) << text;
    }
    CNTuple::t_item items[16];
    // The storage has sixteen items but the n-tuple counts fifteen, and the count is what decides.
    CNTuple fifteen(items, 15);
    for (int i = 0; i < 15; ++i)
        fifteen.SetFloat(i, 0.0f);
    EXPECT_EQ(AccessPath("position", fifteen, 1), 0) << "15 floats";
    EXPECT_EQ(m_target->GetLocalTM().m[3], 3.0f);
}

TEST_F(PathCtrlTest, WithoutTargetWritesDoNothingAndReadsFail)
{
    // A write without a target answers 1 although nothing is moved, unlike the movement
    // controller, whose writes answer 0. Only the read fails and reports it.
    EXPECT_EQ(WritePosition("1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"), 1);
    CNTuple::t_item item;
    CNTuple one(&item, 1);
    EXPECT_EQ(AccessPath("position", one, 0), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("CAnimatableObject::CVarProxyAccessor: undefined target"));
}

TEST_F(PathCtrlTest, SpeedSettingsReachThePathTrack)
{
    CAnimatableParamTM* track = m_object->FindPathTrack();
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(WriteSpeedSetting("m_speed_at_start", 1), 1);
    EXPECT_EQ(track->GetFlags() & CAnimatableParamTM::TM_SPEED_AT_START, CAnimatableParamTM::TM_SPEED_AT_START);
    // With start and end both set, clearing start must leave the end flag alone, so the masked
    // flags equal TM_SPEED_AT_END.
    ASSERT_EQ(WriteSpeedSetting("m_speed_at_end", 1), 1);
    ASSERT_EQ(WriteSpeedSetting("m_speed_at_start", 0), 1);
    EXPECT_EQ(track->GetFlags() & (CAnimatableParamTM::TM_SPEED_AT_START | CAnimatableParamTM::TM_SPEED_AT_END),
              CAnimatableParamTM::TM_SPEED_AT_END);

    // Setting the field directly bypasses the member write that updates the track; PostSceneLoad
    // is what carries it over.
    auto loaded = std::make_unique<CAnimatableObject>(&m_world->Scene());
    loaded->m_speed_at_start = 1;  // as the scene's entity data sets it
    loaded->PostSceneLoad();
    EXPECT_EQ(loaded->FindPathTrack()->GetFlags() & CAnimatableParamTM::TM_SPEED_AT_START,
              CAnimatableParamTM::TM_SPEED_AT_START);
    TakeErrors();
}

TEST_F(PathCtrlTest, RecordBracesEndTheirLines)
{
    m_object->SetTarget(m_target.get());
    const std::string text = WriteRecord(*m_object);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the record opens with a brace and a line break.
    EXPECT_EQ(text.rfind("{\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "}\n") << text;
    auto read = std::make_unique<CAnimatableObject>(&m_world->Scene());
    ASSERT_EQ(ReadRecord(*read, text), 1);
    // Reading restores the target's name into the new controller, which has had no SetTarget call.
    EXPECT_STREQ(read->GetStoredTargetName(), "crate");
}

TEST_F(PathCtrlTest, DeletingTheTargetDropsTheObserverLink)
{
    m_object->SetTarget(m_target.get());
    // Other links may exist in the scene, so the test compares against this count and expects
    // exactly one fewer after the target is deleted.
    const size_t links = m_world->Scene().GetObserverMgr().GetLinkCount();
    EXPECT_GE(links, 1u);
    Drop(m_target);
    EXPECT_EQ(m_object->GetTarget(), nullptr);
    EXPECT_EQ(m_world->Scene().GetObserverMgr().GetLinkCount(), links - 1);
    m_object.reset();  // leaves no link behind to remove
}

}  // namespace
}  // namespace cine_test
