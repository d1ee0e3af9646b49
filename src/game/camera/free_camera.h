// The process-wide free-camera-active flag: raised while a third-person camera flies freely
// (its mode 1); the controllable agent reads it and stops turning with the mouse while it is set.
#pragma once

int IsFreeCameraActive();
void SetFreeCameraActive(int active);
