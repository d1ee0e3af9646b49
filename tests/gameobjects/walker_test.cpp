// The walker on the generated soldier with the demo movement graph: attach,
// idle selection by weapon kind, action specs, aims, leans, the biped
// accessors, the inert walker and the character controllers' link.
#include "model_fixture.h"

#include "anim/anim_object.h"
#include "anim/anim_sequencer.h"
#include "gameobjects/agent/agent_walker.h"
#include "gameobjects/agent/walker_character_link.h"
#include "gameobjects/agent/walker_tables.h"

#include "cinematics/characters/ctrl_character.h"
#include "cinematics/params/anim_param_tm.h"
#include "foundation/ntuple/ntuple.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace gameobjects_test {
namespace {

// Attached uses EXPECT because googletest's ASSERT macros work only in functions returning void.
// After a failed attach the test therefore carries on with an inert walker.
class WalkerTest : public ModelObjectTest {
protected:
    CAgentWalkerDummy* Attached()
    {
        auto* walker = MakeModel<CAgentWalkerDummy>("soldier");
        EXPECT_EQ(walker->Attach(), 1) << TakeLines();
        return walker;
    }
};

// The tables are plain data, so this test needs neither a scene nor the fixture.
TEST(WalkerTables, RowsMatchTheirIdentifiersAndColumns)
{
    struct {
        int32_t index;
        const char* nodes[4];
        const char* id;
    } const kRows[] = {
        {0, {"idle_default", "idle_default_ak47", nullptr, nullptr}, "idle_default"},
        {4, {"idle_lean_right", "idle_lean_right_ak47", "idle_lean_right_shot", "idle_lean_right_drev"}, "TILT_RIGHT"},
        {25, {"idle_stand_2", "idle_stand_2_ak47", nullptr, nullptr}, "STAND_3"},
        {39, {"idle_kneeling_1", "idle_kneeling_1_ak47", nullptr, nullptr}, "SHOOT_KNEEL_1"},
        {43, {"idle_crouch_2", "idle_crouch_2_ak47", nullptr, "idle_crouch_2_drev"}, "CROUCH_2"},
        {48,
         {"idle_player_shootcrouch", "idle_player_shootcrouch_ak47", "idle_player_shootcrouch_shot",
          "idle_player_shootcrouch_drev"},
         "PLAYER_SHOOT_CROUCH"},
    };
    for (const auto& row : kRows) {
        EXPECT_STREQ(g_walker_idles[row.index].id, row.id);
        // EXPECT_STREQ takes two null pointers as equal, so the empty columns can be compared like
        // the others.
        for (int column = 0; column < 4; ++column)
            EXPECT_STREQ(g_walker_idles[row.index].nodes[column], row.nodes[column]) << row.index << " " << column;
    }
    // Repeated identifiers resolve to their first row; letter case does not count.
    EXPECT_EQ(FindWalkerIdle("kneel_2"), 27);
    // Lookup goes by the identifier column, not by node names: row 23 is found as "STAND_1", while
    // its node name "idle_stand_1" gives -1.
    EXPECT_EQ(FindWalkerIdle("STAND_1"), 23);
    EXPECT_EQ(FindWalkerIdle("idle_stand_1"), -1);
    // Kinds 1 and 2 read column 1, kind 5 reads column 3 and kind 6 column 2. For row 0, whose
    // columns 2 and 3 are null, kinds 3 and 4 give the node of column 0.
    struct {
        int32_t index, kind;
        const char* node;
    } const kColumns[] = {
        {7, 2, "idle_leanprepare_left_ak47"}, {0, 4, "idle_default"},       {8, 5, "idle_leanprepare_right_drev"},
        {3, 6, "idle_lean_left_shot"},        {0, 3, "idle_default"},       {0, 1, "idle_default_ak47"},
    };
    for (const auto& c : kColumns)
        EXPECT_STREQ(WalkerIdleNode(c.index, c.kind), c.node) << c.index << " " << c.kind;
    // A row index past the table gives null instead of a read beyond its end.
    EXPECT_EQ(WalkerIdleNode(49, 0), nullptr);
}

TEST_F(WalkerTest, AttachRunsTheDefaultIdleAndTheUpdateFeedsTheBiped)
{
    CAgentWalkerDummy* walker = Attached();
    EXPECT_EQ(walker->GetIdleIndex(), 0);
    EXPECT_STREQ(walker->GetIdleNodeName(), "idle_default");
    CMAnimBipedCtx* ctx = walker->GetBipedCtx();
    ASSERT_NE(ctx, nullptr);
    // Walker and biped must point at the same idle instance. Later tests check the same pair
    // whenever the idle is dropped or replaced.
    EXPECT_EQ(ctx->m_idle_instance, walker->GetIdleInstance());

    Matrix44 placed;
    placed.SetIdentity();
    placed.SetTranslation(Vec3(5, 0, 7));
    walker->GetSceneObj()->SetLocalTM(placed, 0);
    walker->SetMoveVelocity(Vec3(0, 0, 3));
    // The demo graph has no rifle idle: the change leaves no idle running, and with none running
    // a change back selects nothing.
    walker->SetWeaponKind(1);
    EXPECT_EQ(walker->GetIdleNodeName(), nullptr);
    walker->SetWeaponKind(0);
    EXPECT_EQ(walker->GetIdleNodeName(), nullptr);
    // Once no idle runs, only an explicit selection brings one back; setting the weapon kind is
    // not enough.
    walker->SelectIdle(0, 1.0f);
    EXPECT_STREQ(walker->GetIdleNodeName(), "idle_default");
    // Placement, speed and weapon style are handed to the biped by the update, so the context is
    // read only after it.
    walker->UpdateWalkerAt(0.1f);
    EXPECT_EQ(ctx->m_world_tm.GetTranslation().x, 5.0f);
    EXPECT_EQ(ctx->m_speed, 3.0f);
    EXPECT_EQ(ctx->m_weapon_style, 0);
    // A velocity straight along z gives a quarter turn, which fits an angle counted from the x
    // axis towards z.
    EXPECT_FLOAT_EQ(ctx->m_move_dir, float(M_PI) / 2.0f);
    for (int frame = 2; frame < 10; ++frame)
        walker->UpdateWalkerAt(0.1f * float(frame));
    // The argument is an absolute time, not a step: the clock ends at the last value, 0.9, whereas
    // adding up the nine arguments would give 4.5.
    EXPECT_FLOAT_EQ(walker->GetWalkerTime(), 0.9f);
}

TEST_F(WalkerTest, IdleColumnsFollowTheWeaponKind)
{
    CAgentWalkerDummy* walker = Attached();
    // The weapon kind is set before the selection because the node is picked from the row by the
    // kind in force at that moment.
    walker->SetWeaponKind(2);
    walker->SelectIdle(7, 1.0f);
    EXPECT_STREQ(walker->GetIdleNodeName(), "idle_leanprepare_left_ak47");
    walker->SetWeaponKind(4);
    walker->SelectIdle(0, 1.0f);
    EXPECT_STREQ(walker->GetIdleNodeName(), "idle_default");
    // A node the graph lacks leaves nothing running.
    walker->SelectIdle(30, 1.0f);
    EXPECT_EQ(walker->GetIdleInstance(), nullptr);
    // The biped's pointer must go together with the walker's, or the next frame would work with an
    // idle that is no longer there.
    EXPECT_EQ(walker->GetBipedCtx()->m_idle_instance, nullptr);
}

TEST_F(WalkerTest, ActionSpecsSelectIdlesOrStartActions)
{
    CAgentWalkerDummy* walker = Attached();
    // The second text names a row of the idle table, so the spec selects that idle and returns
    // null, as no action was started. Null alone is therefore not a sign of failure.
    EXPECT_EQ(walker->PlayActionSpec(R"("MOVEMENTEXT\biped_movement_ext_16.manim", "STAND_1", 0.5)"), nullptr);
    EXPECT_EQ(walker->GetIdleIndex(), 23);
    EXPECT_STREQ(walker->GetIdleNodeName(), "idle_stand_1");

    // A graph file that doesn't exist still yields an action, carrying the weight from the text.
    CAgentWalkerDummy::t_custom_action* action =
        walker->PlayActionSpec(R"("no such graph.manim", "reload", 0.25)");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->weight, 0.25f);
    EXPECT_EQ(walker->GetIdleInstance(), nullptr);
    // An action takes over the biped's idle slot, so the walker's own idle is dropped. Releasing
    // the action empties the slot and doesn't bring the idle back.
    EXPECT_EQ(walker->GetBipedCtx()->m_idle_instance, action->instance);
    walker->ReleaseAction(action);
    EXPECT_EQ(walker->GetBipedCtx()->m_idle_instance, nullptr);

