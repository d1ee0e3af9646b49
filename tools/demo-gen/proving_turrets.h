// The proving ground's turning machines (proving_turrets.cpp): a sentry gun and a security camera
// ahead of the player's start, on the floor's right. The proving ground's recipe
// (proving_recipes.cpp) writes them among its model nodes.
#pragma once

#include "scene_text.h"

// Where the machines' models (turret_model_recipes.cpp) hold their heads: the joint bone's height
// above the root and how far ahead of it, along the head's z axis, the tip bone sits (the gun's
// muzzle, the camera's lens).
constexpr float c_gun_pivot_height = 10.0f;
constexpr float c_gun_barrel_tip = 14.0f;
constexpr float c_camera_head_height = 26.0f;
constexpr float c_camera_lens_ahead = 6.0f;

// The machines' model nodes (the sentry gun "sentry", then the security camera
// "security_camera") with ids from first_id on → the number written.
int WriteProvingTurrets(CSceneText& out, int first_id);
// The helpers that ride the machines' tip bones ("sentry_sight" on the gun's muzzle, then
// "camera_sight" on the camera's lens) with ids from first_id on → the number written.
int WriteProvingTurretSights(CSceneText& out, int first_id);
