// The rigid body's debug drawing: its mass marker (the world centre of mass, the mass and the
// axes of the physics core's body).
#include "quorv/body/quorv_rbody.h"

#include "render/debugdraw.h"

#include <cstdio>

void CQuorvRBody::DrawMassDebug(CRendDevice* device) const
{
    if (!physBody)
        return;
    const Vec3 local = physBody->m_world.com_offset;
    const float* m = worldTM.m;
    const Vec3 centre(m[0] * local.x + m[1] * local.y + m[2] * local.z + m[3],
                      m[4] * local.x + m[5] * local.y + m[6] * local.z + m[7],
                      m[8] * local.x + m[9] * local.y + m[10] * local.z + m[11]);
    GuiDrawCross(device, 0xff0000u, centre, 2.0f);
    char text[64];
    std::snprintf(text, sizeof(text), "mass: %f", double(physBody->m_world.mass) * 100000.0);
    GuiDrawText3D(device, centre, text, 0xff8000u);
    const uint32_t colours[3] = {0xff0000u, 0x00ff00u, 0x0000ffu};
    for (int axis = 0; axis < 3; ++axis)
        GuiDrawLine(device, centre, Vec3Add(centre, Vec3Scale(physBody->m_tm.GetColumn(axis), 5.0f)), colours[axis]);
    GuiDrawFlushLines(device);
}
