// The biped node's graph fields, links and records: a full block reads into
// its lists and tables, the broken blocks fail with the node's own messages,
// dodges are found by the weapon style's variant, the bone map covers the
// union of the sources' channels, and the role map refuses a skeleton that
// lacks a role bone.
#include "manim_fixture.h"

#include "anim/biped.h"

#include <gtest/gtest.h>

namespace manim_test {
namespace {

// Each test writes a small graph as text, the shared sources followed by one manim_biped block,
// and loads it through the fixture's MustRead or Read. Biped then fetches node "b", and the tests
// compare its fields and lookups with values worked out from the text. Lookups that depend on the
// character take a CMAnimBipedCtx made by the test, while bone mapping works against a fake
// skeleton that is just a list of names. The log text from TakeLines is compared as well, so a
// load has to be right in what it reports and not only in what it stores.
class BipedNodeTest : public ManimTest {
protected:
    // The cast gives null when the node is of another type, so the result needs a check before its
    // fields are read.
    static CMAnimNodeBiped* Biped(CMAnimCtx& ctx) { return dynamic_cast<CMAnimNodeBiped*>(ctx.FindNode("b")); }
};

// Five test nodes: a-d with a channel each, e with two.
const char* const kSources = "manim_test { id \"a\" channel \"Bip01 Spine\" }\n"
                             "manim_test { id \"b0\" channel \"Bip01\" }\n"
                             "manim_test { id \"c\" channel \"Bip01 Head\" }\n"
                             "manim_test { id \"d\" channel \"Bip01\" }\n"
                             "manim_test { id \"e\" channel \"Bip01 L Hand\" channel \"Bip01 R Hand\" }\n";

// Each of the four sources takes nine numbers. For a they are the cycle distance 1.5, the phases
// 0.7 and 0.2, and then the six in windows: plant, lift and release for the left foot, then for
// the right. The other three sources get a distance of 1 and eight zeros.
std::string Walk(const char* windows)
{
    return std::string("walk { a 1.5 0.7 0.2 ") + windows + " b0 1 0 0 0 0 0 0 0 0 c 1 0 0 0 0 0 0 0 0 d 1 0 0 0 0 0 0 0 0 }";
}

TEST_F(BipedNodeTest, AFullBlockReadsItsListsAndTables)
{
    std::string crouch;
    // Twelve rows are more than the table holds, and the first number of each is its own index, so
    // a value read back tells which row it came from.
    for (int i = 0; i < 12; ++i)
        crouch += "table_walkcrouch " + std::to_string(i) + " 0.5 0.1 20\n";
    auto ctx = MustRead(std::string(kSources) + "manim_biped { id \"b\" walksrc a\n" +
                        Walk("0.8 0.3 0.9 0.1 0.6 0.4") + "\n" + crouch +
                        "table_bendxz 1 2 3 4 5 6 7 8 9\ntable_impact 2 1 2 3 4 5 6\n"
                        "dodge { ID manoeuvre_dodge_roll_ak47 walksrc a walksrc b0 walksrc c walksrc d walksrc e "
                        "dist 1 2 3 4 5 phase 0.1 0.2 0.3 0.4 }\n"
                        "action { stream a stream e stream c in 0.2 nofeet grenade_preprocess_right }\n"
                        "deaths { stream c anim 1.25 stream d grenade -1 }\n"
                        "deaths { }\n"
                        "t_fade_in 0.4 }\n");
    CMAnimNodeBiped* biped = Biped(*ctx);
    ASSERT_TRUE(biped);
    EXPECT_EQ(biped->GetType(), MANIM_NODE_BIPED);
    EXPECT_FLOAT_EQ(biped->m_t_fade_in, 0.4f);  // the blender's fields still read
    // Only the block's own walksrc counts as a source here; the nodes named inside walk, dodge,
    // action and deaths do not add to it.
    EXPECT_EQ(biped->GetSourceCount(), 1);
    EXPECT_EQ(biped->GetSource(0), ctx->FindNode("a"));

    ASSERT_EQ(biped->m_walks.size(), 1u);
    const CMAnimNodeBiped::t_walk_source& fwd = biped->m_walks[0].src[0];
    EXPECT_FLOAT_EQ(fwd.cycle_dist, 1.5f);
    EXPECT_FLOAT_EQ(fwd.phase_q3, 0.7f);
    // plant > lift raises lift by one; lift > release then raises release too.
    EXPECT_FLOAT_EQ(fwd.left_foot.lift, 1.3f);
    // The left foot is given 0.8 0.3 0.9: lift 0.3 lies before plant 0.8 and becomes 1.3, and
    // release 0.9 then lies before 1.3 and becomes 1.9.
    EXPECT_FLOAT_EQ(fwd.left_foot.release, 1.9f);
    // The right foot is given 0.1 0.6 0.4: lift already follows plant and stays, so only release
    // moves, from 0.4 to 1.4.
    EXPECT_FLOAT_EQ(fwd.right_foot.lift, 0.6f);
    EXPECT_FLOAT_EQ(fwd.right_foot.release, 1.4f);
    EXPECT_EQ(biped->m_walks[0].src[3].source, ctx->FindNode("d"));

    EXPECT_EQ(biped->m_walk_crouch_rows, 9);  // the tenth and later rows are not used
    EXPECT_FLOAT_EQ(biped->m_walk_crouch[8][0], 8.0f);
    EXPECT_FLOAT_EQ(biped->m_bend_xz[8], 9.0f);
    EXPECT_FLOAT_EQ(biped->m_bend_y[0], 0.0f);  // tables not given are zero
    EXPECT_FLOAT_EQ(biped->m_impact[2][5], 6.0f);
    EXPECT_FLOAT_EQ(biped->m_impact[0][0], 0.0f);

    ASSERT_EQ(biped->m_dodges.size(), 1u);
    // 32771 is 32768 + 3: the plain roll's code 3 plus the AK47 variant's bit. The block spells
    // the ID in lower case, so the match must ignore case.
    EXPECT_EQ(biped->m_dodges[0].kind, 32771);
    EXPECT_FLOAT_EQ(biped->m_dodges[0].dist[4], 5.0f);
    EXPECT_FLOAT_EQ(biped->m_dodges[0].phase[3], 0.4f);

    ASSERT_EQ(biped->m_actions.size(), 1u);
    const CMAnimNodeBiped::t_action& action = biped->m_actions[0];
    EXPECT_EQ(action.stream[1], ctx->FindNode("e"));  // the first two streams are kept
    EXPECT_FLOAT_EQ(action.t_in, 0.2f);
    // The block sets only "in", so 0.9 and 0.7 are the values the node supplies for what was left
    // out.
    EXPECT_FLOAT_EQ(action.t_out, 0.9f);
    EXPECT_FLOAT_EQ(action.throw_time, 0.7f);
    EXPECT_EQ(action.flags, CMAnimNodeBiped::kNoFeet | CMAnimNodeBiped::kGrenadeRight);
    EXPECT_EQ(biped->GetAction(0), nullptr);  // not before the first frame prepared the node

    // Both entries come from the first deaths block, one for each stream; the empty block is
    // accepted and adds none.
    ASSERT_EQ(biped->m_deaths.size(), 2u);
    EXPECT_EQ(biped->m_deaths[0].kind, 2);
    EXPECT_FLOAT_EQ(biped->m_deaths[0].pass_time, 1.25f);
    EXPECT_EQ(biped->m_deaths[1].kind, 1);
    EXPECT_FLOAT_EQ(biped->m_deaths[1].pass_time, ctx->FindNode("d")->GetDuration());  // negative: the duration
    // The surplus crouch rows and the third action stream are dropped without a logged line.
    EXPECT_EQ(TakeLines(), "");
}

TEST_F(BipedNodeTest, BrokenBlocksFailTheLoad)
{
    // Apart from unknown node names, the blocks fail on an impact row past 3, a value that is no
    // number, a table that is too short, an ID that is no dodge, four dodge sources instead of
    // five, an action without a stream, and unknown words.
    struct {
        const char* block;
        const char* message;  // the node's own message, or "" for none (the only line logged)
    } const kCases[] = {
        {"walksrc nowhere", ""},
        {"table_impact 4 1 2 3 4 5 6", ""},
        {"table_impact 0 1 2 3 4 5 x", ""},
        {"table_bendy 1 2 3", ""},
        {"walk { a 1 0 0 0 0 0 0 0 0 nowhere 1 0 0 0 0 0 0 0 0 }", "Cannot find walk source: nowhere"},
        {"dodge { ID MANOEUVRE_JUMP walksrc a walksrc a walksrc a walksrc a walksrc a dist 1 1 1 1 1 "
         "phase 0 0 0 0 }", ""},
        {"dodge { ID MANOEUVRE_DODGE_ROLL walksrc a walksrc a walksrc a walksrc a dist 1 1 1 1 1 phase 0 0 0 0 }",
         ""},
        {"action { nofeet }", ""},
        {"action { stream a jump }", ""},
        {"deaths { stream nowhere anim 1 }", "Cannot find death source: nowhere"},
        {"deaths { stream a fall 1 }", ""},
    };
    for (const auto& c : kCases) {
        // Starting at -1 means a 0 can only have been written by Read.
        int result = -1;
        auto ctx = Read(std::string(kSources) + "manim_biped { id \"b\" " + c.block + " }\n", &result);
        EXPECT_EQ(result, 0) << c.block;
        const std::string lines = TakeLines();
        // The whole log is compared, so a surplus line fails the case just as a missing one does.
        EXPECT_EQ(lines, *c.message ? std::string("CMAnimNodeBiped:: ") + c.message + "\n" : "") << c.block;
    }
}

TEST_F(BipedNodeTest, DodgesAreFoundByTheWeaponStylesVariant)
{
    std::string dodges;
    for (const char* id : {"MANOEUVRE_DODGE_ROLL", "MANOEUVRE_DODGE_ROLL_AK47", "MANOEUVRE_DODGE_ROLL_DREV"})
        dodges += std::string("dodge { ID ") + id +
                  " walksrc a walksrc a walksrc a walksrc a walksrc a dist 1 1 1 1 1 phase 0 0 0 0 }\n";
    auto ctx = MustRead(std::string(kSources) + "manim_biped { id \"b\" " + dodges +
                        "action { stream a stream e } }\n");
    CMAnimNodeBiped* biped = Biped(*ctx);
    ASSERT_TRUE(biped);
    CMAnimBipedCtx state(nullptr);
    // The plain roll is 3, the AK47 one 32768 + 3 and the DREV one 65536 + 3. Styles 1, 2 and 6
    // pick AK47, style 4 picks DREV, and 0, 3 and 5 stay with the plain roll.
    const struct {
        int32_t style;
        int32_t code;
    } kCases[] = {{0, 3}, {1, 32771}, {2, 32771}, {3, 3}, {4, 65539}, {5, 3}, {6, 32771}};
    for (const auto& c : kCases) {
        state.m_weapon_style = c.style;
        const CMAnimNodeBiped::t_dodge* dodge = biped->FindActionByFlags(state, 3);
        ASSERT_TRUE(dodge) << c.style;
        EXPECT_EQ(dodge->kind, c.code) << c.style;
    }
    EXPECT_EQ(biped->FindActionByFlags(state, 1), nullptr);
    // The duration is that of e, the action's second stream; index 1 is past the only action and
    // gives -1.
    EXPECT_FLOAT_EQ(biped->GetActionDuration(0, state), ctx->FindNode("e")->GetDuration());
    EXPECT_FLOAT_EQ(biped->GetActionDuration(1, state), -1.0f);
}

TEST_F(BipedNodeTest, LinkTakesTheLargestChannelCountAndMapsTheUnionOfNames)
{
    auto ctx = MustRead(std::string(kSources) + "manim_biped { id \"b\" walksrc a " +
                        Walk("0 0.5 0.9 0 0.5 0.9") + " action { stream e } }\n");
    // The skeleton leaves out "Bip01 L Hand" and keeps an order other than the sorted one, so the
    // map must hold a -1 and cannot pass as a plain count upwards.
    CFakeLinkTarget skeleton({"Bip01", "Bip01 Spine", "Bip01 Head", "Bip01 R Hand"});
    ASSERT_EQ(ctx->Link(&skeleton), 1);
    CMAnimNodeBiped* biped = Biped(*ctx);
    // Node e has two channels and the others one each, so the result is the largest count and not
    // the sum. It is reached only through the action, which shows that linking looks beyond the
    // walk sources.
    EXPECT_EQ(biped->GetChannelCount(), 2);
    CMAnimNodeBinding binding;
    ASSERT_TRUE(biped->BuildBoneMapping(&binding, &skeleton));
    // "Bip01", "Bip01 Head", "Bip01 L Hand", "Bip01 R Hand", "Bip01 Spine" in byte order.
    EXPECT_EQ(binding.m_bone_map, (std::vector<int16_t>{0, 2, -1, 3, 1}));
}

TEST_F(BipedNodeTest, TheRoleMapRefusesASkeletonWithoutTheRoleBones)
{
    auto ctx = MustRead("manim_biped { id \"b\" }\n");
    CMAnimNodeBiped* biped = Biped(*ctx);
    ASSERT_TRUE(biped);
    // The extra bone in front shifts each role bone by one, so role 0 must map to bone 1; a map
    // that merely stored the role number would fail.
    std::vector<std::string> bones = {"PivotBIP"};
    for (const char* name : CMAnimNodeBiped::g_role_names)
        bones.emplace_back(name);
    CFakeLinkTarget full(bones);
    CMAnimBipedCtx state(nullptr);
    ASSERT_EQ(biped->BuildRoleMap(&full, state), 1);
    for (int role = 0; role < BIPED_ROLE_COUNT; ++role)
        EXPECT_EQ(state.m_roles[role], role + 1);

    CFakeLinkTarget small({"Bip01", "Bip01 Pelvis", "Bip01 Spine"});
    CMAnimBipedCtx other(nullptr);
    EXPECT_EQ(biped->BuildRoleMap(&small, other), 0);
    // The second call on the same context must still refuse, but without logging the missing bone
    // again.
    EXPECT_EQ(biped->BuildRoleMap(&small, other), 0);
    const std::string lines = TakeLines();
    EXPECT_NE(lines.find("\"Bip01 Spine1\""), std::string::npos) << lines;
    EXPECT_EQ(lines.find("\"Bip01 Spine1\""), lines.rfind("\"Bip01 Spine1\""));  // once per context
    other.Reset();
    EXPECT_EQ(other.m_roles_built, 0);
    EXPECT_EQ(other.m_dodge_state, 16);
    EXPECT_FLOAT_EQ(other.m_prev_world_tm.m[0], -1e9f);
}

} // namespace
} // namespace manim_test
