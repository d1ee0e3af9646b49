/*
 * Creates one large depth texture together with a colour target or a companion target, and
 * prepares viewports and clears for its cells and cube faces. Init makes the surfaces first and
 * the cell grid after them. PushTarget has to bind the surfaces before BeginCell or SelectCubeFace
 * is used, because those two only set a viewport and clear on the device. Size and wanted flags
 * outlive the surfaces, so that OnNotify can rebuild them after a device reset without another
 * Init.
 */
#include "rbackend/shadow/smap_super_surface.h"

#include "core/events/core_event.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/os/host_path.h"
#include "foundation/random/mt_random.h"
#include "platform/d3d9/d3d9.h"
#include "rbackend/debug/debug_views.h"
#include "rbackend/shadow/pixel_format_names.h"
#include "render/gpuid/device_id.h"
#include "render/rend_device.h"
#include "render/targets/dx_surfaces.h"

CRTTI CSMapSuperSurface::ms_rtti("CSMapSuperSurface", sizeof(CSMapSuperSurface), &CBaseObject::ms_rtti);

namespace {

// The depth map's kinds in the order of preference, with their formats.
struct t_depth_choice {
    CSMapSuperSurface::EDepthKind kind;
    EShadowDepthFormat format;
};
constexpr t_depth_choice kDepthChoices[] = {
    {CSMapSuperSurface::DEPTH_KIND_D16, SHADOW_DEPTH_D16},
    {CSMapSuperSurface::DEPTH_KIND_D24S8, SHADOW_DEPTH_D24S8},
    {CSMapSuperSurface::DEPTH_KIND_DF16, SHADOW_DEPTH_DF16},
    {CSMapSuperSurface::DEPTH_KIND_DF24, SHADOW_DEPTH_DF24},
};
// Bytes a texel of each depth kind.
constexpr int kDepthKindBytes[5] = {2, 4, 2, 4, 0};
// The colour target's formats in the order of preference.
constexpr int kColourFormats[] = {PIXELFORMAT_R5G6B5, PIXELFORMAT_A8R8G8B8};
// The name the log line gives a super-surface without colour target.
constexpr const char* kNoColourName = "NONE";

} // namespace

// The adapter is asked once, here, and a rebuild after a device reset relies on the same answers.
// With a null device the flags are all false and no listener is registered.
CSMapSuperSurface::CSMapSuperSurface(CRendDevice* device, const t_shadow_depth_probes& probes)
    : m_device(device), m_probes(probes), m_caps(ProbeShadowDepthCaps(device, probes)),
      m_color_format(PIXELFORMAT_NONE)
{
    m_core = device ? device->GetCore() : nullptr;
    if (m_core)
        m_core->AddEventListener(this);
}

CSMapSuperSurface::~CSMapSuperSurface()
{
    ReleaseSurfaces();
    if (m_core)
        m_core->RemoveEventListener(this);
}

bool CSMapSuperSurface::Init(int32_t width, int32_t height, int32_t cell_width, int32_t cell_height,
                             bool want_colour, bool want_depth_texture)
{
    ReleaseSurfaces();
    m_width = width;
    m_height = height;
    m_cell_width = cell_width;
    m_cell_height = cell_height;
    m_want_colour = want_colour;
    m_want_depth_texture = want_depth_texture;
    m_current_cell = -1;
    m_nesting = 0;
    // The surfaces come first because m_color_texture decides the page count. Without a colour
    // target zero pages are asked for, which succeeds and leaves no cells, so AllocCell then
    // answers -1.
    if (!CreateSurfaces() || !m_cells.Init(width, height, m_color_texture ? 1 : 0, cell_width, cell_height)) {
        ReleaseSurfaces();
        m_cells.Clear();
        // Size 0 also keeps a later device reset from building surfaces for a failed Init, since
        // OnNotify asks for a width above 0.
        m_width = m_height = 0;
        return false;
    }
    Log("%s: %d x %d (%s:%s), %d MB (%d c-rects)", kLogName, m_width, m_height,
        m_color_texture ? PixelFormatName(m_color_format) : kNoColourName, GetDepthKindName(),
        int(GetMemorySize() >> 20), GetFreeCellCount());
    return true;
}

int64_t CSMapSuperSurface::GetMemorySize()
{
    const int colour_bytes = m_color_texture ? PixelFormatBytes(m_color_format) : 0;
    // The first factor is widened to 64 bits so that large sizes do not overflow. 1536 x 1024 with
    // D24S8 and no colour is 1572864 x (0 + 4) = 6291456 bytes, logged as 6 MB. The companion
    // target is not counted.
    return int64_t(m_width) * m_height * (colour_bytes + kDepthKindBytes[m_depth_kind]);
}

int32_t CSMapSuperSurface::AllocCell(int32_t* x, int32_t* y)
{
    return m_cells.Alloc(x, y);
}

