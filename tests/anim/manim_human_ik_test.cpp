// The limb IK node: the two-joint solve on the generated soldier's left arm
// (a target within reach is met, a hand already there stays, an unreachable
// target leaves the arm stretched towards it), and the node on a skeleton
// with only a left arm (the missing bones reported, the arm bent to the
// model origin).
#include "meta_sequencer_fixture.h"
#include "soldier_fixture.h"

#include "anim/manim_world.h"
#include "foundation/io/istream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace anim_test {
namespace {

float Distance(const Vec3& a, const Vec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class HumanIKSoldierTest : public SoldierTest {
protected:
    void SetUp() override
    {
        SoldierTest::SetUp();
        if (HasFatalFailure())
            return;
        m_upper = m_sequencer->FindBone("Bip01 L UpperArm")->tm;
        m_fore = m_sequencer->FindBone("Bip01 L Forearm")->tm;
        m_hand = m_sequencer->FindBone("Bip01 L Hand")->tm;
    }

    Matrix44 m_upper, m_fore, m_hand;
};

TEST_F(HumanIKSoldierTest, TheLeftHandReachesATargetWithinReach)
{
    const Vec3 shoulder = m_upper.GetTranslation();
    const float upper = Distance(shoulder, m_fore.GetTranslation());
    const float lower = Distance(m_fore.GetTranslation(), m_hand.GetTranslation());
    // In front of and below the shoulder, at three quarters of the arm's length.
    const float reach = 0.75f * (upper + lower);
    const Vec3 target(shoulder.x, shoulder.y - reach * 0.6f, shoulder.z - reach * 0.8f);
    EXPECT_EQ(CMAnimHumanIK::SolveTwoJoint(m_fore, m_hand, m_upper, target, 1.0f), 1);
    // The solve's six rounds bring the hand within a tenth of a unit (a millimetre) of it.
    EXPECT_LT(Distance(m_hand.GetTranslation(), target), 0.1f);
    // The bones keep their lengths and the shoulder stays.
    EXPECT_NEAR(Distance(m_upper.GetTranslation(), m_fore.GetTranslation()), upper, 1e-4f);
    EXPECT_NEAR(Distance(m_fore.GetTranslation(), m_hand.GetTranslation()), lower, 1e-4f);
    EXPECT_NEAR(Distance(m_upper.GetTranslation(), shoulder), 0.0f, 1e-5f);
}

TEST_F(HumanIKSoldierTest, AHandAtTheTargetStaysAndAnUnreachableTargetStretchesTheArm)
{
    const Matrix44 hand = m_hand, fore = m_fore;
    EXPECT_EQ(CMAnimHumanIK::SolveTwoJoint(m_fore, m_hand, m_upper, hand.GetTranslation(), 1.0f), 1);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(m_hand.m[k], hand.m[k]);
        EXPECT_EQ(m_fore.m[k], fore.m[k]);
    }
    const Vec3 shoulder = m_upper.GetTranslation();
    const Vec3 far(shoulder.x + 100.0f, shoulder.y + 100.0f, shoulder.z);
    EXPECT_EQ(CMAnimHumanIK::SolveTwoJoint(m_fore, m_hand, m_upper, far, 1.0f), 1);
    // Stretched: the elbow lies on the line from the shoulder to the hand, which points at the target.
    const Vec3 h = m_hand.GetTranslation(), e = m_fore.GetTranslation();
    const float arm = Distance(shoulder, h);
    EXPECT_NEAR(Distance(shoulder, e) + Distance(e, h), arm, 1e-2f);
    EXPECT_NEAR(Distance(shoulder, far) - Distance(h, far), arm, 1e-2f);
    // A target on the pivot is a degenerate chain.
    EXPECT_EQ(CMAnimHumanIK::SolveTwoJoint(m_fore, m_hand, m_upper, m_fore.GetTranslation(), 1.0f), 0);
}

class HumanIKNodeTest : public MetaSequencerTest {};

TEST_F(HumanIKNodeTest, MissingBonesAreReportedAndTheLeftArmBendsToTheOrigin)
{
    // A shoulder at (0, 1, 0), elbow at (1, 1, 0), hand at (2, 1, 0): the origin is within reach.
    auto sequencer = MakeSequencer(BlockText(
        "root", "{ \"root\" 0 " + Rows(0, 0, 0) + " 1 { \"Bip01 L UpperArm\" 1 " + Rows(0, 1, 0) +
                    " 1 { \"Bip01 L Forearm\" 2 " + Rows(1, 0, 0) + " 1 { \"Bip01 L Hand\" 3 " + Rows(1, 0, 0) +
                    " 0 } } } }"));
    ASSERT_TRUE(Start(*sequencer, "manim_human_ik { id \"ik\" }", "ik"));
    const std::string lines = TakeLines();
    EXPECT_NE(lines.find("CMAnimHumanIK::Link: cannot bind \"Bip01 R Foot\""), std::string::npos) << lines;
    EXPECT_EQ(lines.find("cannot bind \"Bip01 L Hand\""), std::string::npos) << lines;
    sequencer->SetTime(0.1f);
    ASSERT_EQ(sequencer->AccessMatrixCache(1), 1);
    const Vec3 hand = sequencer->FindBone("Bip01 L Hand")->tm.GetTranslation();
    EXPECT_LT(Distance(hand, Vec3(0, 0, 0)), 0.05f) << hand.x << " " << hand.y << " " << hand.z;
}

} // namespace
} // namespace anim_test
