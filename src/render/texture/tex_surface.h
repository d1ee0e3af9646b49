// Texture surfaces: the engine's wrapper around one Direct3D texture.
// CTextureSurface is what every user sees; CTextureSurfaceD3DX8 is the one
// implementation, on the Direct3D layer and the image layer's D3DX calls. A
// surface is created empty (Create) or from an image file read through the
// core's file systems (Load), chooses its pixel format and mip chain from
// its texel class and surface flags, is written straight into level 0
// (Lock / Unlock, only the rectangle given becomes dirty), is read and
// written texel by texel through one system-memory copy (LockForAccess ..
// UnlockAccess), and saves itself as an image file.
//
// Surfaces outside the managed pool survive the loss of the Direct3D device
// when "Render core\managed textures" is 0: they listen to the device and
// load their file again when it comes back. The core's constructor
// "texture_surface" makes a CTextureSurfaceD3DX8 for a render device
// (CEngineCore::CreateTextureSurface). Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "platform/d3d9/d3d9_types.h"

#include <cstdint>
#include <string>

class CRendDevice;
class IDirect3DBaseTexture9;
class IDirect3DTexture9;
struct t_device_listener;

// Surface flags (Init's flags): how Load builds the texture.
enum ESurfaceFlags : uint32_t {
    SURFACE_DXT1 = 0x1,              // compress to DXT1
    SURFACE_DXT3 = 0x4,              // compress to DXT3
    SURFACE_DXT5 = 0x10,             // compress to DXT5 (of several, the last of DXT1, DXT3, DXT5 wins)
    SURFACE_SYSTEM_MEMORY = 0x80,    // the system-memory pool (else managed)
    SURFACE_CUBE = 0x200,            // a cube map
    SURFACE_ONE_MIP = 0x400,         // one mip level
    SURFACE_NO_SIZE_LIMIT = 0x800,   // the size limits do not apply
    SURFACE_R5G6B5 = 0x1000,         // the 16-bit class uses R5G6B5; dithered filtering
    SURFACE_POINT_FILTER = 0x2000,   // point filtering
    SURFACE_KEEP_FILE = 0x8000,      // the file's format and mips, whole top levels skipped to fit the limits
    SURFACE_MANAGED = 0x10000,       // the managed pool even with SURFACE_SYSTEM_MEMORY
    SURFACE_KEEP_FORMAT = 0x20000,   // the file's pixel format
};

class CTextureSurface : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Width x height x bits per texel / 8 plus the object itself.
    virtual int GetMemorySize();
    // Stores the size limits (-1: none), the texel class (bytes per texel, 2 or 4) and the
    // surface flags that Load uses → 1. Create and Load set the class of what they made.
    virtual int Init(int max_width, int max_height, int texel_class, uint32_t flags) = 0;
    virtual int SaveDDS(const char* path) = 0;
    virtual void ReleaseTexture() = 0;
    // The top level's size; the size limits before anything was loaded.
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // 4 for DXT1, 8 for DXT2-5, else 8 x the texel class.
    virtual int GetBitsPerTexel() = 0;
    // Locks level 0 for writing (flags must be 0) → 1 with its pitch and bits; 0 for a texel
    // class below 2 (a compressed or unknown format) or a failed lock (reported).
    virtual int Lock(int* pitch, uint32_t flags, void** bits) = 0;
    // Adds the rectangle (the whole texture when null) as dirty region and unlocks → 1 or 0.
    virtual int Unlock(uint32_t flags, const RECT* rect) = 0;
    // Copies the top level into the other surface, resampled → 1; 0 when either is of another
    // kind or the copy fails.
    virtual int CopyTo(CTextureSurface* dest) = 0;
    // The Direct3D texture, or null.
    virtual IDirect3DBaseTexture9* GetD3DTexture() = 0;
    // The engine pixel format; an internal error while it is unknown.
    virtual int GetFormat();
    // An empty texture of the engine format with the flags (SURFACE_SYSTEM_MEMORY) and levels
    // (0: the full chain) → 1, or 0 with the Direct3D error reported.
    virtual int Create(int width, int height, int format, uint32_t flags, int levels) = 0;
    // The texture from an image file (an engine path) → 1, or 0 with the reason reported.
    virtual int Load(const char* path) = 0;
    // Adds part of level 0 as dirty region, clamped to the texture → 1.
    virtual int AddDirtyRect(int left, int top, int right, int bottom) = 0;
    // Makes the system-memory copy of the level for texel access → 1 with the level's size.
    virtual int LockForAccess(int level, int* width, int* height) = 0;
    // Writes the copy back into the level and drops it → 1.
    virtual int UnlockAccess(int level) = 0;
    // The 32-bit A8R8G8B8 texel of the access copy; outside the level an internal error.
    virtual uint32_t GetTexel(int x, int y) = 0;
    virtual void SetTexel(int x, int y, uint32_t value) = 0;
    // Saves as TGA, JPEG, BMP or DDS by the extension (letter case ignored) → 1; 0 for another
    // extension or a failed write. The path is an engine path (mapped to the disk).
    virtual int SaveToFile(const char* path) = 0;
    // The disk time (CEngineCore::GetFileTime's steps) that the file Load last read had when it
    // was opened; 0 before a load and for an archive member.
    uint64_t GetFileTime() const { return m_file_time; }

