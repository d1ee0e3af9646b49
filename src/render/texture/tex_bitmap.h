// CTextureBitmap: what the texture server keeps per texture. It turns the
// server's load flags (TXF_*) into surface flags, makes a fresh surface
// through the core's "texture_surface" constructor on every Load, and offers
// texel access in A8R8G8B8 to gameplay code (terrain, blend maps): Lock
// makes the system-memory copy of level 0, the pixel operations read and
// write it, Unlock writes it back. Main thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <memory>

class CEngineCore;
class CRendDevice;
class CTextureSurface;

class CTextureBitmap : public CBaseObject {
public:
    CTextureBitmap(CRendDevice* device, CEngineCore* core);
    ~CTextureBitmap() override;
    CTextureBitmap(const CTextureBitmap&) = delete;
    CTextureBitmap& operator=(const CTextureBitmap&) = delete;

    // Loads the image (an engine path) with the load flags; the size limits reach the surface
    // only with TXF_CACHED → the surface's Load result.
    virtual int Load(const char* path, uint32_t flags, int max_width, int max_height);
    virtual int SaveDDS(const char* path);
    // A new empty surface of the size in the engine pixel format, one level in system memory,
    // replacing the one held → 1, or 0 (reported by the surface).
    virtual int Create(int width, int height, int format);
    // Saves the surface as an image by the path's extension (TGA, JPEG, BMP, DDS) → 1, or 0.
    virtual int SaveToFile(const char* path);
    // The surface, or null before a Load.
    virtual CTextureSurface* GetSurface() { return m_surface.get(); }
    // Deletes the surface.
    virtual void ReleaseSurface();
    // Copies this bitmap's surface into the other's → 1 or 0.
    virtual int CopyTo(CTextureBitmap* other);
    // 1 (the engine keeps one alpha value for every bitmap).
    virtual int GetAlpha() { return m_alpha; }
    // The surface's size; 0, 0 without one.
    virtual void GetSize(int* width, int* height);
    // The system-memory copy of level 0 for the pixel operations → 1, or 0.
    virtual int Lock();
    // Writes the copy back → 1.
    virtual int Unlock();
    // The texel as channels 0-1 (A8R8G8B8 / 255). The pixel operations need a Lock (a texel
    // outside the locked level is an internal error).
    virtual void GetPixelRGBA(int x, int y, float* red, float* green, float* blue, float* alpha);
    virtual void GetPixel(int x, int y, uint32_t* value);
    // Writes the channels 0-1 as A8R8G8B8, each rounded to the nearest byte (halves to even) and
    // clamped to 0-255.
    virtual void SetPixelRGBA(int x, int y, float red, float green, float blue, float alpha);
    virtual void SetPixel(int x, int y, uint32_t value);

    // The load flags of the last Load.
    uint32_t GetLoadFlags() const { return m_flags; }

private:
    // The surface the pixel operations work on; an internal error before a Load.
    CTextureSurface& Surface();

    CRendDevice* m_device;
    CEngineCore* m_core;
    std::unique_ptr<CTextureSurface> m_surface;
    uint32_t m_flags = 0;
    int m_alpha = 1;
};

// The surface flags of a texture's load flags for a device with the DXT support given (DXT1,
// DXT3, DXT5): the texel class and the automatic compression, then the flags translated.
struct t_surface_request {
    int texel_class;
    uint32_t flags;
    int pass_limits;  // the size limits reach the surface (TXF_CACHED)
};
t_surface_request SurfaceRequestOf(uint32_t load_flags, int dxt1, int dxt3, int dxt5);

// A channel 0-1 as a byte: rounded to the nearest integer, halves to even, clamped to 0-255
// (NaN gives 0).
uint32_t ChannelByte(float value);
