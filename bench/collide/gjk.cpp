// The GJK overlap members per call on three poses each (0 apart, 1 touching, 2
// overlapping): GjkObbCapsule, GjkCylinderTriangle, GjkConeCone, beside the
// closed-form OverlapObbObb and OverlapCapsuleCapsule (GjkObbCapsule, asked for
// no witness, answers from the segment's distance to the box). Debian's ODE (double
// precision) colliders run on the same poses where it has the pair: box-capsule,
// capsule-capsule, box-box, through dCollide asking for one contact. ODE computes
// a contact where we answer yes or no, so its time is a ceiling, not the same
// work. Each ODE benchmark also reports "agree": the share of 2,000 random poses,
// away from touching (our answer unchanged with every size 0.01 larger and
// smaller), on which both answer alike, "poses", how many of them were counted, and
// "overlapping", how many of those overlap.
#include "collide/prim/box_overlap.h"
#include "collide/prim/gjk.h"
#include "collide/prim/overlap.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <array>
#include <cmath>
#include <random>

namespace {

using t_obb = std::array<float, 16>;
using t_capsule = std::array<float, 7>;

// An oriented box record from a rotation about a unit axis (angle in radians).
t_obb MakeObb(const float axis[3], float angle, const float centre[3], const float half[3])
{
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c, x = axis[0], y = axis[1], z = axis[2];
    const float m[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                           {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                           {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    t_obb box{};
    for (int i = 0; i < 3; ++i) {
        box[4 * i] = m[i][0], box[4 * i + 1] = m[i][1], box[4 * i + 2] = m[i][2], box[4 * i + 3] = centre[i];
        box[12 + i] = half[i];
    }
    return box;
}

const float kZ[3] = {0, 0, 1}, kX[3] = {1, 0, 0};
const float kHalf[3] = {1.0f, 0.5f, 0.75f}, kOrigin[3] = {0, 0, 0};

// A box turned 30 degrees about z; a capsule of radius 0.3 parallel to z beside its +x face.
t_obb PoseBox() { return MakeObb(kZ, 0.5235988f, kOrigin, kHalf); }
t_capsule PoseCapsule(int pose)
{
    const float offset[3] = {2.3f, 1.3f, 1.0f};  // face at 1, radius 0.3
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f), d = offset[pose];
    return {c * d, s * d, -0.5f, c * d, s * d, 0.5f, 0.3f};
}
// A second box of the first's orientation along its x axis (touching faces at pose 1), or
// turned 45 degrees about x.
t_obb PoseSecondBox(int pose)
{
    const float distance[3] = {3.0f, 2.0f, 1.4f};
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    const float centre[3] = {c * distance[pose], s * distance[pose], 0};
    return pose == 1 ? MakeObb(kZ, 0.5235988f, centre, kHalf) : MakeObb(kX, 0.7853982f, centre, kHalf);
}
// Two capsules of radius 0.3 crossing at right angles, 0.6 apart at pose 1.
t_capsule PoseCrossingCapsule(int pose)
{
    const float y[3] = {1.0f, 0.6f, 0.4f};
    return {-1, y[pose], 0, 1, y[pose], 0, 0.3f};
}
const t_capsule kUprightCapsule = {0, 0, -0.5f, 0, 0, 0.5f, 0.3f};

// ODE geometry of our records.
struct t_ode {
    dGeomID box = nullptr, capsule = nullptr, box2 = nullptr, capsule2 = nullptr;
    t_ode()
    {
        dInitODE2(0);
        box = dCreateBox(nullptr, 1, 1, 1);
        box2 = dCreateBox(nullptr, 1, 1, 1);
        capsule = dCreateCapsule(nullptr, 1, 1);
        capsule2 = dCreateCapsule(nullptr, 1, 1);
    }
    static void SetBox(dGeomID geom, const t_obb& b)
    {
        dGeomBoxSetLengths(geom, 2 * b[12], 2 * b[13], 2 * b[14]);
        dGeomSetPosition(geom, b[3], b[7], b[11]);
        dMatrix3 r;
        for (int i = 0; i < 12; ++i)
            r[i] = i % 4 == 3 ? 0 : b[i];
        dGeomSetRotation(geom, r);
    }
    // A capsule along its end points: ODE's capsules run along their local z.
    static void SetCapsule(dGeomID geom, const t_capsule& c)
    {
        double d[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        dGeomCapsuleSetParams(geom, c[6], length);
        dGeomSetPosition(geom, (c[0] + c[3]) / 2, (c[1] + c[4]) / 2, (c[2] + c[5]) / 2);
        dQuaternion q;
        dQFromAxisAndAngle(q, -d[1], d[0], 0, std::acos(d[2] / length));  // z onto d
        if (std::fabs(d[0]) + std::fabs(d[1]) < 1e-9)
            dQSetIdentity(q);
        dGeomSetQuaternion(geom, q);
    }
    static int Collide(dGeomID a, dGeomID b)
    {
        dContactGeom contact;
        return dCollide(a, b, 1, &contact, sizeof(contact)) > 0 ? 1 : 0;
    }
};

t_ode& Ode()
{
    static t_ode ode;
    return ode;
}

// Random poses of a pair near each other; `ours` answers with a size offset, `theirs` at size 0.
template <typename TOurs, typename TTheirs>
void Agreement(benchmark::State& state, TOurs ours, TTheirs theirs)
{
    std::mt19937 random(58);
    int counted = 0, agreed = 0, overlapping = 0;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t seed = random();
        const int answer = ours(seed, 0.0f);
        if (ours(seed, 0.01f) != answer || ours(seed, -0.01f) != answer)
            continue;
        ++counted;
        overlapping += answer;
        agreed += theirs(seed) == answer;
    }
    state.counters["agree"] = counted ? double(agreed) / counted : 0.0;
    state.counters["poses"] = counted;
    state.counters["overlapping"] = overlapping;
}

struct t_random_pose {
    t_obb box_a, box_b;
    t_capsule cap_a, cap_b;
    t_random_pose(uint32_t seed, float grow)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(-1, 1), size(0.2f, 1.0f);
        auto obb = [&](float reach) {
            float axis[3] = {unit(random), unit(random), unit(random) + 0.01f};
            const float n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            for (float& a : axis)
                a /= n;
            const float centre[3] = {unit(random) * reach, unit(random) * reach, unit(random) * reach};
            const float half[3] = {size(random) + grow, size(random) + grow, size(random) + grow};
            return MakeObb(axis, unit(random) * 3.0f, centre, half);
        };
        auto capsule = [&](float reach) {
            const float p[3] = {unit(random) * reach, unit(random) * reach, unit(random) * reach};
            return t_capsule{p[0], p[1], p[2], p[0] + unit(random), p[1] + unit(random), p[2] + unit(random),
                             size(random) * 0.5f + grow};
        };
        box_a = obb(0.0f);
        box_b = obb(2.0f);
        cap_a = capsule(0.5f);
        cap_b = capsule(1.5f);
    }
};

// Our pose answers, shared by the benchmarks of both sides.
void BM_GjkObbCapsule(benchmark::State& state)
{
    const t_obb box = PoseBox();
    const t_capsule capsule = PoseCapsule(int(state.range(0)));
    int answer = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(answer = GjkObbCapsule(box.data(), capsule.data(), nullptr, nullptr, nullptr));
    state.counters["overlap"] = answer;
}

void BM_OdeBoxCapsule(benchmark::State& state)
{
    t_ode::SetBox(Ode().box, PoseBox());
    t_ode::SetCapsule(Ode().capsule, PoseCapsule(int(state.range(0))));
    int answer = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(answer = t_ode::Collide(Ode().box, Ode().capsule));
    state.counters["overlap"] = answer;
    Agreement(state,
        [](uint32_t seed, float grow) {
            const t_random_pose p(seed, grow);
            return GjkObbCapsule(p.box_a.data(), p.cap_b.data(), nullptr, nullptr, nullptr);
        },
        [](uint32_t seed) {
            const t_random_pose p(seed, 0.0f);
            t_ode::SetBox(Ode().box, p.box_a);
            t_ode::SetCapsule(Ode().capsule, p.cap_b);
            return t_ode::Collide(Ode().box, Ode().capsule);
        });
}

void BM_OverlapObbObb(benchmark::State& state)
{
    const t_obb a = PoseBox(), b = PoseSecondBox(int(state.range(0)));
    int answer = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(answer = OverlapObbObb(a.data(), b.data()));
    state.counters["overlap"] = answer;
}

void BM_OdeBoxBox(benchmark::State& state)
{
    t_ode::SetBox(Ode().box, PoseBox());
    t_ode::SetBox(Ode().box2, PoseSecondBox(int(state.range(0))));
    int answer = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(answer = t_ode::Collide(Ode().box, Ode().box2));
    state.counters["overlap"] = answer;
    Agreement(state,
        [](uint32_t seed, float grow) {
            const t_random_pose p(seed, grow);
            return OverlapObbObb(p.box_a.data(), p.box_b.data());
        },
        [](uint32_t seed) {
            const t_random_pose p(seed, 0.0f);
            t_ode::SetBox(Ode().box, p.box_a);
            t_ode::SetBox(Ode().box2, p.box_b);
            return t_ode::Collide(Ode().box, Ode().box2);
        });
}

void BM_OverlapCapsuleCapsule(benchmark::State& state)
{
    const t_capsule b = PoseCrossingCapsule(int(state.range(0)));
    int answer = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(answer = OverlapCapsuleCapsule(kUprightCapsule.data(), b.data()));
    state.counters["overlap"] = answer;
}

void BM_OdeCapsuleCapsule(benchmark::State& state)
{
    t_ode::SetCapsule(Ode().capsule, kUprightCapsule);
    t_ode::SetCapsule(Ode().capsule2, PoseCrossingCapsule(int(state.range(0))));
    int answer = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(answer = t_ode::Collide(Ode().capsule, Ode().capsule2));
    state.counters["overlap"] = answer;
    Agreement(state,
        [](uint32_t seed, float grow) {
            const t_random_pose p(seed, grow);
            return OverlapCapsuleCapsule(p.cap_a.data(), p.cap_b.data());
        },
        [](uint32_t seed) {
            const t_random_pose p(seed, 0.0f);
            t_ode::SetCapsule(Ode().capsule, p.cap_a);
            t_ode::SetCapsule(Ode().capsule2, p.cap_b);
            return t_ode::Collide(Ode().capsule, Ode().capsule2);
        });
}

// A vertical cylinder of radius 0.5 above a large triangle in z = 0, bottom at z = 1, 0, -0.3.
void BM_GjkCylinderTriangle(benchmark::State& state)
{
    const float bottom[3] = {1.0f, 0.0f, -0.3f};
    const float z = bottom[state.range(0)];
    const float cylinder[7] = {0.2f, 0.1f, z, 0.2f, 0.1f, z + 1.5f, 0.5f};
    const float triangle[9] = {-3, -3, 0, 4, -2, 0, -1, 4, 0};
    int answer = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(answer = GjkCylinderTriangle(cylinder, triangle, nullptr, nullptr, nullptr));
    state.counters["overlap"] = answer;
}

// Two upright cones (radius 0.5, height 1) side by side: 1.5, 1.0 (rims touching), 0.7 apart.
void BM_GjkConeCone(benchmark::State& state)
{
    const float offset[3] = {1.5f, 1.0f, 0.7f};
    const float x = offset[state.range(0)];
    const float a[7] = {0, 0, 0, 0, 0, 1, 0.5f}, b[7] = {x, 0, 0, x, 0, 1, 0.5f};
    int answer = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(answer = GjkConeCone(a, b, nullptr, nullptr, nullptr));
    state.counters["overlap"] = answer;
}

}  // namespace

BENCHMARK(BM_GjkObbCapsule)->DenseRange(0, 2);
BENCHMARK(BM_OdeBoxCapsule)->DenseRange(0, 2);
BENCHMARK(BM_OverlapObbObb)->DenseRange(0, 2);
BENCHMARK(BM_OdeBoxBox)->DenseRange(0, 2);
BENCHMARK(BM_OverlapCapsuleCapsule)->DenseRange(0, 2);
BENCHMARK(BM_OdeCapsuleCapsule)->DenseRange(0, 2);
BENCHMARK(BM_GjkCylinderTriangle)->DenseRange(0, 2);
BENCHMARK(BM_GjkConeCone)->DenseRange(0, 2);
