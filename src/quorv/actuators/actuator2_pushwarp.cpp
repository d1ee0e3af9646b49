// The push-warp actuator.
#include "quorv/actuators/actuator2_pushwarp.h"

#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"
#include "quorv/actuators/actuator_pick.h"
#include "quorv/actuators/legacy/actuator_legacy.h"
#include "quorv/actuators/push_phys_object.h"
#include "scene/graph/scene_factory.h"

#include <algorithm>

// Pushes the body at end 0 on activation and derives its editor shape from the same two attach
// points. Bounds, picking, drawing and the push read the world points afresh on each call, so they
// share no cached geometry. The node's own placement is stored instead: it moves to point 0 when
// Rebuild runs, which SetPointTM and InitFromLegacy call after changing the ends.
CRTTI CActuator2_PushWarp::ms_rtti("CActuator2_PushWarp", sizeof(CActuator2_PushWarp), &CActuator2::ms_rtti);

namespace {

[[maybe_unused]] const int g_actuator2_pushwarp_registered =
    AddSceneLink(RegisterSceneClassFactory<CActuator2_PushWarp>);

constexpr const char* kPushWarpSource = "plugins/core_physics/quorv/actuators/actuator2_pushwarp";

}  // namespace

CActuator2_PushWarp::CActuator2_PushWarp(CScene* scene) : CActuator2(scene)
{
    SetEntity("actuator_pushwarp");
    // The flag and the member table are static, so all instances share one table, and the flag
    // carries over from one constructor call to the next.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_prop_pushwarp_impulse", 0, CV_MEMBER_OFFSET(m_prop_pushwarp_impulse), sizeof(float), MT_F4,
         MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, kPushWarpSource);
}

int CActuator2_PushWarp::CopyFrom(CSceneObject* other)
{
    // A failed base copy leaves the impulse as it was. The static_cast below checks nothing, so
    // other must be a CActuator2_PushWarp.
    if (!CActuator2::CopyFrom(other))
        return 0;
    m_prop_pushwarp_impulse = static_cast<CActuator2_PushWarp*>(other)->m_prop_pushwarp_impulse;
    return 1;
}

int CActuator2_PushWarp::GetLocalBounds(Vec3* min, Vec3* max)
{
    Vec3 p0, p1;
    GetAttachPointWorld(0, &p0);
    GetAttachPointWorld(1, &p1);
    const float widen = 0.2f * m_prop_drawsize;
    // Only the node's translation is taken off, not its rotation. With points (5,0,0) and (5,2,0),
    // draw size 1 and the node at (5,0,0), the box runs from (-0.2,-0.2,-0.2) to (0.2,2.2,0.2).
    const Vec3 origin = GetWorldTM().GetTranslation();
    const Vec3 low(std::min(p0.x, p1.x) - widen, std::min(p0.y, p1.y) - widen, std::min(p0.z, p1.z) - widen);
    const Vec3 high(std::max(p0.x, p1.x) + widen, std::max(p0.y, p1.y) + widen, std::max(p0.z, p1.z) + widen);
    *min = Vec3Sub(low, origin);
    *max = Vec3Sub(high, origin);
    return 0;
}

int CActuator2_PushWarp::RayPick(t_trace_query& query)
{
    Vec3 p0, p1;
    GetAttachPointWorld(0, &p0);
    GetAttachPointWorld(1, &p1);
    return PickCappedCylinder(this, query, p0, p1, 0.2f * m_prop_drawsize);
}

int CActuator2_PushWarp::Rebuild(int)
{
    Vec3 p0;
    GetAttachPointWorld(0, &p0);
    Matrix44 placement = GetLocalTM();
    placement.SetTranslation(p0);
    PlaceNode(placement);
    return 1;
}

int CActuator2_PushWarp::InitFromLegacy(CGeometryNode* node)
{
    CActuator* legacy = AsLegacy(node);
    if (!legacy)
        return 0;
    // The ends must be taken over before Rebuild, which reads attach point 0 to place the node.
    TakeLegacyEnds(*legacy, 0);
    m_prop_pushwarp_impulse = legacy->m_prop_pushwarp_impulse;
    return Rebuild(0);
}

int CActuator2_PushWarp::Activate()
{
    Vec3 p0, p1;
    GetAttachPointWorld(0, &p0);
    GetAttachPointWorld(1, &p1);
    // The answer is 1 whether or not a push was given.
    PushWarpBody(GetBody(0), p0, p1, m_prop_pushwarp_impulse);
    return 1;
}

void CActuator2_PushWarp::DrawKindDebug(CRendDevice* device)
{
    Vec3 p0, p1;
    GetAttachPointWorld(0, &p0);
    GetAttachPointWorld(1, &p1);
    const Vec3 q = Vec3Add(p0, Vec3Scale(Vec3Sub(p1, p0), 0.2f));
    DrawEditorPrimitive(device, 3, q, p1, 0.2f * m_prop_drawsize, 0xff0000);
    DrawEditorPrimitive(device, 14, q, p0, 0.3f * m_prop_drawsize, 0xff0000);
}

void CActuator2_PushWarp::GetPointTM(int index, Matrix44* out)
{
    if (index != 0 && index != 1) {
        // A wrong index leaves *out unwritten.
        AssertFailed(kPushWarpSource, __LINE__);
        return;
    }
    Vec3 point;
    GetAttachPointWorld(index, &point);
    out->SetIdentity();
    out->SetTranslation(point);
}

int CActuator2_PushWarp::SetPointTM(int index, const Matrix44& world)
{
    if (index != 0 && index != 1)
        return 0;
    SetAttachPoint(index, world.GetTranslation());
    return Rebuild(0);
}
