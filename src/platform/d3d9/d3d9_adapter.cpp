// The Direct3D object: one adapter on the GL implementation.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_context.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/d3d9/d3d_format.h"

namespace {

// Display modes: the platform layer's (SDL) when its video is up, else the
// usual desktop sizes at 60 Hz (headless).
std::vector<D3DDISPLAYMODE> DisplayModes()
{
    // The list is built afresh on each call, so a count and a later enumeration agree only while
    // the display setup stays the same.
    std::vector<D3DDISPLAYMODE> modes;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Only SDL's display 0 is read, in keeping with the single adapter. A negative count from
        // a failed call skips the loop and leads to the fallback list.
        const int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode;
            // Modes that SDL cannot return or that have no size are left out, so the list can be
            // shorter than SDL's count. An unspecified refresh rate of 0 is reported as 60, and
            // each mode is given as X8R8G8B8 whatever pixel format SDL names.
            if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
                modes.push_back({UINT(mode.w), UINT(mode.h), UINT(mode.refresh_rate > 0 ? mode.refresh_rate : 60),
                                 D3DFMT_X8R8G8B8});
        }
    }
    // Also reached when video is up but yields no usable mode, so callers always get at least one.
    if (modes.empty()) {
        static const UINT kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720},
                                         {1280, 1024}, {1600, 900}, {1920, 1080}};
        for (const auto& size : kSizes)
            modes.push_back({size[0], size[1], 60, D3DFMT_X8R8G8B8});
    }
    return modes;
}

bool IsDisplayFormat(D3DFORMAT format)
{
    // Must stay in step with DisplayModes, which labels its modes with this format alone; another
    // format gets a mode count of 0.
    return format == D3DFMT_X8R8G8B8;
}

bool IsBackBufferFormat(D3DFORMAT format)
{
    // The back buffer may carry alpha even though the display format does not.
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8;
}

bool ValidAdapter(UINT adapter, D3DDEVTYPE type)
{
    // Only the hardware device type exists here; the reference and software types are turned down.
    return adapter == 0 && type == D3DDEVTYPE_HAL;
}

