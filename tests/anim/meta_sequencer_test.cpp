// The meta-animation sequencer: a stream node plays a weight-mapped sequence
// exactly as the plain sequencer does, identifiers that could leave the graph
// folder are refused, instances mix in priority order with their own clocks
// (threshold weight, disabled, frozen), the instance limit, the post-pose
// fade, "disable_animations", and node events reaching the owner.
#include "meta_sequencer_fixture.h"

#include "anim/manim_ctx.h"
#include "foundation/strings/crc32.h"
#include "support/anim/test_manim_kinds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace anim_test {
namespace {

// "arm" moves from y 0 to y 10 over a second; "hand" turns about z (30 fps, 1 tick a frame).
const std::string kMove = SequenceText(30, 1, 30, {"{ \"arm\" 1 2 0 1 0 0 30 1 10 0 0 0 }",
                                                   "{ \"hand\" 2 1 0 1 0 0 2 0 0 0 1 0 30 0 0 1 1.5 0 }"});

// Adds two files to the base fixture for the stream tests: the one-second clip, and a skeleton
// definition whose map "arms" gives the arm weight 1 and the hand 0.5. Graphs made of manim_test
// nodes name neither of them.
class MetaSequencerPlayTest : public MetaSequencerTest {
protected:
    void SetUp() override
    {
        MetaSequencerTest::SetUp();
        WriteFile("DATA\\MODELS\\ANIMATIONS\\move.anim", kMove);
        WriteFile("DATA\\SKELETONS\\test.skl_def", "skeleton { arms \"arm\" 1 \"hand\" 0.5 }\n");
    }
};

// Returns element 3 of the arm's matrix, its x translation. AccessMatrixCache brings the pose up
// to the sequencer's time, so it has to run before the matrix is read. The test node puts its
// instance time into this element: at weight 1, a clock of 2 s reads as 2.0.
float ArmX(CMetaAnimSequencer& sequencer)
{
    sequencer.AccessMatrixCache(0);
    return sequencer.FindBone("arm")->tm.m[3];
}

TEST_F(MetaSequencerPlayTest, AStreamNodeMatchesThePlainSequencer)
{
    auto meta = MakeSequencer(ThreeBones());
    ASSERT_TRUE(Start(*meta, "manim_stream { id \"play\" stream \"move.anim\" skeleton \"arms\" }", "play"));
    CAnimSequencer plain(&Engine());
    ASSERT_TRUE(ReadSequencerBlock(plain, ThreeBones()));
    plain.Play(plain.LoadSequence("move.anim"), 0.0f, 0.0f, 30.0f, CAnimSequence::LOOP, 0, 0, 1.0f, -1, -1);
    // The clip lasts one second and loops, so 0.25 and 0.62 lie in the first pass and 1.45 lies
    // 0.45 s into the second, which compares the wrap as well.
    for (float time : {0.25f, 0.62f, 1.45f}) {
        meta->SetTime(time);
        plain.SetTime(time);
        ASSERT_EQ(meta->AccessMatrixCache(1), 1);
        plain.AccessMatrixCache(1);
        for (int b = 0; b < 3; ++b)
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(meta->GetBones()[b].tm.m[k], plain.GetBones()[b].tm.m[k], 1e-6f)
                    << "time " << time << " bone " << b << " element " << k;
    }
    EXPECT_EQ(TakeLines(), "");
}

TEST_F(MetaSequencerPlayTest, IdentifiersThatCouldLeaveTheFolderAreRefused)
{
    auto sequencer = MakeSequencer(ThreeBones());
    m_server->SetText("DEMO\\a.manim", "manim_test { id \"n\" channel \"arm\" }");
    // The forms are a forward slash, a doubled backslash, a parent step at the front and in the
    // middle, a leading backslash, a drive prefix and an empty name. The message is checked too,
    // because a null result alone would not tell a refusal from a file that was not found.
    for (const char* bad : {"DEMO/a.manim", "DEMO\\\\a.manim", "..\\a.manim", "DEMO\\..\\a.manim", "\\DEMO\\a.manim",
                            "C:a.manim", ""}) {
        EXPECT_FALSE(sequencer->LoadMetaAnimation(bad)) << bad;
        EXPECT_NE(TakeLines().find("Invalid meta-animation identifier \"" + std::string(bad) + "\""),
                  std::string::npos);
    }
    // A well-formed name passes the identifier check and fails later, at the load, with a
    // different message.
    EXPECT_FALSE(sequencer->LoadMetaAnimation("DEMO\\missing.manim"));
    EXPECT_NE(TakeLines().find("Cannot load \"DEMO\\missing.manim\""), std::string::npos);

    auto* first = sequencer->LoadMetaAnimation("DEMO\\a.manim");
    // Case does not matter in a name, and the stored one is upper case, so this call finds the
    // graph already loaded: its load count rises to 2 while the server has loaded once and the
    // node was linked once.
    auto* second = sequencer->LoadMetaAnimation("demo\\A.manim");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->load_count, 2);
    EXPECT_STREQ(sequencer->GetManimName(first), "DEMO\\A.MANIM");
    EXPECT_EQ(m_server->m_loads, 1);
    EXPECT_EQ(dynamic_cast<CTestMAnimNode*>(sequencer->FindManimNode(first, "n"))->m_link_calls, 1);
    // Each unload gives back one of the two loads. The graph is still found after the first and
    // gone after the second, so the pointer must not be followed from then on.
    EXPECT_EQ(sequencer->UnloadMetaAnimation(first), 1);
    EXPECT_EQ(sequencer->FindMetaAnimation("DEMO\\A.MANIM"), first);
    EXPECT_EQ(sequencer->UnloadMetaAnimation(first), 1);
    EXPECT_FALSE(sequencer->FindMetaAnimation("DEMO\\A.MANIM"));
}

