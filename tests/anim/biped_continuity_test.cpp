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
    float move = 0.0f;  // metres relative to the pelvis
    float turn = 0.0f;  // degrees of its key
};

class BipedContinuityTest : public SoldierGraphTest {
protected:
    void SetUp() override
    {
        SoldierGraphTest::SetUp();
        if (HasFatalFailure())
            return;
        m_server->SetText("movement.manim",
                          ReadTextFile(CORVANE_DEMO_STAGED "/DATA/MANIMATIONS/MOVEMENTEXT/biped_movement_ext_16.manim"));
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

TEST_F(BipedContinuityTest, Probe)
{
    for (int stop = 60; stop < 82; stop += 1) {
        m_owner = std::make_unique<CSoldierOwner>(
            m_core.get(), ReadTextFile(CORVANE_DEMO_STAGED "/DATA/MODELS/DEMO/soldier.skeleton"), "movement.manim");
        CMAnimBipedCtx& ctx = m_owner->Ctx();
        ctx.m_move_dir = kForward;
        std::vector<t_jump> moves, turns;
        Play(stop + 40, [&](int i) {
            if (i == 30) ctx.m_speed = 1.5f;
            if (i == stop) ctx.m_speed = 0.0f;
        }, &moves, &turns);
        float worst = 0; std::string bone; int at = 0;
        for (size_t i = stop - 1; i < moves.size(); ++i)
            if (moves[i].move > worst) { worst = moves[i].move; bone = moves[i].bone; at = int(i) + 1; }
        printf("stop %d worst %s %.3f at %d\n", stop, bone.c_str(), worst, at);
    }
}

} // namespace
} // namespace anim_test