// Most answers are constants describing what the layer offers; texture size, anisotropy, point
// size and the number of render targets follow the GL probe. The caller must have checked that the
// probe is valid.
void FillCaps(const t_gl_probe& gl, D3DCAPS9* caps)
{
    // Whatever is not assigned below reads as zero, which callers take as unsupported or, for the
    // adapter number, as the first adapter.
    std::memset(caps, 0, sizeof *caps);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES;
    caps->Caps3 = D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps->CursorCaps = D3DCURSORCAPS_COLOR;
    caps->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                    D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                    D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX |
                    D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    caps->DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES |
                     D3DDEVCAPS2_VERTEXELEMENTSCANSHARESTREAMOFFSET;
    caps->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                              D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS |
                              D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_INDEPENDENTWRITEMASKS |
                              D3DPMISCCAPS_PERSTAGECONSTANT | D3DPMISCCAPS_FOGANDSPECULARALPHA |
                              D3DPMISCCAPS_SEPARATEALPHABLEND | D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS |
                              D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING;
    // The anisotropy bit here and the two filter bits below depend on the same probe value, so a
    // caller never sees the raster capability without the matching filters.
    caps->RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                       D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE |
                       D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG | D3DPRASTERCAPS_COLORPERSPECTIVE |
                       D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS |
                       (gl.max_anisotropy > 1.0f ? D3DPRASTERCAPS_ANISOTROPY : 0);
    caps->ZCmpCaps = caps->AlphaCmpCaps = 0xFF;                     // all eight comparisons
    // Fourteen bits, one for each blend factor from ZERO up to BLENDFACTOR.
    caps->SrcBlendCaps = caps->DestBlendCaps = 0x3FFF;             // ZERO .. BLENDFACTOR
    caps->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                      D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    // Non-power-of-two textures are unrestricted in GL 3.3 (POW2 clear);
    // the conditional flag is set as well for readers that test only it.
    caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_NONPOW2CONDITIONAL |
                        D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP |
                        D3DPTEXTURECAPS_MIPCUBEMAP;
    const DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR |
                          (gl.max_anisotropy > 1.0f
                               ? D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC
                               : 0);
    // Two-dimensional and cube textures share one filter set.
    caps->TextureFilterCaps = caps->CubeTextureFilterCaps = filters;
    caps->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                               D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV |
                               D3DPTADDRESSCAPS_MIRRORONCE;
    caps->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP |
                     D3DLINECAPS_FOG;
    // Textures may be as large as GL allows and may be a single texel in the other direction,
    // which is why the aspect ratio limit below is the same number.
    caps->MaxTextureWidth = caps->MaxTextureHeight = DWORD(gl.max_texture_size);
    caps->MaxTextureRepeat = 8192;
    caps->MaxTextureAspectRatio = DWORD(gl.max_texture_size);
    // The probe's float is cut to a whole number, so 16.0 becomes 16.
    caps->MaxAnisotropy = DWORD(gl.max_anisotropy);
    caps->MaxVertexW = 1e10f;
    caps->GuardBandLeft = caps->GuardBandTop = -1e8f;
    caps->GuardBandRight = caps->GuardBandBottom = 1e8f;
    caps->StencilCaps = 0x1FF;  // all eight operations, two-sided
    // The low bits of this field hold the number of texture coordinate sets, here 8; the flag adds
    // a point size per vertex.
    caps->FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    caps->TextureOpCaps = D3DTEXOPCAPS_ALL;
    caps->MaxTextureBlendStages = 8;
    caps->MaxSimultaneousTextures = 8;
    caps->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                 D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    caps->MaxActiveLights = 8;
    caps->MaxUserClipPlanes = 6;
    caps->MaxVertexBlendMatrices = 4;
    caps->MaxPointSize = gl.max_point_size;
    caps->MaxPrimitiveCount = 0xFFFFF;
    // A limit above 0xFFFF tells callers that 32-bit indices can be used.
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->MaxStreams = 16;
    caps->MaxStreamStride = 255;
    caps->VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps->MaxVertexShaderConst = 256;
    caps->PixelShaderVersion = D3DPS_VERSION(3, 0);
    // The largest finite value of a 16-bit float.
    caps->PixelShader1xMaxValue = 65504.0f;
    caps->NumberOfAdaptersInGroup = 1;
    // Ten bits, one for each optional vertex element type.
    caps->DeclTypes = 0x3FF;
    // Direct3D 9 knows at most four simultaneous targets: a probe value of 8 is reported as 4,
    // while 2 stays 2.
    caps->NumSimultaneousRTs = DWORD(gl.max_draw_buffers < 4 ? gl.max_draw_buffers : 4);
    caps->StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                  D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    // These initialisers go by position: capability bits, dynamic flow control depth, temporaries
    // and static flow control depth. The pixel shader structure below adds its instruction slots
    // at the end, so the order of the members must not change.
    caps->VS20Caps = {1, 24, 32, 4};
    caps->PS20Caps = {0x1F, 24, 32, 4, 512};
    caps->VertexTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT;
    caps->MaxVShaderInstructionsExecuted = caps->MaxPShaderInstructionsExecuted = 65535;
    caps->MaxVertexShader30InstructionSlots = caps->MaxPixelShader30InstructionSlots = 512;
}

}  // namespace

IDirect3D9* Direct3DCreate9(UINT sdk_version)
{
    // A caller built against another SDK version gets null and a line in the debug output.
    if (sdk_version != D3D_SDK_VERSION) {
        DebugPrintf("d3d9: Direct3DCreate9 with SDK version %u, expected %u\n", sdk_version, D3D_SDK_VERSION);
        return nullptr;
    }
    // The caller owns the object's reference and gives it back through Release.
    return new IDirect3D9();
}

void D3D9GetRuntimeVersion(int* major, int* minor, char* letter)
{
    *major = 9;
    *minor = 0;
    *letter = 'c';
}

HRESULT IDirect3D9::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier)
{
    if (adapter != 0 || !identifier)
        return D3DERR_INVALIDCALL;
    // Clears the fields that are not filled below, so the caller reads zeros there and not old
    // memory.
    std::memset(identifier, 0, sizeof *identifier);
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "corvane_d3d9_gl");
    std::snprintf(identifier->Description, sizeof identifier->Description, "Corvane Direct3D 9 layer on OpenGL");
    std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "\\\\.\\DISPLAY1");
    // Four 16-bit parts packed from the top: product, version, subversion and build, which reads
    // as 9.0.0.3.
    identifier->DriverVersion = (int64_t(9) << 48) | (int64_t(0) << 32) | 3;
    identifier->VendorId = kD3D9AdapterVendorId;
    identifier->DeviceId = kD3D9AdapterDeviceId;
    // A constant, so programs that store settings by device identifier recognise the same adapter
    // on each run.
    identifier->DeviceIdentifier = {0x434F5256, 0x414E, 0x4539, {'D', '3', 'D', '9', 'O', 'N', 'G', 'L'}};
    return D3D_OK;
}

