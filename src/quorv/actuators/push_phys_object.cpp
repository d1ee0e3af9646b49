// The push of a physics-driven scene object.
#include "quorv/actuators/push_phys_object.h"

#include "physics/iface/phys_obj.h"
#include "quorv/actuators/actuator2.h"

// Delivers pushes to scene objects: PushWarpBody turns two points into a unit direction and hands
// over to PushPhysObject, which picks the receiver by class.
void PushPhysObject(CSceneObject* node, const Vec3& point, const Vec3& direction, float strength, int32_t flags)
{
    if (!node || !IsKindOfClass(node->GetRTTI(), "CGeometryNode"))
        return;
    if (IsKindOfClass(node->GetRTTI(), "CActuator2")) {
        static_cast<CActuator2*>(node)->ApplyHit(point, direction, strength);
        return;
    }
    if (auto* body = dynamic_cast<CPhysObjBase*>(node->GetPhysObject()))
        body->ApplyImpulse(&point, &direction, strength, -1.0f, flags);
}

void PushWarpBody(CSceneObject* body, const Vec3& p0, const Vec3& p1, float strength)
{
    if (!body)
        return;
    Vec3 direction = Vec3Sub(p0, p1);
    // The returned length is used just for this test, so distance does not scale the push.
    if (Vec3Normalize(direction) < 0.00001f)
        return;
    PushPhysObject(body, p0, direction, strength, 0);
}