TEST_F(MetaSequencerPlayTest, InstancesMixByPriorityWithTheirOwnClocks)
{
    auto sequencer = MakeSequencer(ThreeBones());
    const std::string graph = "manim_test { id \"n\" channel \"arm\" }";
    // Priority 1 is mixed first and counts fully although its weight is 0.5; priority 5 then
    // moves the arm halfway towards itself.
    auto* late = Start(*sequencer, graph, "n", 5);
    auto* early = Start(*sequencer, graph, "n", 1);
    for (auto* instance : {late, early}) {
        sequencer->SetInstanceWeight(instance, 0.5f);
        // A frozen instance keeps the time set on it, so the sequencer's step to 1.0 leaves both
        // clocks alone and the mix has fixed inputs.
        sequencer->SetInstanceFrozen(instance, 1);
    }
    sequencer->SetInstanceTime(late, 4.0f);
    sequencer->SetInstanceTime(early, 2.0f);
    sequencer->SetTime(1.0f);
    // The early instance puts the arm at 2 and the late one covers half the remaining distance: 2
    // + 0.5 * (4 - 2) = 3.
    EXPECT_FLOAT_EQ(ArmX(*sequencer), 3.0f);
    EXPECT_FLOAT_EQ(sequencer->GetInstanceTime(late), 4.0f);

    auto* faint = Start(*sequencer, graph, "n", 6);
    auto* off = Start(*sequencer, graph, "n", 7);
    // Mixed in, even this weight would show: 3 + 0.00005 * (1 - 3) = 2.9999, which EXPECT_FLOAT_EQ
    // tells from 3.
    sequencer->SetInstanceWeight(faint, 0.00005f);
    sequencer->SetInstanceDisabled(off, 1);
    sequencer->SetTime(2.0f);
    EXPECT_FLOAT_EQ(ArmX(*sequencer), 3.0f);
    EXPECT_FLOAT_EQ(sequencer->GetInstanceTime(faint), 1.0f);  // not evaluated, but its clock runs
    EXPECT_FLOAT_EQ(sequencer->GetInstanceTime(off), 0.0f);
    sequencer->SetInstanceDisabled(off, 0);
    sequencer->SetTime(3.0f);
    EXPECT_FLOAT_EQ(ArmX(*sequencer), 2.0f);  // the re-enabled instance (weight 1) replaces the pose
    // The clock read 0 while the instance was disabled, but its start at 1.0 was kept: once
    // enabled it stands at 3 - 1 = 2 s, as if it had run throughout.
    EXPECT_FLOAT_EQ(sequencer->GetInstanceTime(off), 2.0f);

    // Weights outside 0 to 1 neither remove nor reorder instances. The list follows the priorities
    // 1, 5, 6, 7, not the order of the starts, which was 5, 1, 6, 7.
    sequencer->SetInstanceWeight(off, 1.7f);
    sequencer->SetInstanceWeight(faint, -2.0f);
    std::vector<CMetaAnimSequencer::t_instance_handle> list;
    sequencer->GetInstanceList(list);
    EXPECT_EQ(list, (std::vector<CMetaAnimSequencer::t_instance_handle>{early, late, faint, off}));
    EXPECT_EQ(sequencer->StopMetaAnimation(off), 1);
    EXPECT_EQ(sequencer->StopMetaAnimation(off), 0);
}

TEST_F(MetaSequencerPlayTest, The257thInstanceIsRefused)
{
    auto sequencer = MakeSequencer(ThreeBones());
    auto* first = Start(*sequencer, "manim_test { id \"n\" channel \"arm\" }", "n");
    auto* loaded = sequencer->FindMetaAnimation("TEST\\G1.MANIM");
    ASSERT_TRUE(first && loaded);
    CMAnimNode* root = sequencer->GetInstanceRoot(first);
    // Start has made the first instance, so counting from 1 adds 255 more and fills the 256
    // places.
    for (int i = 1; i < CMetaAnimSequencer::kMaxInstances; ++i)
        ASSERT_TRUE(sequencer->PlayMetaAnimation(loaded, root, {})) << i;
    TakeLines();
    EXPECT_FALSE(sequencer->PlayMetaAnimation(loaded, root, {}));
    EXPECT_NE(TakeLines().find("more than 256 meta-animation instances"), std::string::npos);
    // The refusal leaves the full set working: the instances share a clock of 1 s, so the arm
    // reads 1.
    sequencer->SetTime(1.0f);
    EXPECT_FLOAT_EQ(ArmX(*sequencer), 1.0f);
}

