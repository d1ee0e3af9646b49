/*
 * Turns keyed sequences into camera placement and reads and writes the records that hold them.
 * ApplyAt calls the derived class's Evaluate, which samples node 0 of its sequences and derives
 * the roll from the camera's rotation, and hands the results to the setters. The two kinds share
 * the record code and differ there only in the number of sequences they pass, one or two.
 */
#include "cinematics/cine/cine_camera.h"

#include "anim/anim_lexer.h"
#include "anim/anim_sequence.h"
#include "cinematics/params/track_record.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/math/quat.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"

CRTTI CCinematicsCamera::ms_rtti("CCinematicsCamera", sizeof(CCinematicsCamera), &CCameraInfo::ms_rtti);
CRTTI CCinematicsCameraFree::ms_rtti("CCinematicsCameraFree", sizeof(CCinematicsCameraFree),
                                     &CCinematicsCamera::ms_rtti);
CRTTI CCinematicsCameraTarget::ms_rtti("CCinematicsCameraTarget", sizeof(CCinematicsCameraTarget),
                                       &CCinematicsCamera::ms_rtti);

namespace {

// Only the two concrete kinds are registered; their common base is abstract because Evaluate is
// pure.
[[maybe_unused]] const int g_cine_cam_free_registered = AddSceneLink(RegisterSceneClassFactory<CCinematicsCameraFree>);
[[maybe_unused]] const int g_cine_cam_target_registered =
    AddSceneLink(RegisterSceneClassFactory<CCinematicsCameraTarget>);

constexpr float kCinePi = 3.14159265f;

// A STRING or IDENTIFIER token → true.
bool NextCineName(CIStream* stream)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == TK_STRING || token.kind == TK_IDENTIFIER;
    token.Clear();
    return ok;
}

// The presence flag and, when set, the keyword, the name and the sequence's block, the stream in
// the animation lexer → true with the sequence (or none).
bool ReadCineSequence(CIStream* stream, std::unique_ptr<CAnimSequence>* sequence)
{
    int32_t present = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &present))
        return false;
    // A flag of 0 is a complete entry with nothing after it; the slot stays null, as
    // ReadCameraRecord reset it beforehand.
    if (present == 0)
        return true;
    if (!NextTokenOf(stream, ANIM_TK_ANIM_SEQUENCE) || !NextCineName(stream))
        return false;
    // Read into a local, so the caller's slot is filled only by a block that was read whole, and a
    // failed one is freed on return.
    auto read = std::make_unique<CAnimSequence>(nullptr);
    if (!read->Init(stream))
        return false;
    *sequence = std::move(read);
    return true;
}

}  // namespace

CCinematicsCamera::CCinematicsCamera(CScene* scene) : CCameraInfo(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"fov", 0, CV_MEMBER_OFFSET(fov), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "kernel/scene/helper/cinematics/cine_camera");
}

CCinematicsCamera::~CCinematicsCamera() = default;

int CCinematicsCamera::ApplyAt(float time)
{
    Vec3 position, target;
    float roll_now = 0.0f, fov_x = 0.0f, fov_y = 0.0f;
    if (Evaluate(time, &position, &target, &roll_now, &fov_x, &fov_y)) {
        SetPlacement(position, target, roll_now);
        // For a fov of 1.2, Evaluate hands over 1.2 here and 1.2 / 1.3333334 = 0.9 for the
        // vertical one.
        SetFovX(fov_x);
        SetFovY(fov_y);
    }
    // The result is 1 even when Evaluate fails; the camera then keeps its last placement and
    // fields of view.
    return 1;
}

void CCinematicsCamera::SetFov(float radians)
{
    // NaN fails this comparison as well, so it cannot replace the stored value.
    if (radians > 0.0f)
        fov = radians;
}

int CCinematicsCamera::ReadCameraRecord(CIStream* stream, std::unique_ptr<CAnimSequence>* sequences, int count)
{
    CLexerGuard lexer(stream);
    // Emptied first, so that a failed read leaves no sequence of an earlier record behind.
    for (int i = 0; i < count; ++i)
        sequences[i].reset();
    float numbers[3];
    // The version and the name are checked for their token kind only; their values are dropped.
    if (!NextTokenOf(stream, TK_LBRACE) || !NextTokenOf(stream, TK_INTEGER) || !NextCineName(stream) ||
        !CCameraInfo::Init(stream))
        return 0;
    // Collected in a local array, so the three members change only when all three numbers were
    // read.
    for (float& number : numbers)
        if (!ReadTrackFloat(stream, &number))
            return 0;
    m_camera_value_a = numbers[0];
    m_camera_value_b = numbers[1];
    fov = numbers[2];
    {
        // The inner block ends the animation lexer before the closing brace, which is read under
        // the outer lexer again.
        CAnimLexerScope animation(stream);
        for (int i = 0; i < count; ++i)
            if (!ReadCineSequence(stream, &sequences[i]))
                return 0;
    }
    return NextTokenOf(stream, TK_RBRACE) ? 1 : 0;
}

