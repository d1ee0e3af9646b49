// The character controller with recording hooks: when it drives and when it
// stays idle, the agent's own control, what each apply hands the walker, and
// the members' writes and reads, with their edge cases.
#include "cine_fixture.h"
#include "support/cinematics/character_fakes.h"

#include "cinematics/characters/ctrl_character.h"
#include "cinematics/params/anim_param_tm.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/graph/scene.h"
#include "scene/object/helper_object.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace cine_test {
namespace {

using cine_support::CCharacterHooks;
using cine_support::CFlagGame;
using cine_support::CMotionAgent;
using cine_support::t_walker_log;
using testing::ElementsAre;

// The fixture sets up what a driving controller needs: a hero with an agent, a running game on the
// core, and hooks that build a recording walker. The crate has no game object and serves as the
// unsuitable target and as the thing to look at. The walker and its hooks write into m_log.
class CharacterCtrlTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(DefineShipped());
        m_hero = AddHelper("hero");
        m_agent = std::make_unique<CMotionAgent>(m_hero.get());
        // The link runs both ways: the agent was built with its scene object, and the object now
        // learns of its agent. DropHero has to undo the agent's side by hand.
        m_hero->AttachGameObject(m_agent.get());
        m_crate = AddHelper("crate");
        m_world->Core().PushGame(&m_game);
        m_hooks = std::make_unique<CCharacterHooks>(&m_log);
        m_ctrl = std::make_unique<CAnimatableCharacter>(&m_world->Scene());
        TakeErrors();
    }
    void TearDown() override
    {
        // The controller goes first because it may still hold a walker made by the hooks, and its
        // release is written to m_log. The game is popped only after that.
        m_ctrl.reset();
        m_hooks.reset();
        m_world->Core().PopGame();
        DropHero();
        Drop(m_crate);
        CineTest::TearDown();
    }
    void DropHero()
    {
        // A test may call DropHero itself and TearDown then calls it again, so it has to cope with
        // a hero that is already gone.
        Drop(m_hero);
        m_agent->m_scene_object = nullptr;  // the agent outlives its scene object here
    }
    // Two path keys: at rest at the origin at 0, turned by 0.6 rad about y at (4, 0, 2) at 2.
    void AddPath()
    {
        CAnimatableParamTM* track = m_ctrl->FindPathTrack();
        ASSERT_NE(track, nullptr);
        // From the origin facing +z to (4, 0, 2) turned by 0.6 about the vertical.
        Matrix44 start, turned;
        start.SetIdentity();
        MatrixFromEuler(turned, 0.0f, 0.6f, 0.0f);
        // The matrices keep their translation in elements 3, 7 and 11, so these two lines set x
        // and z and leave the height at 0.
        turned.m[3] = 4.0f;
        turned.m[11] = 2.0f;
        for (float time : {0.0f, 2.0f}) {
            // The key has to exist before its value can be set, because SetKeyValue finds it by
            // its time. The value travels as all sixteen matrix elements in one tuple.
            ASSERT_EQ(track->AddKey(time), 1);
            CNTuple::t_item items[16];
            CNTuple value(items, 16);
            for (int i = 0; i < 16; ++i)
                value.SetFloat(i, time == 0.0f ? start.m[i] : turned.m[i]);
            ASSERT_EQ(track->SetKeyValue(time, value), 1);
        }
    }
    // Path and target are in place before the activation, which is the step that creates the
    // walker and takes the agent's own control away. Tests that need a driving controller start
    // here.
    void Drive()
    {
        AddPath();
        m_ctrl->SetTarget(m_hero.get());
        m_ctrl->OnActivate();
        ASSERT_NE(m_ctrl->GetWalker(), nullptr);
    }
    int Write(const char* member, CNTuple& value) { return m_ctrl->WriteParamCVar(m_ctrl->FindParam(member), value); }
    int WriteText(const char* member, const char* text)
    {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetString(0, text);
        return Write(member, value);
    }
    int WriteInt(const char* member, int32_t number)
    {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetInt(0, number);
        return Write(member, value);
    }
    std::string ReadText(const char* member)
    {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        // The marker keeps a failed read apart from a successful read of an empty text, which some
        // members do return.
        std::string text = "(failed)";
        if (m_ctrl->ReadParamCVar(m_ctrl->FindParam(member), value))
            value.GetString(0, &text);
        return text;
    }

    t_walker_log m_log;
    CFlagGame m_game;
    std::unique_ptr<CHelperObject> m_hero;
    std::unique_ptr<CMotionAgent> m_agent;
    std::unique_ptr<CHelperObject> m_crate;
    std::unique_ptr<CCharacterHooks> m_hooks;
    std::unique_ptr<CAnimatableCharacter> m_ctrl;
};

