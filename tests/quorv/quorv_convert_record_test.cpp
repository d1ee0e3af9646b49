// ConvertShapeRecord: every row of the conversion on hand-made records, under the identity, a
// translation and rotations, checked against the floats a collision test expects.
#include "quorv/shape/quorv_convert_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A 4x4 row-major transform rotating by `deg` degrees about y (x about z when aboutZ) and moving
// by t.
struct Tm {
    float m[16];
};
Tm Rotation(float deg, bool aboutZ, float tx, float ty, float tz)
{
    const float a = deg * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    Tm t = {{1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz, 0, 0, 0, 1}};
    if (aboutZ) {
        t.m[0] = c; t.m[1] = -s; t.m[4] = s; t.m[5] = c;
    } else {
        t.m[0] = c; t.m[2] = s; t.m[8] = -s; t.m[10] = c;
    }
    return t;
}

struct ConvertCase {
    const char* name;
    int32_t code;
    std::vector<float> params;
    Tm tm;
    int32_t kind;
    std::vector<float> expected;  // the leading floats of the output
};

TEST(QuorvConvertRecord, TableOfRecords)
{
    const Tm identity = Rotation(0, false, 0, 0, 0);
    const ConvertCase cases[] = {
        // y rotation by 90°: x → -z, z → x; then moved by (10, 0, 0).
        {"capsule rotated and moved", PRIM_CAPSULE, {1, 0, 0, 0, 2, 3, 0.5f}, Rotation(90, false, 10, 0, 0),
         PRIM_CAPSULE, {10, 0, -1, 13, 2, 0, 0.5f}},
        {"compiled cone with two extra words", PrimCodeWord(PRIM_CONE, 2), {0, 0, 0, 0, 1, 0, 0.25f},
         Rotation(0, false, 1, 2, 3), PRIM_CONE, {1, 2, 3, 1, 3, 3, 0.25f}},
        {"node bound under identity", PrimCodeWord(PRIM_AABB, 1), {1, 2, 3, 4, 5, 6}, identity, PRIM_OBB,
         {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 4, 5, 6, 1}},
        {"body axis box ignores rotation", QBP_AXIS_BOX, {1, 2, 3}, Rotation(45, false, 5, 6, 7), PRIM_AABB,
         {5, 6, 7, 1, 2, 3}},
        {"body triangle in x-z plane", QBP_TRIANGLE, {0, 0, 1, 0, 0, 1}, identity, PRIM_TRIANGLE,
         {0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"body capsule along z", QBP_CAPSULE, {2, 0.5f}, Rotation(0, false, 0, 5, 0), PRIM_CAPSULE,
         {0, 5, 0, 0, 5, 2, 0.5f}},
        {"body box takes the transform", QBP_BOX, {1, 2, 3}, Rotation(0, false, 4, 5, 6), PRIM_OBB,
         {1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6, 1, 2, 3, 1}},
        {"body ellipsoid takes the transform", QBP_ELLIPSOID, {1, 2, 3}, Rotation(0, false, 4, 5, 6), PRIM_ELLIPSOID,
         {1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6, 1, 2, 3, 1}},
        {"body sphere at the origin", QBP_SPHERE, {0.75f}, Rotation(30, true, 1, 2, 3), PRIM_SPHERE, {1, 2, 3, 0.75f}},
        // The directed point's direction turns but does not move.
        {"directed point", PRIM_DIRECTED_POINT, {1, 0, 0, 1, 0, 0, 9}, Rotation(90, true, 0, 0, 1),
         PRIM_DIRECTED_POINT, {0, 1, 1, 0, 1, 0, 9}},
        {"body code with extra words has no row", PrimCodeWord(QBP_SPHERE, 1), {1}, identity, 0, {}},
        {"unconverted kind", PRIM_RAY, {0, 0, 0, 1, 0, 0}, identity, 0, {}},
        {"code without a row", 36, {1}, identity, 0, {}},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> params = c.params;
        params.resize(16, 0.0f);
        float out[16];
        for (float& f : out)
            f = -777.0f;
        int32_t kind = -1;
        ConvertShapeRecord(c.code, params.data(), c.tm.m, &kind, out);
        EXPECT_EQ(kind, c.kind);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-5f) << "float " << i;
        // Floats the kind does not use stay as they were.
        for (size_t i = c.expected.size(); i < 16; ++i)
            EXPECT_EQ(out[i], -777.0f) << "float " << i;
    }
}

// The kind read from a code alone is the kind the conversion writes, for every code a record may
// carry: the kinds with none, two and one extra words, and the body codes with and without them.
TEST(QuorvConvertRecord, KindFromTheCodeAloneMatchesTheConversion)
{
    const Tm moved = Rotation(30, true, 1, 2, 3);
    for (int32_t extra : {0, 1, 2}) {
        for (int32_t low = 0; low < 64; ++low) {
            const int32_t code = PrimCodeWord(low, extra);
            const float params[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 1, 1, 1};
            float out[16] = {};
            int32_t kind = -1;
            ConvertShapeRecord(code, params, moved.m, &kind, out);
            EXPECT_EQ(ConvertedRecordKind(code), kind) << "code " << code;
        }
    }
}

TEST(QuorvConvertRecord, RotatedOrientedBoxComposes)
{
    // A box turned 90° about z and moved by (1, 0, 0), placed by a transform turning 90° about y
    // and moving by (0, 0, 5): its axes and centre follow both.
    const Tm box = Rotation(90, true, 1, 0, 0);
    float params[15];
    for (int i = 0; i < 12; ++i)
        params[i] = box.m[i];
    params[12] = 1;
    params[13] = 2;
    params[14] = 3;
    const Tm m = Rotation(90, false, 0, 0, 5);
    float out[16];
    int32_t kind = 0;
    ConvertShapeRecord(PrimCodeWord(PRIM_OBB, 2), params, m.m, &kind, out);
    ASSERT_EQ(kind, PRIM_OBB);
    // R = Ry(90) Rz(90) has the rows (0 0 1), (1 0 0), (0 1 0); the centre Ry (1, 0, 0) + (0, 0, 5).
    const float expectedRows[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 4, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(out[i], expectedRows[i], 1e-5f) << "float " << i;
}

} // namespace
