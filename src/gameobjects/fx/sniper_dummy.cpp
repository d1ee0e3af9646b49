// CSniperDummy: its rays, search and tracking, and its factory.
#include "gameobjects/fx/sniper_dummy.h"

#include "foundation/math/smooth_cd.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/util/noise.h"
#include "gameobjects/object/game_object_factory.h"
#include "scene/graph/scene.h"
#include "scene/subdivision/scene_queries.h"

#include <cmath>

namespace {

// Simulates a sniper's aim with traced rays and shows it as debug lines. While searching, it picks
// a random surface point below it and sways the aim around that point until the player comes into
// view; while tracking, it turns smoothly after the player. SeesPlayer decides both changes of
// state, and needs a valid point of fire, which Search provides first. When the player is lost,
// the last seen position becomes the new point of fire, so the search resumes there.
[[maybe_unused]] const int g_sniper_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CSniperDummy>(game, "sniper_dummy"); });

// Half-open yaw range and closed pitch range of the rays that look for a point of fire.
constexpr float kPofYawEnd = 6.283186f;
// Pitch is measured from straight up, so this range runs from 120 degrees to 180, which is
// straight down: the rays always point below the horizontal.
constexpr float kPofPitchLow = 2.0943954f;
constexpr float kPofPitchHigh = 3.141593f;
// Largest angle between the point of fire and the player that still counts as seen (radians).
constexpr float kSightCone = 30.0f * 3.14159265f / 180.0f;
// Passed to SmoothCD for both angles; a larger value makes the aim lag further behind the player.
constexpr float kSmoothTime = 0.15f;
constexpr uint32_t kSearchColour = 0xFF00FF00u;
constexpr uint32_t kTrackColour = 0xFFFF0000u;

Vec3 SniperOffset(const Vec3& from, const Vec3& to) { return Vec3(to.x - from.x, to.y - from.y, to.z - from.z); }

}  // namespace

// Y is the vertical axis. Pitch 0 points up and pi/2 is level, so yaw 0 with pitch pi/2 gives (1,
// 0, 0).
Vec3 CSniperDummy::DirFromAngles(float yaw, float pitch)
{
    const Vec3 dir(std::cos(yaw) * std::sin(pitch), std::cos(pitch), std::sin(yaw) * std::sin(pitch));
    const float length = Vec3Length(dir);
    return length > 0.0f ? Vec3(dir.x / length, dir.y / length, dir.z / length) : dir;
}

// The inverse of DirFromAngles. Y is clamped because rounding could push it just past 1, where
// acos gives NaN. A zero vector yields yaw 0 and pitch pi/2.
void CSniperDummy::AnglesOf(const Vec3& dir, float* yaw, float* pitch)
{
    Vec3 unit = dir;
    const float length = Vec3Length(dir);
    if (length >= 0.00001f)
        unit = Vec3(dir.x / length, dir.y / length, dir.z / length);
    *yaw = std::atan2(unit.z, unit.x);
    *pitch = std::acos(std::fmax(-1.0f, std::fmin(1.0f, unit.y)));
}

Vec3 CSniperDummy::Position() const { return GetWorldMatrix().GetColumn(3); }

// Returns 1 and writes *hit only when something is struck. Without a scene the answer is 0, the
// same as for a free line.
int CSniperDummy::Trace(const Vec3& from, const Vec3& to, CBaseObject* ignored, Vec3* hit)
{
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    if (!scene)
        return 0;
    t_trace_hit record;
    t_trace_query query;
    query.start = &from;
    query.end = &to;
    query.flags = kTraceFlags;
    query.ignored[0] = ignored;
    query.hits = &record;
    query.capacity = 1;
    if (!scene->TraceLine(query))
        return 0;
    *hit = record.mesh_hit.point;
    return 1;
}

// *point is written before the tests for visibility, so it means a sighting only when the result
// is 1.
int CSniperDummy::SeesPlayer(Vec3* point)
{
    CSceneObject* player = FindSceneObject("player");
    if (!player || !m_pof_valid)
        return 0;
    const Vec3 at = player->GetWorldTM().GetColumn(3);
    *point = Vec3(at.x, at.y + kTargetHeight, at.z);
    const Vec3 from = Position();
    Vec3 blocked;
    // The player is ignored by the ray, so a hit means that something else stands in between.
    if (Trace(from, *point, player, &blocked))
        return 0;
    // The cone is centred on the line to the point of fire, not on the current aim. Track leaves
    // that point unchanged while it follows, so a player who moves more than 30 degrees away from
    // it is lost.
    const Vec3 to_pof = SniperOffset(from, m_pof);
    const Vec3 to_player = SniperOffset(from, *point);
    const float lengths = Vec3Length(to_pof) * Vec3Length(to_player);
    // Written as a negation so that NaN is rejected along with zero length.
    if (!(lengths > 0.0f))
        return 0;
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, Vec3Dot(to_pof, to_player) / lengths));
    return std::acos(cosine) <= kSightCone ? 1 : 0;
}