    // Texts that do not parse play the default action: the movement graph's "idle_stand_1" at 0.5.
    const std::string long_name = "\"" + std::string(256, 'n') + "\", \"reload\", 1";
    // The broken texts are an empty one, a bare word, one without a weight, one without commas and
    // one whose file name has 256 characters. The weight 0.5 identifies the default action, since
    // none of the texts contains it.
    for (const char* text : {"", "reload", "\"a\", \"reload\"", "\"a\" \"reload\" 1", long_name.c_str()}) {
        CAgentWalkerDummy::t_custom_action* fallback = walker->PlayActionSpec(text);
        ASSERT_NE(fallback, nullptr) << text;
        EXPECT_EQ(fallback->weight, 0.5f) << text;
        walker->ReleaseAction(fallback);
    }
    // This text parses, so the default action is not used; a node missing from the movement graph
    // gives null.
    EXPECT_EQ(walker->PlayActionSpec(R"("MOVEMENTEXT\biped_movement_ext_16.manim", "missing", 1)"), nullptr);
}

TEST_F(WalkerTest, AimBehindTakesAtLeastASecondAndParsedTextsSwitchSlots)
{
    CAgentWalkerDummy* walker = Attached();
    const Vec3 ahead(0, 0, 10), behind(0, 0, -10);
    walker->ChangeAimAt(1, nullptr, &ahead, 0.25f);
    // An aim straight ahead keeps the short time it was given; only the turn to the back is
    // stretched.
    EXPECT_EQ(walker->GetAimState().m_time[AIM_FORM_AIM], 0.25f);
    walker->ChangeAimAt(1, nullptr, &behind, 0.25f);
    EXPECT_GE(walker->GetAimState().m_time[AIM_FORM_AIM], 1.0f);
    // The blend's start and end have to be stretched along with the stored time, or the turn would
    // still finish early.
    EXPECT_GE(walker->GetAimBlendEnd() - walker->GetAimBlendStart(), 1.0f);
    walker->ChangeAimAt(0, nullptr, nullptr, 0.0f);
    EXPECT_EQ(walker->GetAimState().m_enable[AIM_FORM_AIM], 0);

    // The parsed texts refer to this helper by name, so it must exist before they are read.
    Make<CHelperObject>("target");
    EXPECT_EQ(walker->ParseAimParams(AIM_FORM_LOOK_AT, R"(1, "target", 1, 2, 3, 0.75)"), 1);
    int enable = 0;
    CSceneObject* object = nullptr;
    Vec3 point, weights;
    float value = 0.0f;
    walker->GetLookAt(&enable, &object, &point, &value, &weights);
    EXPECT_EQ(enable, 1);
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(point.z, 3.0f);
    EXPECT_EQ(value, 0.75f);
    // With a leading 0 the form is switched off and the rest of the text is not examined, so the
    // parse succeeds whatever follows.
    EXPECT_EQ(walker->ParseAimParams(AIM_FORM_LOOK_AT, "0, whatever follows"), 1);
    walker->GetLookAt(&enable, &object, &point, &value, &weights);
    EXPECT_EQ(enable, 0);
    // The text stops after two of the three coordinates, and the parse returns 0.
    EXPECT_EQ(walker->ParseAimParams(AIM_FORM_AIM, R"(1, "target", 1, 2)"), 0);

    // The look-at weights move by the smoothstep of the blend: half way at half the time.
    walker->SetLookAt(1, nullptr, Vec3(0, 17, 10), 0.5f, Vec3(0.0f, 0.0f, 0.0f));
    // This update sets the walker's clock to 1.0, which becomes the start of the blend requested
    // next; with a length of 1.0 it ends at 2.0.
    walker->UpdateWalkerAt(1.0f);
    walker->BlendLookAt(1, nullptr, Vec3(5, 17, 10), 1.0f, Vec3(1.0f, 1.0f, 1.0f));
    walker->UpdateWalkerAt(1.5f);
    EXPECT_FLOAT_EQ(walker->GetBipedCtx()->m_look_weights[0], 0.5f);
    walker->UpdateWalkerAt(1.75f);
    // Three quarters through the blend, the smoothstep 3s^2 - 2s^3 gives 1.6875 - 0.84375 =
    // 0.84375. A linear blend would give 0.75 and fail here, though it would pass at the half.
    EXPECT_FLOAT_EQ(walker->GetBipedCtx()->m_look_weights[0], 0.84375f);
    walker->UpdateWalkerAt(2.5f);
    // Time 2.5 lies past the end of the blend, where the weight stays at exactly 1.
    EXPECT_EQ(walker->GetBipedCtx()->m_look_weights[0], 1.0f);
}

