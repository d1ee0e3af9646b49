// The agent's final move of every sub-step: the clipped slide against the walls its sensor body
// touches, the ground under it (or the fall), the turn toward its direction of travel and the
// smoothed slope that slows it on inclines.
#include "quorv/agent/quorv_agent.h"

#include "collide/fast_math.h"
#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/shape/quorv_convert_record.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "quorv/trace/quorv_ray_cast.h"

#include <cmath>

namespace {

constexpr const char* kAgentClipSource = "plugins/core_physics/quorv/agent/quorv_agent_interface";
// Compared with squared lengths, so a speed or direction below about 0.003 counts as zero.
constexpr float kClipTiny = 1e-5f;
// Marks a downward cast that has hit nothing yet; GroundHeight takes a best value still at this
// mark as a fall.
constexpr float kNoGround = 2e21f;
// A post (an ellipsoid) stands in as a wall this much wider than its radius, as far in front.
constexpr float kPostMargin = 3.0f;

// The other body's primitive record of a cached primitive pair of the sensor's half `pair`.
const int32_t* OtherRecord(const CQuorvColCache& cache, int32_t pair, int32_t item)
{
    // The pair is stored with two halves, and the primitives are listed in the order of the first
    // half. When the sensor's half is that first one, the other body's record is the second entry,
    // and the reverse otherwise.
    const CQuorvColCache::t_prim_pair& prims = cache.PrimPair(item);
    return cache.FirstHalf(pair) == pair ? prims.second : prims.first;
}

// The first int32 of a record is its code; the floats follow it.
const float* RecordFloats(const int32_t* record) { return reinterpret_cast<const float*>(record + 1); }

} // namespace

// Plain function with a void pointer so that the slide can ask for ground without knowing the
// class. The pointer must be the agent itself, as FinalMove passes it.
float CQuorvInterface_Agent::AgentGroundAt(void* agent, float x, float z)
{
    return static_cast<CQuorvInterface_Agent*>(agent)->GroundHeight(x, z);
}

int CQuorvInterface_Agent::FinalMove(const Vec3& desired, float dt)
{
    // The slide may call GroundHeight at several points of one move; clearing this here lets the
    // fall speed drop once per FinalMove.
    m_fallLowered = 0;
    // Written as a negated range test so that NaN is reported too.
    if (!(m_slope >= -1.0001f && m_slope <= 1.0001f))
        ReportBadValue("slope", m_slope, 0.0f, 0.0f);
    // The square root below needs a slope within -1 to 1; NaN fails the self-comparison and
    // becomes 0.
    m_slope = m_slope < -1.0f ? -1.0f : m_slope > 1.0f ? 1.0f : m_slope == m_slope ? m_slope : 0.0f;
    // The slope is the sine of the incline, so this factor is its cosine: a slope of 0.6 leaves
    // 0.8 of the speed, uphill and downhill alike.
    Vec3 v = Vec3Scale(desired, std::sqrt(1.0f - m_slope * m_slope));
    if (!AgentSaneVelocity(v)) {
        ReportBadValue("move velocity", v.x, v.y, v.z);
        v = Vec3();
    }
    const Vec3 p = m_transform.GetTranslation();
    // The height is a placeholder, filled in by the slide or by GroundHeight below.
    Vec3 to(p.x + v.x * dt, 0.0f, p.z + v.z * dt);
    bool placed = false;
    if (Vec3LengthSq(v) >= kClipTiny) {
        t_agent_wall walls[kMaxWalls];
        const int count = GatherWalls(walls, kMaxWalls);
        if (count > 0) {
            const float from[2] = {p.x, p.z}, move[2] = {v.x, v.z};
            float out[2] = {p.x, p.z}, out_y = p.y;
            const int result = AgentClippedSlide(walls, count, from, p.y, m_radius, m_height, move, dt, out, &out_y,
                                                 t_agent_ground{&AgentGroundAt, this});
            if (result == AGENT_SLIDE_STOPPED)
                RaiseEvents(kEventBlocked);
            // A slide that ends at its hit limit writes no end position, so the agent stays where
            // it was. A stopped slide still moves it up to the point of contact.
            to = result == AGENT_SLIDE_LIMIT ? p : Vec3(out[0], out_y, out[1]);
            placed = true;
        }
    }
    if (!placed)
        to.y = GroundHeight(to.x, to.z);

    const int mode = GetMoveMode();
    // Stays true when the facing is locked, so an arrived agent then finishes without turning.
    bool reached = true;
    if (!TestFlags(kFacingLocked)) {
        if (mode == kModePath || mode == kModeDirection || mode == kModeFollow)
            reached = TurnToward(v.x, v.z, dt);
        else if (mode == kModeArrived)
            reached = TurnToward(m_finalFacing.x, m_finalFacing.z, dt);
    }
    // Arrival is announced once the final turn is complete; leaving kModeArrived in the same step
    // keeps the event from being raised again.
    if (mode == kModeArrived && reached) {
        RaiseEvents(kEventFinished);
        SetMode(kModeStopped);
    }

    const Vec3 moved = Vec3Sub(to, p);
    const float moved_sq = Vec3LengthSq(moved);
    // Sine of the angle climbed in this step: a move of (4, 3, 0) has length 5 and gives 0.6.
    // Moves shorter than 0.01 count as level, which also avoids dividing by zero.
    const float rise = moved_sq > 0.0001f ? moved.y / std::sqrt(moved_sq) : 0.0f;
    // Takes a tenth of the new value per call, so from 0 a rise of 0.6 gives 0.06 at first. The
    // result slows the next call.
    m_slope = 0.9f * m_slope + 0.1f * rise;
    // Written after the slide and the ground probes because GroundHeight measures from the height
    // held in this transform.
    m_transform.SetTranslation(to);
    return 1;
}

