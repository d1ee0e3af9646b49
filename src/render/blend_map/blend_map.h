// CBlendMap: one square A8R8G8B8 texture whose four bytes per texel are four
// independent weight layers, edited texel by texel on the processor and drawn
// as an ordinary texture (the terrain's blend map). Layer n is byte n of a
// texel in memory (0 blue, 1 green, 2 red, 3 alpha). Layers 0-2 hold signed
// weights, byte = weight x 128 + 127 (truncated), read back as (byte - 127) /
// 128; layer 3 holds weight x 255 (truncated), read back as byte / 255. A
// value outside its layer's range is clamped to the byte's range, never
// spilling into the next layer. A cleared map holds 0x00808080.
//
// The file form inside a token stream: "{", 1, the size, one raw block of
// size x size x 4 bytes (rows from the top, each texel blue, green, red,
// alpha), "}". Reading a map of another size, or a block cut short, fails and
// leaves the texels as they were. The core render object owns the one shared
// map (CCoreRender::AcquireBlendMap). It is the layer store of the terrain's
// material layers (ITerrainLayerStore): its layer count, then its size. Main
// thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/object/terrain_mat_layer_base.h"
#include "platform/d3d9/d3d9_types.h"

#include <cstdint>
#include <memory>
#include <vector>

class CEngineCore;
class CIStream;
class COStream;
class CRendDevice;
class CTextureSurface;

class CBlendMap : public CBaseObject, public ITerrainLayerStore {
public:
    static constexpr int kLayerCount = 4;

    // No surface yet; the surface is made on the device (the core's render device when null).
    explicit CBlendMap(CEngineCore* core, CRendDevice* device = nullptr);
    ~CBlendMap() override;
    CBlendMap(const CBlendMap&) = delete;
    CBlendMap& operator=(const CBlendMap&) = delete;

    // The object plus its surface.
    virtual int GetMemorySize();
    // "{", the version, then ReadBody → 1; 0 at the first unexpected token or short block.
    virtual int Read(CIStream* stream);
    // Writes the file form → 1; 0 when the surface cannot be locked.
    virtual int Write(COStream* stream);
    // A new surface of size x size, cleared; a device or surface that refuses is an internal error.
    virtual void Create(int size);
    virtual void DestroySurfaces();
    // Makes the map's surface on another device (null: none, and no surface) with the texels it
    // had; the old device is not touched after the call and may go.
    void MoveToDevice(CRendDevice* device);
    // Every texel to 0x00808080 (layers 0-2 at 0.0078125, layer 3 at 0).
    virtual void Clear();
    int GetLayerCount() override { return kLayerCount; }
    virtual int GetSize() { return m_size; }
    // The store's query after the count: the size.
    int32_t QueryAfterCount() override { return GetSize(); }
    // Locks the layer's surface → the address of the layer's byte in texel (0, 0), with the row
    // pitch and bytes per texel; a layer outside 0-3 or a failed lock is an internal error.
    virtual uint8_t* LockLayer(int layer, int* pitch, int* bytes_per_texel);
    // Unlocks the layer's surface with the dirty rectangle (null: all) → 1.
    virtual int UnlockLayer(int layer, const RECT* rect);
    // Locks surface 0 → the address of texel (0, 0) with pitch and bytes per texel (at least 1),
    // or null when the lock fails; another index is an internal error.
    virtual uint8_t* LockSurface(int index, int* pitch, int* bytes_per_texel);
    virtual void UnlockSurface(int index, const RECT* rect);
    // The surface of the index (0), or null.
    virtual CTextureSurface* GetSurface(int index);
    // Opens an edit (locks the surface for GetValue and SetValue); a failed lock is an internal
    // error. EndEdit unlocks with the dirty rectangle (null: all).
    virtual void BeginEdit();
    virtual void EndEdit(const RECT* rect);
    // The weight of the layer at the texel; an edit must be open and the layer and texel in
    // range (internal errors otherwise).
    virtual float GetValue(int layer, int x, int y);
    virtual void SetValue(int layer, int x, int y, float value);

    // The part of Read after the version (the scene's terrain reader calls it): the size, which
    // must be the map's, the raw block and "}" → 1; 0 with the texels untouched (they are written
    // only once the whole form has been read).
    int ReadBody(CIStream* stream);
    // The whole form of a map of any size from 1 to max_size: a map of another size is made anew
    // at the size read (the scene's terrain section) → 1; 0 with the map untouched for a size
    // outside the range or a form that does not read whole.
    int ReadResizing(CIStream* stream, int max_size);

    // The byte a weight is stored as on the layer (clamped to 0-255), and the weight of a byte.
    static uint8_t ValueToByte(int layer, float value);
    static float ByteToValue(int layer, uint8_t byte);

private:
    // The texel's byte of the layer in the open edit.
    uint8_t* EditedByte(int layer, int x, int y);
    // The texels, rows from the top, or empty without a surface that locks.
    std::vector<uint8_t> CopyTexels();
    // Size, block and "}": the map's own size (max_size 0) or one of 1 to max_size, which the map
    // takes on once the whole form has been read.
    int ReadTexelForm(CIStream* stream, int max_size);
    // Writes texels of the map's size into the surface → 1; 0 when it does not lock or the size differs.
    int PutTexels(const std::vector<uint8_t>& texels);

    CEngineCore* m_core;
    CRendDevice* m_device;
    std::unique_ptr<CTextureSurface> m_surface;
    int m_size = 0;
    uint8_t* m_bits = nullptr;  // the open edit
    int m_pitch = 0;
    int m_bytes_per_texel = 0;
};
