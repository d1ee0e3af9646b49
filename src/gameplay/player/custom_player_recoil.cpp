// The player's recoil: each shot widens the spread of the next rounds and
// kicks the camera up and sideways; the spread and the upward kick recover
// over the weapon's recover times, and a mouse move during a kick stops both
// kicks where they are.
#include "gameplay/player/custom_player.h"

#include "foundation/math/smooth_cd.h"
#include "game/camera/camera_controller.h"
#include "game/input/input_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kMinSmoothTime = 0.0001f;
constexpr float kSettled = 0.0001f;
// Mouse motion beyond this (either axis, since the last kick) stops the kicks.
constexpr float kMouseKickBreak = 0.0012f;

}  // namespace

void CCustomPlayer::ApplyShotRecoil(float /*time*/)
{
    const npc_items::t_firearm_info weapon = HandWeapon();
    if (!weapon.present || !m_rules || !m_rules->GetGameCamera())
        return;
    const float k = m_rules->GetRecoilFactor();
    const float m = m_view_mode == 2 || m_view_mode == 3 ? weapon.aim_kick_scale : 1.0f;
    if (weapon.spread_kick_enabled) {
        const float least = weapon.spread_per_shot_min * k * m;
        const float grown = m_view_mode == 3 ? 0.0f : m_spread.offset * weapon.spread_per_shot_growth * m;
        const float next = m_spread.active ? std::max(grown, least) : least;
        m_spread.offset = std::min(next, weapon.spread_max * k * m);
        m_spread.smooth_time = weapon.spread_recover_time;
        if (!m_spread.active)
            m_spread.velocity = 0.0f;
        m_spread.active = true;
    }
    if (weapon.pitch_kick_enabled) {
        const float least = weapon.pitch_kick_min * k * m;
        float next = least;
        if (m_pitch_kick.active)
            next = std::max(m_pitch_kick.amount * weapon.pitch_kick_growth * m, least);
        else
            m_pitch_kick.offset = 0.0f;
        m_pitch_kick.amount = std::min(next, weapon.pitch_kick_max * k * m);
        m_pitch_kick.smooth_time = weapon.pitch_kick_recover_time;
        if (!m_pitch_kick.active)
            m_pitch_kick.velocity = 0.0f;
        m_pitch_kick.active = m_pitch_kick.rising = true;
        m_mouse_accum_x = m_mouse_accum_y = 0.0f;
    }
    if (weapon.yaw_kick_enabled) {
        float low = weapon.yaw_kick_min * m, high = weapon.yaw_kick_max * m;
        if (m_yaw_kick.active) {
            low *= weapon.yaw_kick_scale;
            high *= weapon.yaw_kick_scale;
        } else {
            m_yaw_kick.amount = m_yaw_kick.offset = m_yaw_kick.velocity = 0.0f;
        }
        m_yaw_kick.amount += Uniform(low, high);
        m_yaw_kick.smooth_time = weapon.yaw_kick_recover_time;
        m_yaw_kick.active = true;
        m_mouse_accum_x = m_mouse_accum_y = 0.0f;
    }
}

void CCustomPlayer::UpdateRecoil(float /*time*/, float step)
{
    const npc_items::t_firearm_info weapon = HandWeapon();
    if (!weapon.present)
        return;
    const float k = m_rules ? m_rules->GetRecoilFactor() : 1.0f;
    // One step of the spring toward the target; its smoothing time shrinks with every step.
    auto smooth = [step](t_recoil_spring& spring, float value, float target) {
        const float result =
            SmoothCD(value, target, spring.velocity, std::max(spring.smooth_time, kMinSmoothTime), step);
        spring.smooth_time = std::max(spring.smooth_time - step, kMinSmoothTime);
        return result;
    };
    if (m_spread.active) {
        m_spread.offset = smooth(m_spread, m_spread.offset, weapon.spread_base * k);
        if (m_spread.offset <= weapon.spread_base + kSettled)
            m_spread.active = false;
    }
    CCameraController* controller = m_rules ? m_rules->GetCameraController() : nullptr;
    if (m_pitch_kick.active) {
        if (m_pitch_kick.rising) {
            m_pitch_kick.offset = smooth(m_pitch_kick, m_pitch_kick.offset, m_pitch_kick.amount);
            // The kick has risen once it reached its amount (either sign).
            if (std::fabs(m_pitch_kick.amount - m_pitch_kick.offset) <= kSettled)
                m_pitch_kick.rising = false;
        } else {
            m_pitch_kick.amount = smooth(m_pitch_kick, m_pitch_kick.amount, 0.0f);
            m_pitch_kick.offset = m_pitch_kick.amount;
            if (std::fabs(m_pitch_kick.offset) <= kSettled)
                m_pitch_kick.active = false;
        }
        if (controller)
            controller->SetOffsetPitch(m_pitch_kick.offset);
    }
    if (m_yaw_kick.active) {
        m_yaw_kick.offset = smooth(m_yaw_kick, m_yaw_kick.offset, m_yaw_kick.amount);
        if (std::fabs(m_yaw_kick.amount - m_yaw_kick.offset) <= kSettled)
            m_yaw_kick.active = false;
        if (controller)
            controller->SetOffsetYaw(m_yaw_kick.offset);
    }
}

void CCustomPlayer::ResetCameraKick()
{
    CCameraController* controller = m_rules ? m_rules->GetCameraController() : nullptr;
    if (!controller)
        return;
    controller->SetPitch(controller->GetPitch() + controller->GetOffsetPitch());
    controller->SetOffsetPitch(0.0f);
}

void CCustomPlayer::OnMouseMove(const CGameObjectEvent& event)
{
    t_input_event input;
    std::memcpy(&input, event.payload, sizeof(input));
    m_mouse_accum_x += std::fabs(input.GetFloat(0) - input.GetFloat(2));
    m_mouse_accum_y += std::fabs(input.GetFloat(1) - input.GetFloat(3));
    if (m_mouse_accum_x <= kMouseKickBreak && m_mouse_accum_y <= kMouseKickBreak)
        return;
    // The camera stays where the kick put it: the pitch offset goes into the pitch.
    m_pitch_kick.active = m_pitch_kick.rising = m_yaw_kick.active = false;
    m_pitch_kick.offset = m_pitch_kick.amount = 0.0f;
    ResetCameraKick();
}
