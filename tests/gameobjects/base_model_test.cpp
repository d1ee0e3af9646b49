// Base models on the generated soldier: move-to and trajectory steps, the
// default graph's life, played nodes, user commands, bone attachments and
// the script functions' parameter checks.
#include "model_fixture.h"

#include "anim/motion_mixer.h"
#include "cinematics/trajectory/trajectory.h"
#include "gameobjects/model/base_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gameobjects_test {
namespace {

// A base model that keeps the events it receives.
class CEventModel : public CBaseModel {
public:
    using CBaseModel::CBaseModel;
    // The event is copied, so its payload can still be checked after the model has finished
    // processing its queue.
    int OnEvent(const CGameObjectEvent& event) override
    {
        m_events.push_back(event);
        return 1;
    }
    std::vector<CGameObjectEvent> m_events;
};

using BaseModelTest = ModelObjectTest;

TEST_F(BaseModelTest, MoveToOntoTheStartFinishesOnTheFirstStep)
{
    CBaseModel* model = MakeModel<CBaseModel>("mover", Vec3(1, 2, 3));
    ASSERT_EQ(model->SetupMoveToPosition(Vec3(1, 2, 3), 1.0f, 1.0f, 0.0f), 1);
    // The first call answers 0 even with no distance to cover. Arrival is reported from the second
    // call on, and asking again keeps giving 1.
    EXPECT_EQ(model->MoveTo(), 0);
    EXPECT_EQ(model->MoveTo(), 1);
    EXPECT_EQ(model->MoveTo(), 1);
}

TEST_F(BaseModelTest, MoveToAcceleratesToTheMaximumAndArrivesOnTheTarget)
{
    CBaseModel* model = MakeModel<CBaseModel>("mover");
    // Start speed 1, maximum 3, acceleration 2. With steps of half a second the speed goes 1 + 2 *
    // 0.5 = 2, then 3, then stays at the maximum.
    ASSERT_EQ(model->SetupMoveToPosition(Vec3(10, 0, 0), 1.0f, 3.0f, 2.0f), 1);
    const float expected_speed[] = {2.0f, 3.0f, 3.0f};
    for (int step = 0; step < 3; ++step) {
        // The game time is set directly, and MoveTo works from the time passed since its last
        // step, so the steps have to be made in increasing time.
        m_game->m_time = 0.5f * float(step + 1);
        EXPECT_EQ(model->MoveTo(), 0);
        EXPECT_FLOAT_EQ(model->GetMoveSpeed(), expected_speed[step]) << "step " << step;
    }
    // 0.5 + 1 + 1.5 travelled after 1.5 s.
    EXPECT_FLOAT_EQ(model->GetWorldMatrix().GetTranslation().x, 3.0f);
    // Seven units remain at 3 per second: 6, 9, and then a step that would reach 12 but is held at
    // the target. The fourth pass leaves room for the finishing call.
    for (int step = 0; step < 4; ++step) {
        m_game->m_time += 1.0f;
        model->MoveTo();
    }
    EXPECT_EQ(model->MoveTo(), 1);
    EXPECT_FLOAT_EQ(model->GetWorldMatrix().GetTranslation().x, 10.0f);
}

TEST_F(BaseModelTest, MoveToRelativeIgnoresItsFifthParameterAndNeverAccelerates)
{
    CBaseModel* model = MakeModel<CBaseModel>("mover");
    // Neither 50 nor 9 has an effect on the speed, which stays at 2. Three seconds therefore give
    // z = 6, measured from the model's start at the origin.
    ASSERT_EQ(model->SetupMoveToRelative(Vec3(0, 0, 100), 2.0f, 50.0f, 9.0f), 1);
    for (int step = 1; step <= 3; ++step) {
        m_game->m_time = float(step);
        EXPECT_EQ(model->MoveTo(), 0);
        EXPECT_FLOAT_EQ(model->GetMoveSpeed(), 2.0f);
    }
    EXPECT_FLOAT_EQ(model->GetWorldMatrix().GetTranslation().z, 6.0f);
}

TEST_F(BaseModelTest, FollowTrajectoryRunsBackwardToTheEndKeyAndRefusesKeysOutside)
{
    auto* trajectory = Make<CTrajectory>("path");
    for (int i = 0; i < 8; ++i) {
        CTrajectory::t_key_record key;
        key.position = Vec3(float(i) * 10.0f, float(i * i), 0.0f);
        // Times begin at -1, so the eight keys cover -1 to 6 and a key's time differs from its
        // place in the loop.
        key.time = float(i - 1);
        trajectory->AddKey(key, 1);
    }
    ASSERT_EQ(trajectory->Build(), 1);
    CBaseModel* model = MakeModel<CBaseModel>("rider");
    // Each pair has one end outside the range -1 to 6, either 7 or -2, once as the start and once
    // as the end. One bad end is enough to refuse the setup.
    for (auto [start, end] : {std::pair{5, 7}, std::pair{7, 2}, std::pair{-2, 2}, std::pair{2, -2}})
        EXPECT_EQ(model->SetupFollowTrajectory("path", start, end, 1.0f, 0.0f, 0), 0) << start << " " << end;
    EXPECT_EQ(model->SetupFollowTrajectory("nowhere", 1, 2, 1.0f, 0.0f, 0), 0);

    // From 5 down to 2 is a length of 3. At 1.2 per second the model is at 5, 3.8 and 2.6, and the
    // fourth call reaches the end key. As with MoveTo, the finish is reported by the call after
    // that, hence four steps below.
    ASSERT_EQ(model->SetupFollowTrajectory("path", 5, 2, 1.2f, 0.0f, 1), 1);
    Vec3 end_point;
    trajectory->PointAtParam(2.0f, &end_point, CTrajectory::POINT_POSITION);
    // Larger than any x on the path, so the first comparison passes.
    float last_x = 1e9f;
    int steps = 0;
    // The limit of ten keeps a trajectory that never finishes from hanging the test; the count
    // check then fails instead.
    for (; steps < 10 && model->FollowTrajectory() == 0; ++steps) {
        const float x = model->GetWorldMatrix().GetTranslation().x;
        EXPECT_LE(x, last_x);
        last_x = x;
        m_game->m_time += 1.0f;
    }
    EXPECT_EQ(steps, 4);
    const Vec3 at = model->GetWorldMatrix().GetTranslation();
    // Compared exactly, because the last step puts the model on the end key's point and does not
    // stop near it.
    EXPECT_EQ(at.x, end_point.x);
    EXPECT_EQ(at.y, end_point.y);
}

TEST_F(BaseModelTest, DefaultGraphLoadsAtCreateAndUnloadsAtDestroy)
{
    CBaseModel* model = MakeModel<CBaseModel>("prop");
    model->GetDefaultManim().SetFileVar(nullptr);
    // The name has to be set before Start, since the graph is loaded while the model is created.
    model->GetDefaultManim().SetFile("test_default.manim");
    Start(model);
    EXPECT_EQ(m_server->Refs("test_default.manim"), 1);
    ASSERT_NE(model->GetManimSequencer(), nullptr);
    // A played node goes to the mixer, made on demand; an unknown one is logged.
    EXPECT_NE(model->PlayAnim(0, "wave", 0.1f, 0.1f, 1), nullptr);
    ASSERT_NE(model->GetMotionMixer(), nullptr);
    EXPECT_NE(model->GetMotionMixer()->GetQueueHead(), nullptr);
    TakeLines();
    // An unknown node gives a null result and a log line; the lines are emptied just before, so
    // the message found must come from this call.
    EXPECT_EQ(model->PlayAnim(0, "dance", 0.1f, 0.1f, 1), nullptr);
    EXPECT_NE(TakeLines().find("CBaseModel: undefined manim node \"dance\""), std::string::npos);
    // A graph registered by a script through "res_manim" loads with it on the next start.
    EXPECT_EQ(model->RegAutoLoadRes("res_manim", "extra", "test_default.manim"), 1);

    // Leaving the simulation gives back the graph's reference and empties the mixer's queue. The
    // mixer itself stays, as the last check still reaches through it.
    m_game->RemoveFromSimulation(model, 1);
    EXPECT_EQ(m_server->Refs("test_default.manim"), 0);
    EXPECT_EQ(model->GetMotionMixer()->GetQueueHead(), nullptr);
}

TEST_F(BaseModelTest, UserCommandsArePostedAsEventsAndLongTextsAreCut)
{
    auto* model = MakeModel<CEventModel>("prop");
    // The longest text that fits and the shortest that does not: 95 characters and a terminator
    // make 96 bytes, while 96 characters would need 97.
    const std::string fits(95, 'a'), too_long(96, 'b');
    CMAnimNode::t_event value;
    value.kind = 0;
    value.crc = 0x1234u;
    CMAnimNode::t_event first;
    first.kind = 1;
    first.crc = 0;
    CMAnimNode::t_event command;
    command.kind = CMAnimNode::t_event::kCommand;
    command.text = fits.c_str();
    CMAnimNode::t_event long_command = command;
    long_command.text = too_long.c_str();
    CMAnimNode::t_event other;
    other.kind = 3;
    other.crc = 0;
    // Five events go in and four come out: kind 0 arrives as type 20, kind 1 as 18, both commands
    // as 21, and kind 3 is dropped.
    for (const CMAnimNode::t_event* event : {&value, &first, &command, &long_command, &other})
        model->GetUsrCmdReceiver()->OnEvent(event);
    // The receiver merely queues; the model's OnEvent runs here, in the order in which the events
    // were posted.
    model->ProcessPostedEvents();
    ASSERT_EQ(model->m_events.size(), 4u);
    EXPECT_EQ(model->m_events[0].type, 20);
    EXPECT_EQ(model->m_events[0].time, -1.0f);
    EXPECT_EQ(model->m_events[1].type, 18);
    EXPECT_EQ(model->m_events[2].type, 21);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(model->m_events[2].payload)), fits);
    EXPECT_EQ(model->m_events[3].type, 21);
    // A text that is too long still produces its event, but with an empty payload rather than a
    // shortened one. The full text appears in the log.
    EXPECT_EQ(model->m_events[3].payload[0], 0);
    EXPECT_NE(TakeLines().find("EVENT_MANIM_USR_COMMAND command str \"" + too_long + "\" too long"),
              std::string::npos);
}

