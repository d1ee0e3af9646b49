/*
 * Places a target through six position and rotation members and keeps a movement graph loaded in
 * that target's sequencer. SetTarget moves the graph from the old target to the new one, and
 * UnloadGraph takes it out again. The graph record and its sequencer are kept as a pair, both set
 * or both null, and the sequencer is not owned. Member access is independent of the graph and
 * needs only a target.
 */
#include "cinematics/characters/ctrl_movement.h"

#include "anim/anim_object.h"
#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/controllers/ctrl_visibility_position.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/model/anim_model.h"
#include "scene/graph/scene_factory.h"

CRTTI CAnimatableCharacterMovement::ms_rtti("CAnimatableCharacterMovement", sizeof(CAnimatableCharacterMovement),
                                            &CAnimatableBase::ms_rtti);

namespace {

[[maybe_unused]] const int g_movement_ctrl_kind = AddControllerKind(CAnimatableCharacterMovement::kFactoryName);
[[maybe_unused]] const int g_movement_ctrl_registered =
    AddSceneLink(RegisterSceneClassFactory<CAnimatableCharacterMovement>);

}  // namespace

// Each step may come up empty: an object that is no animated model, a model without an animation
// object, or a sequencer of another type. All of these give null, as does a null object.
CMetaAnimSequencer* MetaSequencerOf(CSceneObject* object)
{
    auto* model = dynamic_cast<CAnimModel*>(object);
    CAnimObject* anim = model ? model->GetAnimObject() : nullptr;
    return anim ? dynamic_cast<CMetaAnimSequencer*>(anim->GetSequencer()) : nullptr;
}

CAnimatableCharacterMovement::CAnimatableCharacterMovement(CScene* scene) : CAnimatableObserving(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"posx", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacterMovement::CVarProxyAccessor},
        {"posy", 0, 1, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacterMovement::CVarProxyAccessor},
        {"posz", 0, 2, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacterMovement::CVarProxyAccessor},
        {"rotx", 0, 3, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacterMovement::CVarProxyAccessor},
        {"roty", 0, 4, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacterMovement::CVarProxyAccessor},
        {"rotz", 0, 5, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacterMovement::CVarProxyAccessor},
    };
    // The 6 must match the number of rows. Their indices, 0 to 5, go unchanged to
    // AccessPlacementMember.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 6, "kernel/scene/animation/controllers/character_movement");
    SetEntity(kEntityClass);
    InitParams();
}

CAnimatableCharacterMovement::~CAnimatableCharacterMovement() { UnloadGraph(); }

void CAnimatableCharacterMovement::UnloadGraph()
{
    // Only from the sequencer the graph went into, while the target still has it.
    if (m_graph && m_sequencer && MetaSequencerOf(GetTarget()) == m_sequencer)
        m_sequencer->UnloadMetaAnimation(m_graph);
    m_graph = nullptr;
    m_sequencer = nullptr;
}

int CAnimatableCharacterMovement::SetTarget(CSceneObject* object)
{
    // Has to come before the base changes the target, because UnloadGraph compares against the
    // sequencer of the current one.
    UnloadGraph();
    CAnimatableObserving::SetTarget(object);
    if (CMetaAnimSequencer* sequencer = MetaSequencerOf(object)) {
        m_graph = sequencer->LoadMetaAnimation(kMovementGraph);
        // Remembered only when the load succeeded, so a failed load leaves nothing to unload. A
        // target without a suitable sequencer is still accepted and can be placed.
        m_sequencer = m_graph ? sequencer : nullptr;
    }
    return 1;
}

int CAnimatableCharacterMovement::CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CAnimatableCharacterMovement*>(static_cast<CBaseObject*>(object));
    CSceneObject* target = self ? self->GetTarget() : nullptr;
    // Asks for the target directly instead of through ProxyTarget, so there is no case in which an
    // access without a target counts as a success. The error is reported only when the object
    // really is this controller.
    if (!target) {
        if (self)
            self->Error("%s: undefined target", "CAnimatableCharacterMovement::CVarProxyAccessor");
        return 0;
    }
    return AccessPlacementMember(*target, index, value, direction, false);
}
