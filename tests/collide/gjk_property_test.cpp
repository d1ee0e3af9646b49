// Every GJK member against ground truth on random poses. Truth comes from two
// certificates computed in double precision from the shapes themselves: a point
// sampled inside both solids (each of its six neighbours at 2e-3 inside both too)
// proves overlap; a direction along which the support gap exceeds 5e-3 proves
// separation. Poses with neither certificate lie in the band at touching and are
// skipped. The witness of every answer 1 is checked to lie on both shapes.
#include "collide/prim/gjk.h"
#include "collide/prim/gjk_loop.h"
#include "collide/prim_types.h"
#include "support/collide/gjk_truth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace collide_test;

using t_member = int (*)(const float*, const float*, const float*, float*, float*);
using t_mirror = int (*)(const float*, const float*);

// The same loop with the operands exchanged.
template <typename TA, typename TB, bool kDropNan = false>
int Mirrored(const float* a, const float* b)
{
    // The support types are swapped along with their records, so the same two solids meet in the
    // other order. The three null arguments ask for the answer alone.
    return gjk::Overlap<TB, TA, kDropNan>(b, a, nullptr, nullptr, nullptr);
}

// One row of the table. The kinds choose which random shapes are drawn, and their records must
// have the layout that both the member and the mirrored loop read.
struct t_member_case {
    const char* name;
    t_member member;
    t_mirror mirrored;
    int kind_a, kind_b;
};

using namespace gjk;
// The support types stand in the member's own operand order, because Mirrored swaps them itself.
// The ellipsoid rows pass true for kDropNan; the others keep the default false.
const t_member_case kMembers[] = {
    {"GjkSphereCapsule", GjkSphereCapsule, Mirrored<CSphereSupport, CCapsuleSupport>, PRIM_SPHERE, PRIM_CAPSULE},
    {"GjkSphereCylinder", GjkSphereCylinder, Mirrored<CSphereSupport, CCylinderSupport>, PRIM_SPHERE, PRIM_CYLINDER},
    {"GjkSphereCone", GjkSphereCone, Mirrored<CSphereSupport, CConeSupport>, PRIM_SPHERE, PRIM_CONE},
    {"GjkAabbCylinder", GjkAabbCylinder, Mirrored<CAabbSupport, CCylinderSupport>, PRIM_AABB, PRIM_CYLINDER},
    {"GjkAabbCapsule", GjkAabbCapsule, Mirrored<CAabbSupport, CCapsuleSupport>, PRIM_AABB, PRIM_CAPSULE},
    {"GjkAabbCone", GjkAabbCone, Mirrored<CAabbSupport, CConeSupport>, PRIM_AABB, PRIM_CONE},
    {"GjkObbCylinder", GjkObbCylinder, Mirrored<CObbSupport, CCylinderSupport>, PRIM_OBB, PRIM_CYLINDER},
    {"GjkObbCapsule", GjkObbCapsule, Mirrored<CObbSupport, CCapsuleSupport>, PRIM_OBB, PRIM_CAPSULE},
    {"GjkObbCone", GjkObbCone, Mirrored<CObbSupport, CConeSupport>, PRIM_OBB, PRIM_CONE},
    {"GjkCylinderCylinder", GjkCylinderCylinder, Mirrored<CAxisCylinderSupport, CAxisCylinderSupport>, PRIM_CYLINDER,
     PRIM_CYLINDER},
    {"GjkCylinderCapsule", GjkCylinderCapsule, Mirrored<CCylinderSupport, CCapsuleSupport>, PRIM_CYLINDER,
     PRIM_CAPSULE},
    {"GjkCylinderCone", GjkCylinderCone, Mirrored<CCylinderSupport, CConeSupport>, PRIM_CYLINDER, PRIM_CONE},
    {"GjkCylinderTriangle", GjkCylinderTriangle, Mirrored<CCylinderSupport, CTriangleSupport>, PRIM_CYLINDER,
     PRIM_TRIANGLE},
    {"GjkCapsuleCone", GjkCapsuleCone, Mirrored<CCapsuleSupport, CConeSupport>, PRIM_CAPSULE, PRIM_CONE},
    {"GjkCapsuleTriangle", GjkCapsuleTriangle, Mirrored<CCapsuleSupport, CTriangleSupport>, PRIM_CAPSULE,
     PRIM_TRIANGLE},
    {"GjkConeCone", GjkConeCone, Mirrored<CConeSupport, CConeSupport>, PRIM_CONE, PRIM_CONE},
    {"GjkConeTriangle", GjkConeTriangle, Mirrored<CConeSupport, CTriangleSupport>, PRIM_CONE, PRIM_TRIANGLE},
    {"GjkSphereEllipsoid", GjkSphereEllipsoid, Mirrored<CSphereSupport, CEllipsoidSupport, true>, PRIM_SPHERE,
     PRIM_ELLIPSOID},
    {"GjkEllipsoidAabb", GjkEllipsoidAabb, Mirrored<CEllipsoidSupport, CAabbSupport, true>, PRIM_ELLIPSOID, PRIM_AABB},
    {"GjkEllipsoidCapsule", GjkEllipsoidCapsule, Mirrored<CEllipsoidSupport, CCapsuleSupport, true>, PRIM_ELLIPSOID,
     PRIM_CAPSULE},
    {"GjkEllipsoidCone", GjkEllipsoidCone, Mirrored<CEllipsoidSupport, CConeSupport, true>, PRIM_ELLIPSOID,
     PRIM_CONE},
};