TEST_F(BaseModelTest, BoneAttachmentsFollowAndDetachToAPosition)
{
    CBaseModel* carrier = MakeModel<CBaseModel>("carrier");
    CBaseModel* carried = MakeModel<CBaseModel>("carried");
    CBaseModel::t_attach_request request;
    request.object = carried->GetSceneObj();
    request.offset.SetIdentity();
    request.bone = "Bip01 Head";
    CBaseModel::t_bone_entry* entry = carrier->AttachToBone(request);
    // Fatal, because the entry is read on the next line and handed back for detaching later.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bone, "Bip01 Head");
    EXPECT_EQ(carrier->GetModelAnimObject()->GetBoneAttachments().size(), 1u);
    // The request is reused with a different bone. A name the skeleton lacks gives a null entry.
    request.bone = "no such bone";
    EXPECT_EQ(carrier->AttachToBone(request), nullptr);
    request.object = Make<CHelperObject>("helper");
    EXPECT_EQ(carrier->AttachToBone(request), nullptr);

    const Vec3 drop(4, 5, 6);
    // Detaching with a position puts the carried object there, so its world y becomes 5. The entry
    // disappears from the model's count and from the animation object's list alike.
    carrier->DetachFromBone(entry, &drop);
    EXPECT_EQ(carrier->GetAttachmentCount(), 0);
    EXPECT_TRUE(carrier->GetModelAnimObject()->GetBoneAttachments().empty());
    EXPECT_EQ(carried->GetWorldMatrix().GetTranslation().y, 5.0f);
}