void CSniperDummy::Aim(uint32_t colour, float duration)
{
    const Vec3 from = Position();
    const Vec3 dir = DirFromAngles(m_yaw, m_pitch);
    const Vec3 far(from.x + dir.x * kRayLength, from.y + dir.y * kRayLength, from.z + dir.z * kRayLength);
    Vec3 end = far;
    if (!Trace(from, far, nullptr, &end))
        end = far;
    if (CGameBase* game = GetGameBase())
        game->AddDebugLine(from, end, colour, duration);
}

// When no try hits anything, the previous point and its valid flag stay as they were.
int CSniperDummy::ChoosePointOfFire()
{
    const Vec3 from = Position();
    for (int i = 0; i < kPofTries; ++i) {
        const float yaw = Uniform(0.0f, kPofYawEnd);
        const float pitch = Uniform(kPofPitchLow, kPofPitchHigh);
        const Vec3 dir = DirFromAngles(yaw, pitch);
        const Vec3 far(from.x + dir.x * kRayLength, from.y + dir.y * kRayLength, from.z + dir.z * kRayLength);
        if (Trace(from, far, nullptr, &m_pof)) {
            m_pof_valid = 1;
            return 1;
        }
    }
    return 0;
}

void CSniperDummy::Search(float time)
{
    if (!m_pof_valid || time - m_pof_time > kPofLifetime) {
        // Without a new point nothing is aimed this frame, and the next update tries again.
        if (!ChoosePointOfFire())
            return;
        TimedLog("Changing POF");
        m_pof_time = time;
    }
    const Vec3 from = Position();
    const Vec3 to_pof = SniperOffset(from, m_pof);
    // The sway narrows with distance: at 20 units it is about 0.785 radians, at 200 about 0.1.
    const float spread = std::atan2(20.0f, Vec3Length(to_pof));
    float yaw = 0.0f, pitch = 0.0f;
    AnglesOf(to_pof, &yaw, &pitch);
    // The added and subtracted halves cancel, so the offset is spread times the noise. Yaw and
    // pitch sample the noise at different places so that they do not move in step.
    m_yaw = yaw + spread * (Noise1D(0.25f * time + 0.75342823f) + 0.5f) - spread / 2.0f;
    m_pitch = pitch + spread * (Noise1D(0.25f * time + 0.33727262f) + 0.5f) - spread / 2.0f;
    Aim(kSearchColour, 0.1f);
    Vec3 seen;
    if (SeesPlayer(&seen)) {
        m_last_seen = seen;
        TimedLog("See target");
        // Tracking starts from rest; speeds left over from an earlier chase would make the aim
        // jump.
        m_yaw_vel = 0.0f;
        m_pitch_vel = 0.0f;
        m_state = STATE_TRACKING;
        m_track_time = time;
    }
}

void CSniperDummy::Track(float time, float step)
{
    Vec3 seen;
    if (!SeesPlayer(&seen)) {
        TimedLog("Target lost");
        // The time is renewed as well, so the search stays around this spot for a full lifetime
        // before it picks another.
        m_pof = m_last_seen;
        m_pof_valid = 1;
        m_pof_time = time;
        m_state = STATE_SEARCHING;
        return;
    }
    m_last_seen = seen;
    float yaw = 0.0f, pitch = 0.0f;
    AnglesOf(SniperOffset(Position(), seen), &yaw, &pitch);
    // SmoothCD takes the stored velocity along with the angle, so it has to persist between
    // frames.
    m_yaw = SmoothCD(m_yaw, yaw, m_yaw_vel, kSmoothTime, step);
    m_pitch = SmoothCD(m_pitch, pitch, m_pitch_vel, kSmoothTime, step);
    Aim(kTrackColour, 0.0f);
}

int CSniperDummy::OnUpdate(float time, float step)
{
    // A change of state made in either call takes effect in the next update.
    if (m_state == STATE_TRACKING)
        Track(time, step);
    else
        Search(time);
    return CGameObject::OnUpdate(time, step);
}
