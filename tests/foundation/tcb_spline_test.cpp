/*
 * Checks a spline through timed keys whose tangents are shaped by tension, continuity and bias.
 * Keys are added first, and Build turns them into segments that the queries then read, so a
 * changed key takes effect only with the next Build. The first and last keys only shape the
 * tangents: the curve runs from the second key to the last but one, and n keys give n - 3
 * segments. Beyond the curve itself, the tests cover finding a point by arc length and editing,
 * removing and copying keys.
 */
#include "foundation/tcbspline/tcb_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Keys at times 0, 1, 2, ... through the points, with one tension for all.
void AddKeys(CTCBSpline& spline, const std::vector<Vec3>& points, float tension = 0.0f)
{
    for (size_t i = 0; i < points.size(); ++i)
        spline.AddKey(static_cast<float>(i), points[i], tension, 0.0f, 0.0f, 0.0f, 0);
}

// Six points at times 0 to 5 give three segments over times 1 to 4. The spacing is uneven, so the
// segments differ in length and a mix-up between them shows.
const std::vector<Vec3> c_wave = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 1, 2}, {6, 0, 2}, {7, 2, 0}};

TEST(TCBSpline, FourKeysGiveOneSegmentThroughTheInnerKeys)
{
    CTCBSpline spline;
    Vec3 out;
    EXPECT_EQ(spline.Evaluate(1.0f, &out), 0);  // nothing built yet
    AddKeys(spline, {c_wave.begin(), c_wave.begin() + 3});
    // Three keys leave no pair of inner keys to join, so Build refuses until the fourth is there.
    EXPECT_EQ(spline.Build(), 0);
    spline.AddKey(3.0f, c_wave[3], 0, 0, 0, 0, 0);
    ASSERT_EQ(spline.Build(), 1);
    ASSERT_EQ(spline.GetSegmentCount(), 1);
    ASSERT_EQ(spline.Evaluate(1.0f, &out), 1);
    ExpectNear(out, c_wave[1]);
    spline.Evaluate(2.0f, &out);
    ExpectNear(out, c_wave[2]);
    // Outside the curve's times: its start and its end.
    spline.Evaluate(-5.0f, &out);
    ExpectNear(out, c_wave[1]);
    spline.Evaluate(9.0f, &out);
    ExpectNear(out, c_wave[2]);
    spline.Evaluate(0.5f, &out);
    ExpectNear(out, c_wave[1]);
}

TEST(TCBSpline, ZeroParametersGiveCatmullRomTangents)
{
    CTCBSpline spline;
    AddKeys(spline, c_wave);
    ASSERT_EQ(spline.Build(), 1);
    ASSERT_EQ(spline.GetSegmentCount(), 3);
    for (int k = 1; k <= 4; ++k) {
        Vec3 tangent;
        spline.EvaluateTangent(static_cast<float>(k), &tangent);
        // The tangent at a key is half the way from its left to its right neighbour: at key 1,
        // (3,3,1) minus (0,0,0), halved, is (1.5, 1.5, 0.5).
        ExpectNear(tangent, Vec3Scale(Vec3Sub(c_wave[k + 1], c_wave[k - 1]), 0.5f));
    }
    // Positions are continuous over the segment boundaries, queried in any order.
    for (float t : {2.0f, 1.5f, 3.999f, 2.5f, 1.0f, 4.0f, 2.0001f}) {
        Vec3 p, q;
        spline.Evaluate(t, &p);
        CTCBSpline fresh(spline);
        fresh.Build();  // forgets the last-found segment
        fresh.Evaluate(t, &q);
        ExpectNear(p, q);
    }
    Vec3 p;
    spline.Evaluate(2.0f, &p);
    ExpectNear(p, c_wave[2]);
    Vec3 second;
    ASSERT_EQ(spline.EvaluateSecond(2.5f, &second), 1);
}

TEST(TCBSpline, TensionOneEasesInAndOut)
{
    CTCBSpline spline;
    AddKeys(spline, c_wave, 1.0f);
    ASSERT_EQ(spline.Build(), 1);
    Vec3 tangent;
    // Full tension scales the tangents at the keys to zero. Time 1.999999 comes up to key 2 from
    // the left, where the incoming side must be still as well.
    for (float t : {1.0f, 1.999999f, 3.0f}) {
        spline.EvaluateTangent(t, &tangent);
        EXPECT_LT(Vec3Length(tangent), 1e-4f) << t;
    }
}

