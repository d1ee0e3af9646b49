// The instant bullet of the game-play guns (sentry guns, the combat
// helicopter): the aim scattered in the gun's cone, the ray traced from the
// muzzle, the impact dealt to the hit object and to the shoot-through ones
// before it, and the rules game told when the player was hit. Main thread only.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

class CCustomObject;
class CGameObject;

// One shot of a gun: where it leaves, where it aims, and the gun's values.
struct t_instant_shot {
    Vec3 start;                   // the muzzle
    Vec3 aim;                     // unit length, before the spread
    float cone = 0.0f;            // the largest tilt of the spread (radians)
    const char* weapon = nullptr; // the weapon id of the impact effects
    float magnitude = 0.0f;       // push at the const distance
    float damage = 0.0f;          // damage multiplicator (5× at point-blank range, 0.2× the least)
    float magnitude_fall = 0.0f;  // per metre beyond the const distance
    float damage_fall = 0.0f;
    float const_dist = 0.0f;
    bool push_along_aim = false;  // the impacts take the aim as their direction, not the scattered shot
};

// The most shoot-through objects one shot passes before its hit.
constexpr int32_t kInstantShotFurtherHits = 32;

// Scatters the aim (the spin about it, then the tilt, from the shooter's Uniform), traces the ray from
// the start past the shooter's scene object, and deals the impact through the shooter's part at the time:
// the hit (a miss draws its tracer) and every shoot-through object before it (no tracer). A hit player
// sets the rules game's last attack on the player to the time.
void FireInstantShot(CGameObject* shooter, CCustomObject& part, float time, const t_instant_shot& shot);
