// Small geometry and scene services that live beside the navigation code but
// serve other subsystems: the physics plug-in's ray tests use the closest
// points of a line and a segment, and the game objects draw directions in a
// cone and gather the placed objects inside a sphere. The bone controller
// these game objects use is registered by the animation library
// (CBoneControllerImpl, anim/bone_access.cpp), not here.
#pragma once

#include "foundation/math/vec3.h"

#include <vector>

class CScene;
class CSceneObject;

// The squared distance between the infinite line through a0 and a1 and the segment b0-b1, in
// single precision. s receives the parameter of the nearest point on the line (a0 + s (a1 - a0),
// not limited) and t that on the segment (b0 + t (b1 - b0), in [0, 1]); either may be null. Nearly
// parallel pairs (det of the 2 x 2 system below about 0.0562) answer the distance of b0 with t 0.
// a0 and a1 must differ.
float LineSegmentClosest(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, float* s, float* t);

// A random unit vector within half_angle radians of +Y, uniform over the cone's spherical cap:
// two draws of g_random, the first for the angle about Y, the second for the height.
void RandomDirInCone(Vec3* out, float half_angle);

// Appends to out every object of the scene's subdivision that touches the sphere and is a
// geometry node (GetSceneObjectType 0; helpers never are) → 1.
int CollectObjectsInSphere(CScene* scene, const Vec3& centre, float radius, std::vector<CSceneObject*>* out);
