// The core's services to every subsystem: folders, the user and the machine,
// time and the frame value, the top game's queries, command lines and
// formatted logging, render devices and the rendering operations.
#include "core/server/engine_core.h"
#include "core/shell/shell.h"

#include "foundation/kernel/assert.h"
#include "foundation/os/dir.h"
#include "foundation/os/timer.h"
#include "foundation/strings/format_args.h"

namespace {

constexpr const char* kCoreServicesSource = "kernel/core/core_server";

} // namespace

// With a home folder "C:\Home" and the user "player" this gives "C:\Home\USERS\player". Init
// creates the folder when it does not exist.
std::string CEngineCore::GetUserDir()
{
    return JoinRootPath(GetUserHomeDir(), "USERS") + "\\" + GetUserName();
}

std::string CEngineCore::GetProfilePath()
{
    // The folder depends on the network driver: root "C:\Game" and host "PC1" give
    // "C:\Game\PROFILES\PC1", but without a driver the last part is "UNKNOWN". StartLog therefore
    // makes the driver before it first asks for this path, and Done writes core.ini before the
    // driver is deleted.
    const char* host = m_net_drv ? m_net_drv->GetHostName() : nullptr;
    return JoinRootPath(m_root_dir, "PROFILES") + "\\" + (host ? host : "UNKNOWN");
}

const char* CEngineCore::GetUserName()
{
    // The override is the name given to Init and wins over m_user_name. The pointer belongs to the
    // member string and holds until that string changes.
    return m_user_override.empty() ? m_user_name.c_str() : m_user_override.c_str();
}

const char* CEngineCore::GetHostName()
{
    const char* host = m_net_drv ? m_net_drv->GetHostName() : nullptr;
    return host ? host : "unknown";
}

const char* CEngineCore::GetAlternateDataPath()
{
    // Both the variable's address and the string it holds may be null; DeleteComponents resets
    // m_vars.
    return m_vars.alternate_datapath && *m_vars.alternate_datapath ? *m_vars.alternate_datapath : "";
}

// Float narrows the resolution as the value grows: from 131072 on, neighbouring values lie 1/64
// apart.
float CEngineCore::GetTime() { return float(GetTimeSec()); }

int CEngineCore::ClearFrameValue()
{
    m_frame_value = 0;
    return 1;
}

float CEngineCore::GetGameFloat()
{
    auto* game = QueryCoreIface<CGameIface>(GetGame());
    return game ? game->GetGameTime() : 0.0f;
}

int32_t CEngineCore::GetGameInt()
{
    auto* game = QueryCoreIface<CGameIface>(GetGame());
    return game ? game->IsSimulationRunning() : 0;
}

int CEngineCore::ExecuteCommand(const char* format, ...)
{
    char line[kFormatSize];
    // The text is expanded here once and passed on through "%s", so a percent sign in an argument
    // is not read as a format again.
    CV_FORMAT_ARGS(line, format);
    if (!m_shell) {
        Error("Core: no command shell to execute \"%s\"", line);
        return 0;
    }
    return m_shell->ExecuteCommand("%s", line);
}

void CEngineCore::LogF(const char* format, ...)
{
    char line[kFormatSize];
    CV_FORMAT_ARGS(line, format);
    Log("%s", line);
}

CBaseObject* CEngineCore::CreateRenderDevice()
{
    // The caller receives the new device; the core keeps it only once LogHWCaps is called with it.
    // Null means that no such constructor is registered.
    CoreConstructor make = FindCoreConstructor("render_device");
    return make ? make(this, nullptr) : nullptr;
}

CBaseObject* CEngineCore::CreateTextureSurface(CBaseObject* device)
{
    CoreConstructor make = FindCoreConstructor("texture_surface");
    return make ? make(this, device) : nullptr;
}

int CEngineCore::RenderScene(uintptr_t a, uintptr_t b, uint32_t flags)
{
    CSceneRendererIface* renderer = GetSceneRenderer();
    // The request is kept in a member, and bit 2 is added to the caller's flags: 5 becomes 7.
    m_render_request = {a, b, m_core_render.iface, flags | 2u, GetTime(), nullptr, nullptr, 0};
    // While the simulation is not running, the occlusion map is rebuilt from freshly drawn
    // occluders, which must happen before Render.
    if (!GetGameInt()) {
        renderer->DrawOccluders();
        renderer->BuildOcclusionMap();
    }
    // Render reports success as 0; callers of this method get 1 for it.
    return renderer->Render(m_render_request) == 0 ? 1 : 0;
}

int CEngineCore::CheckCoreRender()
{
    if (m_core_render.iface && !m_core_render.iface->IsReady())
        AssertFailed(kCoreServicesSource, __LINE__);
    return 1;
}

int CEngineCore::QueryDevice(int32_t a, int32_t b, int32_t* result)
{
    // Without a device the caller's result is left untouched, so it is valid only after a 1.
    if (!m_render_device.iface)
        return 0;
    *result = m_render_device.iface->QueryDevice(a, b);
    return 1;
}

void CEngineCore::FillRenderParams(IRenderParamsTarget* target)
{
    if (!target || !m_core_render.iface)
        return;
    target->SetFovX(m_core_render.iface->GetFovX());
    target->SetFovY(m_core_render.iface->GetFovY());
}

void CEngineCore::LoadDeferredTextures(int32_t value)
{
    if (m_render_device.iface)
        m_render_device.iface->LoadDeferredTextures(value);
}

int CEngineCore::ResetComponentState()
{
    if (m_renderer.iface)
        m_renderer.iface->FlushCaches();
    if (m_sound_system.iface)
        m_sound_system.iface->ResetOcclusionCache();
    return 1;
}
