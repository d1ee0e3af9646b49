// The biped's walking, idling and stopping on the generated soldier: the
// state machine's starts, the cycle's start phase, gait blending, turns on
// the spot and their cut, foot locking, a walk that stops on its stopping
// point, and random inputs that never give NaN nor leave the pose buffer
// unbalanced. The harness does what the node's frame evaluation does around
// the locomotion: it sets the clock, prepares the walk sets and keeps the
// idle graph instance in the context.
#include "soldier_fixture.h"

#include "anim/biped.h"
#include "anim/biped_blend.h"
#include "anim/meta_sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace anim_test {
namespace {

constexpr float kPi = 3.14159265f;

// A walk record of four sources with the windows used throughout (the generated clips plant the left
// foot at phase 0.5, the right at 0) and the cycle distance.
std::string WalkSet(float cycle)
{
    std::string text = "walk {";
    const char* sources[4] = {"walk_f", "walk_b", "walk_f", "walk_f"};
    for (const char* source : sources)
        text += std::string(" ") + source + " " + std::to_string(cycle) + " 0.75 0.25 0.5 0.9 1.05 0 0.4 0.55";
    return text + " }\n";
}

std::string Graph()
{
    std::string sets;
    for (int i = 0; i < 6; ++i)
        sets += WalkSet(1.0f + 0.1f * float(i));
    // The idle: the idle clip over the walk clip's first frame, which stands on both feet.
    return "manim_stream { id \"walk_f\" stream \"walk_f.anim\" }\n"
           "manim_stream { id \"walk_b\" stream \"walk_b.anim\" }\n"
           "manim_stream { id \"idle_clip\" stream \"idle.anim\" }\n"
           "manim_stream { id \"stand\" stream \"walk_f.anim\" frame_range_max 0 }\n"
           "manim_blender { id \"idle\" src \"stand\" 1 src \"idle_clip\" 1 "
           "annotations { \"crouch_low_y\" \"0.5\" \"\" } }\n"
           "manim_biped { id \"biped\" walksrc walk_f\n" +
           sets + "}\n";
}

bool Finite(const CMAnimNodeBiped::t_pose& pose)
{
    for (float v : pose.root_offset)
        if (!std::isfinite(v))
            return false;
    for (const auto& leg : pose.legs) {
        for (float v : leg.foot_tm.m)
            if (!std::isfinite(v))
                return false;
        if (!std::isfinite(leg.toe_pos.x + leg.toe_pos.y + leg.toe_pos.z + leg.knee_dir.x + leg.knee_dir.y +
                           leg.knee_dir.z))
            return false;
    }
    for (int b = 0; b < pose.frame->count; ++b) {
        const CMAnimBonePose& p = pose.frame->poses[b];
        if (!std::isfinite(p.position.x + p.position.y + p.position.z + p.rotation.x + p.rotation.y + p.rotation.z +
                           p.rotation.w))
            return false;
    }
    return true;
}

Matrix44 Yaw(float angle)  // right-handed about +y
{
    Matrix44 m;
    m.SetIdentity();
    m.m[0] = std::cos(angle);
    m.m[2] = std::sin(angle);
    m.m[8] = -std::sin(angle);
    m.m[10] = std::cos(angle);
    return m;
}

class BipedWalkTest : public SoldierGraphTest {
protected:
    void SetUp() override
    {
        SoldierGraphTest::SetUp();
        if (HasFatalFailure())
            return;
        m_server->SetText("walk.manim", Graph());
        m_loaded = m_sequencer->LoadMetaAnimation("walk.manim");
        ASSERT_TRUE(m_loaded);
        m_node = dynamic_cast<CMAnimNodeBiped*>(m_sequencer->FindManimNode(m_loaded, "biped"));
        ASSERT_TRUE(m_node);
        m_idle = m_sequencer->PlayMetaAnimation(m_loaded, m_sequencer->FindManimNode(m_loaded, "idle"), {});
        ASSERT_TRUE(m_idle);
        m_eval.m_bindings = m_loaded->binding_list.data();
        m_eval.m_sequencer = m_sequencer.get();
        m_ctx = std::make_unique<CMAnimBipedCtx>(nullptr);
        m_ctx->m_idle_instance = m_idle;
        m_ctx->m_dt = 1.0f / 30.0f;
        m_ctx->m_time = 0.0f;
        ASSERT_EQ(m_node->SetCurrent(m_sequencer.get(), m_ctx.get()), 1);
    }
    void TearDown() override
    {
        m_ctx.reset();
        if (m_sequencer) {
            if (m_idle)
                m_sequencer->StopMetaAnimation(m_idle);
            if (m_loaded)
                m_sequencer->UnloadMetaAnimation(m_loaded);
        }
        SoldierGraphTest::TearDown();
    }

