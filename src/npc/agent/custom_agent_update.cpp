// The NPC's frame update: the jittered AI step (senses, command-list action,
// machine, sniper aim, emotions, approach test, automatic comment), the
// per-frame aim, look-at, facing and stance, and the agent's own update.
#include "npc/agent/custom_agent.h"

#include "foundation/math/smooth_cd.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/util/noise.h"
#include "gameobjects/game_utils.h"
#include "npc/agent/running_task.h"
#include "npc/ai/ai_task_data.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
// Emotions at or below this are calm.
constexpr float kEmotionFloor = 0.01f;
// The approach test's and the automatic comment's intervals (0.33 s and 1 s, spread 10 %).
constexpr float kApproachStepMin = 0.297f;
constexpr float kApproachStepMax = 0.363f;
constexpr float kCommentStepMin = 0.9f;
constexpr float kCommentStepMax = 1.1f;
// The player's view cone half angle of the approach test.
constexpr float kApproachViewHalfAngle = 0.5f;
// m_approaching_state climbs from 0 (waiting) through 1 (the approach event was raised) to this
// value, and UpdateApproach never lowers it. Once it is reached, the test returns early.
constexpr int32_t kApproachFinal = 2;
constexpr int32_t kModeDeath = 5;
// The sniper's random offset covers this many units at the target.
constexpr float kSniperNoiseSpan = 5.0f;
// Radians, about 0.29 degrees, which is roughly half a unit of miss at a distance of 100 units.
// Yaw and pitch must each be within it.
constexpr float kSniperSettledAngle = 0.005f;
constexpr float kSniperMinStep = 0.0001f;
constexpr float kSniperMaxStep = 10.0f;
constexpr uint32_t kLineOfFireColour = 0xFFFF0000u;
constexpr int32_t kUpdTaskFire = 5;
constexpr int32_t kUpdTaskReload = 6;
constexpr int32_t kUpdTaskSniper = 7;

// The angle moved by 2π toward the desired one when they lie π or more apart.
float UnwrapToward(float angle, float desired)
{
    // Only one full turn is applied, so both angles are expected to lie within about a turn of
    // each other. With angle 3.0 and desired -3.0 the gap is 6.0, so angle becomes about -3.28 and
    // the gap shrinks to 0.28. The result may therefore lie outside -π to π.
    if (std::fabs(angle - desired) >= kPi)
        angle += angle >= 0.0f ? -2.0f * kPi : 2.0f * kPi;
    return angle;
}

}  // namespace

int CCustomAgent::OnUpdate(float time, float step)
{
    static CPerfMonitor whole("CCustomAgent_OnUpdate", "AI");
    static CPerfMonitor inner("CCustomAgent_OnUpdate_Inner", "AI");
    CPerfSample sample(whole);
    if (m_custom_object->IsActivated()) {
        if (time >= m_next_ai_time) {
            // The cap keeps the first step after a long pause, or after a spell of not being
            // activated, from handing the custom object one huge time step.
            const float ai_step = std::min(time - m_last_ai_time, kAIStepMin);
            m_last_ai_time = time;
            // Counted from the present time and not from the missed deadline, so a late step is
            // not made up for by extra ones. The random interval also keeps NPCs that started
            // together from thinking in the same frame for long.
            m_next_ai_time = time + Uniform(kAIStepMin, kAIStepMax);
            CPerfSample inner_sample(inner);
            m_custom_object->OnUpdate(time, ai_step);
            // The request is carried out after the custom object's update and cleared before the
            // machine runs. A request the machine makes in its own update therefore survives until
            // the next AI step.
            if (m_scheduled_cmd_seq_action == 1) {
                PauseCmdList(1);
                m_command_state = 3;
            } else if (m_scheduled_cmd_seq_action == 2) {
                ResetCmdList();
                m_command_state = 0;
            }
            m_scheduled_cmd_seq_action = 0;
            I_AI_FSM->Update(time, step, false);
            // At zero health the aim, emotion and approach steps stop. The automatic comment stays
            // outside this test and checks the behaviour mode for itself.
            if (m_custom_object->GetHealth() > 0.0f) {
                Vec3 muzzle, direction;
                const bool draw = m_tuning[T_SNIPER_DRAW_LOF].IsNonZero() != 0;
                if (m_sniper.active) {
                    // UpdateSniperAim must stay the left operand: it has to run even when nothing
                    // is drawn, and it fills the muzzle that the line starts from.
                    if (UpdateSniperAim(time, step, &muzzle) && draw)
                        DrawLineOfFire(time, muzzle);
                } else if (draw && m_tuning[T_USE_SNIPER_MODE].IsNonZero() &&
                           GetMuzzlePosDir(E_CBA_HAND_RIGHT, &muzzle, &direction, 0)) {
                    DrawLineOfFire(time, muzzle);
                }
                UpdateEmotions(time);
                UpdateApproach(time);
            }
            UpdateAutomaticComment(time);
        }
        UpdateAim(time);
        UpdateLookAt(time);
        UpdateFacing(time);
        UpdateStance(time);
    }
    CAgent::OnUpdate(time, step);
    return 1;
}