TEST_F(WalkerTest, LeanBeyondItsLimitGivesTheNodesFullRange)
{
    CAgentWalkerDummy* walker = Attached();
    walker->SelectIdle(13, 1.0f);
    // The lean limits belong to this idle, so the test stops if another node is running.
    ASSERT_STREQ(walker->GetIdleNodeName(), "idle_lean3_left");
    // One radian to the left of forward: A (0.785) takes it past C (1.571).
    const Vec3 left(-10.0f * std::sin(1.0f), 0.0f, 10.0f * std::cos(1.0f));
    // One radian plus 0.785 is 1.785, above the limit of 1.571, so the lean is held at the full
    // range, and a single update is enough to reach it.
    walker->SetAimAt(1, nullptr, left, 0.5f);
    walker->UpdateWalkerAt(0.1f);
    CMAnimBipedCtx* ctx = walker->GetBipedCtx();
    EXPECT_GT(walker->GetLeanAngle(), 0.0f);
    EXPECT_EQ(ctx->m_body_twist, walker->GetLeanAngle());
    EXPECT_EQ(ctx->m_flags & 0xC0u, 0xC0u);
    const float full = walker->GetLeanAngle();
    // Straight ahead lies between B and C: a part of the range.
    const Vec3 ahead(0, 0, 10);
    walker->SetAimAt(1, nullptr, ahead, 0.5f);
    walker->UpdateWalkerAt(0.2f);
    // Straight ahead the angle is 0, and adding A gives 0.785. Measured from B at -0.785, that is
    // 1.571 of the 2.356 between B and C, so two thirds of the full lean are expected.
    EXPECT_NEAR(walker->GetLeanAngle(), full * (0.7853982f + 0.7853982f) / (1.5707964f + 0.7853982f), 1e-4f);
}

