/*
 * Holds one process-wide flag, storing any nonzero argument as 1.
 */
#include "game/camera/free_camera.h"

namespace {
int g_free_camera_active = 0;   // main thread only
}

int IsFreeCameraActive() { return g_free_camera_active; }

void SetFreeCameraActive(int active) { g_free_camera_active = active ? 1 : 0; }
