// Trajectories: the record with its curve range, the refusal of short
// curves, world and local space, key editing and renumbering, the answers of
// a trajectory that is not built, the bounds, and the point at a length against the point at a
// parameter on a bent path.
#include "cine_fixture.h"

#include "cinematics/trajectory/trajectory.h"
#include "foundation/math/matrix44.h"

#include <gmock/gmock.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace cine_test {
namespace {

using testing::HasSubstr;

// Compares each component on its own, so a tolerance of 1e-4 allows that much error per axis. With
// tolerance 0 the components must be equal. A miss records a failure and the test goes on.
void ExpectNearPath(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class TrajectoryTest : public CineTest {
protected:
    // The trajectory is bound to the fixture's scene. Tests hold the result in a local, so it is
    // destroyed before the fixture is torn down.
    std::unique_ptr<CTrajectory> Make() { return std::make_unique<CTrajectory>(&m_world->Scene()); }
    // The record of a fresh trajectory named "path" with the keys (x positions 0, 10, 20, ...,
    // y = index, z 0; tension 0.1, bias 0.2, continuity 0.3, user parameter = index) and user value.
    std::string RecordWithKeys(int count, int user_value = 7)
    {
        // An empty trajectory supplies the record's header, so only the key block has to be
        // spelled out here.
        CTrajectory fresh(&m_world->Scene());
        fresh.SetName("path");
        std::string text = WriteRecord(fresh);
        std::ostringstream keys;
        keys << count << "\n" << user_value << "\n";
        for (int i = 0; i < count; ++i)
            keys << 10 * i << " " << i << " 0 0.1 0.2 0.3 " << i << "\n";
        // The empty record ends with key count 0, user value 0 and the closing brace. That tail is
        // swapped for the new count, value and key rows; for i = 2 the row is "20 2 0 0.1 0.2 0.3
        // 2". If the writer's tail changes, the search fails and replace() then throws
        // out_of_range.
        const size_t tail = text.rfind("0\n0\n}");
        EXPECT_NE(tail, std::string::npos);
        text.replace(tail, std::string::npos, keys.str() + "}\n");
        return text;
    }
    // Only the position is filled in. Callers that need a certain order along the path set the
    // time themselves.
    static CTrajectory::t_key_record Key(const Vec3& position)
    {
        CTrajectory::t_key_record key;
        key.position = position;
        return key;
    }
};

// The first and last keys only shape the curve. Reading numbers the keys from time -1, so
// parameter 0 falls on key 1 at (10, 1, 0) and parameter 2 on key 3 at (30, 3, 0).
TEST_F(TrajectoryTest, FiveKeysRunOverZeroToTwo)
{
    auto path = Make();
    ASSERT_EQ(ReadRecord(*path, RecordWithKeys(5)), 1);
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(path->IsBuilt(), 1);
    EXPECT_EQ(path->GetUserValue(), 7);
    Vec3 point;
    ASSERT_EQ(path->PointAtParam(0.0f, &point, CTrajectory::POINT_POSITION), 1);
    ExpectNearPath(point, Vec3(10.0f, 1.0f, 0.0f));
    ASSERT_EQ(path->PointAtParam(2.0f, &point, CTrajectory::POINT_POSITION), 1);
    ExpectNearPath(point, Vec3(30.0f, 3.0f, 0.0f));
    // A point kind of 2 is refused with result 0 and an error naming the method.
    EXPECT_EQ(path->PointAtParam(1.0f, &point, 2), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("CTrajectory::PointAtParam"));

    // By length: the start and the end of the curve, a direction along +x.
    const float total = path->GetTotalLength();
    // The straight line from (10, 1) to (30, 3) is already sqrt(400 + 4) = 20.1 long, so any curve
    // between them exceeds 20.
    EXPECT_GT(total, 20.0f);
    ASSERT_EQ(path->PointAtLength(total, &point, CTrajectory::POINT_POSITION), 1);
    ExpectNearPath(point, Vec3(30.0f, 3.0f, 0.0f));
    ASSERT_EQ(path->PointAtLength(0.5f * total, &point, CTrajectory::POINT_DIRECTION), 1);
    EXPECT_GT(point.x, 0.0f);
    // Key 3 is the last key on the curve, so its length is the total. Key 4 lies beyond the end.
    EXPECT_NEAR(path->GetLengthAtKey(3), total, 1e-3f);
}

TEST_F(TrajectoryTest, OnABentPathTheLengthAndTheParameterFindTheSamePoints)
{
    // An L in the x-z plane: along +x, then a right angle to +z, then along +x again.
    const Vec3 points[] = {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(20, 0, 0), Vec3(20, 0, 10), Vec3(20, 0, 20),
                           Vec3(30, 0, 20)};
    // The six-key record is reused for its header. Everything from the count and user value on is
    // replaced by rows for the bent path, with tension, bias, continuity and user parameter 0.
    std::string text = RecordWithKeys(6);
    std::ostringstream keys;
    keys << "6\n7\n";
    for (const Vec3& p : points)
        keys << p.x << " " << p.y << " " << p.z << " 0 0 0 0\n";
    text.replace(text.rfind("6\n7\n"), std::string::npos, keys.str() + "}\n");
    auto path = Make();
    ASSERT_EQ(ReadRecord(*path, text), 1);
    ASSERT_EQ(path->IsBuilt(), 1) << TakeErrors();
    // The arc length up to each parameter, measured along the curve by parameter in fine chords.
    constexpr int kChords = 4000;
    // Six keys give parameters 0 to 3, which run from key 1 to key 4.
    const float last = 3.0f;
    std::vector<float> length_at(kChords + 1, 0.0f);
    Vec3 previous;
    ASSERT_EQ(path->PointAtParam(0.0f, &previous, CTrajectory::POINT_POSITION), 1);
    for (int i = 1; i <= kChords; ++i) {
        Vec3 point;
        ASSERT_EQ(path->PointAtParam(last * float(i) / kChords, &point, CTrajectory::POINT_POSITION), 1);
        length_at[size_t(i)] = length_at[size_t(i - 1)] + Vec3Length(Vec3Sub(point, previous));
        previous = point;
    }
    EXPECT_NEAR(path->GetTotalLength(), length_at.back(), 0.01f * length_at.back());
    // Key k sits at parameter k - 1, a third of the table per key: key 2 reads entry 1333, key 3
    // entry 2666 and key 4 entry 4000. The division rounds down, which costs less than one chord.
    for (int key = 1; key <= 4; ++key)
        EXPECT_NEAR(path->GetLengthAtKey(key), length_at[size_t((key - 1) * kChords / 3)], 0.05f) << key;
    // Each parameter is turned into its table index, with 0.5 added to round to the nearest: 1.5 /
    // 3 * 4000 gives entry 2000. The length stored there must lead PointAtLength back to the point
    // PointAtParam gives.
    for (float u : {0.3f, 0.5f, 1.25f, 1.5f, 1.8f, 2.6f}) {
        Vec3 by_param, by_length;
        ASSERT_EQ(path->PointAtParam(u, &by_param, CTrajectory::POINT_POSITION), 1);
        ASSERT_EQ(path->PointAtLength(length_at[size_t(u / last * kChords + 0.5f)], &by_length,
                                      CTrajectory::POINT_POSITION),
                  1);
        ExpectNearPath(by_length, by_param, 0.05f);
    }
}

// With three keys the range from key 1 to the last but one key shrinks to a single point. Reading
// still succeeds and keeps the keys, but an error is reported and the curve stays unbuilt.
TEST_F(TrajectoryTest, ThreeKeysAreRefusedWithTheDefaultCube)
{
    auto path = Make();
    ASSERT_EQ(ReadRecord(*path, RecordWithKeys(3)), 1);
    EXPECT_THAT(TakeErrors(), HasSubstr("Invalid trajectory \"path\""));
    EXPECT_EQ(path->GetKeyCount(), 3);
    EXPECT_EQ(path->IsBuilt(), 0);
    Vec3 min, max, position, first, second;
    // Result 0 does not mean the outputs are untouched: they receive a cube of half size 0.5 about
    // the origin.
    EXPECT_EQ(path->GetLocalBounds(&min, &max), 0);
    ExpectNearPath(min, Vec3(-0.5f, -0.5f, -0.5f));
    ExpectNearPath(max, Vec3(0.5f, 0.5f, 0.5f));
    // Not built: the first key's world position, zero derivatives and lengths.
    ASSERT_EQ(path->FrameAtLength(5.0f, &position, &first, &second), 1);
    ExpectNearPath(position, Vec3(0.0f, 0.0f, 0.0f));
    ExpectNearPath(first, Vec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(path->GetLengthAtKey(1), 0.0f);
    EXPECT_EQ(path->GetTotalLength(), 0.0f);
}

TEST_F(TrajectoryTest, BrokenRecordsAreSyntaxErrors)
{
    const std::string good = RecordWithKeys(4);
    // The cut leaves the last key with its x only. The second case changes the count line from 4
    // to -4, and the third puts a quoted text in place of the last key's continuity.
    const std::string cases[] = {
        good.substr(0, good.rfind("3 0 0.1")),                       // cut inside the keys
        std::string(good).replace(good.rfind("\n4\n") + 1, 1, "-4"),  // negative count
        std::string(good).replace(good.rfind("0.3"), 3, "\"x\""),     // a text for a number
    };
    // Each case reads into a new trajectory, so no keys or state from one broken record can affect
    // the next.
    for (const std::string& bytes : cases) {
        auto path = Make();
        EXPECT_EQ(ReadRecord(*path, bytes), 0) << bytes;
        EXPECT_THAT(TakeErrors(), HasSubstr("CTrajectory::Init: syntax error"));
    }
}

// Key positions are stored in local space and answered in world space, so a move needs no rebuild.
// Key 1 at local (10, 1, 0) is answered as (10, 101, 0) after a shift of 100 in y.
TEST_F(TrajectoryTest, MovingTheObjectMovesEveryPoint)
{
    auto path = Make();
    ASSERT_EQ(ReadRecord(*path, RecordWithKeys(5)), 1);
    Matrix44 moved;
    moved.SetIdentity();
    moved.SetTranslation(Vec3(0.0f, 100.0f, 0.0f));
    path->SetLocalTransformUpdateLinks(moved, 1);
    Vec3 point;
    path->PointAtParam(0.0f, &point, CTrajectory::POINT_POSITION);
    ExpectNearPath(point, Vec3(10.0f, 101.0f, 0.0f));
    CTrajectory::t_key_record key;
    ASSERT_EQ(path->GetKey(4, &key), 1);
    ExpectNearPath(key.position, Vec3(40.0f, 104.0f, 0.0f));
    // A key given in world space lands there whatever the transform.
    ASSERT_EQ(path->SetKeyPosition(2, Vec3(5.0f, 6.0f, 7.0f)), 1);
    ASSERT_EQ(path->GetKey(2, &key), 1);
    ExpectNearPath(key.position, Vec3(5.0f, 6.0f, 7.0f));
    // The node holds the local value: world y 6 under a shift of 100 is stored as -94.
    EXPECT_EQ(path->GetKeyNode(2)->position.y, 6.0f - 100.0f);
}

TEST_F(TrajectoryTest, EditingKeys)
{
    auto path = Make();
    // The first key places the object: its local position is the origin.
    path->AddKey(Key(Vec3(5.0f, 0.0f, 5.0f)), 1);
    ExpectNearPath(path->GetWorldTM().GetTranslation(), Vec3(5.0f, 0.0f, 5.0f));
    ExpectNearPath(path->GetKeyNode(0)->position, Vec3(0.0f, 0.0f, 0.0f));
    for (int i = 1; i < 5; ++i) {
        CTrajectory::t_key_record key = Key(Vec3(5.0f + 10.0f * float(i), 0.0f, 5.0f));
        key.time = float(i);
        path->AddKey(key, 1);
    }
    CTrajectory::t_key_record front = Key(Vec3(-5.0f, 0.0f, 5.0f));
    front.time = -1.0f;
    path->AddKey(front, 0);
    EXPECT_EQ(path->GetKeyCount(), 6);
    // World x -5 minus the object's x 5 gives -10. The object stays where the first key placed it,
    // even though another key now comes before that one.
    EXPECT_EQ(path->GetKeyNode(0)->position.x, -10.0f);
    EXPECT_EQ(path->Build(), 1);

    // Read-modify-write keeps every parameter.
    ASSERT_EQ(path->SetKeyTension(1, 0.1f) && path->SetKeyContinuity(1, 0.2f) && path->SetKeyBias(1, 0.3f) &&
                  path->SetKeyUserParam(1, 4.0f) && path->SetKeyFlag(1, 9),
              1);
    CTrajectory::t_key_record key;
    ASSERT_EQ(path->GetKey(1, &key), 1);
    ASSERT_EQ(path->SetKey(1, key), 1);
    EXPECT_EQ(path->GetKeyTension(1), 0.1f);
    EXPECT_EQ(path->GetKeyContinuity(1), 0.2f);
    EXPECT_EQ(path->GetKeyBias(1), 0.3f);
    EXPECT_EQ(path->GetKeyUserParam(1), 4.0f);
    EXPECT_EQ(path->GetKeyNode(1)->extra_flags, 9);
    // Six keys have indices 0 to 5, so an index equal to the count is refused.
    EXPECT_EQ(path->GetKey(6, &key), 0);

    // Removing renumbers the times 0, 1, 2, ...: the rebuilt curve starts at parameter 1.
    ASSERT_EQ(path->RemoveKey(0), 1);
    for (int i = 0; i < path->GetKeyCount(); ++i)
        EXPECT_EQ(path->GetKeyNode(i)->time, float(i));
    // Dropping the node at x 45 leaves keys at x 5, 15, 25 and 35 with times 0 to 3. The curve
    // starts at the second key, time 1, which is why the point below is (15, 0, 5).
    ASSERT_EQ(path->RemoveKeyNode(path->GetKeyNode(4)), 1);
    EXPECT_EQ(path->Build(), 1);
    Vec3 point;
    path->PointAtParam(1.0f, &point, CTrajectory::POINT_POSITION);
    ExpectNearPath(point, Vec3(15.0f, 0.0f, 5.0f));
}

TEST_F(TrajectoryTest, RoundTripAndCopies)
{
    auto path = Make();
    ASSERT_EQ(ReadRecord(*path, RecordWithKeys(6, -3)), 1);
    // Set so that the check below can show that the record does not carry the extra flags: they
    // read back as 0.
    path->SetKeyFlag(2, 5);
    for (int binary = 0; binary < 2; ++binary) {
        auto read = Make();
        ASSERT_EQ(ReadRecord(*read, WriteRecord(*path, binary), binary), 1) << binary;
        EXPECT_EQ(read->GetUserValue(), -3);
        ASSERT_EQ(read->GetKeyCount(), 6);
        for (int i = 0; i < 6; ++i) {
            const CTCBSpline::t_key& a = *path->GetKeyNode(i);
            const CTCBSpline::t_key& b = *read->GetKeyNode(i);
            ExpectNearPath(b.position, a.position, 0.0f);
            EXPECT_EQ(b.tension, 0.1f);
            EXPECT_EQ(b.bias, 0.2f);
            EXPECT_EQ(b.continuity, 0.3f);
            EXPECT_EQ(b.extra_value, float(i));
            // Reading numbers the times itself, from -1 for the first key, so that key 1 is at
            // parameter 0.
            EXPECT_EQ(b.time, float(i - 1));
            EXPECT_EQ(b.extra_flags, 0);
        }
    }
    // The caller owns the clone. It arrives built with its keys and user value, but without the
    // name.
    std::unique_ptr<CSceneObject> clone(path->Clone(nullptr));
    auto* copy = dynamic_cast<CTrajectory*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKeyCount(), 6);
    EXPECT_EQ(copy->IsBuilt(), 1);
    EXPECT_EQ(copy->GetUserValue(), -3);
    EXPECT_EQ(copy->GetName() == nullptr || *copy->GetName() == 0, true);
}

TEST_F(TrajectoryTest, BoundsCoverTheCurveAndAreCached)
{
    auto path = Make();
    ASSERT_EQ(ReadRecord(*path, RecordWithKeys(5)), 1);
    Vec3 min, max;
    // Result 1 means the box was computed anew, and 0 that the stored one was returned. It is the
    // curve from (10, 1, 0) to (30, 3, 0) widened by 0.5 on each side.
    EXPECT_EQ(path->GetLocalBounds(&min, &max), 1);
    ExpectNearPath(min, Vec3(9.5f, 0.5f, -0.5f), 0.2f);
    ExpectNearPath(max, Vec3(30.5f, 3.5f, 0.5f), 0.2f);
    EXPECT_EQ(path->GetLocalBounds(&min, &max), 0);
    // A user parameter does not alter the shape, so the stored box stays valid. Moving a key and
    // rebuilding does discard it.
    path->SetKeyUserParam(1, 2.0f);
    EXPECT_EQ(path->GetLocalBounds(&min, &max), 0);
    path->SetKeyPosition(2, Vec3(20.0f, 50.0f, 0.0f));
    path->Build();
    EXPECT_EQ(path->GetLocalBounds(&min, &max), 1);
    EXPECT_GT(max.y, 40.0f);
}

}  // namespace
}  // namespace cine_test
