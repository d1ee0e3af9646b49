// Surfaces, textures and cube textures. Every GPU-side image is a level (or
// cube face) of a GL texture whose first row in memory is the top row of the
// image, as Direct3D has it; render targets are attached to framebuffer
// objects the same way, so reading, locking and copying never flip rows.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9_resource.h"

class IDirect3DBaseTexture9;

// Where a surface's pixels live: a level or face of a GL texture (owned by a
// texture, or by a stand-alone surface), and/or system memory.
class IDirect3DSurface9 final : public IDirect3DResource9 {
public:
    struct t_desc {
        D3DFORMAT format;
        D3DPOOL pool;
        DWORD usage;
        UINT width, height;
        bool lockable;      // Direct3D allows LockRect on it
        bool internal;      // the device's own (back buffer, automatic depth)
        D3DMULTISAMPLE_TYPE multisample;
        DWORD multisample_quality;
    };
    // A stand-alone surface with its own GL texture (render target, depth
    // stencil, default-pool offscreen surface) or system memory.
    static IDirect3DSurface9* CreateStandalone(IDirect3DDevice9* device, const t_desc& desc);
    // A level or face of a texture; shares the texture's reference count.
    IDirect3DSurface9(IDirect3DBaseTexture9* container, const t_desc& desc, unsigned gl_texture,
                      unsigned gl_target, UINT level);

    UINT AddRef() override;
    UINT Release() override;
    D3DRESOURCETYPE GetType() const override { return D3DRTYPE_SURFACE; }

    HRESULT GetDesc(D3DSURFACE_DESC* desc);
    // As Direct3D, and beyond it a READONLY lock of the device's back buffer or automatic
    // depth-stencil surface (D24S8 bytes in Direct3D's order, stencil in the low byte).
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

    // Layer-internal access, for the device and the image readers and writers.
    const t_desc& Desc() const { return m_desc; }
    unsigned GLTexture() const { return m_gl_texture; }  // 0 without GPU storage
    unsigned GLTarget() const { return m_gl_target; }    // GL_TEXTURE_2D(_MULTISAMPLE) or a cube face
    UINT GLLevel() const { return m_level; }
    bool IsMultisampled() const { return m_desc.multisample != D3DMULTISAMPLE_NONE; }
    // A single-sample GL texture with the current pixels: the surface's own,
    // or for a multisampled one its resolve texture, resolved now.
    unsigned SingleSampleTexture();
    // Gives a target texture's GL levels their storage when they have none yet (see
    // IDirect3DBaseTexture9::GiveGLLevels); the device calls it before a framebuffer takes the surface.
    void GiveGLLevels();
    bool HasSystemMemory() const { return m_desc.pool != D3DPOOL_DEFAULT; }
    // A level or face of a texture, not a surface of its own.
    bool IsTextureLevel() const { return m_container != nullptr; }
    // The surface is all of its GL texture: a surface of its own, or the one level of a 2-D texture.
    bool IsWholeTexture() const;
    // The rectangle a call names (the whole surface when null) when it is
    // not empty, not flipped and lies inside the surface.
    bool RectInside(const RECT* rect, RECT* r) const;
    // Copies all pixels, tightly packed rows, top row first.
    bool ReadPixels(std::vector<uint8_t>* out);
    // Writes the rectangle (whole surface when null) from rows `pitch` bytes
    // apart; compressed formats need block-aligned rectangles.
    bool WritePixels(const RECT* rect, const void* data, UINT pitch);
    // Whether AdoptPixels may take `bytes` bytes: the surface keeps system memory, is not locked, and that is
    // the size of its packed pixels.
    bool CanAdopt(size_t bytes) const;
    // Takes a whole level's packed pixels as the system-memory copy instead of copying them (`pixels` is left
    // with the copy it replaced, if any) and sends them on as WritePixels does (false when GL refuses them).
    bool AdoptPixels(std::vector<uint8_t>* pixels);

private:
    friend class IDirect3DBaseTexture9;
    IDirect3DSurface9(IDirect3DDevice9* device, const t_desc& desc);
    ~IDirect3DSurface9() override;
    bool DownloadLevel(uint8_t* out);
    void UploadLevel(const uint8_t* data);
    // Where the rectangle starts in the system-memory copy (or a default-pool surface's lock copy).
    uint8_t* MemoryAt(const RECT& r);
    // The system-memory copy, made at the first call: cleared, or read back from GL when it was let go.
    uint8_t* SystemMemory();
    // Lets go of a managed level's system-memory copy once GL holds the same bytes (not while locked): a level
    // made from a file then keeps one copy of its pixels, and SystemMemory reads it back at its first other use.
    void LetGoOfSystemMemory();
    // Copies the rectangle, rows `pitch` bytes apart, into the GL texture.
    bool Upload(const RECT& r, const uint8_t* src, UINT pitch);
    // The cube face (0 for a 2-D texture level or a surface of its own).
    UINT Face() const;

