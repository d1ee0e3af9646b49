// CSMapSurfPool: the depth textures into which dynamic lights render their
// shadow maps: a fixed number of square maps per size (size classes), made
// once by Init and handed out by size. Alloc gives a 1-based handle (0: none),
// Free takes it back; the spot shadow masks may also take the maps of a
// size by slot index (GetCapacity, GetSurfaceAt, GetTextureAt) and assign
// them to lights themselves. All classes use one depth format, the first the
// adapter makes of D16, DF16, D24S8, DF24.
//
// Without the NULL render-target format the pool also keeps three colour
// targets (1024, 512 and 256 texels, R5G6B5) to pair with a map when it is
// the depth target (GetDummyColorSurface).
//
// Life: the shadow-buffer renderer makes and initialises it and destroys it.
// It listens to the core's events from construction to destruction: when the
// device is lost it releases every texture and surface and keeps handles,
// links and counts; when the device is reset it makes them again (fresh
// textures behind the same handles) and resets the current scene's light
// manager. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "rbackend/shadow/shadow_depth_caps.h"

#include <cstdint>
#include <map>
#include <vector>

class CCoreEvent;
class CEngineCore;
class CRendDevice;
class IDirect3DSurface9;
class IDirect3DTexture9;

class CSMapSurfPool : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // One size class of Init: the map size in texels and the number of maps.
    struct t_class_spec {
        int32_t size = 0;
        int32_t count = 0;
    };
    // The sizes of the dummy colour targets.
    static constexpr int32_t kDummySizes[3] = {1024, 512, 256};

    // Probes the device's depth formats and NULL render targets through the probes and listens
    // to the core's events (the device's core; none without one).
    explicit CSMapSurfPool(CRendDevice* device,
                           const t_shadow_depth_probes& probes = t_shadow_depth_probes::Default());
    // Releases everything and stops listening.
    ~CSMapSurfPool() override;
    CSMapSurfPool(const CSMapSurfPool&) = delete;
    CSMapSurfPool& operator=(const CSMapSurfPool&) = delete;

    // Drops the existing classes, then makes the classes (sizes distinct) → true; false, with no
    // class left, when the adapter has no depth-texture format or a map cannot be made.
    virtual bool Init(const t_class_spec* specs, int count);
    // A free map of the size → its handle; 0 for a size without class or when all are out.
    virtual int32_t Alloc(int32_t size);
    // Gives the map back → true; refused (false, with an error line) for a size without class or
    // a handle that is not out (unknown or already free).
    virtual bool Free(int32_t size, int32_t handle);
    // The depth surface and texture of the 0-based slot; null without class, outside the slots,
    // or while the device is lost.
    virtual IDirect3DSurface9* GetSurfaceAt(int32_t size, int32_t index);
    virtual IDirect3DTexture9* GetTextureAt(int32_t size, int32_t index);
    // The same by handle.
    virtual IDirect3DSurface9* GetSurface(int32_t size, int32_t handle);
    virtual IDirect3DTexture9* GetTexture(int32_t size, int32_t handle);
    // Slots, and slots out, of the size; 0 without class.
    virtual int32_t GetCapacity(int32_t size);
    virtual int32_t GetUsedCount(int32_t size);
    // Bytes of all maps: per class slots x size² x bytes of the format.
    virtual int64_t GetMemorySize();
    virtual bool IsInitialised() { return m_initialised; }
    // Differs from any earlier value of any pool whenever the maps are made (Init, device reset),
    // so that a user of the maps' contents knows they are new.
    uint32_t GetGeneration() const { return m_generation; }
    // D16 or D24S8 depth textures exist.
    virtual bool HasHWDepthFormats() { return m_caps.HasHWDepthFormats(); }
    // Draws every map out of the size's class in a row of 128 x 128 rectangles at (32 x slot, 0)
    // through the 2-D layer → true (nothing without such a class).
    virtual bool DebugDraw(int32_t size, CRendDevice* device);
    // The dummy colour surface of 256, 512 or 1024 texels; null for other sizes or without them.
    virtual IDirect3DSurface9* GetDummyColorSurface(int32_t size);

    // Device lost: releases; device reset: makes again (see the header) → 0.
    int OnNotify(CCoreEvent* event) override;

    // The format every class uses (meaningful after a successful Init).
    EShadowDepthFormat GetDepthFormat() const { return m_format; }
    const t_shadow_depth_caps& GetCaps() const { return m_caps; }

private:
    struct t_slot {
        IDirect3DTexture9* texture = nullptr;
        IDirect3DSurface9* surface = nullptr;
        int32_t next = -1;  // next free slot; -1 at the end of the list and for a slot out
        bool out = false;   // tells a slot out from the last free one
    };
    struct t_class {
        int32_t size = 0;
        std::vector<t_slot> slots;
        int32_t free_head = -1;
        int32_t used = 0;
    };
    struct t_dummy {
        IDirect3DTexture9* texture = nullptr;
        IDirect3DSurface9* surface = nullptr;
    };

    t_class* FindClass(int32_t size);
    // The slot of a handle of the class, or null.
    t_slot* SlotOfHandle(int32_t size, int32_t handle);
    // Makes the slot's texture and surface → true.
    bool CreateSlot(t_slot& slot, int32_t size);
    bool CreateDummies();
    // Releases the textures and surfaces of every slot and the dummies (links and counts stay).
    void ReleaseSurfaces();
    void DestroyClasses();
    void OnDeviceReset();

    CRendDevice* m_device;
    CEngineCore* m_core = nullptr;
    t_shadow_depth_probes m_probes;
    t_shadow_depth_caps m_caps;
    EShadowDepthFormat m_format = SHADOW_DEPTH_D16;
    std::map<int32_t, t_class> m_classes;
    t_dummy m_dummies[3];
    bool m_initialised = false;
    uint32_t m_generation = 0;
};
