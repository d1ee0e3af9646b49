// Camera descriptions: fields of view and roll, placement and the reported
// target, the view the client camera builds from them, the record with its
// older versions, the camera mesh, and the geometric helpers they rest on.
#include "cine_fixture.h"

#include "cinematics/camera/camera_info.h"
#include "cinematics/camera/camera_mesh.h"
#include "core/core_imports.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/math/look_at.h"
#include "foundation/platform_services.h"
#include "render/render_types.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/graph/scene.h"
#include "support/render/recording_rend_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace cine_test {
namespace {

void ExpectNearCam(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// SetUp swaps the process-wide platform services for the headless ones, whose m_shown list lets a
// test read back the messages a camera raises. Every test starts with its own camera on the
// world's scene.
class CameraInfoTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        m_camera = std::make_unique<CCameraInfo>(&m_world->Scene());
        // The previous services must be fetched before the swap, because TearDown has nothing else
        // to restore. m_services dies with the fixture, so a global pointer still aimed at it
        // would dangle in the next test.
        m_previous_services = &GetPlatformServices();
        SetPlatformServices(&m_services);
    }
    void TearDown() override
    {
        SetPlatformServices(m_previous_services);
        m_camera.reset();
        CineTest::TearDown();
    }
    // The written record of a fresh camera with its version and the extra numbers before "}".
    std::string RecordOf(int version, const std::string& extra)
    {
        CCameraInfo fresh(&m_world->Scene());
        std::string text = WriteRecord(fresh);
        // The first '3' in the text is taken to be the version number, so nothing written ahead of
        // it may contain that digit. For version 3 the replacement changes nothing, and the record
        // differs from a freshly written one only by what is inserted before the last brace.
        const size_t head = text.find('3');
        text.replace(head, 1, std::to_string(version));
        text.insert(text.rfind('}'), extra + "\n");
        return text;
    }

    std::unique_ptr<CCameraInfo> m_camera;
    CHeadlessPlatformServices m_services;
    IPlatformServices* m_previous_services = nullptr;
};

TEST_F(CameraInfoTest, DefaultsAndFieldOfViewFallback)
{
    EXPECT_EQ(m_camera->GetFovX(), 1.5707964f);
    EXPECT_EQ(m_camera->GetFovY(), 1.5707964f);
    EXPECT_EQ(m_camera->GetCameraRoll(), 0.0f);
    EXPECT_EQ(m_camera->GetSceneObjectType(), 6);
    m_camera->SetFovX(1.0f);
    // A vertical angle of zero means "same as the horizontal one": with 1.0 and 0.0 set, GetFovY
    // gives 1.0. GetAngles has to apply the same fallback, since the client reads the angles
    // through the interface.
    m_camera->SetFovY(0.0f);
    EXPECT_EQ(m_camera->GetFovY(), 1.0f);
    float horizontal = 0.0f, vertical = 0.0f;
    ICameraDesc* desc = QueryCoreIface<ICameraDesc>(m_camera.get());
    ASSERT_EQ(desc, static_cast<ICameraDesc*>(m_camera.get()));
    desc->GetAngles(&horizontal, &vertical);
    EXPECT_EQ(horizontal, 1.0f);
    EXPECT_EQ(vertical, 1.0f);
}

