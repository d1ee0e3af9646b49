// Our GJK overlap members beside libccd (Debian's libccd-dev, double precision) on the same
// pairs of convex shapes, each pair at three poses (0 apart, 1 touching, 2 overlapping), both
// sides timed in the same benchmark run, in alternating batches on the thread's CPU clock.
//   BM_GjkAgainstCcd/pair/pose: the member of the pair (a sphere, box, capsule, cylinder, cone or
//     triangle, the one point-set kind the family has) against ccdGJKIntersect.
//   BM_SphereContactAgainstCcd/pair/pose: our sphere contact from the GJK witness
//     (ContactsSphereCapsule, ContactsSphereCylinder, ContactsSphereCone) against
//     ccdMPRPenetration and ccdGJKPenetration.
// Counters: ns per call of each side, overlap (our answer), and ccd_per_ours = libccd's time
// over ours (ccd_mpr_per_ours, ccd_gjk_per_ours for the contacts). A ratio is reported only when
// both sides give the same answer (and, for contacts, depths within kDepthTolerance of each
// other); otherwise the label says what differs. libccd's shapes are built once before the
// timing (unit axes, half lengths); ours derive theirs from the records on every call.
#include "collide/contact/contacts.h"
#include "collide/prim/gjk.h"

#include <benchmark/benchmark.h>
#include <ccd/ccd.h>

#include <array>
#include <cmath>
#include <ctime>
#include <string>

namespace {

constexpr int kBatch = 200;
constexpr double kDepthTolerance = 0.01;

double ThreadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// ----- libccd's side: one support mapping per kind over a shape prepared in double precision.
struct t_ccd_shape {
    ccd_support_fn support = nullptr;
    double centre[3] = {0, 0, 0};
    double axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // unit axes (boxes) or axis in row 0
    double half[3] = {0, 0, 0};                             // half extents, or half length in [0]
    double radius = 0;
    double points[3][3] = {};  // capsule ends, cone base and apex, triangle vertices
};

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
const t_ccd_shape& Shape(const void* obj) { return *static_cast<const t_ccd_shape*>(obj); }
void Put(ccd_vec3_t* out, double x, double y, double z) { out->v[0] = x, out->v[1] = y, out->v[2] = z; }
// The part of d across the unit axis u, at length r (zero when d runs along u).
void Across(const double* d, const double* u, double r, double* out)
{
    const double along = Dot(d, u);
    double length = 0;
    for (int i = 0; i < 3; ++i)
        out[i] = d[i] - along * u[i], length += out[i] * out[i];
    length = std::sqrt(length);
    for (int i = 0; i < 3; ++i)
        out[i] = length > 1e-12 ? out[i] * r / length : 0.0;
}

void SphereSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const t_ccd_shape& s = Shape(obj);
    const double k = s.radius / std::sqrt(Dot(dir->v, dir->v));
    Put(out, s.centre[0] + k * dir->v[0], s.centre[1] + k * dir->v[1], s.centre[2] + k * dir->v[2]);
}
void CapsuleSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const t_ccd_shape& s = Shape(obj);
    const double* end = Dot(dir->v, s.axis[0]) > 0 ? s.points[1] : s.points[0];
    const double k = s.radius / std::sqrt(Dot(dir->v, dir->v));
    Put(out, end[0] + k * dir->v[0], end[1] + k * dir->v[1], end[2] + k * dir->v[2]);
}
void CylinderSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const t_ccd_shape& s = Shape(obj);
    double rim[3];
    Across(dir->v, s.axis[0], s.radius, rim);
    const double h = Dot(dir->v, s.axis[0]) > 0 ? s.half[0] : -s.half[0];
    Put(out, s.centre[0] + h * s.axis[0][0] + rim[0], s.centre[1] + h * s.axis[0][1] + rim[1],
        s.centre[2] + h * s.axis[0][2] + rim[2]);
}
void ConeSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const t_ccd_shape& s = Shape(obj);
    double rim[3];
    Across(dir->v, s.axis[0], s.radius, rim);
    for (int i = 0; i < 3; ++i)
        rim[i] += s.points[0][i];
    const double* best = Dot(dir->v, s.points[1]) > Dot(dir->v, rim) ? s.points[1] : rim;
    Put(out, best[0], best[1], best[2]);
}
void BoxSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const t_ccd_shape& s = Shape(obj);
    double p[3] = {s.centre[0], s.centre[1], s.centre[2]};
    for (int a = 0; a < 3; ++a) {
        const double h = Dot(dir->v, s.axis[a]) > 0 ? s.half[a] : -s.half[a];
        for (int i = 0; i < 3; ++i)
            p[i] += h * s.axis[a][i];
    }
    Put(out, p[0], p[1], p[2]);
}
void TriangleSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const t_ccd_shape& s = Shape(obj);
    int best = 0;
    for (int i = 1; i < 3; ++i)
        best = Dot(dir->v, s.points[i]) > Dot(dir->v, s.points[best]) ? i : best;
    Put(out, s.points[best][0], s.points[best][1], s.points[best][2]);
}
void CentreOf(const void* obj, ccd_vec3_t* out)
{
    const t_ccd_shape& s = Shape(obj);
    Put(out, s.centre[0], s.centre[1], s.centre[2]);
}

