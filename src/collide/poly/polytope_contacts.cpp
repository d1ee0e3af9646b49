// Polytope against polytope and polytope against triangle contacts.
#include "collide/poly/polytope_contacts.h"

#include "collide/fast_math.h"
#include "collide/poly/face_clip.h"

namespace {

// Generates contacts by picking the least penetrating face as the reference, writing it and the
// opposing polygon in that face's plane coordinates, clipping one to the other and emitting what
// remains. The face-axis tests run first, since they either reject the pair or supply the depth
// fraction and face that decide the roles. Polytope pairs work in the reference solid's unit frame
// and go to world at the end, while the triangle case builds its plane frame directly in world
// space.
constexpr int kMaxVertices = 32;
// Sizes the stack buffers for both polygons; longer face loops are cut to this count rather than
// overrunning them.
constexpr int kMaxLoop = 16;

// The inverse of an affine matrix; 0 when its 3x3 part is singular.
int InvertFrame(const Matrix44& m, Matrix44& out) { return Matrix33Inverse(m, out); }

// True when num / den penetrates strictly less than best (cross multiplication).
bool LessDepth(float num, float den, const t_depthFraction& best) { return best.den * num < best.num * den; }

// The reference face's plane frame in its solid's unit frame: unit normal, u, v, first loop vertex.
struct t_faceFrame {
    Vec3 n, u, v, p0;
};

t_faceFrame FaceFrame(const Vec3& normal, const Vec3& p0)
{
    // Since n and u are unit and perpendicular, v needs no normalising, and u, v, n form a
    // right-handed basis.
    t_faceFrame f;
    f.n = Vec3Scale(normal, FastInvSqrt2(Vec3Dot(normal, normal)));
    f.u = PerpendicularUnit(f.n, FastInvSqrt2);
    f.v = Vec3Cross(f.n, f.u);
    f.p0 = p0;
    return f;
}

// Writes two floats, or three with the height, so callers step by 2 for outlines and by 3 for
// polygons to be clipped. Height is signed: positive lies on the side the face normal points to.
void PlanePoint(const t_faceFrame& f, const Vec3& w, float* out, bool with_height)
{
    const Vec3 d = Vec3Sub(w, f.p0);
    out[0] = Vec3Dot(d, f.u);
    out[1] = Vec3Dot(d, f.v);
    if (with_height)
        out[2] = Vec3Dot(d, f.n);
}

// The reference outline of face f in plane coordinates, each loop vertex mapped by xform first
// when one is given; returns the vertex count.
int ReferenceOutline(const ConvexPolytope& p, int f, const t_faceFrame& frame, const Matrix44* xform, float* q)
{
    const int n = p.faces[f].vertexCount > kMaxLoop ? kMaxLoop : p.faces[f].vertexCount;
    for (int i = 0; i < n; ++i) {
        Vec3 w = PolytopeVertexPos(p, PolytopeFaceVertex(p, f, i));
        if (xform)
            w = xform->TransformPoint(w);
        PlanePoint(frame, w, q + 2 * i, false);
    }
    return n;
}

// The face of p (normals mapped by xform's cofactor when given) most opposed to n_ref: the
// largest (m.n)^2 / |m|^2 among faces with m.n >= 0, n = -n_ref; the first of equals stays.
int MostOpposedFace(const ConvexPolytope& p, const Matrix44* xform, const Vec3& n)
{
    // Face 0 is the answer when no face has m.n >= 0; the negative best_num marks that nothing has
    // been accepted yet.
    int best = 0;
    float best_num = -1.0f, best_den = 1.0f;
    for (int k = 0; k < p.faceCount; ++k) {
        const Vec3 t = PolytopeFaceNormal(p, k);
        const Vec3 m = xform ? TransformNormalCofactor(*xform, t) : t;
        const float g = Vec3Dot(m, n);
        // Squaring g below loses its sign, so faces looking the other way must be dropped first.
        if (g < 0.0f)
            continue;
        const float num = g * g, den = Vec3LengthSq(m);
        // Compares the fractions without dividing: with a best of 4/4, a candidate of 9/16 gives 9
        // * 4 = 36 against 4 * 16 = 64 and loses.
        if (best_num < 0.0f || num * best_den > best_num * den) {
            best = k;
            best_num = num;
            best_den = den;
        }
    }
    return best;
}

}  // namespace

