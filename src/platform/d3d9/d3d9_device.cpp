// The device: swap chain, resources, render targets, copies, presentation.
#include "platform/d3d9/d3d9_device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_context.h"
#include "platform/d3d9/d3d9_conventions.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/d3d9/d3d9_state_block.h"
#include "platform/d3d9/d3d_format.h"

namespace {

// A format with stencil bits has to go to the combined attachment point, or its stencil part would
// not be attached. A format without a table entry gets the plain depth point.
GLenum DepthAttachment(const IDirect3DSurface9* surface)
{
    const t_d3d_format_info* info = D3DFormatInfo(surface->Desc().format);
    return (info && (info->flags & D3DFMTF_STENCIL)) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

// A format that has no table entry counts as not depth, so callers may pass whatever format they
// were given.
bool IsDepthFormat(D3DFORMAT format)
{
    const t_d3d_format_info* info = D3DFormatInfo(format);
    return info && (info->flags & D3DFMTF_DEPTH);
}

bool IsRenderTarget(const IDirect3DSurface9* surface)
{
    return (surface->Desc().usage & D3DUSAGE_RENDERTARGET) != 0;
}

// Gives a newly made object to the caller, or releases it when making it failed.
template <class T>
HRESULT HandOverCreated(T* created, bool made, T** out)
{
    // On failure the object goes away through its own reference count, and the caller's pointer is
    // not written here. The texture and buffer creators set that pointer to null beforehand, so a
    // failed creation hands back null.
    if (!made) {
        created->Release();
        return D3DERR_INVALIDCALL;
    }
    *out = created;
    return D3D_OK;
}

}  // namespace

// The device owns the context and holds a reference to its parent, which the destructor gives
// back. No GL call is made here; Init makes them, because it can report failure.
IDirect3DDevice9::IDirect3DDevice9(IDirect3D9* d3d, std::unique_ptr<CGLContext> context,
                                   const D3DDEVICE_CREATION_PARAMETERS& cp)
    : m_d3d(d3d), m_context(std::move(context)), m_creation(cp)
{
    m_d3d->AddRef();
    // The default ramp is the identity: 257 spreads 0..255 exactly over 0..65535, so 128 becomes
    // 32896 and 255 becomes 65535.
    for (int i = 0; i < 256; ++i)
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = WORD(i * 257);
}

// Issues GL calls right away, so the device's context has to be current before this is called. The
// pipeline comes up before the swap chain is made.
bool IDirect3DDevice9::Init(D3DPRESENT_PARAMETERS* pp)
{
    // Pixel rows are passed tightly packed. With GL's default alignment of 4, a row of three
    // one-byte pixels would be taken as 4 bytes long and the following rows would shift.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenFramebuffers(1, &m_fbo);
    // In the copies below, index 0 is the read side and index 1 the draw side. They are separate
    // from m_fbo, so a copy does not disturb the attachments used for drawing.
    glGenFramebuffers(2, m_copy_fbo);
    if (!m_pipeline.Init())
        return false;
    return CreateSwapChain(pp);
}

// The context is made current first because the deletions below are GL calls, and those act on
// whichever context is current.
IDirect3DDevice9::~IDirect3DDevice9()
{
    m_context->MakeCurrent();
    ReleaseSwapChain();
    if (m_cursor_texture)
        glDeleteTextures(1, &m_cursor_texture);
    m_pipeline.Destroy();
    glDeleteFramebuffers(1, &m_fbo);
    glDeleteFramebuffers(2, m_copy_fbo);
    // The context goes after the last GL deletion, and the reference to the parent object is given
    // back at the very end.
    m_context.reset();
    m_d3d->Release();
}

// Fills the gaps in pp with the values really used, so the caller reads them back. A failure after
// the back buffer was made leaves it in m_back_buffer, where the next ReleaseSwapChain finds it;
// m_present still holds the earlier parameters then.
bool IDirect3DDevice9::CreateSwapChain(D3DPRESENT_PARAMETERS* pp)
{
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN)
        pp->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (pp->BackBufferFormat != D3DFMT_X8R8G8B8 && pp->BackBufferFormat != D3DFMT_A8R8G8B8) {
        DebugPrintf("d3d9: back-buffer format %s is not offered\n", D3DFormatName(pp->BackBufferFormat));
        return false;
    }
    // A negative sample count means the type and quality are not offered. The depth variant is
    // checked only when an automatic depth buffer is wanted.
    if (D3D9SampleCount(pp->MultiSampleType, pp->MultiSampleQuality, false) < 0 ||
        (pp->EnableAutoDepthStencil && D3D9SampleCount(pp->MultiSampleType, pp->MultiSampleQuality, true) < 0)) {
        DebugPrintf("d3d9: multisample type %u quality %u is not offered\n", pp->MultiSampleType,
                    pp->MultiSampleQuality);
        return false;
    }
    // Each side is filled in by itself: a request for 0x720 with a drawable 1280 wide gives
    // 1280x720. A drawable that reports no size gives 1, so a surface is not created with a zero
    // side.
    if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) {
        int width = 0, height = 0;
        m_context->GetDrawableSize(&width, &height);
        if (pp->BackBufferWidth == 0)
            pp->BackBufferWidth = width > 0 ? UINT(width) : 1;
        if (pp->BackBufferHeight == 0)
            pp->BackBufferHeight = height > 0 ? UINT(height) : 1;
    }
    if (pp->BackBufferCount == 0)
        pp->BackBufferCount = 1;
    const bool lockable = pp->Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // The second flag, after lockable, is true just for the device's own two surfaces; the
    // surfaces made through the Create methods pass false.
    m_back_buffer = IDirect3DSurface9::CreateStandalone(
        this, {pp->BackBufferFormat, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, pp->BackBufferWidth,
               pp->BackBufferHeight, lockable, true, pp->MultiSampleType, pp->MultiSampleQuality});
    if (!m_back_buffer)
        return false;
    // The depth buffer takes the size and sample type of the back buffer, since GL needs the same
    // sample count on all attachments of one framebuffer.
    if (pp->EnableAutoDepthStencil) {
        if (!IsDepthFormat(pp->AutoDepthStencilFormat))
            return false;
        m_auto_depth = IDirect3DSurface9::CreateStandalone(
            this, {pp->AutoDepthStencilFormat, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, pp->BackBufferWidth,
                   pp->BackBufferHeight, false, true, pp->MultiSampleType, pp->MultiSampleQuality});
        if (!m_auto_depth)
            return false;
    }
    // Stored before the next steps because ApplyWindowMode and ResetRenderTargets read the size
    // and mode from m_present, not from pp.
    m_present = *pp;
    ApplyWindowMode();
    // Immediate presentation turns off waiting for the display. Other intervals, including those
    // that ask for several refreshes, wait for one.
    m_context->SetSwapInterval(pp->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    // The defaults go in first, so that the targets, viewport and scissor set by
    // ResetRenderTargets are the ones that stay.
    m_state.SetDefaults(pp->EnableAutoDepthStencil);
    ResetRenderTargets();
    return true;
}