void CSMapSuperSurface::FreeCell(int32_t handle)
{
    m_cells.Free(handle);
}

bool CSMapSuperSurface::GetCell(int32_t handle, int32_t* x, int32_t* y, int32_t* w, int32_t* h)
{
    return m_cells.GetCell(handle, x, y, w, h);
}

bool CSMapSuperSurface::HasStencil()
{
    return kDepthKindBytes[m_depth_kind] > 2;
}

bool CSMapSuperSurface::BeginCell(int32_t handle, bool clear_colour, int r, int g, int b, int a, bool clear_depth,
                                  float z)
{
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (!m_cells.GetCell(handle, &x, &y, &w, &h))
        return false;
    // Only an unknown handle leaves the state untouched: nesting and current cell are already
    // changed when the viewport or the clear fails.
    ++m_nesting;
    m_current_cell = handle;
    // Without a clear the device's viewport is left as it was, so the caller must set it before
    // drawing, for instance through SelectCubeFace.
    if (!clear_colour && !clear_depth)
        return true;
    return SetViewport(x, y, m_cell_width, m_cell_height) && ClearAsked(clear_colour, r, g, b, a, clear_depth, z);
}

bool CSMapSuperSurface::EndCell()
{
    // The count stops at 0, so an unmatched EndCell cannot make it negative.
    if (m_nesting > 0)
        --m_nesting;
    m_current_cell = -1;
    return true;
}

bool CSMapSuperSurface::SelectCubeFace(int32_t cell, int face, bool clear_colour, int r, int g, int b, int a,
                                       bool clear_depth, float z)
{
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (face < 0 || face > 5 || !m_cells.GetCell(cell, &x, &y, &w, &h))
        return false;
    const int32_t size = GetFaceSize();
    // Each face is as wide as the cell is high. With cells 128 high, face 2 of a cell at x = 768
    // starts at 768 + 2 x 128 = 1024. The cell width given to Init must be at least six times the
    // height for face 5 to stay inside the cell.
    if (!SetViewport(x + face * size, y, size, size))
        return false;
    return !(clear_colour || clear_depth) || ClearAsked(clear_colour, r, g, b, a, clear_depth, z);
}

bool CSMapSuperSurface::PushTarget(CRendDevice* device, IDirect3DSurface9** saved_colour,
                                   IDirect3DSurface9** saved_depth)
{
    // The depth surface is null after a device loss or when Init was not asked for a depth
    // texture; nothing is pushed then.
    if (!device || !m_depth_surface)
        return false;
    return DxPushRenderTarget(device, 0, GetColorSurface(), m_depth_surface, saved_colour, saved_depth) != 0;
}

bool CSMapSuperSurface::PopTarget(CRendDevice* device, IDirect3DSurface9* saved_colour, IDirect3DSurface9* saved_depth)
{
    return device && DxPopRenderTarget(device, 0, saved_colour, saved_depth) != 0;
}

void CSMapSuperSurface::DebugDrawCells()
{
    if (!m_device)
        return;
    t_viewport saved;
    m_device->GetViewport(&saved);
    const int32_t total = m_cells.GetTotalCount();
    // The plain index serves as a handle because Init makes at most one page, and the handles of
    // page 0 equal their cell indices.
    for (int32_t cell = 0; cell < total; ++cell) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        if (!m_cells.GetCell(cell, &x, &y, &w, &h) || !SetViewport(x, y, w, h))
            continue;
        // A random value of 0.5 gives 50 + 102.5, cut to 152. The base of 50 keeps the cells apart
        // from black.
        const auto channel = [] { return int(50.0f + 205.0f * RandUnit(Random())); };
        const int r = channel(), g = channel(), b = channel();
        m_device->Clear(CLEAR_COLOR, r, g, b, 255, 1.0f, -1);
    }
    m_device->SetViewport(saved);
}

bool CSMapSuperSurface::SaveToFile(const char* file_name, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!m_color_surface)
        return true;
    const std::string path = HostPath(file_name);
    if (x < 0 || y < 0 || w < 0 || h < 0)
        return DxSaveSurfaceDDS(m_color_surface, path.c_str());
    // The saver takes corners, not a size: x = 128 with w = 256 gives a right edge of 384.
    return DxSaveSurfaceRectDDS(m_color_surface, path.c_str(), x, y, x + w, y + h);
}

int CSMapSuperSurface::OnNotify(CCoreEvent* event)
{
    if (!event)
        return 0;
    if (event->Is(CE_DEVICE_LOST)) {
        // Direct3D 9 cannot reset a device while render targets and depth textures are still held,
        // so they must go now.
        ReleaseSurfaces();
    } else if (event->Is(CE_DEVICE_RESET) && m_width > 0 && !m_depth_surface && !m_color_surface) {
        if (!CreateSurfaces()) {
            Error("%s: surfaces not made again after the device reset", kLogName);
            // Drops a partly made set. The size stays, so the next device reset tries again.
            ReleaseSurfaces();
        }
    }
    return 0;
}