TEST_F(CharacterCtrlTest, DrivesWhileActiveAndHandsTheAgentBack)
{
    Drive();
    EXPECT_EQ(m_log.made, 1);
    // The agent logs 0 when its own motion control is taken away and 1 when it is handed back, so
    // a correct run shows strict pairs of 0 and 1.
    EXPECT_THAT(m_agent->m_motion, ElementsAre(0));
    m_ctrl->OnDeactivate();
    EXPECT_EQ(m_ctrl->GetWalker(), nullptr);
    EXPECT_EQ(m_log.alive, 0);
    EXPECT_THAT(m_agent->m_motion, ElementsAre(0, 1));
    m_ctrl->OnStop();
    EXPECT_THAT(m_agent->m_motion, ElementsAre(0, 1)) << "a controller that does not drive leaves the agent alone";

    // Activation without a target leaves the controller active but idle. The target set afterwards
    // starts the driving at once, with no second activation.
    m_ctrl->SetTarget(nullptr);
    m_ctrl->OnActivate();
    m_ctrl->SetTarget(m_hero.get());
    EXPECT_NE(m_ctrl->GetWalker(), nullptr) << "a target set while active starts driving";
    m_ctrl->SetTarget(m_crate.get());
    EXPECT_THAT(m_agent->m_motion, ElementsAre(0, 1, 0, 1)) << "another target: the old agent gets its control back";
}

TEST_F(CharacterCtrlTest, StaysIdleWithoutHooksGameTargetOrAWorkingWalker)
{
    // The path is there from the start, so each block below lacks just one thing. What it took
    // away is put back before the next block, so that no two causes overlap.
    AddPath();
    m_ctrl->OnActivate();
    EXPECT_EQ(m_ctrl->GetWalker(), nullptr) << "no target";
    m_ctrl->OnDeactivate();

    m_ctrl->SetTarget(m_hero.get());
    m_world->Core().PopGame();
    m_ctrl->OnActivate();
    EXPECT_EQ(m_ctrl->GetWalker(), nullptr) << "no game";
    m_ctrl->OnDeactivate();
    // The game has to go back on the stack, both for the blocks that follow and because TearDown
    // pops it once.
    m_world->Core().PushGame(&m_game);

    // The walker is made and then refuses to initialise. The controller must drop it again, which
    // the count of living walkers shows, instead of keeping a half-built one.
    m_log.init_result = 0;
    m_ctrl->OnActivate();
    EXPECT_EQ(m_ctrl->GetWalker(), nullptr) << "a walker that cannot initialise";
    EXPECT_EQ(m_log.alive, 0);
    m_ctrl->OnDeactivate();
    m_log.init_result = 1;

    m_hooks.reset();
    m_ctrl->OnActivate();
    EXPECT_EQ(m_ctrl->GetWalker(), nullptr) << "no hooks";
    EXPECT_EQ(m_ctrl->UpdateAtTime(0.5f), 1);
    // The agent's log covers the whole test: in none of the four failed starts did the controller
    // touch the agent's own control.
    EXPECT_TRUE(m_agent->m_motion.empty());
    m_hooks = std::make_unique<CCharacterHooks>(&m_log);
}

TEST_F(CharacterCtrlTest, OnlyObjectsWithAnAgentAreTargets)
{
    EXPECT_EQ(m_ctrl->IsTargetCompatible(m_hero.get()), 1);
    EXPECT_EQ(m_ctrl->IsTargetCompatible(m_crate.get()), 0) << "no game object";
    EXPECT_EQ(m_ctrl->IsTargetCompatible(nullptr), 0);
    game_test::CTestGameObject prop(m_crate.get());
    m_crate->AttachGameObject(&prop);
    EXPECT_EQ(m_ctrl->IsTargetCompatible(m_crate.get()), 0) << "a game object that is no agent";
    // The prop lives on the stack, so the crate must let go of it before the scope ends. Its
    // pointer back to the crate is cleared as well, as DropHero does for the agent.
    m_crate->DetachGameObject();
    prop.m_scene_object = nullptr;
}

