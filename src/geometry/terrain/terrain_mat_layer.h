// CTerrainMatLayer: how terrain is textured. A blend map whose four channels
// weight four layers, one texture and one scale per layer, and two extra
// maps: an editable map (loaded with TXF_NO_SIZE_LIMIT, 512, locked level by
// level and saved back to its file) and a second map whose size is recorded.
// The terrain shader owns one, read from the file its shader block names;
// every regular elevation grid makes one. The set reads and writes itself as
// a small text block in a token stream (Read, Write). Most blend-map
// operations pass through unchanged.
//
// The blend map is the core render object's shared map
// (CCoreRender::AcquireBlendMap, reached through the device's core render
// object), taken at construction and given back by ReleaseAll; it is the
// layer store of CTerrainMatLayerBase, whose four values are the layer
// scales (0.0 until set). Textures are loaded, looked up and released through
// the render device given at construction. Word array 1 of the base holds
// the layer texture handles; the names, which a 32-bit word held as a
// pointer, are strings here and word array 0 stays 0.
//
// The block (one token per line, through the stream's formatted output, so a
// binarized stream gets the same tokens): "{", the version 6, per layer "1"
// and the texture name in double quotes or "0", then the scale "%3.3f"; the
// editable map as 1, a blank and the name in double quotes, or "0"; the
// second map the same; "}". Read takes versions up to 6: the extra maps only
// from version 5 on, and for versions 5 and below the blend map's own body
// (CBlendMap::ReadBody, which ends with the block's "}").
//
// Failures: a device without the core render object's blend map is an
// internal error (the base asserts). A texture that fails to load leaves the
// handle 0 and keeps the name. Read answers 0 at the first unexpected token,
// keeping what it had set. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/object/terrain_mat_layer_base.h"
#include "platform/d3d9/d3d9_types.h"
#include "render/render_types.h"

#include <cstdint>
#include <string>
#include <vector>

class CBlendMap;
class CIStream;
class COStream;
class CRendDevice;
class CTextureBitmap;
class CTextureSurface;
class IDirect3DBaseTexture9;

class CTerrainMatLayer : public CBaseObject, public CTerrainMatLayerBase {
public:
    // The block version written.
    static constexpr int kBlockVersion = 6;
    // The size a layer or the second map reports without a texture.
    static constexpr int kUnknownSize = 1024;
    // The load flags of the editable map (the layers and the second map load with 0).
    static constexpr uint32_t kEditableMapFlags = TXF_NO_SIZE_LIMIT;

    // Takes the shared blend map of the device's core render object; no textures, scales 0.
    explicit CTerrainMatLayer(CRendDevice* device);
    // ReleaseAll.
    ~CTerrainMatLayer() override;
    CTerrainMatLayer(const CTerrainMatLayer&) = delete;
    CTerrainMatLayer& operator=(const CTerrainMatLayer&) = delete;

    // ---- the text block ----
    // Reads a block of version 6 or below → 1; 0 at the first unexpected token (the layers and
    // maps read so far keep their new values).
    virtual int Read(CIStream* stream);
    // Writes the version-6 block → 1; 0 when the stream refuses a token.
    virtual int Write(COStream* stream);

    // ---- the layers (a layer outside 0 .. count-1 answers none, 0 or the unknown size) ----
    // The blend map's layer count (4); 0 after ReleaseAll.
    int32_t GetLayerCount() { return int32_t(m_layer_names.size()); }
    // Clears the blend map.
    virtual void ClearBlendMap();
    // The layer's texture name, or null.
    virtual const char* GetLayerTextureName(int layer);
    // Replaces the layer's texture (null: none) → 1 when the texture loaded.
    virtual int SetLayerTexture(int layer, const char* name);
    virtual float GetLayerScale(int layer);
    virtual void SetLayerScale(int layer, float scale);
    // The layer texture's bitmap (loaded on first use), or null.
    virtual CTextureBitmap* GetLayerTexture(int layer);
    // The layer texture's Direct3D texture, or null without texture.
    virtual IDirect3DBaseTexture9* GetLayerBitmap(int layer);
    virtual TexHandle GetLayerTextureHandle(int layer);
    // The width of the layer's texture; kUnknownSize without one.
    virtual int GetLayerTextureSize(int layer);