UINT IDirect3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    // An unknown adapter or format is answered with 0 modes, since this call has no error code to
    // return.
    return adapter == 0 && IsDisplayFormat(format) ? UINT(DisplayModes().size()) : 0;
}

HRESULT IDirect3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out)
{
    if (adapter != 0 || !out || !IsDisplayFormat(format))
        return D3DERR_INVALIDCALL;
    const std::vector<D3DDISPLAYMODE> modes = DisplayModes();
    // Valid indices run from 0 to the mode count minus 1; an index equal to the count already
    // fails, which ends a caller's loop that enumerates until an error.
    if (mode >= modes.size())
        return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
}

HRESULT IDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter != 0 || !mode)
        return D3DERR_INVALIDCALL;
    SDL_DisplayMode desktop;
    // The desktop mode is used only when SDL's video is running and the query succeeds; otherwise
    // the fixed 1024 by 768 mode below is reported, with success all the same.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        *mode = {UINT(desktop.w), UINT(desktop.h), UINT(desktop.refresh_rate > 0 ? desktop.refresh_rate : 60),
                 D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    *mode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                    D3DFORMAT back_buffer_format, BOOL)
{
    if (!ValidAdapter(adapter, type))
        return D3DERR_NOTAVAILABLE;
    // The two formats are judged separately, so an X8R8G8B8 display with an A8R8G8B8 back buffer
    // passes. The windowed flag plays no part.
    return IsDisplayFormat(adapter_format) && IsBackBufferFormat(back_buffer_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                                      D3DRESOURCETYPE resource_type, D3DFORMAT format)
{
    if (!ValidAdapter(adapter, type) || !IsDisplayFormat(adapter_format))
        return D3DERR_NOTAVAILABLE;
    const t_d3d_format_info* info = D3DFormatInfo(format);
    const t_gl_probe& gl = D3D9GLProbe();
    const auto found = gl.formats.find(format);
    // The format must be known both to the format table and to the GL probe; either one missing
    // means it is unavailable.
    if (!info || found == gl.formats.end())
        return D3DERR_NOTAVAILABLE;
    const t_gl_format_support& support = found->second;
    const bool depth = info->flags & D3DFMTF_DEPTH;
    // Volume textures and buffers are refused here, so the checks below deal only with surfaces,
    // textures and cube textures.
    if (resource_type != D3DRTYPE_SURFACE && resource_type != D3DRTYPE_TEXTURE &&
        resource_type != D3DRTYPE_CUBETEXTURE)
        return D3DERR_NOTAVAILABLE;
    if (depth && resource_type == D3DRTYPE_CUBETEXTURE)
        return D3DERR_NOTAVAILABLE;
    // Settled before the support flags are read, because a format without storage is judged by its
    // usage and resource type alone.
    if (info->flags & D3DFMTF_NO_STORAGE) {
        // The "NULL" format is only ever a render target.
        return (usage & D3DUSAGE_RENDERTARGET) && resource_type != D3DRTYPE_CUBETEXTURE ? D3D_OK
                                                                                        : D3DERR_NOTAVAILABLE;
    }
    if (!support.texture)
        return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && !support.render_target)
        return D3DERR_NOTAVAILABLE;
    // With depth-stencil usage the probe must have confirmed depth support. Without it, a depth
    // format is refused even as a plain texture, so callers have to name the usage when they ask
    // about one.
    if ((usage & D3DUSAGE_DEPTHSTENCIL) ? !support.depth_stencil : depth)
        return D3DERR_NOTAVAILABLE;
    // Refused for every format, whatever the probe found.
    if (usage & (D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_SRGBWRITE | D3DUSAGE_DMAP))
        return D3DERR_NOTAVAILABLE;
    // Blending gets no answer of its own: a format that can be rendered to is reported as
    // blendable.
    if ((usage & D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING) && !support.render_target)
        return D3DERR_NOTAVAILABLE;
    // Vertex shaders can be promised only floating-point textures, so other formats fail this
    // query.
    if ((usage & D3DUSAGE_QUERY_VERTEXTEXTURE) && !(info->flags & D3DFMTF_FLOAT))
        return D3DERR_NOTAVAILABLE;
    // A success code, not an error: the resource can be created but its mip levels will not be
    // generated. Callers have to compare with D3D_OK to notice the difference. It comes after the
    // refusals, which take precedence.
    if (usage & D3DUSAGE_AUTOGENMIPMAP)
        return D3DOK_NOAUTOGEN;
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL,
                                               D3DMULTISAMPLE_TYPE samples, DWORD* quality_levels)
{
    // Written before any check, so a caller that ignores the result finds 0 levels after a
    // failure.
    if (quality_levels)
        *quality_levels = 0;
    const t_d3d_format_info* info = D3DFormatInfo(format);
    if (!ValidAdapter(adapter, type) || !info)
        return D3DERR_NOTAVAILABLE;
    const bool depth = info->flags & D3DFMTF_DEPTH;
    // Without multisampling the probe is not consulted; only the format table and the level count
    // decide.
    if (samples != D3DMULTISAMPLE_NONE) {
        const auto found = D3D9GLProbe().formats.find(format);
        // A depth format needs depth-stencil support and a colour format needs render-target
        // support before samples are considered.
        if (found == D3D9GLProbe().formats.end() ||
            !(depth ? found->second.depth_stencil : found->second.render_target))
            return D3DERR_NOTAVAILABLE;
    }
    const DWORD levels = D3D9QualityLevels(samples, depth);
    // Zero levels means that this sample count is not offered for this kind of format.
    if (levels == 0)
        return D3DERR_NOTAVAILABLE;
    if (quality_levels)
        *quality_levels = levels;
    return D3D_OK;
}