TEST(TCBSpline, FindSegmentReachesTheArcLength)
{
    // A straight, uniformly parameterised line: half the length is at u = 0.5.
    CTCBSpline line;
    // The two inner keys are 2 apart, and their tangents are also 2, as (2 - -2) / 2 and (4 - 0) /
    // 2, so the speed is constant. Length 1 of 2 therefore lies at u = 0.5.
    AddKeys(line, {{-2, 0, 0}, {0, 0, 0}, {2, 0, 0}, {4, 0, 0}});
    ASSERT_EQ(line.Build(), 1);
    EXPECT_NEAR(line.GetTotalLength(), 2.0f, 1e-4f);
    int segment = -1;
    const float u = line.FindSegment(1.0f, &segment);
    EXPECT_EQ(segment, 0);
    EXPECT_NEAR(line.SegmentArcLength(u, 0), 1.0f, 0.01f);
    EXPECT_NEAR(u, 0.5f, 0.01f);

    // A curve: every arc length is reached within the tolerance.
    CTCBSpline curve;
    AddKeys(curve, c_wave);
    ASSERT_EQ(curve.Build(), 1);
    const float total = curve.GetTotalLength();
    float previous = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // Segment i ends at key i + 2, and its arc length is measured from the start of the curve
        // at key 1. The values must rise up to the total at key 4.
        const float key_length = curve.GetKeyArcLength(i + 2);
        EXPECT_GT(key_length, previous);
        previous = key_length;
    }
    EXPECT_NEAR(curve.GetKeyArcLength(4), total, 1e-4f);
    EXPECT_EQ(curve.GetKeyArcLength(0), 0.0f);
    for (float s = 0.05f; s < total; s += total / 37.0f) {
        const float at = curve.FindSegment(s, &segment);
        // FindSegment gives a position within one segment, so the full lengths of the segments
        // before it are added to get back to the distance asked for.
        float reached = curve.SegmentArcLength(at, segment);
        for (int i = 0; i < segment; ++i)
            reached += curve.SegmentArcLength(1.0f, i);
        EXPECT_NEAR(reached, s, 0.01f) << s;
    }
    EXPECT_EQ(curve.FindSegment(0.0f, &segment), 0.0f);
    EXPECT_EQ(segment, 0);
    // A distance past the end is held at the end of the last segment, u = 1 in segment 2.
    EXPECT_EQ(curve.FindSegment(total + 5, &segment), 1.0f);
    EXPECT_EQ(segment, 2);
}

TEST(TCBSpline, EqualKeyTimesAreRefused)
{
    CTCBSpline spline;
    AddKeys(spline, c_wave);
    ASSERT_EQ(spline.Build(), 1);
    const float length = spline.GetTotalLength();
    CTCBSpline::t_key* key = spline.GetKeyNode(3);
    ASSERT_NE(key, nullptr);
    // The node is the spline's own key, not a copy, so this write changes what the next Build
    // sees.
    key->time = 2.0f;  // the same time as key 2
    // Keys 2 and 3 now span no time, and dividing by that span would spoil the curve. Build has to
    // notice this before it replaces the segments, as the old ones remain in use.
    EXPECT_EQ(spline.Build(), 0);
    EXPECT_EQ(spline.GetSegmentCount(), 3);  // the previous curve stays
    EXPECT_EQ(spline.GetTotalLength(), length);
    Vec3 p;
    spline.Evaluate(2.0f, &p);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST(TCBSpline, KeysAreEditedRemovedAndCopied)
{
    CTCBSpline spline;
    AddKeys(spline, c_wave);
    CTCBSpline::t_key front;
    front.time = -1.0f;
    front.extra_flags = 7;
    // Inserted at index 0, the new key moves the others up by one, so index 2 now holds the key
    // with time 1.
    spline.AddKey(front, 0);
    EXPECT_EQ(spline.GetKeyCount(), 7);
    EXPECT_EQ(spline.GetKeyNode(0)->extra_flags, 7);

    EXPECT_EQ(spline.SetTension(2, 0.5f), 1);
    EXPECT_EQ(spline.SetBias(2, -0.25f), 1);
    EXPECT_EQ(spline.SetContinuity(2, 0.125f), 1);
    EXPECT_EQ(spline.SetExtraValue(2, 9.0f), 1);
    EXPECT_EQ(spline.SetExtraFlags(2, 3), 1);
    EXPECT_EQ(spline.SetKeyPosition(2, Vec3(5, 5, 5)), 1);
    float time, tension, bias, continuity, extra;
    int32_t flags;
    Vec3 position;
    ASSERT_EQ(spline.GetKey(2, &time, &position, &tension, &bias, &continuity, &extra, &flags), 1);
    EXPECT_EQ(time, 1.0f);
    EXPECT_EQ(position.x, 5.0f);
    EXPECT_EQ(tension, 0.5f);
    EXPECT_EQ(bias, -0.25f);
    EXPECT_EQ(continuity, 0.125f);
    EXPECT_EQ(extra, 9.0f);
    EXPECT_EQ(flags, 3);
    // With seven keys the valid indices are 0 to 6. Setters and getters answer 0 outside that
    // range, GetKeyNode null.
    EXPECT_EQ(spline.GetKey(7, &time, &position, &tension, &bias, &continuity, &extra, &flags), 0);
    EXPECT_EQ(spline.SetTension(-1, 1.0f), 0);
    EXPECT_EQ(spline.GetKeyNode(7), nullptr);

    CTCBSpline copy(spline);
    ASSERT_EQ(spline.RemoveKey(3), 1);
    EXPECT_EQ(spline.GetKeyCount(), 6);
    for (int i = 0; i < 6; ++i) {
        spline.GetKey(i, &time, &position, &tension, &bias, &continuity, &extra, &flags);
        // Removing a key by index also renumbers the times: -1, 0, 1, 3, 4, 5 remain and become 0
        // to 5. Code that relies on its own key times must set them again afterwards.
        EXPECT_EQ(time, static_cast<float>(i));
    }
    EXPECT_EQ(copy.GetKeyCount(), 7);
    // Removal by pointer succeeds only for a key in the spline's own list. The copy has its own
    // keys, so it keeps all seven and refuses a node of the original.
    EXPECT_EQ(copy.RemoveKey(spline.GetKeyNode(0)), 0);  // not a key of the copy
    EXPECT_EQ(spline.RemoveKey(spline.GetKeyNode(0)), 1);
    spline.ClearKeys();
    EXPECT_EQ(spline.GetKeyCount(), 0);
}

}  // namespace