    // One frame of the locomotion into m_pose (its legs in model space) → UpdateWalkIdle's answer;
    // the pose buffer must be as high afterwards as before.
    int Step(float* weight = nullptr)
    {
        CManimBuffer* buffer = CManimBuffer::GetShared();
        const int32_t top = buffer->GetTop();
        CManimBuffer::t_frame frame;
        EXPECT_TRUE(buffer->AllocFrame(&frame, m_sequencer->GetBoneCount()));
        m_pose = CMAnimNodeBiped::t_pose();
        m_pose.frame = &frame;
        float w = 0.0f;
        const int ok = m_node->UpdateWalkIdle(&m_eval, *m_ctx, m_pose, &w);
        m_finite = Finite(m_pose);
        m_pose.frame = nullptr;
        buffer->PopFrame(frame);
        EXPECT_EQ(buffer->GetTop(), top);
        m_ctx->m_time += m_ctx->m_dt;
        m_eval.m_time = m_ctx->m_time;
        if (weight)
            *weight = w;
        return ok;
    }
    Vec3 WorldToe(int foot) const { return m_ctx->m_world_tm.TransformPoint(m_pose.legs[foot].toe_pos); }

    CMetaAnimSequencer::t_loaded_manim* m_loaded = nullptr;
    CMetaAnimSequencer::t_instance_handle m_idle = nullptr;
    CMAnimNodeBiped* m_node = nullptr;
    CMAnimEvalCtx m_eval;
    std::unique_ptr<CMAnimBipedCtx> m_ctx;
    CMAnimNodeBiped::t_pose m_pose;
    int m_finite = 1;
};

TEST_F(BipedWalkTest, IdleStartsWalkingAboveItsThresholdAtTheMoveDirectionsPhase)
{
    const struct {
        float speed;
        float move_dir;
        int state;
        float phase;  // of the cycle started, when one starts
    } kCases[] = {
        {0.0005f, 1.3f, 2, 0.0f},
        {0.002f, 1.3f, 6, 0.0f},
        {0.002f, 1.2f, 6, 0.5f},
    };
    for (const auto& c : kCases) {
        m_ctx->Reset();
        m_ctx->m_idle_instance = m_idle;
        m_ctx->m_dt = 1.0f / 30.0f;
        ASSERT_EQ(m_node->SetCurrent(m_sequencer.get(), m_ctx.get()), 1);
        ASSERT_EQ(Step(), 1);  // state 0 to idle
        ASSERT_EQ(m_ctx->m_walk_state, 2);
        m_ctx->m_speed = c.speed;
        m_ctx->m_move_dir = c.move_dir;
        ASSERT_EQ(Step(), 1) << c.speed;
        EXPECT_EQ(m_ctx->m_walk_state, c.state) << c.speed;
        if (c.state == 6) {
            EXPECT_EQ(m_ctx->m_trans_start, c.phase) << c.move_dir;
            EXPECT_FLOAT_EQ(m_ctx->m_trans_end - m_ctx->m_trans_start, 0.25f);
        }
        EXPECT_TRUE(m_finite);
    }
}

TEST_F(BipedWalkTest, GaitOneAndAHalfWithStyleTwoBlendsSetsThreeAndFiveEvenly)
{
    m_ctx->m_gait = 1.5f;
    m_ctx->m_weapon_style = 2;
    const CMAnimNodeBiped::t_walk* next = nullptr;
    EXPECT_EQ(m_node->SelectWalkSet(*m_ctx, &next), &m_node->m_walks[3]);
    EXPECT_EQ(next, &m_node->m_walks[5]);
    m_ctx->m_speed = 1.0f;
    m_ctx->m_move_dir = kPi / 2;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Step(), 1);
    // Cycle distances 1.3 and 1.5 (the clips carry no travel of their own, so they stay).
    EXPECT_NEAR(m_ctx->m_step_len, 1.4f, 1e-5f);
    // A walk set beyond the list fails the frame.
    m_ctx->m_gait = 2.0f;
    m_ctx->m_weapon_style = 1;
    m_node->m_walks.resize(5);
    EXPECT_EQ(Step(), 0);
}

