// Sampling the elevation grid: interpolated heights on both triangles of a
// cell, the grid's border, vertex normals from their neighbours and the
// interpolated point and normal at fractional coordinates.
#include "egrid_fixture.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

using geometry_test::EGridTest;

using EGridSamplingTest = EGridTest;

void ExpectVec(const Vec3& got, const Vec3& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, expected.x, tolerance) << what;
    EXPECT_NEAR(got.y, expected.y, tolerance) << what;
    EXPECT_NEAR(got.z, expected.z, tolerance) << what;
}

Vec3 Unit(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    return Vec3(x / length, y / length, z / length);
}

// On h = col + 2 row (spacing 2, half-extent 32) every point inside lies on the plane, on the lower
// and the upper triangle of every cell alike.
TEST_F(EGridSamplingTest, HeightAtIsExactOnAPlane)
{
    CRegularEGrid* grid = NewGrid(33, 2.0f, Vec3(500.0f, 0.0f, 500.0f));  // the origin is not used
    Fill(grid, [](int32_t col, int32_t row) { return float(col + 2 * row); });
    const float half = 32.0f;
    auto plane = [&](float x, float z) { return (x + half) / 2.0f + 2.0f * (z + half) / 2.0f; };
    for (int32_t row = 0; row < 32; ++row)
        for (int32_t col = 0; col < 32; ++col)
            for (const auto& f : {std::pair{0.25f, 0.25f}, std::pair{0.8f, 0.7f}, std::pair{0.1f, 0.9f},
                                  std::pair{0.5f, 0.5f}, std::pair{0.0f, 0.0f}}) {
                const float x = -half + (float(col) + f.first) * 2.0f, z = -half + (float(row) + f.second) * 2.0f;
                ASSERT_NEAR(grid->GetHeightAt(x, z), plane(x, z), 1e-3f) << x << "," << z;
                float checked = -1.0f;
                ASSERT_EQ(grid->GetHeightAtChecked(x, z, &checked), 1);
                ASSERT_NEAR(checked, plane(x, z), 1e-3f);
            }
}

TEST_F(EGridSamplingTest, HeightAtTheBorderAndOutside)
{
    CRegularEGrid* grid = NewGrid(33, 2.0f);
    Fill(grid, [](int32_t col, int32_t row) { return float(10 + col + row); });
    const float half = 32.0f;
    const struct {
        float x, z;
        int inside;
        float height;
    } kCases[] = {
        {-half, -half, 1, 10.0f},         // exactly the first column and row: column 0
        {-half, 0.0f, 1, 26.0f},
        {half, half, 1, 74.0f},           // the far border belongs to the last cell
        {half + 0.01f, 0.0f, 0, 0.0f},    // beyond the last column
        {0.0f, half + 0.5f, 0, 0.0f},     // beyond the last row
        {-half - 0.01f, 0.0f, 0, 0.0f},
        {1e30f, 0.0f, 0, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0, 0.0f},
    };
    for (const auto& c : kCases) {
        EXPECT_FLOAT_EQ(grid->GetHeightAt(c.x, c.z), c.height) << c.x << "," << c.z;
        float checked = -99.0f;
        EXPECT_EQ(grid->GetHeightAtChecked(c.x, c.z, &checked), c.inside) << c.x << "," << c.z;
        EXPECT_FLOAT_EQ(checked, c.inside ? c.height : -99.0f) << c.x << "," << c.z;
    }
}

