// Contact reduction by angle order, the ring clipper and contact emission.
#include "collide/poly/face_clip.h"

#include <cmath>
#include <utility>

namespace {

constexpr float kPi = 3.1415927410125732f;
constexpr float kTwoPi = 6.2831854820251465f;

// The area centroid of the polygon (mean of the points when its area is zero).
void Centroid(int n, const float* p, float& cx, float& cy)
{
    if (n == 1) {
        cx = p[0];
        cy = p[1];
        return;
    }
    if (n == 2) {
        cx = 0.5f * (p[0] + p[3]);
        cy = 0.5f * (p[1] + p[4]);
        return;
    }
    // a gathers twice the signed area, so both windings work: the sign cancels in the division.
    // The loop leaves out the closing edge, which q adds below. The unit square from (0, 0) gives
    // a + q = 2 and sx = 3, hence cx = 3 / 6 = 0.5.
    float a = 0.0f, sx = 0.0f, sy = 0.0f;
    for (int i = 0; i + 1 < n; ++i) {
        const float* s = p + 3 * i;
        const float q = s[0] * s[4] - s[3] * s[1];
        a += q;
        sx += q * (s[0] + s[3]);
        sy += q * (s[1] + s[4]);
    }
    const float* lst = p + 3 * (n - 1);
    const float q = lst[0] * p[1] - p[0] * lst[1];
    if (a + q == 0.0f) {
        float mx = 0.0f, my = 0.0f;
        for (int i = 0; i < n; ++i) {
            mx += p[3 * i];
            my += p[3 * i + 1];
        }
        cx = mx / float(n);
        cy = my / float(n);
        return;
    }
    const float w = 1.0f / (3.0f * (a + q));
    cx = w * (sx + q * (lst[0] + p[0]));
    cy = w * (sy + q * (lst[1] + p[1]));
}

// The signed distance measure of p from the directed edge a -> b (positive on the left).
float EdgeSide(const float* a, const float* b, float px, float py)
{
    // The value grows with the length of a -> b, so it is fit for signs, for ratios and for
    // comparing points against the same edge, not as a distance.
    return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
}

// out may be the same node as a, since each coordinate is read before it is written. The links are
// left alone.
void Lerp(ClipRing::t_node& out, const ClipRing::t_node& a, const ClipRing::t_node& b, float t)
{
    out.x = a.x + t * (b.x - a.x);
    out.y = a.y + t * (b.y - a.y);
    out.h = a.h + t * (b.h - a.h);
}

}  // namespace

// The returned node still holds stale links; the caller must set both prev and next.
int32_t ClipRing::Take()
{
    if (freeHead >= 0) {
        const int32_t i = freeHead;
        freeHead = nodes[i].prev;
        return i;
    }
    if (used >= capacity)
        return -1;
    return used++;
}

int32_t ClipRing::Insert()
{
    const int32_t i = Take();
    if (i < 0)
        return -1;
    last = i;
    if (current < 0) {
        nodes[i].prev = nodes[i].next = i;
        current = i;
        return i;
    }
    t_node& at = nodes[current];
    nodes[i].next = at.next;
    // The old successor must be relinked before at.next is overwritten. In a ring of one node that
    // successor is the current node itself.
    nodes[at.next].prev = i;
    at.next = i;
    nodes[i].prev = current;
    return i;
}

void ClipRing::Release(int32_t i)
{
    const int32_t pv = nodes[i].prev, nx = nodes[i].next;
    // current must stay on a live node, so it steps back to prev, or to -1 when i was alone.
    // Afterwards i's prev is a free-list link, so a walk has to read it before the release.
    if (current == i)
        current = pv == i ? -1 : pv;
    nodes[pv].next = nx;
    nodes[nx].prev = pv;
    nodes[i].prev = freeHead;
    freeHead = i;
}

