// CCustomGame: the rules' time-based effects. Bullet time is a reserve of
// slow motion that the player spends and that refills by itself; it drives
// the client game's "time_scale". The screen plane is one full-screen colour
// layer that fades in, holds and fades out (flashes, damage tints, the dead
// camera's colour). The dead camera fades to its colour and sweeps the pushed
// controller's pitch down. All three are saved with the game.
#include "gameplay/custom_game.h"

#include "game/camera/cam_3rd_person.h"
#include "game/console/gfx2d_printer.h"
#include "gameplay/player/custom_player.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace {

constexpr float kEffectsNoFade = 0.01f;      // fades shorter than this are none
constexpr float kEffectsScaleRate = 1.0f;    // time-scale change per second of game time
constexpr float kEffectsCustomScaleOff = 0.999f;
constexpr float kEffectsDeadPitch = -80.0f;  // degrees
constexpr uint32_t kEffectsStatusColour = 0xFF00FF00u;
constexpr int kEffectsAlphaBlend = 4;        // PushTexOp's alpha blending
// Multiplying by this turns radians into degrees, and dividing turns them back. The dead camera
// calculates in degrees, but its controller works in radians.
constexpr float kEffectsDegrees = 180.0f / std::numbers::pi_v<float>;

// For plain members the offset and size come from the member itself. Members that serialise
// themselves are written out by hand in the table, because their offset has to be that of their
// CSerialCustom base.
#define EFFECTS_MEMBER(name, member, type, flags) \
    {name, 0, CV_MEMBER_OFFSET(member), int32_t(sizeof(member)), type, flags, nullptr}

// The plane's quad colour: the strength's byte over the colour, or in all four bytes for a flash.
uint32_t ScreenPlaneColour(float alpha, uint32_t colour, int flash)
{
    // The clamp keeps the product within one byte, and the cast cuts off the fraction: 0.5 gives
    // 127, or 0x7F. Over colour 0xFF8000 that makes 0x7FFF8000, and as a flash 0x7F7F7F7F. The top
    // byte of the given colour is ignored.
    const uint32_t value = uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    return flash ? value * 0x01010101u : (value << 24) | (colour & 0xFFFFFFu);
}

}  // namespace

void CCustomGame::AttachRulesMembers()
{
    // The flag and the table are static, so all instances of the game share them and they outlive
    // this call.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        EFFECTS_MEMBER("bullet_time", m_bullet_time.timeout, MT_T4, MF_READ | MF_WRITE | MF_SERIALISE),
        EFFECTS_MEMBER("m_use_custom_time_scale", m_use_custom_time_scale, MT_B4, MF_SERIALISE),
        {"m_timers", 0, CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_timers)), int32_t(sizeof(m_timers)), MT_XC,
         MF_SERIALISE, nullptr},
        {"m_counters", 0, CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_counters)), int32_t(sizeof(m_counters)),
         MT_XC, MF_SERIALISE, nullptr},
        {"m_screen_plane_interpolate", 0, CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_screen_plane_interpolate)),
         int32_t(sizeof(m_screen_plane_interpolate)), MT_XC, MF_SERIALISE, nullptr},
        {"m_dead_camera_ctx", 0, CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_dead_camera_ctx)),
         int32_t(sizeof(m_dead_camera_ctx)), MT_XC, MF_SERIALISE, nullptr},
        {"m_bullet_time", 0, CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_bullet_time)),
         int32_t(sizeof(m_bullet_time)), MT_XC, MF_SERIALISE, nullptr},
        EFFECTS_MEMBER("m_music_silence_start", m_music_silence_start, MT_T4, MF_SERIALISE),
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)),
                          "custom game/client game/custom_game");
}

void CCustomGame::ResetRulesState()
{
    // The reserve starts full. Bullet time is then ended through SetBulletTime, which also puts
    // the time scale back to 1 if it was running.
    SetBulletTimeReserve(m_settings.Var(CCustomGameSettings::CGV_BULLET_TIME_MAX_DURATION).AsFloat());
    m_screen_plane_interpolate.active = 0;
    SetBulletTime(0);
    m_use_custom_time_scale = 0;
    RemoveScreenTimers();
    m_dead_camera_ctx.active = 0;
}

// ---- bullet time ----

void CCustomGame::SetBulletTime(int on)
{
    // Both sides are reduced to true or false, so any nonzero value means on. Asking for the
    // current state does nothing, which keeps the sounds from playing again.
    if ((m_bullet_time.active != 0) == (on != 0))
        return;
    // Switching on only sets the flags. UpdateBulletTime then moves the time scale step by step.
    if (on) {
        m_bullet_time.active = 1;
        m_bullet_time.fading_in = 1;
        PlayGameSound("bullet_time_fadein");
        return;
    }
    // Switching off restores normal speed at once. The working scale returns to 1 as well, so the
    // next fade-in starts from normal speed.
    GetClientVar(CV_TIME_SCALE).SetFloat(1.0f);
    m_bullet_time.working_scale = 1.0f;
    m_bullet_time.fading_in = 0;
    m_bullet_time.active = 0;
    PlayGameSound("bullet_time_fadeout");
}

