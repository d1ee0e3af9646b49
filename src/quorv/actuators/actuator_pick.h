// The editor's pick of the actuators drawn as capped cylinders (the push-warp's arrow, the
// dragger's frame): a segment query against a cylinder between two points with flat caps.
#pragma once

#include "foundation/math/vec3.h"

class CSceneObject;
struct t_trace_query;

// The ray parameter t (start + t (end - start), t >= 0, not limited to the segment's end) where the
// segment first meets the cylinder from p0 to p1 of the radius; a segment that starts inside hits
// where it leaves the cylinder, one parallel to the axis where it enters the axial range (0 when
// it starts in it). Below 0.00001 between the points, or on a miss: -1.
float CappedCylinderHit(const Vec3& start, const Vec3& end, const Vec3& p0, const Vec3& p1, float radius);

// The first hit record of the query (when it has one) at start + t (end - start) on the node, the
// mesh fields and the physics object cleared → 1: the actuators' answer to a segment query.
int WriteActuatorHit(CSceneObject* node, t_trace_query& query, float t);

// The editor pick of the node as that cylinder: only queries with kEditorPickQuery are answered;
// a hit writes the first hit record (the point, the rest cleared, the node) → 1; else 0.
int PickCappedCylinder(CSceneObject* node, t_trace_query& query, const Vec3& p0, const Vec3& p1, float radius);