TEST_F(BipedWalkTest, CrouchOffsetsComeFromTheIdleAnnotationsAndTheWalkTableBySpeed)
{
    float settings[8];
    m_node->ReadCrouchSettings(m_idle, settings);
    const float expected[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.1f, 50.0f};  // low y from the annotation
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(settings[i], expected[i]) << i;
    ASSERT_EQ(Step(), 1);  // an idle pose to measure the pelvis in
    CMAnimNodeBiped::t_pose pose;
    pose.frame = &m_ctx->m_snapshot_poses;
    Matrix44 pelvis;
    ASSERT_TRUE(m_node->GetAccumulatedNode(BIPED_PELVIS, *pose.frame, &pelvis));
    const float h = pelvis.m[7];
    m_ctx->m_crouch = 0.5f;
    m_node->GetCrouchOffset(*m_ctx, settings, pose);
    EXPECT_NEAR(pose.root_offset[1], -h * 0.25f, 1e-6f);
    EXPECT_NEAR(pose.root_rot[1], 25.0f * kPi / 180.0f, 1e-6f);
    // Rows: speed, height, forward, bend; below the first row the first two extrapolate.
    const float rows[2][4] = {{1.0f, 0.1f, 0.2f, 10.0f}, {3.0f, 0.3f, 0.4f, 30.0f}};
    std::copy(&rows[0][0], &rows[0][0] + 8, &m_node->m_walk_crouch[0][0]);
    m_node->m_walk_crouch_rows = 2;
    const struct {
        float speed;
        float height;
        float bend;
    } kCases[] = {{0.0f, 0.0f, 0.0f}, {2.0f, 0.2f, 20.0f}, {5.0f, 0.3f, 30.0f}};
    for (const auto& c : kCases) {
        pose.root_offset[1] = pose.root_rot[1] = 0.0f;
        m_node->GetWalkCrouchOffset(1.0f, c.speed, pose);
        EXPECT_NEAR(pose.root_offset[1], -h * c.height, 1e-5f) << c.speed;
        EXPECT_NEAR(pose.root_rot[1], c.bend * kPi / 180.0f, 1e-5f) << c.speed;
    }
}

TEST_F(BipedWalkTest, TurnsOnTheSpotStartBeyondThirtyDegreesAndAreCutToAQuarterTurn)
{
    const struct {
        float body_turn;   // the world's heading change, radians
        float turn_angle;  // the turn requested
        bool turns;
        float duration;
        float target;
    } kCases[] = {
        {31.0f * kPi / 180.0f, 0.0f, true, 0.4f, 0.0f},
        {29.0f * kPi / 180.0f, 0.0f, false, 0.0f, 0.0f},
        {0.0f, 2.0f, true, 0.4f * (kPi / 2) / 2.0f, kPi / 2},
    };
    for (const auto& c : kCases) {
        m_ctx->Reset();
        m_ctx->m_idle_instance = m_idle;
        m_ctx->m_dt = 1.0f / 30.0f;
        m_ctx->m_time = 0.0f;
        ASSERT_EQ(m_node->SetCurrent(m_sequencer.get(), m_ctx.get()), 1);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(Step(), 1);  // idle with a snapshot: the reference heading is set
        const Vec3 before = WorldToe(0);
        const float start = m_ctx->m_time;
        m_ctx->m_world_tm = Yaw(c.body_turn);
        m_ctx->m_turn_angle = c.turn_angle;
        ASSERT_EQ(Step(), 1);
        EXPECT_EQ(m_ctx->m_turn_start != -1e9f, c.turns) << c.body_turn;
        // Without a step the feet stay where they stood while the body turns.
        if (!c.turns || c.body_turn == 0.0f) {
            EXPECT_NEAR(Vec3Length(Vec3Sub(WorldToe(0), before)), 0.0f, 2e-2f) << c.body_turn;
        }
        if (c.turns) {
            EXPECT_NEAR(m_ctx->m_turn_end - start, c.duration, 1e-5f);
            const float heading_after = c.turn_angle == 0.0f ? -c.body_turn : 0.0f;  // headings in the keys' sense
            EXPECT_NEAR(m_ctx->m_turn_target, heading_after + c.target, 1e-5f);
        }
    }
}

