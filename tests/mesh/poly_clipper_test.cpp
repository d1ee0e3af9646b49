// The homogeneous polygon clipper.
#include "mesh/clip/poly_clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using t_vertex = CPolyClipper::t_vertex;
// Clips triangles and larger polygons against sets of planes chosen by flag bits, and checks how
// many vertices remain and where they lie. Triangles go in as pointers to the caller's own
// vertices, while polygons are first written into the clipper's pool and input list and then
// clipped by count. The returned pointer array holds the caller's vertices where they survive and
// new ones where an edge was cut.
constexpr uint32_t kAllPlanes = 0x3F;

TEST(PolyClipper, InsideOutsideOnThePlaneAndNoPlanes)
{
    t_vertex a{0.25f, 0.25f, 0.5f, 1}, b{0.75f, 0.25f, 0.5f, 1}, c{0.5f, 0.75f, 0.5f, 1};
    // The two zeros compare equal as floats and differ only in the sign bit. The expected counts
    // show that the x >= 0 test goes by the sign: +0 leaves the triangle as it was, while -0 cuts
    // that corner off and gives 4 vertices.
    t_vertex on_plus{+0.0f, 0.5f, 0.5f, 1}, on_minus{-0.0f, 0.5f, 0.5f, 1};
    t_vertex far_a{2, 0.2f, 0.5f, 1}, far_b{3, 0.4f, 0.5f, 1}, far_c{2.5f, 0.8f, 0.5f, 1};
    const struct {
        const char* name;
        t_vertex *a, *b, *c;
        uint32_t planes;
        int count;
        bool unchanged;  // the result is the input pointers
    } cases[] = {
        {"inside every plane", &a, &b, &c, kAllPlanes, 3, true},
        {"plane flags 0", &far_a, &far_b, &far_c, 0, 3, true},
        {"outside x <= w", &far_a, &far_b, &far_c, kAllPlanes, 0, false},
        {"+0 on x >= 0 is inside", &on_plus, &b, &c, CPolyClipper::PLANE_X_MIN, 3, true},
        {"-0 on x >= 0 is outside", &on_minus, &b, &c, CPolyClipper::PLANE_X_MIN, 4, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        CPolyClipper clipper;
        t_vertex** out = clipper.ClipTriangle(t.a, t.b, t.c, t.planes);
        EXPECT_EQ(clipper.GetVertexCount(), t.count);
        if (t.unchanged) {
            EXPECT_EQ(out[0], t.a);
            EXPECT_EQ(out[1], t.b);
            EXPECT_EQ(out[2], t.c);
        }
    }
}

TEST(PolyClipper, ACrossingEdgeGetsNewVerticesOnThePlane)
{
    // Only b lies beyond x = w (2 against 1). Edges a-b and b-c cross the plane halfway, at (1, 0)
    // and (1, 0.5), and these two points replace b between a and c.
    t_vertex a{0, 0, 0.5f, 1}, b{2, 0, 0.5f, 1}, c{0, 1, 0.5f, 1};
    CPolyClipper clipper;
    t_vertex** out = clipper.ClipTriangle(&a, &b, &c, CPolyClipper::PLANE_X_MAX);
    ASSERT_EQ(clipper.GetVertexCount(), 4);
    EXPECT_EQ(out[0], &a);
    EXPECT_NEAR(out[1]->x, 1.0f, 1e-4f);
    EXPECT_NEAR(out[1]->y, 0.0f, 1e-4f);
    EXPECT_NEAR(out[2]->x, 1.0f, 1e-4f);
    EXPECT_NEAR(out[2]->y, 0.5f, 1e-4f);
    EXPECT_EQ(out[3], &c);
}

// A regular polygon of n vertices around (cx, 0.5) with radius 0.4, written into the pool.
void WritePolygon(CPolyClipper& clipper, int n, float cx)
{
    for (int i = 0; i < n; ++i) {
        const float angle = 6.2831853f * float(i) / float(n);
        *clipper.PoolVertex(i) = {cx + 0.4f * std::cos(angle), 0.5f + 0.4f * std::sin(angle), 0.5f, 1.0f};
        // ClipPolygon receives only a count, so the vertices and the list entries must both be in
        // place before each call.
        clipper.InputList()[i] = clipper.PoolVertex(i);
    }
}

TEST(PolyClipper, PolygonsThatWouldOverrunThePoolEndEmpty)
{
    CPolyClipper clipper;
    WritePolygon(clipper, 100, 0.5f);
    clipper.ClipPolygon(100, kAllPlanes);
    EXPECT_EQ(clipper.GetVertexCount(), 100);

    // 100 vertices crossing x >= 0 take two new ones.
    WritePolygon(clipper, 100, 0.1f);
    t_vertex** out = clipper.ClipPolygon(100, kAllPlanes);
    ASSERT_GT(clipper.GetVertexCount(), 3);
    for (int i = 0; i < clipper.GetVertexCount(); ++i)
        EXPECT_GE(out[i]->x, -1e-4f) << i;

    testing::internal::CaptureStderr();
    clipper.ClipPolygon(129, kAllPlanes);
    EXPECT_EQ(clipper.GetVertexCount(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("129 vertices"), std::string::npos);

    // A full pool leaves no room for the vertices the crossing creates.
    WritePolygon(clipper, 128, 0.1f);
    testing::internal::CaptureStderr();
    // One plane is enough: the circle spans x from -0.3 to 0.5, so it must cross x >= 0.
    clipper.ClipPolygon(128, CPolyClipper::PLANE_X_MIN);
    EXPECT_EQ(clipper.GetVertexCount(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("more than 128 vertices"), std::string::npos);
}

} // namespace
