/*
 * With a camera as target, an update shifts the time once, poses the camera there and evaluates
 * the controller's tracks at that same time. The fov member has no storage of its own: a read or
 * write of it ends in the accessor, which looks up the target and converts between degrees outside
 * and radians inside the camera. Static initialisers register the class with the controller kinds
 * and the scene factory.
 */
#include "cinematics/controllers/ctrl_cine_cam.h"

#include "cinematics/cine/cine_camera.h"
#include "cinematics/controllers/controller_kinds.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene_factory.h"

#include <algorithm>

CRTTI CAnimatableCineCam::ms_rtti("CAnimatableCineCam", sizeof(CAnimatableCineCam), &CAnimatableBase::ms_rtti);

namespace {

constexpr float kCineCamDegToRad = 0.017453294f;
constexpr float kCineCamRadToDeg = 57.295776f;

[[maybe_unused]] const int g_cine_cam_kind = AddControllerKind(CAnimatableCineCam::kFactoryName);
[[maybe_unused]] const int g_cine_cam_registered = AddSceneLink(RegisterSceneClassFactory<CAnimatableCineCam>);

}  // namespace

CAnimatableCineCam::CAnimatableCineCam(CScene* scene) : CAnimatableTargeted(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"time_offset", 0, CV_MEMBER_OFFSET(time_offset), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fov", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCineCam::CVarProxyAccessor},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 2, "kernel/scene/animation/controllers/cine_cam");
    SetEntity(kEntityClass);
    InitParams();
}

int CAnimatableCineCam::IsTargetCompatible(CSceneObject* object)
{
    return dynamic_cast<CCinematicsCamera*>(object) != nullptr ? 1 : 0;
}

int CAnimatableCineCam::UpdateAtTime(float time)
{
    auto* camera = dynamic_cast<CCinematicsCamera*>(GetTarget());
    if (!camera)
        return CAnimatableBase::UpdateAtTime(time);
    // With time 1.0 an offset of -1.5 gives 0, and an offset of 0.5 gives 1.5. The camera goes
    // first, so a fov track evaluated by the base update has the last word on the field of view.
    const float at = std::max(time + time_offset, 0.0f);
    camera->ApplyAt(at);
    return CAnimatableBase::UpdateAtTime(at);
}

int CAnimatableCineCam::CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CAnimatableCineCam*>(static_cast<CBaseObject*>(object));
    CSceneObject* target = nullptr;
    const int found = self ? self->ProxyTarget("CAnimatableCineCam::CVarProxyAccessor", direction, &target) : 0;
    // A negative result means there is nothing to do and counts as success, while zero is a
    // failure.
    if (found <= 0)
        return found < 0 ? 1 : 0;
    auto* camera = dynamic_cast<CCinematicsCamera*>(target);
    if (!camera || index != 0)
        return direction ? 1 : 0;
    if (!direction)
        return value->SetFloat(0, camera->GetFov() * kCineCamRadToDeg) ? 1 : 0;
    float degrees = 0.0f;
    if (!value->GetFloat(0, &degrees))
        return 0;
    camera->SetFov(degrees * kCineCamDegToRad);
    return 1;
}
