// The clipped slide of an agent's circle against vertical walls in the ground plane.
#include "quorv/agent/quorv_agent_slide.h"

#include <cmath>

namespace {

constexpr float kSlidePi = 3.14159265358979f;
constexpr float kSlideTiny = 1e-5f;        // squared lengths below count as zero
constexpr float kSlideContactScale = 1.111f;  // walls this many radii away touch the circle
constexpr float kSlideHeadOn = -0.996f;    // cosine between the move and a wall's normal that stops it
constexpr float kSlideFar = 2e21f;

float SlideDot(float ax, float az, float bx, float bz) { return ax * bx + az * bz; }
// The 2-D cross product a x b (x and z).
float SlideCross(float ax, float az, float bx, float bz) { return ax * bz - az * bx; }

bool SlideWallAt(const t_agent_wall& wall, float y, float h) { return !(y + h <= wall.yMin) && !(y >= wall.yMax); }

// The signed angle in (-pi, pi] of w (length len) from dir: near 0 when w points against dir.
float SlideAngleFrom(const float dir[2], float wx, float wz, float len)
{
    float s = (dir[1] * wx - dir[0] * wz) / len;
    s = s < -1.0f ? -1.0f : s > 1.0f ? 1.0f : s;
    const float angle = std::asin(s);
    if (SlideDot(dir[0], dir[1], wx, wz) > 0.0f)
        return angle < 0.0f ? -kSlidePi - angle : kSlidePi - angle;
    return angle;
}

// dir made of unit length → false (dir untouched) when it is too short for that.
bool SlideUnit(float dir[2])
{
    const float sq = dir[0] * dir[0] + dir[1] * dir[1];
    if (sq < kSlideTiny)
        return false;
    const float inv = 1.0f / std::sqrt(sq);
    dir[0] *= inv;
    dir[1] *= inv;
    return true;
}

// dir loses its part along n when it points into n (dir . n < 0).
void SlideAlong(float dir[2], float nx, float nz)
{
    const float dn = SlideDot(dir[0], dir[1], nx, nz);
    const float n2 = nx * nx + nz * nz;
    if (dn >= 0.0f || !(n2 > 0.0f))
        return;
    const float k = dn / n2;
    dir[0] -= nx * k;
    dir[1] -= nz * k;
}

// The circle at p moving along q against the end point X.
int SweepEndPoint(const float p[2], const float q[2], float r, float xx, float xz, float contact[2], float normal[2],
                  float* distance)
{
    const float u = SlideDot(xx - p[0], xz - p[1], q[0], q[1]);
    const float fx = p[0] + u * q[0] - xx, fz = p[1] + u * q[1] - xz;
    const float d2 = fx * fx + fz * fz;
    if (d2 > r * r)
        return AGENT_SWEEP_MISS;
    *distance = u - std::sqrt(r * r - d2);
    contact[0] = p[0] + *distance * q[0];
    contact[1] = p[1] + *distance * q[1];
    normal[0] = contact[0] - xx;
    normal[1] = contact[1] - xz;
    return AGENT_SWEEP_HIT;
}

} // namespace

int AgentSweepCircle(const float p[2], const float q[2], float r, const t_agent_wall& wall, float contact[2],
                     float normal[2], float* distance)
{
    const float ex = wall.x1 - wall.x0, ez = wall.z1 - wall.z0;
    const float e2 = ex * ex + ez * ez;
    if (e2 < kSlideTiny)
        return AGENT_SWEEP_DEGENERATE;
    const float wx = p[0] - wall.x0, wz = p[1] - wall.z0;
    const float t = SlideDot(ex, ez, wx, wz);
    const bool at_end = t <= 0.0f || t >= e2;
    const float cx = t <= 0.0f ? wall.x0 : t >= e2 ? wall.x1 : wall.x0 + ex * t / e2;
    const float cz = t <= 0.0f ? wall.z0 : t >= e2 ? wall.z1 : wall.z0 + ez * t / e2;
    const float dx = p[0] - cx, dz = p[1] - cz;
    if (dx * dx + dz * dz <= r * r) {
        normal[0] = dx;
        normal[1] = dz;
        return AGENT_SWEEP_TOUCHING;
    }
    if (SlideDot(q[0], q[1], dx, dz) >= 0.0f)
        return AGENT_SWEEP_MISS;
    const float across = SlideCross(ex, ez, wx, wz);  // |e| times p's distance from the wall's line
    if (at_end && across * across <= r * r * e2)
        return SweepEndPoint(p, q, r, cx, cz, contact, normal, distance);
    // The wall's line moved by r toward p, met by p + lambda q at the segment parameter s.
    const float inv_len = 1.0f / std::sqrt(e2);
    float nx = -ez * inv_len, nz = ex * inv_len;
    if (SlideDot(nx, nz, wx, wz) < 0.0f)
        nx = -nx, nz = -nz;
    const float ox = p[0] - (wall.x0 + nx * r), oz = p[1] - (wall.z0 + nz * r);
    const float qe = SlideCross(q[0], q[1], ex, ez);
    const float tolerance = 1e-4f * (q[0] * q[0] + q[1] * q[1]) * e2;
    if (qe * qe <= tolerance) {
        const float off = SlideCross(ox, oz, ex, ez);
        if (off * off > tolerance)
            return AGENT_SWEEP_MISS;
        normal[0] = nx;
        normal[1] = nz;
        return AGENT_SWEEP_TOUCHING;
    }
    const float lambda = -SlideCross(ox, oz, ex, ez) / qe;
    const float s = SlideCross(ox, oz, q[0], q[1]) / SlideCross(ex, ez, q[0], q[1]);
    if (s <= 0.0f)
        return SweepEndPoint(p, q, r, wall.x0, wall.z0, contact, normal, distance);
    if (s >= 1.0f)
        return SweepEndPoint(p, q, r, wall.x1, wall.z1, contact, normal, distance);
    *distance = lambda;
    contact[0] = p[0] + lambda * q[0];
    contact[1] = p[1] + lambda * q[1];
    normal[0] = nx;
    normal[1] = nz;
    return AGENT_SWEEP_HIT;
}