// The pair matches when each format passes CheckDeviceFormat for its own role as a surface, so a
// plain colour format in the depth position fails.
HRESULT IDirect3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                           D3DFORMAT render_target_format, D3DFORMAT depth_stencil_format)
{
    // GL framebuffers combine any colour format with any depth format.
    if (FAILED(CheckDeviceFormat(adapter, type, adapter_format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE,
                                 render_target_format)) ||
        FAILED(CheckDeviceFormat(adapter, type, adapter_format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                 depth_stencil_format)))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT IDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    if (!ValidAdapter(adapter, type))
        return D3DERR_NOTAVAILABLE;
    const t_gl_probe& gl = D3D9GLProbe();
    // Without a valid probe the limits would mean nothing, so the call fails and leaves the
    // caller's structure untouched.
    if (!gl.valid)
        return D3DERR_NOTAVAILABLE;
    FillCaps(gl, caps);
    return D3D_OK;
}

HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                                 D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** device)
{
    // Checked first because the next step writes through device; from there on, each failure
    // leaves the caller with a null device.
    if (!device || !pp)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!ValidAdapter(adapter, type))
        return D3DERR_NOTAVAILABLE;
    // The window in the present parameters takes precedence over the focus window; with neither,
    // the device runs headless.
    SDL_Window* window = pp->hDeviceWindow ? pp->hDeviceWindow : focus_window;
    std::unique_ptr<CGLContext> context = window ? D3D9TakeProbeContext(window) : CGLContext::CreateHeadless();
    // The context used for probing may not be available for this window, in which case a new one
    // is created. A headless context gets no second attempt.
    if (window && !context)
        context = CGLContext::CreateOnWindow(window);
    if (!context)
        return D3DERR_NOTAVAILABLE;
    const t_gl_probe& gl = D3D9GLProbe();
    // An early return here destroys the context through its unique_ptr.
    if (!gl.valid)
        return D3DERR_NOTAVAILABLE;
    // Records the focus window exactly as passed, which may differ from the window the context was
    // made for.
    const D3DDEVICE_CREATION_PARAMETERS creation = {adapter, type, focus_window, behavior_flags};
    // Ownership of the context moves into the device, so from here on it lives and ends with that
    // device.
    auto* created = new IDirect3DDevice9(this, std::move(context), creation);
    if (!created->Init(pp)) {
        // The device is reference counted, so a failed one is given up with Release and not
        // deleted. Whatever made Init fail, the caller sees an invalid call.
        created->Release();
        return D3DERR_INVALIDCALL;
    }
    *device = created;
    return D3D_OK;
}
