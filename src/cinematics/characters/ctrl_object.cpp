/*
 * Moves a target along a path by passing its "position" member on to the target's placement. The
 * path base does the rest; this code adds the member table, links activation to play and
 * deactivation to stop, and resolves the target on each access.
 */
#include "cinematics/characters/ctrl_object.h"

#include "cinematics/controllers/controller_kinds.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene_factory.h"

CRTTI CAnimatableObject::ms_rtti("CAnimatableObject", sizeof(CAnimatableObject), &CAnimatableBase::ms_rtti);

namespace {

[[maybe_unused]] const int g_object_ctrl_kind = AddControllerKind(CAnimatableObject::kFactoryName);
[[maybe_unused]] const int g_object_ctrl_registered = AddSceneLink(RegisterSceneClassFactory<CAnimatableObject>);

}  // namespace

CAnimatableObject::CAnimatableObject(CScene* scene) : CAnimatablePathBase(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"position", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableObject::CVarProxyAccessor},
        {"m_speed_at_start", 0, CV_MEMBER_OFFSET(m_speed_at_start), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"m_speed_at_end", 0, CV_MEMBER_OFFSET(m_speed_at_end), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"m_drawpath", 0, CV_MEMBER_OFFSET(m_drawpath), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
    };
    // The 4 must match the rows above. Only "position" goes through the accessor; the other three
    // are reached by their offset in the object.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 4, "kernel/scene/animation/controllers/object");
    SetEntity(kEntityClass);
    InitParams();
}

// Activation also starts play, and the result is OnPlay's; the base's own result is dropped.
// OnDeactivate mirrors this with OnStop.
int CAnimatableObject::OnActivate()
{
    CAnimatablePathBase::OnActivate();
    return OnPlay();
}

int CAnimatableObject::OnDeactivate()
{
    CAnimatablePathBase::OnDeactivate();
    return OnStop();
}

int CAnimatableObject::CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CAnimatableObject*>(static_cast<CBaseObject*>(object));
    CSceneObject* target = nullptr;
    const int found = self ? self->ProxyTarget("CAnimatableObject::CVarProxyAccessor", direction, &target) : 0;
    // A negative answer ends the access as a success without touching the value, while zero
    // reports failure.
    if (found <= 0)
        return found < 0 ? 1 : 0;
    return index == 0 ? AccessPlacement(*target, value, direction) : 0;
}
