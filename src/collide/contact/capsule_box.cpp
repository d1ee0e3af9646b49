// A capsule against an oriented box, in the box's frame: six faces and three
// edge directions, then the segment clipped over the chosen face, one point
// against a box edge, or a sphere at an end of the capsule.
#include "collide/contact/box_frame.h"
#include "collide/contact/contacts.h"
#include "collide/contact/sphere_box.h"

#include "collide/prim/distance.h"

#include <cmath>

namespace {

// Finds the contacts of a capsule and an oriented box by working on the capsule's segment in the
// box's frame, where the box is centred and aligned with the axes. CapsuleBoxLocal ranks the six
// faces, then the three directions across a box edge and the segment, and leaves early on a gap.
// An edge winner gives one point; a face winner clips the segment, and falls back to its ends as
// spheres if nothing is left. CapsuleBox moves the records to world space and applies the sign for
// the argument order.
int CapsuleBoxLocal(const t_boxFrame& box, const Vec3& p0, const Vec3& p1, float r, CollisionContact* contacts)
{
    const Vec3 d = Vec3Sub(p1, p0);
    const Vec3 h(box.h[0], box.h[1], box.h[2]);
    float best = -2e21f, den = 1.0f;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        const float lo = std::fmin(Vec3Get(p0, i), Vec3Get(p1, i)), hi = std::fmax(Vec3Get(p0, i), Vec3Get(p1, i));
        const float reach = box.h[i] + r;
        const float sides[2] = {lo - reach, -hi - reach};
        for (int k = 0; k < 2; ++k) {
            if (sides[k] > 0.0f)
                return 0;
            if (sides[k] > best) {
                // With h = 1, r = 0.5 and a segment spanning 1.2 to 3, the sides are -0.3 and
                // -4.5. Codes run from 1 to 6, odd for the positive face of an axis.
                best = sides[k];
                code = 2 * i + 1 + k;
            }
        }
    }
    // The face value becomes a signed square so that it can be ranked against the edges without a
    // square root: -0.3 turns into -0.09.
    best = -best * best;

    Vec3 axis;
    for (int e = 0; e < 3; ++e) {
        Vec3 unit(0, 0, 0);
        Vec3At(unit, e) = 1.0f;
        const Vec3 l = Vec3Cross(unit, d);
        // The axis is perpendicular to the segment, so p0 stands for all of it. The value is still
        // scaled by the length of l.
        const float dist = std::fabs(Vec3Dot(l, p0)) -
                           (box.h[0] * std::fabs(l.x) + box.h[1] * std::fabs(l.y) + box.h[2] * std::fabs(l.z));
        if (e < 2 ? !(dist >= 0.0f) : !(dist > 0.0f))
            continue;
        const float length_sq = Vec3LengthSq(l);
        const float val = dist * dist - length_sq * r * r;
        if (val > 0.0f)
            return 0;
        // This compares best / den with val / length_sq without dividing, so a zero-length axis
        // cannot win. For r = 0.5 and a true gap of 0.45, the edge scores 0.2025 - 0.25 = -0.0475
        // and beats the face's -0.09.
        if (best * length_sq < val * den) {
            best = val;
            den = length_sq;
            code = 7 + e;
            axis = l;
        }
    }
    if (code == 0)  // nothing ranked (non-finite input)
        return 0;

    if (code >= 7) {
        const int e = code - 7;
        const Vec3 n = Vec3Dot(axis, p0) > 0.0f ? Vec3Negate(axis) : axis;
        Vec3 qb;
        for (int j = 0; j < 3; ++j)
            Vec3At(qb, j) = Vec3Get(n, j) > 0.0f ? -box.h[j] : box.h[j];
        Vec3 qa = qb;
        Vec3At(qb, e) = box.h[e];
        Vec3At(qa, e) = -box.h[e];
        float s = 0.0f, t = 0.0f;
        // The axis test treats the edge and the segment as endless lines; their finite parts may
        // still be further apart than r.
        if (SegmentSegmentDistSq(p0, p1, qb, qa, &s, &t) > r * r)
            return 0;
        const Vec3 q = Vec3Add(qb, Vec3Scale(Vec3Sub(qa, qb), t));
        Vec3 v = Vec3Sub(Vec3Add(p0, Vec3Scale(d, s)), q);
        float length = 0.0f;
        Vec3NormalizeGetLength(v, length);
        contacts[0] = {q, v, std::fabs(length - r)};
        return 1;
    }

    const int f = (code - 1) / 2, c1 = f == 0 ? 1 : 0, c2 = f == 2 ? 1 : 2;
    const float sigma = (code % 2) ? 1.0f : -1.0f;
    t_clipVertex seg[kClipRoom] = {{{Vec3Get(p0, c1), Vec3Get(p0, c2), Vec3Get(p0, f), 1.0}},
                                   {{Vec3Get(p1, c1), Vec3Get(p1, c2), Vec3Get(p1, f), 1.0}}};
    const int n = ClipToFaceRect(seg, 2, false, box.h[c1], box.h[c2]);
    int count = 0;
    for (int k = 0; k < n && k < 2; ++k) {
        // Depth is measured from the face pushed out by r: h = 1, r = 0.5 and an end at 1.2 give
        // 0.3. The record's position is put on the face itself.
        const float depth = (box.h[f] + r) - std::fabs(float(seg[k].v[2]));
        if (!(depth >= 0.0f))
            continue;
        Vec3 local, normal(0, 0, 0);
        Vec3At(local, c1) = float(seg[k].v[0]);
        Vec3At(local, c2) = float(seg[k].v[1]);
        Vec3At(local, f) = sigma * box.h[f];
        Vec3At(normal, f) = sigma;
        contacts[count++] = {local, normal, depth};
    }
    if (count)
        return count;
    // Neither end can lie at the box centre here: the face above would have taken it.
    constexpr t_sphereBoxRule kEndPoint{true, true};
    if (SphereBoxLocal(p0, h, r, kEndPoint, contacts[0]))
        return 1;
    // The second end is tried only when the first misses, so this path writes at most one record.
    return SphereBoxLocal(p1, h, r, kEndPoint, contacts[0]);
}

// The generator in either argument order: sign -1 negates the world normals.
int CapsuleBox(const float* capsule, const float* box_record, float sign, CollisionContact* contacts)
{
    const t_boxFrame box(box_record);
    const int count =
        CapsuleBoxLocal(box, box.ToLocal(PrimPoint(capsule)), box.ToLocal(PrimPoint(capsule + 3)), capsule[6], contacts);
    for (int k = 0; k < count; ++k) {
        contacts[k].position = box.ToWorld(contacts[k].position);
        contacts[k].normal = Vec3Scale(box.Rotate(contacts[k].normal), sign);
    }
    return count;
}

}  // namespace

int ContactsCapsuleObb(const float* a, const float* b, CollisionContact* contacts, int)
{
    return CapsuleBox(a, b, 1.0f, contacts);
}

int ContactsObbCapsule(const float* a, const float* b, CollisionContact* contacts, int)
{
    return CapsuleBox(b, a, -1.0f, contacts);
}
