// How far back the third-person camera may stand: a view-cone sweep through the scene's physics
// bodies with bisection, and the lift of the camera's pivot below ceilings.
#pragma once

#include "foundation/math/vec3.h"

class CPhysSimCtx;

// The longest free distance of the camera from anchor c_anchor along the unit direction d, up to
// distance a, for a view cone of slope b and near radius c that slides from the pivot to the
// anchor as it lengthens: one broad-phase box query, then at most 14 bisection steps. Answers a
// value in (0, a] and writes it divided by a to *out_fraction (1 when nothing is near the sweep).
// Without a simulation context the whole distance is free.
float FitCameraDistance(CPhysSimCtx* ctx, const Vec3& anchor, const Vec3& pivot, const Vec3& d, float a, float b,
                        float c, float* out_fraction);

// Moves the point by up to a along the unit direction, keeping at least b short of the first hit
// of a ray of length a + b. Without a simulation context it moves by a.
void RaiseWithClearance(CPhysSimCtx* ctx, Vec3* point, const Vec3& direction, float a, float b);