int CCinematicsCamera::WriteCameraRecord(COStream* stream, std::unique_ptr<CAnimSequence>* sequences, int count)
{
    COutLexerGuard lexer(stream);
    if (!stream->Printf("{\n") || !stream->WriteInt(kCineRecordVersion) ||
        !stream->WriteString(CCameraInfo::kFactoryName) ||
        !CCameraInfo::WriteRecord(stream) || !stream->WriteFloat(m_camera_value_a) ||
        !stream->WriteFloat(m_camera_value_b) || !stream->WriteFloat(fov))
        return 0;
    for (int i = 0; i < count; ++i) {
        // Each slot writes its flag, even an empty one, because the reader expects exactly count
        // entries. A target camera with only its camera sequence writes 1, that sequence, then 0.
        if (!stream->WriteInt(sequences[i] ? 1 : 0))
            return 0;
        if (sequences[i] && !sequences[i]->Write(stream))
            return 0;
    }
    return stream->Printf("}\n") ? 1 : 0;
}

int CCinematicsCamera::SampleFirstNode(CAnimSequence* sequence, float time, Vec3* position, Quat* rotation)
{
    const CAnimSequence::t_node* node = sequence ? sequence->GetNode(0) : nullptr;
    if (!node)
        return 0;
    Vec3 scale;
    // The scale is sampled along with the rest and dropped, since callers take only position and
    // rotation.
    sequence->SampleNode(node, time, position, rotation, &scale, CAnimSequence::ONCE);
    return 1;
}

float CCinematicsCamera::RollOf(const Vec3& position, const Quat& rotation, Vec3* target_ahead)
{
    Matrix44 placement;
    QuatToMatrix(rotation, placement);
    placement.SetTranslation(position);
    *target_ahead = Vec3Add(position, placement.GetAxisZ());
    float angle = 0.0f;
    MatrixToEuler(placement, nullptr, nullptr, &angle);
    // An angle of -pi gives a roll of 0, and an angle of 0 gives -3.14159265.
    return -(angle + kCinePi);
}

CCinematicsCameraFree::CCinematicsCameraFree(CScene* scene) : CCinematicsCamera(scene) {}

// Called here and not in the base destructor, because by then the sequence and the derived part of
// the object would be gone.
CCinematicsCameraFree::~CCinematicsCameraFree() { NotifyDestroyed(); }

void CCinematicsCameraFree::SetCameraSequence(std::unique_ptr<CAnimSequence> sequence)
{
    m_camera_seq = std::move(sequence);
}

int CCinematicsCameraFree::Evaluate(float time, Vec3* position, Vec3* target, float* roll_out, float* fov_x,
                                    float* fov_y)
{
    Quat rotation;
    if (!SampleFirstNode(m_camera_seq.get(), time, position, &rotation))
        return 0;
    *roll_out = RollOf(*position, rotation, target);
    *fov_x = GetFovX();
    *fov_y = GetFovY();
    return 1;
}

CCinematicsCameraTarget::CCinematicsCameraTarget(CScene* scene) : CCinematicsCamera(scene) {}

CCinematicsCameraTarget::~CCinematicsCameraTarget() { NotifyDestroyed(); }

void CCinematicsCameraTarget::SetSequences(std::unique_ptr<CAnimSequence> camera, std::unique_ptr<CAnimSequence> target)
{
    // Each assignment frees the sequence held before, which ends pointers handed out by the
    // getters. The index order, camera then target, is also the order in the record.
    m_sequences[0] = std::move(camera);
    m_sequences[1] = std::move(target);
}

int CCinematicsCameraTarget::Evaluate(float time, Vec3* position, Vec3* target, float* roll_out, float* fov_x,
                                      float* fov_y)
{
    Quat rotation, unused;
    Vec3 ahead;
    // The position may already be written when the target sequence proves unusable, so the outputs
    // count only when the result is 1. The roll comes from the camera's own rotation; the point
    // ahead and the target's rotation are dropped.
    if (!SampleFirstNode(m_sequences[0].get(), time, position, &rotation) ||
        !SampleFirstNode(m_sequences[1].get(), time, target, &unused))
        return 0;
    *roll_out = RollOf(*position, rotation, &ahead);
    *fov_x = GetFovX();
    *fov_y = GetFovY();
    return 1;
}
