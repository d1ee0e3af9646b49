// A camera-info object for tests and fuzz targets of the camera users: a
// helper whose world position is the camera's, looking one unit along +z,
// with the horizontal field of view it is given.
#pragma once

#include "game/game_imports.h"
#include "scene/object/helper_object.h"

class CTestCameraInfo : public CHelperObject, public ICameraDesc {
public:
    using CHelperObject::CHelperObject;
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        if (void* iface = AnswerCoreIface<ICameraDesc>(this, crc, code))
            return iface;
        return CHelperObject::QueryInterface(crc, code);
    }
    Vec3 GetCameraPosition() override { return GetWorldTM().GetColumn(3); }
    Vec3 GetCameraTarget() override
    {
        const Vec3 at = GetWorldTM().GetColumn(3);
        return Vec3(at.x, at.y, at.z + 1.0f);
    }
    float GetCameraRoll() override { return 0.0f; }
    void GetAngles(float* horizontal, float* vertical) override
    {
        *horizontal = m_fov;
        *vertical = 0.0f;
    }
    float m_fov = 1.0f;
};