// A refused mode change is logged and nothing more: device creation or Reset goes on with the
// window as it is. A context without a window has nothing to switch.
void IDirect3DDevice9::ApplyWindowMode()
{
    // Direct3D switches the display mode when a full-screen device is created
    // or reset; here the platform layer's window does it.
    SDL_Window* window = m_context->GetWindow();
    if (!window)
        return;
    if (m_present.Windowed) {
        // SDL's desktop full-screen flag contains the SDL_WINDOW_FULLSCREEN bit, so this test
        // catches both kinds of full screen.
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) && SDL_SetWindowFullscreen(window, 0) != 0)
            DebugPrintf("d3d9: cannot leave full screen: %s\n", SDL_GetError());
        return;
    }
    // The display mode is set before the switch, as SDL uses the window's stored mode when it
    // enters real full screen. If setting the mode fails, the switch is not tried.
    SDL_DisplayMode mode = {SDL_PIXELFORMAT_RGB888, int(m_present.BackBufferWidth), int(m_present.BackBufferHeight),
                            int(m_present.FullScreen_RefreshRateInHz), nullptr};
    if (SDL_SetWindowDisplayMode(window, &mode) != 0 || SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
        DebugPrintf("d3d9: cannot switch to %ux%u full screen: %s\n", m_present.BackBufferWidth,
                    m_present.BackBufferHeight, SDL_GetError());
}

// The state's slots are emptied before the surfaces are released, so none keeps pointing at a
// surface that is gone. Both pointers end as null, which makes a second call harmless: the
// destructor may run after a Reset that failed halfway.
void IDirect3DDevice9::ReleaseSwapChain()
{
    for (auto& target : m_state.render_targets)
        target = nullptr;
    m_state.depth_stencil = nullptr;
    m_state.changed = kD3DChangedAll;
    for (IDirect3DSurface9* surface : {m_back_buffer, m_auto_depth})
        if (surface) {
            // The detach has to come before Release, which may be the call that destroys the
            // surface.
            surface->DetachFromDevice();
            surface->Release();
        }
    m_back_buffer = m_auto_depth = nullptr;
}

// Puts the back buffer in slot 0 and empties the others. Without an automatic depth buffer the
// depth slot becomes null. The viewport and scissor cover the whole back buffer, with depth range
// 0 to 1.
void IDirect3DDevice9::ResetRenderTargets()
{
    for (auto& target : m_state.render_targets)
        target = nullptr;
    m_state.render_targets[0] = m_back_buffer;
    m_state.depth_stencil = m_auto_depth;
    m_state.viewport = {0, 0, m_present.BackBufferWidth, m_present.BackBufferHeight, 0.0f, 1.0f};
    m_state.scissor = {0, 0, int32_t(m_present.BackBufferWidth), int32_t(m_present.BackBufferHeight)};
    m_state.framebuffer_dirty = true;
    m_state.changed = kD3DChangedAll;
}

// Takes a resource out of the current state, the pipeline's bindings and the values recorded in
// living state blocks, so that no later draw or applied block reaches it.
void IDirect3DDevice9::ForgetResource(const void* resource)
{
    m_state.Forget(resource);
    m_pipeline.ForgetBindings();
    // Slot 0 must not stay empty, because Clear and SetViewport use its surface without a null
    // check. The back buffer steps in.
    if (!m_state.render_targets[0])
        m_state.render_targets[0] = m_back_buffer;
    for (IDirect3DStateBlock9* block : m_state_blocks)
        block->Values().Forget(resource);
}

void IDirect3DDevice9::ForgetShader(unsigned gl_shader)
{
    m_pipeline.ForgetShader(gl_shader);
}

// ---------------------------------------------------------------- status

void IDirect3DDevice9::SimulateDeviceLoss(int lost_answers)
{
    // m_loss_phase is 0 while the device works, 1 while it is lost and 2 once it waits for a
    // Reset. A count below 1 is raised to 1, so the loss is reported as lost at least once.
    m_loss_phase = 1;
    m_lost_answers = lost_answers > 0 ? lost_answers : 1;
}