TEST_F(CharacterCtrlTest, DeletingTheTargetStopsDrivingAndReleasesTheWalker)
{
    Drive();
    // No deactivation is called here. The controller has to notice by itself that its target is
    // being deleted and release the walker.
    DropHero();
    EXPECT_EQ(m_ctrl->GetWalker(), nullptr);
    EXPECT_EQ(m_log.alive, 0);
    EXPECT_EQ(m_ctrl->UpdateAtTime(0.5f), 1) << "nothing left to feed";
    // The log still holds its starting value of -1, so neither the activation nor the update after
    // the deletion reached a walker.
    EXPECT_EQ(m_log.update_time, -1.0f);
}

TEST_F(CharacterCtrlTest, EachApplyFeedsThePathToTheWalker)
{
    Drive();
    CAnimatableParamTM* track = m_ctrl->FindPathTrack();
    struct t_case {
        float time;
        int running;
    };
    for (const t_case& c : {t_case{0.5f, 0}, t_case{1.25f, 1}}) {
        SCOPED_TRACE(c.time);
        m_game.m_running = c.running;
        // The log outlives the pass, so the clock is set to a value no update would write. If it
        // is still -1 afterwards, the clock was not touched.
        m_log.clock = -1.0f;
        ASSERT_EQ(m_ctrl->UpdateAtTime(c.time), 1);
        float stop = -1.0f;
        // Both times lie between the keys at 0 and 2, so the next stop is the second key and the
        // remaining time is 1.5 for the first case and 0.75 for the second.
        const float distance = track->GetDistanceToNextStop(c.time, &stop);
        ASSERT_EQ(stop, 2.0f);
        Matrix44 now, at_stop;
        track->GetMatrix(c.time, &now);
        track->GetMatrix(stop, &at_stop);
        // The headings of the forward axes now and at the stop: the turn still to make is the
        // difference, negative while the path turns ahead towards 0.6.
        const float heading_now = std::atan2(now.m[2], now.m[10]);
        const float heading_stop = std::atan2(at_stop.m[2], at_stop.m[10]);
        EXPECT_NEAR(std::fabs(heading_stop), 0.6f, 1e-5f);
        EXPECT_GT(std::fabs(heading_now), 0.0f);
        EXPECT_LT(std::fabs(heading_now), 0.6f);
        EXPECT_EQ(m_log.distance, distance);
        EXPECT_NEAR(m_log.turn, heading_now - heading_stop, 1e-5f);
        // A heading of 0.2 now and 0.6 at the stop gives a turn of -0.4, and -0.4 times 0.6 is
        // negative. With both headings negated the product is the same, so the check holds
        // whichever way the matrix turns.
        EXPECT_LT(m_log.turn * heading_stop, 0.0f) << "towards the stop's heading";
        EXPECT_EQ(m_log.biped->m_pose_yaw, m_log.turn);
        EXPECT_EQ(m_log.biped->m_turn_time, 2.0f - c.time);
        Vec3 velocity, acceleration;
        track->GetVelocity(c.time, &velocity);
        track->GetAcceleration(c.time, &acceleration);
        EXPECT_EQ(m_log.velocity.x, velocity.x);
        EXPECT_GT(m_log.velocity.x, 0.0f);
        EXPECT_EQ(m_log.acceleration.x, acceleration.x);
        EXPECT_EQ(m_log.clock, c.running ? -1.0f : c.time) << "the graph's clock only while no game runs";
        EXPECT_EQ(m_log.update_time, c.time);
        EXPECT_EQ(m_log.update_matrix.m[3], now.m[3]);
    }
}

TEST_F(CharacterCtrlTest, StanceValuesReachTheWalkerAtTheNextApply)
{
    Drive();
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    value.SetFloat(0, 0.75f);
    ASSERT_EQ(Write("crouch", value), 1);
    value.SetFloat(0, 0.25f);
    ASSERT_EQ(Write("walkrun", value), 1);
    // Writing these members only stores them. The walker still has its old value here and receives
    // both in the next UpdateAtTime. The two values differ so that a mix-up between them would
    // show.
    EXPECT_EQ(m_log.crouch, 0.0f);
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.5f), 1);
    EXPECT_EQ(m_log.crouch, 0.75f);
    EXPECT_EQ(m_log.walkrun, 0.25f);
}

