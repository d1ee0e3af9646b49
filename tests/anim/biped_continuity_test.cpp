// The generated soldier played frame by frame as an owner plays it (the
// sequencer's time set every 1/30 s, the bones read through
// AccessMatrixCache): one frame against the next must show no bone's key
// turning by a large angle and no joint leaping relative to the pelvis. The
// faults it found: legs whose frame flipped when the knee passed through
// straight, hands that leapt when an aim fade ended, an arm frame made of
// rounding noise, and a grenade release point measured without the crouch.
#include "soldier_fixture.h"

#include "support/anim/soldier_owner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace anim_test {
namespace {

constexpr float kFrame = 1.0f / 30.0f;
constexpr float kForward = 1.5707964f;  // the direction of travel straight ahead
constexpr float kRadToDeg = 57.29578f;

// The angle (radians) between the rotations of two matrices.
float TurnBetween(const Matrix44& a, const Matrix44& b)
{
    float trace = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            trace += a.m[4 * r + c] * b.m[4 * r + c];
    return std::acos(std::clamp((trace - 1.0f) / 2.0f, -1.0f, 1.0f));
}

// Every bone of one frame: its position relative to the pelvis and its key (local matrix).
struct t_pose_sample {
    std::vector<Vec3> position;
    std::vector<Matrix44> key;
};

// The largest change of one bone between two frames.
struct t_jump {
    std::string bone;
    float move = 0.0f;  // units relative to the pelvis
    float turn = 0.0f;  // degrees of its key
};

class BipedContinuityTest : public SoldierGraphTest {
protected:
    void SetUp() override
    {
        SoldierGraphTest::SetUp();
        if (HasFatalFailure())
            return;
        ServeMovementGraph();
        m_owner = std::make_unique<CSoldierOwner>(
            m_core.get(), ReadTextFile(CORVANE_DEMO_STAGED "/DATA/MODELS/DEMO/soldier.skeleton"), "movement.manim");
        ASSERT_TRUE(m_owner->IsReady());
        m_owner->Ctx().m_move_dir = kForward;
    }
    void TearDown() override
    {
        m_owner.reset();
        SoldierGraphTest::TearDown();
    }

    t_pose_sample Sample()
    {
        t_pose_sample sample;
        CMetaAnimSequencer& sequencer = m_owner->Sequencer();
        const Vec3 pelvis = m_owner->Model("Bip01 Pelvis")->GetTranslation();
        for (int i = 0; i < sequencer.GetBoneCount(); ++i) {
            const char* name = sequencer.GetBones()[i].name;
            sample.position.push_back(Vec3Sub(m_owner->Model(name)->GetTranslation(), pelvis));
            sample.key.push_back(m_owner->Local(name));
        }
        return sample;
    }
    // The bone that moved most and the one that turned most between the samples.
    t_jump Largest(const t_pose_sample& a, const t_pose_sample& b, bool turn)
    {
        t_jump most;
        for (size_t i = 0; i < a.position.size(); ++i) {
            const float move = Vec3Length(Vec3Sub(a.position[i], b.position[i]));
            const float angle = TurnBetween(a.key[i], b.key[i]) * kRadToDeg;
            if (turn ? angle > most.turn : move > most.move)
                most = {m_owner->Sequencer().GetBones()[i].name, move, angle};
        }
        return most;
    }
    // Plays the frames, calling the script before each; the largest move and turn of every frame.
    void Play(int frames, const std::function<void(int)>& script, std::vector<t_jump>* moves,
              std::vector<t_jump>* turns)
    {
        t_pose_sample last;
        for (int i = 0; i < frames; ++i) {
            script(i);
            m_owner->Frame(kFrame);
            t_pose_sample sample = Sample();
            if (i > 0) {
                moves->push_back(Largest(last, sample, false));
                turns->push_back(Largest(last, sample, true));
            }
            last = std::move(sample);
        }
    }