// The gap for a proven separation is wider than the 0.0032 that the witness points of an overlap
// may be apart, so a near miss that the loop may call an overlap is skipped instead of failing.
constexpr double kDeep = 2e-3, kApart = 5e-3;

TEST(GjkProperty, EveryMemberAgreesWithSampledTruthAndItsMirror)
{
    std::mt19937 random(5858);
    for (const t_member_case& member : kMembers) {
        int overlaps = 0, separations = 0;
        for (int pose = 0; pose < 160; ++pose) {
            const t_shape a = RandomShape(member.kind_a, random), b = RandomShape(member.kind_b, random);
            // -1 means undecided. Separation is tried first; only if it is not proven are sample
            // points tried for overlap.
            int truth = -1;
            if (LargestGap(a, b) > kApart) {
                truth = 0;
            } else {
                for (const D3& p : a.Samples(random)) {
                    // A triangle has no thickness, so its own samples are taken as they are,
                    // without asking for depth inside it. The point must still be deep in the
                    // other solid.
                    if ((a.kind == PRIM_TRIANGLE || a.Deep(p, kDeep)) && b.Deep(p, kDeep)) {
                        truth = 1;
                        break;
                    }
                }
                // The second solid's samples are drawn only while truth is open; they help where a
                // small b slips between the samples of a.
                for (const D3& p : truth < 0 ? b.Samples(random) : std::vector<D3>()) {
                    if ((b.kind == PRIM_TRIANGLE || b.Deep(p, kDeep)) && a.Deep(p, kDeep)) {
                        truth = 1;
                        break;
                    }
                }
            }
            if (truth < 0)
                continue;
            (truth ? overlaps : separations)++;
            // The calls get copies because the cylinder pair needs another record layout, while a
            // and b keep theirs for the gap checks below.
            std::vector<float> ra = a.r, rb = b.r;
            if (member.member == GjkCylinderCylinder) {
                ra.resize(8), rb.resize(8);
                // Seven floats become eight: end points (1, 2, 3) and (1, 2, 7) with radius 0.5
                // turn into the midpoint (1, 2, 5), axis (0, 0, 1), half length 2 and radius 0.5.
                ASSERT_EQ(CylinderAxisForm(a.r.data(), ra.data()), 1);
                ASSERT_EQ(CylinderAxisForm(b.r.data(), rb.data()), 1);
            }
            float witness[6];
            const int answer = member.member(ra.data(), rb.data(), nullptr, witness, nullptr);
            EXPECT_EQ(answer, truth) << member.name << " pose " << pose;
            // Leaving out the witness can send a member down a shorter path, as for box and
            // capsule, and on these poses the answer must not depend on it.
            EXPECT_EQ(member.member(ra.data(), rb.data(), nullptr, nullptr, nullptr), answer) << member.name;
            EXPECT_EQ(member.mirrored(ra.data(), rb.data()), answer) << member.name << " mirrored, pose " << pose;
            if (answer == 1) {
                // The witness points lie on their shapes (their distance from the shape is the
                // largest gap of a sphere of radius 0 there) and at most about 0.0032 apart.
                const double apart =
                    std::hypot(witness[0] - witness[3], witness[1] - witness[4], witness[2] - witness[5]);
                EXPECT_LE(apart, 0.0032) << member.name << " witness, pose " << pose;
                const t_shape on_a{PRIM_SPHERE, {witness[0], witness[1], witness[2], 0.0f}};
                const t_shape on_b{PRIM_SPHERE, {witness[3], witness[4], witness[5], 0.0f}};
                // The limit is one-sided: a witness inside its solid has no positive gap and
                // passes.
                EXPECT_LE(LargestGap(on_a, a), 1e-3) << member.name << " witness on A, pose " << pose;
                EXPECT_LE(LargestGap(on_b, b), 1e-3) << member.name << " witness on B, pose " << pose;
            }
        }
        // Skipped poses could otherwise leave a member untested, so at least 10 of its 160 poses
        // must be proven for each outcome.
        EXPECT_GE(overlaps, 10) << member.name;
        EXPECT_GE(separations, 10) << member.name;
    }
}

}  // namespace