TEST_F(BipedWalkTest, ALockedFootKeepsItsToeOnTheWorldPointAndLetsGoAtTheRelease)
{
    CMAnimNodeBiped::t_leg posed;
    posed.foot_tm.SetIdentity();
    posed.foot_tm.SetTranslation(Vec3(0.1f, 0.08f, 0.2f));
    posed.toe_pos = Vec3(0.1f, 0.02f, 0.35f);
    const CMAnimNodeBiped::t_foot_window window{0.1f, 0.4f, 0.6f};
    float locked_x = 0.0f, locked_z = 0.0f;
    for (int i = 0; i <= 14; ++i) {
        const float phase = 0.05f * float(i);  // 0 .. 0.7
        m_ctx->m_world_tm.SetIdentity();
        m_ctx->m_world_tm.SetTranslation(Vec3(0.0f, 0.0f, phase));  // the root walks along +z
        CMAnimNodeBiped::t_leg leg = posed;
        m_node->LockFoot(*m_ctx, leg, 0, phase, window);
        const Vec3 toe = m_ctx->m_world_tm.TransformPoint(leg.toe_pos);
        if (phase >= 0.1f - 1e-6f && phase <= 0.4f + 1e-6f) {
            if (phase < 0.1f + 1e-6f) {
                locked_x = toe.x;
                locked_z = toe.z;
            }
            EXPECT_NEAR(toe.z, locked_z, 1e-5f) << phase;
            EXPECT_NEAR(toe.x, locked_x, 1e-5f) << phase;
            EXPECT_NEAR(leg.foot_tm.m[11] - leg.toe_pos.z, posed.foot_tm.m[11] - posed.toe_pos.z, 1e-6f);
        } else if (phase >= 0.6f - 1e-6f || phase < 0.1f - 1e-6f) {
            EXPECT_NEAR(leg.toe_pos.z, posed.toe_pos.z, 1e-6f) << phase;  // free, or faded out
        } else {
            // Releasing: the correction of the first frame past the lift (-0.35 along z), fading linearly.
            EXPECT_NEAR(leg.toe_pos.z - posed.toe_pos.z, -0.35f * (0.6f - phase) / 0.2f, 1e-5f) << phase;
        }
    }
    // A negative time step leaves the leg alone; so does the frame after a restart.
    for (int restart = 0; restart < 2; ++restart) {
        m_ctx->m_locks[0] = CMAnimBipedCtx::t_foot_lock();
        m_ctx->m_locks[0].restart = restart;
        m_ctx->m_dt = restart ? 0.03f : -0.03f;
        CMAnimNodeBiped::t_leg leg = posed;
        m_node->LockFoot(*m_ctx, leg, 0, 0.2f, window);
        EXPECT_EQ(m_ctx->m_locks[0].state, 0) << restart;
        EXPECT_EQ(m_ctx->m_locks[0].restart, 0) << restart;
    }
}

TEST_F(BipedWalkTest, AWalkTowardsAStoppingPointPlansItsStopAndEndsOnTheIdleStance)
{
    const float speed = 1.2f;
    m_ctx->m_speed = speed;
    m_ctx->m_move_dir = kPi / 2;  // forward, +z
    m_ctx->m_stop_dist = 6.0f;
    float z = 0.0f;
    bool planned = false;
    int frames = 0;
    for (; frames < 600 && m_ctx->m_speed > 0.0f; ++frames) {
        ASSERT_EQ(Step(), 1);
        ASSERT_TRUE(m_finite) << frames;
        if (m_ctx->m_stop_progress >= 0.0f) {
            planned = true;
            EXPECT_LE(m_ctx->m_stop_progress, 1.0f) << frames;
        }
        const float walked = m_ctx->m_walk_state == 1 ? speed * m_ctx->m_dt : 0.0f;
        z += walked;
        m_ctx->m_world_tm.SetTranslation(Vec3(0.0f, 0.0f, z));
        m_ctx->m_stop_dist -= walked;
        if (m_ctx->m_stop_dist <= 0.01f) {
            // The last walking frame stands on the idle stance shifted to the stopping point.
            CMAnimNodeBiped::t_pose target;
            ASSERT_EQ(m_node->EvalIdleTarget(*m_ctx, &target), 1);
            for (int foot = 0; foot < 2; ++foot) {
                const Vec3 stance = Vec3Add(target.legs[foot].toe_pos, Vec3(0.0f, 0.0f, m_ctx->m_stop_dist + walked));
                EXPECT_LT(Vec3Length(Vec3Sub(m_pose.legs[foot].toe_pos, stance)), 0.05f) << foot;
            }
            m_ctx->m_speed = 0.0f;
        }
    }
    EXPECT_TRUE(planned);
    EXPECT_EQ(m_ctx->m_stop_clamps, 0);
    // The idle restarts from the last walking pose and cross-fades over the blend time.
    const std::vector<CMAnimBonePose> walked(m_ctx->m_snapshot_poses.poses,
                                             m_ctx->m_snapshot_poses.poses + m_ctx->m_snapshot_poses.count);
    ASSERT_EQ(Step(), 1);
    EXPECT_EQ(m_ctx->m_walk_state, 2);
    EXPECT_NE(m_ctx->m_restart_start, -1e9f);
    int same = 0;
    for (size_t b = 0; b < walked.size(); ++b)
        same += walked[b].rotation.x == m_ctx->m_snapshot_poses.poses[b].rotation.x &&
                walked[b].position.z == m_ctx->m_snapshot_poses.poses[b].position.z;
    EXPECT_EQ(same, int(walked.size()));
    for (int i = 0; i * m_ctx->m_dt < m_ctx->m_blend_time + 0.1f; ++i)
        ASSERT_EQ(Step(), 1);
    EXPECT_EQ(m_ctx->m_restart_start, -1e9f);
}

