/*
 * Stores the name of a camera and turns it into the camera object on request. The name comes from
 * the record in Init or through the reflected member camera_id, and GetCamera looks it up in the
 * controller's scene at each call. No pointer is held, so a camera that is deleted, replaced or
 * renamed is noticed at the next call.
 */
#include "cinematics/controllers/ctrl_camera_selector.h"

#include "cinematics/camera/camera_info.h"
#include "cinematics/controllers/animatable_targeted.h"
#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/params/track_record.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"

CRTTI CAnimatableCameraSelector::ms_rtti("CAnimatableCameraSelector", sizeof(CAnimatableCameraSelector),
                                         &CAnimatableBase::ms_rtti);

namespace {

[[maybe_unused]] const int g_camera_selector_kind = AddControllerKind(CAnimatableCameraSelector::kFactoryName);
[[maybe_unused]] const int g_camera_selector_registered =
    AddSceneLink(RegisterSceneClassFactory<CAnimatableCameraSelector>);

}  // namespace

CAnimatableCameraSelector::CAnimatableCameraSelector(CScene* scene) : CAnimatableBase(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"camera_id", 0, CV_MEMBER_OFFSET(camera_id), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE,
         nullptr},
    };
    // The 1 is the number of rows in members and has to change with them.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "kernel/scene/animation/controllers/cam_selector");
    camera_id = CSharedStr("");
    SetEntity(kEntityClass);
    InitParams();
}

int CAnimatableCameraSelector::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    int32_t version = 0;
    // The text goes straight into camera_id, so a record that fails at the closing brace has
    // already replaced the name.
    return NextTokenOf(stream, TK_LBRACE) && ReadTrackInt(stream, &version) && CAnimatableBase::Init(stream) &&
                   ReadTrackText(stream, &camera_id) && NextTokenOf(stream, TK_RBRACE)
               ? 1
               : 0;
}

int CAnimatableCameraSelector::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    bool written = stream->Printf("{") && stream->WriteInt(1) && CAnimatableBase::WriteRecord(stream);
    // Escaped as the reader takes it back: a name with a backslash or a quote survives a save.
    const int escapes = stream->SetStringEscapes(1);
    written = written && stream->WriteString(camera_id.GetTextOrEmpty());
    // Put back even when a write failed, since the stream goes on to be used by other writers.
    stream->SetStringEscapes(escapes);
    return written && stream->Printf("}") ? 1 : 0;
}

CSceneObject* CAnimatableCameraSelector::Clone(CScene* scene, int) { return CloneController(this, scene); }

CCameraInfo* CAnimatableCameraSelector::GetCamera()
{
    const char* name = camera_id.GetTextOrEmpty();
    CScene* scene = GetScene();
    // The cast gives null both for a name that is not found and for an object of another kind, so
    // callers have one case to test.
    return *name && scene ? dynamic_cast<CCameraInfo*>(scene->FindObject(name)) : nullptr;
}
