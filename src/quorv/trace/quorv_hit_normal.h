// The normal direction of a world trace's final hit: the hit primitive taken into world space
// with its body's transform, then by kind (capsule: from the axis; cylinder: from the axis or a
// cap's full axis vector; boxes: the face axis nearest the hit point; triangle: its doubled area
// vector; wall: its horizontal normal; anything else (0, 1, 0)). Never normalised.
#pragma once

#include "physics/iface/phys_ctx.h"

// Writes hit.normal for the hit at hit.fraction along start-end (hit.primitive and hit.body, a
// CQuorvRBody, must be set).
void QuorvHitNormal(const Vec3& start, const Vec3& end, t_phys_ray_hit& hit);
// The same normal direction for a primitive record under the transform tm, at the world point h.
Vec3 QuorvRecordNormal(const int32_t* record, const Matrix44& tm, const Vec3& h);
