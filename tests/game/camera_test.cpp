/*
 * Checks the camera and the controller base class through their public calls. The camera tests
 * build a view with SetLookAt or SetPosition, then read back the eye, direction, matrices and
 * frustum planes. The record tests write a camera into a memory stream and read those bytes into a
 * fresh one, in binary and in text form. The controller tests drive a small subclass that copies
 * its target and fields of view into a camera. Controllers register under their name, and a second
 * one under a live name ends the process, so each test uses names of its own.
 */
#include "game/camera/camera.h"
#include "game/camera/camera_controller.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Allows an absolute error of 1e-4 on each component. A mismatch does not stop the calling test,
// and it is reported at the lines in here rather than at the caller.
void ExpectVec(const Vec3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST(Camera, NewCameraLooksDownZAtTheOrigin)
{
    CCamera camera;
    ExpectVec(camera.GetPosition(), 0, 0, 0);
    ExpectVec(camera.GetDirection(), 0, 0, 1);
    EXPECT_FLOAT_EQ(camera.GetFovX(), 45.0f);
    // The vertical angle of a new camera is three quarters of the horizontal one: 45 * 0.75 =
    // 33.75.
    EXPECT_FLOAT_EQ(camera.GetFovY(), 33.75f);
    EXPECT_FLOAT_EQ(camera.GetRoll(), 0.0f);
    EXPECT_TRUE(camera.IsValid());
}

TEST(Camera, LookAtPositionsAndInvertsTheView)
{
    CCamera camera;
    // The second argument is a point to look at, not a direction. It lies 10 units ahead on z, so
    // the normalised direction is (0, 0, 1) and the point 2 units ahead is (1, 2, 5).
    camera.SetLookAt(Vec3(1, 2, 3), Vec3(1, 2, 13), 0.0f, nullptr);
    ExpectVec(camera.GetPosition(), 1, 2, 3);
    ExpectVec(camera.GetDirectionNormRef(), 0, 0, 1);
    ExpectVec(camera.GetPointAhead(2.0f), 1, 2, 5);
    // The inverse takes view space back to the world: the view origin is the eye.
    ExpectVec(camera.GetInvViewMatrix().GetTranslation(), 1, 2, 3);
    Matrix44 product;
    Matrix44Multiply(camera.GetViewMatrix(), camera.GetInvViewMatrix(), product);
    // Indices 0, 5, 10 and 15 are the diagonal of the 4x4 matrix, so the product has to be the
    // identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f);

    // Looking straight along the up vector falls back to (0, 0, 1) as up.
    camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 5, 0), 0.0f, nullptr);
    EXPECT_TRUE(camera.IsValid());
    ExpectVec(camera.GetDirection(), 0, 1, 0);

    // A roll keeps the eye and the direction and turns the up axis.
    camera.SetLookAt(Vec3(4, 0, 0), Vec3(4, 0, 10), 3.1415927f / 2, nullptr);
    ExpectVec(camera.GetPosition(), 4, 0, 0);
    ExpectVec(camera.GetDirection(), 0, 0, 1);
    Vec3 r, u, f;
    camera.GetAxes(r, u, f);
    // A quarter turn lays the up axis along x. The absolute value leaves the sign open, so the
    // test does not fix which way a positive roll turns.
    EXPECT_NEAR(std::fabs(u.x), 1.0f, 1e-4f);
    // Moving the eye keeps direction and roll.
    camera.SetPosition(Vec3(0, 1, 0));
    ExpectVec(camera.GetPosition(), 0, 1, 0);
    ExpectVec(camera.GetDirection(), 0, 0, 1);
    EXPECT_FLOAT_EQ(camera.GetRoll(), 3.1415927f / 2);

    CCamera copy;
    copy.CopyFrom(camera);
    ExpectVec(copy.GetPosition(), 0, 1, 0);
    EXPECT_FLOAT_EQ(copy.GetRoll(), camera.GetRoll());
}