protected:
    int32_t m_format = -1;  // engine pixel format, -1 while unknown
    uint64_t m_file_time = 0;
};

class CTextureSurfaceD3DX8 : public CTextureSurface {
    CV_DECLARE_RTTI()

public:
    // The device is required (an internal error otherwise). With "Render core\managed textures"
    // 0 the surface listens to the device's loss and restore.
    explicit CTextureSurfaceD3DX8(CRendDevice* device);
    // Releases the texture (an access copy still present is an internal error) and stops
    // listening.
    ~CTextureSurfaceD3DX8() override;
    CTextureSurfaceD3DX8(const CTextureSurfaceD3DX8&) = delete;
    CTextureSurfaceD3DX8& operator=(const CTextureSurfaceD3DX8&) = delete;

    // Loss (2): a surface outside the managed pool with a file name releases its texture;
    // restore (3): it loads the file again. Other codes are ignored.
    int OnDeviceNotify(int* notification) override;

    int Init(int max_width, int max_height, int texel_class, uint32_t flags) override;
    int SaveDDS(const char* path) override;
    void ReleaseTexture() override;
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    int GetBitsPerTexel() override;
    int Lock(int* pitch, uint32_t flags, void** bits) override;
    int Unlock(uint32_t flags, const RECT* rect) override;
    int CopyTo(CTextureSurface* dest) override;
    IDirect3DBaseTexture9* GetD3DTexture() override { return m_texture; }
    int Create(int width, int height, int format, uint32_t flags, int levels) override;
    int Load(const char* path) override;
    int AddDirtyRect(int left, int top, int right, int bottom) override;
    int LockForAccess(int level, int* width, int* height) override;
    int UnlockAccess(int level) override;
    uint32_t GetTexel(int x, int y) override;
    void SetTexel(int x, int y, uint32_t value) override;
    int SaveToFile(const char* path) override;

    // The file the surface was last loaded from ("" before).
    const std::string& GetFileName() const { return m_file_name; }
    int IsManaged() const { return m_managed; }
    int GetTexelClass() const { return m_texel_class; }
    uint32_t GetFlags() const { return m_flags; }

private:
    // Loads into the existing texture's level 0 (a reload) → 1 or 0.
    int Reload(const uint8_t* data, int32_t size);
    // Builds a new texture from the file's bytes in the target format (D3DFMT_UNKNOWN: the
    // file's), compressed or not → 1 or 0.
    int Build(const char* path, const uint8_t* data, int32_t size, D3DFORMAT target, bool compressed);
    // The uncompressed format of the texel class, D3DFMT_UNKNOWN when the device has none.
    D3DFORMAT ChooseTargetFormat();
    // The 2-D texture (null for a cube map or none).
    IDirect3DTexture9* Texture2D();
    // Stores the engine format of the Direct3D one → 1; 0 (reported) when it has no engine id.
    int TakeFormat(const char* path, D3DFORMAT format);
    // The address of a texel of the access copy (an internal error outside the accessed level).
    uint32_t* TexelAt(int x, int y);
    // Reports "D3D_error: %s" → 0.
    int ReportD3D(int32_t hr);
    // Reports "%s: %s" with the path (or the operation) and the Direct3D error text → 0.
    int ReportD3D(const char* what, int32_t hr);

    CRendDevice* m_device;
    t_device_listener* m_listener = nullptr;
    int m_width = 0, m_height = 0;
    int m_texel_class = 0;
    uint32_t m_flags = 0;
    int m_levels = 0;
    IDirect3DBaseTexture9* m_texture = nullptr;
    std::string m_file_name;
    int m_managed = 0;
    // Texel access: the system-memory copy and the locked level.
    IDirect3DTexture9* m_access = nullptr;
    uint8_t* m_access_bits = nullptr;
    int m_access_pitch = 0;
    int m_access_width = 0, m_access_height = 0;
};

// The bytes per texel of an engine pixel format, truncated (DXT1's half byte gives 0; 0 for an
// unknown id).
int TexelBytesOfFormat(int engine_format);
// The engine pixel format 0-22 whose Direct3D format is the one given, or -1.
int EngineFormatOf(D3DFORMAT format);
