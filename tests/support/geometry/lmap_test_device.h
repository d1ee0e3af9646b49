// CLMapTestDevice: the recording render device of the light-map tests and
// fuzz target, whose texture surfaces are small files instead of textures
// (CFileTextureSurface): Create records the size and format, SaveDDS writes
// the surface's text to the engine path (failing half way when told to), and
// Load reads a file's text back. The formats the device supports are the
// test's set. CLMapTestCore: a files core over a root folder whose render
// device is such a device.
#pragma once

#include "render/texture/tex_surface.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"

#include <set>
#include <string>
#include <vector>

class CFileTextureSurface : public CTextureSurface {
public:
    explicit CFileTextureSurface(int* fail_saves) : m_fail_saves(fail_saves) {}
    int Init(int, int, int, uint32_t) override { return 1; }
    // Writes m_text to the path; while *fail_saves is above 0 it writes half the text and fails.
    int SaveDDS(const char* path) override;
    void ReleaseTexture() override {}
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    int GetBitsPerTexel() override { return 32; }
    int Lock(int*, uint32_t, void**) override { return 0; }
    int Unlock(uint32_t, const RECT*) override { return 0; }
    int CopyTo(CTextureSurface*) override { return 0; }
    IDirect3DBaseTexture9* GetD3DTexture() override { return nullptr; }
    int Create(int width, int height, int format, uint32_t flags, int levels) override;
    // Reads the file's text into m_text → 1; 0 when it cannot be read.
    int Load(const char* path) override;
    int AddDirtyRect(int, int, int, int) override { return 1; }
    int LockForAccess(int, int*, int*) override { return 0; }
    int UnlockAccess(int) override { return 1; }
    uint32_t GetTexel(int, int) override { return 0; }
    void SetTexel(int, int, uint32_t) override {}
    int SaveToFile(const char* path) override { return SaveDDS(path); }

    std::string m_text = "page";
    uint32_t m_flags = 0;
    int m_levels = 0;

private:
    int* m_fail_saves;
    int m_width = 0, m_height = 0;
};

class CLMapTestDevice : public CRecordingRendDevice {
public:
    using CRecordingRendDevice::CRecordingRendDevice;
    CTextureSurface* CreateTextureSurface() override;
    int IsTextureFormatSupported(int engine_format) override { return m_formats.count(engine_format) ? 1 : 0; }

    std::set<int> m_formats = {PIXELFORMAT_A8R8G8B8, PIXELFORMAT_X8R8G8B8, PIXELFORMAT_DXT5, PIXELFORMAT_DXT3};
    std::vector<CFileTextureSurface*> m_surfaces;  // every surface made (not owned)
    int m_fail_saves = 0;                         // saves that still fail
};

class CLMapTestCore : public CFilesCore {
public:
    explicit CLMapTestCore(const std::string& root) : CFilesCore(root), m_device(this) {}
    CRenderDeviceIface* GetRenderDevice() override { return &m_device; }
    CLMapTestDevice m_device;
};