TEST(Camera, FrustumPlanesCacheByDistancesAndDropNegativeOnes)
{
    CCamera camera;
    // With 90 degrees both ways the half width of the frustum equals the depth. At z = 10 the
    // sides stand at x = -10 and 10, so x = 9 is inside and x = 11 is outside.
    camera.SetFovX(90.0f);
    camera.SetFovY(90.0f);
    float planes[6][4];
    // An ASSERT, because the array starts uninitialised and the checks below read all six rows.
    ASSERT_EQ(camera.GetFrustumPlanes(1.0f, 100.0f, planes), 6);
    // Each row holds a plane as a, b, c, d with its normal pointing into the frustum. A point is
    // rejected only on a negative value, so one lying exactly on a plane counts as inside. The
    // array is captured by reference, so later calls test the planes fetched last.
    auto inside = [&](const Vec3& p, int count) {
        for (int i = 0; i < count; ++i)
            if (planes[i][0] * p.x + planes[i][1] * p.y + planes[i][2] * p.z + planes[i][3] < 0)
                return false;
        return true;
    };
    EXPECT_TRUE(inside(Vec3(0, 0, 50), 6));
    EXPECT_TRUE(inside(Vec3(9, -9, 10), 6));
    EXPECT_FALSE(inside(Vec3(11, 0, 10), 6));
    EXPECT_FALSE(inside(Vec3(0, 0, 0.5f), 6));
    EXPECT_FALSE(inside(Vec3(0, 0, 101), 6));
    // Same far, other near: recomputed.
    ASSERT_EQ(camera.GetFrustumPlanes(20.0f, 100.0f, planes), 6);
    // z = 10 lies beyond the earlier near distance of 1 but before the new one of 20. Planes kept
    // from the first call would let it pass.
    EXPECT_FALSE(inside(Vec3(0, 0, 10), 6));
    // Without a near plane the far plane comes fifth.
    ASSERT_EQ(camera.GetFrustumPlanes(-1.0f, 100.0f, planes), 5);
    // The row (0, 0, -1, 100) gives 100 - z, which turns negative beyond z = 100.
    EXPECT_NEAR(planes[4][2], -1.0f, 1e-5f);
    EXPECT_NEAR(planes[4][3], 100.0f, 1e-3f);

    Vec3 corners[8];
    camera.GetFrustumCorners(corners, 1.0f, 10.0f);
    // Corner 0 is on the near plane at depth 1 and corner 6 is diagonally opposite on the far
    // plane at depth 10. Callers that index the corners depend on this order.
    ExpectVec(corners[0], -1, -1, 1);
    ExpectVec(corners[6], 10, 10, 10);
    Vec3 lo, hi;
    camera.GetFrustumBox(lo, hi, 10.0f);
    // Only a far distance is passed, so the box reaches back to the eye and its lowest z is 0.
    ExpectVec(lo, -10, -10, 0);
    ExpectVec(hi, 10, 10, 10);
}

// Reads the bytes as a binarized token stream into the camera → Read's answer.
int ReadCamera(CCamera& camera, const uint8_t* bytes, size_t length)
{
    CSourceMem source;
    source.SetData(reinterpret_cast<const char*>(bytes), length);
    CIStream in;
    // -1 keeps a stream that did not open apart from Read's own 0, so the broken-record checks
    // cannot pass for the wrong reason.
    if (!in.OpenSource("camera", &source, &g_BinLexer, 1))
        return -1;
    return camera.Read(&in);
}

