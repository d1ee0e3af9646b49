// CRendererBase: the part every render back end shares. It is a script object
// (its configuration script and reflected members reach it under
// "core.renderer."), answers the core's CRendererBackendIface and the scene
// renderer's IRenderBackend, and owns what lives from Init to Done for any
// back end: the render device, the render effects ("render_fx", made by
// factory name when one is registered), the overdraw view's shader and
// texture, the frame counter and eight configuration values. RenderFrame is
// each back end's own.
//
// Life: constructed by its factory with the core (script loaded, globals
// bound), Init with the device once it exists, frames (BeginFrame,
// RenderFrame, EndFrame), Done with the device at shutdown, destroyed.
// Main thread only.
#pragma once

#include "rbackend/debug/debug_views.h"
#include "scene/render_view.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <memory>

class CDGeomPoolImpl;
class CEngineCore;
class CRendDevice;
class CRenderFX;
class CShaderPoolImp;
class CShadowBufferMgr;
class CTempMatCtxPool;

class CRendererBase : public CScriptObject, public IRenderBackend {
public:
    static constexpr const char* kConfigScript = "CONFIG\\RENDERER\\hlsl_renderer.script";

    // Binds the eight base globals, loads the configuration script (an Error when it does not
    // load: the defaults then apply).
    explicit CRendererBase(CEngineCore* core);
    ~CRendererBase() override;
    CRendererBase(const CRendererBase&) = delete;
    CRendererBase& operator=(const CRendererBase&) = delete;

    // Answers CRendererBackendIface.
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    const char* GetClassTag() const override { return "renderer"; }

    // ---- CRendererBackendIface ----
    // Stores the device (a CRendDevice; 0 for anything else), makes the shadow-buffer manager
    // and the render effects when their factories have them, the pools from the configuration
    // and loads the overdraw view → 1.
    int Init(CRenderDeviceIface* device) override;
    // Releases what Init made.
    void Done(CRenderDeviceIface* device) override;
    using CScriptObject::Done;
    // Resets the render effects.
    void FlushCaches() override;
    // The back end's code: 420.
    virtual int QueryBackendCode() { return 420; }

    // ---- IRenderBackend ----
    // Begins the render effects' frame, empties the pools for the frame and counts it → 1.
    int BeginFrame(CCamera* camera, CRendDevice* device, float time, float value) override;
    // Ends the render effects' frame → 1.
    int EndFrame(CRendDevice* device) override;
    IRenderFX* GetRenderFX() override { return m_render_fx; }
    COcclQueryVisFilter* GetVisFilter() override { return nullptr; }
    void SetOcclusionStats(int, int, int) override {}
    int AreShadowsEnabled() override { return 0; }
    int SubmitElements(CShader*) override { return 0; }
    // The reserved slot: no node-visibility consumer here.
    virtual CBaseObject* GetNodeVisConsumer() { return nullptr; }

    // "fx" reaches the render effects when there are any.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;

    CEngineCore* GetCore() const { return m_core; }
    CRendDevice* GetDevice() const { return m_device; }
    uint32_t GetFrameCounter() const { return m_frame; }
    // What Init made; null before Init and after Done (the manager also when it failed).
    CShaderPoolImp* GetTempShaderPool() const { return m_temp_shaders.get(); }
    CTempMatCtxPool* GetTempMatCtxPool() const { return m_temp_matctxs.get(); }
    CDGeomPoolImpl* GetDGeomPool() const { return m_dgeom_pool.get(); }
    CShadowBufferMgr* GetShadowBufferMgr() const { return m_sb_mgr.get(); }
    COverdrawView& GetOverdrawView() { return m_overdraw; }

protected:
    CEngineCore* m_core;
    CRendDevice* m_device = nullptr;
    IRenderFX* m_render_fx = nullptr;  // the render effects, or null for none
    CBaseObject* m_render_fx_object = nullptr;  // the same object, owned
    CRenderFX* m_fx = nullptr;  // the same object when it is this back end's own CRenderFX, else null
    uint32_t m_frame = 1;

    CScriptGlobalVar m_max_ratoms;
    CScriptGlobalVar m_max_temp_shaders;
    CScriptGlobalVar m_max_temp_matctxs;
    CScriptGlobalVar m_dgeom_pool_vb_page;
    CScriptGlobalVar m_dgeom_pool_ib_page;
    CScriptGlobalVar m_dgeom_pool_max_vb_data;
    CScriptGlobalVar m_dgeom_pool_max_ib_data;
    CScriptGlobalVar m_dbg_draw_wireframe;

private:
    // The shadow-buffer manager "sb_mgr" when its factory makes one whose Init takes the device.
    void CreateShadowBufferMgr();
    void CreateRenderFX();

    std::unique_ptr<CShaderPoolImp> m_temp_shaders;
    std::unique_ptr<CTempMatCtxPool> m_temp_matctxs;
    std::unique_ptr<CDGeomPoolImpl> m_dgeom_pool;
    std::unique_ptr<CShadowBufferMgr> m_sb_mgr;
    COverdrawView m_overdraw;
};
