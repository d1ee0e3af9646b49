// The light distance cube map: face and texel selection, the visible
// fraction of boxes, bounds in a cone, and its record in both forms with the
// reader's refusals.
#include "scene_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "scene/graph/lexer_guards.h"
#include "scene/lighting/light_dist_map.h"
#include "support/scene/test_scene.h"

#include <gmock/gmock.h>

namespace scene_test {
namespace {

using DistMapTest = SceneObjectTest;

// A map whose every texel holds face x 100 + row x 16 + column.
void FillIndexed(CLightDistMapCube& map)
{
    for (int face = 0; face < 6; ++face) {
        for (int row = 0; row < 16; ++row) {
            // Texel takes the column before the row, while the stored number counts rows first:
            // face 2, column 7, row 15 holds 200 + 240 + 7 = 447. Such whole numbers are exact in
            // a float, so the tests may compare with equality.
            for (int column = 0; column < 16; ++column)
                map.Texel(face, column, row) = float(face * 100 + row * 16 + column);
        }
    }
}

TEST_F(DistMapTest, DirectionsSelectFacesAndTexelsAsCubeMapsDo)
{
    CLightDistMapCube map;
    // An unfilled map answers distance 0 in this direction, while its maximum starts at -1.
    EXPECT_EQ(map.GetDistance(Vec3(0.3f, -0.2f, 0.9f)), 0.0f);
    EXPECT_EQ(map.GetMaxDist(), -1.0f);
    // The expected indices fit a face coordinate from 0 to 1 scaled by 15 and cut to a whole
    // number: the centre 0.5 gives 7.5 and so 7, and the 0.75 of the last case gives 11.25 and so
    // 11.
    const struct {
        Vec3 direction;
        int face, column, row;
    } cases[] = {
        {Vec3(1, 1, 0), 0, 7, 0},      // a tie of X and Y goes to X
        {Vec3(0, 1, 1), 2, 7, 15},     // a tie of Y and Z goes to Y
        {Vec3(1, 0, -1), 0, 15, 7},    // u = 1 is column 15
        {Vec3(-1, 0, 0), 1, 7, 7},
        {Vec3(0, -2, 0), 3, 7, 7},
        {Vec3(0, 0, 3), 4, 7, 7},
        {Vec3(-0.5f, 0, -1), 5, 11, 7},
    };
    FillIndexed(map);
    for (const auto& row : cases) {
        int face = -1, column = -1, texel_row = -1;
        // The indices are checked apart from the distance because the stored numbers repeat across
        // faces: 101 is both face 0, row 6, column 5 and face 1, row 0, column 1.
        CLightDistMapCube::SelectTexel(row.direction, &face, &column, &texel_row);
        EXPECT_EQ(face, row.face) << row.direction.x << " " << row.direction.y << " " << row.direction.z;
        EXPECT_EQ(column, row.column);
        EXPECT_EQ(texel_row, row.row);
        EXPECT_EQ(map.GetDistance(row.direction), float(row.face * 100 + row.row * 16 + row.column));
    }
    // Every texel's own direction selects that texel.
    for (int face = 0; face < 6; ++face) {
        for (int index : {0, 5, 15}) {
            int f = -1, c = -1, r = -1;
            CLightDistMapCube::SelectTexel(CLightDistMapCube::TexelDirection(face, index, 15 - index), &f, &c, &r);
            // Column x 16 + row stays below 256, so the sum is different for each face and texel
            // and one comparison checks all three indices.
            EXPECT_EQ(f * 1000 + c * 16 + r, face * 1000 + index * 16 + 15 - index) << face << " " << index;
        }
    }
}

TEST_F(DistMapTest, BoxesAreFullyPartlyOrNotLit)
{
    CLightDistMapCube map;
    map.Fill(10.0f);
    ObbRecord box;
    box.m[0] = 1.0f;
    box.m[5] = 1.0f;
    box.m[10] = 1.0f;
    // Elements 12 to 14 are the half sizes, so the box is 2 units wide; 0, 5 and 10 set unit axes,
    // and 3, 7 and 11 take the centre in the loop.
    box.m[12] = box.m[13] = box.m[14] = 1.0f;
    const struct {
        Vec3 centre;
        float fraction;
    } cases[] = {
        {Vec3(0.5f, 0, 0), 1.0f},   // holds the light
        {Vec3(5, 0, 0), 1.0f},      // every corner within 10 + 3
        {Vec3(40, 0, 0), 0.0f},     // every corner beyond
        {Vec3(12.5f, 0, 0), 0.5f},  // the near four corners only
    };
    // For the centre at 12.5 the near corners lie at sqrt(11.5² + 2), about 11.6, within 13, and
    // the far ones at sqrt(13.5² + 2), about 13.6, beyond it: four of eight gives 0.5.
    for (const auto& row : cases) {
        box.m[3] = row.centre.x;
        box.m[7] = row.centre.y;
        box.m[11] = row.centre.z;
        float fraction = -1.0f;
        EXPECT_EQ(map.CalcOBBVisibility(box, Vec3(), &fraction), 1);
        EXPECT_EQ(fraction, row.fraction) << row.centre.x;
    }
}

TEST_F(DistMapTest, BoundsInAConeStartAtTheLight)
{
    CLightDistMapCube map;
    // Directions inside the cone get distance 8, those outside get 100.
    map.FillCone(8.0f, 100.0f, Vec3(0, 0, 1), 0.3f);
    EXPECT_EQ(map.GetMaxDist(), 0.0f);
    Vec3 min, max;
    // The axis has length 2 here, yet the bounds still end at 8, so its length does not scale the
    // result.
    map.GetBoundsInCone(&min, &max, 50.0f, Vec3(0, 0, 2), 0.3f);
    EXPECT_EQ(min.z, 0.0f) << "the box starts as the light's point";
    EXPECT_GT(max.z, 7.5f);
    EXPECT_LE(max.z, 8.0f);
    EXPECT_LT(max.x, 8.0f * 0.3f);
    map.GetBounds(&min, &max, 50.0f);
    // The tolerance is needed because a face has an even number of texels, so its centre falls
    // between two of them.
    EXPECT_NEAR(max.x, 50.0f, 0.5f) << "the outside texels limited to 50";
    EXPECT_NEAR(min.x, -50.0f, 0.5f);
}

// Reads the map record from the bytes → the reader's answer.
bool ReadMap(CLightDistMapCube& map, const std::string& bytes, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("map", &source, nullptr, binary);
    // The stream is opened with a null lexer; the guard has to be in place before the read and
    // live until it ends.
    CLexerGuard lexer(&stream);
    return map.Read(&stream, nullptr);
}

TEST_F(DistMapTest, TheRecordRoundTripsAndItsReaderRefusesBadFaces)
{
    CLightDistMapCube map;
    FillIndexed(map);
    // FillIndexed writes texels only, so the maximum is set by hand to show that the record
    // carries it as a value of its own.
    map.m_max_dist = 42.0f;
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        const std::string bytes = WrittenBytes(binary, [&](COStream& out) {
            COutLexerGuard lexer(&out);
            return map.Write(&out, nullptr) ? 1 : 0;
        });
        if (!binary) {
            // The float 1.0 is 3F800000 in hexadecimal, shown low byte first; the map holds it at
            // face 0, row 0, column 1.
            EXPECT_THAT(bytes, testing::HasSubstr("00 00 80 3F")) << "texel 1.0 as hexadecimal pairs";
        }
        CLightDistMapCube copy;
        ASSERT_TRUE(ReadMap(copy, bytes, binary));
        EXPECT_EQ(copy.GetMaxDist(), 42.0f);
        for (const Vec3& d : {Vec3(1, 1, 0), Vec3(0, -1, 0.3f), Vec3(-0.2f, 0.1f, -1)})
            EXPECT_EQ(copy.GetDistance(d), map.GetDistance(d));
    }
    const std::string text = WrittenBytes(0, [&](COStream& out) {
        COutLexerGuard lexer(&out);
        return map.Write(&out, nullptr) ? 1 : 0;
    });
    // The face size stands on a line of its own. The match is four characters long, which is why
    // the altered text resumes at size_at + 4.
    const size_t size_at = text.find("\n16\n");
    ASSERT_NE(size_at, std::string::npos);
    CLightDistMapCube refused;
    refused.Fill(3.0f);
    EXPECT_FALSE(ReadMap(refused, text.substr(0, size_at) + "\n8\n" + text.substr(size_at + 4), 0))
        << "a face size other than 16";
    EXPECT_FALSE(ReadMap(refused, text.substr(0, text.size() / 2), 0)) << "a short block";
    // The texels alone take 6 x 256 x 4 = 6144 bytes as floats, so 3000 bytes end in the middle of
    // them.
    EXPECT_FALSE(ReadMap(refused, WrittenBytes(1, [&](COStream& out) {
                                      COutLexerGuard lexer(&out);
                                      return map.Write(&out, nullptr) ? 1 : 0;
                                  }).substr(0, 3000),
                         1))
        << "a short binarized block";
}

}  // namespace
}  // namespace scene_test
