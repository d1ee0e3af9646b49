// 3-D labels: a text drawn at its point's screen position.
#include "render/debugdraw/gui_draw_internal.h"

#include "foundation/math/float_to_int.h"
#include "render/rend_device.h"

void GuiDrawText3D(CRendDevice* device, const Vec3& point, const char* text, uint32_t colour)
{
    CRendDevice* target = GuiDevice(device);
    Matrix44 transform;
    if (!target || !text || !target->GetWorldViewProjection(&transform))
        return;
    // A point behind the camera would come out mirrored through the centre of the screen.
    const float w = transform.m[12] * point.x + transform.m[13] * point.y + transform.m[14] * point.z + transform.m[15];
    if (!(w > 0.0f))
        return;
    Vec3 screen;
    int flag = 0;
    if (!target->ProjectPoints(&point, sizeof point, &screen, sizeof screen, 1, &flag))
        return;
    // Just in front of the camera plane the projection runs far beyond any int: clamped.
    target->DrawText(TruncToInt32(screen.x), TruncToInt32(screen.y), int((colour >> 16) & 0xFF),
                     int((colour >> 8) & 0xFF), int(colour & 0xFF), "%s", text);
}
