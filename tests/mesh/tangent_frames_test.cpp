// Tangent frames of the mesh tools and their quaternion packing.
#include "foundation/math/quat.h"
#include "mesh/mesh_fixture.h"
#include "mesh/tools/unit_quantize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Derives a tangent and a binormal for each vertex from positions, normals and texture
// coordinates, then packs such frames into 8-bit and 16-bit quaternions. Frame computation works
// on a mesh handed to the tools with Set, whereas packing takes plain arrays and needs no mesh.
// Both return 1 on success and 0 on refusal, and can report a figure through an optional pointer:
// the number of degenerate corners or the packing error.
constexpr uint32_t k1034 = FVF_XYZ | FVF_NORMAL | FVF_UV0;

void ExpectVec(const Vec3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

// One triangle in the z = 0 plane with normals +z and the given texture coordinates of corners 1 and 2.
t_test_mesh MappedTriangle(float s1, float t1, float s2, float t2)
{
    t_test_mesh mesh;
    mesh.format = k1034;
    // Eight floats per vertex in the order position, normal, texture coordinate. Corner 0 is
    // mapped to (0, 0), so the parameters are also the texture-space edges.
    mesh.Add({0, 0, 0, 0, 0, 1, 0, 0});
    mesh.Add({1, 0, 0, 0, 0, 1, s1, t1});
    mesh.Add({0, 1, 0, 0, 0, 1, s2, t2});
    mesh.indices = {0, 1, 2};
    return mesh;
}

TEST(TangentFrames, MappingDecidesTheFrameAndAMirrorFlipsTheBinormal)
{
    const struct {
        const char* name;
        float s1, t1, s2, t2;
        Vec3 tangent, binormal;
        int degenerate;
    } cases[] = {
        {"plain mapping", 1, 0, 0, 1, {1, 0, 0}, {0, 1, 0}, 0},
        {"mirrored in s", -1, 0, 0, 1, {-1, 0, 0}, {0, -1, 0}, 0},
        // No texture area: every corner's frame is built around its normal (0, 0, 1).
        {"zero texture area", 0, 0, 0, 0, {0, -1, 0}, {1, 0, 0}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const t_test_mesh mesh = MappedTriangle(c.s1, c.t1, c.s2, c.t2);
        CMeshTools tools;
        ASSERT_EQ(mesh.Set(tools), 1);
        std::vector<Vec3> tangents, binormals;
        // Starts at a value no count can have, so an expected 0 proves that the call wrote it.
        int degenerate = -1;
        ASSERT_EQ(tools.ComputeTangentFrames(&tangents, &binormals, &degenerate), 1);
        EXPECT_EQ(degenerate, c.degenerate);
        ASSERT_EQ(tangents.size(), 3u);
        for (int v = 0; v < 3; ++v) {
            ExpectVec(tangents[size_t(v)], c.tangent.x, c.tangent.y, c.tangent.z);
            ExpectVec(binormals[size_t(v)], c.binormal.x, c.binormal.y, c.binormal.z);
            // tangent x binormal agrees with the face normal
            EXPECT_GT(Vec3Cross(tangents[size_t(v)], binormals[size_t(v)]).z, 0.99f);
        }
    }

    // Set accepts a mesh without normals; the refusal comes only when frames are asked for.
    t_test_mesh positions_only = PositionMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    CMeshTools tools;
    ASSERT_EQ(positions_only.Set(tools), 1);
    std::vector<Vec3> tangents, binormals;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tools.ComputeTangentFrames(&tangents, &binormals, nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("lacks normals"), std::string::npos);
}

// Vertices past 65535 (unreferenced by the 16-bit triangles, so built around their own normal)
// read their own normal, not that of vertex v mod 65536.
TEST(TangentFrames, VerticesPast65535KeepTheirOwnNormal)
{
    t_test_mesh mesh = MappedTriangle(1, 0, 0, 1);
    while (mesh.VertexCount() < 65536 + 2)
        mesh.Add({0, 0, 0, 1, 0, 0, 0, 0});  // normal +x
    CMeshTools tools;
    ASSERT_EQ(mesh.Set(tools), 1);
    std::vector<Vec3> tangents, binormals;
    ASSERT_EQ(tools.ComputeTangentFrames(&tangents, &binormals, nullptr), 1);
    ASSERT_EQ(tangents.size(), size_t(65536 + 2));
    // Vertex 3 is the first one outside the triangle, while 65536 and 65537 would wrap to corners
    // 0 and 1, whose normal is +z. A frame built around +z has the binormal (1, 0, 0), as the
    // zero-area case shows, and its x of 1 would fail the check below.
    for (size_t v : {size_t(3), size_t(65536), size_t(65537)}) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(tangents[v].x, 0.0f, 1e-6f) << "perpendicular to its own normal (+x)";
        EXPECT_NEAR(binormals[v].x, 0.0f, 1e-6f);
    }
}

TEST(TangentFrames, UnitComponentsQuantiseToTheEndCodes)
{
    // The codes fit (value + 1) * half, cut down to an integer: for 8 bits 0 gives 127.5 and so
    // 127, not 128. Values beyond the range stop at the end codes. NaN must come out as 0 by an
    // explicit rule, because converting NaN to an integer is undefined in C++.
    const struct {
        float value, half;
        uint32_t code;
    } cases[] = {
        {1.0f, kUnitHalf8, 255},   {-1.0f, kUnitHalf8, 0},   {0.0f, kUnitHalf8, 127},
        {1.0f, kUnitHalf16, 65535}, {-1.0f, kUnitHalf16, 0}, {0.0f, kUnitHalf16, 32767},
        {2.0f, kUnitHalf8, 255},   {-3.0f, kUnitHalf16, 0},  {std::numeric_limits<float>::quiet_NaN(), kUnitHalf8, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuantizeUnit(c.value, c.half), c.code) << c.value << " " << c.half;
    EXPECT_FLOAT_EQ(DequantizeUnit(255, kUnitHalf8), 1.0f);
    EXPECT_FLOAT_EQ(DequantizeUnit(0, kUnitHalf16), -1.0f);
}

TEST(TangentFrames, PackingTheIdentityAndTheErrorOfBothWidths)
{
    CMeshTools tools;
    std::vector<uint32_t> packed8;
    std::vector<CMeshTools::t_quat16> packed16;
    float error8 = -1.0f, error16 = -1.0f;
    ASSERT_EQ(tools.PackTangentFramesQuat8({{1, 0, 0}}, {{0, 1, 0}}, &packed8, &error8), 1);
    // Tangent x and binormal y form the identity quaternion (0, 0, 0, 1). The three zeros become
    // 0x7F each, and w = 1 becomes 0xFF in the top byte.
    EXPECT_EQ(packed8, (std::vector<uint32_t>{0xFF7F7F7Fu}));
    ASSERT_EQ(tools.PackTangentFramesQuat16({{1, 0, 0}}, {{0, 1, 0}}, &packed16, &error16), 1);
    EXPECT_EQ(packed16[0].w, 65535);
    EXPECT_EQ(packed16[0].x, 32767);

    // Frames turned about a few axes, slightly skewed: the 16-bit codes keep them closer.
    std::vector<Vec3> tangents, binormals;
    for (int i = 0; i < 12; ++i) {
        // The x part of 1 keeps the axis from being zero for every i, so it can be normalised.
        Vec3 axis(1.0f, float(i % 3) - 1.0f, 0.5f * float(i));
        Vec3Normalize(axis);
        Matrix44 m;
        QuatToMatrix(QuatFromAxisAngle(axis, 0.37f * float(i + 1)), m);
        // The tangent has length 2 and the binormal below leans slightly towards it, so the packer
        // gets frames that are neither unit length nor orthogonal.
        tangents.push_back(Vec3Scale(m.GetColumn(0), 2.0f));
        binormals.push_back(Vec3Add(m.GetColumn(1), Vec3Scale(m.GetColumn(0), 0.05f)));
    }
    ASSERT_EQ(tools.PackTangentFramesQuat8(tangents, binormals, &packed8, &error8), 1);
    ASSERT_EQ(tools.PackTangentFramesQuat16(tangents, binormals, &packed16, &error16), 1);
    EXPECT_EQ(packed8.size(), 12u);
    EXPECT_GT(error8, 0.0f);
    EXPECT_LT(error8, 0.05f);
    EXPECT_LT(error16, error8);

    // Twelve tangents with no binormals are refused. Two empty arrays are valid input, and the
    // error left from the previous call is then overwritten with 0.
    EXPECT_EQ(tools.PackTangentFramesQuat8(tangents, {}, &packed8, nullptr), 0);
    ASSERT_EQ(tools.PackTangentFramesQuat16({}, {}, &packed16, &error16), 1);
    EXPECT_EQ(error16, 0.0f);
}

} // namespace
