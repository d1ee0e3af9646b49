// The biped's post-processing, leg solve and hit reactions on the generated
// soldier: role matrices match the sequencer's, the leg solve puts the foot on
// reachable targets with the knee forward and never gives NaN, the toe pivot
// and the straight-leg normal, root smoothing, the aiming bend clamp and the
// weight rate, the directions of bend and twist, and hits and recoil with
// their envelope and chains.
#include "soldier_fixture.h"

#include "anim/anim_skeleton.h"
#include "anim/biped.h"
#include "foundation/math/quat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace {

// The keyed sequencer as the biped's link target, with the skeleton's parents.
class CSequencerTarget : public CMAnimLinkTarget {
public:
    explicit CSequencerTarget(CAnimSequencer& sequencer) : m_sequencer(sequencer) {}
    t_anim_bone* FindBone(const char* name) override { return m_sequencer.FindBone(name); }
    int FindBoneIndex(const char* name) override { return m_sequencer.FindBoneIndex(name); }
    int GetBoneParentIndex(int bone) override
    {
        const t_anim_bone* parent = m_sequencer.GetBones()[bone].parent;
        return parent ? int(parent - m_sequencer.GetBones()) : -1;
    }
    const char* GetRootBoneName() override { return "Bip01"; }
    const char* FindBoneNameByPrefix(const char*) override { return nullptr; }
    int GetBindKey(int bone, Vec3* position, Quat* rotation) override
    {
        const t_anim_skel_node* node = m_sequencer.GetBones()[bone].skel_node;
        *position = node->m_pos;
        *rotation = node->m_rot;
        return 1;
    }

private:
    CAnimSequencer& m_sequencer;
};

float Distance(const Vec3& a, const Vec3& b) { return Vec3Length(Vec3Sub(a, b)); }

// How far apart two rotations are (0 when equal).
float Apart(const Quat& a, const Quat& b)
{
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w);
}

