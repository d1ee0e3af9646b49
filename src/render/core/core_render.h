// CCoreRender: the engine core's small facade over rendering ("core_render").
// The core makes it early in start-up, before any render device, and calls
// Init, which binds the 22 render and editor configuration variables that
// several parts read each frame (GetSettings; IsReady once all are bound);
// later values set through the configuration are seen at once. The device,
// handed over by the core (SetRenderDevice), is owned from then on: the
// object sets the projection from the configuration or from a camera, answers
// the aspect ratio and focal scale of the screen, forwards texture and shader
// maintenance to the device's servers, and owns the one shared blend map
// (AcquireBlendMap .. ReleaseBlendMap). Operations that need the device treat
// its absence as an internal error, except GetAspect (1.0). Main thread only.
#pragma once

#include "core/core_imports.h"
#include "foundation/object/base_object.h"
#include "render/render_types.h"

#include <memory>

class CBlendMap;
class CIBServer;
class CRendDevice;
class CVBServer;
class IRenderCamera;

class CCoreRender : public CBaseObject, public CCoreRenderIface {
public:
    // The size of the shared blend map.
    static constexpr int kBlendMapSize = 1024;

    explicit CCoreRender(CEngineCore* core);
    // Deletes the blend map, then the device.
    ~CCoreRender() override;
    CCoreRender(const CCoreRender&) = delete;
    CCoreRender& operator=(const CCoreRender&) = delete;

    // Answers CCoreRenderIface to the core's interface query.
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // Passes the notification on to the device when there is one → 1.
    int OnDeviceNotify(int* notification) override;
    // The object plus the blend map's memory.
    virtual int GetMemorySize();

    // ---- CCoreRenderIface ----
    // Binds the configuration variables of the core → 1 when every one is bound, else 0 with the
    // missing ones reported.
    int Init(CEngineCore* core) override;
    int IsReady() override { return m_ready; }
    const t_core_render_settings* GetSettings() override { return &m_settings; }
    CBaseObject* GetRenderDevice() override;
    // Takes the device (null: none; the one held goes) and sets its perspective from the
    // configured fields of view and clip distances; a refused perspective is reported. The shared
    // blend map moves to the new device with its texels (without a device it keeps no surface
    // until the next AcquireBlendMap on a device).
    void SetRenderDevice(CBaseObject* device) override;
    // The configured fields of view, in degrees.
    float GetFovX() override;
    float GetFovY() override;

    // ---- the device and its servers ----
    CRendDevice* GetDevice() const { return m_device; }
    CVBServer* GetVBServer();
    CIBServer* GetIBServer();
    // Width / height of the device's screen; 1.0 without a device.
    float GetAspect();
    // (screen width / 2) / tan(fovx / 2).
    float GetFocalScale();
    int BeginScene();
    // The device's EndScene with the statistics flag → its result.
    int EndScene();
    int EvictManagedResources();
    // The device's SetPerspective with the camera's fields of view and the distances, then its view
    // transform from the camera → 1.
    int SetCamera(IRenderCamera* camera, float z_near, float z_far);
    // SetCamera with the configured clip distances.
    int SetCameraDefaultClip(IRenderCamera* camera);

    // ---- textures and shaders ----
    // Deletes every texture's bitmap; entries and counts stay.
    void UnloadAllTextures();
    // The shader cache's DeviceRestored / DeviceLost: every shader's state blocks.
    void RebuildShaderStates();
    void FreeShaderStates();
    int GetTextureInfo(TexHandle handle, int* width, int* height, int* bytes_per_texel, int* alpha);
    const char* GetTextureName(TexHandle handle);
    // The shader cache's GetShader (with its fallback) and Release.
    ShaderHandle GetShader(const char* path);
    void ReleaseShader(ShaderHandle handle);
    void DumpTextures();
    void DumpShaders();

    // ---- the shared blend map ----
    // The map (made and created at kBlendMapSize on first request) with one more reference.
    CBlendMap* AcquireBlendMap();
    // One reference less; the map goes with the last.
    void ReleaseBlendMap();
    // Deletes the map whatever its count.
    void ReleaseBlendMapNow();
    int HasBlendMap() const { return m_blend_map ? 1 : 0; }
    // The map without counting, or null.
    CBlendMap* GetBlendMap() const { return m_blend_map.get(); }

private:
    // The device; its absence is an internal error.
    CRendDevice& Device();

    CEngineCore* m_core;
    std::unique_ptr<CBaseObject> m_device_object;
    CRendDevice* m_device = nullptr;
    std::unique_ptr<CBlendMap> m_blend_map;
    int m_blend_map_references = 0;
    t_core_render_settings m_settings;
    int m_ready = 0;
};
