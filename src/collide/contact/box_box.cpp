// Two oriented boxes: the axis of least penetration among 15 separating axes,
// then one edge-edge point or a face of b clipped against a face of a.
#include "collide/contact/box_frame.h"
#include "collide/contact/contacts.h"

#include "collide/fast_math.h"
#include "collide/prim/distance.h"

#include <bit>
#include <cmath>

namespace {

constexpr int kBoxBoxMax = 8;

// Both entries: the records of the pair, the face case keeping vertices up to margin above the
// reference face; keys, when given, receive each record's key.
int BoxBoxContacts(const float* box_a, const float* box_b, float margin, CollisionContact* contacts, uint32_t* keys);

// A box's features as 6 bits: the kind (1 vertex, 2 edge, 3 face) above a number. A vertex is
// numbered by the signs of its coordinates along the three axes (bit k set: +), an edge by its
// axis and the signs of the other two axes (in the order axis + 1, axis + 2), a face by its axis
// and side.
uint32_t BoxVertexFeature(const int sign[3])
{
    return (1u << 4) | (sign[0] > 0 ? 1u : 0u) | (sign[1] > 0 ? 2u : 0u) | (sign[2] > 0 ? 4u : 0u);
}

uint32_t BoxEdgeFeature(int axis, const int sign[3])
{
    return (2u << 4) | uint32_t(axis) << 2 | (sign[(axis + 1) % 3] > 0 ? 1u : 0u) |
           (sign[(axis + 2) % 3] > 0 ? 2u : 0u);
}

uint32_t BoxFaceFeature(int axis, int side)
{
    return (3u << 4) | uint32_t(axis) << 1 | (side > 0 ? 1u : 0u);
}

// The key of a record from a feature of a and one of b.
uint32_t BoxPairKey(uint32_t feature_a, uint32_t feature_b)
{
    return kBoxBoxKeyed | feature_a << 6 | feature_b;
}

// The signs of the corners of b's incident face, in the clip's order: corner k on the face's
// edges k - 1 and k, edge k from corner k to corner k + 1.
constexpr int kCornerSigns[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};

// The key of a clip vertex of the face case from its tag: b's corner on a's face, b's edge across
// a side of a's face, or a's corner under b's face. Axes: c (a's face normal, side sigma), c1 and
// c2 (the rectangle's x and y); j (b's face normal, side tau), j1 and j2 (its corners' s1 and s2).
uint32_t FaceVertexKey(uint32_t tag, int c, int c1, int c2, int sigma, int j, int j1, int j2, int tau)
{
    const uint32_t edges = tag & 15u, sides = tag >> 4;
    const int edge_count = std::popcount(edges), side_count = std::popcount(sides);
    int sign_a[3] = {0, 0, 0}, sign_b[3] = {0, 0, 0};
    sign_a[c] = sigma;
    sign_b[j] = tau;
    if (edge_count == 2 && side_count == 0) {
        // Corner k lies on edges k - 1 and k.
        const int k = edges == 9u ? 0 : std::countr_zero(edges) + 1;
        sign_b[j1] = kCornerSigns[k][0];
        sign_b[j2] = kCornerSigns[k][1];
        return BoxPairKey(BoxFaceFeature(c, sigma), BoxVertexFeature(sign_b));
    }
    if (edge_count == 1 && side_count == 1) {
        // Edge k keeps s1 (k even) or s2 (k odd) of corner k and runs along the other.
        const int k = std::countr_zero(edges);
        const int kept = k % 2 == 0 ? j1 : j2;
        sign_b[kept] = kCornerSigns[k][k % 2];
        const int side = std::countr_zero(sides);
        // Side (axis 0: x = c1, axis 1: y = c2) runs along the other rectangle axis.
        const int across = side < 2 ? c1 : c2;
        sign_a[across] = side % 2 ? 1 : -1;
        return BoxPairKey(BoxEdgeFeature(side < 2 ? c2 : c1, sign_a), BoxEdgeFeature(k % 2 == 0 ? j2 : j1, sign_b));
    }
    if (edge_count == 0 && side_count == 2 && (sides & 3u) && (sides & 12u)) {
        sign_a[c1] = (sides & 2u) ? 1 : -1;
        sign_a[c2] = (sides & 8u) ? 1 : -1;
        return BoxPairKey(BoxVertexFeature(sign_a), BoxFaceFeature(j, tau));
    }
    return kBoxBoxKeyed | kBoxBoxOddKey | tag;  // a vertex the clip met on a degenerate path
}

// The face case: the incident face of b clipped against face c of a (side sigma) in a's frame. The
// incident corners are placed in double precision from the boxes' own axes and centres, so that a
// corner a hair beyond a's face boundary gives the crossing where it truly lies. Vertices up to
// margin above a's face are kept, with their (negative) depth; keys, when given, receive each
// record's key.
int BoxFaceContacts(const t_boxFrame& a, const t_boxFrame& b, int c, int j, float sigma, float tau,
                    const Vec3& normal, float margin, CollisionContact* contacts, uint32_t* keys)
{
    const int j1 = j == 0 ? 1 : 0, j2 = j == 2 ? 1 : 2;
    const int c1 = c == 0 ? 1 : 0, c2 = c == 2 ? 1 : 2;
    double centre[3];
    a.ToLocalPrecise(b.centre, centre);
    // Corner (s1, s2) of b's face: f + s1 e1 + s2 e2, in a's frame, coordinate i.
    const auto corner = [&](int i, double s1, double s2) {
        const Vec3& axis = a.axes[i];
        return centre[i] + double(tau) * b.h[j] * PreciseDot(axis, b.axes[j]) +
               s1 * b.h[j1] * PreciseDot(axis, b.axes[j1]) + s2 * b.h[j2] * PreciseDot(axis, b.axes[j2]);
    };
    t_clipVertex poly[kClipRoom];
    for (int k = 0; k < 4; ++k) {
        const double s1 = kCornerSigns[k][0], s2 = kCornerSigns[k][1];
        poly[k] = {{corner(c1, s1, s2), corner(c2, s1, s2), corner(c, s1, s2), 1.0}, (1u << k) | (1u << ((k + 3) & 3))};
    }
    const int n = ClipToFaceRect(poly, 4, true, a.h[c1], a.h[c2]);
    const double plane = double(sigma) * a.h[c];
    int count = 0;
    for (int k = 0; k < n && count < kBoxBoxMax; ++k) {
        const double g = plane - poly[k].v[2];
        const double depth = sigma > 0.0f ? g : -g;
        if (depth < -double(margin))
            continue;
        Vec3 local;
        Vec3At(local, c) = float(plane);
        Vec3At(local, c1) = float(poly[k].v[0]);
        Vec3At(local, c2) = float(poly[k].v[1]);
        if (keys)
            keys[count] = FaceVertexKey(poly[k].tag, c, c1, c2, sigma > 0.0f ? 1 : -1, j, j1, j2, tau > 0.0f ? 1 : -1);
        contacts[count++] = {a.ToWorld(local), normal, float(depth)};
    }
    return count;
}

}  // namespace

