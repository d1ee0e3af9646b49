// The agent's path following: the path's nodes in the context's pool, cubic Bezier pieces walked
// by arc length, the look-ahead speed limit and the corner cutting round blocking bodies.
#include "quorv/agent/quorv_agent.h"

#include "cinematics/curves/bezier.h"
#include "collide/prim/distance.h"
#include "foundation/math/approach.h"
#include "quorv/agent/quorv_bezier_param.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cmath>

namespace {

// Straightness of the path ahead → speed limit, interpolated between the entries.
constexpr float kStraightness[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
// Matches kStraightness entry by entry. The huge last value makes the limit vanish soon after
// 0.75: a straightness of 0.8 already gives about 2e8.
constexpr float kCornerSpeed[5] = {10.0f, 12.0f, 17.0f, 30.0f, 1e9f};
// How far ahead StepPath looks for corners; a first corner farther off than this sets no limit.
constexpr float kLookahead = 40.0f;
// Distance past the first corner over which the effect of later ones fades out.
constexpr float kLookaheadBlend = 20.0f;
constexpr float kSpeedLimitChange = 30.0f;  // per second
constexpr float kCornerWindow = 100.0f;
// A curve parameter from here on counts as the end of the piece.
constexpr float kPieceEnd = 0.99f;
constexpr float kPathFar = 1e9f;
// The corner search halves each side this many times.
constexpr int kCornerHalvings = 6;
// World-trace flags: the static grid, thick, the group filter.
constexpr uint32_t kAgentTraceStatic = 0x1;
constexpr uint32_t kAgentTraceThick = 0x20;
constexpr uint32_t kAgentTraceGroups = 0x40;

Vec3 PathVec(const float* p) { return Vec3(p[0], p[1], p[2]); }

} // namespace

// ---- the path's nodes ----

int32_t CQuorvInterface_Agent::PathFirst() const { return m_pathHead < 0 ? -1 : PathNext(m_pathHead); }

int32_t CQuorvInterface_Agent::PathNext(int32_t node) const
{
    // New nodes go in directly after the head, so the list holds the newest first and following
    // prev gives the order in which they were added. The list is circular; coming back to the head
    // means the end.
    const int32_t next = m_ctx->GetPathNodePool().Entry(node).prev;
    return next == m_pathHead ? -1 : next;
}

Vec3 CQuorvInterface_Agent::NodePos(int32_t node) const { return PathVec(m_ctx->GetPathNodePool().Entry(node).value.pos); }

void CQuorvInterface_Agent::RemoveNode(int32_t node) { m_ctx->GetPathNodePool().Free(node); }

int CQuorvInterface_Agent::GetPathNodeCount() const
{
    int count = 0;
    for (int32_t node = PathFirst(); node >= 0; node = PathNext(node))
        ++count;
    return count;
}

Vec3 CQuorvInterface_Agent::GetPathNode(int position) const
{
    int32_t node = PathFirst();
    for (int i = 0; i < position && node >= 0; ++i)
        node = PathNext(node);
    // A position past the end gives a zero vector.
    return node >= 0 ? NodePos(node) : Vec3();
}

int CQuorvInterface_Agent::ClearPath()
{
    if (m_pathHead >= 0)
        m_ctx->GetPathNodePool().FreeList(m_pathHead);
    // AddPathPoint and StepMovement take -1 as "no path", so the index must not outlive the freed
    // list.
    m_pathHead = -1;
    m_pathDistance = 0.0f;
    return 1;
}

int CQuorvInterface_Agent::AddPathPoint(const Vec3& point)
{
    if (!IsSaneVector(point))
        return 0;
    CHyperListT<t_path_node>& pool = m_ctx->GetPathNodePool();
    Vec3 at = point;
    // The first call creates the list and stores the agent's position instead of the given point:
    // adding A, B and C leaves the agent's position, B and C.
    if (m_pathHead < 0) {
        m_pathHead = pool.NewHead();
        at = m_transform.GetTranslation();  // a path starts where the agent stands
    }
    // The handle is marked unset and is worked out by PathCurveStep when the piece is first
    // walked; processed starts at 0 so that PathRelax looks at the corner.
    const t_path_node node = {{at.x, at.y, at.z}, {t_path_node::kNoHandle, 0.0f, 0.0f}, 0};
    pool.InsertAfter(m_pathHead, node);
    return 1;
}

// ---- path following ----

void CQuorvInterface_Agent::StepPath(float dt)
{
    float limit = m_maxSpeed;
    const float smooth = m_effectiveSpeed == kUnset ? limit : m_effectiveSpeed;
    float straightness = 1.0f, blend = 0.0f;
    Lookahead(kLookahead, kLookaheadBlend, &straightness, &blend);
    // Finds the table interval that holds the straightness; i stays within 1 to 4, so i - 1 and i
    // are valid entries.
    int i = 1;
    while (i < 4 && straightness > kStraightness[i])
        ++i;
    // Linear between two entries: a straightness of 0.6 lies 0.4 of the way from 0.5 to 0.75,
    // giving 17 + 0.4 * 13 = 22.2.
    const float speed_limit = kCornerSpeed[i - 1] + (straightness - kStraightness[i - 1]) /
                                                        (kStraightness[i] - kStraightness[i - 1]) *
                                                        (kCornerSpeed[i] - kCornerSpeed[i - 1]);
    // A blend of 1 aims at the agent's own maximum and 0 at the corner's limit, so the slowing
    // grows as the corner comes nearer. When the table does not bind, the stored limit returns to
    // the maximum at once.
    if (limit > speed_limit)
        limit = Approach(smooth, speed_limit * (1.0f - blend) + limit * blend, kSpeedLimitChange, dt);
    m_effectiveSpeed = limit;

    const float v = Vec3Length(m_velocity);
    float speed;
    // Braking begins once the remaining distance falls to v * v / a, as in the direction move. The
    // floors of 1 and 0.1 keep the agent creeping on, so it cannot stall short of the end.
    if (v * v < m_acceleration * m_remaining) {
        speed = v + m_acceleration * dt;
        speed = speed < 1.0f ? 1.0f : speed > limit ? limit : speed;
    } else {
        speed = v - m_acceleration * dt;
        speed = speed < 0.1f ? 0.1f : speed;
    }
    PathStep(dt, speed);
    CheckVelocity("path velocity");

    const float moved = Vec3Length(m_velocity);
    // PathStep clears the path on arrival; m_remaining then keeps the zero set by PathCurveStep.
    if (m_pathHead >= 0) {
        float rest = 0.0f;
        const int32_t n2 = PathFirst() >= 0 ? PathNext(PathFirst()) : -1;
        for (int32_t node = n2; node >= 0 && PathNext(node) >= 0; node = PathNext(node))
            rest += Vec3Length(Vec3Sub(NodePos(PathNext(node)), NodePos(node)));
        // PathCurveStep measured from the position before this move to the end of the current
        // piece. With 30 to that node, a speed of 100, a dt of 0.05 and 60 in later pieces, this
        // gives 30 - 5 + 60 = 85.
        m_remaining = m_remaining - moved * dt + rest;
    }
    const float braking = moved * moved / m_acceleration;
    // Full speed followed by braking at half the speed on average: with 150 left, speed and
    // maximum 100 and acceleration 200, braking takes 50 units and the time is (150 + 50) / 100 =
    // 2 seconds. Inside the braking distance the average is half the current speed, hence the
    // factor 2 below.
    if (m_remaining - braking > 0.0f)
        m_timeToArrival = (braking > 0.0f ? m_remaining + braking : m_remaining) / m_maxSpeed;
    else
        m_timeToArrival = moved > 0.0f ? 2.0f * m_remaining / moved : 0.0f;
}

void CQuorvInterface_Agent::Lookahead(float a, float b, float* straightness, float* blend)
{
    *straightness = 1.0f;
    *blend = 0.0f;
    const int32_t n1 = PathFirst();
    const int32_t n2 = n1 >= 0 ? PathNext(n1) : -1;
    // Fewer than three nodes make no corner, so the defaults stand: fully straight, no blend.
    if (GetMoveMode() != kModePath || n2 < 0 || PathNext(n2) < 0)
        return;
    const Vec3 p = m_transform.GetTranslation();
    const float first = Vec3Length(Vec3Sub(NodePos(n2), p));
    float piece = 0.0f;
    // The later pieces are compared with this direction and not with the piece before them, so a
    // gradual bend adds up.
    const Vec3 reference = AgentUnitVector(Vec3Sub(NodePos(n2), NodePos(n1)), &piece);
    // The blend is measured over the first piece or the look-ahead, whichever is shorter: a piece
    // of 100 gives a span of 40, and 30 left to the corner gives 0.75.
    const float span = piece < a ? piece : a;
    *blend = span > 0.0f ? first / span : 1.0f;
    if (a <= first)
        return;
    float acc = first, prev_len = first;
    for (int32_t corner = n2; PathNext(corner) >= 0; corner = PathNext(corner)) {
        float len = 0.0f;
        const Vec3 d2 = AgentUnitVector(Vec3Sub(NodePos(PathNext(corner)), NodePos(corner)), &len);
        if (prev_len > 0.1f && len > 0.1f) {
            // Maps the cosine to 0 through 1: straight on is 1, a right angle 0.5 and a full
            // reversal 0.
            const float f = (Vec3Dot(reference, d2) + 1.0f) * 0.5f;
            const float u = Clamp((acc - first) / b, 0.0f, 1.0f);
            // The fade pulls the value toward 1: a right angle halfway through the fade gives 1 -
            // 0.5 * 0.5 = 0.75. The sharpest result wins.
            const float c = 1.0f - (1.0f - f) * (1.0f - u);
            *straightness = c < *straightness ? c : *straightness;
        }
        acc += prev_len;
        prev_len = len;
        if (!(acc < a))
            break;
    }
}

// Finds the corner ahead that asks for the hardest braking and returns the distance along the path
// to it, or kPathFar if none needs slowing for. The straightness of that corner goes to the
// optional output, 1 when none was found.
float CQuorvInterface_Agent::EstimatePathDistance(float lookahead, float corner_speed, float* straightness)
{
    float distance = kPathFar;
    float found = 1.0f;
    const int32_t n1 = PathFirst();
    const int32_t n2 = n1 >= 0 ? PathNext(n1) : -1;
    if (GetMoveMode() == kModePath && n2 >= 0 && PathNext(n2) >= 0 && lookahead > 0.0f) {
        float prev_len = Vec3Length(Vec3Sub(NodePos(n2), m_transform.GetTranslation()));
        float unused = 0.0f;
        Vec3 d_prev = AgentUnitVector(Vec3Sub(NodePos(n2), NodePos(n1)), &unused);
        const float v = Vec3Length(m_velocity);
        float acc = 0.0f, best = 0.0f;
        for (int32_t corner = n2; PathNext(corner) >= 0; corner = PathNext(corner)) {
            acc += prev_len;
            float len = 0.0f;
            const Vec3 d2 = AgentUnitVector(Vec3Sub(NodePos(PathNext(corner)), NodePos(corner)), &len);
            // Very short pieces have no dependable direction; the test also keeps acc above zero
            // for the division below.
            if (prev_len > 0.1f && len > 0.1f) {
                const float f = (Clamp(Vec3Dot(d_prev, d2), -1.0f, 1.0f) + 1.0f) * 0.5f;
                const float e = v - f * corner_speed;
                // Excess speed squared over distance ranks the corners. At speed 100 and corner
                // speed 80, a right angle 30 away gives 60 * 60 / 30 = 120 and outranks a reversal
                // 100 away, which gives 100.
                if (e > 0.0f && e * e / acc > best) {
                    best = e * e / acc;
                    distance = acc;
                    found = f;
                }
            }
            prev_len = len;
            d_prev = d2;
            if (!(acc < lookahead))
                break;
        }
    }
    if (straightness)
        *straightness = found;
    return distance;
}

void CQuorvInterface_Agent::PathStep(float dt, float speed)
{
    // Runs before the curve step because it may remove or move the nodes that shape the curve.
    PathRelax(kCornerWindow);
    if (PathFirst() < 0) {
        m_velocity = Vec3();
        return;
    }
    // Each finished piece drops its start node and the next is tried within the same step. This
    // ends because a path with fewer than two nodes returns 0.
    for (;;) {
        Vec3 target;
        const int result = PathCurveStep(dt, speed, &target);
        if (result == 1) {
            RemoveNode(PathFirst());
            continue;
        }
        const Vec3 p = m_transform.GetTranslation();
        if (result == 2) {
            m_velocity = Vec3((target.x - p.x) / dt, 0.0f, (target.z - p.z) / dt);
            // Caps the catch-up speed when the agent stands away from the curve, for example after
            // being held by a wall.
            Vec3ClampLength(m_velocity, 2.0f * speed);
        } else {
            // The last velocity covers the rest of the way in one dt. The target is a copy, so the
            // path can be freed here; StepCommon still makes the move and the final turn comes in
            // later steps.
            m_velocity = Vec3Scale(Vec3Sub(target, p), 1.0f / dt);
            SetMode(kModeArrived);
            ClearPath();
        }
        return;
    }
}

// Returns 1 when the current piece is used up and another follows, 2 with the next point on the
// curve, and 0 with the final point or, without a piece, the agent's own position.
int CQuorvInterface_Agent::PathCurveStep(float dt, float speed, Vec3* target)
{
    CHyperListT<t_path_node>& pool = m_ctx->GetPathNodePool();
    const int32_t n1 = PathFirst();
    const int32_t n2 = n1 >= 0 ? PathNext(n1) : -1;
    if (n2 < 0) {
        *target = m_transform.GetTranslation();
        return 0;
    }
    const int32_t n3 = PathNext(n2);
    const Vec3 a = NodePos(n1), b = NodePos(n2);
    const float handle_len = 3.0f * m_radius;
    const float ab = Vec3Length(Vec3Sub(b, a));
    t_path_node& start = pool.Entry(n1).value;
    Vec3 p1;
    if (start.handle[0] == t_path_node::kNoHandle) {
        // The first piece leaves along the agent's velocity.
        Vec3 h = m_velocity;
        Vec3ClampLength(h, std::fmin(handle_len, ab * 0.5f));
        start.handle[0] = 3.0f * h.x, start.handle[1] = 3.0f * h.y, start.handle[2] = 3.0f * h.z;
        p1 = Vec3Add(a, h);
    } else {
        // An inner node's handle is subtracted when its piece arrives and added when the next one
        // leaves, so both share a tangent and the curve passes the node without a kink.
        p1 = Vec3Add(a, PathVec(start.handle));
    }
    t_path_node& end = pool.Entry(n2).value;
    if (end.handle[0] == t_path_node::kNoHandle) {
        Vec3 e;
        if (n3 >= 0) {
            const Vec3 c = NodePos(n3);
            float ac = 0.0f;
            // The tangent at the corner runs parallel to the line from the previous node to the
            // next. A radius of 16 asks for 48 units, but with pieces of 60 and 200 the clamp
            // below cuts it to 30, half the shorter piece. The path's last node keeps a zero
            // handle.
            e = Vec3Scale(AgentUnitVector(Vec3Sub(c, a), &ac), ac > 0.01f ? handle_len : 0.0f);
            Vec3ClampLength(e, std::fmin(ab, Vec3Length(Vec3Sub(c, b))) * 0.5f);
        }
        end.handle[0] = e.x, end.handle[1] = e.y, end.handle[2] = e.z;
    }
    const Vec3 p2 = Vec3Sub(b, PathVec(end.handle));
    const float control[12] = {a.x, a.y, a.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, b.x, b.y, b.z};
    m_pathDistance += dt * speed;
    const float u = BezierParamAtLength(m_pathDistance, control);
    if (u >= kPieceEnd) {
        if (n3 >= 0) {
            // Carries the overshoot into the next piece, less this step's advance, because
            // PathStep calls again and adds it once more. With a length of 100, a distance of 103
            // and an advance of 5, it stores -2 and the next call starts at 3.
            m_pathDistance = std::fmax(0.0f, m_pathDistance - BezierPieceLength(control)) - dt * speed;
            return 1;
        }
        *target = b;
        m_remaining = 0.0f;
        return 0;
    }
    float point[3];
    BezierCubic(u, 3, 0, control, point);
    *target = PathVec(point);
    // Straight distance to the end of this piece only; StepPath adds the pieces after it.
    m_remaining = Vec3Length(Vec3Sub(m_transform.GetTranslation(), b));
    return 2;
}

// Walks the corners x, y, z from the front, dropping middle nodes that are not needed and moving
// others closer to the obstacle. It stops once more than window units have been covered; corners
// farther on are taken up in later steps.
void CQuorvInterface_Agent::PathRelax(float window)
{
    CHyperListT<t_path_node>& pool = m_ctx->GetPathNodePool();
    int32_t x = PathFirst();
    int32_t y = x >= 0 ? PathNext(x) : -1;
    int32_t z = y >= 0 ? PathNext(y) : -1;
    if (z < 0)
        return;
    float acc = 0.0f;
    for (;;) {
        // The corner search costs several world traces, so each start node is handled once.
        if (!pool.Entry(x).value.processed) {
            const Vec3 px = NodePos(x);
            // Three nodes almost on one spot: two gaps of 0.2 sum to 0.08 squared, and the middle
            // node goes. The next two are fetched again since y is no longer valid.
            if (Vec3LengthSq(Vec3Sub(px, NodePos(y))) + Vec3LengthSq(Vec3Sub(NodePos(y), NodePos(z))) < 0.1f) {
                RemoveNode(y);
                y = PathNext(x);
                z = y >= 0 ? PathNext(y) : -1;
                if (z < 0)
                    return;
            }
            Vec3 cut;
            const int result = CornerCut(px, NodePos(y), NodePos(z), &cut);
            if (result == 0) {
                RemoveNode(y);
                y = PathNext(x);
                z = y >= 0 ? PathNext(y) : -1;
                if (z < 0) {
                    pool.Entry(x).value.processed = 1;
                    return;
                }
                // Tries the same x against the next node, so a run of points visible from x
                // collapses into one piece.
                continue;
            }
            if (result == 1) {
                float* pos = pool.Entry(y).value.pos;
                pos[0] = cut.x, pos[1] = cut.y, pos[2] = cut.z;
            }
        }
        pool.Entry(x).value.processed = 1;
        acc += Vec3Length(Vec3Sub(NodePos(x), NodePos(y)));
        // The next corner starts from y where it now stands, including any move made above.
        x = y;
        y = z;
        z = PathNext(z);
        if (z < 0 || acc > window)
            return;
    }
}

// Returns 0 when z can be reached straight from x and the corner is needless, 1 with a tighter
// corner in point, and 2 when the corner should stay as it is.
int CQuorvInterface_Agent::CornerCut(const Vec3& x, const Vec3& y, const Vec3& z, Vec3* point)
{
    if (!Blocked(x, z))
        return 0;
    // The last point seen from each end, searched on the corner's two legs.
    Vec3 q1 = y, q2 = y;
    // Each search keeps q at the last clear point and far at a blocked one. Six halvings narrow
    // the bracket to 1/64 of the leg, so 1 unit on a leg of 64.
    Vec3 far1 = z, far2 = x;
    for (int i = 0; i < kCornerHalvings; ++i) {
        const Vec3 m1 = Vec3Scale(Vec3Add(far1, q1), 0.5f);
        if (Blocked(x, m1))
            far1 = m1;
        else
            q1 = m1;
        const Vec3 m2 = Vec3Scale(Vec3Add(far2, q2), 0.5f);
        if (Blocked(z, m2))
            far2 = m2;
        else
            q2 = m2;
    }
    if (Vec3LengthSq(Vec3Sub(q1, x)) <= 0.0f)
        return 2;
    float s = 0.0f, t = 0.0f;
    const float d2 = LineLineClosest(x, q1, z, q2, &s, &t);
    // The lines of sight from both ends must come close to each other within their own lengths,
    // with a small tolerance; otherwise there is no usable crossing.
    if (d2 >= m_radius || s < -0.001f || s > 1.001f || t < -0.001f || t > 1.001f)
        return 2;
    const Vec3 kc = Vec3Add(x, Vec3Scale(Vec3Sub(q1, x), s));
    const Vec3 xz = Vec3Sub(z, x);
    float len = 0.0f;
    // The double cross product keeps the part of kc - x that is square to the line from x to z,
    // pointing to the corner's side. With x at the origin, z at (10, 0, 0) and kc at (5, 0, 3), it
    // is (0, 0, 1), and a radius of 2 moves the point to (5, 0, 5).
    const Vec3 out = AgentUnitVector(Vec3Cross(Vec3Cross(xz, Vec3Sub(kc, x)), xz), &len);
    // The crossing lies on the direct line, so there is no side to push toward.
    if (len < 0.001f)
        return 2;
    *point = Vec3Add(kc, Vec3Scale(out, m_radius));
    const Vec3 up(0.0f, m_height, 0.0f);
    Vec3 ground;
    // Drops the new corner onto the ground found within one agent height above or below; without a
    // hit its computed height stays.
    if (SegmentHit(Vec3Add(*point, up), Vec3Sub(*point, up), &ground))
        *point = ground;
    return 1;
}

int CQuorvInterface_Agent::Blocked(const Vec3& a, const Vec3& b)
{
    // Sweeps with the agent's radius at two heights, and either hit blocks: a height of 70 tests
    // 21 and 42 units above the points. Obstacles lower than the first sweep can pass unnoticed.
    for (float share : {0.3f, 0.6f}) {
        const Vec3 lift(0.0f, share * m_height, 0.0f);
        float fraction = 1.0f;
        t_phys_ray_query query;
        query.start = Vec3Add(a, lift);
        query.end = Vec3Add(b, lift);
        query.flags = kAgentTraceStatic | kAgentTraceThick | kAgentTraceGroups;
        query.radius = m_radius;
        query.group_mask = QBC_NAVIGATION_CONSTRAINT;
        query.out_fraction = &fraction;
        if (m_ctx->TraceRay(query))
            return 1;
    }
    return 0;
}

// A thin trace from a to b; point is written on a hit and left untouched otherwise.
int CQuorvInterface_Agent::SegmentHit(const Vec3& a, const Vec3& b, Vec3* point)
{
    float fraction = 1.0f;
    t_phys_ray_query query;
    query.start = a;
    query.end = b;
    query.flags = kAgentTraceStatic | kAgentTraceGroups;
    query.group_mask = 1;
    query.out_fraction = &fraction;
    if (!m_ctx->TraceRay(query))
        return 0;
    *point = Vec3Add(a, Vec3Scale(Vec3Sub(b, a), fraction));
    return 1;
}
