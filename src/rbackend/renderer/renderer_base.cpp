// CRendererBase: start-up and shutdown of what every back end shares, the
// frame counter and the "fx" path element.
#include "rbackend/renderer/renderer_base.h"

#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "render/rend_device.h"
#include "render/shader/shader_cache.h"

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

CRendererBase::~CRendererBase() = default;

void* CRendererBase::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CRendererBackendIface>(this, crc, code);
}

int CRendererBase::Init(CRenderDeviceIface* device)
{
    m_device = dynamic_cast<CRendDevice*>(device);
    if (!m_device) {
        Error("%s: the render device is no CRendDevice", GetName());
        return 0;
    }
    if (m_core) {
        CFactoryObject* fx = m_core->CreateObject("render_fx");
        m_render_fx = dynamic_cast<IRenderFX*>(fx);
        m_render_fx_object = dynamic_cast<CBaseObject*>(fx);
        if (fx && (!m_render_fx || !m_render_fx_object)) {
            Error("%s: \"render_fx\" makes no render effects", GetName());
            delete fx;
            m_render_fx = nullptr;
            m_render_fx_object = nullptr;
        }
    }
    if (CShaderCache* cache = m_device->GetShaderCache()) {
        m_overdraw_shader_handle = cache->GetShader(kOverdrawShader);
        m_overdraw_shader = cache->GetShaderObject(m_overdraw_shader_handle);
    }
    m_overdraw_texture = m_device->LoadTexture(kOverdrawTexture, 0);
    return 1;
}

void CRendererBase::Done(CRenderDeviceIface*)
{
    if (!m_device)
        return;
    if (m_overdraw_texture)
        m_device->ReleaseTexture(m_overdraw_texture);
    m_overdraw_texture = 0;
    if (m_overdraw_shader_handle && m_device->GetShaderCache())
        m_device->GetShaderCache()->Release(m_overdraw_shader_handle);
    m_overdraw_shader_handle = 0;
    m_overdraw_shader = nullptr;
    delete m_render_fx_object;
    m_render_fx = nullptr;
    m_render_fx_object = nullptr;
    m_device = nullptr;
}

int CRendererBase::BeginFrame(CCamera*, CRendDevice* device, float, float)
{
    if (device)
        m_device = device;
    ++m_frame;
    return 1;
}

int CRendererBase::EndFrame(CRendDevice*) { return 1; }

CBaseObject* CRendererBase::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    if (m_render_fx_object && path.IsString(0, "fx")) {
        *consumed = 1;
        return m_render_fx_object;
    }
    return CScriptObject::GetSubObject(path, consumed);
}