int PolytopeFaceAxes(const ConvexPolytope& p, const Matrix44& mpq, const ConvexPolytope& q, const Matrix44& xq,
                     const Vec3& dir_q, t_depthFraction& depth, Vec3& normal, int& face)
{
    Vec3 mapped[kMaxVertices];
    const int count = p.vertexCount > kMaxVertices ? kMaxVertices : p.vertexCount;
    for (int i = 0; i < count; ++i)
        mapped[i] = mpq.TransformPoint(PolytopeVertexPos(p, i));
    // Normals go through cofactor matrices, which keep them perpendicular to their faces under
    // non-uniform scale; points and offsets use the matrices themselves.
    Matrix44 cp, cq;
    Mat33Cofactor(mpq, cp);
    Mat33Cofactor(xq, cq);
    // Only depth is reset here. If every face is skipped, the result is 1 with normal and face
    // untouched, so callers initialise the face index.
    depth = t_depthFraction();
    int start = 0;
    for (int k = 0; k < p.faceCount; ++k) {
        const Vec3 n = Mat34RotateVector(cp, PolytopeFaceNormal(p, k));
        if (Vec3Dot(n, dir_q) < 0.0f)
            continue;
        const Vec3& w = mapped[PolytopeFaceVertex(p, k, 0)];
        const Vec3 s = PolytopeSupport(q, Vec3Negate(n), &start);
        const Vec3 world_n = Mat34RotateVector(cq, n);
        // The signed distance of q's deepest point from the face plane, still multiplied by
        // |world_n|. With |world_n| = 2 and e = -6 the fraction is 36 / 4 = 9, a depth of 3.
        // Exactly touching (e = 0) does not separate.
        const float e = Vec3Dot(world_n, Mat34RotateVector(xq, Vec3Sub(s, w)));
        if (e > 0.0f)
            return 0;
        const float num = e * e, den = Vec3LengthSq(world_n);
        if (LessDepth(num, den, depth)) {
            depth.num = num;
            depth.den = den;
            normal = world_n;
            face = k;
        }
    }
    return 1;
}

