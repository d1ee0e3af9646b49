// Blending helpers of the biped's walking and idling: vectors and rotations
// interpolated along their arcs, leg targets blended as a whole, and the map
// from a walk phase to a walk clip's own time.
#pragma once

#include "anim/biped.h"

// The direction of a swung towards b by t along their arc, its length interpolated linearly; a
// when the two are (nearly) parallel.
Vec3 Vec3SlerpWithLength(const Vec3& a, const Vec3& b, float t);
// Spherical interpolation along the shorter arc; a linear blend only when the angle is exactly 0.
Quat QuatSlerpShortest(const Quat& a, const Quat& b, float t);
// Foot matrices blended: the rotation by QuatSlerpShortest, the position linearly.
Matrix44 BlendLegTargets(const Matrix44& a, const Matrix44& b, float t);
// One leg target blended towards another: foot matrix, knee direction along its arc, toe linearly.
CMAnimNodeBiped::t_leg BlendFootTarget(const CMAnimNodeBiped::t_leg& a, const CMAnimNodeBiped::t_leg& b, float t);
// Both legs blended (out may be a or b).
void BlendLegPair(const CMAnimNodeBiped::t_leg* a, const CMAnimNodeBiped::t_leg* b, float t,
                  CMAnimNodeBiped::t_leg* out);
// The clip time (normalised, not wrapped) of the walk phase x in the source; mirrored timing runs
// the phase backwards.
float WalkPhaseToClipTime(float x, const CMAnimNodeBiped::t_walk_source& source, int mirrored);
// s(u) = 3u² - 2u³.
inline float BipedSmoothstep(float u) { return u * u * (3.0f - 2.0f * u); }
// The fraction of x in [0, 1).
float BipedFrac(float x);
// The angle wrapped into [-π, π].
float BipedWrapPi(float a);
// Pushes a frame above the source holding the source's poses as they are, valid bits included (the
// buffer's own copying push marks them not valid) → 1; 0 when it does not fit.
int PushPoseCopy(const CManimBuffer::t_frame& source, CManimBuffer::t_frame* out);