int ContactsObbObb(const float* box_a, const float* box_b, CollisionContact* contacts, int)
{
    return BoxBoxContacts(box_a, box_b, 0.0f, contacts, nullptr);
}

int ContactsObbObbKeyed(const float* box_a, const float* box_b, float margin, CollisionContact* contacts,
                        uint32_t* keys)
{
    return BoxBoxContacts(box_a, box_b, margin, contacts, keys);
}

namespace {

int BoxBoxContacts(const float* box_a, const float* box_b, float margin, CollisionContact* contacts, uint32_t* keys)
{
    const t_boxFrame a(box_a), b(box_b);
    const Vec3 pp = a.ToLocal(b.centre);
    float r[3][3], q[3][3];
    bool parallel = false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = Vec3Dot(a.axes[i], b.axes[j]);
            q[i][j] = std::fabs(r[i][j]);
            parallel = parallel || q[i][j] > 0.99999f;
        }

    float best = -2e21f;
    int code = 0;
    bool invert = false;
    Vec3 edge_axis;
    for (int i = 0; i < 3; ++i) {
        const float p = Vec3Get(pp, i);
        const float s = std::fabs(p) - (a.h[i] + b.h[0] * q[i][0] + b.h[1] * q[i][1] + b.h[2] * q[i][2]);
        if (s > 0.0f)
            return 0;
        if (s > best) {
            best = s;
            code = i + 1;
            invert = p < 0.0f;
        }
    }
    for (int j = 0; j < 3; ++j) {
        const float p = r[0][j] * pp.x + r[1][j] * pp.y + r[2][j] * pp.z;
        const float s = std::fabs(p) - (b.h[j] + a.h[0] * q[0][j] + a.h[1] * q[1][j] + a.h[2] * q[2][j]);
        if (s > 0.0f)
            return 0;
        if (s > best) {
            best = s;
            code = j + 4;
            invert = p < 0.0f;
        }
    }
    if (!parallel) {
        for (int i = 0; i < 3; ++i) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
            for (int j = 0; j < 3; ++j) {
                const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
                Vec3 unit(0, 0, 0);
                Vec3At(unit, i) = 1.0f;
                const Vec3 axis = Vec3Cross(unit, Vec3(r[0][j], r[1][j], r[2][j]));
                const float p = Vec3Dot(pp, axis);
                const float s = std::fabs(p) - (a.h[i1] * q[i2][j] + a.h[i2] * q[i1][j] + b.h[j1] * q[i][j2] +
                                                b.h[j2] * q[i][j1]);
                if (s > 0.0f)
                    return 0;
                const float length_sq = Vec3LengthSq(axis);
                if (!(length_sq > 1e-5f))
                    continue;
                const float k = FastInvSqrt2(length_sq);
                if (s * k * 1.05f > best) {
                    best = s * k;
                    code = 7 + 3 * i + j;
                    invert = p < 0.0f;
                    edge_axis = Vec3Scale(axis, k);
                }
            }
        }
    }
    if (code == 0)  // no finite separation ranked (non-finite input)
        return 0;
    const Vec3 axis = code <= 3 ? a.axes[code - 1] : code <= 6 ? b.axes[code - 4] : a.Rotate(edge_axis);
    const Vec3 normal = invert ? axis : Vec3Negate(axis);

    if (code >= 7) {
        const int i = (code - 7) / 3, j = (code - 7) % 3;
        Vec3 pa = a.centre, pb = b.centre;
        int sign_a[3], sign_b[3];
        for (int k = 0; k < 3; ++k) {
            const Vec3 ea = Vec3Scale(a.axes[k], a.h[k]), eb = Vec3Scale(b.axes[k], b.h[k]);
            sign_a[k] = Vec3Dot(normal, a.axes[k]) >= 0.0f ? -1 : 1;
            sign_b[k] = Vec3Dot(normal, b.axes[k]) >= 0.0f ? 1 : -1;
            pa = sign_a[k] < 0 ? Vec3Sub(pa, ea) : Vec3Add(pa, ea);
            pb = sign_b[k] > 0 ? Vec3Add(pb, eb) : Vec3Sub(pb, eb);
        }
        if (keys)
            keys[0] = BoxPairKey(BoxEdgeFeature(i, sign_a), BoxEdgeFeature(j, sign_b));
        float ta = 0.0f, tb = 0.0f;
        const float dist_sq = LineLineClosest(pa, Vec3Add(pa, a.axes[i]), pb, Vec3Add(pb, b.axes[j]), &ta, &tb);
        const Vec3 on_a = Vec3Add(pa, Vec3Scale(a.axes[i], ta)), on_b = Vec3Add(pb, Vec3Scale(b.axes[j], tb));
        contacts[0] = {Vec3Scale(Vec3Add(on_a, on_b), 0.5f), normal, std::sqrt(std::fabs(dist_sq)) * 0.5f};
        return 1;
    }

    int c, j;
    float sigma, tau;
    if (code <= 3) {
        c = code - 1;
        j = q[c][0] <= q[c][1] ? 1 : 0;
        if (q[c][j] <= q[c][2])
            j = 2;
        sigma = invert ? -1.0f : 1.0f;
        tau = r[c][j] * sigma < 0.0f ? 1.0f : -1.0f;
    } else {
        j = code - 4;
        c = q[0][j] <= q[1][j] ? 1 : 0;
        if (q[c][j] <= q[2][j])
            c = 2;
        const float beta = invert ? -1.0f : 1.0f;
        sigma = r[c][j] * beta < 0.0f ? -1.0f : 1.0f;
        tau = invert ? 1.0f : -1.0f;
    }
    return BoxFaceContacts(a, b, c, j, sigma, tau, normal, margin, contacts, keys);
}

}  // namespace