int ContactsPolytopePolytope(const ConvexPolytope& a, const Matrix44& xa, const ConvexPolytope& b,
                             const Matrix44& xb, CollisionContact* contacts, int max)
{
    const Vec3 ca = xa.TransformPoint(Vec3(a.centre[0], a.centre[1], a.centre[2]));
    const Vec3 cb = xb.TransformPoint(Vec3(b.centre[0], b.centre[1], b.centre[2]));
    const Vec3 d = Vec3Sub(cb, ca);
    Matrix44 ia, ib;
    if (!InvertFrame(xa, ia) || !InvertFrame(xb, ib))
        return 0;
    // Maps a's unit frame through world into b's unit frame; mba goes the opposite way.
    const Matrix44 mab = ib.Multiply(xa);
    const Matrix44 mba = ia.Multiply(xb);
    t_depthFraction depth_a, depth_b;
    Vec3 n_a, n_b;
    int face_a = 0, face_b = 0;
    if (!PolytopeFaceAxes(a, mab, b, xb, Mat34RotateVector(ib, d), depth_a, n_a, face_a))
        return 0;
    if (!PolytopeFaceAxes(b, mba, a, xa, Vec3Negate(Mat34RotateVector(ia, d)), depth_b, n_b, face_b))
        return 0;
    // Cross products of the two depth fractions: alpha < beta means b's face penetrates less. For
    // a at 36/4 and b at 4/1, alpha is 16 and beta is 36, so b becomes the reference.
    const float alpha = depth_a.den * depth_b.num;
    const float beta = depth_b.den * depth_a.num;

    // Roles: the reference solid and face, the incident solid and face, the incident frame's
    // map into the reference frame, the reference frame's world map.
    const ConvexPolytope* ref = &a;
    const ConvexPolytope* inc = &b;
    int ref_face = face_a, inc_face = 0;
    const Matrix44* m = &mba;
    const Matrix44* xref = &xa;
    // Normals must point from b towards a. The outward normal of a reference face on a points at b
    // and is flipped; one on b already points the right way.
    bool negate = true;
    if (alpha <= beta) {
        const int opposed = MostOpposedFace(a, &xa, Vec3Negate(n_b));
        if (alpha < beta) {
            ref = &b;
            inc = &a;
            ref_face = face_b;
            inc_face = opposed;
            m = &mab;
            xref = &xb;
            negate = false;
        } else {
            // On an exact tie a stays the reference, but with its face most opposed to b's best
            // face instead of its own least penetrating one.
            ref_face = opposed;
            inc_face = face_b;
        }
    } else {
        inc_face = MostOpposedFace(b, &xb, Vec3Negate(n_a));
    }

    // This frame lives in the reference solid's unit frame, so the outline needs no mapping while
    // incident vertices pass through m.
    const t_faceFrame frame =
        FaceFrame(PolytopeFaceNormal(*ref, ref_face), PolytopeVertexPos(*ref, PolytopeFaceVertex(*ref, ref_face, 0)));
    float q[2 * kMaxLoop];
    const int nq = ReferenceOutline(*ref, ref_face, frame, nullptr, q);
    float p[3 * kMaxLoop];
    const int np = inc->faces[inc_face].vertexCount > kMaxLoop ? kMaxLoop : inc->faces[inc_face].vertexCount;
    for (int i = 0; i < np; ++i)
        PlanePoint(frame, m->TransformPoint(PolytopeVertexPos(*inc, PolytopeFaceVertex(*inc, inc_face, i))), p + 3 * i,
                   true);
    ClipRing::t_node pool[35];
    float r[3 * kMaxClipPoints];
    const int c = FaceClip(q, nq, p, np, pool, 35, r);
    if (c == 0)
        return 0;
    const Vec3 world_n = Mat34RotateVector(*xref, frame.n);
    // The world length of a unit step along the face normal, handed on because the clipped heights
    // are still in unit-frame units.
    const float length = Vec3Length(world_n);
    Vec3 normal = Vec3Scale(world_n, 1.0f / length);
    if (negate)
        normal = Vec3Negate(normal);
    t_facePlace place;
    place.origin = frame.p0;
    place.u = frame.u;
    place.v = frame.v;
    place.xform = xref;
    return EmitFaceContacts(r, c, contacts, max, place, normal, length);
}

int PolytopeFaceAxesVsTriangle(const ConvexPolytope& p, const Vec3& sc, const Vec3& t0, const Vec3& t1,
                               const Vec3& t2, t_depthFraction& depth, int& face)
{
    depth = t_depthFraction();
    for (int k = 0; k < p.faceCount; ++k) {
        const Vec3 m = PolytopeFaceNormal(p, k);
        const Vec3 v = PolytopeVertexPos(p, PolytopeFaceVertex(p, k, 0));
        // The smallest of the three values belongs to the deepest corner; if even that is
        // positive, the whole triangle lies outside this face.
        float tau = Vec3Dot(m, Vec3Sub(t0, v));
        const float tau1 = Vec3Dot(m, Vec3Sub(t1, v));
        const float tau2 = Vec3Dot(m, Vec3Sub(t2, v));
        if (tau1 < tau)
            tau = tau1;
        if (tau2 < tau)
            tau = tau2;
        if (tau > 0.0f)
            return 0;
        // Weights the axis scales by the squared normal components; a^2 / |m|^6 is then the
        // squared world depth. For m = (0, 0, 2), sc.z = 3 and tau = -4, a is -48 and 2304 / 64 =
        // 36, a depth of 6.
        const float a = tau * (sc.x * m.x * m.x + sc.y * m.y * m.y + sc.z * m.z * m.z);
        const float len_sq = Vec3LengthSq(m);
        const float b = len_sq * len_sq * len_sq;
        if (LessDepth(a * a, b, depth)) {
            depth.num = a * a;
            depth.den = b;
            face = k;
        }
    }
    return 1;
}

