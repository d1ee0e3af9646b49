// The proving ground's turning machines (proving_turrets.cpp): a sentry gun and a security camera
// ahead of the player's start, on the floor's right. The proving ground's recipe
// (proving_recipes.cpp) writes them among its model nodes.
#pragma once

#include "scene_text.h"

// The machines' model nodes (the sentry gun "sentry", then the security camera
// "security_camera") with ids from first_id on → the number written.
int WriteProvingTurrets(CSceneText& out, int first_id);
