// CMemoryTextureSurface: a texture surface in plain memory, for the tests and
// fuzz targets of what edits texels (blend maps) without a GL device. Create
// makes A8R8G8B8 (or any 32-bit) texels, Lock hands out the rows, Unlock
// records the dirty rectangle; nothing is drawn, loaded or saved.
// CMemorySurfaceCore is a constructed core whose texture surfaces are these.
#pragma once

#include "render/texture/tex_surface.h"
#include "support/render/files_core.h"

#include <cstdint>
#include <vector>

class CMemoryTextureSurface : public CTextureSurface {
public:
    int Init(int, int, int, uint32_t) override { return 1; }
    int SaveDDS(const char*) override { return 0; }
    void ReleaseTexture() override { m_texels.clear(); }
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    int GetBitsPerTexel() override { return 32; }
    // Refused while m_refuse_lock is set.
    int Lock(int* pitch, uint32_t flags, void** bits) override;
    int Unlock(uint32_t, const RECT* rect) override;
    int CopyTo(CTextureSurface*) override { return 0; }
    IDirect3DBaseTexture9* GetD3DTexture() override { return nullptr; }
    int Create(int width, int height, int format, uint32_t flags, int levels) override;
    int Load(const char*) override { return 0; }
    int AddDirtyRect(int, int, int, int) override { return 1; }
    int LockForAccess(int, int* width, int* height) override;
    int UnlockAccess(int) override { return 1; }
    uint32_t GetTexel(int x, int y) override { return m_texels[size_t(y) * size_t(m_width) + size_t(x)]; }
    void SetTexel(int x, int y, uint32_t value) override { m_texels[size_t(y) * size_t(m_width) + size_t(x)] = value; }
    int SaveToFile(const char*) override { return 0; }

    std::vector<uint32_t> m_texels;
    CBaseObject* m_device = nullptr;  // the device it was made for
    int m_width = 0, m_height = 0;
    int m_locks = 0;    // Lock calls that succeeded
    int m_unlocks = 0;
    bool m_refuse_lock = false;
};

// A constructed core whose texture surfaces are memory surfaces (the last one made is kept for
// the test to look at).
class CMemorySurfaceCore : public CFilesCore {
public:
    CBaseObject* CreateTextureSurface(CBaseObject* device) override
    {
        m_last_surface = new CMemoryTextureSurface;
        m_last_surface->m_device = device;
        return m_last_surface;
    }
    CMemoryTextureSurface* m_last_surface = nullptr;
};
