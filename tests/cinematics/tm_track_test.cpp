// The transform track: the interpolated transform, its ends, stops and path
// queries, the short way between rotations, exact scales at key times, keys
// of equal time, the value forms, Linearize and the record.
#include "cine_fixture.h"

#include "cinematics/params/anim_param_tm.h"
#include "foundation/ntuple/ntuple.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using cine_test::ReadTrack;
using cine_test::WriteTrack;

constexpr float kDegrees = 3.14159265f / 180.0f;

// A rotation of `angle` degrees about z, column 0 scaled by sx, then the translation.
Matrix44 Placement(float angle, float x, float y = 0.0f, float z = 0.0f, float sx = 1.0f)
{
    const float c = std::cos(angle * kDegrees);
    const float s = std::sin(angle * kDegrees);
    return Matrix44{{c * sx, -s, 0.0f, x, s * sx, c, 0.0f, y, 0.0f, 0.0f, 1.0f, z, 0.0f, 0.0f, 0.0f, 1.0f}};
}

struct t_test_key {
    float time;
    Matrix44 matrix;
    unsigned flags = 0;
};

// The key track record of the keys.
std::string TrackText(const std::vector<t_test_key>& keys)
{
    std::string text = "1 " + std::to_string(keys.size()) + "\n";
    char number[64];
    for (const t_test_key& key : keys) {
        std::snprintf(number, sizeof(number), "%.9g", double(key.time));
        text += number;
        for (float value : key.matrix.m) {
            std::snprintf(number, sizeof(number), " %.9g", double(value));
            text += number;
        }
        text += " " + std::to_string(key.flags) + "\n";
    }
    return text;
}

// The turn about z of a transform, in degrees.
float TurnOf(const Matrix44& m) { return std::atan2(m.m[4], m.m[0]) / kDegrees; }

