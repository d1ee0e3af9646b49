/*
 * Moves a camera owned by the controller between cameras that a string track names. The
 * constructor makes that camera and keeps it by handle; OnAttach stores it in the sequence's scene
 * under a name made from the sequence, and OnDetach takes it out again. UpdateAtTime asks the
 * track for the one or two keys around the time, looks their cameras up by name and writes the
 * blended placement into the own camera. Since the cameras are looked up at each update, no
 * pointer to them is kept between frames.
 */
#include "cinematics/controllers/ctrl_cam_info.h"

#include "cinematics/camera/camera_info.h"
#include "cinematics/controllers/animatable_targeted.h"
#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/params/anim_param_scalar.h"
#include "cinematics/params/track_record.h"
#include "cinematics/sequence/anim_sequence.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"

#include <string>

CRTTI CAnimatableCamInfo::ms_rtti("CAnimatableCamInfo", sizeof(CAnimatableCamInfo), &CAnimatableBase::ms_rtti);

namespace {

constexpr float kCamInfoDegToRad = 0.017453294f;

// These two constants exist for their initialisers, which run at static initialisation and enter
// the class by its factory name.
[[maybe_unused]] const int g_cam_info_kind = AddControllerKind(CAnimatableCamInfo::kFactoryName);
[[maybe_unused]] const int g_cam_info_registered = AddSceneLink(RegisterSceneClassFactory<CAnimatableCamInfo>);

Vec3 LerpCamInfo(const Vec3& a, const Vec3& b, float f)
{
    return Vec3(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z));
}

}  // namespace

CAnimatableCamInfo::CAnimatableCamInfo(CScene* scene) : CAnimatableBase(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"cam_info_id", 0, CV_MEMBER_OFFSET(cam_info_id), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE,
         nullptr},
        {"fovx", 0, CV_MEMBER_OFFSET(fovx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fovy", 0, CV_MEMBER_OFFSET(fovy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"roll", 0, CV_MEMBER_OFFSET(roll), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    // The 4 is the number of rows in members and has to change with them.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 4, "kernel/scene/animation/controllers/caminfo");
    SetEntity(kEntityClass);
    InitParams();
    if (CCameraInfo* camera = NewSceneObject<CCameraInfo>(scene)) {
        camera->SetName("$animated_caminfo");
        camera->SetSysFlags(camera->GetSysFlags() | SCENE_OBJECT_DONT_SAVE);
        camera->SetRtFlags(camera->GetRtFlags() | SO_NO_SUBDIVISION);
        m_camera = CObjRef(*camera->GetSceneObjectRef());
    }
}

CAnimatableCamInfo::~CAnimatableCamInfo()
{
    // The handle gives null when the camera was already deleted elsewhere, which keeps it from
    // being deleted twice.
    CCameraInfo* camera = GetOwnCamera();
    if (!camera)
        return;
    // Uses the camera's own scene, because the controller may no longer belong to a sequence here.
    UnstoreOwnCamera(camera->GetScene());
    delete camera;
}

CCameraInfo* CAnimatableCamInfo::GetOwnCamera() const
{
    return dynamic_cast<CCameraInfo*>(static_cast<CBaseObject*>(m_camera.Get()));
}

void CAnimatableCamInfo::UnstoreOwnCamera(CScene* scene)
{
    CCameraInfo* camera = GetOwnCamera();
    // The lookup has to return this very camera: another object may be stored under the same name,
    // and that one must stay in the scene.
    if (camera && scene && scene->FindObject(camera->GetName()) == camera)
        scene->RemoveObject(camera);
}

int CAnimatableCamInfo::OnAttach()
{
    CAnimatableBase::OnAttach();
    CCameraInfo* camera = GetOwnCamera();
    CAnimationSequence* sequence = GetSequence();
    CScene* scene = sequence ? sequence->GetScene() : nullptr;
    // The lookup uses the name the camera has now, so a camera that is already stored is neither
    // renamed nor added a second time.
    if (!camera || !scene || scene->FindObject(camera->GetName()))
        return 1;
    // A sequence called "intro" gives "$intro:animated_caminfo". The name is set before AddObject,
    // so the camera enters the store under its final name.
    const std::string name = std::string("$") + (sequence->GetName() ? sequence->GetName() : "") + kCameraSuffix;
    camera->SetName(name.c_str());
    scene->AddObject(camera);
    return 1;
}

int CAnimatableCamInfo::OnDetach()
{
    CAnimatableBase::OnDetach();
    CAnimationSequence* sequence = GetSequence();
    // Without a sequence the scene is null and UnstoreOwnCamera does nothing.
    UnstoreOwnCamera(sequence ? sequence->GetScene() : nullptr);
    return 1;
}

CCameraInfo* CAnimatableCamInfo::FindCamera(const char* name) const
{
    CAnimationSequence* sequence = GetSequence();
    // The sequence's scene comes first, as that is where OnAttach stores cameras; the controller's
    // own scene serves only while there is no sequence.
    CScene* scene = sequence ? sequence->GetScene() : GetScene();
    return name && *name && scene ? dynamic_cast<CCameraInfo*>(scene->FindObject(name)) : nullptr;
}

int CAnimatableCamInfo::UpdateAtTime(float time)
{
    CAnimatableBase::UpdateAtTime(time);
    CCameraInfo* camera = GetOwnCamera();
    const int index = FindParam(kCameraTrack);
    auto* track = camera && index >= 0 ? dynamic_cast<CAnimatableParamSTRING*>(GetParam(index)) : nullptr;
    int first = -1, second = -1, count = 0;
    float factor = 0.0f;
    if (!track || !track->GetKeyPair(time, &first, &second, &count, &factor))
        return 1;
    CCameraInfo* a = FindCamera(track->GetKeyString(first));
    // With a single key b is the same camera as a, so the test below covers both cases.
    CCameraInfo* b = count == 2 ? FindCamera(track->GetKeyString(second)) : a;
    // Leaving here also skips the fields of view, so a key with an unknown name changes nothing on
    // the own camera.
    if (!a || !b)
        return 1;
    Vec3 position_a, target_a, position_b, target_b;
    float roll_a = 0.0f, roll_b = 0.0f;
    a->GetPlacement(&position_a, &target_a, &roll_a);
    b->GetPlacement(&position_b, &target_b, &roll_b);
    // Roll is blended as a plain number: from 0.2 to 0.6 with factor 0.25 it becomes 0.3.
    if (count == 2)
        camera->SetPlacement(LerpCamInfo(position_a, position_b, factor), LerpCamInfo(target_a, target_b, factor),
                             roll_a + factor * (roll_b - roll_a));
    else
        camera->SetPlacement(position_a, target_a, roll_a);
    // The members are in degrees and the camera takes radians: the default fovx of 90 becomes
    // about 1.5708.
    camera->SetFovX(fovx * kCamInfoDegToRad);
    camera->SetFovY(fovy * kCamInfoDegToRad);
    return 1;
}

int CAnimatableCamInfo::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    int32_t version = 0;
    // The chain stops at the first part that fails. The version is read to move past it and is not
    // checked.
    return NextTokenOf(stream, TK_LBRACE) && ReadTrackInt(stream, &version) && CAnimatableBase::Init(stream) &&
                   NextTokenOf(stream, TK_RBRACE)
               ? 1
               : 0;
}

int CAnimatableCamInfo::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    return stream->Printf("{") && stream->WriteInt(1) && CAnimatableBase::WriteRecord(stream) && stream->Printf("}")
               ? 1
               : 0;
}

CSceneObject* CAnimatableCamInfo::Clone(CScene* scene, int) { return CloneController(this, scene); }