// Needs m <= n and first below n: with no point left, chosen would stay -1 and be used as an
// index.
void ReduceContactsByAngle(int n, const float* points, int m, int first, int* out)
{
    if (n <= 0)
        return;
    float cx = 0.0f, cy = 0.0f;
    Centroid(n, points, cx, cy);
    float angle[kMaxClipPoints];
    bool available[kMaxClipPoints];
    for (int i = 0; i < n; ++i) {
        angle[i] = float(std::atan2(double(points[3 * i + 1] - cy), double(points[3 * i] - cx)));
        available[i] = true;
    }
    out[0] = first;
    available[first] = false;
    for (int j = 1; j < m; ++j) {
        // angle[first] is at most pi and j is below m, so the target stays under 3 pi and one
        // subtraction brings it back into range.
        float target = angle[first] + float(j) * (kTwoPi / float(m));
        if (target > kPi)
            target -= kTwoPi;
        float best = 1e9f;
        int chosen = -1;
        for (int i = 0; i < n; ++i) {
            if (!available[i])
                continue;
            // Measures the shorter way round: angles 3.0 and -3.0 differ by 6.0, which becomes
            // about 0.28.
            float diff = std::fabs(angle[i] - target);
            if (diff > kPi)
                diff = kTwoPi - diff;
            // The second test makes sure that some point is chosen even if no difference compares
            // as smaller, as with a NaN.
            if (diff < best || chosen < 0) {
                if (diff < best)
                    best = diff;
                chosen = i;
            }
        }
        out[j] = chosen;
        available[chosen] = false;
    }
}

int FaceClip(float* q, int nq, const float* p, int np, ClipRing::t_node* pool, int capacity, float* r)
{
    if (nq < 2 || np < 2)
        return 0;
    const float* q_last = q + 2 * (nq - 1);
    // The turn at the first corner gives the winding of a convex outline. The clipping below takes
    // the left of each edge as inside, so a clockwise outline is reversed.
    if ((q[2] - q[0]) * (q_last[1] - q[1]) - (q[3] - q[1]) * (q_last[0] - q[0]) < 0.0f) {
        for (int i = 0, j = nq - 1; i < j; ++i, --j) {
            std::swap(q[2 * i], q[2 * j]);
            std::swap(q[2 * i + 1], q[2 * j + 1]);
        }
    }
    const float* p_last = p + 3 * (np - 1);
    const bool ccw = (p[3] - p[0]) * (p_last[1] - p[1]) - (p[4] - p[1]) * (p_last[0] - p[0]) >= 0.0f;

    ClipRing ring;
    ring.nodes = pool;
    ring.capacity = capacity;
    auto append = [&](float x, float y, float h) {
        const int32_t i = ring.Insert();
        if (i < 0)
            return -1;
        pool[i].x = x;
        pool[i].y = y;
        pool[i].h = h;
        // Inserting after a fixed current node stores the points in reverse along next, while
        // moving current keeps their order. Either way next runs clockwise, which the walks along
        // prev rely on.
        if (!ccw)
            ring.current = i;
        return i;
    };

    // First pass: the edge q0 -> q1 over the input polygon.
    int min_index = 0, exit_node = -1;
    float min_s = 0.0f;
    bool inside = false;
    for (int i = 0; i < np; ++i) {
        const float* a = p + 3 * i;
        const float* b = p + 3 * ((i + 1) % np);
        const float sa = EdgeSide(q, q + 2, a[0], a[1]);
        const float sb = EdgeSide(q, q + 2, b[0], b[1]);
        if (i == 0 || sa < min_s) {
            min_s = sa;
            min_index = i;
        }
        if (sa > 0.0f) {
            inside = true;
            if (append(a[0], a[1], a[2]) < 0)
                return 0;
        }
        // Exactly one end is strictly inside, so sa - sb is not zero. With sa = 3 and sb = -1 the
        // cut lies at t = 0.75; an end lying on the edge comes back as the cut point itself.
        if ((sa > 0.0f) != (sb > 0.0f)) {
            const float t = sa / (sa - sb);
            const int x = append(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]));
            if (x < 0)
                return 0;
            if (sa > 0.0f)
                exit_node = x;
        }
    }
    if (!inside)
        return 0;
    // Without an exit node all points were inside and no cut was added, so pool slot i holds input
    // point i and min_index is a valid node.
    int32_t start = exit_node >= 0 ? exit_node : min_index;

    for (int j = 1; j < nq; ++j) {
        const float* qa = q + 2 * j;
        const float* qb = q + 2 * ((j + 1) % nq);
        auto side = [&](int32_t i) { return EdgeSide(qa, qb, pool[i].x, pool[i].y); };
        // The node furthest inside this edge (the first of equals): walking prev from it, s falls
        // to the part outside the edge before it rises again, whichever node the last edge ended on.
        int32_t t_node = start;
        float s_max = side(start);
        for (int32_t i = pool[start].next; i != start; i = pool[i].next) {
            const float s = side(i);
            if (s > s_max) {
                s_max = s;
                t_node = i;
            }
        }
        if (!(s_max > 0.0f))
            return 0;
        // This node is strictly inside the edge, so the walk below does not release it and start
        // stays on a live node.
        start = t_node;
        // Back along prev: cut the part outside this edge.
        int32_t cur = t_node;
        do {
            const int32_t pv = pool[cur].prev;
            const float sc = side(cur), sp = side(pv);
            if (!(sc > 0.0f)) {
                // The last outside node is moved onto the cut where the polygon comes back inside,
                // so it needs no new slot.
                if (sp > 0.0f) {
                    Lerp(pool[cur], pool[cur], pool[pv], sc / (sc - sp));
                    break;
                }
                ring.Release(cur);
            } else if (!(sp > 0.0f)) {
                // The cut goes between pv and cur, not after current, so the node is taken and
                // linked by hand.
                const int32_t n = ring.Take();
                if (n < 0)
                    return 0;
                pool[n].next = cur;
                pool[n].prev = pv;
                pool[pv].next = n;
                pool[cur].prev = n;
                Lerp(pool[n], pool[cur], pool[pv], sc / (sc - sp));
                start = n;
            } else if (sp > sc) {
                start = cur;
                break;
            }
            cur = pv;
        } while (cur != t_node);
    }

    if (ring.current < 0)
        return 0;
    int c = 0;
    int32_t i = start;
    do {
        if (c == kMaxClipPoints)
            break;
        r[3 * c] = pool[i].x;
        r[3 * c + 1] = pool[i].y;
        r[3 * c + 2] = pool[i].h;
        ++c;
        i = pool[i].prev;
    } while (i != start);
    return c;
}

