// ModelLightTrace: how the light baking and lighting passes trace a light ray
// against a scene node. Only models with an animated object stop light: the
// segment is traced against the model's parts on their current pose with the
// model's world matrix (the linked one when the model hangs on a parent);
// every other node lets the ray through. Main thread only (an animated
// object's trace is not re-entrant).
#pragma once

#include "mesh/meshes/mesh_base.h"

#include <cstdint>

class CSceneObject;

// The world-space segment p0 → p1 against the node: for a CAnimModel with an animated object
// CAnimObject::LightTrace's answer (1 on a hit, hit filled); 1 for any other node or a model
// without an object.
int ModelLightTrace(CSceneObject* node, const Vec3& p0, const Vec3& p1, uint32_t flags, CMesh::t_trace_hit* hit);