// Asking is what moves a simulated loss forward. After SimulateDeviceLoss(2) the first two calls
// answer lost, the second of them also entering phase 2, and from the third call on the answer is
// not reset until a Reset succeeds.
HRESULT IDirect3DDevice9::TestCooperativeLevel()
{
    if (m_loss_phase == 1) {
        if (--m_lost_answers <= 0)
            m_loss_phase = 2;
        return D3DERR_DEVICELOST;
    }
    return m_loss_phase == 2 ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT IDirect3DDevice9::GetDirect3D(IDirect3D9** d3d)
{
    if (!d3d)
        return D3DERR_INVALIDCALL;
    // The pointer handed out carries its own reference, which the caller has to release.
    m_d3d->AddRef();
    *d3d = m_d3d;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* caps)
{
    return m_d3d->GetDeviceCaps(m_creation.AdapterOrdinal, m_creation.DeviceType, caps);
}

HRESULT IDirect3DDevice9::GetDisplayMode(UINT swap_chain, D3DDISPLAYMODE* mode)
{
    if (swap_chain != 0 || !mode)
        return D3DERR_INVALIDCALL;
    // A windowed device, or one without a window, reports the adapter's mode. In full screen the
    // back buffer's size and the requested refresh rate are the mode.
    if (m_present.Windowed || !m_context->GetWindow())
        return m_d3d->GetAdapterDisplayMode(0, mode);
    *mode = {m_present.BackBufferWidth, m_present.BackBufferHeight, m_present.FullScreen_RefreshRateInHz,
             D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters)
{
    if (!parameters)
        return D3DERR_INVALIDCALL;
    *parameters = m_creation;
    return D3D_OK;
}

// Reset asks this before it releases anything, so a refusal leaves the swap chain as it was. The
// log names the first obstacle found, and clearing that one may reveal the next.
bool IDirect3DDevice9::ResetBlocked() const
{
    if (!m_state_blocks.empty()) {
        DebugPrintf("d3d9: Reset refused: %zu state block(s) still alive\n", m_state_blocks.size());
        return true;
    }
    if (m_default_pool_resources > 0) {
        DebugPrintf("d3d9: Reset refused: %d default-pool resource(s) still alive\n", m_default_pool_resources);
        return true;
    }
    // The device holds one reference to each of its own surfaces; any other blocks Reset.
    for (const IDirect3DSurface9* own : {m_back_buffer, m_auto_depth})
        if (own && own->References() > 1) {
            DebugPrintf("d3d9: Reset refused: the back buffer or automatic depth buffer is still referenced\n");
            return true;
        }
    return false;
}

HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    // During phase 1 a Reset is turned down without changing the phase. The caller has to poll
    // TestCooperativeLevel until it answers not reset.
    if (m_loss_phase == 1)
        return D3DERR_DEVICELOST;
    // Direct3D leaves a device whose reset failed or was refused not reset
    // (TestCooperativeLevel answers D3DERR_DEVICENOTRESET) until a Reset succeeds.
    if (ResetBlocked()) {
        m_loss_phase = 2;
        return D3DERR_INVALIDCALL;
    }
    m_context->MakeCurrent();
    ReleaseSwapChain();
    // Works on a copy, because CreateSwapChain fills in defaults as it goes; the caller's
    // parameters change only when the Reset succeeds.
    D3DPRESENT_PARAMETERS wanted = *pp;
    if (!CreateSwapChain(&wanted)) {
        // The old swap chain is already released at this point, so the device waits in phase 2 for
        // another Reset to build a new one.
        m_loss_phase = 2;
        return D3DERR_INVALIDCALL;
    }
    *pp = wanted;
    m_loss_phase = 0;
    // Closes a scene that was still open before the Reset; otherwise the next BeginScene would be
    // refused.
    m_scene_depth = 0;
    return D3D_OK;
}

// ---------------------------------------------------------------- presentation

HRESULT IDirect3DDevice9::Present(const RECT*, const RECT*, HWND, const void*)
{
    if (IsLost())
        return D3DERR_DEVICELOST;
    // Without a window there is nothing to draw into, and the call goes straight to the swap and
    // flush.
    if (m_context->GetWindow()) {
        // Fetched before framebuffer 0 is bound, since a multisampled back buffer has to be
        // resolved first and ResolveInto binds the copy framebuffers.
        const unsigned shown = m_back_buffer->SingleSampleTexture();
        int width = 0, height = 0;
        m_context->GetDrawableSize(&width, &height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The viewport is the window's drawable, not the back buffer, so the picture is stretched
        // to fit: a 1280x720 back buffer fills a 1920x1080 window.
        glViewport(0, 0, width, height);
        const float whole[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
        // The third argument is true for the two draws into the window and false for the surface
        // copy in DrawScaledCopy. The fourth is true just for the cursor.
        m_pipeline.DrawTextureQuad(shown, whole, true, false);
        DrawCursor();
        m_state.framebuffer_dirty = true;
    }
    m_context->SwapBuffers();
    glFlush();
    return D3D_OK;
}

// Runs from Present after the back buffer is drawn, so the cursor lies on top in the window and
// does not become part of the back buffer's contents.
void IDirect3DDevice9::DrawCursor()
{
    if (!m_cursor_shown || !m_cursor_texture)
        return;
    int width = 0, height = 0;
    m_context->GetDrawableSize(&width, &height);
    // A window without a drawable area would make the divisions below divide by zero.
    if (width <= 0 || height <= 0)
        return;
    // Window pixels to GL ndc; the window's framebuffer has its bottom row first.
    const float left = float(m_cursor_x - int(m_cursor_hot_x)), top = float(m_cursor_y - int(m_cursor_hot_y));
    // The order is left, bottom, right, top. In an 800x600 window a 32x32 cursor at 400,300 with
    // hot spot 0,0 gives left 0, right 0.08, top 0 and bottom about -0.107. The hot spot is
    // subtracted as a signed number, so a cursor near the edge may start at a negative pixel and
    // be cut off by the window.
    const float rect[4] = {left / float(width) * 2.0f - 1.0f,
                           1.0f - (top + float(m_cursor_height)) / float(height) * 2.0f,
                           (left + float(m_cursor_width)) / float(width) * 2.0f - 1.0f,
                           1.0f - top / float(height) * 2.0f};
    m_pipeline.DrawTextureQuad(m_cursor_texture, rect, true, true);
}

// One back buffer is served, whatever count was asked for, so index 0 is the one valid index. The
// reference given to the caller makes Reset refuse until it is released.
HRESULT IDirect3DDevice9::GetBackBuffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface)
{
    if (swap_chain != 0 || index != 0 || !surface)
        return D3DERR_INVALIDCALL;
    m_back_buffer->AddRef();
    *surface = m_back_buffer;
    return D3D_OK;
}

void IDirect3DDevice9::SetGammaRamp(UINT swap_chain, DWORD, const D3DGAMMARAMP* ramp)
{
    if (swap_chain != 0 || !ramp)
        return;
    // The ramp is kept even when there is no window or SDL does not apply it, so GetGammaRamp
    // returns what was last set and not what the display shows.
    m_gamma = *ramp;
    if (SDL_Window* window = m_context->GetWindow())
        SDL_SetWindowGammaRamp(window, m_gamma.red, m_gamma.green, m_gamma.blue);
}

void IDirect3DDevice9::GetGammaRamp(UINT swap_chain, D3DGAMMARAMP* ramp)
{
    if (swap_chain == 0 && ramp)
        *ramp = m_gamma;
}

// The image is copied into a texture of the device's own, so the caller may change or release the
// surface afterwards without changing the cursor.
HRESULT IDirect3DDevice9::SetCursorProperties(UINT hotspot_x, UINT hotspot_y, IDirect3DSurface9* image)
{
    if (!image || image->Desc().format != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    const IDirect3DSurface9::t_desc& desc = image->Desc();
    // The hot spot must be a pixel of the image: a 32 pixel wide image takes 0 to 31.
    if (hotspot_x >= desc.width || hotspot_y >= desc.height)
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> pixels;
    if (!image->ReadPixels(&pixels))
        return D3DERR_INVALIDCALL;
    // One texture serves all later cursor images; it is made at the first call and deleted with
    // the device.
    if (!m_cursor_texture)
        glGenTextures(1, &m_cursor_texture);
    // The upload binds on the scratch unit, which leaves the bindings of the other texture units
    // alone.
    glActiveTexture(GL_TEXTURE0 + kD3D9ScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, m_cursor_texture);
    // An A8R8G8B8 pixel lies in little-endian memory as blue, green, red, alpha: 0xFF102030 is
    // stored as 30 20 10 FF. GL_BGRA reads it in that order without a conversion here.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(desc.width), GLsizei(desc.height), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels.data());
    // Only level 0 is uploaded; the limit tells GL that no further mip levels belong to the
    // texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_cursor_width = desc.width;
    m_cursor_height = desc.height;
    m_cursor_hot_x = hotspot_x;
    m_cursor_hot_y = hotspot_y;
    return D3D_OK;
}

void IDirect3DDevice9::SetCursorPosition(int x, int y, DWORD)
{
    m_cursor_x = x;
    m_cursor_y = y;
}

// Returns the earlier setting, as Direct3D does. Hiding keeps the texture and position, so showing
// the cursor again needs no new image.
BOOL IDirect3DDevice9::ShowCursor(BOOL show)
{
    const BOOL previous = m_cursor_shown;
    m_cursor_shown = show != 0;
    return previous;
}

// ---------------------------------------------------------------- resources

HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture9** texture, void*)
{
    // The out pointer is cleared before the remaining checks, so a failure past this point leaves
    // the caller with null and not a stale pointer.
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Textures that are drawn into live in the default pool only, as in Direct3D.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    // Only the two target bits of usage go into the format check. Other usage flags do not affect
    // the answer here but still reach Create.
    if (FAILED(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                        usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL), D3DRTYPE_TEXTURE,
                                        format)))
        return D3DERR_INVALIDCALL;
    auto* created = new IDirect3DTexture9(this, pool);
    return HandOverCreated(created, created->Create(width, height, levels, usage, format), texture);
}