// The unit axis from p0 to p1 into row 0, the half length into half[0], the midpoint as centre.
void SetAxis(t_ccd_shape& s, const float* r)
{
    double length = 0;
    for (int i = 0; i < 3; ++i) {
        s.points[0][i] = r[i], s.points[1][i] = r[3 + i];
        s.axis[0][i] = double(r[3 + i]) - r[i];
        s.centre[i] = (double(r[i]) + r[3 + i]) / 2;
        length += s.axis[0][i] * s.axis[0][i];
    }
    length = std::sqrt(length);
    for (double& v : s.axis[0])
        v /= length;
    s.half[0] = length / 2;
    s.radius = r[6];
}

t_ccd_shape CcdShape(int32_t kind, const float* r)
{
    t_ccd_shape s;
    switch (kind) {
    case PRIM_SPHERE:
        s.support = SphereSupport;
        s.centre[0] = r[0], s.centre[1] = r[1], s.centre[2] = r[2], s.radius = r[3];
        break;
    case PRIM_CAPSULE: s.support = CapsuleSupport, SetAxis(s, r); break;
    case PRIM_CYLINDER: s.support = CylinderSupport, SetAxis(s, r); break;
    case PRIM_CONE:
        s.support = ConeSupport, SetAxis(s, r);
        for (int i = 0; i < 3; ++i)  // the centroid of a cone lies a quarter of the way up
            s.centre[i] = 0.75 * r[i] + 0.25 * r[3 + i];
        break;
    case PRIM_AABB:
        s.support = BoxSupport;
        for (int i = 0; i < 3; ++i)
            s.centre[i] = r[i], s.half[i] = r[3 + i];
        break;
    case PRIM_OBB:
        s.support = BoxSupport;
        for (int i = 0; i < 3; ++i) {
            s.centre[i] = r[4 * i + 3], s.half[i] = r[12 + i];
            for (int a = 0; a < 3; ++a)
                s.axis[a][i] = r[4 * i + a];  // axes in the columns
        }
        break;
    default:  // PRIM_TRIANGLE
        s.support = TriangleSupport;
        for (int v = 0; v < 3; ++v) {
            for (int i = 0; i < 3; ++i) {
                s.points[v][i] = r[3 * v + i];
                s.centre[i] += r[3 * v + i] / 3.0;
            }
        }
        break;
    }
    return s;
}

ccd_t CcdFor(const t_ccd_shape& a, const t_ccd_shape& b)
{
    ccd_t ccd;
    CCD_INIT(&ccd);
    ccd.support1 = a.support;
    ccd.support2 = b.support;
    ccd.center1 = CentreOf;
    ccd.center2 = CentreOf;
    ccd.max_iterations = 1000;  // our cap
    return ccd;
}

// ----- The pairs and their poses, as our records.
using t_record = std::array<float, 16>;

struct t_pair {
    const char* name;
    int32_t kind_a, kind_b;
    int (*ours)(const float*, const float*, const float*, float*, float*);
    t_record (*a)(int pose);
    t_record (*b)(int pose);
};