TEST_F(BipedWalkTest, RandomRequestsNeverGiveNaNNorUnbalanceThePoseBuffer)
{
    std::mt19937 random(93);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int bad = 0;
    for (int frame = 0; frame < 10000; ++frame) {
        if (frame % 20 == 0) {
            m_ctx->m_speed = unit(random) < 0.3f ? 0.0f : 3.0f * unit(random);
            m_ctx->m_move_dir = (unit(random) * 4.0f - 2.0f) * kPi;
            m_ctx->m_gait = 3.5f * unit(random);
            m_ctx->m_crouch = unit(random);
            m_ctx->m_turn_angle = (unit(random) - 0.5f) * 6.0f;
            m_ctx->m_body_twist = (unit(random) - 0.5f);
            m_ctx->m_stop_dist = unit(random) < 0.5f ? -1e9f : 8.0f * unit(random);
            m_ctx->m_flags = unit(random) < 0.3f ? CMAnimBipedCtx::kStopMode : 0u;
            m_ctx->m_restart_walk = unit(random) < 0.1f;
            m_ctx->m_world_tm = Yaw(unit(random) * 2.0f * kPi);
        }
        if (m_ctx->m_stop_dist != -1e9f)
            m_ctx->m_stop_dist = std::max(m_ctx->m_stop_dist - m_ctx->m_speed * m_ctx->m_dt, 0.0f);
        m_ctx->m_dt = unit(random) < 0.02f ? 0.0f : 1.0f / 30.0f;
        ASSERT_EQ(Step(), 1) << frame;
        bad += !m_finite;
    }
    EXPECT_EQ(bad, 0);
    RecordProperty("stop_blend_clamps", m_ctx->m_stop_clamps);
    std::printf("stop blend weights clamped: %d\n", m_ctx->m_stop_clamps);
}

TEST(BipedBlendTest, PhasesMapToClipTimesAndArcsKeepTheirEnds)
{
    CMAnimNodeBiped::t_walk_source src;
    src.phase_q1 = 0.3f;
    src.phase_q3 = 0.9f;
    const struct {
        float phase;
        int mirrored;
        float clip;
    } kCases[] = {
        {0.25f, 0, 0.3f}, {0.5f, 0, 0.6f}, {0.75f, 0, 0.9f}, {0.0f, 0, 1.1f}, {0.25f, 1, 0.9f}, {0.5f, 1, 0.6f},
    };
    for (const auto& c : kCases)
        EXPECT_NEAR(WalkPhaseToClipTime(c.phase, src, c.mirrored), c.clip, 1e-5f) << c.phase << " " << c.mirrored;
    // Equal rotations blend linearly; a quarter turn halves along its arc.
    const Quat q = QuatFromAxisAngle(Vec3(0.0f, 1.0f, 0.0f), 0.7f);
    const Quat same = QuatSlerpShortest(q, q, 0.3f);
    EXPECT_NEAR(same.y, q.y, 1e-6f);
    const Quat half = QuatSlerpShortest(Quat(), QuatFromAxisAngle(Vec3(0.0f, 1.0f, 0.0f), kPi / 2), 0.5f);
    EXPECT_NEAR(half.w, std::cos(kPi / 8), 1e-5f);
    const Vec3 mid = Vec3SlerpWithLength(Vec3(2.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 4.0f), 0.5f);
    EXPECT_NEAR(Vec3Length(mid), 3.0f, 1e-5f);
    EXPECT_NEAR(mid.x, mid.z, 1e-5f);
    const Vec3 parallel = Vec3SlerpWithLength(Vec3(1.0f, 0.0f, 0.0f), Vec3(3.0f, 0.0f, 0.0f), 0.5f);
    EXPECT_EQ(parallel.x, 1.0f);  // parallel vectors keep the first
}

} // namespace
} // namespace anim_test
