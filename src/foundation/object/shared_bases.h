// Small base parts that classes of the render device, the render backend,
// the geometry objects and the game derive from.
//   CProviderBase        a provider that names itself by a class id (the game's enumeration provider)
//   CRenderClientBase    three words, 0 after construction (the particle renderer, the containers
//                        of fragile surfaces, a class of the render backend)
//   CRenderTextureBase   nothing of its own (a render-texture class of the render device)
//   CTextureSurfaceDesc  the description a texture surface keeps (size, bytes per pixel, flags)
//   CPendingValue        a float that counts as set only above 0.001 (the sensation-and-damage part
//                        of characters and active objects)
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>

class CProviderBase : public CBaseObject {
public:
    // The provider's name; "" in the base.
    virtual const char* GetProviderName() const { return ""; }
    // A second text; "" in the base.
    virtual const char* GetProviderText() const { return ""; }
    // The class id; "CLASSID_UNKNOWN" in the base.
    virtual const char* GetClassId() const { return "CLASSID_UNKNOWN"; }
    // A query whose meaning the derived provider defines; 0 in the base.
    virtual int32_t Query(uintptr_t) { return 0; }

protected:
    int32_t m_words[2] = {};  // for the derived provider
};

class CRenderClientBase : public CBaseObject {
protected:
    int32_t m_words[3] = {};  // for the derived class
};

class CRenderTextureBase : public CBaseObject {};

class CTextureSurfaceDesc {
public:
    // Stores the four values as given → 1 (creates, releases and checks nothing).
    int SetDesc(uint32_t width, uint32_t height, uint32_t bytes_per_pixel, uint32_t flags)
    {
        m_width = width;
        m_height = height;
        m_bytes_per_pixel = bytes_per_pixel;
        m_flags = flags;
        return 1;
    }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint32_t GetBytesPerPixel() const { return m_bytes_per_pixel; }
    uint32_t GetFlags() const { return m_flags; }

private:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_bytes_per_pixel = 0;
    uint32_t m_flags = 0;
};

class CPendingValue {
public:
    static constexpr float kThreshold = 0.001f;

    // Keeps the value when it is above the threshold, else 0.0 (callers clear it with 0.0).
    void SetPendingValue(float value) { m_value = value > kThreshold ? value : 0.0f; }
    // 1 while the value is above the threshold.
    int HasPendingValue() const { return m_value > kThreshold ? 1 : 0; }
    float GetPendingValue() const { return m_value; }

private:
    float m_value = 0.0f;
};
