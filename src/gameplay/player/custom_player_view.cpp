// The player's view: the four view modes with their script events, the
// weapon's camera settings and walking speed, aiming along the screen centre,
// the sniper view's fields of view and sway, and the crosshair and scope
// drawing over the 2-D layer.
#include "gameplay/player/custom_player.h"

#include "game/camera/camera.h"
#include "game/console/gfx2d_printer.h"
#include "game/base/game_base.h"

#include <algorithm>
#include <cmath>

namespace {

// Switches the player between view modes 0 to 3 and keeps camera, aiming, speed and crosshair in
// line with the mode. SetViewMode is the centre: it raises the script event, stores the mode, sets
// aiming and ends by recomputing the speed. Entering mode 2 saves the camera's fields of view and
// the mouse sensitivity, which ApplyWeaponCameraSettings puts back when no weapon is in hand.
// While a mode lasts, the update methods re-aim along the camera and move the sniper view, and the
// drawing reads the same mode and scope texture.
constexpr float kViewWidth = 1024.0f, kViewHeight = 768.0f;
constexpr uint32_t kViewWhite = 0xFFFFFFFFu;
// Keeps the crosshair parts off the centre: with no spread they still start 5 units away.
constexpr float kCrosshairMargin = 5.0f;
constexpr float kCrosshairLine = 6.0f;
constexpr int kCircleSegments = 24;  // at least 20
constexpr float kViewPi = 3.14159265f;

// The camera's yaw and pitch as SetFromAngles takes them (direction (cos yaw, tan pitch, sin yaw)).
void CameraYawPitch(CCamera* camera, float* yaw, float* pitch)
{
    // Only the ratios of the components matter, so the direction need not have unit length: (0, 1,
    // 1) gives a yaw of pi/2 and a pitch of pi/4.
    const Vec3 d = camera->GetDirection();
    *yaw = std::atan2(d.z, d.x);
    *pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

}  // namespace

void CCustomPlayer::RaisePlayerEvent(EPlayerEvent which)
{
    CScriptObject::t_sfunc& event = m_player_events[which];
    event.Resolve();
    // An event for which no script block was resolved is skipped silently.
    if (event.GetBlock())
        event.pcall(1, {});
}

bool CCustomPlayer::CanEnterViewMode(int32_t mode)
{
    // A dying player may enter no mode at all, not even 0; otherwise only mode 3 has a condition.
    // SetViewMode does not repeat this check.
    if (GetCurrentAction() == kActionDie)
        return false;
    return mode != 3 || CanAim();
}

void CCustomPlayer::SetViewMode(int32_t mode)
{
    if (mode < 0 || mode > 3)
        return;
    // Cleared for every valid mode, so a scope from an earlier mode 3 is not kept; only a
    // successful entry into mode 3 sets it again.
    m_act_mode.sniper_texture = 0;
    const npc_items::t_firearm_info weapon = HandWeapon();
    if (mode <= 1) {
        // For modes 0 to 2 the event comes before the mode is stored, so its script still runs
        // under the old mode; in mode 3 it comes after.
        RaisePlayerEvent(mode == 0 ? PE_NORMAL_MODE : PE_NORMAL_MODE_NONINTERPOLATING);
        m_view_mode = mode;
        // Aiming survives the return to a normal view while a shot is running or when the weapon
        // keeps its aim.
        if (GetCurrentAction() != kActionShoot && !weapon.keep_aim)
            SetAiming(Now(), false);
    } else if (mode == 2) {
        RaisePlayerEvent(PE_SHOULDER_MODE);
        m_view_mode = 2;
        // Sensitivity and fields of view must be saved before ApplyWeaponCameraSettings overwrites
        // them, or there would be nothing to go back to.
        if (m_rules)
            m_rules->GetMouseSensitivity(&m_act_mode.cached_mouse_sensitivity_x,
                                         &m_act_mode.cached_mouse_sensitivity_y);
        if (CCamera* camera = m_rules ? m_rules->GetGameCamera() : nullptr) {
            m_act_mode.cached_fovx = camera->GetFovX();
            m_act_mode.cached_fovy = camera->GetFovY();
        }
        ApplyWeaponCameraSettings();
        if (weapon.present)
            SetAiming(Now(), true);
    } else {
        const TexHandle scope = weapon.present && m_rules ? m_rules->GetSniperScopeTexture(weapon.sniper_texture) : 0;
        // Without a weapon, rules or texture the method stops here: the view mode stays as it was,
        // no event is raised and the speed is not recomputed.
        if (!scope) {
            Error("Cannot load texture for sniper mode");
            return;
        }
        m_act_mode.sniper_texture = scope;
        // UpdateSniperView subtracts the last sway from the camera, so a value left from an
        // earlier sniper view would jerk the first frame.
        m_act_mode.sniper_noise_pitch = m_act_mode.sniper_noise_yaw = 0.0f;
        m_view_mode = 3;
        RaisePlayerEvent(PE_SNIPER_MODE);
        SetAiming(Now(), true);
    }
    // Reads the mode just stored, so it has to come last.
    UpdateVelocity();
}

void CCustomPlayer::ApplyWeaponCameraSettings()
{
    if (!m_rules)
        return;
    CCamera* camera = m_rules->GetGameCamera();
    const npc_items::t_firearm_info weapon = HandWeapon();
    if (weapon.present) {
        m_rules->SetMouseSensitivity(weapon.aim_mouse_sensitivity_x, weapon.aim_mouse_sensitivity_y);
        // A weapon without a scope changes the mouse sensitivity only and leaves the fields of
        // view alone.
        if (weapon.scoped && camera) {
            camera->SetFovX(weapon.aim_fovx);
            camera->SetFovY(weapon.aim_fovy);
        }
        return;
    }
    m_rules->SetMouseSensitivity(m_act_mode.cached_mouse_sensitivity_x, m_act_mode.cached_mouse_sensitivity_y);
    if (camera) {
        camera->SetFovX(m_act_mode.cached_fovx);
        camera->SetFovY(m_act_mode.cached_fovy);
    }
}

void CCustomPlayer::UpdateVelocity()
{
    const npc_items::t_firearm_info weapon = HandWeapon();
    const bool zoomed = m_view_mode == 2 || m_view_mode == 3;
    const float base = zoomed ? m_player_globals[PG_VELOCITY_ZOOM_MODE].AsFloat() : m_default_velocity;
    // The weapon scales the base speed of the mode: a base of 100 with a factor of 0.8 gives 80,
    // and empty hands leave 100.
    SetVelocity(base * (weapon.present ? weapon.speed_factor : 1.0f));
}

// ---- aiming ----

void CCustomPlayer::SetAiming(float time, bool on)
{
    if (!on) {
        ChangeAimAt(0, nullptr, nullptr, kAimOffBlend);
        SetShootStance(0, kAimOffBlend);
        m_aiming = 0;
        return;
    }
    CCamera* camera = m_rules ? m_rules->GetGameCamera() : nullptr;
    // Without a camera there is no point to aim at, but the shooting stance and the aiming flag
    // are still switched on.
    if (camera) {
        // The screen centre un-projects onto the camera's forward axis.
        const Vec3 origin = camera->GetPosition();
        const Vec3 direction = camera->GetDirection();
        const Vec3 target(origin.x + direction.x * kAimDistance, origin.y + direction.y * kAimDistance,
                          origin.z + direction.z * kAimDistance);
        ChangeAimAt(1, nullptr, &target, kAimOnBlend);
    }
    SetShootStance(1, kAimOnBlend);
    m_aiming = 1;
    // Marks when the blend into the aim is over; switching aiming off leaves this time untouched.
    m_aim_until = time + kAimOnBlend;
}

void CCustomPlayer::UpdateAiming(float, float)
{
    CCamera* camera = m_aiming && m_rules ? m_rules->GetGameCamera() : nullptr;
    if (!camera)
        return;
    const Vec3 origin = camera->GetPosition();
    const Vec3 direction = camera->GetDirection();
    // Moves only the target of an aim that SetAiming started, so the weapon follows the camera
    // without a new blend.
    SetAimAtTarget(nullptr, Vec3(origin.x + direction.x * kAimDistance, origin.y + direction.y * kAimDistance,
                                 origin.z + direction.z * kAimDistance));
}

void CCustomPlayer::UpdateSniperView(float time)
{
    CCamera* camera = m_view_mode == 3 && m_rules ? m_rules->GetGameCamera() : nullptr;
    const npc_items::t_firearm_info weapon = camera ? HandWeapon() : npc_items::t_firearm_info();
    if (!weapon.present)
        return;
    // Zoom 1 gives the zoomed field of view and 0 the widest. With 10 and 40 degrees, a zoom of
    // 0.75 leaves 0.25 of the range: 10 + 30 * 0.25 = 17.5.
    const float wide = 1.0f - m_act_mode.sniper_zoom;
    auto between = [wide](float zoomed, float widest) {
        // The bounds are sorted because std::clamp needs the lower one first; a zoom outside 0 to
        // 1 then stops at the nearer end.
        return std::clamp(zoomed + (widest - zoomed) * wide, std::min(zoomed, widest), std::max(zoomed, widest));
    };
    camera->SetFovX(between(weapon.sniper_fovx_zoomed, weapon.sniper_fovx_wide));
    camera->SetFovY(between(weapon.sniper_fovy_zoomed, weapon.sniper_fovy_wide));
    float yaw = 0.0f, pitch = 0.0f;
    CameraYawPitch(camera, &yaw, &pitch);
    // Last frame's sway is taken out before the new one goes in, so it never adds up and the
    // player's own turning remains. With 0.010 before and 0.015 now, the camera moves by 0.005.
    pitch -= m_act_mode.sniper_noise_pitch;
    yaw -= m_act_mode.sniper_noise_yaw;
    m_act_mode.sniper_noise_pitch = weapon.sway_pitch_amp * std::sin(weapon.sway_pitch_freq * time);
    m_act_mode.sniper_noise_yaw = weapon.sway_yaw_amp * std::sin(weapon.sway_yaw_freq * time);
    camera->SetFromAngles(camera->GetPosition(), yaw + m_act_mode.sniper_noise_yaw,
                          pitch + m_act_mode.sniper_noise_pitch, camera->GetRoll());
}

// ---- drawing ----

void CCustomPlayer::DrawCrosshair(IGFX2DConsole* layer)
{
    if (!layer || !HasControl() || !m_rules || !m_rules->IsHudVisible())
        return;
    // During a reload the scope is not drawn, and the ordinary crosshair below appears instead.
    if (m_view_mode == 3 && m_act_mode.sniper_texture && GetCurrentAction() != kActionReload) {
        m_rules->SetDrawTexture(m_act_mode.sniper_texture);
        layer->TexRect(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kViewWidth, kViewHeight, kViewWhite);
        return;
    }
    // The plain rectangles take their colour from the white texture, so it must be set before the
    // parts are drawn.
    m_rules->SetDrawTexture(m_white_texture);
    DrawCrosshairParts(layer, HandWeapon());
}

void CCustomPlayer::DrawCrosshairParts(IGFX2DConsole* layer, const npc_items::t_firearm_info& weapon)
{
    const float cx = kViewWidth * 0.5f, cy = kViewHeight * 0.5f;
    const bool* flags = weapon.crosshair_flags;
    const bool none = !flags[0] && !flags[1] && !flags[2] && !flags[3];
    // The centre dot is also the fallback for empty hands and for a weapon with no crosshair flag
    // set.
    if (!weapon.present || flags[0] || none)
        layer->Rect(cx - 0.5f, cy - 0.5f, 1.0f, 1.0f, kViewWhite);
    if (!weapon.present)
        return;
    // The spread's share of the horizontal field of view, in virtual units, plus the margin.
    CCamera* camera = m_rules->GetGameCamera();
    // Dividing by 360 turns the full angle in degrees into half of it in radians: 90 degrees gives
    // pi/4.
    const float half_fov = (camera ? camera->GetFovX() : 45.0f) * kViewPi / 360.0f;
    // The clamp keeps the spread below pi/2, where the tangent runs away, and the lower limit of
    // 0.01 avoids a division by zero.
    const float reach = std::tan(std::clamp(weapon.spread_base, 0.0f, 1.5f)) / std::max(std::tan(half_fov), 0.01f);
    // With a spread of 0.1 and a field of view of 90 degrees, reach is about 0.1, so the parts
    // start about 0.1 * 512 + 5 = 56 units from the centre.
    const float distance = reach * cx + kCrosshairMargin;
    if (flags[1]) {
        // The upper and left lines also subtract their own length, because a rectangle grows right
        // and down from its corner.
        layer->Rect(cx - 0.5f, cy - distance - kCrosshairLine, 1.0f, kCrosshairLine, kViewWhite);
        layer->Rect(cx - 0.5f, cy + distance, 1.0f, kCrosshairLine, kViewWhite);
        layer->Rect(cx - distance - kCrosshairLine, cy - 0.5f, kCrosshairLine, 1.0f, kViewWhite);
        layer->Rect(cx + distance, cy - 0.5f, kCrosshairLine, 1.0f, kViewWhite);
    }
    if (flags[2] || flags[3]) {
        // Both flags draw the same ring of dots, 15 degrees apart; flag 2 wins when both are set
        // and gives the smaller dots.
        const float dot = flags[2] ? 1.0f : 2.0f;
        for (int i = 0; i < kCircleSegments; ++i) {
            const float angle = 2.0f * kViewPi * float(i) / float(kCircleSegments);
            layer->Rect(cx + distance * std::cos(angle) - dot * 0.5f, cy + distance * std::sin(angle) - dot * 0.5f,
                        dot, dot, kViewWhite);
        }
    }
}
