// The demo's generated biped skeleton and clips, as staged and baked by the
// build: every clip loads in both forms alike, and walk_f moves the right
// foot of the skeleton within half a cycle.
#include "anim_keyed_fixture.h"

#include "foundation/io/istream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace anim_test {
namespace {

// Keeps one animation engine over the staged demo data for each test. The engine is built with the
// address of m_files, so it has to go before that member does; TearDown sees to this.
class AnimDemoClipsTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        // A fatal failure here ends SetUp before the engine exists, and gtest then skips the test
        // body, so the tests can use m_engine unchecked.
        ASSERT_TRUE(m_files.Init(CORVANE_DEMO_STAGED "/"));
        m_engine = std::make_unique<CAnimEngine>(&m_files);
    }
    void TearDown() override
    {
        // The engine is dropped while the kernel is still up. m_files, a plain member, is
        // destroyed only later with the fixture object.
        m_engine.reset();
        KernelCoreTest::TearDown();
    }

    CMultiFileSystem m_files{nullptr};
    std::unique_ptr<CAnimEngine> m_engine;
};

TEST_F(AnimDemoClipsTest, EveryClipLoadsInBothFormsAndTheWeightMapsRead)
{
    for (const char* clip : {"idle", "walk_f", "walk_b", "run_f"}) {
        CAnimSequence* text = m_engine->GetSequence((std::string(clip) + ".anim").c_str());
        CAnimSequence* binary = m_engine->GetSequence((std::string(clip) + ".anim_bin").c_str());
        ASSERT_TRUE(text && binary) << clip;
        EXPECT_EQ(text->GetNumNodes(), binary->GetNumNodes());
        EXPECT_EQ(text->m_last_tick, binary->m_last_tick);
        // These bounds hold for each node of the text form: at least one position key even when
        // the bone never moves, and no more than 30 rotation keys.
        for (const CAnimSequence::t_node* node : text->GetNodesByName()) {
            EXPECT_GE(node->positions.size(), 1u);
            EXPECT_LE(node->rotations.size(), 30u);
        }
        ReleaseAndDelete(text);
        ReleaseAndDelete(binary);
    }
    CAnimSequence* walk = m_engine->GetSequence("walk_f.anim_bin");
    ASSERT_TRUE(walk);
    // The cycle length of 1.0 is what makes time 0.5 half a cycle in the next test.
    EXPECT_FLOAT_EQ(walk->GetDuration(), 1.0f);
    ReleaseAndDelete(walk);
    ASSERT_TRUE(m_engine->GetWeightMgr()->FindWeightMap("upper"));
    ASSERT_TRUE(m_engine->GetWeightMgr()->FindWeightMap("lower"));
}

TEST_F(AnimDemoClipsTest, WalkForwardMovesTheRightFootOnTheBipedSkeleton)
{
    CIStream stream;
    ASSERT_TRUE(stream.Open("DATA\\MODELS\\DEMO\\soldier.skeleton", nullptr, &m_files, 0, 0));
    CAnimSequencer sequencer(m_engine.get());
    ASSERT_TRUE(sequencer.Load(&stream));
    EXPECT_EQ(sequencer.GetBoneCount(), 31);
    for (const char* name :
         {"Bip01 Neck1", "PivotBIP", "eye_L", "eye_R", "Bip01 Jaw", "ref_gun_r", "ref_gun_l", "Bip01 R Toe0"})
        EXPECT_GE(sequencer.FindBoneIndex(name), 0) << name;
    // Limb bones point their x axis at their child.
    for (const char* name : {"Bip01 R Thigh", "Bip01 L Calf", "Bip01 R UpperArm", "Bip01 L Forearm"}) {
        const CAnimSequencer::t_bone* bone = sequencer.FindBone(name);
        // This is an ASSERT because children[0] is read on the next line. The child's pos is
        // relative to its parent bone, so a pure x offset means that the bone's x axis runs
        // towards the child.
        ASSERT_EQ(bone->children.size(), 1u) << name;
        const Vec3 p = bone->children[0]->pos;
        EXPECT_GT(p.x, 1.0f) << name;
        EXPECT_NEAR(p.y, 0.0f, 1e-4f) << name;
        EXPECT_NEAR(p.z, 0.0f, 1e-4f) << name;
    }
    // Nothing plays yet, so this refresh yields the bind pose. The bone matrices are refreshed
    // again before each later read of tm, because playing and setting the time come in between.
    sequencer.AccessMatrixCache(1);
    const Vec3 bind_foot = sequencer.FindBone("Bip01 R Foot")->tm.GetTranslation();
    EXPECT_NEAR(bind_foot.x, 1.2f, 1e-3f);
    EXPECT_NEAR(bind_foot.y, 0.8f, 1e-3f);

    CAnimSequencer::t_loaded_sequence* walk = sequencer.LoadSequence("walk_f.anim_bin");
    ASSERT_TRUE(walk);
    ASSERT_TRUE(sequencer.Play(walk, 0.0f, 0.0f, 30.0f, CAnimSequence::LOOP, 0, 0, 1.0f, -1, -1));
    sequencer.AccessMatrixCache(1);
    const Vec3 start = sequencer.FindBone("Bip01 R Foot")->tm.GetTranslation();
    sequencer.SetTime(0.5f);
    sequencer.AccessMatrixCache(1);
    const Vec3 half = sequencer.FindBone("Bip01 R Foot")->tm.GetTranslation();
    // The straight-line distance counts movement in any direction, so the test does not depend on
    // which axis the biped walks along.
    const float moved = std::sqrt((half.x - start.x) * (half.x - start.x) + (half.y - start.y) * (half.y - start.y) +
                                  (half.z - start.z) * (half.z - start.z));
    EXPECT_GT(moved, 3.0f);
}

} // namespace
} // namespace anim_test