    // ---- the blend map, forwarded ----
    virtual int GetBlendMapSize();
    virtual uint8_t* LockBlendLayer(int layer, int* pitch, int* bytes_per_texel);
    virtual int UnlockBlendLayer(int layer, const RECT* rect);
    // Locks the blend map's surface (index 0) and remembers the lock for GetTexelAddress.
    virtual uint8_t* LockBlendSurface(int index, int* pitch, int* bytes_per_texel);
    virtual void UnlockBlendSurface(int index, const RECT* rect);
    // The blend map's surface of the index, or null.
    virtual CTextureSurface* GetBlendSurface(int index);
    // The Direct3D texture of the blend map's surface of the index; null without one.
    virtual IDirect3DBaseTexture9* GetBlendTexture(int index);
    virtual void BeginBlendEdit();
    virtual void EndBlendEdit(const RECT* rect);
    virtual float GetBlendValue(int channel, int x, int y);
    virtual void SetBlendValue(int channel, int x, int y, float value);
    // Texel (a, b) of the blend map's locked surface of the level: its base + a x the row pitch +
    // b x the texel size; null while that level is not locked through LockBlendSurface.
    virtual uint8_t* GetTexelAddress(int a, int b, int level);

    // ---- the editable map ----
    // Replaces the editable map (null: none) → 1.
    virtual int SetEditableMap(const char* name);
    virtual const char* GetEditableMapName();
    virtual CTextureBitmap* GetEditableMap();
    // The editable map's Direct3D texture, or null without map.
    virtual IDirect3DBaseTexture9* GetEditableMapBitmap();
    // Locks the level of the editable map → its pixels with 4 bytes per pixel; null without map,
    // for a map that is not 32 bits per pixel, or when the lock fails.
    virtual uint8_t* LockEditableMap(int level, int* bytes_per_pixel);
    virtual void UnlockEditableMap(int level);
    // Loads the editable map's bitmap again from its file → the load's result; 0 without map.
    virtual int RefreshEditableMap();
    // 1 without editable map, else the result of saving it to the data root, a backslash and its
    // name.
    virtual int SaveEditableMap();

    // ---- the second map ----
    // Replaces the second map (null: none) and records its size → 1.
    virtual int SetSecondMap(const char* name);
    virtual const char* GetSecondMapName();
    virtual CTextureBitmap* GetSecondMap();
    // The recorded size; kUnknownSize without map.
    virtual int GetSecondMapSize();

    // Frees both extra maps, every layer name and texture, and gives the blend map back (once);
    // the set then has no layers and no blend map (only destruction is left).
    virtual void ReleaseAll();

    CBlendMap* GetBlendMap() const { return m_blend_map; }
    CRendDevice* GetDevice() const { return m_device; }

private:
    // A texture slot: the name (empty for none) and its handle (0 for none).
    struct t_map {
        std::string name;
        TexHandle handle = 0;
    };
    // The blend-map surface lock GetTexelAddress reads.
    struct t_blend_lock {
        uint8_t* bits = nullptr;
        int pitch = 0;
        int bytes_per_texel = 0;
    };

    CTerrainMatLayer(CRendDevice* device, CBlendMap* blend_map);
    bool IsLayer(int layer);
    // Replaces the name and the texture of the slot: the old handle released, the new name loaded
    // with the flags → the new handle (0 for none or a failed load).
    TexHandle ReplaceTexture(std::string* name, TexHandle old_handle, const char* new_name, uint32_t flags);
    CTextureBitmap* Bitmap(TexHandle handle);
    IDirect3DBaseTexture9* CachedBitmap(TexHandle handle);
    // Writes 1 and the name in double quotes, or 0, on one line → 1 or 0.
    int WriteMapLine(COStream* stream, const std::string& name);

    CRendDevice* m_device;
    CBlendMap* m_blend_map;  // the core render object's, held until ReleaseAll
    std::vector<std::string> m_layer_names;
    t_map m_editable;
    t_map m_second;
    int m_second_size = kUnknownSize;
    t_blend_lock m_blend_lock;
};
