// What the weapon and impact effects of the game utilities share: the render effects of a core,
// the matrix that faces a particle effect along a direction and the spawn of a particle file.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

class CEngineCore;
class IRenderFX;

// The render back end's effects of the core, or null.
IRenderFX* CoreRenderFX(CEngineCore* core);
// Translation at the point, forward (z) axis along the unit direction with (0, 1, 0) as up; a
// vertical direction takes (0, 0, 1) as up.
Matrix44 EffectFacingMatrix(const Vec3& point, const Vec3& direction);
// The particle file spawned at the matrix in the core's current scene at the game's time; nothing
// without a scene or a particle manager.
void SpawnEffectParticles(CEngineCore* core, const char* file, const Matrix44& matrix);