TEST_F(CharacterCtrlTest, AtTimeZeroTheWalkerIsResetBeforeTheValues)
{
    Drive();
    // Clearing the log drops whatever the activation recorded, so the first entry afterwards
    // belongs to the update at time 0.
    m_log.calls.clear();
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.0f), 1);
    ASSERT_GE(m_log.calls.size(), 3u);
    EXPECT_EQ(m_log.calls[0], "RestartBiped");
    const auto reset = std::find(m_log.calls.begin(), m_log.calls.end(), "PlayActionSpec");
    const auto crouch = std::find(m_log.calls.begin(), m_log.calls.end(), "SetCrouch");
    EXPECT_LT(reset, crouch) << "the idle animation restarts before the values are applied";
    m_log.calls.clear();
    // The restart belongs to time 0 alone. At a later time it would throw the walker back to its
    // start in the middle of the path.
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.5f), 1);
    EXPECT_EQ(std::count(m_log.calls.begin(), m_log.calls.end(), "RestartBiped"), 0);
}

TEST_F(CharacterCtrlTest, ManoeuvresAndActionsFireOnceWhenTimeAdvances)
{
    Drive();
    // This apply sets the time against which the next one is measured. The second apply at 0.25
    // then sees no progress and discards the pending requests instead of keeping them for later.
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.25f), 1);
    ASSERT_EQ(WriteText("manoeuvre", "dodge_roll"), 1);
    ASSERT_EQ(WriteText("manoeuvre", "dodge_roll"), 1);
    ASSERT_EQ(WriteInt("action", 3), 1);
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.25f), 1);
    EXPECT_TRUE(m_log.manoeuvres.empty()) << "written while time stood: dropped";
    EXPECT_TRUE(m_log.actions.empty());

    ASSERT_EQ(WriteText("manoeuvre", "SHOOT_DODGE"), 1);
    ASSERT_EQ(WriteText("manoeuvre", "shoot_dodge"), 1) << "another text: a new request of the same kind";
    // Action 3 was remembered when it was first written, although it never fired. Writing it again
    // is no change, so nothing becomes pending.
    ASSERT_EQ(WriteInt("action", 3), 1) << "the same action: not pending again";
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.5f), 1);
    EXPECT_THAT(m_log.manoeuvres, ElementsAre(1));
    EXPECT_TRUE(m_log.actions.empty());

    // One request fires at 0.75 and is used up, so the apply at 1.0 adds nothing. Case does not
    // matter for the kind, but the comparison with the stored text does see it.
    ASSERT_EQ(WriteText("manoeuvre", "DODGE_ROLL"), 1);
    ASSERT_EQ(WriteText("manoeuvre", "DODGE_ROLL"), 1);
    ASSERT_EQ(WriteInt("action", 4), 1);
    ASSERT_EQ(m_ctrl->UpdateAtTime(0.75f), 1);
    ASSERT_EQ(m_ctrl->UpdateAtTime(1.0f), 1);
    EXPECT_THAT(m_log.manoeuvres, ElementsAre(1, 3)) << "twice the same text requests once";
    EXPECT_THAT(m_log.actions, ElementsAre(3)) << "action n opens walker action n - 1";

    ASSERT_EQ(WriteText("manoeuvre", "sideways"), 1);
    ASSERT_EQ(m_ctrl->UpdateAtTime(1.25f), 1);
    EXPECT_THAT(m_log.manoeuvres, ElementsAre(1, 3)) << "an unknown text is NONE";
}