float CCustomGame::GetBulletTimeFraction()
{
    const float maximum = m_settings.Var(CCustomGameSettings::CGV_BULLET_TIME_MAX_DURATION).AsFloat();
    // A maximum of zero or less gives 0 and avoids the division. With 3 seconds left of 12 the
    // result is 0.25.
    return maximum > 0.0f ? m_bullet_time.timeout / maximum : 0.0f;
}

void CCustomGame::SetBulletTimeReserve(float seconds)
{
    const float maximum = m_settings.Var(CCustomGameSettings::CGV_BULLET_TIME_MAX_DURATION).AsFloat();
    // NaN would pass through the clamp unchanged, so it becomes 0 first. The upper bound is kept
    // at 0 or more because std::clamp requires it not to be below the lower one.
    m_bullet_time.timeout = std::clamp(std::isnan(seconds) ? 0.0f : seconds, 0.0f, std::max(maximum, 0.0f));
}

int CCustomGame::IsPlayerBulletTimeEnabled()
{
    auto* player = dynamic_cast<CCustomPlayer*>(GetPlayer());
    return player && player->m_bullet_time_enabled ? 1 : 0;
}

void CCustomGame::OnUIClick()
{
    if (auto* player = dynamic_cast<CCustomPlayer*>(GetPlayer()))
        player->BlockMouseButtons(GetTime());
}

void CCustomGame::SetCustomTimeScale(float scale)
{
    if (scale <= kEffectsCustomScaleOff) {
        // A custom scale takes hold only if bullet time is off. If bullet time was started another
        // way, the custom flag stays 0 and the request is ignored. Once it has taken hold, later
        // calls just update the scale.
        if (!m_bullet_time.active) {
            SetBulletTime(1);
            m_use_custom_time_scale = 1;
        }
        if (m_use_custom_time_scale)
            GetClientVar(CV_TIME_SCALE).SetFloat(scale);
        return;
    }
    // Returning to normal speed ends bullet time whoever started it.
    m_use_custom_time_scale = 0;
    SetBulletTime(0);
}

void CCustomGame::UpdateBulletTime(float, float dt)
{
    const float maximum = m_settings.Var(CCustomGameSettings::CGV_BULLET_TIME_MAX_DURATION).AsFloat();
    if (!m_bullet_time.active) {
        // While bullet time is off, an empty reserve fills in the refresh duration: a maximum of
        // 10 and a refresh of 40 add 0.25 per second. A refresh of zero or less stops the refill.
        const float refresh = m_settings.Var(CCustomGameSettings::CGV_BULLET_TIME_REFRESH_DURATION).AsFloat();
        if (m_bullet_time.timeout < maximum && refresh > 0.0f)
            m_bullet_time.timeout = std::min(m_bullet_time.timeout + maximum / refresh * dt, maximum);
        return;
    }
    if (m_bullet_time.fading_in) {
        const float target = m_settings.Var(CCustomGameSettings::CGV_BULLET_TIME_SCALE).AsFloat();
        const float step = kEffectsScaleRate * dt;
        float& scale = m_bullet_time.working_scale;
        // The scale approaches the target from either side and is cut off there so that it cannot
        // overshoot. Going from 1.0 to 0.3 takes 0.7 seconds of dt.
        scale = scale > target ? std::max(scale - step, target) : std::min(scale + step, target);
        GetClientVar(CV_TIME_SCALE).SetFloat(scale);
    }
    // A player whose bullet time is switched off ends it with a full reserve.
    if (auto* player = dynamic_cast<CCustomPlayer*>(GetPlayer()); player && !player->m_bullet_time_enabled) {
        m_bullet_time.timeout = maximum;
        SetBulletTime(0);
        return;
    }
    // A custom time scale does not spend the reserve.
    if (m_use_custom_time_scale)
        return;
    m_bullet_time.timeout -= dt;
    // The reserve is set to exactly 0 before bullet time ends, so the refill in later updates does
    // not start from a negative value.
    if (m_bullet_time.timeout <= 0.0f) {
        m_bullet_time.timeout = 0.0f;
        SetBulletTime(0);
    }
}

// ---- the screen plane ----

void CCustomGame::StartScreenPlane(uint32_t colour, float max_alpha, float fade_in, float hold, float fade_out,
                                   int flash)
{
    t_screen_plane_interpolate_ctx& plane = m_screen_plane_interpolate;
    // A plane that replaces a running one starts from the strength last drawn, so the screen does
    // not jump. This has to be read before the active flag is set below.
    plane.start_alpha = plane.active ? plane.act_alpha : 0.0f;
    plane.active = 1;
    plane.start_time = GetTime();
    plane.color = colour;
    plane.max_alpha = max_alpha;
    plane.fade_in_time = fade_in;
    plane.hold_time = hold;
    plane.fade_out_time = fade_out;
    plane.flash = flash ? 1 : 0;
    // The phase ends are stored as absolute times. A start at 10 with a fade-in of 0.5, a hold of
    // 2 and a fade-out of 1 gives 10.5, 12.5 and 13.5.
    plane.t1 = plane.start_time + fade_in;
    plane.t2 = plane.t1 + hold;
    plane.t3 = plane.t2 + fade_out;
}

