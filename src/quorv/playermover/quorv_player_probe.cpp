// The player mover's ground probe: once per sub-step, between collision detection and the
// physics step, five rays down (the centre and four foot points) and one up against every
// primitive the sensor body reaches decide whether the player stands, and the support contact
// that holds the character body up goes into the collision cache; agents' capsules get
// separation contacts; the override box places the player at the animation's box.
#include "quorv/playermover/quorv_player_mover.h"

#include "collide/fast_math.h"
#include "collide/prim_types.h"
#include "foundation/kernel/assert.h"
#include "foundation/math/matrix_utils.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/shape/quorv_convert_record.h"
#include "quorv/sim/quorv_colcache.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "quorv/trace/quorv_ray_primitive.h"

#include <cmath>

namespace {

constexpr const char* kPlayerProbeSource = "plugins/core_physics/quorv/playermover/quorv_playermover";
// Foot probes sit this share of the radius from the centre.
constexpr float kFootReach = 0.7f;
// A hit within this share of the half height counts as ground (more when already standing).
constexpr float kLandShare = 1.05f;
constexpr float kStandShare = 1.2f;
// Above this support depth a dynamic ground sinks the player; the depth limits of dynamic and
// static ground.
constexpr float kSinkDepth = 0.3f;
constexpr float kDynamicDepthLimit = 1.0f;
constexpr float kStaticDepthLimit = 2.0f;
// Agents' capsule axes are kept this far away.
constexpr float kAgentDistance = 7.0f;
constexpr float kMaxInverseDistance = 1e5f;
// Headroom share of the height in override-box mode, the period it stands whatever the rays
// find, and the tolerance above the box height.
constexpr float kHeadroomShare = 0.55f;
constexpr float kOverrideStandTime = 1.0f;
constexpr float kOverrideTolerance = 0.1f;
// A hit normal shorter than this (squared) has no direction.
constexpr float kMinNormalSq = 1e-12f;
constexpr float kContactLimit = 99999.0f;

float ProbeClamp(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

// The other body's record of a cached primitive pair of the half `pair`.
const int32_t* ProbeOtherRecord(const CQuorvColCache& cache, int32_t pair, int32_t item)
{
    const CQuorvColCache::t_prim_pair& prims = cache.PrimPair(item);
    return cache.FirstHalf(pair) == pair ? prims.second : prims.first;
}

} // namespace

// The working set of one probe pass: probe 0 the centre, 1-4 the feet.
struct CQuorvPlayerMover::t_probe {
    static constexpr int kProbes = 5;
    float hh = 0.0f;
    float headroom = 0.0f;
    Vec3 centre;
    Vec3 origins[kProbes];
    float best[kProbes] = {};
    bool hit[kProbes] = {};
    CQuorvRBody* body[kProbes] = {};
    Vec3 normal[kProbes];
    float ceiling = 1e9f;
    bool staticGround = false;
    Vec3 probeOrigin;  // the probe transform's translation
};

Vec3 CQuorvPlayerMover::GetBoxMidpoint() const
{
    if (!HasOverrideBox())
        return Vec3();
    return Vec3((m_overrideBox[0] + m_overrideBox[3]) * 0.5f, (m_overrideBox[1] + m_overrideBox[4]) * 0.5f,
                (m_overrideBox[2] + m_overrideBox[5]) * 0.5f);
}

void CQuorvPlayerMover::GetProbeTM(Matrix44* out) const
{
    *out = m_transform;
    if (HasOverrideBox())
        out->SetTranslation(m_transform.TransformPoint(GetBoxMidpoint()));
}

int CQuorvPlayerMover::AddCacheContact(CollisionContact contact, CQuorvRBody* other, int support)
{
    if (support)
        contact.depth += kSupportOffset;
    const float values[7] = {contact.position.x, contact.position.y, contact.position.z, contact.normal.x,
                             contact.normal.y,   contact.normal.z,   contact.depth};
    if (!FloatsInRange(values, 7, -kContactLimit, kContactLimit)) {
        if (!m_saidBadContact)
            CPhysAgentPlayer::Error("CQuorvPlayerMover: contact (%f,%f,%f) normal (%f,%f,%f) depth %f out of range", double(values[0]),
                  double(values[1]), double(values[2]), double(values[3]), double(values[4]), double(values[5]),
                  double(values[6]));
        m_saidBadContact = 1;
        return 0;
    }
    if (!m_characterBody || !other)
        return 0;
    return m_ctx->AddBodyContact(m_characterBody, other, contact);
}

void CQuorvPlayerMover::AddBoxSupportContact(float, const Vec3& position, float depth)
{
    auto* world = static_cast<CPhysObjBase*>(m_worldBody.Get());
    if (!world) {
        int32_t cursor = -1;
        for (CQuorvRBody* body = m_ctx->GetFirstBody(&cursor); body; body = m_ctx->GetNextBody(&cursor)) {
            if ((m_ctx->GetBodyFlags(body) & QBF_GROUP1) && !body->physBody) {
                world = body;
                m_worldBody = CObjRef(body->m_handle);
                break;
            }
        }
    }
    if (!world) {
        if (!m_saidNoWorldBody)
            CPhysAgentPlayer::Log("CQuorvPlayerMover: no static world body to hold the override box; its support is skipped");
        m_saidNoWorldBody = 1;
        return;
    }
    CollisionContact contact;
    contact.position = position;
    contact.normal = Vec3(0.0f, 1.0f, 0.0f);
    contact.depth = ProbeClamp(depth, 0.0f, 1.0f);
    m_lastGroundPoint = position;
    AddCacheContact(contact, static_cast<CQuorvRBody*>(world), 1);
}

void CQuorvPlayerMover::ProbeGround(float, int)
{
    CQuorvColCache* cache = m_ctx->GetColCache();
    if (!cache) {
        AssertFailed(kPlayerProbeSource, __LINE__);
        return;
    }
    if (!m_sensorBody || !m_characterBody)
        return;
    t_probe probe;
    const float h = m_height;
    probe.hh = h * 0.5f;
    probe.headroom = kHeadroomShare * h;

    // The heading: the move velocity's horizontal direction, else the transform's third axis.
    Vec3 d;
    const float move_sq = m_moveVelocity.x * m_moveVelocity.x + m_moveVelocity.z * m_moveVelocity.z;
    if (move_sq > 0.001f) {
        const float inv = FastInvSqrt2(move_sq);
        d = Vec3(m_moveVelocity.x * inv, 0.0f, m_moveVelocity.z * inv);
    } else {
        d = m_transform.GetColumn(2);
    }
    const Vec3 side(-d.z, 0.0f, d.x);
    Matrix44 probe_tm;
    GetProbeTM(&probe_tm);
    probe.probeOrigin = probe_tm.GetTranslation();
    probe.centre = Vec3Add(probe.probeOrigin, Vec3(0.0f, probe.hh, 0.0f));
    const float foot = kFootReach * m_radius;
    probe.origins[0] = probe.centre;
    probe.origins[1] = Vec3Add(probe.centre, Vec3Scale(d, foot));
    probe.origins[2] = Vec3Sub(probe.centre, Vec3Scale(d, foot));
    probe.origins[3] = Vec3Add(probe.centre, Vec3Scale(side, foot));
    probe.origins[4] = Vec3Sub(probe.centre, Vec3Scale(side, foot));
    for (float& best : probe.best)
        best = 2.0f * probe.hh * h;
    m_flags &= ~kAgentContact;

    const Vec3 down(0.0f, -1.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    const Vec3 character = m_characterBody->worldTM.GetTranslation();
    for (int32_t pair = cache->FirstPair(m_sensorBody); pair >= 0; pair = cache->NextPair(m_sensorBody, pair)) {
        CQuorvRBody* other = cache->GetPairOther(pair);
        if (!other || other == m_characterBody || other == m_boxBody)
            continue;
        const uint32_t surface = other->categoryFlags;
        const bool agent = surface & QBC_AGENT;
        const bool is_static = !other->physBody;
        const bool walkable = is_static || (surface & QBC_WALKABLE);
        if (!agent && !walkable && !(surface & QBC_COLLIDE))
            continue;
        for (int32_t item = cache->FirstPrimPair(pair); item >= 0; item = cache->NextPrimPair(pair, item)) {
            const int32_t* record = ProbeOtherRecord(*cache, pair, item);
            if (!record)
                continue;
            int32_t kind = 0;
            float prim[16];
            ConvertShapeRecord(record[0], reinterpret_cast<const float*>(record + 1), other->worldTM.m, &kind, prim);
            if (agent) {
                if (kind != PRIM_CAPSULE)
                    continue;
                const Vec3 a(prim[0], prim[1], prim[2]), b(prim[3], prim[4], prim[5]);
                float t = 0.0f;
                if (PointSegmentDistSq(character, a, b, &t) > kAgentDistance * kAgentDistance)
                    continue;
                const Vec3 q = Vec3Add(a, Vec3Scale(Vec3Sub(b, a), t));
                const Vec3 away = Vec3Sub(character, q);
                const float w = FastInvSqrt2(Vec3LengthSq(away));
                if (!(w <= kMaxInverseDistance))
                    continue;
                CollisionContact contact;
                contact.position = q;
                contact.normal = Vec3Scale(away, w);
                contact.depth = ProbeClamp(kAgentDistance - 1.0f / w, 0.0f, 1.0f);
                AddCacheContact(contact, other, 0);
                m_flags |= kAgentContact;
                continue;
            }
            for (int i = 0; i < (walkable ? t_probe::kProbes : 1); ++i) {
                float t = 0.0f;
                Vec3 n;
                if (!RayPrimitiveTest(kind, prim, probe.origins[i], down, &t, &n) || !(t < probe.best[i]))
                    continue;
                if (!(Vec3LengthSq(n) >= kMinNormalSq))
                    continue;  // a degenerate primitive: no direction to stand on
                probe.best[i] = t;
                probe.hit[i] = true;
                probe.body[i] = other;
                probe.normal[i] = n;
                if (i == 0)
                    probe.staticGround = is_static;
            }
            float t = 0.0f;
            Vec3 n;
            if (RayPrimitiveTest(kind, prim, probe.centre, up, &t, &n) && t < probe.ceiling)
                probe.ceiling = t;
        }
    }
    if (HasOverrideBox())
        DecideOverrideBox(probe);
    else
        DecideGround(probe);
}

void CQuorvPlayerMover::DecideGround(t_probe& probe)
{
    m_overrideDeadline = kUnset;
    for (int i = 0; i < t_probe::kProbes; ++i) {
        if (!probe.hit[i])
            continue;
        probe.normal[i] = Vec3Scale(probe.normal[i], FastInvSqrt2(Vec3LengthSq(probe.normal[i])));
        if (probe.normal[i].y < m_minGroundNormalY)
            probe.hit[i] = false;
    }
    // Beyond an edge the feet carry the player: their mean distance and the flattest normal.
    if (!probe.hit[0]) {
        float sum = 0.0f;
        int count = 0;
        for (int i = 1; i < t_probe::kProbes; ++i) {
            if (!probe.hit[i])
                continue;
            sum += probe.best[i];
            if (count == 0 || probe.normal[i].y > probe.normal[0].y)
                probe.normal[0] = probe.normal[i];
            probe.body[0] = probe.body[i];
            ++count;
        }
        if (count > 0) {
            probe.hit[0] = true;
            probe.best[0] = sum / float(count);
        }
        probe.staticGround = false;
    }

    // The ground line: on static ground while moving, the centre's distance is taken from the
    // line between the last ground point and the ground ahead, so that steps and seams do not
    // make the player bob.
    const bool moving = m_velocity.x * m_velocity.x + m_velocity.z * m_velocity.z > 0.001f;
    bool line = false;
    if (probe.hit[0] && probe.staticGround && moving && probe.hit[1] && m_lastGroundPoint.x != kUnset) {
        const Vec3 ahead = Vec3Sub(probe.origins[1], Vec3(0.0f, probe.best[1], 0.0f));
        if (!m_groundLineActive) {
            m_groundLineStart = m_lastGroundPoint;
            m_groundLineEnd = ahead;
        } else {
            const Vec3 u = Vec3Sub(m_groundLineEnd, m_groundLineStart);
            const float s = Vec3Dot(Vec3Sub(probe.probeOrigin, m_groundLineStart), u);
            if (s < 0.0f || s > Vec3Dot(u, u)) {
                m_groundLineStart = m_lastGroundPoint;
                m_groundLineEnd = ahead;
            }
        }
        const Vec3 u = Vec3Sub(m_groundLineEnd, m_groundLineStart);
        const float length_sq = Vec3Dot(u, u);
        // A line of no length (the ground point ahead where the last one was) projects nowhere.
        if (length_sq > 0.0f) {
            const Vec3 g = Vec3Sub(probe.centre, Vec3(0.0f, probe.best[0], 0.0f));
            const Vec3 on = Vec3Add(m_groundLineStart, Vec3Scale(u, Vec3Dot(Vec3Sub(g, m_groundLineStart), u) / length_sq));
            probe.best[0] = probe.centre.y - on.y;
            line = true;
        }
    }
    m_groundLineActive = line ? 1 : 0;

    if (!probe.hit[0]) {
        SetGroundState(kAirborne);
        m_lastGroundPoint = Vec3(kUnset, kUnset, kUnset);
        return;
    }
    const float best = probe.best[0];
    const Vec3 ground = Vec3Sub(probe.centre, Vec3(0.0f, best, 0.0f));
    Vec3 v, angular;
    m_characterBody->GetVelocity(&v, &angular);
    bool standing;
    if (OnGround())
        standing = best <= kStandShare * probe.hh;
    else if (m_ctx->GetTime() < m_jumpGuardTime)
        standing = v.y <= 0.0f && best <= kLandShare * probe.hh;
    else
        standing = best <= kLandShare * probe.hh;
    SetGroundState(standing ? kStanding : kAirborne);
    if (!standing)
        return;

    CollisionContact contact;
    contact.position = ground;
    contact.normal = Vec3Scale(probe.normal[0], FastInvSqrt2(Vec3LengthSq(probe.normal[0])));
    contact.depth = ProbeClamp(probe.hh - best, 0.0f, probe.staticGround ? kStaticDepthLimit : kDynamicDepthLimit);
    if (!probe.staticGround && contact.depth > kSinkDepth)
        SetGroundState(kSunk);
    AddCacheContact(contact, probe.body[0], 1);
    m_lastGroundPoint = ground;
}

void CQuorvPlayerMover::DecideOverrideBox(t_probe& probe)
{
    const Vec3 feet = m_transform.GetTranslation();
    const float box_height = probe.centre.y - feet.y;
    const float now = m_ctx->GetTime();
    if (m_overrideDeadline == kUnset)
        m_overrideDeadline = now + kOverrideStandTime;
    float best = probe.best[0];
    if (now < m_overrideDeadline) {
        SetGroundState(kStanding);
        if (box_height < best)
            best = box_height;
    }
    if (OnGround() && probe.headroom <= probe.ceiling) {
        if (best <= probe.hh)
            AddBoxSupportContact(0.0f, feet, probe.hh - best);
        else if (best <= box_height)
            AddBoxSupportContact(0.0f, feet, 0.0f);
        else
            SetGroundState(best <= box_height + kOverrideTolerance ? kStanding : kAirborne);
        return;
    }
    if (best < probe.hh)
        AddBoxSupportContact(0.0f, feet, probe.hh - best);
    SetGroundState(kAirborne);
}