TEST_F(CharacterCtrlTest, TextMembersReadBackAndShootReadsOne)
{
    m_ctrl->SetTarget(m_hero.get());
    // Setting a target does not start an inactive controller, so these are the values from
    // construction. The activation further down empties lookat and idleanim but leaves manoeuvre
    // alone.
    EXPECT_EQ(ReadText("lookat"), "0");
    EXPECT_EQ(ReadText("aimat"), "0");
    EXPECT_EQ(ReadText("manoeuvre"), "NONE");
    EXPECT_EQ(ReadText("guninhands"), "NONE");
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    int32_t shoot = 0;
    ASSERT_EQ(m_ctrl->ReadParamCVar(m_ctrl->FindParam("shoot"), value), 1);
    ASSERT_EQ(value.GetInt(0, &shoot), 1);
    EXPECT_EQ(shoot, 1);
    // The tuple now holds a float, and the write is refused by item type, not converted. The same
    // float is refused again for a member that takes text.
    value.SetFloat(0, 1.0f);
    EXPECT_EQ(Write("shoot", value), 0) << "an int or bool only";
    EXPECT_EQ(Write("lookat", value), 0) << "a text only";

    AddPath();
    m_ctrl->OnActivate();
    EXPECT_EQ(ReadText("lookat"), "");
    EXPECT_EQ(ReadText("idleanim"), "");
    EXPECT_EQ(ReadText("manoeuvre"), "NONE") << "not reset by driving";
}

TEST_F(CharacterCtrlTest, LookAtAndAimReachTheWalker)
{
    Drive();
    // The text lists the enable flag, the quoted object name, three offsets and the time, so 1.7
    // lands in z and 0.5 is the time. Unlike crouch, the value reaches the walker during the
    // write, without an update.
    ASSERT_EQ(WriteText("lookat", "1, \"crate\", 0, 0, 1.7, 0.5"), 1);
    EXPECT_EQ(m_log.look_enable, 1);
    EXPECT_EQ(m_log.look_object, m_crate.get());
    EXPECT_EQ(m_log.look_offset.z, 1.7f);
    EXPECT_EQ(m_log.look_time, 0.5f);
    EXPECT_THAT(m_log.look_weights, ElementsAre(0.33f, 0.33f, 0.33f));
    ASSERT_EQ(WriteText("lookat", "0"), 1);
    EXPECT_EQ(m_log.look_enable, 0);

    // A value that is neither on nor off shows whether the next write calls the walker. That text
    // fails because the object name is not in quotes, yet it can still be read back.
    m_log.look_enable = -1;
    ASSERT_EQ(WriteText("lookat", "1,crate,0,0,0,0"), 1) << "an invalid text is stored";
    EXPECT_EQ(m_log.look_enable, -1) << "but not applied";
    EXPECT_EQ(ReadText("lookat"), "1,crate,0,0,0,0");

    ASSERT_EQ(WriteText("aimat", "1,\"crate\",1,2,3,0.25"), 1);
    EXPECT_EQ(m_log.aim_enable, 1);
    EXPECT_EQ(m_log.aim_object, m_crate.get());
    EXPECT_EQ(m_log.aim_point.y, 2.0f);
    EXPECT_EQ(m_log.aim_time, 0.25f);
}

TEST_F(CharacterCtrlTest, WeaponStylesAndIdleAnimations)
{
    struct t_case {
        const char* text;
        int32_t style;
    };
    // Style names are matched without regard to case, and a text that matches none gives 0, the
    // same as NONE.
    const t_case cases[] = {{"AK47 style", 1},  {"shotgun STYLE", 2},        {"REVOLVER style", 3},
                            {"double revolver style", 4}, {"REVOLVER 2 style", 5}, {"NONE", 0},
                            {"bazooka", 0}};
    Drive();
    for (const t_case& c : cases) {
        ASSERT_EQ(WriteText("guninhands", c.text), 1) << c.text;
        EXPECT_EQ(m_log.weapon, c.style) << c.text;
    }

    m_log.calls.clear();
    ASSERT_EQ(WriteText("idleanim", "smoke"), 1);
    EXPECT_EQ(m_log.idle_started, "smoke");
    ASSERT_EQ(WriteText("idleanim", "lean"), 1);
    // The first start has nothing to release and passes -1. The second releases 7, the handle kept
    // from the first, before it selects and plays the new idle.
    EXPECT_THAT(m_log.calls, ElementsAre("ReleaseAction -1", "SelectIdle -1 0", "PlayActionSpec", "ReleaseAction 7",
                                         "SelectIdle -1 0", "PlayActionSpec"));
    m_log.calls.clear();
    m_ctrl->OnStop();
    // Stopping releases the running idle and selects the default without playing it. The walker's
    // destruction comes last, so the calls before it still reach a living object.
    EXPECT_THAT(m_log.calls, ElementsAre("ReleaseAction 7", "SelectIdle -1 0", "~"));
}

}  // namespace
}  // namespace cine_test