// Lowers fear and surprise in a straight line over the time since the previous call, so the result
// does not depend on how often it is called. With fear 0.5, a fall of 0.1 a second and 0.3 s
// elapsed, 0.47 is stored.
void CCustomAgent::UpdateEmotions(float now)
{
    const float elapsed = now - m_last_emotion_update_time;
    m_last_emotion_update_time = now;
    const ETuning emotions[2][2] = {{T_EMOTION_FEAR, T_EMOTION_FEAR_FALL},
                                    {T_EMOTION_SURPRISE, T_EMOTION_SURPRISE_FALL}};
    for (const auto& emotion : emotions) {
        float value = m_tuning[emotion[0]].AsFloat();
        // Written as a negation so that a NaN is skipped as well as a calm emotion. Neither is
        // written back.
        if (!(value > 0.0f))
            continue;
        value -= m_tuning[emotion[1]].AsFloat() * elapsed;
        m_tuning[emotion[0]].SetFloat(value <= kEmotionFloor ? 0.0f : value);
    }
}

// Raises one event when the player comes near and another when that ends. If the look tuning is
// set, "near" also demands that the player has this NPC in view, so turning away finishes the
// approach just as walking off does.
void CCustomAgent::UpdateApproach(float now)
{
    if (!(now > m_approaching_test_time))
        return;
    // Added to the previous test time, so a long pause tests on every step until it catches up.
    m_approaching_test_time += Uniform(kApproachStepMin, kApproachStepMax);
    // Checked after the test time has moved on, so the schedule keeps pace while the flag is off
    // and no backlog of tests waits for it to be set.
    if (!m_tuning[T_APPROACHING_FLAG].IsNonZero() || m_approaching_state >= kApproachFinal)
        return;
    CCustomAISceneIface* scene = GetAIScene();
    CGameObject* player = scene ? scene->GetPlayer() : nullptr;
    CSceneObject* own = GetSceneObj();
    if (!player || !own)
        return;
    const Vec3 here = GetWorldMatrix().GetTranslation();
    const Vec3 there = player->GetWorldMatrix().GetTranslation();
    const bool near = Vec3Length(Vec3Sub(there, here)) <= m_tuning[T_APPROACHING_DIST].AsFloat();
    // A lambda, so that the view cone and line of sight tests run only when distance and tuning
    // make them matter. The line of sight is tried last, after the cone has passed.
    auto seen_by_player = [&] {
        CCustomObjectIface* eyes = player->GetCustomObject();
        float seen = 0.0f;
        return eyes && eyes->TestIsInFovX(0, own, nullptr, kApproachViewHalfAngle, &seen) &&
               eyes->TestLineOfSight_D(0, player->GetSceneObj(), there, own, here);
    };
    const bool look = m_tuning[T_APPROACHING_TEST_PLAYERS_LOOK].IsNonZero() != 0;
    if (m_approaching_state == 0) {
        if (!near || (look && !seen_by_player()))
            return;
        m_events[EV_ON_APPROACH_PLAYER].pcall(1, {});
        // The state changes after the handler returns, so a handler still sees the old state, and
        // anything it wrote there would be overwritten.
        m_approaching_state = 1;
        return;
    }
    if (near && (!look || seen_by_player()))
        return;
    m_events[EV_ON_APPROACH_PLAYER_FINISHED].pcall(1, {});
    m_approaching_state = kApproachFinal;
}

void CCustomAgent::UpdateAutomaticComment(float now)
{
    if (!(now > m_automatic_comment_time))
        return;
    // The time moves on even in death mode, where no comment is raised. As it is added to the old
    // deadline, a long pause is followed by one comment on each call until the deadline passes the
    // present.
    m_automatic_comment_time += Uniform(kCommentStepMin, kCommentStepMax);
    if (m_behaviour_mode != kModeDeath)
        RaiseCustomComment(now, m_behaviour_mode, "");
}