bool Finite(const Matrix44& m)
{
    for (float v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The right-handed rotation by angle about the unit axis.
Matrix44 Turn(const Vec3& axis, float angle)
{
    Matrix44 m;
    QuatToMatrix(QuatFromAxisAngle(axis, -angle), m);  // QuatToMatrix gives the transposed turn
    return m;
}

class BipedSoldierTest : public anim_test::SoldierTest {
protected:
    void SetUp() override
    {
        SoldierTest::SetUp();
        if (HasFatalFailure())
            return;
        m_target = std::make_unique<CSequencerTarget>(*m_sequencer);
        ASSERT_TRUE(m_buffer.Init(256));
        ASSERT_TRUE(m_buffer.AllocFrame(&m_frame, m_sequencer->GetBoneCount()));
        ResetKeys();
        m_ctx = std::make_unique<CMAnimBipedCtx>(nullptr);
        ASSERT_EQ(m_node.SetCurrent(m_target.get(), m_ctx.get()), 1);
        m_console.m_lines.clear();
    }
    void TearDown() override
    {
        m_ctx.reset();
        m_target.reset();
        SoldierTest::TearDown();
    }

    // Every key back to the bind pose: the local matrix from the sequencer's model matrices.
    void ResetKeys()
    {
        for (int b = 0; b < m_sequencer->GetBoneCount(); ++b) {
            const t_anim_bone& bone = m_sequencer->GetBones()[b];
            Matrix44 local = bone.tm;
            if (bone.parent) {
                Matrix44 inverse;
                Matrix44 parent = bone.parent->tm;
                Mat44InverseAffine(parent, inverse);
                local = inverse.Multiply(bone.tm);
            }
            CMAnimBonePose& pose = m_frame.poses[b];
            pose.rotation = QuatFromMatrix(local);
            pose.position = local.GetTranslation();
            pose.scale = Vec3(1.0f, 1.0f, 1.0f);
            pose.flags = CMAnimBonePose::kValid;
        }
    }
    Matrix44 Model(int role)
    {
        Matrix44 m;
        EXPECT_TRUE(m_node.GetAccumulatedNode(role, m_frame, &m));
        return m;
    }
    Vec3 At(int role) { return Model(role).GetTranslation(); }
    CMAnimBonePose& Key(int role) { return m_frame.poses[m_ctx->m_roles[role]]; }
    int Errors(const char* text)
    {
        int count = 0;
        for (const auto& line : m_console.m_lines)
            count += line.second.find(text) != std::string::npos;
        return count;
    }
    // A pose record with both legs as posed.
    CMAnimNodeBiped::t_pose Pose()
    {
        CMAnimNodeBiped::t_pose pose;
        pose.frame = &m_frame;
        EXPECT_TRUE(m_node.ExtractLeg(BIPED_L_THIGH, m_frame, &pose.legs[0]));
        EXPECT_TRUE(m_node.ExtractLeg(BIPED_R_THIGH, m_frame, &pose.legs[1]));
        return pose;
    }

    std::unique_ptr<CSequencerTarget> m_target;
    CManimBuffer m_buffer;
    CManimBuffer::t_frame m_frame;
    CMAnimNodeBiped m_node;
    std::unique_ptr<CMAnimBipedCtx> m_ctx;
};

TEST_F(BipedSoldierTest, RoleMatricesFollowTheSkeletonAndPathsStopAtTheirCapacity)
{
    for (int role = 0; role < BIPED_ROLE_COUNT; ++role) {
        ASSERT_GE(m_ctx->m_roles[role], 0) << CMAnimNodeBiped::g_role_names[role];
        const t_anim_bone& bone = m_sequencer->GetBones()[m_ctx->m_roles[role]];
        Matrix44 m, parent;
        ASSERT_TRUE(m_node.GetAccumulatedNode(role, m_frame, &m, &parent));
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(m.m[i], bone.tm.m[i], 1e-5f) << CMAnimNodeBiped::g_role_names[role] << " " << i;
        if (bone.parent) {
            EXPECT_NEAR(Distance(parent.GetTranslation(), bone.parent->tm.GetTranslation()), 0.0f, 1e-5f);
        }
    }
    // Bip01, Pelvis, Spine, L Thigh, L Calf, L Foot, L Toe0.
    CMAnimNodeBiped::t_path_entry path[CMAnimNodeBiped::kPathCapacity];
    ASSERT_EQ(m_node.AccumulatePath(BIPED_L_TOE, m_frame, path, CMAnimNodeBiped::kPathCapacity), 7);
    EXPECT_EQ(path[0].bone, m_ctx->m_roles[BIPED_ROOT]);
    EXPECT_EQ(path[6].bone, m_ctx->m_roles[BIPED_L_TOE]);
    EXPECT_EQ(m_node.AccumulatePath(BIPED_L_TOE, m_frame, path, 6), -1);
}

TEST_F(BipedSoldierTest, TheLegSolvePutsTheFootOnReachableTargetsWithTheKneeForward)
{
    CMAnimNodeBiped::t_leg leg;
    ASSERT_TRUE(m_node.ExtractLeg(BIPED_L_THIGH, m_frame, &leg));
    const Vec3 hip = At(BIPED_L_THIGH), stance = leg.foot_tm.GetTranslation();
    const float reach = Distance(hip, At(BIPED_L_CALF)) + Distance(At(BIPED_L_CALF), stance);
    EXPECT_GT(leg.knee_dir.z, 0.0f);  // the soldier's knee sits forward of the hip-foot line
    std::mt19937 random(87);
    std::uniform_real_distribution<float> around(-0.3f, 0.3f);
    int solved = 0;
    for (int i = 0; i < 200; ++i) {
        ResetKeys();
        Matrix44 target = leg.foot_tm;
        const Vec3 goal = Vec3Add(stance, Vec3(around(random), around(random) + 0.2f, around(random)));
        if (Distance(goal, hip) > 0.98f * reach || Distance(goal, hip) < 0.2f * reach)
            continue;
        target.SetTranslation(goal);
        ASSERT_EQ(m_node.SolveLeg(m_frame, BIPED_L_FOOT, BIPED_L_CALF, BIPED_L_THIGH, target, leg.knee_dir, 1, -1, 0.0f), 1);
        const Matrix44 foot = Model(BIPED_L_FOOT);
        ASSERT_LT(Distance(foot.GetTranslation(), goal), 1e-3f) << i;
        for (int k = 0; k < 3; ++k)  // the foot takes the target's rotation
            EXPECT_NEAR(Vec3Dot(foot.GetColumn(k), target.GetColumn(k)), 1.0f, 1e-4f);
        // The knee bends towards the knee direction, in front of the hip-foot line.
        const Vec3 knee = At(BIPED_L_CALF), line = Vec3Sub(goal, hip);
        const Vec3 off = Vec3Sub(Vec3Sub(knee, hip), Vec3Scale(line, Vec3Dot(Vec3Sub(knee, hip), line) / Vec3LengthSq(line)));
        EXPECT_GT(off.z, -1e-4f) << i;
        ++solved;
    }
    EXPECT_GT(solved, 100);

    // Any target, however far or near, leaves every key a number.
    std::uniform_real_distribution<float> anywhere(-3.0f, 3.0f);
    for (int i = 0; i < 10000; ++i) {
        Matrix44 target = leg.foot_tm;
        target.SetTranslation(Vec3Add(hip, Vec3(anywhere(random), anywhere(random), anywhere(random))));
        m_node.SolveLeg(m_frame, BIPED_L_FOOT, BIPED_L_CALF, BIPED_L_THIGH, target, leg.knee_dir, 1, -1, 0.0f);
        ASSERT_TRUE(Finite(Model(BIPED_L_FOOT))) << i;
    }
    // The target on the hip, and the straight leg at full reach with a knee direction along it.
    for (const Vec3& goal : {hip, Vec3Add(hip, Vec3(0.0f, -reach, 0.0f))}) {
        ResetKeys();
        Matrix44 target = leg.foot_tm;
        target.SetTranslation(goal);
        m_node.SolveLeg(m_frame, BIPED_L_FOOT, BIPED_L_CALF, BIPED_L_THIGH, target, Vec3(0.0f, -1.0f, 0.0f), 1, -1, 0.0f);
        EXPECT_TRUE(Finite(Model(BIPED_L_CALF)) && Finite(Model(BIPED_L_FOOT)));
    }
}

TEST_F(BipedSoldierTest, AStraightLegTakesItsBendNormalFromTheKneeDirection)
{
    CMAnimNodeBiped::t_leg leg;
    ASSERT_TRUE(m_node.ExtractLeg(BIPED_R_THIGH, m_frame, &leg));
    const Vec3 hip = At(BIPED_R_THIGH);
    const float reach = Distance(hip, At(BIPED_R_CALF)) + Distance(At(BIPED_R_CALF), At(BIPED_R_FOOT));
    Matrix44 target = leg.foot_tm;
    target.SetTranslation(Vec3Add(hip, Vec3(0.0f, -reach, 0.0f)));  // thigh and shin in one line
    const Vec3 knee_dir(0.3f, 0.0f, 1.0f);
    ASSERT_EQ(m_node.SolveLeg(m_frame, BIPED_R_FOOT, BIPED_R_CALF, BIPED_R_THIGH, target, knee_dir, 0, -1, 0.0f), 1);
    const Matrix44 thigh = Model(BIPED_R_THIGH);
    const Vec3 along = Vec3GetNormalized(Vec3Sub(At(BIPED_R_CALF), hip));
    const Vec3 normal = Vec3GetNormalized(Vec3Cross(knee_dir, along));
    EXPECT_NEAR(Vec3Dot(thigh.GetAxisX(), along), 1.0f, 1e-5f);
    EXPECT_NEAR(Vec3Dot(thigh.GetAxisY(), normal), 1.0f, 1e-5f);
    EXPECT_NEAR(Distance(At(BIPED_R_FOOT), target.GetTranslation()), 0.0f, 1e-4f);
}

// A straight chain given no knee direction has no bend plane: each bone keeps the twist it came
// with and only swings onto the chain's new line (the soldier's left arm, a little bent at the
// elbow, stretched straight towards a target out of reach) instead of taking a frame made of zero.
TEST_F(BipedSoldierTest, AStraightChainWithoutAKneeDirectionKeepsItsTwist)
{
    const Matrix44 upper_before = Model(BIPED_L_UPPERARM), fore_before = Model(BIPED_L_FOREARM);
    const Vec3 shoulder = At(BIPED_L_UPPERARM), elbow = At(BIPED_L_FOREARM), hand = At(BIPED_L_HAND);
    Matrix44 target = Model(BIPED_L_HAND);
    // Twice as far along the line from the shoulder to the hand: out of reach, so the chain is straight.
    target.SetTranslation(Vec3Add(shoulder, Vec3Scale(Vec3Sub(hand, shoulder), 2.0f)));
    ASSERT_EQ(m_node.SolveLeg(m_frame, BIPED_L_HAND, BIPED_L_FOREARM, BIPED_L_UPPERARM, target, Vec3(), 1, -1, 0.0f), 1);
    const Vec3 line = Vec3GetNormalized(Vec3Sub(target.GetTranslation(), shoulder));
    // Each bone's frame is its old one turned the shortest way from its old direction onto the line.
    const auto expect_swung = [&line](const Matrix44& before, const Vec3& from, const Vec3& to,
                                      const Matrix44& after) {
        const Vec3 d = Vec3GetNormalized(Vec3Sub(to, from));
        const Vec3 axis = Vec3Cross(d, line);
        const Quat turn = QuatFromAxisAngle(Vec3GetNormalized(axis), std::atan2(Vec3Length(axis), Vec3Dot(d, line)));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(Vec3Dot(QuatRotateVector(turn, before.GetColumn(k)), after.GetColumn(k)), 1.0f, 1e-4f) << k;
    };
    expect_swung(upper_before, shoulder, elbow, Model(BIPED_L_UPPERARM));
    expect_swung(fore_before, elbow, hand, Model(BIPED_L_FOREARM));
}

// A role bone whose key holds no value stands in its bind pose, as the sequencer draws it, so the
// toe of a clip that does not key it sits ahead of the foot rather than on it.
TEST_F(BipedSoldierTest, AnUnkeyedRoleBoneStandsInItsBindPose)
{
    Key(BIPED_L_TOE) = CMAnimBonePose();
    const Vec3 bind = m_sequencer->FindBone("Bip01 L Toe0")->tm.GetTranslation();
    EXPECT_NEAR(Distance(At(BIPED_L_TOE), bind), 0.0f, 1e-5f);
    EXPECT_GT(Distance(At(BIPED_L_TOE), At(BIPED_L_FOOT)), 0.1f);
    // A toe pivot writes the toe's key: the key then holds a value.
    CMAnimNodeBiped::t_pose pose = Pose();
    m_node.PlaceFeet(*m_ctx, pose);
    EXPECT_TRUE(Key(BIPED_L_TOE).flags & CMAnimBonePose::kValid);
}

// The foot target turned so that its toe makes the angle with the knee: below the limit the foot
// pivots on the toe by the difference, at the limit or above nothing turns.
TEST_F(BipedSoldierTest, TheFootPivotsOnTheToeBelowTheToeLimit)
{
    CMAnimNodeBiped::t_leg leg;
    ASSERT_TRUE(m_node.ExtractLeg(BIPED_L_THIGH, m_frame, &leg));
    const Vec3 hip = At(BIPED_L_THIGH);
    const float l1 = Distance(hip, At(BIPED_L_CALF)), l2 = Distance(At(BIPED_L_CALF), At(BIPED_L_FOOT));
    const Vec3 foot_at = Vec3Add(leg.foot_tm.GetTranslation(), Vec3(0.0f, 0.15f, 0.0f));
    const Vec3 to_knee = Vec3GetNormalized(Vec3Sub(SolveKneePosition(hip, foot_at, leg.knee_dir, l1, l2), foot_at));
    const Matrix44 toe_local = [&] {
        Matrix44 m;
        QuatToMatrix(Key(BIPED_L_TOE).rotation, m);
        m.SetTranslation(Key(BIPED_L_TOE).position);
        return m;
    }();
    const Vec3 toe_dir = Vec3GetNormalized(Mat34RotateVector(leg.foot_tm, toe_local.GetTranslation()));
    const float degree = 0.017453292f;
    for (const float angle : {60.0f, 80.0f, 100.0f}) {
        ResetKeys();
        // The target's rotation brings the toe to the angle from the knee, in the plane of the two.
        const Vec3 side = Vec3GetNormalized(Vec3Cross(to_knee, toe_dir));
        const Vec3 wanted = Vec3Add(Vec3Scale(to_knee, std::cos(angle * degree)),
                                    Vec3Scale(Vec3Cross(side, to_knee), std::sin(angle * degree)));
        const float swing = std::acos(std::clamp(Vec3Dot(toe_dir, wanted), -1.0f, 1.0f));
        Matrix44 target = Turn(Vec3GetNormalized(Vec3Cross(toe_dir, wanted)), swing).Multiply(leg.foot_tm);
        target.SetTranslation(foot_at);
        const Matrix44 toe_tm = target.Multiply(toe_local);
        ASSERT_EQ(m_node.SolveLeg(m_frame, BIPED_L_FOOT, BIPED_L_CALF, BIPED_L_THIGH, target, leg.knee_dir, 1,
                                  BIPED_L_TOE, 80.0f), 1);
        const Matrix44 foot = Model(BIPED_L_FOOT), toe = Model(BIPED_L_TOE);
        // The toe keeps its place and orientation whether or not the foot turned.
        EXPECT_LT(Distance(toe.GetTranslation(), toe_tm.GetTranslation()), 1e-4f) << angle;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(Vec3Dot(toe.GetColumn(k), toe_tm.GetColumn(k)), 1.0f, 1e-4f) << angle;
        const Vec3 axis = Vec3GetNormalized(Mat34RotateVector(target, toe_local.GetAxisY()));
        // The turn by the difference in the keys' sense (the right-handed turn by its negation).
        const Matrix44 expected = angle < 80.0f ? Turn(axis, (80.0f - angle) * degree).Multiply(target) : target;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(Vec3Dot(foot.GetColumn(k), expected.GetColumn(k)), 1.0f, 1e-4f) << angle;
    }
}

TEST_F(BipedSoldierTest, PostProcessSmoothsTheRootClampsTheAimingBendAndMovesTheWeight)
{
    // Root offset: a jump of 1 is reached after 0.05 s; the player takes it at once.
    for (const bool player : {false, true}) {
        m_ctx->Reset();
        m_node.SetCurrent(m_target.get(), m_ctx.get());
        m_ctx->m_flags = player ? CMAnimBipedCtx::kPlayer : 0;
        m_ctx->m_dt = 0.025f;
        ResetKeys();
        CMAnimNodeBiped::t_pose pose = Pose();
        m_node.PostProcess(0.0f, *m_ctx, pose, 1, 1, 1.0f);
        for (float expected : {player ? 1.0f : 0.5f, 1.0f}) {
            ResetKeys();
            pose = Pose();
            pose.root_offset[2] = 1.0f;
            m_node.PostProcess(0.0f, *m_ctx, pose, 1, 1, 1.0f);
            EXPECT_NEAR(pose.root_offset[2], expected, 1e-6f) << player;
        }
    }
    // The aiming pose holds its forward bend; the standing one does not.
    const struct {
        int standing;
        float bend, expected;
    } kBends[] = {{0, 2.0f, 1.3962635f}, {0, -1.0f, -0.34906587f}, {0, 1.0f, 0.7f}, {1, 2.0f, 2.0f}};
    for (const auto& c : kBends) {
        m_ctx->Reset();
        m_node.SetCurrent(m_target.get(), m_ctx.get());
        m_ctx->m_flags = CMAnimBipedCtx::kPlayer;
        ResetKeys();
        CMAnimNodeBiped::t_pose pose = Pose();
        pose.root_rot[1] = c.bend;
        m_node.PostProcess(0.0f, *m_ctx, pose, c.standing, 1, 1.0f);
        EXPECT_NEAR(pose.root_rot[1], c.expected, 1e-6f) << c.bend;
    }
    // The weight: 0.35 per second at blend time 0, towards 0 with 0x40 and no walk weight.
    const struct {
        uint32_t flags;
        float blend_time, from, walk, expected;
    } kWeights[] = {{0, 0.0f, 0.0f, 1.0f, 0.35f}, {0, 0.5f, 0.0f, 1.0f, 1.0f}, {0x40, 0.0f, 1.0f, 0.0f, 0.65f},
                    {0x40, 0.0f, 1.0f, 1.0f, 1.0f}, {0, 4.0f, 1.5f, 1.0f, 1.0f}};
    for (const auto& c : kWeights) {
        m_ctx->Reset();
        m_node.SetCurrent(m_target.get(), m_ctx.get());
        m_ctx->m_flags = c.flags;
        m_ctx->m_blend_time = c.blend_time;
        m_ctx->m_weight = c.from;
        m_ctx->m_dt = 1.0f;
        ResetKeys();
        CMAnimNodeBiped::t_pose pose = Pose();
        m_node.PostProcess(0.0f, *m_ctx, pose, 1, 1, c.walk);
        EXPECT_NEAR(m_ctx->m_weight, c.expected, 1e-6f) << c.flags << " " << c.blend_time;
    }
}

// A positive bend leans forward (+z), a positive twist turns the chest towards -x (the side of a
// positive look or aim yaw); the feet stay on their targets.
TEST_F(BipedSoldierTest, TheBendLeansTheSpineForwardAndTheTwistTurnsTheChest)
{
    m_ctx->m_flags = CMAnimBipedCtx::kPlayer;
    std::fill(m_node.m_bend_y_player, m_node.m_bend_y_player + 7, 0.1f);
    std::fill(m_node.m_bend_xz, m_node.m_bend_xz + 9, 0.1f);
    const Vec3 head = At(BIPED_HEAD);
    CMAnimNodeBiped::t_pose pose = Pose();
    const Vec3 left = pose.legs[0].foot_tm.GetTranslation();
    pose.root_rot[0] = 0.5f;
    pose.root_rot[1] = 0.5f;
    m_node.PostProcess(0.0f, *m_ctx, pose, 1, 1, 1.0f);
    EXPECT_GT(At(BIPED_HEAD).z - head.z, 0.01f);
    EXPECT_LT(Model(BIPED_SPINE3).GetAxisY().x, -0.01f);  // the soldier's spine bones face +z along y
    EXPECT_LT(Distance(At(BIPED_L_FOOT), left), 1e-3f);
}

TEST_F(BipedSoldierTest, PlacedFeetLandOnTheirTargetsAndTheRootShiftsByItsOffset)
{
    m_ctx->m_flags = CMAnimBipedCtx::kPlayer;
    CMAnimNodeBiped::t_pose pose = Pose();
    const Vec3 root = At(BIPED_ROOT);
    for (CMAnimNodeBiped::t_leg& leg : pose.legs)
        leg.foot_tm.m[7] += 0.1f;  // both feet raised
    const Vec3 left = pose.legs[0].foot_tm.GetTranslation(), right = pose.legs[1].foot_tm.GetTranslation();
    pose.root_offset[1] = 0.05f;  // along the root's parent's second axis (up)
    m_node.PostProcess(0.0f, *m_ctx, pose, 1, 1, 1.0f);
    EXPECT_NEAR(At(BIPED_ROOT).y, root.y + 0.05f, 1e-5f);
    EXPECT_LT(Distance(At(BIPED_L_FOOT), left), 1e-3f);
    EXPECT_LT(Distance(At(BIPED_R_FOOT), right), 1e-3f);
    EXPECT_NEAR(m_ctx->m_facing, 0.0f, 1e-5f);  // facing +z
}

// ---- hits and recoil ----

class BipedImpactTest : public BipedSoldierTest {
protected:
    void SetUp() override
    {
        BipedSoldierTest::SetUp();
        // Rows: recoil strength and duration, follow-up strength and duration, hit strength and
        // duration.
        const float rows[4][6] = {{1, 0.2f, 0.1f, 0.3f, 0.1f, 0.5f},
                                  {1, 0.2f, 0.1f, 0.3f, 0.1f, 0.5f},
                                  {1, 0.2f, 0.1f, 0.3f, 0.1f, 0.5f},
                                  {1, 0.2f, 0.1f, 0.3f, 0.1f, 0.5f}};
        std::copy(&rows[0][0], &rows[0][0] + 24, &m_node.m_impact[0][0]);
        m_ctx->m_time = 0.0f;
    }
    // The hits of the context applied at the time to a fresh bind pose.
    void HitsAt(float time)
    {
        ResetKeys();
        m_ctx->m_time = time;
        m_node.ApplyImpacts(*m_ctx, m_frame, 0);
    }
};

TEST_F(BipedImpactTest, AHitSwellsToItsPeakAndLeavesAfterItsWindow)
{
    const Vec3 root = At(BIPED_ROOT);
    const Vec3 behind = Vec3Add(At(BIPED_PELVIS), Vec3(0.0f, 0.0f, -0.2f));
    ASSERT_EQ(m_ctx->AddImpact(m_ctx->m_roles[BIPED_PELVIS], behind, Vec3(0.0f, 0.0f, 2.0f), 2), 1);
    // The pelvis chain is short of 5 units: the root takes the whole push, 3 e times the strength.
    float peak = 0.0f, peak_time = 0.0f;
    for (float t = 0.0f; t < 0.5f; t += 0.002f) {
        HitsAt(t);
        const float push = At(BIPED_ROOT).z - root.z;
        if (push > peak) {
            peak = push;
            peak_time = t;
        }
    }
    EXPECT_NEAR(peak, 0.3f, 1e-4f);
    EXPECT_NEAR(peak_time, 0.146f, 0.003f);
    EXPECT_EQ(m_ctx->GetEffectCount(), 1);
    HitsAt(0.501f);
    EXPECT_EQ(m_ctx->GetEffectCount(), 0);
    EXPECT_NEAR(Distance(At(BIPED_ROOT), root), 0.0f, 1e-6f);
    // A clock that runs backwards removes the entry too.
    ASSERT_EQ(m_ctx->AddImpact(m_ctx->m_roles[BIPED_PELVIS], behind, Vec3(0.0f, 0.0f, 1.0f), 2), 1);
    HitsAt(0.4f);
    EXPECT_EQ(m_ctx->GetEffectCount(), 0);
}

TEST_F(BipedImpactTest, AHandHitBendsTheChainAboveItAndAFarHitOnlyTheHand)
{
    const Vec3 hand = At(BIPED_R_HAND), root = At(BIPED_ROOT);
    const Vec3 tip = Vec3Add(hand, Vec3(0.1f, 0.0f, 0.0f));
    ASSERT_EQ(m_ctx->AddImpact(m_ctx->m_roles[BIPED_R_HAND], tip, Vec3(0.0f, 0.0f, 1.0f), 0), 1);
    const Quat left = Key(BIPED_L_UPPERARM).rotation;
    const Quat before[4] = {Key(BIPED_R_FOREARM).rotation, Key(BIPED_R_UPPERARM).rotation,
                            Key(BIPED_R_CLAVICLE).rotation, Key(BIPED_SPINE3).rotation};
    HitsAt(0.146f);
    const Quat after[4] = {Key(BIPED_R_FOREARM).rotation, Key(BIPED_R_UPPERARM).rotation,
                           Key(BIPED_R_CLAVICLE).rotation, Key(BIPED_SPINE3).rotation};
    // The chain above the hand ends once it covers 5 units: the forearm (2.3), the upper arm (2.5)
    // and the clavicle bend, the spine above them does not.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(Apart(after[i], before[i]), 1e-4f) << i;
    EXPECT_EQ(Apart(after[3], before[3]), 0.0f) << "the spine";
    EXPECT_EQ(Apart(Key(BIPED_L_UPPERARM).rotation, left), 0.0f);
    // The hand is pushed along the hit's direction.
    EXPECT_GT(At(BIPED_R_HAND).z - hand.z, 0.001f);

    // A hit point 6 units from the hand covers the 5 units with the hand alone: no root push.
    m_ctx->Reset();
    m_node.SetCurrent(m_target.get(), m_ctx.get());
    m_ctx->m_time = 0.0f;
    ASSERT_EQ(m_ctx->AddImpact(m_ctx->m_roles[BIPED_R_HAND], Vec3Add(hand, Vec3(6.0f, 0.0f, 0.0f)),
                               Vec3(0.0f, 0.0f, 1.0f), 0), 1);
    const Quat hand_key = Key(BIPED_R_HAND).rotation;
    HitsAt(0.146f);
    EXPECT_NEAR(Distance(At(BIPED_ROOT), root), 0.0f, 1e-6f);
    EXPECT_EQ(Apart(Key(BIPED_R_FOREARM).rotation, before[0]), 0.0f);
    EXPECT_GT(Apart(Key(BIPED_R_HAND).rotation, hand_key), 1e-4f);
}

TEST_F(BipedImpactTest, HitsNeedARoleBoneAndAMissingKeyIsReportedOnce)
{
    const int eye = m_sequencer->FindBoneIndex("eye_L");
    ASSERT_GE(eye, 0);
    EXPECT_EQ(m_ctx->AddImpact(eye, Vec3(), Vec3(0.0f, 0.0f, 1.0f), 0), 0);
    EXPECT_EQ(m_ctx->AddImpact(m_ctx->m_roles[BIPED_HEAD], Vec3(), Vec3(0.0f, 0.0f, 1.0f), 4), 0);
    EXPECT_EQ(m_ctx->GetEffectCount(), 0);

    ASSERT_EQ(m_ctx->AddImpact(m_ctx->m_roles[BIPED_R_HAND], Vec3Add(At(BIPED_R_HAND), Vec3(0.1f, 0.0f, 0.0f)),
                               Vec3(0.0f, 0.0f, 1.0f), 0), 1);
    for (float t : {0.1f, 0.2f}) {
        ResetKeys();
        Key(BIPED_R_FOREARM).flags = 0;
        const Quat clavicle = Key(BIPED_R_CLAVICLE).rotation;
        m_ctx->m_time = t;
        m_node.ApplyImpacts(*m_ctx, m_frame, 0);
        EXPECT_GT(Apart(Key(BIPED_R_CLAVICLE).rotation, clavicle), 1e-5f);  // the rest of the chain still bends
    }
    EXPECT_EQ(Errors("no pose for the bone \"Bip01 R Forearm\""), 1);
}

TEST_F(BipedImpactTest, RecoilOfRowsZeroAndOneFollowsUpRightAfterItself)
{
    const int32_t first = m_ctx->AddRecoil(0, 0);
    const int32_t second = m_ctx->AddRecoil(2, 1);
    const int32_t third = m_ctx->AddRecoil(1, 5);
    EXPECT_EQ(m_ctx->AddRecoil(4, 0), -1);
    ASSERT_GE(first, 0);
    m_ctx->m_time = 0.05f;
    float sums[3];
    m_node.CollectRecoil(*m_ctx, m_frame, sums);
    int32_t order[8];
    int count = 0;
    for (int32_t i = m_ctx->FirstEffect(); i >= 0 && count < 8; i = m_ctx->NextEffect(i))
        order[count++] = i;
    ASSERT_EQ(count, 5);
    EXPECT_EQ(order[0], first);
    EXPECT_EQ(m_ctx->Effect(order[1]).kind, CMAnimNodeBiped::t_effect::kFollowUp);
    EXPECT_EQ(order[2], second);
    EXPECT_EQ(order[3], third);
    EXPECT_EQ(m_ctx->Effect(order[4]).kind, CMAnimNodeBiped::t_effect::kFollowUp);
    EXPECT_EQ(m_ctx->Effect(order[1]).role, BIPED_R_UPPERARM);
    EXPECT_NEAR(Distance(m_ctx->Effect(order[1]).point, At(BIPED_R_UPPERARM)), 0.0f, 1e-6f);
    // Each recoil adds sin(π u²) times its strength: the both-weapons part to all three sums.
    const float u = 1.0f - 0.05f / 0.2f, e = std::sin(3.14159265f * u * u);
    EXPECT_NEAR(sums[0], 2.0f * e, 1e-5f);
    EXPECT_NEAR(sums[1], 2.0f * e, 1e-5f);
    EXPECT_NEAR(sums[2], e, 1e-5f);
    // The follow-up push moves the right arm in pass 1; a reset gives every entry back.
    const Quat arm = Key(BIPED_R_UPPERARM).rotation;
    m_ctx->m_time = 0.1f;
    m_node.ApplyImpacts(*m_ctx, m_frame, 1);
    EXPECT_GT(Apart(Key(BIPED_R_UPPERARM).rotation, arm), 1e-5f);
    m_ctx->Reset();
    EXPECT_EQ(m_ctx->GetEffectCount(), 0);
    EXPECT_EQ(m_ctx->FirstEffect(), -1);
}

} // namespace