bool CQuorvInterface_Agent::TurnToward(float wx, float wz, float dt)
{
    const float wanted_sq = wx * wx + wz * wz;
    // Without a usable direction, NaN included, the facing is kept and counts as reached.
    if (!(wanted_sq > kClipTiny))
        return true;
    const float inv = 1.0f / std::sqrt(wanted_sq);
    const float dx = wx * inv, dz = wz * inv;
    float* m = m_transform.m;
    const float facing_sq = m[2] * m[2] + m[10] * m[10];
    float nx = dx, nz = dz;
    bool reached = true;
    const float step = m_turnRate * dt;
    // A facing with no horizontal part has no angle to turn from, so the agent takes the wanted
    // direction at once.
    if (facing_sq > 0.0f) {
        const float finv = 1.0f / std::sqrt(facing_sq);
        const float fx = m[2] * finv, fz = m[10] * finv;
        // A smaller cosine means a larger angle: the turn is limited while more than one step
        // remains, and otherwise lands exactly on the wanted direction without overshooting.
        if (dx * fx + dz * fz < std::cos(step)) {
            // A turn about the vertical axis by the angle (0, a, 0): x' = cos a x - sin a z,
            // z' = sin a x + cos a z; negative toward the local x axis' side.
            const float angle = dx * m[0] + dz * m[8] > 0.0f ? -step : step;
            // Facing (0, 1) with the wanted direction on the local x side and a step of 0.1 gives
            // an angle of -0.1 and a new facing of about (0.0998, 0.995).
            const float c = std::cos(angle), s = std::sin(angle);
            nx = c * fx - s * fz;
            nz = s * fx + c * fz;
            reached = false;
        }
    }
    // Rebuilds the whole rotation from the horizontal facing, with the x axis as up cross facing,
    // so the agent stays upright and the axes stay orthonormal.
    m_transform.SetColumn(2, Vec3(nx, 0.0f, nz));
    m_transform.SetColumn(0, Vec3(nz, 0.0f, -nx));
    m_transform.SetColumn(1, Vec3(0.0f, 1.0f, 0.0f));
    return reached;
}

