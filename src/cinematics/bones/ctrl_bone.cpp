/*
 * Offsets, turns and scales one bone of an animated model by values that can be written as
 * members. Writing bone_id goes through BindBone, which hangs a CController on the bone; the
 * numeric members are plain floats that this controller reads back at each bone update. PreUpdate
 * ties the two together: it binds a remembered name once a target is there, and drops the
 * sequencer's cached matrices so that new values take effect.
 */
#include "cinematics/bones/ctrl_bone.h"

#include "anim/anim_object.h"
#include "anim/anim_sequencer.h"
#include "anim/bone_access.h"
#include "cinematics/controllers/controller_kinds.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/model/anim_model.h"
#include "scene/graph/scene_factory.h"

CRTTI CAnimatableBone::ms_rtti("CAnimatableBone", sizeof(CAnimatableBone), &CAnimatableBase::ms_rtti);

namespace {

[[maybe_unused]] const int g_bone_ctrl_kind = AddControllerKind(CAnimatableBone::kFactoryName);
[[maybe_unused]] const int g_bone_ctrl_registered = AddSceneLink(RegisterSceneClassFactory<CAnimatableBone>);

// A scale factor: one that is not positive counts as 1.
float BoneScale(float value) { return value > 0.0f ? value : 1.0f; }

}  // namespace

// The bone controller on the target's bone: applies the controller's members at every evaluation.
class CAnimatableBone::CController : public CBoneControllerImpl {
public:
    // The owner is a plain back pointer; it stays valid because the owner holds this controller in
    // m_controller and destroys it with itself.
    CController(CAnimObject* object, CAnimatableBone* owner) : CBoneControllerImpl(object), m_owner(owner) {}
    int OnBoneUpdate(float) override
    {
        constexpr float kDegrees = 0.017453294f;
        Translate(m_owner->posx, m_owner->posy, m_owner->posz);
        // The members hold degrees and Rotate is given radians: 90 becomes about 1.5708.
        Rotate(m_owner->rotx * kDegrees, m_owner->roty * kDegrees, m_owner->rotz * kDegrees);
        // A scale of 0 or below is applied as 1, so such a value leaves the size alone instead of
        // collapsing or mirroring the bone.
        Scale(BoneScale(m_owner->scalex), BoneScale(m_owner->scaley), BoneScale(m_owner->scalez));
        return 1;
    }

private:
    CAnimatableBone* m_owner;
};

CAnimatableBone::CAnimatableBone(CScene* scene) : CAnimatableTargeted(scene)
{
    static bool attached = false;
    // Only bone_id needs an accessor, since writing it must rebind the controller; the floats are
    // reached by offset and picked up at the next bone update.
    static CRTTI::t_member_dscr members[] = {
        {"bone_id", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableBone::BoneIdAccessor},
        {"posx", 0, CV_MEMBER_OFFSET(posx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"posy", 0, CV_MEMBER_OFFSET(posy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"posz", 0, CV_MEMBER_OFFSET(posz), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"rotx", 0, CV_MEMBER_OFFSET(rotx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"roty", 0, CV_MEMBER_OFFSET(roty), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"rotz", 0, CV_MEMBER_OFFSET(rotz), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"scalex", 0, CV_MEMBER_OFFSET(scalex), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"scaley", 0, CV_MEMBER_OFFSET(scaley), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"scalez", 0, CV_MEMBER_OFFSET(scalez), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)),
                          "kernel/scene/animation/controllers/bone");
    SetEntity(kEntityClass);
    InitParams();
}

// Defined here because destroying m_controller needs the complete CController, which only this
// file defines.
CAnimatableBone::~CAnimatableBone() = default;

CSceneObject* CAnimatableBone::Clone(CScene* scene, int) { return CloneController(this, scene); }

int CAnimatableBone::IsTargetCompatible(CSceneObject* object) { return dynamic_cast<CAnimModel*>(object) ? 1 : 0; }

CAnimModel* CAnimatableBone::TargetModel() { return dynamic_cast<CAnimModel*>(GetTarget()); }

// Drops the old binding first, so a failure never leaves the previous bone driven. The name is
// stored before the target is checked, which lets PreUpdate try again later.
int CAnimatableBone::BindBone(const char* name)
{
    m_controller.reset();
    m_bone_id = CSharedStr(name);
    CAnimModel* model = TargetModel();
    CAnimObject* object = model ? model->GetAnimObject() : nullptr;
    if (!name || !*name || !object)
        return 0;
    m_controller = std::make_unique<CController>(object, this);
    // A controller that found no bone is discarded, so a non-null m_controller means an attached
    // one.
    if (!m_controller->Attach(name))
        m_controller.reset();
    return IsBound();
}

int CAnimatableBone::PreUpdate(float)
{
    CAnimModel* model = TargetModel();
    // Covers a name set before the target existed and a name taken over by CopyFrom. A bone the
    // model lacks is looked up again at every call.
    if (!m_controller && m_bone_id.GetText() && *m_bone_id.GetText() && model)
        BindBone(m_bone_id.GetText());
    CAnimObject* object = model ? model->GetAnimObject() : nullptr;
    // Member writes do not touch the sequencer, so matrices cached earlier would still show the
    // old values.
    if (object && object->GetSequencer())
        object->GetSequencer()->InvalidateCaches();
    return 1;
}

int CAnimatableBone::CopyFrom(CSceneObject* other)
{
    auto* source = dynamic_cast<CAnimatableBone*>(other);
    if (!source)
        return 0;
    // The controller belongs to the previous binding, so only the name is copied and PreUpdate
    // builds a new one. A source of another class returns earlier and changes nothing.
    m_controller.reset();
    m_bone_id = source->m_bone_id;
    return CAnimatableTargeted::CopyFrom(other);
}

int CAnimatableBone::BoneIdAccessor(void* object, int32_t index, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CAnimatableBone*>(static_cast<CBaseObject*>(object));
    if (!self || index != 0)
        return 0;
    if (!direction)
        return value->SetString(0, self->m_bone_id.GetText()) ? 1 : 0;
    const char* name = nullptr;
    if (!value->GetString(0, &name))
        return 0;
    // The binding result is ignored on purpose of the return value: the write succeeds once the
    // name is stored, even when there is no target yet.
    self->BindBone(name);
    return 1;
}