TEST_F(WalkerTest, BipedAccessorsFollowTheirRules)
{
    CAgentWalkerDummy* walker = Attached();
    CMAnimBipedCtx* ctx = walker->GetBipedCtx();
    const float thresholds[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    walker->SetSpeedThresholds(thresholds);
    struct {
        float speed;
        int band;
    } const kBands[] = {{0.5f, 0}, {1.0f, 1}, {2.0f, 2}, {3.5f, 3}, {4.0f, 4}};
    for (const auto& b : kBands) {
        ctx->m_speed = b.speed;
        EXPECT_EQ(walker->GetSpeedBand(), b.band) << b.speed;
    }

    walker->SetRemainingDistance(10.0f);
    // A small negative distance is raised to 0, but the huge negative value below passes through
    // unchanged, so the two must not be treated alike.
    walker->SetRemainingDistance(-5.0f);
    EXPECT_EQ(ctx->m_stop_dist, 0.0f);
    walker->SetRemainingDistance(-1e9f);
    EXPECT_EQ(ctx->m_stop_dist, -1e9f);

    // The update puts the clock at 2.0 before the blend is requested, so the blend over 0.5 runs
    // from 2.0 to 2.5.
    walker->UpdateWalker(2.0f, 0, nullptr);
    walker->SetCrouch(0.2f);
    walker->BlendCrouch(1.0f, 0.5f);
    walker->UpdateWalker(2.25f, 0, nullptr);
    // Half of the time has passed, so the crouch has covered half of the way from 0.2 to 1.0,
    // which makes 0.6.
    EXPECT_FLOAT_EQ(walker->GetCrouch(), 0.2f + 0.8f * 0.5f);
    walker->UpdateWalker(2.6f, 0, nullptr);
    EXPECT_EQ(walker->GetCrouch(), 1.0f);

    ctx->m_dodge_request = 0;
    // Any state other than kNoAction counts as busy: the request returns 0 and leaves the request
    // field alone.
    ctx->m_dodge_state = 3;
    EXPECT_EQ(walker->RequestBipedAction(2), 0);
    EXPECT_EQ(ctx->m_dodge_request, 0);
    ctx->m_dodge_state = CAgentWalkerDummy::kNoAction;
    EXPECT_EQ(walker->RequestBipedAction(2), 1);
    EXPECT_EQ(ctx->m_dodge_request, 2);
    // No update has run since the last request, so action 2 is still waiting in the field, and a
    // second request is refused rather than replacing it.
    EXPECT_EQ(walker->RequestBipedAction(1), 0);
}

TEST_F(WalkerTest, TheEndOfTheBipedsActionSetsTheDoneFlag)
{
    CAgentWalkerDummy* walker = Attached();
    CAnimSequencer* sequencer = walker->GetModelAnimObject()->GetSequencer();
    ASSERT_NE(sequencer, nullptr);
    // A frame: the walker's values, then the pose, which runs the biped node.
    const auto frame = [&](float t) {
        walker->UpdateWalkerAt(t);
        sequencer->SetTime(t);
        sequencer->AccessMatrixCache(1);
    };
    frame(0.1f);
    // Setting a phase clears the done flag, so the flag seen after the loop must come from the end
    // of this action.
    walker->SetActionPhase(0, 0.5f);
    EXPECT_EQ(walker->IsActionDone(), 0);
    walker->SetActionDirSpeed(4.0f);  // the roll travels: its clock runs at the speed over its clips' travel
    ASSERT_EQ(walker->RequestBipedAction(4), 1);
    float t = 0.15f;
    // An accepted request only waits; the action counts as running after the next frame has picked
    // it up.
    frame(t);
    ASSERT_EQ(walker->IsBipedActionRunning(), 1) << TakeLines();
    // The limit of 30 makes a roll that never ends fail the check after the loop instead of
    // hanging the test. The done flag must stay 0 for as long as the action runs.
    for (; t < 30.0f && walker->IsBipedActionRunning(); t += 0.05f) {
        EXPECT_EQ(walker->IsActionDone(), 0) << t;
        frame(t);
    }
    EXPECT_EQ(walker->IsBipedActionRunning(), 0) << "the action ended";
    EXPECT_EQ(walker->IsActionDone(), 1);
    walker->SetActionPhase(1, 0.0f);
    EXPECT_EQ(walker->IsActionDone(), 0) << "a new phase starts a new action";
}

TEST_F(WalkerTest, HandOversReachTheRunningBiped)
{
    CAgentWalkerDummy* walker = Attached();
    CMAnimBipedCtx* ctx = walker->GetBipedCtx();
    ASSERT_NE(ctx, nullptr);
    // Each row acts through the walker and reads the result from the biped's context. All rows
    // share one walker and run in order, so values from earlier rows are still set.
    struct {
        const char* name;
        std::function<void(CAgentWalkerDummy&, CMAnimBipedCtx&)> act;
        std::function<bool(CAgentWalkerDummy&, const CMAnimBipedCtx&)> holds;
    } const kCases[] = {
        {"support vector", [](auto& w, auto&) { w.SetSupportVector(Vec3(1, 2, 3)); },
         [](auto&, const auto& c) { return c.m_support_vec.x == 1 && c.m_support_vec.y == 2 && c.m_support_vec.z == 3; }},
        {"elapsed", [](auto& w, auto&) { w.SetActionElapsed(0.7f); },
         [](auto&, const auto& c) { return c.m_action_elapsed == 0.7f; }},
        {"phase clears the timer",
         [](auto& w, auto&) {
             // The timer gets a value first, so that its clearing by the phase can be seen. Phase
             // index and fraction are stored as one number: 2 + 0.25 = 2.25.
             w.SetActionElapsed(1.5f);
             w.SetActionPhase(2, 0.25f);
         },
         [](auto&, const auto& c) { return c.m_action_phase == 2.25f && c.m_action_elapsed == 0.0f; }},
        {"parameter G goes with the update",
         [](auto& w, auto&) {
             // Unlike the other values, this one stays in the walker until an update carries it
             // over.
             w.SetWalkerParamG(0.4f);
             w.UpdateWalker(0.05f, 0, nullptr);
         },
         [](auto&, const auto& c) { return c.m_walker_param_g == 0.4f; }},
    };
    for (const auto& c : kCases) {
        c.act(*walker, *ctx);
        EXPECT_TRUE(c.holds(*walker, *ctx)) << c.name;
    }

    // Hits and recoil become the biped's effect entries. A hit on a bone without a role goes to the
    // nearest ancestor that has one; the role map exists from the biped's first frame on.
    const Vec3 point(0, 40, 0), dir(0, 0, -1);
    // The same call succeeds further down; here it returns 0 because no frame has built the role
    // map yet.
    EXPECT_EQ(walker->ApplyToBoneChain("ref_gun_r", point, dir, 2), 0);
    walker->UpdateWalkerAt(0.1f);
    ASSERT_TRUE(ctx->m_roles_built) << TakeLines();
    const int32_t before = ctx->GetEffectCount();
    EXPECT_EQ(walker->ApplyToBoneChain("no such bone", point, dir, 2), 0);
    // The bone is valid this time, so it is the last argument, 4, that gets the hit refused.
    EXPECT_EQ(walker->ApplyToBoneChain("ref_gun_r", point, dir, 4), 0);
    EXPECT_EQ(ctx->GetEffectCount(), before);
    EXPECT_EQ(walker->ApplyToBoneChain("ref_gun_r", point, dir, 2), 1);
    walker->ForwardToBiped(3, 1);
    walker->ForwardToBiped(4, 1);
    // Only two entries were added, the hit and the recoil of row 3; the recoil call with row 4
    // left nothing behind.
    ASSERT_EQ(ctx->GetEffectCount(), before + 2);
    int32_t hit = ctx->FirstEffect();
    // New effects are linked in at the end, so stepping over the earlier ones leads to the hit,
    // with the recoil right after it.
    for (int32_t i = 0; i < before; ++i)
        hit = ctx->NextEffect(hit);
    const CMAnimNodeBiped::t_effect& h = ctx->Effect(hit);
    EXPECT_EQ(h.kind, CMAnimNodeBiped::t_effect::kHit);
    EXPECT_STREQ(CMAnimNodeBiped::g_role_names[h.role], "Bip01 R Hand");
    EXPECT_EQ(h.point.y, 40.0f);
    EXPECT_EQ(h.row, 2);
    const CMAnimNodeBiped::t_effect& r = ctx->Effect(ctx->NextEffect(hit));
    EXPECT_EQ(r.kind, CMAnimNodeBiped::t_effect::kRecoil);
    EXPECT_EQ(r.row, 3);
    EXPECT_EQ(r.part, 1);
}

TEST_F(WalkerTest, WithoutTheBipedNodeTheWalkerIsInert)
{
    // The replaced graph holds a stream but no biped node. The text has to be in place before the
    // model attaches, since that is when the graph is needed.
    m_server->SetText("MOVEMENTEXT\\biped_movement_ext_16.manim", R"(manim_stream { id "idle" stream "idle.anim" })");
    auto* walker = MakeModel<CAgentWalkerDummy>("soldier");
    EXPECT_EQ(walker->Attach(), 0);
    EXPECT_EQ(walker->UpdateWalker(1.0f, 0, nullptr), 0);
    EXPECT_EQ(walker->GetBipedCtx(), nullptr);
    EXPECT_EQ(walker->RequestBipedAction(1), 0);
    EXPECT_EQ(walker->GetMoveAngle(), 0.0f);
    EXPECT_EQ(walker->GetLean(), 0.0f);
    EXPECT_EQ(walker->GetBipedFlags(), 0);
    // Without a biped each getter answers with a fixed neutral value: -1 where 0 would be a real
    // phase or band, and 1 for the speed factor.
    EXPECT_EQ(walker->GetPhaseValue(), -1.0f);
    EXPECT_EQ(walker->GetSpeedBand(), -1);
    EXPECT_EQ(walker->GetRunFraction(), 0.0f);
    EXPECT_EQ(walker->GetSpeedBlendFactor(), 1.0f);
    EXPECT_EQ(walker->IsActionWindowClosed(), 1);
    EXPECT_EQ(walker->IsBipedActionRunning(), 0);
    float points[9];
    EXPECT_EQ(walker->GetTargetPoints(points), 0);
    EXPECT_EQ(walker->ResyncAnimObject(), 0);
    // The action counts as done and its window as closed, so code waiting for either is not held
    // up by a walker that has no biped.
    EXPECT_EQ(walker->IsActionDone(), 1);
    EXPECT_EQ(walker->ApplyToBoneChain("Bip01 R Hand", Vec3(), Vec3(0, 0, 1), 0), 0);
    // These setters return nothing to check; the point is that they can be called while there is
    // no context to write to.
    walker->SetSupportVector(Vec3(1, 0, 0));
    walker->SetActionPhase(1, 0.5f);
    walker->SetActionElapsed(1.0f);
    walker->ForwardToBiped(0, 0);
    // Without any graph too.
    m_server->SetText("MOVEMENTEXT\\biped_movement_ext_16.manim", "");
    auto* bare = MakeModel<CAgentWalkerDummy>("bare");
    EXPECT_EQ(bare->Attach(), 0);
    EXPECT_EQ(bare->UpdateWalker(1.0f, 0, nullptr), 0);
}

TEST_F(WalkerTest, CharacterControllersGetAWalkerOnAnimatedModels)
{
    auto* model = Make<CSoldierModel>("actor");
    ASSERT_EQ(model->Build(m_skeleton), 1);
    EXPECT_EQ(MakeCharacterWalker(m_game.get(), Make<CHelperObject>("helper")), nullptr);
    // The character controllers reach the walker through this hook, and the calls below go the
    // same way.
    EXPECT_EQ(GetSceneAnimHooks().create_walker, &MakeCharacterWalker);
    std::unique_ptr<ICharacterWalker> walker(GetSceneAnimHooks().create_walker(m_game.get(), model));
    ASSERT_NE(walker, nullptr);
    // Init has to succeed before the context may be asked for.
    ASSERT_EQ(walker->Init(), 1);
    ASSERT_NE(walker->GetBipedCtx(), nullptr);
    Matrix44 path;
    path.SetIdentity();
    path.SetTranslation(Vec3(1, 0, 2));
    walker->SetMoveVelocity(Vec3(2, 0, 0));
    walker->SetWeaponKind(3);
    // The placement comes from the matrix passed in, not from the model's own transform, which
    // this test never moves.
    walker->Update(0.5f, 1, path);
    EXPECT_EQ(walker->GetBipedCtx()->m_world_tm.GetTranslation().z, 2.0f);
    EXPECT_EQ(walker->GetBipedCtx()->m_speed, 2.0f);
    EXPECT_EQ(walker->GetBipedCtx()->m_weapon_style, 3);
    // Handles stand in for the action pointers: -1 means that no action was started, here because
    // the text selected an idle.
    EXPECT_EQ(walker->PlayActionSpec(R"("MOVEMENTEXT\biped_movement_ext_16.manim", "STAND_1", 1)"), -1);
    const int32_t handle = walker->PlayActionSpec(R"("x.manim", "reload", 1)");
    EXPECT_GE(handle, 0);
    walker->ReleaseAction(handle);
    // A handle already released may be released again without harm.
    walker->ReleaseAction(handle);
    walker->SelectIdle(-1, 0);
    walker->OpenActionWindow(0);
    EXPECT_GE(walker->GetBipedCtx()->m_action_request, 0);
}

TEST_F(WalkerTest, ACharacterControllerWalksTheSoldierAlongItsPath)
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/ENTITIES/system.edef", std::ios::binary);
    ASSERT_TRUE(DefineEntities(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())));
    auto* hero = Make<CSoldierModel>("hero");
    ASSERT_EQ(hero->Build(m_skeleton), 1);
    m_scene->AddObject(hero);
    auto ctrl = std::make_unique<CAnimatableCharacter>(m_scene.get());
    CAnimatableParamTM* track = ctrl->FindPathTrack();
    ASSERT_NE(track, nullptr);
    // The keys put the path at z = 0 for time 0 and z = 4 for time 2, a steady 2 units per second.
    for (float time : {0.0f, 2.0f}) {
        ASSERT_EQ(track->AddKey(time), 1);
        Matrix44 key;
        key.SetIdentity();
        key.SetTranslation(Vec3(0.0f, 0.0f, 2.0f * time));
        CNTuple::t_item items[16];
        // The tuple works on the items array beside it, so that array must stay alive until the
        // key value has been set.
        CNTuple value(items, 16);
        for (int i = 0; i < 16; ++i)
            value.SetFloat(i, key.m[i]);
        ASSERT_EQ(track->SetKeyValue(time, value), 1);
    }
    // The target is set before activation, because the walker is made for the target's model when
    // the controller is activated.
    ctrl->SetTarget(hero);
    ctrl->OnActivate();
    ASSERT_NE(ctrl->GetWalker(), nullptr) << TakeLines();
    // The single reference belongs to the controller's walker. It must be gone again after
    // deactivation, or the graph would stay loaded.
    EXPECT_EQ(m_server->Refs("MOVEMENTEXT\\biped_movement_ext_16.manim"), 1);
    ASSERT_EQ(ctrl->UpdateAtTime(1.0f), 1);
    CMAnimBipedCtx* ctx = ctrl->GetWalker()->GetBipedCtx();
    ASSERT_NE(ctx, nullptr);
    // Time 1 lies halfway between the two keys, so z is 2. The speed is only required to be
    // positive.
    EXPECT_FLOAT_EQ(ctx->m_world_tm.GetTranslation().z, 2.0f);
    EXPECT_GT(ctx->m_speed, 0.0f);
    ctrl->OnDeactivate();
    EXPECT_EQ(ctrl->GetWalker(), nullptr);
    EXPECT_EQ(m_server->Refs("MOVEMENTEXT\\biped_movement_ext_16.manim"), 0);
    ctrl.reset();
}

}  // namespace
}  // namespace gameobjects_test