// All heights 0 but sample (1, 0) at 2 (spacing 1): the corner (0, 0) takes its two neighbours, the
// sample (1, 1) its four, the edge sample (1, 0) its three.
TEST_F(EGridSamplingTest, VertexNormalsFromTheNeighboursWithinTheGrid)
{
    CRegularEGrid* grid = NewGrid();
    grid->SetHeight(1, 0, 2.0f);
    const struct {
        int32_t col, row;
        float scale;
        Vec3 expected;
    } kCases[] = {
        {0, 0, 1.0f, Unit(-2.0f, 2.0f, 0.0f)},   // towards (1,0): (-2, 1, 0); towards (0,1): (0, 1, 0)
        {1, 1, 1.0f, Unit(0.0f, 4.0f, 2.0f)},    // three flat neighbours and (1,0): (0, 1, 2)
        {1, 0, 1.0f, Unit(0.0f, 3.0f, 2.0f)},    // (2,0): (2, 1, 0); (0,0): (-2, 1, 0); (1,1): (0, 1, 2)
        {2, 0, 1.0f, Unit(2.0f, 3.0f, 0.0f)},
        {1, 1, 0.5f, Unit(0.0f, 4.0f, 1.0f)},
        {1, 0, 0.0f, Vec3(0.0f, 1.0f, 0.0f)},
        {-5, -5, 1.0f, Unit(-2.0f, 2.0f, 0.0f)}, // clamped to the corner
        {40, 40, 1.0f, Vec3(0.0f, 1.0f, 0.0f)},  // clamped to the far corner
    };
    for (const auto& c : kCases) {
        Vec3 normal;
        EXPECT_EQ(grid->ComputeVertexNormal(c.col, c.row, &normal, c.scale), 1);
        ExpectVec(normal, c.expected, 1e-5f, (std::to_string(c.col) + "," + std::to_string(c.row)).c_str());
    }
}

TEST_F(EGridSamplingTest, PointAndNormalAtSamplesBetweenAndBeyond)
{
    CRegularEGrid* grid = NewGrid(33, 3.0f, Vec3(-10.0f, 0.0f, 20.0f));
    FillRandom(grid, 5, 30);
    // At integer positions: the sample's position and its own normal.
    for (const auto& at : {std::pair{0, 0}, std::pair{7, 19}, std::pair{32, 5}, std::pair{32, 32}}) {
        Vec3 point, normal, vertex, own;
        EXPECT_EQ(grid->GetPointAndNormalAt(float(at.first), float(at.second), &point, &normal, 1.0f), 1);
        grid->GetVertex(at.first, at.second, &vertex);
        grid->ComputeVertexNormal(at.first, at.second, &own, 1.0f);
        ExpectVec(point, vertex, 1e-4f, "point");
        ExpectVec(normal, own, 1e-5f, "normal");
    }
    // Between samples the point lies on the cell's triangle (the same heights as GetHeightAt, whose
    // coordinates are measured from the grid's centre).
    for (const auto& at : {std::pair{3.25f, 4.5f}, std::pair{10.9f, 0.8f}, std::pair{31.5f, 31.75f}}) {
        Vec3 point, normal;
        grid->GetPointAndNormalAt(at.first, at.second, &point, &normal, 1.0f);
        EXPECT_NEAR(point.x, -10.0f + at.first * 3.0f, 1e-4f);
        EXPECT_NEAR(point.z, 20.0f + at.second * 3.0f, 1e-4f);
        EXPECT_NEAR(point.y, grid->GetHeightAt((at.first - 16.0f) * 3.0f, (at.second - 16.0f) * 3.0f), 1e-3f);
        EXPECT_NEAR(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z, 1.0f, 1e-5f);
    }
    // Beyond the grid: clamped to its border, the normal a unit vector.
    const float kBeyond[][2] = {{-4.0f, 3.0f}, {40.0f, 40.0f}, {1e30f, -1e30f},
                                {std::numeric_limits<float>::quiet_NaN(), 2.0f}};
    for (const auto& at : kBeyond) {
        Vec3 point, normal;
        grid->GetPointAndNormalAt(at[0], at[1], &point, &normal, 1.0f);
        EXPECT_GE(point.x, -10.0f);
        EXPECT_LE(point.x, 86.0f);
        EXPECT_NEAR(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z, 1.0f, 1e-5f) << at[0];
    }
    // A vertical scale of 0 flattens every normal.
    for (const auto& at : {std::pair{0.0f, 0.0f}, std::pair{5.3f, 17.9f}, std::pair{32.0f, 32.0f}}) {
        Vec3 point, normal;
        grid->GetPointAndNormalAt(at.first, at.second, &point, &normal, 0.0f);
        ExpectVec(normal, Vec3(0.0f, 1.0f, 0.0f), 1e-6f, "flat");
    }
}

}  // namespace