// Sets the state that UpdateSniperAim then advances: the angles begin at the start point and later
// move toward aim_point. Without a muzzle it returns before touching m_sniper, so an aim already
// in progress carries on unchanged.
void CCustomAgent::StartSniperAim(float now, const Vec3& start, const Vec3& aim, bool random_offset,
                                  const Vec3& noise_target)
{
    Vec3 muzzle, direction;
    if (!GetMuzzlePosDir(E_CBA_HAND_RIGHT, &muzzle, &direction, 0))
        return;
    m_sniper.line_end = Vec3();
    m_sniper.settled = false;
    m_sniper.yaw_velocity = 0.0f;
    m_sniper.pitch_velocity = 0.0f;
    DirToAngles(Vec3Sub(start, muzzle), &m_sniper.yaw, &m_sniper.pitch);
    if (random_offset) {
        const Vec3 to_target = Vec3Sub(noise_target, muzzle);
        // The span is an angle, so the offset covers about the same width at any long range. At
        // 100 units it is atan(5 / 100), about 0.05 radians.
        const float span = std::atan2(kSniperNoiseSpan, Vec3Length(to_target));
        float yaw = 0.0f, pitch = 0.0f;
        DirToAngles(to_target, &yaw, &pitch);
        // The terms reduce to noise times span: noise 0.2 with span 0.05 turns the yaw by 0.01.
        // The differing constants sample the noise at separate places, so yaw and pitch do not
        // shift in step.
        yaw += -span / 2.0f + (Noise1D(0.25f * now + 0.75342823f) + 0.5f) * span;
        pitch += -span / 2.0f + (Noise1D(0.25f * now + 0.33727262f) + 0.5f) * span;
        Vec3 noisy;
        AnglesToDir(yaw, pitch, &noisy);
        TraceRay(muzzle, noisy, &m_sniper.aim_point);
    } else {
        m_sniper.aim_point = aim;
    }
    m_sniper.smooth_time = Uniform(m_tuning[T_SNIPER_SMOOTH_TIME_WAYPOINT_MIN].AsFloat(),
                                   m_tuning[T_SNIPER_SMOOTH_TIME_WAYPOINT_MAX].AsFloat());
    m_sniper.active = true;
}

// Moves the aim one step and leaves the traced end in line_end for DrawLineOfFire. On a missing
// muzzle it returns false with settled already cleared, so an old settled result cannot linger.
bool CCustomAgent::UpdateSniperAim(float /*now*/, float dt, Vec3* muzzle)
{
    m_sniper.settled = false;
    dt = std::clamp(dt, kSniperMinStep, kSniperMaxStep);
    Vec3 muzzle_dir;
    if (!GetMuzzlePosDir(E_CBA_HAND_RIGHT, muzzle, &muzzle_dir, 0))
        return false;
    Vec3 aim;
    // When there is no aim target, the point from StartSniperAim or from an earlier update stays
    // in use.
    if (GetAimTargetWorldCoords(&aim))
        m_sniper.aim_point = aim;
    float desired_yaw = 0.0f, desired_pitch = 0.0f;
    DirToAngles(Vec3Sub(m_sniper.aim_point, *muzzle), &desired_yaw, &desired_pitch);
    // Against an opponent that is an agent the angles snap to the target at once. Otherwise they
    // glide there over smooth_time.
    if (dynamic_cast<CAgent*>(m_opponent.GetAgent())) {
        m_sniper.yaw = desired_yaw;
        m_sniper.pitch = desired_pitch;
    } else {
        // Must come before the smoothing, which knows nothing of angles wrapping and would
        // otherwise swing the aim the long way round.
        m_sniper.yaw = UnwrapToward(m_sniper.yaw, desired_yaw);
        m_sniper.pitch = UnwrapToward(m_sniper.pitch, desired_pitch);
        m_sniper.yaw = SmoothCD(m_sniper.yaw, desired_yaw, m_sniper.yaw_velocity, m_sniper.smooth_time, dt);
        m_sniper.pitch = SmoothCD(m_sniper.pitch, desired_pitch, m_sniper.pitch_velocity, m_sniper.smooth_time, dt);
    }
    Vec3 direction;
    AnglesToDir(m_sniper.yaw, m_sniper.pitch, &direction);
    TraceRay(*muzzle, direction, &m_sniper.line_end);
    // The rules' trace names no hit object: the aim counts as settled once the angles agree.
    m_sniper.settled = std::fabs(m_sniper.yaw - desired_yaw) <= kSniperSettledAngle &&
                       std::fabs(m_sniper.pitch - desired_pitch) <= kSniperSettledAngle;
    return true;
}

void CCustomAgent::DrawLineOfFire(float /*now*/, const Vec3& from)
{
    // No line is drawn during a reload, nor without a fire task that can be broken off. The
    // sniper's line ends where its smoothed aim was traced; other fire uses the task's own aim
    // point.
    if (AgentRunningTask(I_AI_FSM, kUpdTaskReload))
        return;
    auto* fire = AgentRunningTask<CCA_AI_Task_Fire>(I_AI_FSM, kUpdTaskFire);
    if (!fire || !fire->CanBreakOff())
        return;
    Vec3 to;
    if (AgentRunningTask(I_AI_FSM, kUpdTaskSniper))
        to = m_sniper.line_end;
    else
        fire->GetAimPoint(&to);
    DebugLine(GetGameBase(), from, to, kLineOfFireColour);
}
