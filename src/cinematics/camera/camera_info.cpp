/*
 * Treats a scene object's transform as a camera placement, with the roll kept beside it as a
 * separate number. SetPlacement turns eye, target and roll into the local matrix through
 * CameraPlacementMatrix; GetPlacement goes the other way, taking the eye and a made-up target from
 * the world matrix. The view matrix, GetCameraView and GetCameraTarget are built on GetPlacement,
 * so overriding it changes them together, while GetCameraPosition reads the world matrix directly.
 */
#include "cinematics/camera/camera_info.h"

#include "cinematics/camera/camera_mesh.h"
#include "cinematics/params/track_record.h"
#include "core/core_imports.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/math/look_at.h"
#include "foundation/os/ui.h"
#include "foundation/rtti/link_lists.h"
#include "game/camera/camera.h"
#include "render/rend_device.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"

CRTTI CCameraInfo::ms_rtti("CCameraInfo", sizeof(CCameraInfo), &CSceneObject::ms_rtti);

namespace {

// Initialised for its side effect, which adds the class factory to the link list at static
// initialisation; the value itself is not read, hence maybe_unused.
[[maybe_unused]] const int g_camera_info_registered = AddSceneLink(RegisterSceneClassFactory<CCameraInfo>);

// Reads and drops the count of numbers (INTEGER, REAL or REALD) → true.
bool SkipCameraInfoNumbers(CIStream* stream, int count)
{
    float dropped = 0.0f;
    for (int i = 0; i < count; ++i)
        if (!ReadTrackFloat(stream, &dropped))
            return false;
    return true;
}

}  // namespace

CCameraInfo::CCameraInfo(CScene* scene) : CSceneObject(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"fovx", 0, CV_MEMBER_OFFSET(fovx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fovy", 0, CV_MEMBER_OFFSET(fovy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"roll", 0, CV_MEMBER_OFFSET(roll), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    // The 3 must match the rows of the table above, so a new reflected member changes both.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 3, "kernel/scene/camerainfo/camerainfo");
}

void* CCameraInfo::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<ICameraDesc>(this, crc, code))
        return iface;
    return CSceneObject::QueryInterface(crc, code);
}

CSceneObject* CCameraInfo::Clone(CScene* scene, int)
{
    CCameraInfo* copy = NewSceneObject<CCameraInfo>(scene ? scene : GetScene());
    // A copy that CopyFrom refuses is deleted here, so the caller receives either a filled camera
    // or null and has nothing to clean up.
    if (copy && !copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

int CCameraInfo::GetLocalBounds(Vec3* min, Vec3* max)
{
    *min = CameraMeshMin();
    *max = CameraMeshMax();
    return 0;
}

int CCameraInfo::Draw(CRendDevice* device)
{
    if (!device)
        return 0;
    // The mesh is in camera space, so the world matrix has to be set before the draw; it stays set
    // on the device afterwards.
    device->SetTransform(TRANSFORM_WORLD, GetWorldTM());
    return device->DrawIndexedPrimitiveUP(PRIMITIVE_TRIANGLELIST, FVF_XYZ | FVF_NORMAL, CameraMeshVertices(),
                                          kCameraMeshVertexCount, CameraMeshIndices(), 3 * kCameraMeshTriangleCount,
                                          0) != 0
               ? 1
               : 0;
}

int CCameraInfo::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    int32_t version = 0;
    if (!ReadHelperRecordHead(this, stream, &version))
        return 0;
    // This only informs: reading goes on, and a version of 0 or lower also passes the next test,
    // so seven numbers are dropped as for version 1.
    if (version <= 0)
        InfoBox("Unsupported camera info version ! Errors can occur.");
    if (version <= 1 && !SkipCameraInfoNumbers(stream, 7))
        return 0;
    // Leftover numbers must be consumed or the closing brace check below would meet a number and
    // fail. Version 3 matches neither test and goes straight to the brace.
    if (version == 2 && !SkipCameraInfoNumbers(stream, 4))
        return 0;
    return NextTokenOf(stream, TK_RBRACE) ? 1 : 0;
}

int CCameraInfo::WriteRecord(COStream* stream) { return WriteBracedRecord(this, stream, kRecordVersion); }

void CCameraInfo::SetPlacement(const Vec3& position, const Vec3& target, float new_roll)
{
    // The current local view axis is the fallback direction, so it is read before the new matrix
    // replaces it. Position and target are used as local coordinates, whereas GetPlacement reports
    // world ones.
    SetLocalTransformUpdateLinks(CameraPlacementMatrix(position, target, new_roll, GetLocalTM().GetAxisZ()), 1);
    roll = new_roll;
}

void CCameraInfo::GetPlacement(Vec3* position, Vec3* target, float* out_roll)
{
    // The distance to the original target is not kept: an eye at (0,0,5) looking along +z reports
    // (0,0,15), whatever target was set. The roll is the stored number and is not recovered from
    // the matrix.
    const Matrix44& world = GetWorldTM();
    *position = world.GetTranslation();
    *target = Vec3Add(*position, Vec3Scale(world.GetAxisZ(), kTargetDistance));
    *out_roll = roll;
}

void CCameraInfo::GetViewMatrix(Matrix44* out)
{
    Vec3 position, target;
    float placement_roll = 0.0f;
    GetPlacement(&position, &target, &placement_roll);
    CCamera camera;
    camera.SetLookAt(position, target, placement_roll, nullptr);
    *out = camera.GetViewMatrix();
}

int CCameraInfo::GetCameraView(Vec3* eye, Vec3* target, float* camera_roll)
{
    GetPlacement(eye, target, camera_roll);
    return 1;
}

Vec3 CCameraInfo::GetCameraPosition() { return GetWorldTM().GetTranslation(); }

Vec3 CCameraInfo::GetCameraTarget()
{
    Vec3 position, target;
    float placement_roll = 0.0f;
    GetPlacement(&position, &target, &placement_roll);
    return target;
}

void CCameraInfo::GetAngles(float* horizontal, float* vertical)
{
    *horizontal = GetFovX();
    *vertical = GetFovY();
}

Matrix44 CameraPlacementMatrix(const Vec3& position, const Vec3& target, float roll, const Vec3& last_direction)
{
    // A target on the eye (a blend between two opposite views at its midpoint) has no direction:
    // the camera keeps looking the way it looked.
    constexpr float kMinDirection = 1e-5f;
    const Vec3 offset = Vec3Sub(target, position);
    // The fallback is used as it stands, without normalising, which is why the caller must pass a
    // unit vector.
    const Vec3 direction = Vec3Length(offset) > kMinDirection ? Vec3GetNormalized(offset) : last_direction;
    Vec3 side(0.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 0.0f);
    CameraBasisFromDirection(direction, Vec3(0.0f, 1.0f, 0.0f), &side, &up);
    Matrix44 rotation;
    // Side and up are first found for an unrolled camera and then turned by this rotation. The
    // view direction is the rotation axis, so it goes into column 2 unrotated.
    MakeRotationAroundPivot(position, direction, roll, rotation);
    Matrix44 placement;
    // Identity first, because the three columns and the translation do not set the bottom row.
    placement.SetIdentity();
    placement.SetColumn(0, Mat34RotateVector(rotation, side));
    placement.SetColumn(1, Mat34RotateVector(rotation, up));
    placement.SetColumn(2, direction);
    placement.SetTranslation(position);
    return placement;
}