HRESULT IDirect3DDevice9::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DCubeTexture9** texture, void*)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if (FAILED(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                        usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL),
                                        D3DRTYPE_CUBETEXTURE, format)))
        return D3DERR_INVALIDCALL;
    auto* created = new IDirect3DCubeTexture9(this, pool);
    return HandOverCreated(created, created->Create(edge, levels, usage, format), texture);
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** buffer, void*)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    auto* created = new IDirect3DVertexBuffer9(this, fvf, pool);
    return HandOverCreated(created, created->Create(length, usage), buffer);
}

HRESULT IDirect3DDevice9::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer9** buffer, void*)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        return D3DERR_INVALIDCALL;
    auto* created = new IDirect3DIndexBuffer9(this, format, pool);
    return HandOverCreated(created, created->Create(length, usage), buffer);
}

HRESULT IDirect3DDevice9::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                             DWORD quality, BOOL lockable, IDirect3DSurface9** surface, void*)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Asks the parent object for sample type and format first. An unsupported combination answers
    // not available, while a surface that could not be made answers invalid call, so callers can
    // tell them apart.
    if (FAILED(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, format, 1, samples, nullptr)) ||
        FAILED(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE,
                                        format)))
        return D3DERR_NOTAVAILABLE;
    *surface = IDirect3DSurface9::CreateStandalone(
        this, {format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, width, height, lockable != 0, false, samples, quality});
    return *surface ? D3D_OK : D3DERR_INVALIDCALL;
}

