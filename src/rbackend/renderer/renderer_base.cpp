// CRendererBase: start-up and shutdown of what every back end shares, the
// frame counter, the pools' per-frame reset and the "fx" path element.
#include "rbackend/renderer/renderer_base.h"

#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "rbackend/pools/dgeom_pool.h"
#include "rbackend/pools/temp_matctx_pool.h"
#include "rbackend/renderfx/render_fx.h"
#include "rbackend/shadow/sb_mgr.h"
#include "render/rend_device.h"
#include "render/shader/shader_pool.h"

#include <algorithm>

// Sets up the services every back end shares and drives them through each frame. The constructor
// binds the configuration values with their defaults before it loads the script; Init reads them
// to size the pools, so later changes do not resize those pools. BeginFrame and EndFrame pass the
// frame on to the effects and reset the pools, skipping whatever was not made. Done releases
// everything while the device pointer is still set.
CRendererBase::CRendererBase(CEngineCore* core) : m_core(core)
{
    m_max_ratoms.BindInt("max_ratoms", this, 4096);
    m_max_temp_shaders.BindInt("max_temp_shaders", this, 512);
    m_max_temp_matctxs.BindInt("max_temp_matctxs", this, 512);
    m_dgeom_pool_vb_page.BindInt("dgeom_pool_vb_page", this, 24000);
    m_dgeom_pool_ib_page.BindInt("dgeom_pool_ib_page", this, 768000);
    m_dgeom_pool_max_vb_data.BindInt("dgeom_pool_max_vb_data", this, 4194304);
    m_dgeom_pool_max_ib_data.BindInt("dgeom_pool_max_ib_data", this, 1048576);
    m_dbg_draw_wireframe.BindInt("dbg_draw_wireframe", this, 0);
    if (!SetScript(kConfigScript))
        Error("Error loading \"%s\"", kConfigScript);
}

// Defined here because the unique_ptr members need the complete pool and manager types, which the
// header only declares.
CRendererBase::~CRendererBase() = default;

void* CRendererBase::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CRendererBackendIface>(this, crc, code);
}

int CRendererBase::Init(CRenderDeviceIface* device)
{
    // Everything made below is handed this pointer, so a device of another type ends start-up
    // before anything is created.
    m_device = dynamic_cast<CRendDevice*>(device);
    if (!m_device) {
        Error("%s: the render device is no CRendDevice", GetName());
        return 0;
    }
    CreateShadowBufferMgr();
    CreateRenderFX();
    m_temp_shaders = std::make_unique<CShaderPoolImp>(m_device);
    // A negative configured size counts as zero.
    m_temp_shaders->Init(std::max(0, m_max_temp_shaders.AsInt()));
    m_temp_matctxs = std::make_unique<CTempMatCtxPool>();
    m_temp_matctxs->Init(m_max_temp_matctxs.AsInt());
    m_dgeom_pool = std::make_unique<CDGeomPoolImpl>(m_device);
    m_dgeom_pool->Init(m_dgeom_pool_vb_page.AsInt(), m_dgeom_pool_ib_page.AsInt(), m_dgeom_pool_max_vb_data.AsInt(),
                       m_dgeom_pool_max_ib_data.AsInt());
    m_overdraw.Load(m_device);
    return 1;
}

void CRendererBase::CreateShadowBufferMgr()
{
    if (!m_core)
        return;
    CFactoryObject* made = m_core->CreateObject("sb_mgr");
    m_sb_mgr.reset(dynamic_cast<CShadowBufferMgr*>(made));
    if (!m_sb_mgr) {
        // The failed cast left the unique_ptr empty, so the object still has to be deleted here.
        delete made;
        return;
    }
    // A manager that cannot start is destroyed, and GetShadowBufferMgr then returns null; Init
    // still succeeds.
    if (!m_sb_mgr->Init(m_device))
        m_sb_mgr.reset();
}

// The factory object is kept under up to three pointers, of which only m_render_fx_object owns it.
// It must offer both the effects interface and the script object base, or it is deleted and all
// pointers stay null.
void CRendererBase::CreateRenderFX()
{
    CFactoryObject* made = m_core ? m_core->CreateObject("render_fx") : nullptr;
    m_render_fx = dynamic_cast<IRenderFX*>(made);
    m_render_fx_object = dynamic_cast<CBaseObject*>(made);
    if (made && (!m_render_fx || !m_render_fx_object)) {
        Error("%s: \"render_fx\" makes no render effects", GetName());
        delete made;
        m_render_fx = nullptr;
        m_render_fx_object = nullptr;
    }
    // Null for another implementation of the interface, which then gets none of the texture or
    // frame calls made through m_fx.
    m_fx = dynamic_cast<CRenderFX*>(m_render_fx);
    if (m_fx)
        m_fx->LoadTextures();
}

void CRendererBase::Done(CRenderDeviceIface*)
{
    if (!m_device)
        return;
    m_overdraw.Release();
    // Must precede the delete, since m_fx points into the same object.
    if (m_fx)
        m_fx->ReleaseTextures();
    delete m_render_fx_object;
    m_render_fx = nullptr;
    m_render_fx_object = nullptr;
    m_fx = nullptr;
    m_temp_shaders.reset();
    m_temp_matctxs.reset();
    m_dgeom_pool.reset();
    m_sb_mgr.reset();
    // Cleared last; it also makes a repeated Done return at once.
    m_device = nullptr;
}

void CRendererBase::FlushCaches()
{
    if (m_fx)
        m_fx->ResetEffects();
}

int CRendererBase::BeginFrame(CCamera* camera, CRendDevice*, float time, float)
{
    if (m_fx)
        m_fx->BeginFrame(camera, time);
    if (m_temp_shaders)
        m_temp_shaders->Reset();
    if (m_temp_matctxs)
        m_temp_matctxs->Reset();
    if (m_dgeom_pool)
        m_dgeom_pool->Reset();
    // The counter starts at 1, so the first frame runs as number 2.
    ++m_frame;
    return 1;
}

int CRendererBase::EndFrame(CRendDevice*)
{
    if (m_fx)
        m_fx->EndFrame();
    return 1;
}

CBaseObject* CRendererBase::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    // Claims one path element for the effects; any other path, or a renderer without effects, goes
    // to the script object's own lookup.
    if (m_render_fx_object && path.IsString(0, "fx")) {
        *consumed = 1;
        return m_render_fx_object;
    }
    return CScriptObject::GetSubObject(path, consumed);
}