TEST_F(CameraInfoTest, PlacementReportsTargetTenUnitsAhead)
{
    // The look point is only 2 units away, yet the target read back lies 10 units ahead at (0, 0,
    // 10): a placement keeps the direction and drops the distance. Looking along +z without roll
    // gives the identity matrix, whose ones sit at indices 0, 5, 10 and 15.
    m_camera->SetPlacement(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 2.0f), 0.0f);
    const Matrix44& local = m_camera->GetLocalTM();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(local.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
    Vec3 position, target;
    // Starting from 1 shows that GetPlacement really writes the roll, since the expected value is
    // 0.
    float roll = 1.0f;
    m_camera->GetPlacement(&position, &target, &roll);
    ExpectNearCam(position, Vec3(0.0f, 0.0f, 0.0f));
    ExpectNearCam(target, Vec3(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(roll, 0.0f);

    // A rolled placement keeps the eye and the view axis, turns side and up, and the view built
    // from it is the look-at view with that roll.
    const Vec3 eye(1.0f, 2.0f, 3.0f), look(4.0f, 2.0f, 7.0f);
    // The direction is (3, 0, 4) with length 5, so the unit axis is (0.6, 0, 0.8). Ten units along
    // it from (1, 2, 3) give the expected target (7, 2, 11).
    m_camera->SetPlacement(eye, look, 0.5f);
    m_camera->GetPlacement(&position, &target, &roll);
    ExpectNearCam(position, eye);
    ExpectNearCam(target, Vec3(7.0f, 2.0f, 11.0f));
    EXPECT_EQ(roll, 0.5f);
    Vec3 eye_view, target_view;
    float roll_view = 0.0f;
    CGameSceneObjectIface* object = m_camera.get();
    EXPECT_EQ(object->GetObjectType(), 6);
    ASSERT_EQ(object->GetCameraView(&eye_view, &target_view, &roll_view), 1);
    ExpectNearCam(target_view, target);
    EXPECT_EQ(roll_view, 0.5f);
    // Without roll the side axis is level and its y is 0. Rolling by 0.5 about the view axis tilts
    // it to -sin(0.5), about -0.479, which also pins down the sense of the roll.
    EXPECT_NEAR(m_camera->GetWorldTM().GetAxisX().y, -std::sin(0.5f), 1e-5f);
    Matrix44 view, expected;
    m_camera->GetViewMatrix(&view);
    // The reported target stands in for the look point here. Both lie on the same ray from the
    // eye, so they must lead to the same view.
    BuildLookAtMatrix(eye, target, Vec3(0.0f, 1.0f, 0.0f), 0.5f, expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(view.m[i], expected.m[i], 1e-5f) << i;
}

TEST_F(CameraInfoTest, StraightDownLeavesZeroAxesAndAFiniteView)
{
    // The view direction is parallel to the vertical, so no side axis can be derived from the two,
    // and side and up stay zero. The target still comes out right: ten units down from (0, 10, 0)
    // is the origin.
    m_camera->SetPlacement(Vec3(0.0f, 10.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f), 0.0f);
    ExpectNearCam(m_camera->GetWorldTM().GetAxisX(), Vec3(0.0f, 0.0f, 0.0f));
    ExpectNearCam(m_camera->GetWorldTM().GetAxisY(), Vec3(0.0f, 0.0f, 0.0f));
    ExpectNearCam(m_camera->GetCameraTarget(), Vec3(0.0f, 0.0f, 0.0f));
    Matrix44 view;
    m_camera->GetViewMatrix(&view);
    // Normalising a zero-length axis would divide by zero and spread NaN through the matrix, so
    // each of the sixteen elements is checked.
    for (float value : view.m)
        EXPECT_TRUE(std::isfinite(value));
}

TEST_F(CameraInfoTest, RecordVersions)
{
    struct t_case {
        int version;
        const char* extra;
        int read;
        bool warned;
    };
    // Version 3 has no trailing numbers, version 2 takes four, and versions 1 and 0 take seven.
    // One number too many or too few makes the read fail. Version 0 is still attempted but raises
    // the warning, even when the read then fails for want of a seventh number.
    const t_case cases[] = {
        {3, "", 1, false},
        {2, "1 2.5 3 4", 1, false},
        {2, "1 2.5 3 4 5", 0, false},
        {1, "1 2 3 4 5 6 7", 1, false},
        {0, "1 2 3 4 5 6 7", 1, true},
        {0, "1 2 3 4 5 6", 0, true},
    };
    for (const t_case& c : cases) {
        // The shown messages pile up across the loop, so without this a warning from one case
        // would count for the next.
        m_services.m_shown.clear();
        CCameraInfo read(&m_world->Scene());
        EXPECT_EQ(ReadRecord(read, RecordOf(c.version, c.extra)), c.read) << c.version << " " << c.extra;
        EXPECT_EQ(!m_services.m_shown.empty(), c.warned) << c.version << " " << c.extra;
        if (c.warned) {
            EXPECT_EQ(m_services.m_shown.back(), "Unsupported camera info version ! Errors can occur.");
        }
    }
}

TEST_F(CameraInfoTest, RecordRoundTripsPlacementInBothForms)
{
    m_camera->SetName("cam_a");
    // The reported target is not the look point (1, 5, 9). The direction (0, 3, 6) stretched to
    // ten units gives about (1, 6.47, 11.94), which is why the copy is compared with the original
    // camera's target.
    m_camera->SetPlacement(Vec3(1.0f, 2.0f, 3.0f), Vec3(1.0f, 5.0f, 9.0f), 0.25f);
    for (int binary = 0; binary < 2; ++binary) {
        CCameraInfo read(&m_world->Scene());
        ASSERT_EQ(ReadRecord(read, WriteRecord(*m_camera, binary), binary), 1) << binary;
        EXPECT_STREQ(read.GetName(), "cam_a");
        ExpectNearCam(read.GetCameraPosition(), Vec3(1.0f, 2.0f, 3.0f));
        ExpectNearCam(read.GetCameraTarget(), m_camera->GetCameraTarget());
        EXPECT_EQ(read.GetCameraRoll(), 0.0f);  // not part of the record
    }
}

TEST_F(CameraInfoTest, MeshHasItsCountsAndBox)
{
    const uint16_t* indices = CameraMeshIndices();
    // The index list holds three entries per triangle, and an index at or beyond the vertex count
    // would make the draw read past the vertex array.
    for (int i = 0; i < 3 * kCameraMeshTriangleCount; ++i)
        EXPECT_LT(indices[i], kCameraMeshVertexCount);
    for (int i = 0; i < kCameraMeshVertexCount; ++i)
        EXPECT_NEAR(Vec3Length(CameraMeshVertices()[i].normal), 1.0f, 1e-5f) << i;
    Vec3 min, max;
    // The result is 0 although the box is filled in, so a caller cannot take 0 to mean that min
    // and max were left alone.
    EXPECT_EQ(m_camera->GetLocalBounds(&min, &max), 0);
    EXPECT_EQ(min.z, -3.92f);
    EXPECT_EQ(max.z, 3.92f);
    EXPECT_EQ(max.x, 3.0f);
}

TEST_F(CameraInfoTest, DrawsItsMeshUnderItsWorldMatrix)
{
    m_camera->SetPlacement(Vec3(1.0f, 2.0f, 3.0f), Vec3(1.0f, 7.0f, 3.0f), 0.5f);
    CRecordingRendDevice device;
    // Without a device the call reports 0. The later check for exactly one recorded draw therefore
    // counts the second call alone.
    EXPECT_EQ(m_camera->Draw(nullptr), 0);
    ASSERT_EQ(m_camera->Draw(&device), 1);
    ASSERT_EQ(device.m_draws.size(), 1u);
    const CRecordingRendDevice::t_draw& draw = device.m_draws[0];
    EXPECT_EQ(draw.call, "DrawIndexedPrimitiveUP");
    EXPECT_EQ(draw.kind, int(PRIMITIVE_TRIANGLELIST));
    EXPECT_EQ(draw.fvf, uint32_t(FVF_XYZ | FVF_NORMAL));
    EXPECT_EQ(draw.primitives, kCameraMeshTriangleCount);
    ASSERT_EQ(draw.vertex_bytes.size(), size_t(kCameraMeshVertexCount) * sizeof(t_camera_mesh_vertex));
    // The vertices must reach the device byte for byte as the mesh stores them. Placement is left
    // to the world matrix, which is compared exactly below, so moving the vertices as well would
    // place the mesh twice.
    EXPECT_EQ(std::memcmp(draw.vertex_bytes.data(), CameraMeshVertices(), draw.vertex_bytes.size()), 0);
    ASSERT_EQ(draw.indices.size(), size_t(3 * kCameraMeshTriangleCount));
    EXPECT_TRUE(std::equal(draw.indices.begin(), draw.indices.end(), CameraMeshIndices()));
    const Matrix44& world = m_camera->GetWorldTM();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(draw.world.m[i], world.m[i]) << i;
    EXPECT_NEAR(draw.world.GetTranslation().y, 2.0f, 1e-6f);
}

TEST(CameraHelpers, SegmentBoxMarginAndBasis)
{
    const Vec3 min(-1.0f, -1.0f, -1.0f), max(1.0f, 1.0f, 1.0f);
    // The box's top face is at y = 1. A segment passing 0.04 above it still counts as overlapping
    // and one 0.06 above does not, so the test is widened by a margin between those two values.
    EXPECT_EQ(SegmentOverlapsAABB(min, max, Vec3(-5.0f, 1.04f, 0.0f), Vec3(5.0f, 1.04f, 0.0f)), 1);
    EXPECT_EQ(SegmentOverlapsAABB(min, max, Vec3(-5.0f, 1.06f, 0.0f), Vec3(5.0f, 1.06f, 0.0f)), 0);

    // The nines mark outputs that have not been written. A direction parallel to up makes the call
    // return 0, and it must then leave both vectors as they were.
    Vec3 side(9.0f, 9.0f, 9.0f), up(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(CameraBasisFromDirection(Vec3(0.0f, -3.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), &side, &up), 0);
    ExpectNearCam(side, Vec3(9.0f, 9.0f, 9.0f));
    // The direction has length 5, yet side and up come out with unit length, so callers need not
    // normalise it first.
    EXPECT_EQ(CameraBasisFromDirection(Vec3(0.0f, 0.0f, 5.0f), Vec3(0.0f, 1.0f, 0.0f), &side, &up), 1);
    ExpectNearCam(side, Vec3(1.0f, 0.0f, 0.0f));
    ExpectNearCam(up, Vec3(0.0f, 1.0f, 0.0f));

    // A quarter turn about +z through (1, 0, 0) in AxisAngleMatrix's sense ((x, y) becomes
    // (x c + y s, y c - x s)) keeps the pivot and takes the origin to (1, 1, 0).
    Matrix44 rotation;
    // Relative to the pivot the origin is (-1, 0). With c = 0 and s = 1 it becomes (0, 1), and
    // adding the pivot back gives (1, 1, 0).
    MakeRotationAroundPivot(Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), 1.5707964f, rotation);
    ExpectNearCam(rotation.TransformPoint(Vec3(0.0f, 0.0f, 0.0f)), Vec3(1.0f, 1.0f, 0.0f));
    ExpectNearCam(rotation.TransformPoint(Vec3(1.0f, 0.0f, 0.0f)), Vec3(1.0f, 0.0f, 0.0f));
}

}  // namespace
}  // namespace cine_test
