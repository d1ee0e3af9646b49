// The triangles a decal gathers from its target and the part space its
// vertices are stored in, on the stacked two-part prop.
#include "decal_stack_fixture.h"

#include "geometry/decals/decal_clip.h"
#include "geometry/decals/decal_projection.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

namespace geometry_test {
namespace {

using DecalCandidatesTest = DecalStackTest;

// A box looking down -z at the prop's front faces, across the joint of its two parts at y = 10.
ObbRecord FrontBox(float x, const Vec3& direction, float z)
{
    return BuildDecalQueryBox(Vec3(x, 10.0f, z), direction, Vec3(1, 0, 0), 4.0f, 4.0f, 20.0f);
}

TEST_F(DecalCandidatesTest, FrontFacingTrianglesOfBothPartsAreLiftedAlongTheirNormals)
{
    CAnimModel* stack = StackAt(30.0f);
    CDecalCandidates candidates;
    ASSERT_EQ(candidates.Gather(stack, FrontBox(30.0f, Vec3(0, 0, -1), 15.0f), Vec3(0, 0, -1), 2.5f), 1);
    // One front triangle of each box reaches into the box (the faces' diagonals run from the
    // lower right to the upper left); the back faces at z = -5 face away.
    ASSERT_EQ(candidates.Get().size(), 2u);
    int lower = 0, upper = 0;
    for (const t_decal_candidate& candidate : candidates.Get()) {
        EXPECT_EQ(candidate.node, stack);
        lower += candidate.mesh == MeshNamed(stack, "lower");
        upper += candidate.mesh == MeshNamed(stack, "upper");
        for (const Vec3& p : candidate.positions)
            EXPECT_FLOAT_EQ(p.z, 7.5f) << "moved 2.5 along the face's normal";
    }
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 1);
}

TEST_F(DecalCandidatesTest, BackFacingTrianglesAndAMissGiveNothing)
{
    CAnimModel* stack = StackAt(0.0f);
    CDecalCandidates candidates;
    // From inside the box outwards: the front faces' normals point along the direction.
    EXPECT_EQ(candidates.Gather(stack, FrontBox(0.0f, Vec3(0, 0, 1), 2.0f), Vec3(0, 0, 1), 0.5f), 1);
    EXPECT_TRUE(candidates.Get().empty());
    // Nothing in the box: the query answers without a triangle.
    EXPECT_EQ(candidates.Gather(stack, FrontBox(100.0f, Vec3(0, 0, -1), 15.0f), Vec3(0, 0, -1), 0.5f), 0);
    EXPECT_TRUE(candidates.Get().empty());
    EXPECT_EQ(candidates.Gather(nullptr, FrontBox(0.0f, Vec3(0, 0, -1), 15.0f), Vec3(0, 0, -1), 0.5f), 0);
}

TEST_F(DecalCandidatesTest, PartTransformTakesWorldPointsIntoThePartOfTheMesh)
{
    CAnimModel* stack = StackAt(30.0f);
    const struct {
        const char* mesh;
        Vec3 local;  // of the world point (32.5, 15, 5)
    } cases[] = {{"lower", Vec3(2.5f, 15.0f, 5.0f)}, {"upper", Vec3(2.5f, 5.0f, 5.0f)}};
    for (const auto& c : cases) {
        CMesh* mesh = MeshNamed(stack, c.mesh);
        ASSERT_NE(mesh, nullptr) << c.mesh;
        const Vec3 local = DecalPartTransform(stack, mesh).TransformPoint(Vec3(32.5f, 15.0f, 5.0f));
        EXPECT_NEAR(local.x, c.local.x, 1e-4f) << c.mesh;
        EXPECT_NEAR(local.y, c.local.y, 1e-4f) << c.mesh;
        EXPECT_NEAR(local.z, c.local.z, 1e-4f) << c.mesh;
    }
    // A mesh of no part of the model: world space.
    const Matrix44 none = DecalPartTransform(stack, nullptr);
    EXPECT_EQ(none.m[3], 0.0f);
    EXPECT_EQ(none.m[0], 1.0f);
}

}  // namespace
}  // namespace geometry_test
