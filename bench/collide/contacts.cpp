// The contact generators per call on one pose each: box-box (face and edge
// cases), box-triangle, capsule-box, cylinder-box, sphere-box and sphere-triangle.
// Debian's ODE (double precision) dCollide runs on the same box-box, capsule-box,
// sphere-box and cylinder-box poses (geoms built once, placed per case, at most 8
// contacts). Every ODE benchmark reports "count" (its contacts, beside ours in
// "ours") and, after turning ODE's normals to our side, "position_diff" (the
// largest distance from one of our positions to the nearest of ODE's) and
// "normal_diff" (the largest normal difference).
#include "collide/contact/contacts.h"
#include "collide/poly/polytope_contacts.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <array>
#include <cmath>

namespace {

using t_obb = std::array<float, 16>;

// A box record turned about x by ax, then about y by ay, centred at c with half extents h.
t_obb MakeBox(float ax, float ay, Vec3 c, Vec3 h)
{
    const float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
    // R = Ry * Rx
    const float m[3][3] = {{cy, sy * sx, sy * cx}, {0, cx, -sx}, {-sy, cy * sx, cy * cx}};
    t_obb b{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            b[4 * i + j] = m[i][j];
    b[3] = c.x, b[7] = c.y, b[11] = c.z, b[12] = h.x, b[13] = h.y, b[14] = h.z, b[15] = 1;
    return b;
}

const float kQuarter = 0.785398163f;
const t_obb kUnit = MakeBox(0, 0, Vec3(0, 0, 0), Vec3(1, 1, 1));
const t_obb kFaceB = MakeBox(0, 0, Vec3(1.5f, 0.2f, 0.1f), Vec3(1, 1, 1));
const t_obb kEdgeA = MakeBox(kQuarter, 0, Vec3(0, 0, 0), Vec3(1, 1, 1));
const t_obb kEdgeB = MakeBox(0, kQuarter, Vec3(0, 0, 2.7f), Vec3(1, 1, 1));
const float kTriangle[9] = {-0.5f, -0.5f, 0.9f, 0.8f, -0.4f, 0.9f, 0.1f, 0.7f, 0.9f};
const float kCapsule[7] = {0.3f, -0.5f, 1.3f, 0.3f, 0.5f, 1.3f, 0.5f};
const float kCylinder[7] = {0.2f, 0.1f, 0.8f, 0.2f, 0.1f, 2.8f, 0.5f};
const float kSphere[4] = {1.2f, 0.1f, 0.2f, 0.5f};
const float kFloor[9] = {-5, 0, 5, 5, 0, 5, 0, 0, -5};
const float kSphereOnFloor[4] = {0.2f, 0.5f, 0.1f, 1};

void Ours(benchmark::State& state, ContactGenerator g, const float* a, const float* b)
{
    CollisionContact contacts[8];
    int count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(count = g(a, b, contacts, 8));
        benchmark::ClobberMemory();
    }
    state.counters["count"] = count;
}

// ODE geoms, built once.
struct t_ode {
    dGeomID box_a, box_b, capsule, cylinder, sphere;
    t_ode()
    {
        dInitODE2(0);
        box_a = dCreateBox(nullptr, 1, 1, 1);
        box_b = dCreateBox(nullptr, 1, 1, 1);
        capsule = dCreateCapsule(nullptr, 1, 1);
        cylinder = dCreateCylinder(nullptr, 1, 1);
        sphere = dCreateSphere(nullptr, 1);
    }
    static void SetBox(dGeomID g, const t_obb& b)
    {
        dGeomBoxSetLengths(g, 2 * b[12], 2 * b[13], 2 * b[14]);
        dGeomSetPosition(g, b[3], b[7], b[11]);
        dMatrix3 r;
        for (int i = 0; i < 12; ++i)
            r[i] = i % 4 == 3 ? 0 : b[i];
        dGeomSetRotation(g, r);
    }
    // A capsule or cylinder along its end points (ODE's run along their local z).
    static void SetAlong(dGeomID g, const float* c, bool capsule)
    {
        const double d[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (capsule)
            dGeomCapsuleSetParams(g, c[6], length);
        else
            dGeomCylinderSetParams(g, c[6], length);
        dGeomSetPosition(g, (c[0] + c[3]) / 2, (c[1] + c[4]) / 2, (c[2] + c[5]) / 2);
        dQuaternion q;
        if (std::fabs(d[0]) + std::fabs(d[1]) < 1e-9)
            dQSetIdentity(q);
        else
            dQFromAxisAndAngle(q, -d[1], d[0], 0, std::acos(d[2] / length));  // z onto d
        dGeomSetQuaternion(g, q);
    }
};

t_ode& Ode()
{
    static t_ode ode;
    return ode;
}

// dCollide(a, b) timed, then compared with our contacts of the same pair.
void Theirs(benchmark::State& state, dGeomID a, dGeomID b, ContactGenerator g, const float* ra, const float* rb)
{
    dContactGeom theirs[8];
    int count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(count = dCollide(a, b, 8, theirs, sizeof(dContactGeom)));
        benchmark::ClobberMemory();
    }
    CollisionContact ours[8];
    const int own = g(ra, rb, ours, 8);
    double position_diff = 0, normal_diff = 0;
    for (int i = 0; i < own && count > 0; ++i) {
        double nearest = 1e30, normal = 1e30;
        for (int k = 0; k < count; ++k) {
            const dContactGeom& t = theirs[k];
            const double dp = std::hypot(t.pos[0] - ours[i].position.x, t.pos[1] - ours[i].position.y,
                                         t.pos[2] - ours[i].position.z);
            const double dot = t.normal[0] * ours[i].normal.x + t.normal[1] * ours[i].normal.y +
                               t.normal[2] * ours[i].normal.z;
            const double sign = dot < 0 ? -1 : 1;
            const double dn = std::hypot(sign * t.normal[0] - ours[i].normal.x, sign * t.normal[1] - ours[i].normal.y,
                                         sign * t.normal[2] - ours[i].normal.z);
            nearest = std::fmin(nearest, dp);
            normal = std::fmin(normal, dn);
        }
        position_diff = std::fmax(position_diff, nearest);
        normal_diff = std::fmax(normal_diff, normal);
    }
    state.counters["count"] = count;
    state.counters["ours"] = own;
    state.counters["position_diff"] = position_diff;
    state.counters["normal_diff"] = normal_diff;
}

void BM_ContactsObbObbFace(benchmark::State& s) { Ours(s, ContactsObbObb, kUnit.data(), kFaceB.data()); }
void BM_ContactsObbObbEdge(benchmark::State& s) { Ours(s, ContactsObbObb, kEdgeA.data(), kEdgeB.data()); }
void BM_ContactsObbTriangle(benchmark::State& s) { Ours(s, ContactsObbTriangle, kUnit.data(), kTriangle); }
void BM_ContactsCapsuleObb(benchmark::State& s) { Ours(s, ContactsCapsuleObb, kCapsule, kUnit.data()); }
void BM_ContactsCylinderObb(benchmark::State& s) { Ours(s, ContactsCylinderObb, kCylinder, kUnit.data()); }
void BM_ContactsSphereObb(benchmark::State& s) { Ours(s, ContactsSphereObb, kSphere, kUnit.data()); }
void BM_ContactsSphereTriangle(benchmark::State& s) { Ours(s, ContactsSphereTriangle, kSphereOnFloor, kFloor); }

void BM_OdeBoxBoxFace(benchmark::State& s)
{
    t_ode::SetBox(Ode().box_a, kUnit);
    t_ode::SetBox(Ode().box_b, kFaceB);
    Theirs(s, Ode().box_a, Ode().box_b, ContactsObbObb, kUnit.data(), kFaceB.data());
}
void BM_OdeBoxBoxEdge(benchmark::State& s)
{
    t_ode::SetBox(Ode().box_a, kEdgeA);
    t_ode::SetBox(Ode().box_b, kEdgeB);
    Theirs(s, Ode().box_a, Ode().box_b, ContactsObbObb, kEdgeA.data(), kEdgeB.data());
}
void BM_OdeCapsuleBox(benchmark::State& s)
{
    t_ode::SetAlong(Ode().capsule, kCapsule, true);
    t_ode::SetBox(Ode().box_a, kUnit);
    Theirs(s, Ode().capsule, Ode().box_a, ContactsCapsuleObb, kCapsule, kUnit.data());
}
void BM_OdeCylinderBox(benchmark::State& s)
{
    t_ode::SetAlong(Ode().cylinder, kCylinder, false);
    t_ode::SetBox(Ode().box_a, kUnit);
    Theirs(s, Ode().cylinder, Ode().box_a, ContactsCylinderObb, kCylinder, kUnit.data());
}
void BM_OdeSphereBox(benchmark::State& s)
{
    dGeomSphereSetRadius(Ode().sphere, kSphere[3]);
    dGeomSetPosition(Ode().sphere, kSphere[0], kSphere[1], kSphere[2]);
    t_ode::SetBox(Ode().box_a, kUnit);
    Theirs(s, Ode().sphere, Ode().box_a, ContactsSphereObb, kSphere, kUnit.data());
}

}  // namespace

BENCHMARK(BM_ContactsObbObbFace);
BENCHMARK(BM_OdeBoxBoxFace);
BENCHMARK(BM_ContactsObbObbEdge);
BENCHMARK(BM_OdeBoxBoxEdge);
BENCHMARK(BM_ContactsCapsuleObb);
BENCHMARK(BM_OdeCapsuleBox);
BENCHMARK(BM_ContactsCylinderObb);
BENCHMARK(BM_OdeCylinderBox);
BENCHMARK(BM_ContactsSphereObb);
BENCHMARK(BM_OdeSphereBox);
BENCHMARK(BM_ContactsObbTriangle);
BENCHMARK(BM_ContactsSphereTriangle);
