// The push of a physics-driven scene object, shared by the actuators and the game utilities
// above this library.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

class CSceneObject;

// A push at the world point along the direction with the strength: an actuator node takes it as
// a hit (ApplyHit: point, direction, strength); any other geometry node hands (point, direction,
// strength, -1.0, flags) to its physics object's ApplyImpulse. Nothing for another scene object,
// a null one, or a node without a physics object.
void PushPhysObject(CSceneObject* node, const Vec3& point, const Vec3& direction, float strength, int32_t flags);

// A push-warp's push: the body at p0 along the unit vector of p0 - p1 with the strength and flags
// 0; nothing for a null body or points closer than 0.00001.
void PushWarpBody(CSceneObject* body, const Vec3& p0, const Vec3& p1, float strength);