// A box of half extents 1, 0.5, 0.75 turned 30 degrees about z at the origin.
t_record TurnedBox(int)
{
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    return {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 1.0f, 0.5f, 0.75f, 0};
}
// An upright capsule, cylinder or cone (radius 0.3, from z -0.5 to 0.5) whose side is 0.3 beyond,
// at or 0.3 inside the turned box's +x face (the cone's base rim touches it at pose 1).
t_record BesideTurnedBox(int pose)
{
    const float d = 1.3f + 0.3f * float(1 - pose), c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    return {c * d, s * d, -0.5f, c * d, s * d, 0.5f, 0.3f};
}
// An axis-aligned box at the origin, half extents 1, 0.5, 0.75, and an upright item 0.3 beyond,
// at or 0.3 inside its +x face.
t_record Aabb(int) { return {0, 0, 0, 1.0f, 0.5f, 0.75f}; }
t_record BesideAabb(int pose)
{
    const float d = 1.3f + 0.3f * float(1 - pose);
    return {d, 0.1f, -0.5f, d, 0.1f, 0.5f, 0.3f};
}
// A sphere of radius 0.5 at the origin.
t_record Sphere(int) { return {0, 0, 0, 0.5f}; }
// An upright item of radius 0.3 beside the sphere: 0.3 apart, touching, 0.3 into it.
t_record BesideSphere(int pose)
{
    const float d = 0.8f + 0.3f * float(1 - pose);
    return {d, 0, -0.5f, d, 0, 0.5f, 0.3f};
}
// An upright cylinder (radius 0.5, from z -0.5 to 0.5) and one along x crossing above it: 0.5
// apart, touching, 0.3 into it.
t_record Upright(int) { return {0, 0, -0.5f, 0, 0, 0.5f, 0.5f}; }
t_record Crossing(int pose)
{
    const float z = 1.0f + 0.5f * float(1 - pose) - (pose == 2 ? 0.3f : 0.0f);
    return {-1, 0.1f, z, 1, 0.1f, z, 0.5f};
}
// A large triangle in z = 0, and an upright capsule of radius 0.3 above it: 0.3 apart,
// touching, 0.3 into it.
t_record Ground(int) { return {-3, -3, 0, 4, -2, 0, -1, 4, 0}; }
t_record AboveGround(int pose)
{
    const float z = 0.3f + 0.3f * float(1 - pose);
    return {0.2f, 0.1f, z, 0.2f, 0.1f, z + 1.0f, 0.3f};
}
// Two upright cones (radius 0.5, height 1) side by side: 1.5, 1.0 (rims touching), 0.7 apart.
t_record Cone(int) { return {0, 0, 0, 0, 0, 1, 0.5f}; }
t_record ConeBeside(int pose)
{
    const float x[3] = {1.5f, 1.0f, 0.7f};
    return {x[pose], 0, 0, x[pose], 0, 1, 0.5f};
}

const t_pair kPairs[] = {
    {"sphere-capsule", PRIM_SPHERE, PRIM_CAPSULE, GjkSphereCapsule, Sphere, BesideSphere},
    {"aabb-capsule", PRIM_AABB, PRIM_CAPSULE, GjkAabbCapsule, Aabb, BesideAabb},
    {"obb-cylinder", PRIM_OBB, PRIM_CYLINDER, GjkObbCylinder, TurnedBox, BesideTurnedBox},
    {"obb-cone", PRIM_OBB, PRIM_CONE, GjkObbCone, TurnedBox, BesideTurnedBox},
    {"cylinder-capsule", PRIM_CYLINDER, PRIM_CAPSULE, GjkCylinderCapsule, Upright, Crossing},
    {"capsule-triangle", PRIM_CAPSULE, PRIM_TRIANGLE, GjkCapsuleTriangle, AboveGround, Ground},
    {"cone-cone", PRIM_CONE, PRIM_CONE, GjkConeCone, Cone, ConeBeside},
};
const char* const kPoses[] = {"apart", "touching", "overlapping"};

// The thread's CPU time of kBatch calls of `run`, in ns.
template <typename TRun>
double Batch(TRun run)
{
    const double start = ThreadNanoseconds();
    for (int i = 0; i < kBatch; ++i)
        run();
    return ThreadNanoseconds() - start;
}

// Times `ours` and each of `theirs` in alternating batches until the state stops; ns per call.
template <typename TOurs, typename... TTheirs>
std::array<double, 1 + sizeof...(TTheirs)> TimeAlternating(benchmark::State& state, TOurs ours,
                                                           TTheirs... theirs)
{
    std::array<double, 1 + sizeof...(TTheirs)> total{};
    for (auto _ : state) {
        size_t side = 0;
        total[side++] += Batch(ours);
        ((total[side++] += Batch(theirs)), ...);
    }
    for (double& t : total)
        t /= double(state.iterations()) * kBatch;
    return total;
}

