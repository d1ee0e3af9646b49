// What the debug-drawing files share: the device choice, the segment sent to
// the device's line buffer, the built-in meshes and the triangle batch.
#pragma once

#include "render/debugdraw.h"

// The device, else the default debug device; null when both are missing.
CRendDevice* GuiDevice(CRendDevice* device);
// The segment into the device's 3-D line buffer, a colour of alpha 0 made opaque.
void GuiSendLine(CRendDevice* device, const Vec3& a, const Vec3& b, uint32_t colour);
// The unit normal of (b - a) x (c - a); zero for a degenerate triangle.
Vec3 GuiFaceNormal(const Vec3& a, const Vec3& b, const Vec3& c);
// Engine vertex flags of the primitive drawer's triangles: position and normal.
constexpr uint32_t kGuiTriangleFlags = 0xA;
// A code-10 triangle (already under its matrix) into the triangle batch, which is drawn when it
// reaches 1000 → 1; 0, with nothing kept, while batching is off.
int GuiBatchTriangle(CRendDevice* device, const Vec3 points[3]);
