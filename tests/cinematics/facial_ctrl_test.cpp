// The facial controller with a recording facial driver: channels, sentence
// and look-at keys as time crosses them, the driver's acquisition and reset,
// and a driver that cannot load.
#include "cine_fixture.h"
#include "support/cinematics/character_fakes.h"

#include "cinematics/characters/ctrl_facial.h"
#include "cinematics/params/anim_param.h"
#include "foundation/ntuple/ntuple.h"
#include "geometry/model/anim_model.h"
#include "scene/graph/scene.h"
#include "scene/object/helper_object.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace cine_test {
namespace {

using cine_support::CCharacterHooks;
using cine_support::CRecordingFacial;
using cine_support::t_facial_log;
using cine_support::t_walker_log;
using testing::ElementsAre;

// The target is a plain helper object, not an animated model, and the hooks lead the controller to
// recording drivers, so what a test does to the controller can be read back from m_log.
class FacialCtrlTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(DefineShipped());
        m_face = AddHelper("face");
        m_crate = AddHelper("crate");
        // The hooks keep the addresses of both logs. The logs are declared before the hooks and
        // the controller, so they are destroyed after them.
        m_hooks = std::make_unique<CCharacterHooks>(&m_walkers, &m_log);
        m_ctrl = std::make_unique<CAnimatableCharacterFacial>(&m_world->Scene());
        m_ctrl->SetTarget(m_face.get());
        TakeErrors();
    }
    void TearDown() override
    {
        // The controller goes first, while the hooks that gave it its driver and the target it
        // points at still exist. The helpers have to leave the scene before the base class takes
        // the world down.
        m_ctrl.reset();
        m_hooks.reset();
        Drop(m_face);
        Drop(m_crate);
        CineTest::TearDown();
    }
    // A key of the text at the time on the string track of that name.
    void AddKey(const char* track, float time, const char* text)
    {
        // The key must exist before its value can be set, and both calls name it by the same time.
        // A failed ASSERT here leaves only this helper; the calling test runs on.
        CAnimatableParam* param = m_ctrl->GetParam(m_ctrl->FindParam(track));
        ASSERT_NE(param, nullptr);
        ASSERT_EQ(param->AddKey(time), 1);
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetString(0, text);
        ASSERT_EQ(param->SetKeyValue(time, value), 1);
    }
    // Passes on the controller's own answer, 1 for a written value and 0 for a refused one, so
    // that tests can check refusals too.
    int WriteChannel(const char* member, float number)
    {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetFloat(0, number);
        return m_ctrl->WriteParamCVar(m_ctrl->FindParam(member), value);
    }

    t_walker_log m_walkers;
    t_facial_log m_log;
    std::unique_ptr<CHelperObject> m_face, m_crate;
    std::unique_ptr<CCharacterHooks> m_hooks;
    std::unique_ptr<CAnimatableCharacterFacial> m_ctrl;
};

TEST_F(FacialCtrlTest, ChannelsNeedADriverAndSentenceNeverAnswers)
{
    ASSERT_EQ(m_ctrl->GetParamCount(), 18);
    EXPECT_EQ(WriteChannel("mouth_opener", 0.5f), 0) << "no driver before activation";
    m_ctrl->OnActivate();
    ASSERT_NE(m_ctrl->GetFacial(), nullptr);
    EXPECT_EQ(WriteChannel("mouth_opener", 0.5f), 1);
    // The index shows which driver channel the member reached: "mouth_opener" goes to 6 and
    // "eyes_fn" to 15. A mixed-up mapping would still answer 1 and be caught only here.
    EXPECT_EQ(m_log.channels[6], 0.5f);
    EXPECT_EQ(WriteChannel("eyes_fn", 0.25f), 1);
    EXPECT_EQ(m_log.channels[15], 0.25f);
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    ASSERT_EQ(m_ctrl->ReadParamCVar(m_ctrl->FindParam("mouth_opener"), value), 1);
    float number = 0.0f;
    ASSERT_EQ(value.GetFloat(0, &number), 1);
    EXPECT_EQ(number, 0.5f);
    // The driver is present by now, so the two zeros below come from the member itself: "sentence"
    // works through its keys and can be neither written nor read directly.
    value.SetString(0, "hello");
    EXPECT_EQ(m_ctrl->WriteParamCVar(m_ctrl->FindParam("sentence"), value), 0);
    EXPECT_EQ(m_ctrl->ReadParamCVar(m_ctrl->FindParam("sentence"), value), 0);
}