bool CSMapSuperSurface::CreateSurfaces()
{
    // Stops at the first part that fails and leaves the parts already made for the caller to
    // release. The companion comes last because it depends on whether a colour texture exists.
    return (!m_want_depth_texture || CreateDepth()) && (!m_want_colour || CreateColour()) && CreateCompanion();
}

bool CSMapSuperSurface::CreateDepth()
{
    for (const t_depth_choice& choice : kDepthChoices) {
        if (!m_caps.Has(choice.format))
            continue;
        m_depth_texture = CreateShadowDepthTexture(m_device, m_probes, choice.format, m_width, m_height);
        // Only the first supported format is tried. If its texture cannot be made, the whole
        // creation fails instead of moving on to the next format.
        if (!m_depth_texture)
            return false;
        m_depth_surface = DxGetSurfaceLevel(m_depth_texture, 0);
        if (!m_depth_surface)
            AssertFailed(kLogName, __LINE__);
        m_depth_kind = choice.kind;
        return true;
    }
    return false;
}

bool CSMapSuperSurface::CreateColour()
{
    IDirect3DDevice9* d3d = m_device ? m_device->GetD3DDevice() : nullptr;
    if (!d3d)
        return false;
    for (int format : kColourFormats) {
        if (!IsRenderTargetFormatSupported(m_device, format))
            continue;
        m_color_texture = DxCreateRenderTargetTexture(d3d, m_width, m_height, format);
        // Unlike the depth map, a colour format whose texture cannot be made gives way to the next
        // one.
        if (!m_color_texture)
            continue;
        m_color_surface = DxGetSurfaceLevel(m_color_texture, 0);
        m_color_format = format;
        return true;
    }
    return false;
}

// The layer checks every viewport against render target 0, so the companion NULL target (which has
// no storage) always has the super-surface's size.
bool CSMapSuperSurface::CreateCompanion()
{
    if (m_color_texture)
        return true;
    IDirect3DDevice9* d3d = m_device ? m_device->GetD3DDevice() : nullptr;
    if (!d3d)
        return false;
    // PIXELFORMAT_UNKNOWN is passed on when the adapter has the NULL render target; only without
    // it is a real colour format chosen.
    int format = PIXELFORMAT_UNKNOWN;
    if (!m_caps.null_rt_ok)
        format = IsRenderTargetFormatSupported(m_device, PIXELFORMAT_R3G3B2) ? PIXELFORMAT_R3G3B2 : PIXELFORMAT_R5G6B5;
    m_null_texture = DxCreateRenderTargetTexture(d3d, m_width, m_height, format);
    m_null_surface = m_null_texture ? DxGetSurfaceLevel(m_null_texture, 0) : nullptr;
    if (!m_null_surface)
        AssertFailed(kLogName, __LINE__);
    return true;
}

void CSMapSuperSurface::ReleaseSurfaces()
{
    // A level surface belongs to its texture, so the surfaces are given back first. The pointers
    // must end up null, because OnNotify reads null surfaces as the sign that they have to be made
    // again.
    IDirect3DSurface9** surfaces[] = {&m_depth_surface, &m_color_surface, &m_null_surface};
    for (IDirect3DSurface9** surface : surfaces) {
        SafeRelease(*surface);
        *surface = nullptr;
    }
    IDirect3DTexture9** textures[] = {&m_depth_texture, &m_color_texture, &m_null_texture};
    for (IDirect3DTexture9** texture : textures) {
        SafeRelease(*texture);
        *texture = nullptr;
    }
    // DEPTH_KIND_NONE indexes the last table entries, so the byte count becomes 0 and the name
    // stays valid.
    m_depth_kind = DEPTH_KIND_NONE;
    m_color_format = PIXELFORMAT_NONE;
}

// The clear is bounded by the viewport alone, so callers set the cell's or face's viewport first;
// otherwise neighbouring cells would be wiped too.
bool CSMapSuperSurface::ClearAsked(bool clear_colour, int r, int g, int b, int a, bool clear_depth, float z)
{
    uint32_t flags = 0;
    if (clear_colour)
        flags |= CLEAR_COLOR;
    if (clear_depth)
        flags |= CLEAR_DEPTH;
    return m_device && m_device->Clear(flags, r, g, b, a, z, -1) != 0;
}

bool CSMapSuperSurface::SetViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    t_viewport viewport;
    viewport.x = float(x);
    viewport.y = float(y);
    viewport.width = float(w);
    viewport.height = float(h);
    return m_device && m_device->SetViewport(viewport) != 0;
}