TEST(Camera, RecordsReadBackAndABrokenRecordLeavesTheView)
{
    CCamera written;
    written.SetLookAt(Vec3(1.0f, 2.0f, 3.0f), Vec3(4.0f, 2.0f, 7.0f), 0.25f, nullptr);
    written.SetFovX(60.0f);
    written.SetFovY(40.0f);
    COStreamMem out;
    // Mode 1 with the binary lexer has to match what ReadCamera opens the stream with. The text
    // test pairs mode 0 with the text lexer.
    out.SetMode(1, &g_BinLexer);
    ASSERT_EQ(written.Write(&out), 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);

    CCamera read;
    ASSERT_EQ(ReadCamera(read, bytes, length), 1);
    const Vec3 position = read.GetPosition(), direction = read.GetDirection();
    const Vec3 want_position = written.GetPosition(), want_direction = written.GetDirection();
    EXPECT_NEAR(Vec3Length(Vec3Sub(position, want_position)), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3Length(Vec3Sub(direction, want_direction)), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(read.GetFovX(), 60.0f);
    EXPECT_FLOAT_EQ(read.GetFovY(), 40.0f);
    EXPECT_FLOAT_EQ(read.GetRoll(), 0.25f);

    // Cut before the roll: the view stays, the fields of view read so far are taken.
    CCamera cut;
    const Vec3 before = cut.GetPosition();
    EXPECT_EQ(ReadCamera(cut, bytes, length - 5), 0);
    EXPECT_FLOAT_EQ(cut.GetPosition().x, before.x);
    // The written 60 differs from the 45 of a new camera, which shows that the value came from the
    // cut record.
    EXPECT_FLOAT_EQ(cut.GetFovX(), 60.0f);
    // A record that does not start with an INTEGER is refused at once.
    EXPECT_EQ(ReadCamera(cut, bytes + 1, length - 1), 0);
}

TEST(Camera, ARecordInTheTextFormReadsBack)
{
    CCamera written;
    written.SetLookAt(Vec3(1.0f, 2.0f, 3.0f), Vec3(4.0f, 2.0f, 7.0f), 0.25f, nullptr);
    written.SetFovX(60.0f);
    COStreamMem out;
    out.SetMode(0, nullptr);
    ASSERT_EQ(written.Write(&out), 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);

    CSourceMem source;
    source.SetData(reinterpret_cast<const char*>(bytes), length);
    CIStream in;
    ASSERT_EQ(in.OpenSource("camera", &source, &g_TextLexer, 0), 1);
    CCamera read;
    ASSERT_EQ(read.Read(&in), 1);
    EXPECT_NEAR(Vec3Length(Vec3Sub(read.GetPosition(), written.GetPosition())), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3Length(Vec3Sub(read.GetDirection(), written.GetDirection())), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(read.GetFovX(), 60.0f);
    EXPECT_FLOAT_EQ(read.GetRoll(), 0.25f);
}

TEST(Camera, FarPositionsAndNaNAreInvalid)
{
    CCamera camera;
    camera.SetPosition(Vec3(0, 100000.0f, 0));
    EXPECT_FALSE(camera.IsValid());
    Matrix44 view;
    // The identity replaces the far position set above, so the NaN is the only thing left that can
    // make the view invalid. NaN compares false with every number, so a plain "greater than the
    // limit" test would miss it.
    view.SetIdentity();
    view.m[5] = std::numeric_limits<float>::quiet_NaN();
    camera.SetViewMatrix(view);
    EXPECT_FALSE(camera.IsValid());
}

// A controller counting resets that places the camera at its target while the target lives.
class CTestController : public CCameraController {
public:
    using CCameraController::CCameraController;
    void Reset() override { ++resets; }
    void UpdateCamera(float, CCamera* camera) override
    {
        if (!target)
            return;  // a stale target leaves the camera alone
        // The point looked at is one unit further along z than the eye, so the direction is (0, 0,
        // 1) wherever the target is.
        camera->SetLookAt(*target, Vec3(target->x, target->y, target->z + 1), 0.0f, nullptr);
        ApplyFov(camera, GetFovX(), GetFovY());
    }
    int resets = 0;
    // Not owned. The target must outlive the updates, or be set back to null first.
    const Vec3* target = nullptr;
};

TEST(CameraController, SetActiveResetsOnChangeOnlyAndTheNameMapFindsIt)
{
    CTestController controller("test_ctrl#1", nullptr);
    EXPECT_EQ(CCameraController::Find("test_ctrl#1"), &controller);
    EXPECT_STREQ(controller.GetName(), "test_ctrl#1");
    // A new controller is already inactive, so this call succeeds without a reset. Of the two
    // activations that follow only the first is a change, and the later deactivation brings the
    // count to 2.
    EXPECT_EQ(controller.SetActive(0), 1);
    EXPECT_EQ(controller.resets, 0);
    controller.SetActive(1);
    controller.SetActive(1);
    EXPECT_EQ(controller.resets, 1);
    controller.SetActive(0);
    EXPECT_EQ(controller.resets, 2);
    EXPECT_EQ(controller.IsInputEnabled(), 1);
}

TEST(CameraController, FieldsOfViewAtOrBelowZeroAndStaleTargetsLeaveTheCamera)
{
    CTestController controller("test_ctrl#2", nullptr);
    CCamera camera;
    const Vec3 target(1, 2, 3);
    controller.target = &target;
    controller.UpdateCamera(0.0f, &camera);  // initial -1: not handed on
    EXPECT_FLOAT_EQ(camera.GetFovX(), 45.0f);
    controller.SetFovX(0.0f);
    controller.SetFovY(60.0f);
    controller.UpdateCamera(0.0f, &camera);
    // The angles are filtered separately: 0 for x is dropped while 60 for y is taken in the same
    // call.
    EXPECT_FLOAT_EQ(camera.GetFovX(), 45.0f);
    EXPECT_FLOAT_EQ(camera.GetFovY(), 60.0f);
    controller.target = nullptr;
    camera.SetPosition(Vec3(7, 7, 7));
    controller.UpdateCamera(1.0f, &camera);
    ExpectVec(camera.GetPosition(), 7, 7, 7);
}

TEST(CameraControllerDeathTest, DuplicateNamesAndUnimplementedOperationsAssert)
{
    // The threadsafe style runs the test program again for the child process instead of continuing
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so neither the exit nor the registered names reach
    // the other tests. The pattern is matched against stderr and includes a line number, so moving
    // the assertion in the controller's source means updating it here.
    EXPECT_EXIT(
        {
            CTestController first("dup#1", nullptr);
            CTestController second("dup#1", nullptr);
        },
        ::testing::ExitedWithCode(255), "camera_controller\" condition on line 63");
    // The name is free in this child, so the constructor passes and the call itself is what has to
    // end the process with 255.
    EXPECT_EXIT(
        {
            CTestController controller("unimpl#1", nullptr);
            controller.Unimplemented1(nullptr, nullptr, nullptr, nullptr);
        },
        ::testing::ExitedWithCode(255), "line 268");
}

}  // namespace