int AgentClippedSlide(t_agent_wall* walls, int count, const float start[2], float y, float r, float h,
                      const float m[2], float dt, float out[2], float* out_y, const t_agent_ground& ground)
{
    const float contact = (kSlideContactScale * r) * (kSlideContactScale * r);
    float pos[2] = {start[0], start[1]};
    const float m2 = m[0] * m[0] + m[1] * m[1];
    if (m2 < kSlideTiny) {
        out[0] = pos[0], out[1] = pos[1];
        *out_y = y;
        return AGENT_SLIDE_MOVED;
    }
    const float len = std::sqrt(m2);
    float remaining = len * dt;
    float cur_y = y;
    float dir[2] = {m[0], m[1]};
    for (int i = 0; i < count; ++i) {
        if (walls[i].yMax < walls[i].yMin) {
            const float swap = walls[i].yMin;
            walls[i].yMin = walls[i].yMax;
            walls[i].yMax = swap;
        }
        walls[i].stamp = 0;
    }
    int hits = 0;
    int32_t stamp_base = 0;
    for (;;) {
        if (!SlideUnit(dir))
            break;
        const int32_t stamp = stamp_base + 3;
        // The walls the circle touches now: a head-on one stops it; the rest bound the directions
        // left open (lo .. hi) and the nearest of them (V, its normal N) turns the move.
        bool touched = false;
        float lo = 0.0f, hi = 0.0f, v = 0.0f, nx = 0.0f, nz = 0.0f;
        for (int i = 0; i < count; ++i) {
            t_agent_wall& wall = walls[i];
            if (!SlideWallAt(wall, cur_y, h))
                continue;
            const float ex = wall.x1 - wall.x0, ez = wall.z1 - wall.z0;
            const float e2 = ex * ex + ez * ez;
            float t = e2 > 0.0f ? SlideDot(ex, ez, pos[0] - wall.x0, pos[1] - wall.z0) / e2 : 0.0f;
            t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
            const float awayx = pos[0] - (wall.x0 + ex * t), awayz = pos[1] - (wall.z0 + ez * t);
            const float away2 = awayx * awayx + awayz * awayz;
            if (away2 > contact)
                continue;
            const float away = std::sqrt(away2);
            if (away > kSlideTiny && SlideDot(m[0], m[1], awayx, awayz) / (away * len) < kSlideHeadOn) {
                out[0] = pos[0], out[1] = pos[1];
                *out_y = cur_y;
                return AGENT_SLIDE_STOPPED;
            }
            if (!touched) {
                touched = true;
                nx = m[0], nz = m[1];
                v = SlideAngleFrom(dir, m[0], m[1], len);
                if (v < 0.0f)
                    lo = v, hi = kSlideFar;
                else
                    hi = v, lo = -kSlideFar;
            }
            wall.stamp = stamp;
            const float a = away < kSlideTiny ? 2.0f : SlideAngleFrom(dir, awayx, awayz, away);
            if (a < 0.0f && a > lo) {
                lo = a;
                if (std::fabs(v) > std::fabs(a))
                    v = a, nx = awayx, nz = awayz;
            } else if (a >= 0.0f && a < hi) {
                hi = a;
                if (std::fabs(v) > std::fabs(a))
                    v = a, nx = awayx, nz = awayz;
            }
        }
        if (touched) {
            if (hi - lo < kSlidePi)
                break;  // wedged
            SlideAlong(dir, nx, nz);
            if (!SlideUnit(dir))
                break;
        }
        float t_min = kSlideFar, hit_nx = 0.0f, hit_nz = 0.0f;
        for (int i = 0; i < count; ++i) {
            const t_agent_wall& wall = walls[i];
            if (wall.stamp == stamp || !SlideWallAt(wall, cur_y, h))
                continue;
            float at[2], normal[2], distance = 0.0f;
            if (AgentSweepCircle(pos, dir, r, wall, at, normal, &distance) == AGENT_SWEEP_HIT && distance < t_min) {
                t_min = distance;
                hit_nx = normal[0], hit_nz = normal[1];
            }
        }
        if (t_min > remaining) {
            out[0] = pos[0] + dir[0] * remaining;
            out[1] = pos[1] + dir[1] * remaining;
            *out_y = ground.At(out[0], out[1]);
            return AGENT_SLIDE_MOVED;
        }
        remaining -= t_min;
        pos[0] += dir[0] * t_min;
        pos[1] += dir[1] * t_min;
        cur_y = ground.At(pos[0], pos[1]);
        dir[0] = m[0], dir[1] = m[1];
        SlideAlong(dir, hit_nx, hit_nz);
        if (++hits >= kAgentSlideMaxHits)
            return AGENT_SLIDE_LIMIT;
        stamp_base = stamp;
    }
    out[0] = pos[0], out[1] = pos[1];
    *out_y = cur_y;
    return AGENT_SLIDE_STOPPED;
}