// The unnamed BOOL is Direct3D's discard flag and has no effect here. Depth surfaces made this way
// are not lockable.
HRESULT IDirect3DDevice9::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                    D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL,
                                                    IDirect3DSurface9** surface, void*)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (FAILED(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, format, 1, samples, nullptr)) ||
        FAILED(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                        format)))
        return D3DERR_NOTAVAILABLE;
    *surface = IDirect3DSurface9::CreateStandalone(
        this, {format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, width, height, false, false, samples, quality});
    return *surface ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DSurface9** surface, void*)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Direct3D has no managed plain surfaces, and depth formats go through
    // CreateDepthStencilSurface.
    if (pool == D3DPOOL_MANAGED || IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    // Plain surfaces lock in every pool, the default pool included.
    *surface = IDirect3DSurface9::CreateStandalone(
        this, {format, pool, 0, width, height, true, false, D3DMULTISAMPLE_NONE, 0});
    return *surface ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query)
{
    // The type is tested before the pointer, so a null query with an unsupported type still
    // answers not available. In that case the caller's pointer is left untouched.
    if (type != D3DQUERYTYPE_OCCLUSION && type != D3DQUERYTYPE_EVENT)
        return D3DERR_NOTAVAILABLE;
    if (!query)
        return D3D_OK;  // Direct3D's support check
    auto* created = new IDirect3DQuery9(this, type);
    if (!created->Create()) {
        created->Release();
        *query = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
    *query = created;
    return D3D_OK;
}

// ---------------------------------------------------------------- copies

bool IDirect3DDevice9::AttachTextureForCopy(unsigned fbo_target, unsigned fbo, unsigned texture_target,
                                            unsigned texture, UINT level, unsigned attachment)
{
    // Binds the given framebuffer to the read or draw side with exactly one attachment, and
    // reports whether GL accepts it. The level applies to the new attachment only.
    glBindFramebuffer(fbo_target, fbo);
    // The copy framebuffers are reused, so both points are emptied first. A depth buffer left from
    // an earlier copy could differ in sample count from the new colour texture and make the
    // framebuffer incomplete.
    glFramebufferTexture2D(fbo_target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(fbo_target, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(fbo_target, attachment, texture_target, texture, GLint(level));
    // A depth-only framebuffer selects no colour buffer, since one that names an empty attachment
    // can count as incomplete.
    const GLenum buffer = attachment == GL_COLOR_ATTACHMENT0 ? GL_COLOR_ATTACHMENT0 : GL_NONE;
    if (fbo_target == GL_READ_FRAMEBUFFER)
        glReadBuffer(buffer);
    else
        glDrawBuffer(buffer);
    m_state.framebuffer_dirty = true;
    return glCheckFramebufferStatus(fbo_target) == GL_FRAMEBUFFER_COMPLETE;
}

// Picks the attachment point from the surface's format and leaves the rest to
// AttachTextureForCopy. The surface must have a GL texture; the public copy methods check that
// before they come here.
bool IDirect3DDevice9::AttachForCopy(unsigned fbo_target, unsigned fbo, IDirect3DSurface9* surface)
{
    const bool depth = IsDepthFormat(surface->Desc().format);
    // This call comes before the texture is attached, as it does in BindFramebuffer and before
    // sampling in DrawScaledCopy. Keep that order when adding another path.
    surface->GiveGLLevels();
    return AttachTextureForCopy(fbo_target, fbo, surface->GLTarget(), surface->GLTexture(), surface->GLLevel(),
                                depth ? DepthAttachment(surface) : GL_COLOR_ATTACHMENT0);
}

// Averages a multisampled colour surface into level 0 of a plain texture through a blit. If either
// framebuffer is incomplete, it returns without a word and the texture keeps its old contents.
void IDirect3DDevice9::ResolveInto(IDirect3DSurface9* surface, unsigned texture)
{
    if (!AttachForCopy(GL_READ_FRAMEBUFFER, m_copy_fbo[0], surface) ||
        !AttachTextureForCopy(GL_DRAW_FRAMEBUFFER, m_copy_fbo[1], GL_TEXTURE_2D, texture, 0, GL_COLOR_ATTACHMENT0))
        return;
    const GLint width = GLint(surface->Desc().width), height = GLint(surface->Desc().height);
    m_pipeline.ForgetRasterState();
    // The scissor test also limits blits, so a box left over from drawing would cut the resolve
    // short.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Both rectangles are the same size because GL does not scale while it resolves samples.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Copies from system memory to the default pool by way of a buffer in main memory. Formats must
// match and the size stays the same; there is no scaling or conversion.
HRESULT IDirect3DDevice9::UpdateSurface(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                                        const POINT* dest_point)
{
    if (!source || !dest || source->Desc().format != dest->Desc().format || source->Desc().pool != D3DPOOL_SYSTEMMEM ||
        dest->Desc().pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    const RECT whole = {0, 0, int32_t(source->Desc().width), int32_t(source->Desc().height)};
    const RECT from = source_rect ? *source_rect : whole;
    const POINT to = dest_point ? *dest_point : POINT{0, 0};
    // The source rectangle must be non-empty and inside the source. The destination side is not
    // checked here: WritePixels receives it and its result decides the answer.
    if (from.left < 0 || from.top < 0 || from.right > whole.right || from.bottom > whole.bottom ||
        from.left >= from.right || from.top >= from.bottom)
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> pixels;
    if (!source->ReadPixels(&pixels))
        return D3DERR_INVALIDCALL;
    const D3DFORMAT format = source->Desc().format;
    const UINT pitch = D3DFormatPitch(format, source->Desc().width);
    // Block-compressed formats store 4 rows of pixels in one row of blocks, so rows are counted in
    // steps of 4 for them.
    const UINT block = D3DFormatInfo(format)->block_bytes ? 4 : 1;
    // Finds the first byte of the rectangle. For a 32-bit format 64 pixels wide the pitch is 256,
    // and left 3, top 2 gives 2 * 256 + 12 = 524. In a block format, top 8 means block row 8 / 4 =
    // 2; dividing before multiplying keeps the offset on a whole block row.
    const uint8_t* start = pixels.data() + size_t(from.top) / block * pitch + D3DFormatPitch(format, UINT(from.left));
    // Source 16,8 to 48,24 with destination point 4,4 becomes 4,4 to 36,20. The pitch passed along
    // is that of the full source row, because the buffer holds the whole source.
    const RECT dest_rect = {to.x, to.y, to.x + (from.right - from.left), to.y + (from.bottom - from.top)};
    return dest->WritePixels(&dest_rect, start, pitch) ? D3D_OK : D3DERR_INVALIDCALL;
}

// Reads the whole target back and writes it to a system-memory surface of the same size and
// format, so no rectangle or conversion is involved.
HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest)
{
    // As in Direct3D, a multisampled target is first resolved with StretchRect.
    if (!render_target || !dest || !render_target->GLTexture() || render_target->IsMultisampled() ||
        dest->Desc().pool != D3DPOOL_SYSTEMMEM ||
        render_target->Desc().format != dest->Desc().format || render_target->Desc().width != dest->Desc().width ||
        render_target->Desc().height != dest->Desc().height)
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> pixels;
    if (!render_target->ReadPixels(&pixels))
        return D3DERR_INVALIDCALL;
    return dest->WritePixels(nullptr, pixels.data(), D3DFormatPitch(dest->Desc().format, dest->Desc().width))
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

// First refuses what Direct3D or GL cannot do, then takes one of two routes: a scaled colour copy
// goes to DrawScaledCopy if that accepts it, and everything else is a framebuffer blit.
HRESULT IDirect3DDevice9::StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                                      const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter)
{
    if (!source || !dest || source == dest || !source->GLTexture() || !dest->GLTexture() ||
        source->Desc().pool != D3DPOOL_DEFAULT || dest->Desc().pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    const bool depth = IsDepthFormat(source->Desc().format);
    if (depth != IsDepthFormat(dest->Desc().format) || (depth && (source_rect || dest_rect)))
        return D3DERR_INVALIDCALL;  // depth copies are whole-surface only, as in Direct3D
    // The destination is a render target (surface or texture level) or a
    // depth buffer; an offscreen plain surface only takes a copy of another.
    if (!depth && !IsRenderTarget(dest) &&
        (dest->IsTextureLevel() || IsRenderTarget(source) || source->IsTextureLevel()))
        return D3DERR_INVALIDCALL;
    // Rectangles lie inside their surfaces and are never flipped (Direct3D does not mirror).
    RECT from, to;
    if (!source->RectInside(source_rect, &from) || !dest->RectInside(dest_rect, &to))
        return D3DERR_INVALIDCALL;
    if (dest->IsMultisampled() && (!source->IsMultisampled() || source_rect || dest_rect ||
                                   source->Desc().width != dest->Desc().width ||
                                   source->Desc().height != dest->Desc().height))
        return D3DERR_INVALIDCALL;  // GL blits into multisampled storage only whole and sample for sample
    // A multisampled source is resolved in place when the copy does not scale, else first resolved.
    const bool scaled = (from.right - from.left) != (to.right - to.left) || (from.bottom - from.top) != (to.bottom - to.top);
    // False means the quad route does not suit this copy; nothing has been drawn then and the blit
    // below takes over.
    if (scaled && !depth && DrawScaledCopy(source, from, dest, to, filter))
        return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
    // GL refuses to scale while reading multisampled storage, so for a scaled colour copy the
    // resolved texture is attached instead of the surface itself.
    const bool attached = source->IsMultisampled() && scaled && !depth
                              ? AttachTextureForCopy(GL_READ_FRAMEBUFFER, m_copy_fbo[0], GL_TEXTURE_2D,
                                                     source->SingleSampleTexture(), 0, GL_COLOR_ATTACHMENT0)
                              : AttachForCopy(GL_READ_FRAMEBUFFER, m_copy_fbo[0], source);
    // The destination is attached last: resolving the source through ResolveInto uses both copy
    // framebuffers and would replace an earlier attachment.
    if (!attached || !AttachForCopy(GL_DRAW_FRAMEBUFFER, m_copy_fbo[1], dest))
        return D3DERR_INVALIDCALL;
    m_pipeline.ForgetRasterState();
    // As in ResolveInto, an enabled scissor test would clip the blit.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    const GLbitfield mask = depth ? (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) : GL_COLOR_BUFFER_BIT;
    // GL allows only nearest filtering for depth and stencil. For colour, filters from linear
    // upward, anisotropic included, become linear, while none and point become nearest.
    glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom, mask,
                      !depth && filter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

bool IDirect3DDevice9::DrawScaledCopy(IDirect3DSurface9* source, const RECT& from, IDirect3DSurface9* dest,
                                      const RECT& to, D3DTEXTUREFILTERTYPE filter)
{
    // A GL blit that scales runs a shader of the driver's own, which a software rasteriser compiles
    // again in every process (60 ms on llvmpipe); the layer's quad program is compiled once and kept
    // in the driver's shader cache. The quad samples, so it copies only what sampling keeps exactly:
    // one format whose channels sample as stored, from a whole single-level texture.
    const t_d3d_format_info* info = D3DFormatInfo(source->Desc().format);
    const bool identity = info && info->gl_swizzle[0] == GL_RED && info->gl_swizzle[1] == GL_GREEN &&
                          info->gl_swizzle[2] == GL_BLUE && info->gl_swizzle[3] == GL_ALPHA;
    // Besides the format, the source must be sampled as one whole texture or be resolvable into
    // one, and the destination must be single-sampled. Anything else goes back to the blit in
    // StretchRect.
    if (!identity || source->Desc().format != dest->Desc().format || dest->IsMultisampled() ||
        (!source->IsMultisampled() && !source->IsWholeTexture()))
        return false;
    source->GiveGLLevels();
    const unsigned texture = source->IsMultisampled() ? source->SingleSampleTexture() : source->GLTexture();
    // Drawing into the texture being sampled is undefined in GL, so that case is turned away. The
    // attach follows the resolve above because a resolve may rebind the copy framebuffers, and the
    // quad lands in whichever one is bound for drawing.
    if (texture == dest->GLTexture() || !AttachForCopy(GL_DRAW_FRAMEBUFFER, m_copy_fbo[1], dest))
        return false;
    const float width = float(source->Desc().width), height = float(source->Desc().height);
    CD3DPipeline::t_quad_source quad;
    // Texture coordinates are fractions of the source: the rectangle 64,0 to 128,64 of a 256x128
    // surface becomes 0.25, 0, 0.5, 0.5.
    quad.uv_rect[0] = float(from.left) / width;
    quad.uv_rect[1] = float(from.top) / height;
    quad.uv_rect[2] = float(from.right) / width;
    quad.uv_rect[3] = float(from.bottom) / height;
    quad.filter = filter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    // The quad covers the whole clip space, so the viewport alone places and sizes it at the
    // destination rectangle.
    glViewport(to.left, to.top, to.right - to.left, to.bottom - to.top);
    const float whole[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    m_pipeline.DrawTextureQuad(texture, whole, false, false, quad);
    return true;
}

HRESULT IDirect3DDevice9::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color)
{
    // Direct3D fills render targets and default-pool offscreen plain surfaces only.
    RECT r;
    // The attach stands last in the condition, so GL is not touched until the surface and
    // rectangle have passed.
    if (!surface || !surface->GLTexture() || IsDepthFormat(surface->Desc().format) ||
        (!IsRenderTarget(surface) && surface->IsTextureLevel()) || !surface->RectInside(rect, &r) ||
        !AttachForCopy(GL_DRAW_FRAMEBUFFER, m_copy_fbo[1], surface))
        return D3DERR_INVALIDCALL;
    float rgba[4];
    D3DColorToFloats(color, rgba);
    m_pipeline.ForgetRasterState();
    // A buffer clear fills the whole attachment unless the scissor test limits it; here it
    // confines the fill to the rectangle.
    glEnable(GL_SCISSOR_TEST);
    // The top edge is used as GL's lower edge without flipping, because these surfaces keep
    // Direct3D's first row at GL row 0. Only the window is the other way up.
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearBufferfv(GL_COLOR, 0, rgba);
    return D3D_OK;
}

// ---------------------------------------------------------------- render targets

bool IDirect3DDevice9::BindFramebuffer()
{
    // Every other framebuffer binding (copies, Present) marks it dirty.
    if (!m_state.framebuffer_dirty)
        return true;
    // Rebuilds m_fbo from the slots in m_state: colour attachments, the list of draw buffers, then
    // depth. Setters just mark the state dirty, so several target changes before a draw or Clear
    // cost one rebuild.
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    GLenum draw_buffers[kD3DRenderTargetCount] = {};
    for (UINT i = 0; i < kD3DRenderTargetCount; ++i) {
        IDirect3DSurface9* target = m_state.render_targets[i];
        // A target without a GL texture is treated like an empty slot: its attachment is removed
        // and its draw buffer switched off.
        const bool color = target && target->GLTexture();
        if (color)
            target->GiveGLLevels();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, color ? target->GLTarget() : GL_TEXTURE_2D,
                               color ? target->GLTexture() : 0, color ? GLint(target->GLLevel()) : 0);
        // The position in the list stays equal to the slot index, gaps included. With slots 0 and
        // 2 in use the list starts with attachment 0, none, attachment 2, and Clear relies on that
        // numbering.
        draw_buffers[i] = color ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    }
    glDrawBuffers(kD3DRenderTargetCount, draw_buffers);
    glReadBuffer(draw_buffers[0]);
    // Both depth and stencil are detached first. When the depth buffer changes from a stencil
    // format to a plain depth one, DepthAttachment replaces only the depth point, and the old
    // stencil would otherwise stay attached.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (IDirect3DSurface9* depth = m_state.depth_stencil) {
        depth->GiveGLLevels();
        glFramebufferTexture2D(GL_FRAMEBUFFER, DepthAttachment(depth), depth->GLTarget(), depth->GLTexture(), 0);
    }
    m_state.framebuffer_dirty = false;
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        DebugPrintf("d3d9: render targets do not make a complete framebuffer (0x%X)\n", status);
        return false;
    }
    return true;
}

HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    // Slot 0 cannot be emptied, since Clear and SetViewport rely on it. Null is accepted for the
    // other slots and switches them off.
    if (index >= kD3DRenderTargetCount || (index == 0 && !surface))
        return D3DERR_INVALIDCALL;
    if (surface && !(surface->Desc().usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    m_state.render_targets[index] = surface;
    m_state.framebuffer_dirty = true;
    m_state.changed |= kD3DChangedRaster | kD3DChangedBlend | kD3DChangedValues;
    if (index == 0) {
        // Direct3D sets the viewport (and scissor) to the new target.
        m_state.viewport = {0, 0, surface->Desc().width, surface->Desc().height, 0.0f, 1.0f};
        m_state.scissor = {0, 0, int32_t(surface->Desc().width), int32_t(surface->Desc().height)};
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (index >= kD3DRenderTargetCount || !surface)
        return D3DERR_INVALIDCALL;
    *surface = m_state.render_targets[index];
    // An empty slot writes null and answers not found. Otherwise the caller receives a reference
    // of its own to release.
    if (!*surface)
        return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

// Null is allowed and means drawing without a depth buffer; a Clear that asks for depth or stencil
// then fails.
HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    if (surface && !IsDepthFormat(surface->Desc().format))
        return D3DERR_INVALIDCALL;
    m_state.depth_stencil = surface;
    m_state.framebuffer_dirty = true;
    m_state.changed |= kD3DChangedRaster;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = m_state.depth_stencil;
    if (!*surface)
        return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    const IDirect3DSurface9* target = m_state.render_targets[0];
    // The viewport must be non-empty and lie inside target 0. On a target 1280 wide, X 1000 with
    // width 640 ends at 1640 and is refused, and the earlier viewport stays in force.
    if (viewport->Width == 0 || viewport->Height == 0 || viewport->X + viewport->Width > target->Desc().width ||
        viewport->Y + viewport->Height > target->Desc().height)
        return D3DERR_INVALIDCALL;
    m_state.viewport = *viewport;
    m_state.changed |= kD3DChangedRaster | kD3DChangedValues;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_state.viewport;
    return D3D_OK;
}

// The rectangle is stored as given, without a check against the target. Clear cuts it down to the
// viewport when it uses it.
HRESULT IDirect3DDevice9::SetScissorRect(const RECT* rect)
{
    if (!rect)
        return D3DERR_INVALIDCALL;
    m_state.scissor = *rect;
    m_state.changed |= kD3DChangedRaster;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetScissorRect(RECT* rect)
{
    if (!rect)
        return D3DERR_INVALIDCALL;
    *rect = m_state.scissor;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                DWORD stencil)
{
    // A missing depth buffer fails the whole call before anything is cleared, the colour part
    // included.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_state.depth_stencil)
        return D3DERR_INVALIDCALL;
    if (rects && count == 0)
        return D3D_OK;  // an empty list of rectangles clears nothing
    if (!BindFramebuffer())
        return D3DERR_INVALIDCALL;
    // Direct3D clears the viewport, further limited to the given rectangles
    // (and to the scissor rectangle while the scissor test is on).
    const D3DVIEWPORT9& vp = m_state.viewport;
    D3DRECT area = {int32_t(vp.X), int32_t(vp.Y), int32_t(vp.X + vp.Width), int32_t(vp.Y + vp.Height)};
    if (m_state.render[D3DRS_SCISSORTESTENABLE]) {
        area.x1 = std::max(area.x1, m_state.scissor.left);
        area.y1 = std::max(area.y1, m_state.scissor.top);
        area.x2 = std::min(area.x2, m_state.scissor.right);
        area.y2 = std::min(area.y2, m_state.scissor.bottom);
    }
    float rgba[4];
    D3DColorToFloats(color, rgba);
    // Unlike GL's, Direct3D's clear is not limited by the colour write
    // enables or the stencil write mask: every mask opens for it, and the
    // next draw sets the render states' masks again.
    m_pipeline.ForgetRasterState();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // GL's clears ignore the viewport, so the scissor box has to carry the limits worked out
    // above. The test is switched on whatever the render state says.
    glEnable(GL_SCISSOR_TEST);
    // Without a list the count is ignored and the loop runs once over the whole area.
    const DWORD rect_count = rects ? count : 0;
    for (DWORD i = 0; i < (rect_count ? rect_count : 1); ++i) {
        // Each rectangle is cut to the area. With a 1280x720 viewport and a scissor of 100,100 to
        // 200,200, the rectangle 150,50 to 300,180 clears 150,100 to 200,180.
        D3DRECT r = area;
        if (rect_count) {
            r.x1 = std::max(r.x1, rects[i].x1);
            r.y1 = std::max(r.y1, rects[i].y1);
            r.x2 = std::min(r.x2, rects[i].x2);
            r.y2 = std::min(r.y2, rects[i].y2);
        }
        // An empty overlap must be skipped: GL rejects a negative scissor size and keeps the
        // previous box, so the clear would hit the wrong pixels.
        if (r.x1 >= r.x2 || r.y1 >= r.y2)
            continue;
        glScissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
        // Clears all bound colour targets with the same colour, using the slot index as the draw
        // buffer index. If target 0 has no GL texture, no colour is cleared in the other slots
        // either.
        if ((flags & D3DCLEAR_TARGET) && m_state.render_targets[0]->GLTexture())
            for (UINT target = 0; target < kD3DRenderTargetCount; ++target)
                if (m_state.render_targets[target] && m_state.render_targets[target]->GLTexture())
                    glClearBufferfv(GL_COLOR, GLint(target), rgba);
        // When both are asked for, depth and stencil are cleared in one call; otherwise the part
        // not named in flags keeps its contents.
        if ((flags & D3DCLEAR_ZBUFFER) && (flags & D3DCLEAR_STENCIL))
            glClearBufferfi(GL_DEPTH_STENCIL, 0, z, GLint(stencil));
        else if (flags & D3DCLEAR_ZBUFFER)
            glClearBufferfv(GL_DEPTH, 0, &z);
        else if (flags & D3DCLEAR_STENCIL) {
            const GLint value = GLint(stencil);
            glClearBufferiv(GL_STENCIL, 0, &value);
        }
    }
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene is refused, so m_scene_depth is either 0 or 1.
HRESULT IDirect3DDevice9::BeginScene()
{
    if (m_scene_depth > 0)
        return D3DERR_INVALIDCALL;
    ++m_scene_depth;
    return D3D_OK;
}

// Refused without an open scene, which keeps the count from dropping below zero.
HRESULT IDirect3DDevice9::EndScene()
{
    if (m_scene_depth == 0)
        return D3DERR_INVALIDCALL;
    --m_scene_depth;
    return D3D_OK;
}