    IDirect3DBaseTexture9* m_container = nullptr;
    t_desc m_desc;
    unsigned m_gl_texture = 0;
    unsigned m_gl_target = 0;
    UINT m_level = 0;
    bool m_owns_gl_texture = false;
    unsigned m_resolve_texture = 0;  // multisampled surfaces: where they are resolved
    std::vector<uint8_t> m_memory;  // system-memory pixels, or the transient lock copy of a default-pool one
    bool m_memory_in_gl = false;    // the system-memory copy was let go: GL holds the level's pixels
    bool m_locked = false;
    DWORD m_lock_flags = 0;
    RECT m_lock_rect = {};
};

// What 2-D and cube textures share: the GL texture, its format, levels and
// surfaces, and the sampler state last applied to it.
class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    DWORD GetLevelCount() const { return m_levels; }
    DWORD SetLOD(DWORD lod);
    DWORD GetLOD() const { return m_lod; }
    void GenerateMipSubLevels() {}
    // Managed textures: uploads the dirty regions now rather than at the next draw.
    void PreLoad()
    {
        if (m_any_dirty)
            UploadDirty();
    }

    // Layer-internal access.
    unsigned GLTexture() const { return m_gl_texture; }
    unsigned GLTarget() const { return m_gl_target; }
    D3DFORMAT GetFormat() const { return m_format; }
    DWORD GetUsage() const { return m_usage; }
    // Sampler values last applied to the GL texture, indexed by sampler
    // state (the draw path only sets what changed).
    DWORD m_applied_sampler[14] = {};
    bool m_sampler_applied = false;
    // Depth textures: whether the GL texture compares (a shadow sampler reads it).
    bool m_depth = false;
    bool m_applied_compare = false;
    // Managed textures keep their pixels in system memory and, as in
    // Direct3D, a dirty region per face (in level-0 texels) that locks and
    // AddDirtyRect grow; the draw path uploads it when the texture is used.
    // GL gets a managed texture's storage only then, with the pixels in one
    // step: until that first upload the whole texture is dirty and writes
    // stay in system memory. After it, the levels of a block-compressed
    // texture (kept by GL exactly as given) let go of their system-memory
    // copies, which are read back from GL when a lock or read needs them.
    void MarkDirty(const IDirect3DSurface9* level, const RECT& rect);
    bool HasDirtyRegions() const { return m_any_dirty; }
    void UploadDirty();
    bool HasGLStorage() const { return !m_storage_pending; }
    // Render-target and depth-stencil textures get their GL levels at their first use (drawn into,
    // copied, read or sampled), as they are then: a driver clears what it allocates, so a target
    // that is never used costs neither that clear nor its memory.
    void GiveGLLevels()
    {
        if (m_levels_pending)
            AllocateGLLevels();
    }
    bool HasGLLevels() const { return !m_levels_pending; }

protected:
    IDirect3DBaseTexture9(IDirect3DDevice9* device, D3DPOOL pool) : IDirect3DResource9(device, pool, false) {}
    ~IDirect3DBaseTexture9() override;
    // Creates the GL texture (unless system memory) and one surface per
    // level and face; false when the format has no GL stand-in.
    bool CreateStorage(unsigned gl_target, UINT edge_width, UINT edge_height, UINT levels, DWORD usage,
                       D3DFORMAT format, UINT faces);
    IDirect3DSurface9* Surface(UINT face, UINT level) const;
    // Grows the face's dirty region by a level-0 rectangle (the whole face when null).
    HRESULT AddDirtyRegion(UINT face, const RECT* rect);
    // Gives a managed texture's GL levels their storage, filled from system memory.
    void GiveGLStorage();
    void AllocateGLLevels();

private:
    unsigned m_gl_texture = 0;
    unsigned m_gl_target = 0;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    DWORD m_usage = 0;
    DWORD m_levels = 0;
    DWORD m_lod = 0;
    UINT m_faces = 0;
    std::vector<IDirect3DSurface9*> m_surfaces;  // face-major
    std::vector<RECT> m_dirty;                   // per face; empty when clean
    bool m_any_dirty = false;
    bool m_storage_pending = false;              // managed: GL levels not given storage yet
    bool m_levels_pending = false;               // target: GL levels not allocated yet
};

class IDirect3DTexture9 final : public IDirect3DBaseTexture9 {
public:
    IDirect3DTexture9(IDirect3DDevice9* device, D3DPOOL pool) : IDirect3DBaseTexture9(device, pool) {}
    bool Create(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format);
    D3DRESOURCETYPE GetType() const override { return D3DRTYPE_TEXTURE; }

    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);
    HRESULT AddDirtyRect(const RECT* rect) { return AddDirtyRegion(0, rect); }
};

class IDirect3DCubeTexture9 final : public IDirect3DBaseTexture9 {
public:
    IDirect3DCubeTexture9(IDirect3DDevice9* device, D3DPOOL pool) : IDirect3DBaseTexture9(device, pool) {}
    bool Create(UINT edge, UINT levels, DWORD usage, D3DFORMAT format);
    D3DRESOURCETYPE GetType() const override { return D3DRTYPE_CUBETEXTURE; }

    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level);
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) { return AddDirtyRegion(face, rect); }
};