    std::unique_ptr<CSoldierOwner> m_owner;
};

// The faults one by one, each on the input it was found with: every listed bone stays within the
// limits on every frame of the run (its model matrix or key, and its place relative to the pelvis).
TEST_F(BipedContinuityTest, LegsAimFadesAndStopsStayContinuous)
{
    const struct t_case {
        const char* what;
        int frames;
        std::function<void(CMAnimBipedCtx&, int)> script;
        std::vector<const char*> bones;
        float move, turn;  // units, degrees
    } kCases[] = {
        // Idle, then walking forward: thighs and calves used to turn 180 degrees as a knee passed
        // through straight, twice a step.
        {"walk", 120,
         [](CMAnimBipedCtx& ctx, int i) {
             if (i == 30)
                 ctx.m_speed = 15.0f;
         },
         {"Bip01 L Thigh", "Bip01 L Calf", "Bip01 R Thigh", "Bip01 R Calf"}, 2.5f, 40.0f},
        // Running with a rifle, an aim faded in over 0.5 s and over 1 s: the hands and the gun
        // reference used to leap about 10 units on the fade's last frame.
        {"aim fade 0.5 s", 90,
         [](CMAnimBipedCtx& ctx, int i) {
             if (i == 0)
                 ctx.m_weapon_style = 2, ctx.m_gait = 1.0f, ctx.m_speed = 30.0f;
             if (i == 60)
                 ctx.SetAim(1, Vec3(30.0f, 15.0f, 100.0f), 0.5f);
         },
         {"ref_gun_l", "Bip01 L Hand", "Bip01 R Hand"}, 2.5f, 180.0f},
        {"aim fade 1 s", 100,
         [](CMAnimBipedCtx& ctx, int i) {
             if (i == 0)
                 ctx.m_weapon_style = 2, ctx.m_gait = 1.0f, ctx.m_speed = 30.0f;
             if (i == 60)
                 ctx.SetAim(1, Vec3(30.0f, 15.0f, 100.0f), 1.0f);
         },
         {"ref_gun_l", "Bip01 L Hand", "Bip01 R Hand"}, 2.5f, 180.0f},
    };
    for (const t_case& c : kCases) {
        m_owner = std::make_unique<CSoldierOwner>(
            m_core.get(), ReadTextFile(CORVANE_DEMO_STAGED "/DATA/MODELS/DEMO/soldier.skeleton"), "movement.manim");
        ASSERT_TRUE(m_owner->IsReady());
        CMAnimBipedCtx& ctx = m_owner->Ctx();
        ctx.m_move_dir = kForward;
        std::vector<Vec3> last_at;
        std::vector<Matrix44> last_tm;
        for (int i = 0; i < c.frames; ++i) {
            c.script(ctx, i);
            m_owner->Frame(kFrame);
            const Vec3 pelvis = m_owner->Model("Bip01 Pelvis")->GetTranslation();
            for (size_t b = 0; b < c.bones.size(); ++b) {
                const Matrix44& tm = *m_owner->Model(c.bones[b]);
                const Vec3 at = Vec3Sub(tm.GetTranslation(), pelvis);
                // The first walking frame of the rifle runs starts from no walk: it is left out.
                if (i > 1) {
                    EXPECT_LE(Vec3Length(Vec3Sub(at, last_at[b])), c.move) << c.what << " " << c.bones[b] << " " << i;
                    EXPECT_LE(TurnBetween(tm, last_tm[b]) * kRadToDeg, c.turn) << c.what << " " << c.bones[b] << " " << i;
                }
                if (last_at.size() < c.bones.size())
                    last_at.push_back(at), last_tm.push_back(tm);
                else
                    last_at[b] = at, last_tm[b] = tm;
            }
        }
    }
}

// Walking stopped dead (speed 0, no stopping distance) at phases along a step: the idle's restart
// cross-fade carries the legs over. The calf used to jump about 3.5 units relative to the pelvis when
// the walking knee, bent backwards by the clip, was blended towards the idle's forward knee.
TEST_F(BipedContinuityTest, AnAbruptStopCrossFadesTheLegs)
{
    for (int stop = 60; stop < 82; stop += 2) {
        m_owner = std::make_unique<CSoldierOwner>(
            m_core.get(), ReadTextFile(CORVANE_DEMO_STAGED "/DATA/MODELS/DEMO/soldier.skeleton"), "movement.manim");
        ASSERT_TRUE(m_owner->IsReady());
        CMAnimBipedCtx& ctx = m_owner->Ctx();
        ctx.m_move_dir = kForward;
        std::vector<t_jump> moves, turns;
        Play(stop + 45, [&](int i) {
            if (i == 30)
                ctx.m_speed = 15.0f;
            if (i == stop)
                ctx.m_speed = 0.0f;
        }, &moves, &turns);
        for (size_t i = size_t(stop); i < moves.size(); ++i)
            for (const char* calf : {"Bip01 L Calf", "Bip01 R Calf"})
                if (moves[i].bone == calf) {
                    EXPECT_LT(moves[i].move, 1.5f) << "stop at " << stop << ", frame " << i + 1 << " " << calf;
                }
    }
}

// 600 frames of 1/30 s as an owner plays a soldier carrying a rifle: idle, walk, run, a turn while
// running, an abrupt stop, a turn on the spot, crouching and standing up, aiming on while standing
// and walking and off again, and a grenade throw. The owner eases speed, gait and crouch towards
// what it asks for, as a character's controller does. No bone's key turns more than 40 degrees and
// no joint moves more than 2.5 units relative to the pelvis from one frame to the next, except in the
// frames where an upper-body action blends in or out: an action takes the arms from the pose for
// the first t_in and the last 1 - t_out of its window; the demo's throw has the defaults 0.1 and
// 0.9 over a clip of 0.67 s, two frames each, in which the arms leave the rifle for the thrower's
// (and come back) on purpose.
TEST_F(BipedContinuityTest, ASoldiersSixHundredFramesKeepEveryBoneContinuous)
{
    CMAnimBipedCtx& ctx = m_owner->Ctx();
    ctx.m_weapon_style = 2;
    float gait_goal = 0.0f, speed_goal = 0.0f, crouch_goal = 0.0f;
    const auto toward = [](float& value, float goal, float step) {
        value = value < goal ? std::min(goal, value + step) : std::max(goal, value - step);
    };
    std::vector<int> blending;  // the frames in which an action blends in or out
    std::vector<t_jump> moves, turns;
    Play(600, [&](int i) {
        switch (i) {
        case 30: speed_goal = 15.0f; break;
        case 90: speed_goal = 30.0f, gait_goal = 1.0f; break;
        case 150: m_owner->m_turn_rate = 1.2f; break;
        case 190: m_owner->m_turn_rate = 0.0f, speed_goal = 15.0f, gait_goal = 0.0f; break;
        case 230: speed_goal = ctx.m_speed = 0.0f; break;  // dead stop
        case 270: ctx.m_turn_angle = 1.2f, ctx.m_turn_time = 0.6f; break;
        case 310: crouch_goal = 1.0f; break;
        case 360: crouch_goal = 0.0f; break;
        case 390: ctx.SetAim(1, Vec3(30.0f, 15.0f, 100.0f), 0.5f); break;
        case 420: speed_goal = 15.0f; break;
        case 460: ctx.SetAim(0, Vec3(), 0.5f), speed_goal = 0.0f; break;
        case 500:
            ctx.m_action_request = 2;
            ctx.m_action_start = m_owner->Time() + kFrame;
            ctx.m_action_end = ctx.m_action_start + m_owner->Node().GetActionDuration(2, ctx);
            break;
        default: break;
        }
        toward(ctx.m_gait, gait_goal, 2.0f * kFrame);
        toward(ctx.m_speed, speed_goal, 60.0f * kFrame);
        toward(ctx.m_crouch, crouch_goal, 2.0f * kFrame);
        // The frame about to be played blends an action when the time lies in its blend-in or
        // blend-out; the first frame after its window lets the last of it go.
        const float t = m_owner->Time() + kFrame, start = ctx.m_action_start, end = ctx.m_action_end;
        const CMAnimNodeBiped::t_action* action = m_owner->Node().GetAction(2);
        if (action && i >= 500 && t >= start && t <= end + kFrame) {
            const float d = (t - start) / (end - start);
            if (d < action->t_in || d > action->t_out)
                blending.push_back(i);
        }
    }, &moves, &turns);
    ASSERT_FALSE(blending.empty());
    const auto blends = [&blending](int frame) {
        return std::find(blending.begin(), blending.end(), frame) != blending.end();
    };
    for (size_t k = 0; k < moves.size(); ++k) {
        // moves[k] runs from frame k to frame k + 1: a step into or out of a blending frame.
        const int frame = int(k) + 1;
        if (blends(frame) || blends(frame - 1))
            continue;
        EXPECT_LE(moves[k].move, 2.5f) << "frame " << frame << ": " << moves[k].bone;
        EXPECT_LE(turns[k].turn, 40.0f) << "frame " << frame << ": " << turns[k].bone;
    }
}

} // namespace
} // namespace anim_test