int EmitFaceContacts(const float* r, int c, CollisionContact* contacts, int max, const t_facePlace& place,
                     const Vec3& normal, float depth_scale)
{
    if (max <= 0 || c <= 0)
        return 0;
    int chosen[kMaxClipPoints];
    int count = c;
    // Also taken when c equals max, which puts the deepest point first. The reduction runs before
    // the height test below, so points above the plane can use up slots and fewer than max
    // contacts may be written.
    if (c >= max) {
        int deepest = 0;
        for (int i = 1; i < c; ++i)
            if (r[3 * i + 2] < r[3 * deepest + 2])
                deepest = i;
        ReduceContactsByAngle(c, r, max, deepest, chosen);
        count = max;
    } else {
        for (int i = 0; i < c; ++i)
            chosen[i] = i;
    }
    int written = 0;
    for (int k = 0; k < count; ++k) {
        const float* point = r + 3 * chosen[k];
        if (!(point[2] <= 0.0f))
            continue;
        Vec3 position = Vec3Add(place.origin, Vec3Add(Vec3Scale(place.u, point[0]), Vec3Scale(place.v, point[1])));
        // xform is applied to the position only; the normal is stored as passed in.
        if (place.xform)
            position = place.xform->TransformPoint(position);
        CollisionContact& contact = contacts[written++];
        contact.position = position;
        contact.normal = normal;
        contact.depth = -point[2] * depth_scale;
    }
    return written;
}