int CCustomGame::IsScreenPlaneActive(int* flash) const
{
    // When no plane is active, the caller's flash variable is left as it was.
    if (!m_screen_plane_interpolate.active)
        return 0;
    if (flash)
        *flash = int(m_screen_plane_interpolate.flash);
    return 1;
}

void CCustomGame::RenderScreenPlane(float time)
{
    t_screen_plane_interpolate_ctx& plane = m_screen_plane_interpolate;
    if (!plane.active || (IsPaused() && !plane.ignore_pause))
        return;
    // Full strength applies during the hold. It also applies after t3 if the fade-out is shorter
    // than kEffectsNoFade: such a plane does not end here and stays up until it is replaced or
    // reset.
    float alpha = plane.max_alpha;
    if (time < plane.t1) {
        const float f = plane.fade_in_time > kEffectsNoFade ? (time - plane.start_time) / plane.fade_in_time : 1.0f;
        // Halfway through a fade-in from 0.4 to 1.0 the strength is 0.7.
        alpha = plane.start_alpha + (plane.max_alpha - plane.start_alpha) * f;
    } else if (time >= plane.t2 && time < plane.t3) {
        const float f = plane.fade_out_time > kEffectsNoFade ? (time - plane.t2) / plane.fade_out_time : 0.0f;
        alpha = (1.0f - f) * plane.max_alpha;
    } else if (time >= plane.t3 && plane.fade_out_time >= kEffectsNoFade) {
        plane.active = 0;
        return;
    }
    // The strength is kept for StartScreenPlane, which begins a replacement plane from it.
    plane.act_alpha = alpha;
    const uint32_t colour = ScreenPlaneColour(alpha, plane.color, int(plane.flash));
    CRendDevice* device = GetRenderDevice();
    // The overlay is preferred, and the device's own 2D layer is used only when there is none.
    // Both draw the same rectangle over the whole virtual screen.
    if (IGFX2DConsole* overlay = GetOverlay2D()) {
        overlay->SetResolution(0, 0);
        if (device)
            device->SetTexture(0, device->GetCachedBitmap(m_white_texture));
        overlay->TexRect(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, CGFX2D::kVirtualWidth, CGFX2D::kVirtualHeight, colour);
        overlay->Commit();
        return;
    }
    CGFX2D* gfx = device ? device->GetGFX2D() : nullptr;
    if (!gfx)
        return;
    gfx->SetResolution(0, 0);
    const int pushed = gfx->PushTexOp(kEffectsAlphaBlend, m_white_texture);
    gfx->TexRect(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, CGFX2D::kVirtualWidth, CGFX2D::kVirtualHeight, colour, 1);
    // The pop is tied to a successful push so that the texture operations stay balanced.
    if (pushed)
        gfx->PopTexOp();
    gfx->Commit();
}

// ---- the dead camera ----

void CCustomGame::BeginDeadCamera(float duration)
{
    m_dead_camera_ctx.start_time = GetTime();
    m_dead_camera_ctx.duration = duration;
    // The sweep starts from where the game's own controller looks (radians there).
    m_dead_camera_ctx.begin_pitch = m_pushed_camera ? m_pushed_camera->GetPitch() * kEffectsDegrees : 0.0f;
    m_dead_camera_ctx.active = 1;
    // With a duration of 4, the colour covers the screen after 1 second, holds until 5 and is gone
    // at 9. The pitch sweep ends at 4, behind the full colour.
    StartScreenPlane(uint32_t(m_settings.Var(CCustomGameSettings::CGV_DEAD_CAMERA_COLOR).AsInt()), 1.0f,
                     duration * 0.25f, duration, duration, 0);
}

void CCustomGame::StopDeadCamera()
{
    // The mode is changed only if the pushed controller is the game's own third-person camera. The
    // screen plane is not stopped here and runs on by its own times.
    if (m_pushed_camera && m_pushed_camera == m_3rd_person_camera.get())
        m_3rd_person_camera->SetMode(1);
    m_dead_camera_ctx.active = 0;
}

void CCustomGame::UpdateDeadCamera(float time)
{
    const t_dead_camera_ctx& dead = m_dead_camera_ctx;
    if (!dead.active)
        return;
    // A duration of 0 is at its end at once.
    const float f = dead.duration > 0.0f ? (time - dead.start_time) / dead.duration : 1.0f;
    // The pitch is worked out from the starting pitch each time, so frame steps add up no error.
    // From 20 degrees, half the duration gives 20 + 0.5 * (-100) = -30.
    const float pitch = dead.begin_pitch + f * (kEffectsDeadPitch - dead.begin_pitch);
    Print(kEffectsStatusColour, "pitch = %.3f, c_time = %.3f, start_time = %.3f, m_dead_camera_ctx.duration = %.3f",
          double(pitch), double(time), double(dead.start_time), double(dead.duration));
    // The pushed controller can be absent, in which case the sweep goes on without being applied.
    if (m_pushed_camera)
        m_pushed_camera->SetPitch(pitch / kEffectsDegrees);
}

#undef EFFECTS_MEMBER