TEST_F(FacialCtrlTest, SentenceKeysStartInTimeOrderAsTimeCrossesThem)
{
    // The keys are added out of order on purpose; the firing order must follow their times, not
    // their insertion.
    AddKey("sentence", 1.5f, "second");
    AddKey("sentence", 1.0f, "first");
    AddKey("sentence", 3.0f, "third");
    AddKey("sentence", 0.25f, "early");
    m_ctrl->OnActivate();
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.5f), 1);
    EXPECT_THAT(m_log.sentences, ElementsAre("early")) << "the first update starts every key before now";
    // The step from 0.5 to 2.0 crosses the keys at 1.0 and 1.5 but not the one at 3.0.
    ASSERT_EQ(m_ctrl->UpdateAtTime(2.0f), 1);
    EXPECT_THAT(m_log.sentences, ElementsAre("early", "first", "second"));
    // The jump back still moves the time the next update starts from. From 0.5 to 1.0 nothing
    // fires, and from 1.0 to 1.25 the key at 1.0 does: a step includes its start and excludes its
    // end.
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.5f), 1) << "a jump backwards fires nothing";
    ASSERT_EQ(m_ctrl->UpdateAtTime(1.0f), 1);
    EXPECT_EQ(m_log.sentences.size(), 3u) << "1.0 is not before 1.0";
    ASSERT_EQ(m_ctrl->UpdateAtTime(1.25f), 1);
    EXPECT_THAT(m_log.sentences, ElementsAre("early", "first", "second", "first"));

    // Stop and play forget the last time, so the update to 3.5 behaves like a first one and starts
    // all four keys: 4 sentences before plus 4 now make 8.
    m_ctrl->OnStop();
    m_ctrl->OnPlay();
    ASSERT_EQ(m_ctrl->UpdateAtTime(3.5f), 1);
    EXPECT_EQ(m_log.sentences.size(), 8u) << "play after stop starts every earlier key again";
    EXPECT_EQ(m_log.sentences.back(), "third");
}

TEST_F(FacialCtrlTest, LookAtKeysSetDisableOrClearTheEyeTarget)
{
    // The text holds the enable flag, the quoted object name and then numbers, the third of which
    // arrives as the offset's z.
    AddKey("lookat", 0.0f, "1,\"crate\",0,0.5,1.7,0.2");
    AddKey("lookat", 1.0f, "0");
    AddKey("lookat", 2.0f, "not a look-at");
    m_ctrl->OnActivate();
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.5f), 1);
    ASSERT_EQ(m_log.eyes.size(), 1u);
    EXPECT_EQ(m_log.eyes[0].enable, 1);
    EXPECT_EQ(m_log.eyes[0].object, m_crate.get());
    EXPECT_EQ(m_log.eyes[0].offset.z, 1.7f);
    // One step crosses both remaining keys and gives one driver call for each. "0" and text that
    // cannot be parsed end the same way: disabled, without object and without a new offset.
    ASSERT_EQ(m_ctrl->UpdateAtTime(2.5f), 1);
    ASSERT_EQ(m_log.eyes.size(), 3u);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(m_log.eyes[i].enable, 0) << i;
        EXPECT_EQ(m_log.eyes[i].object, nullptr) << i;
        EXPECT_FALSE(m_log.eyes[i].has_offset) << "the offset stays";
    }
}

TEST_F(FacialCtrlTest, DriverIsOwnedOnlyWhenMadeAndGoesWithTheTarget)
{
    m_ctrl->OnActivate();
    EXPECT_EQ(m_log.alive, 1);
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.5f), 1);
    EXPECT_EQ(m_log.updates, 1) << "an owned driver is advanced";
    // Deleting the target is enough to delete the driver the controller made; OnDeactivate is not
    // called here.
    Drop(m_face);
    EXPECT_EQ(m_ctrl->GetFacial(), nullptr);
    EXPECT_EQ(m_log.alive, 0);

    t_facial_log found_log;
    auto found = std::make_unique<CRecordingFacial>(&found_log);
    // Assigning the new hooks directly would construct them before the old ones are destroyed, so
    // two would exist at once.
    m_hooks.reset();  // one table at a time
    m_hooks = std::make_unique<CCharacterHooks>(&m_walkers, &m_log, found.get());
    m_ctrl->SetTarget(m_crate.get());
    m_ctrl->OnActivate();
    EXPECT_EQ(m_ctrl->GetFacial(), found.get());
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.5f), 1);
    EXPECT_EQ(found_log.updates, 0) << "the target's own driver is its owner's to advance";
    // The controller lets go while the driver still lives: found is a local and ends before
    // TearDown resets the controller.
    m_ctrl->OnDeactivate();
    EXPECT_EQ(found_log.alive, 1) << "never deleted by the controller";
}

TEST_F(FacialCtrlTest, OnlyAnimatedModelsAreTargets)
{
    // No file has been loaded into this model, so the answer rests on the object's class.
    // SetTarget does not enforce it: the other tests activate a driver on the helper refused here.
    std::unique_ptr<CAnimModel> model(NewSceneObject<CAnimModel>(&m_world->Scene()));
    ASSERT_TRUE(model);
    EXPECT_EQ(m_ctrl->IsTargetCompatible(model.get()), 1) << "with or without its model file";
    EXPECT_EQ(m_ctrl->IsTargetCompatible(m_face.get()), 0);
    EXPECT_EQ(m_ctrl->IsTargetCompatible(nullptr), 0);
}

TEST_F(FacialCtrlTest, DriverThatCannotLoadLeavesChannelsFailingAndKeysSilent)
{
    AddKey("sentence", 0.0f, "hello");
    // Must be set before OnActivate, since that is where the driver is made and loaded. The driver
    // that fails is deleted again, hence alive at 0.
    m_log.load_result = 0;
    m_ctrl->OnActivate();
    EXPECT_EQ(m_ctrl->GetFacial(), nullptr);
    EXPECT_EQ(m_log.alive, 0);
    EXPECT_EQ(WriteChannel("mouth_opener", 0.5f), 0);
    // The update still succeeds without a driver; the key at 0.0 is crossed and simply starts
    // nothing.
    ASSERT_EQ(m_ctrl->UpdateAtTime(1.0f), 1);
    EXPECT_TRUE(m_log.sentences.empty());
}

}  // namespace
}  // namespace cine_test
