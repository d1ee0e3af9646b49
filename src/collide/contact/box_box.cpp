// Two oriented boxes: the axis of least penetration among 15 separating axes,
// then one edge-edge point or a face of b clipped against a face of a.
#include "collide/contact/box_frame.h"
#include "collide/contact/contacts.h"

#include "collide/fast_math.h"
#include "collide/prim/distance.h"

#include <cmath>

namespace {

constexpr int kBoxBoxMax = 8;

// The face case: the incident face of b clipped against face c of a (side sigma) in a's frame. The
// incident corners are placed in double precision from the boxes' own axes and centres, so that a
// corner a hair beyond a's face boundary gives the crossing where it truly lies.
int BoxFaceContacts(const t_boxFrame& a, const t_boxFrame& b, int c, int j, float sigma, float tau,
                    const Vec3& normal, CollisionContact* contacts)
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
    const double signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    t_clipVertex poly[kClipRoom];
    for (int k = 0; k < 4; ++k)
        poly[k] = {{corner(c1, signs[k][0], signs[k][1]), corner(c2, signs[k][0], signs[k][1]),
                    corner(c, signs[k][0], signs[k][1]), 1.0}};
    const int n = ClipToFaceRect(poly, 4, true, a.h[c1], a.h[c2]);
    const double plane = double(sigma) * a.h[c];
    int count = 0;
    for (int k = 0; k < n && count < kBoxBoxMax; ++k) {
        const double g = plane - poly[k].v[2];
        if (sigma > 0.0f ? g < 0.0 : g > 0.0)
            continue;
        Vec3 local;
        Vec3At(local, c) = float(plane);
        Vec3At(local, c1) = float(poly[k].v[0]);
        Vec3At(local, c2) = float(poly[k].v[1]);
        contacts[count++] = {a.ToWorld(local), normal, float(std::fabs(g))};
    }
    return count;
}

}  // namespace

int ContactsObbObb(const float* box_a, const float* box_b, CollisionContact* contacts, int)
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
        for (int k = 0; k < 3; ++k) {
            const Vec3 ea = Vec3Scale(a.axes[k], a.h[k]), eb = Vec3Scale(b.axes[k], b.h[k]);
            pa = Vec3Dot(normal, a.axes[k]) >= 0.0f ? Vec3Sub(pa, ea) : Vec3Add(pa, ea);
            pb = Vec3Dot(normal, b.axes[k]) >= 0.0f ? Vec3Add(pb, eb) : Vec3Sub(pb, eb);
        }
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
    return BoxFaceContacts(a, b, c, j, sigma, tau, normal, contacts);
}