TEST_F(BaseModelTest, ScriptFunctionsTakeNumbersAndRefuseOtherKinds)
{
    m_scripts.m_text = R"(
Place() { return SetPos(1, 2.5, 3); }
Move() { return SetupMoveToPosition(4, 0, 0, 1, 1, 0); }
Missing() { return SetupMoveToTarget("ghost", 1.0, 1.0, 0.0, TRUE); }
)";
    auto* placed = Make<CSoldierModel>("scripted");
    ASSERT_EQ(placed->Build(m_skeleton), 1);
    auto object = std::make_unique<CBaseModel>(m_game.get(), placed);
    // Taken before the unique_ptr is moved into Adopt, since `object` is null afterwards.
    CBaseModel* model = object.get();
    Adopt(placed, std::move(object), m_scripts.m_text, Vec3());
    TakeLines();
    // The script mixes whole numbers and a fraction for the same kind of parameter, and the call
    // accepts both.
    EXPECT_EQ(CallScript(model, "Place").value.i, 1);
    EXPECT_EQ(model->GetWorldMatrix().GetTranslation().y, 2.5f);
    EXPECT_EQ(CallScript(model, "Move").value.i, 1);
    // The arguments are well formed; the 0 comes from there being no object called "ghost".
    EXPECT_EQ(CallScript(model, "Missing").value.i, 0);

    // Native callers hand values over unchecked: the handler refuses a text for a number.
    CScriptValue values[3] = {CScriptValue::Float(1.0f), CScriptValue::String("two"), CScriptValue::Int(3)};
    t_script_params params{values, 3};
    // Preset to 7, so that the 0 below proves the refusing handler wrote a result.
    CScriptValue result = CScriptValue::Int(7);
    model->CallExportFunc(model->GetExportedFuncHandle("SetPos"), &params, &result);
    EXPECT_EQ(result.value.i, 0);
    const std::string lines = TakeLines();
    // Parameters are counted from 0 in the message: the text "two" is the second value and is
    // reported as param 1.
    EXPECT_NE(lines.find("Error: Script function \"SetPos\" - bad param 1 type"), std::string::npos) << lines;
    // Still the height set by Place: the refused call moved nothing, not even by the parameters
    // that were valid.
    EXPECT_EQ(model->GetWorldMatrix().GetTranslation().y, 2.5f);
}

}  // namespace
}  // namespace gameobjects_test