int ContactsPolytopeVsTriangle(const ConvexPolytope& p, const Matrix44& xp, const Vec3& v0, const Vec3& v1,
                               const Vec3& v2, CollisionContact* contacts, int max)
{
    const Vec3 sc(Vec3Length(xp.GetColumn(0)), Vec3Length(xp.GetColumn(1)), Vec3Length(xp.GetColumn(2)));
    Matrix44 ip;
    if (!InvertFrame(xp, ip))
        return 0;
    const Vec3 t0 = ip.TransformPoint(v0), t1 = ip.TransformPoint(v1), t2 = ip.TransformPoint(v2);
    Vec3 n = Vec3Cross(Vec3Sub(t1, t0), Vec3Sub(t2, t0));
    const float n_sq = Vec3LengthSq(n);
    // Written as a negated comparison so that a NaN area is rejected along with zero.
    if (!(n_sq > 0.0f))
        return 0;
    // Turns n away from the polytope's centre, so the support point along n is the one reaching
    // furthest through the triangle's plane.
    if (Vec3Dot(n, Vec3Sub(Vec3(p.centre[0], p.centre[1], p.centre[2]), t0)) > 0.0f)
        n = Vec3Negate(n);

    t_depthFraction depth_f;
    int face_f = 0;
    if (!PolytopeFaceAxesVsTriangle(p, sc, t0, t1, t2, depth_f, face_f))
        return 0;
    int start = 0;
    const Vec3 sigma = PolytopeSupport(p, n, &start);
    const float e = Vec3Dot(Vec3Sub(t0, sigma), n);
    // A positive value means the plane lies beyond the polytope's furthest point, so it separates
    // the two.
    if (e > 0.0f)
        return 0;
    const float a = e * (sc.x * n.x * n.x + sc.y * n.y * n.y + sc.z * n.z * n.z);
    t_depthFraction depth_t;
    depth_t.num = a * a;
    depth_t.den = n_sq * n_sq * n_sq;

    // Both fractions use the same world estimate, so they compare directly; ties go to the
    // triangle's plane. Even then a polytope face serves as the clipping reference, chosen in the
    // unit frame where n already lies, hence no matrix.
    const bool triangle_axis = depth_f.den * depth_t.num <= depth_f.num * depth_t.den;
    const int ref_face = triangle_axis ? MostOpposedFace(p, nullptr, n) : face_f;

    const Vec3 world_n = Mat34RotateVector(xp, PolytopeFaceNormal(p, ref_face));
    const t_faceFrame frame =
        FaceFrame(world_n, xp.TransformPoint(PolytopeVertexPos(p, PolytopeFaceVertex(p, ref_face, 0))));
    float q[2 * kMaxLoop];
    const int nq = ReferenceOutline(p, ref_face, frame, &xp, q);
    float tri[9];
    PlanePoint(frame, v0, tri, true);
    PlanePoint(frame, v1, tri + 3, true);
    PlanePoint(frame, v2, tri + 6, true);
    ClipRing::t_node pool[32];
    float r[3 * kMaxClipPoints];
    const int c = FaceClip(q, nq, tri, 3, pool, 32, r);
    if (c == 0)
        return 0;
    // The face normal points out of the polytope, the first solid, so it is negated; likewise n,
    // which was turned away from the centre.
    Vec3 normal = Vec3Negate(frame.n);
    if (triangle_axis) {
        normal = TransformNormalCofactor(xp, Vec3Negate(n));
        normal = Vec3Scale(normal, FastInvSqrt2(Vec3LengthSq(normal)));
    }
    t_facePlace place;
    place.origin = frame.p0;
    place.u = frame.u;
    place.v = frame.v;
    // The frame was built in world space, so heights need no rescaling and the place gets no
    // matrix.
    return EmitFaceContacts(r, c, contacts, max, place, normal, 1.0f);
}