// Fills out with at most max walls from the primitive pairs cached for the sensor body and returns
// how many were written. Both loops test the count, so a full array ends the search.
int CQuorvInterface_Agent::GatherWalls(t_agent_wall* out, int max)
{
    CQuorvColCache* cache = m_ctx->GetColCache();
    if (!cache) {
        AssertFailed(kAgentClipSource, __LINE__);
        return 0;
    }
    if (!m_sensorBody)
        return 0;
    const Vec3 p = m_transform.GetTranslation();
    int count = 0;
    for (int32_t pair = cache->FirstPair(m_sensorBody); pair >= 0 && count < max;
         pair = cache->NextPair(m_sensorBody, pair)) {
        CQuorvRBody* other = cache->GetPairOther(pair);
        if (!other || other == m_capsuleBody)
            continue;
        // Player constraints never block here; players and agents block when the matching move
        // flag is set.
        const uint32_t category = other->categoryFlags;
        if ((category & QBC_PLAYER_CONSTRAINT) || ((category & QBC_PLAYER) && !(m_moveFlags & kPlayerWalls)) ||
            ((category & QBC_AGENT) && !(m_moveFlags & kAgentWalls)))
            continue;
        for (int32_t item = cache->FirstPrimPair(pair); item >= 0 && count < max; item = cache->NextPrimPair(pair, item)) {
            const int32_t* record = OtherRecord(*cache, pair, item);
            if (!record)
                continue;
            int32_t kind = 0;
            float prim[16];
            ConvertShapeRecord(record[0], RecordFloats(record), other->worldTM.m, &kind, prim);
            t_agent_wall& wall = out[count];
            // The slot is claimed by the increments below, so a primitive of another kind leaves
            // it to be overwritten by the next one.
            wall.stamp = 0;
            if (kind == PRIM_WALL) {
                wall.x0 = prim[0], wall.z0 = prim[2];
                wall.x1 = prim[3], wall.z1 = prim[5];
                // The ends may lie at different heights; the span starts at the lower one. Ends at
                // 2 and 5 with a height of 10 give 2 to 12.
                wall.yMin = std::fmin(prim[1], prim[4]);
                wall.yMax = wall.yMin + prim[6];
                ++count;
            } else if (kind == PRIM_ELLIPSOID) {
                // A round post: a flat wall facing the agent.
                const Vec3 centre(prim[3], prim[7], prim[11]);
                const Vec3 to = Vec3Sub(centre, p);
                const Vec3 u = Vec3Scale(to, FastInvSqrt2(Vec3LengthSq(to)));
                // With the agent at the origin, a centre at (100, 0, 0) and prim[12] of 17, half
                // is 20: the wall stands at x = 80 and runs from z = -20 to z = 20.
                const float half = prim[12] + kPostMargin;
                const float mx = centre.x - u.x * half, mz = centre.z - u.z * half;
                wall.x0 = mx + u.z * half, wall.z0 = mz - u.x * half;
                wall.x1 = mx - u.z * half, wall.z1 = mz + u.x * half;
                wall.yMin = centre.y - prim[13];
                wall.yMax = centre.y + prim[13];
                ++count;
            }
        }
    }
    return count;
}

// Returns the height for the feet at (x, z) and keeps the fall speed up to date: a hit resets it,
// a miss lowers it. Candidates are the bodies paired with the sensor body, so without one the
// agent falls.
float CQuorvInterface_Agent::GroundHeight(float x, float z)
{
    CQuorvColCache* cache = m_ctx->GetColCache();
    if (!cache) {
        AssertFailed(kAgentClipSource, __LINE__);
        return m_transform.m[7];
    }
    const float foot = m_transform.m[7];
    // The ray starts half the agent's height above its feet, so it can find a step up to that
    // height. With a height of 60, a hit at 25 puts the feet 5 higher.
    const Vec3 probe(x, foot + m_height * 0.5f, z);
    float best = kNoGround;
    for (int32_t pair = m_sensorBody ? cache->FirstPair(m_sensorBody) : -1; pair >= 0;
         pair = cache->NextPair(m_sensorBody, pair)) {
        CQuorvRBody* other = cache->GetPairOther(pair);
        if (!other || other == m_capsuleBody)
            continue;
        const uint32_t category = other->categoryFlags;
        // Agents and players are never ground, whatever their other flags; the rest must be
        // walkable or carry the group flag.
        if ((category & (QBC_AGENT | QBC_PLAYER)) ||
            !((category & QBC_WALKABLE) || (m_ctx->GetBodyFlags(other) & QBF_GROUP1)))
            continue;
        // The ray down, taken into the body's frame: its unit direction keeps fractions distances.
        const Matrix44& inv = other->GetInvWorldTM();
        const Vec3 start(inv.m[0] * probe.x + inv.m[1] * probe.y + inv.m[2] * probe.z + inv.m[3],
                         inv.m[4] * probe.x + inv.m[5] * probe.y + inv.m[6] * probe.z + inv.m[7],
                         inv.m[8] * probe.x + inv.m[9] * probe.y + inv.m[10] * probe.z + inv.m[11]);
        // World down is (0, -1, 0), which the inverse rotation turns into its negated second
        // column. The translation applies to the start point and not to a direction.
        const Vec3 down(-inv.m[1], -inv.m[5], -inv.m[9]);
        for (int32_t item = cache->FirstPrimPair(pair); item >= 0; item = cache->NextPrimPair(pair, item)) {
            const int32_t* record = OtherRecord(*cache, pair, item);
            if (!record || PrimCodeKind(record[0]) == PRIM_WALL)
                continue;
            const float t = CastThinRecord(record, start, down);
            // A negative result is passed over as no hit; the nearest hit is the highest surface
            // below the probe.
            if (t >= 0.0f && t < best)
                best = t;
        }
    }
    if (best < kNoGround) {
        m_fallSpeed = 0.0f;
        return foot + m_height * 0.5f - best;
    }
    // Later probes of the same move reuse the speed already lowered, so the number of contacts
    // does not make the agent fall faster.
    if (!m_fallLowered) {
        m_fallSpeed -= kFallAcceleration * m_lastDt;
        m_fallLowered = 1;
    }
    return foot + m_fallSpeed * m_lastDt;
}
