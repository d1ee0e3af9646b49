// What the debug-drawing files share: the device choice, the segment sent to
// the device's line buffer, the built-in meshes and the triangle batch.
#pragma once

#include "render/debugdraw.h"

// The device, else the default debug device; null when both are missing.
CRendDevice* GuiDevice(CRendDevice* device);
// The segment into the device's 3-D line buffer, a colour of alpha 0 made opaque.
void GuiSendLine(CRendDevice* device, const Vec3& a, const Vec3& b, uint32_t colour);