TEST_F(MetaSequencerPlayTest, DisableWorldIKFadesThePostPoseWeightAndBack)
{
    auto sequencer = MakeSequencer(ThreeBones());
    auto* instance =
        Start(*sequencer, "manim_test { id \"n\" channel \"arm\" annotations { disable_wrld_IK 1 \"\" } }", "n");
    // Half the weight is gone after 0.075 s, and by 0.3 s it has reached exactly 0.
    sequencer->SetTime(0.075f);
    sequencer->AccessMatrixCache(0);
    EXPECT_NEAR(sequencer->GetPostWeight(), 0.5f, 1e-3f);
    sequencer->SetTime(0.3f);
    sequencer->AccessMatrixCache(0);
    EXPECT_EQ(sequencer->GetPostWeight(), 0.0f);
    // The annotation goes with its instance. The next one lacks it, so the weight climbs from 0 at
    // 0.3 s and is at half again by 0.375 s, the same 0.075 s as on the way down.
    sequencer->StopMetaAnimation(instance);
    Start(*sequencer, "manim_test { id \"n\" channel \"arm\" }", "n");
    sequencer->SetTime(0.375f);
    sequencer->AccessMatrixCache(0);
    EXPECT_NEAR(sequencer->GetPostWeight(), 0.5f, 1e-3f);
}

TEST_F(MetaSequencerPlayTest, DisableAnimationsKeepsTheCacheAsItWas)
{
    auto sequencer = MakeSequencer(ThreeBones());
    Start(*sequencer, "manim_test { id \"n\" channel \"arm\" }", "n");
    sequencer->SetTime(1.0f);
    EXPECT_FLOAT_EQ(ArmX(*sequencer), 1.0f);
    m_core->GetScriptVar(CSV_DISABLE_ANIMATIONS).BindInt("disable_animations", m_core.get(), 1);
    sequencer->SetTime(2.0f);
    EXPECT_EQ(sequencer->AccessMatrixCache(0), 0);
    EXPECT_FLOAT_EQ(sequencer->FindBone("arm")->tm.m[3], 1.0f);
    m_core->GetScriptVar(CSV_DISABLE_ANIMATIONS).BindInt("disable_animations", m_core.get(), 0);
    // No new SetTime is needed: the time set while animations were disabled was kept, so the next
    // access poses the arm at 2.
    EXPECT_FLOAT_EQ(ArmX(*sequencer), 2.0f);
}

// Builds the line the recording target keeps for a notify command, in which the name appears as a
// CRC of eight hex digits. The text takes 15 characters and a terminator, so it fits the buffer.
std::string Notify(const char* name)
{
    char text[32];
    std::snprintf(text, sizeof(text), "notify %08X", Crc32(name));
    return text;
}

TEST_F(MetaSequencerPlayTest, OnFrameOnTimeAndCommandsReachTheOwnerOncePerPass)
{
    WriteFile("DATA\\MODELS\\ANIMATIONS\\move.anim_cfg", "{ l_foot_down 3 \"\" }\n");
    auto sequencer = MakeSequencer(ThreeBones());
    CRecordingEventTarget target;
    // OnFrame at frame 5 of the one-second stream; OnTime at 0.5 s of the one-second period of the
    // blender above it, which also carries a command at 0.25 s.
    Start(*sequencer,
          "manim_stream { id \"s\" stream \"move.anim\" func OnFrame 5 { cmd notify step } }\n"
          "manim_blender { id \"b\" src \"s\" 1 t_period 1 func OnTime 0.5 { cmd notify half }\n"
          "  annotations { { (commands) wave 0.25 \"\" \"$period\" 1 \"\" } } }",
          "b", 0, &target);
    // Frame 5 and 0.5 s land on steps 5 and 15, where an interval counting both of its ends would
    // fire twice; 0.25 s lies between steps 7 and 8. A total of 2 therefore means once per pass.
    for (int step = 1; step <= 60; ++step) {  // two passes in 1/30 s steps
        sequencer->SetTime(float(step) / 30.0f);
        sequencer->AccessMatrixCache(0);
    }
    std::map<std::string, int> counts;
    for (const std::string& event : target.m_events)
        ++counts[event];
    EXPECT_EQ(counts[Notify("step")], 2);
    EXPECT_EQ(counts[Notify("half")], 2);
    EXPECT_EQ(counts["command wave"], 2) << TakeLines();
}

} // namespace
} // namespace anim_test