void BM_GjkAgainstCcd(benchmark::State& state)
{
    const t_pair& pair = kPairs[state.range(0)];
    const int pose = int(state.range(1));
    const t_record a = pair.a(pose), b = pair.b(pose);
    const t_ccd_shape ca = CcdShape(pair.kind_a, a.data()), cb = CcdShape(pair.kind_b, b.data());
    const ccd_t ccd = CcdFor(ca, cb);
    int ours = 0, theirs = 0;
    const auto ns = TimeAlternating(
        state, [&] { benchmark::DoNotOptimize(ours = pair.ours(a.data(), b.data(), nullptr, nullptr, nullptr)); },
        [&] { benchmark::DoNotOptimize(theirs = ccdGJKIntersect(&ca, &cb, &ccd)); });
    state.counters["ours_ns"] = ns[0];
    state.counters["ccd_ns"] = ns[1];
    state.counters["overlap"] = ours;
    if (ours == theirs)
        state.counters["ccd_per_ours"] = ns[1] / ns[0];
    state.SetLabel(std::string(pair.name) + " " + kPoses[pose] + (ours == theirs ? "" : ", answers differ (no ratio)"));
}

// The sphere pairs whose contact comes from the GJK witness: a sphere of radius 0.5 at the origin
// beside an upright capsule, cylinder or cone (BesideSphere) touching or 0.3 into it.
struct t_contact_pair {
    const char* name;
    int32_t kind_b;
    int (*ours)(const float*, const float*, CollisionContact*, int);
};
const t_contact_pair kContactPairs[] = {
    {"sphere-capsule", PRIM_CAPSULE, ContactsSphereCapsule},
    {"sphere-cylinder", PRIM_CYLINDER, ContactsSphereCylinder},
    {"sphere-cone", PRIM_CONE, ContactsSphereCone},
};

void BM_SphereContactAgainstCcd(benchmark::State& state)
{
    const t_contact_pair& pair = kContactPairs[state.range(0)];
    const int pose = int(state.range(1));
    const t_record a = Sphere(pose), b = BesideSphere(pose);
    const t_ccd_shape ca = CcdShape(PRIM_SPHERE, a.data()), cb = CcdShape(pair.kind_b, b.data());
    const ccd_t ccd = CcdFor(ca, cb);
    CollisionContact contact;
    int ours = 0, mpr = 0, gjk = 0;
    ccd_real_t mpr_depth = 0, gjk_depth = 0;
    ccd_vec3_t dir, pos;
    const auto ns = TimeAlternating(
        state, [&] { benchmark::DoNotOptimize(ours = pair.ours(a.data(), b.data(), &contact, 1)); },
        [&] { benchmark::DoNotOptimize(mpr = ccdMPRPenetration(&ca, &cb, &ccd, &mpr_depth, &dir, &pos)); },
        [&] { benchmark::DoNotOptimize(gjk = ccdGJKPenetration(&ca, &cb, &ccd, &gjk_depth, &dir, &pos)); });
    // libccd answers 0 on penetration and -1 when apart.
    const double depth = ours ? contact.depth : 0.0;
    const bool mpr_agrees = (mpr == 0) == (ours == 1) && std::fabs(mpr_depth - depth) <= kDepthTolerance;
    const bool gjk_agrees = (gjk == 0) == (ours == 1) && std::fabs(gjk_depth - depth) <= kDepthTolerance;
    state.counters["ours_ns"] = ns[0];
    state.counters["ccd_mpr_ns"] = ns[1];
    state.counters["ccd_gjk_ns"] = ns[2];
    state.counters["depth"] = depth;
    state.counters["mpr_depth"] = mpr == 0 ? mpr_depth : 0.0;
    state.counters["gjk_depth"] = gjk == 0 ? gjk_depth : 0.0;
    if (mpr_agrees)
        state.counters["ccd_mpr_per_ours"] = ns[1] / ns[0];
    if (gjk_agrees)
        state.counters["ccd_gjk_per_ours"] = ns[2] / ns[0];
    std::string label = std::string(pair.name) + " " + kPoses[pose];
    if (!mpr_agrees || !gjk_agrees)
        label += std::string(", differs from ") + (mpr_agrees ? "" : "MPR ") + (gjk_agrees ? "" : "GJK ") + "(no ratio)";
    state.SetLabel(label);
}

}  // namespace

BENCHMARK(BM_GjkAgainstCcd)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}});
BENCHMARK(BM_SphereContactAgainstCcd)->ArgsProduct({{0, 1, 2}, {1, 2}});
