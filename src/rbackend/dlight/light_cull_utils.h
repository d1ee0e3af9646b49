// The culling utilities of the dynamic lights: the stable identity of a
// scene object in the light tables, the node gatherer that walks the scene
// subdivision for the geometry nodes a point or spot light can reach, and the
// size of a light's area-of-effect box on the screen.
//
// Identities come from the scene-object handle (slot and serial; a serial is
// never reused in a run), never from addresses, so that orders and hash keys
// are the same from run to run and an object re-created at the same address
// is a different object. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

#include <cstdint>
#include <vector>

class CGeometryNode;
class CLight;
class CScene;
class CSceneObject;

// The order key of the object: its handle serial above its slot (0 for an object without a handle).
uint64_t LightObjectOrder(const CSceneObject* object);
// Wang's hash of the handle slot xor Wang's hash of the serial.
uint32_t LightObjectHash(const CSceneObject* object);
// The handle serial (0 for an object without a handle).
uint32_t LightObjectSerial(const CSceneObject* object);

// Collects the geometry nodes that a point or spot light reaches. Stateless.
class CLightGNode_CD_Utils_Impl {
public:
    virtual ~CLightGNode_CD_Utils_Impl() = default;
    // Appends the geometry nodes reached by the light (a point light: its sphere; a spot light: its
    // sphere and frustum, skipping nodes with the persistent flag 0x04) inside its area-of-effect
    // box, never nodes with the persistent flag 0x40, stopping while the list's size plus one
    // reaches its capacity → 1 (also when stopped); 0 for another light type (nothing appended) or
    // a scene without a subdivision.
    virtual int GatherLightAfectedGNodes(CScene* scene, CLight* light, std::vector<CGeometryNode*>* nodes);
};

// Width and height (fractions of the screen, x left to right, y top to bottom) of the rectangle
// covered by the light's area-of-effect box under the view-projection; both 1 when the camera is
// inside the box or a corner of it lies behind the camera.
void CalcLightScreenExtent(const Matrix44& view_proj, const Vec3& camera, CLight* light, float extent[2]);