float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void ExpectNear(const Matrix44& actual, const Matrix44& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

class TMTrackTest : public KernelCoreTest {
protected:
    void Read(const std::vector<t_test_key>& keys) { ASSERT_EQ(ReadTrack(m_track, TrackText(keys)), 1); }
    Matrix44 At(float time)
    {
        Matrix44 m;
        EXPECT_EQ(m_track.GetMatrix(time, &m), 1);
        return m;
    }

    CAnimatableParamTM m_track;
};

TEST_F(TMTrackTest, OneKeyHoldsEverywhere)
{
    const Matrix44 key = Placement(30.0f, 1.0f, 2.0f, 3.0f, 2.0f);
    Read({{4.0f, key}});
    for (float time : {-1.0f, 4.0f, 9.0f})
        ExpectNear(At(time), key, 1e-6f);
    Vec3 velocity(9.0f, 9.0f, 9.0f), acceleration(9.0f, 9.0f, 9.0f);
    ASSERT_EQ(m_track.GetVelocity(4.0f, &velocity), 1);
    ASSERT_EQ(m_track.GetAcceleration(4.0f, &acceleration), 1);
    EXPECT_EQ(Length(velocity), 0.0f);
    EXPECT_EQ(Length(acceleration), 0.0f);
    EXPECT_EQ(m_track.GetDistanceToNextStop(4.0f, nullptr), 1e9f);

    CAnimatableParamTM empty;
    Matrix44 untouched = key;
    EXPECT_EQ(empty.GetMatrix(0.0f, &untouched), 0);
    EXPECT_EQ(empty.GetVelocity(0.0f, &velocity), 0);
    ExpectNear(untouched, key, 0.0f);
}

TEST_F(TMTrackTest, ANewKeyStartsAtTheMatrixTheTrackHadThere)
{
    // On an empty track: the identity.
    ASSERT_EQ(m_track.AddKey(2.0f), 1);
    ExpectNear(At(2.0f), Placement(0.0f, 0.0f), 0.0f);
    ExpectNear(m_track.GetKeys()[0].matrix, Placement(0.0f, 0.0f), 0.0f);

    // Beyond, between and at keys: what the track evaluated there before, so that adding a key
    // moves nothing.
    const Matrix44 first = Placement(10.0f, 0.0f), last = Placement(50.0f, 4.0f, 1.0f, 2.0f);
    Read({{1.0f, first}, {3.0f, last}});
    for (float time : {6.0f, 2.0f, -1.0f}) {
        const Matrix44 before = At(time);
        ASSERT_EQ(m_track.AddKey(time), 1);
        const auto& keys = m_track.GetKeys();
        for (const auto& key : keys) {
            if (key.time == time)
                ExpectNear(key.matrix, before, 1e-5f);
        }
        ExpectNear(At(time), before, 1e-5f);
    }
    ASSERT_EQ(m_track.AddKey(3.0f), 1);  // an existing key keeps its matrix
    ExpectNear(At(3.0f), last, 1e-6f);
}

TEST_F(TMTrackTest, HoldsTheEndKeysOutsideTheirRange)
{
    const Matrix44 first = Placement(10.0f, 0.0f), last = Placement(50.0f, 4.0f, 1.0f);
    Read({{1.0f, first}, {3.0f, last}});
    ExpectNear(At(-2.0f), first, 1e-6f);
    ExpectNear(At(1.0f), first, 1e-6f);
    ExpectNear(At(3.0f), last, 1e-6f);
    ExpectNear(At(8.0f), last, 1e-6f);
}

TEST_F(TMTrackTest, EndsStopUnlessTheirSpeedIsSet)
{
    Read({{0.0f, Placement(0.0f, 0.0f)}, {1.0f, Placement(90.0f, 10.0f)}});
    Vec3 velocity;
    ASSERT_EQ(m_track.GetVelocity(0.0f, &velocity), 1);
    EXPECT_EQ(Length(velocity), 0.0f);
    ASSERT_EQ(m_track.GetVelocity(0.9999f, &velocity), 1);
    EXPECT_LT(Length(velocity), 0.01f);
    ASSERT_EQ(m_track.GetVelocity(0.5f, &velocity), 1);
    EXPECT_GT(Length(velocity), 1.0f);
    // With stops at both ends the turn follows the smooth step 3u² - 2u³.
    for (float u : {0.25f, 0.5f, 0.8f})
        EXPECT_NEAR(TurnOf(At(u)), 90.0f * (3.0f * u * u - 2.0f * u * u * u), 1e-3f) << u;
    // With speed at both ends the path is passed with speed there.
    m_track.SetSpeedAtEnds(1, 3);
    EXPECT_EQ(m_track.GetFlags(), CAnimatableParamTM::TM_SPEED_AT_START | CAnimatableParamTM::TM_SPEED_AT_END);
    ASSERT_EQ(m_track.GetVelocity(0.0f, &velocity), 1);
    EXPECT_GT(Length(velocity), 1.0f);
    ASSERT_EQ(m_track.GetVelocity(0.9999f, &velocity), 1);
    EXPECT_GT(Length(velocity), 1.0f);
}

TEST_F(TMTrackTest, CoincidentKeysStopAndTheDistanceRunsToTheFirst)
{
    Read({{0.0f, Placement(0.0f, 0.0f)},
          {1.0f, Placement(0.0f, 10.0f)},
          {2.0f, Placement(0.0f, 10.0f)},
          {3.0f, Placement(0.0f, 20.0f)}});
    m_track.SetSpeedAtEnds(1, 1);
    Vec3 velocity;
    ASSERT_EQ(m_track.GetVelocity(1.0f, &velocity), 1);
    EXPECT_EQ(Length(velocity), 0.0f);
    ASSERT_EQ(m_track.GetVelocity(2.0f, &velocity), 1);
    EXPECT_EQ(Length(velocity), 0.0f);
    float stop = -1.0f;
    EXPECT_NEAR(m_track.GetDistanceToNextStop(0.0f, &stop), 10.0f, 1e-4f);
    EXPECT_EQ(stop, 1.0f);
    // Halfway along the first segment (control points 0, 2, 10, 10 on x) the point is at 5.75.
    EXPECT_NEAR(m_track.GetDistanceToNextStop(0.5f, &stop), 10.0f - 5.75f, 1e-4f);
    EXPECT_NEAR(m_track.GetDistanceToNextStop(-3.0f, nullptr), 10.0f, 1e-4f);
    stop = -1.0f;
    EXPECT_EQ(m_track.GetDistanceToNextStop(2.5f, &stop), 1e9f);
    EXPECT_EQ(stop, -1.0f);
}

TEST_F(TMTrackTest, OppositeQuaternionsTurnTheShortWay)
{
    // -10° and -150° about z: the second key's quaternion (from a matrix whose trace is negative)
    // has a negative dot product with the first's; the short way turns through -80°, the long one
    // would pass +100°.
    Read({{0.0f, Placement(-10.0f, 0.0f)}, {1.0f, Placement(-150.0f, 0.0f)}});
    EXPECT_NEAR(TurnOf(At(0.5f)), -80.0f, 1e-2f);
    EXPECT_NEAR(TurnOf(At(0.25f)), -10.0f - 140.0f * 0.15625f, 1e-2f);
}

TEST_F(TMTrackTest, ScaleIsExactAtItsKeyTime)
{
    Matrix44 scaled = Placement(0.0f, 1.0f, 2.0f, 3.0f);
    scaled.m[0] = 2.0f;
    Read({{0.0f, scaled}, {1.0f, Placement(40.0f, 5.0f)}, {2.0f, Placement(0.0f, 7.0f)}});
    const Matrix44 at = At(0.0f);
    EXPECT_EQ(at.m[0], 2.0f);
    EXPECT_EQ(at.m[5], 1.0f);
    EXPECT_EQ(at.m[10], 1.0f);
    EXPECT_EQ(at.m[3], 1.0f);
    EXPECT_EQ(at.m[7], 2.0f);
    EXPECT_EQ(at.m[11], 3.0f);
    // Halfway to the next key the scale lies between the two.
    const Matrix44 mid = At(0.5f);
    const float scale_x = std::sqrt(mid.m[0] * mid.m[0] + mid.m[4] * mid.m[4] + mid.m[8] * mid.m[8]);
    EXPECT_GT(scale_x, 1.0f);
    EXPECT_LT(scale_x, 2.0f);
}

TEST_F(TMTrackTest, KeysOfEqualTimeNeverMakeNaN)
{
    Read({{0.0f, Placement(0.0f, 0.0f)},
          {1.0f, Placement(30.0f, 4.0f)},
          {1.0f, Placement(60.0f, 8.0f)},
          {2.0f, Placement(90.0f, 12.0f)}});
    // From the shared time on the later key holds.
    ExpectNear(At(1.0f), Placement(60.0f, 8.0f), 1e-5f);
    for (float time = -0.5f; time <= 2.5f; time += 0.125f) {
        const Matrix44 m = At(time);
        Vec3 velocity, acceleration;
        ASSERT_EQ(m_track.GetVelocity(time, &velocity), 1);
        ASSERT_EQ(m_track.GetAcceleration(time, &acceleration), 1);
        for (float value : m.m)
            ASSERT_TRUE(std::isfinite(value)) << time;
        ASSERT_TRUE(std::isfinite(Length(velocity)) && std::isfinite(Length(acceleration))) << time;
        ASSERT_TRUE(std::isfinite(m_track.GetDistanceToNextStop(time, nullptr))) << time;
    }
    EXPECT_EQ(m_track.Linearize(), 1);
}

TEST_F(TMTrackTest, ValuesAsOneTextOrSixteenFloats)
{
    Read({{0.0f, Placement(0.0f, 1.5f, -2.0f, 0.25f)}});
    CNTuple::t_item one;
    CNTuple text_value(&one, 1);
    ASSERT_EQ(m_track.GetValue(0.0f, text_value), 1);
    const char* text = nullptr;
    ASSERT_EQ(text_value.GetString(0, &text), 1);
    EXPECT_STREQ(text, "1.000000,0.000000,0.000000,1.500000,0.000000,1.000000,0.000000,-2.000000,"
                       "0.000000,0.000000,1.000000,0.250000,0.000000,0.000000,0.000000,1.000000");
    // Values the text does not supply become 0.
    text_value.SetString(0, "1, 0, 0");
    ASSERT_EQ(m_track.SetKeyValue(0.0f, text_value), 1);
    EXPECT_EQ(m_track.GetKeys()[0].matrix.m[0], 1.0f);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(m_track.GetKeys()[0].matrix.m[i], 0.0f) << i;
    text_value.SetInt(0, 3);
    EXPECT_EQ(m_track.SetKeyValue(0.0f, text_value), 0);
    EXPECT_EQ(m_track.SetKeyValue(0.5f, text_value), 0);

    CNTuple::t_item items[16];
    CNTuple floats(items, 16);
    for (int i = 0; i < 16; ++i)
        floats.SetFloat(i, float(i));
    ASSERT_EQ(m_track.SetKeyValue(0.0f, floats), 1);
    floats.SetFloat(3, 99.0f);
    ASSERT_EQ(m_track.GetValue(0.0f, floats), 1);
    EXPECT_EQ(items[3].value.f, 3.0f);
    floats.SetInt(15, 1);
    ASSERT_EQ(m_track.SetKeyValue(0.0f, floats), 1);
    floats.SetString(15, "x");
    EXPECT_EQ(m_track.SetKeyValue(0.0f, floats), 0);
    CNTuple few(items, 5);
    EXPECT_EQ(m_track.GetValue(0.0f, few), 0);
    EXPECT_EQ(m_track.SetKeyValue(0.0f, few), 0);
}

TEST_F(TMTrackTest, LinearizeEvensTheSpeedOfSelectedRuns)
{
    Read({{0.0f, Placement(0.0f, 0.0f), 1}, {1.0f, Placement(0.0f, 5.0f), 1}, {10.0f, Placement(0.0f, 10.0f), 1}});
    ASSERT_EQ(m_track.Linearize(), 1);
    EXPECT_EQ(m_track.GetKeyTime(0), 0.0f);
    EXPECT_EQ(m_track.GetKeyTime(1), 5.0f);
    EXPECT_EQ(m_track.GetKeyTime(2), 10.0f);

    // A run of two selected keys (the third is not selected) is left alone.
    Read({{0.0f, Placement(0.0f, 0.0f), 1}, {1.0f, Placement(0.0f, 5.0f), 1}, {10.0f, Placement(0.0f, 10.0f), 0}});
    ASSERT_EQ(m_track.Linearize(), 1);
    EXPECT_EQ(m_track.GetKeyTime(1), 1.0f);
}

TEST_F(TMTrackTest, RecordRoundTripClearsSelections)
{
    Read({{0.0f, Placement(10.0f, 0.5f), 5}, {0.75f, Placement(20.0f, 1.0f), 0}, {2.0f, Placement(35.0f, 3.0f), 8}});
    m_track.SelectKeys(-1.0f, 5.0f, 1);
    for (int binary = 0; binary < 2; ++binary) {
        SCOPED_TRACE(binary ? "binarized" : "text");
        const std::string written = WriteTrack(m_track, binary);
        CAnimatableParamTM again;
        ASSERT_EQ(ReadTrack(again, written, binary), 1);
        EXPECT_EQ(again.GetFlags() & CAnimatableParamTM::TM_CURVES_BUILT, CAnimatableParamTM::TM_CURVES_BUILT);
        ASSERT_EQ(again.GetNumKeys(), 3);
        EXPECT_EQ(again.GetNumSelectedKeys(), 0);
        EXPECT_EQ(again.GetKeys()[0].flags, 4u);
        EXPECT_EQ(again.GetKeys()[2].flags, 8u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(again.GetKeyTime(k), m_track.GetKeyTime(k));
            ExpectNear(again.GetKeys()[size_t(k)].matrix, m_track.GetKeys()[size_t(k)].matrix, 1e-9f);
        }
        EXPECT_EQ(WriteTrack(again, binary), written);
    }
    // A wrong token leaves the keys read so far and the curves unbuilt.
    CAnimatableParamTM cut;
    EXPECT_EQ(ReadTrack(cut, "1 2 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 1 1 0"), 0);
    EXPECT_EQ(cut.GetNumKeys(), 1);
    EXPECT_EQ(cut.GetFlags() & CAnimatableParamTM::TM_CURVES_BUILT, 0);
    Matrix44 m;
    EXPECT_EQ(cut.GetMatrix(0.0f, &m), 1);

    std::unique_ptr<CAnimatableParam> copy(m_track.Clone());
    EXPECT_STREQ(copy->GetFactoryName(), "animatable_param_tm");
    EXPECT_EQ(copy->GetNumKeys(), 3);
}

}  // namespace
