// CTextureServer: owns every texture the engine uses. A request by file
// name and load flags (ETextureLoadFlags) answers a handle at once; the image
// loads later, in one batch when the render device next begins a scene or
// when the core asks (LoadDeferred), or on first use (GetTexture,
// GetCachedBitmap). Loading goes through a cache of converted .dds files
// (TextureCachePath): outside editor mode only the cached files are read; in
// editor mode (and with TXF_CHECK_SOURCE) a source image newer than its
// cached copy is converted again and the copy gets the source's file time.
// A texture that cannot be loaded shows kFallbackTexture. Each texture may
// carry a value-pair file beside it (".cfg": "force16bits", "force32bits",
// "ai_material", and keys other parts read through GetConfig).
//
// Handles are 32-bit (slot and generation, TexHandle): a handle whose
// texture was freed resolves to nothing, and 0 and kNoTexture name none.
// Reference counts decide when a texture goes; whatever is still held when
// the server is destroyed is reported and freed. The render device creates
// the one server in CreateServers and forwards its texture operations to it.
// Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "render/device/handle_table.h"
#include "render/render_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAIMaterial;
class CCIDValuePair;
class CEngineCore;
class CRendDevice;
class CTextureBitmap;
class IDirect3DBaseTexture9;

// The stand-by texture of one that cannot be loaded, and the one every request gets while
// "Render core\Debug\Disable textures" is set (unless TXF_ALWAYS_LOAD).
constexpr const char* kFallbackTexture = "DATA\\TEXTURES\\SYSTEM\\invalid_texture.jpg";
constexpr const char* kDummyTexture = "DATA\\TEXTURES\\dummy.tga";

class CTextureServer : public CBaseObject {
public:
    // One texture: what a handle names.
    struct t_tex_entry {
        CSharedStr name;
        int32_t load_count = 0;  // load attempts (one in practice)
        std::unique_ptr<CTextureBitmap> bitmap;  // null until loaded, or when even the stand-by failed
        std::unique_ptr<CCIDValuePair> config;   // null until read, or when there is none
        int config_read = 0;
        CAIMaterial* material = nullptr;  // the configuration's "ai_material"
        int32_t ref_count = 1;
        uint32_t flags = 0;
        uint64_t file_time = 0;  // of the file loaded (the cached copy, or the converted source)
        TexHandle handle = 0;
    };

    // Both are required (an internal error otherwise). Makes the cache folder (one level) when
    // it is missing, reporting "Cannot create tex-cache folder \"%s\"" when it cannot.
    CTextureServer(CEngineCore* core, CRendDevice* device);
    // Logs the total load time, reports every texture still held ("%d unreleased texture(s)")
    // and frees them all.
    ~CTextureServer() override;
    CTextureServer(const CTextureServer&) = delete;
    CTextureServer& operator=(const CTextureServer&) = delete;

    // Requests the texture (kDummyTexture while textures are disabled) without loading it → its
    // handle (the known one with one more reference, unless TXF_UNIQUE), 0 when the table is full.
    virtual TexHandle LoadTexture(const char* name, uint32_t flags);
    // The same without the substitution; *existed tells whether the handle was known.
    // "$scenemap0" .. "$scenemap7" read the current scene's "Maps\mapN" setting.
    virtual TexHandle FindOrCreate(const char* name, uint32_t flags, int* existed);
    // The handle the name (letter case counts) finds, or 0.
    virtual TexHandle Find(const char* name);

    // The bitmap, loaded on first use (the stand-by on failure), or null.
    CTextureBitmap* GetTexture(TexHandle handle);
    // The Direct3D texture of a live handle, loaded on first use; null for anything else.
    IDirect3DBaseTexture9* GetCachedBitmap(TexHandle handle);
    // Drops one reference; the texture goes with the last. Nothing for a dead handle.
    void ReleaseTexture(TexHandle handle);
    // Loads every requested texture not loaded yet, in name order, posting the loading-progress
    // core event after each when asked → 1. Nothing until a new request comes after a batch.
    int LoadDeferred(int post_progress);
    // The texture's configuration (read on first use), or null.
    CCIDValuePair* GetConfig(TexHandle handle);
    CCIDValuePair* GetConfig(const char* name);
    // The configuration's AI material (read on first use), or null.
    CAIMaterial* GetTextureMaterial(TexHandle handle);
    const char* GetTextureHandleName(TexHandle handle);
    // Width, height, bytes per texel (at least 1) and the alpha value of a loaded texture → 1;
    // 0 with -1 in the first three otherwise.
    int GetTextureHandleInfo(TexHandle handle, int* width, int* height, int* bytes_per_texel, int* alpha);
    // Writes the loaded texture under the root folder by its name, in the format of its extension
    // → 1; 0 for a name that leaves the root (a ".." part, a drive, a leading separator).
    int SaveTexture(TexHandle handle);
    // Logs every loaded texture and the totals.
    void DumpInfo();
    // Deletes every bitmap; entries, counts and load counts stay (GetTexture then answers null).
    void UnloadAll();

    // The reference count of a live handle, or -1.
    int32_t GetRefCount(TexHandle handle) const;
    // Live entries.
    int GetEntryCount() const { return m_table.Count(); }
    int IsDeferredDone() const { return m_deferred_done; }
    // The cache folder (engine path relative to the root) from the core's cache_folder and
    // tex_cache, "" for none.
    std::string GetCacheFolder() const;

private:

    // The live entry of a handle, or null.
    t_tex_entry* Entry(TexHandle handle) const;
    // Loads the entry's bitmap with the flags, the stand-by on failure.
    void LoadEntry(t_tex_entry* entry, uint32_t flags);
    // Loads through the cache (or converts the source into it) → the bitmap, or null (reported).
    std::unique_ptr<CTextureBitmap> LoadBitmap(const char* name, uint32_t flags, uint64_t* file_time);
    // Reads the entry's ".cfg" and its AI material, once.
    void ReadConfig(t_tex_entry* entry);
    // The disk path of an engine path under the root folder, "" without a root.
    std::string DiskPath(const std::string& path) const;
    // The "$scenemapN" alias of the name, or the name.
    std::string ResolveAlias(const char* name) const;
    // Every live entry, ordered by name (then by age).
    std::vector<t_tex_entry*> EntriesByName() const;
    void FreeEntry(t_tex_entry* entry);

    CEngineCore* m_core;
    CRendDevice* m_device;
    CHandleTable<t_tex_entry> m_table;
    // The latest entry of each name, byte order; TXF_UNIQUE entries replace it. Looked up by
    // text without making a string of it.
    std::map<std::string, TexHandle, std::less<>> m_index;
    int m_deferred_done = 0;
    double m_total_load_time = 0.0;
    const int32_t* m_disable_textures = nullptr;  // live "Render core\Debug\Disable textures"
};

// The cached file of a texture: "<folder>\<NAME><.EXT>_0x<key>.dds" with the normalised (upper-case)
// file name and extension, key = load flags XOR PathHash(name, "DATA\TEXTURES").
std::string TextureCachePath(const std::string& folder, const char* name, uint32_t flags);
// The configuration file beside an image: its drive, folder and file name with ".cfg".
std::string TextureConfigPath(const char* name);
