// Texture surfaces on the Direct3D layer: creation, loading from image
// files with the format and mip rules of the surface flags, locking, texel
// access through a system-memory copy, saving, and the reload after a lost
// device. The core's constructor "texture_surface" makes them.
#include "render/texture/tex_surface.h"

#include "core/attribute/attr_set.h"
#include "core/server/engine_core.h"
#include "foundation/common/path_helpers.h"
#include "foundation/kernel/assert.h"
#include "foundation/os/host_path.h"
#include "platform/d3d9/d3d9.h"
#include "platform/image/d3dx_texture.h"
#include "render/rend_device.h"

#include <strings.h>

#include <algorithm>

CRTTI CTextureSurface::ms_rtti("CTextureSurface", sizeof(CTextureSurface), &CBaseObject::ms_rtti);
// CopyTo compares against this class name as text, so the two strings must change together.
CRTTI CTextureSurfaceD3DX8::ms_rtti("CTextureSurfaceD3DX8", sizeof(CTextureSurfaceD3DX8), &CTextureSurface::ms_rtti);

namespace {

constexpr const char* kTexSurfaceSource = "rend_texture";
// Engine formats a loaded texture may have (A8R8G8B8 .. DEPTH24STENCIL8).
constexpr int kLoadableFormats = PIXELFORMAT_DEPTH24STENCIL8 + 1;

CBaseObject* MakeTextureSurface(CEngineCore*, CBaseObject* device)
{
    // The constructor interface hands the device over as a base object; null or an object of
    // another class gives no surface.
    auto* render_device = dynamic_cast<CRendDevice*>(device);
    return render_device ? new CTextureSurfaceD3DX8(render_device) : nullptr;
}

// The variable exists for its initialiser, which registers the constructor during static
// initialisation, before main runs in an ordinary program.
[[maybe_unused]] const int g_tex_surface_registered = AddCoreConstructor("texture_surface", MakeTextureSurface);

// The file type of a path's extension (letter case ignored); false for another extension.
bool SaveFormatOf(const char* path, D3DXIMAGE_FILEFORMAT* format)
{
    static const struct {
        const char* ext;
        D3DXIMAGE_FILEFORMAT format;
    } kTypes[] = {{".tga", D3DXIFF_TGA}, {".jpg", D3DXIFF_JPG}, {".bmp", D3DXIFF_BMP}, {".dds", D3DXIFF_DDS}};
    const std::string ext = PathGetExt(path);
    for (const auto& type : kTypes) {
        // The whole extension has to match, so ".jpeg" is refused although ".jpg" is accepted. On
        // false *format is not written, and callers must test the result before they use it.
        if (strcasecmp(ext.c_str(), type.ext) == 0) {
            *format = type.format;
            return true;
        }
    }
    return false;
}

// The level of a 2-D texture as a surface (the caller releases it), or null.
IDirect3DSurface9* LevelOf(IDirect3DTexture9* texture, int level)
{
    IDirect3DSurface9* surface = nullptr;
    return texture && SUCCEEDED(texture->GetSurfaceLevel(UINT(level), &surface)) ? surface : nullptr;
}

// Copies one level into another with the default filter → the result.
HRESULT CopyLevel(IDirect3DTexture9* from, IDirect3DTexture9* to, int level, DWORD filter)
{
    IDirect3DSurface9* source = LevelOf(from, level);
    IDirect3DSurface9* dest = LevelOf(to, level);
    // D3DX converts between the formats and scales between the sizes of the two levels, which lets
    // LockForAccess unpack a compressed texture and UnlockAccess pack it again. A null texture or
    // an absent level ends as D3DERR_INVALIDCALL, and whichever surface was obtained is still
    // released below.
    const HRESULT hr = source && dest ? D3DXLoadSurfaceFromSurface(dest, nullptr, nullptr, source, nullptr, nullptr,
                                                                   filter, 0)
                                      : D3DERR_INVALIDCALL;
    if (source)
        source->Release();
    if (dest)
        dest->Release();
    return hr;
}

} // namespace

int TexelBytesOfFormat(int engine_format)
{
    switch (engine_format) {
    case PIXELFORMAT_A8R8G8B8: case PIXELFORMAT_R8G8B8: case PIXELFORMAT_X8R8G8B8: case PIXELFORMAT_DEPTH32:
    case PIXELFORMAT_DEPTH24STENCIL8: case PIXELFORMAT_F16R16G: case PIXELFORMAT_F32R: case PIXELFORMAT_G16R16:
    case PIXELFORMAT_SHADOWBUFFER24: case PIXELFORMAT_SHADOWBUFFER32:
        return 4;
    case PIXELFORMAT_R5G6B5: case PIXELFORMAT_X1R5G5B5: case PIXELFORMAT_A1R5G5B5: case PIXELFORMAT_A4R4G4B4:
    case PIXELFORMAT_X4R4G4B4: case PIXELFORMAT_A8P8: case PIXELFORMAT_U8V8: case PIXELFORMAT_A8L8:
    case PIXELFORMAT_DEPTH16: case PIXELFORMAT_F16R: case PIXELFORMAT_SHADOWBUFFER16:
        return 2;
    // DXT2 to DXT5 store a block of 4x4 texels in 16 bytes, which makes one byte a texel.
    case PIXELFORMAT_R3G3B2: case PIXELFORMAT_A8: case PIXELFORMAT_P8: case PIXELFORMAT_L8: case PIXELFORMAT_DXT2:
    case PIXELFORMAT_DXT3: case PIXELFORMAT_DXT4: case PIXELFORMAT_DXT5:
        return 1;
    case PIXELFORMAT_F16R16G16B16A: case PIXELFORMAT_F32R32G: case PIXELFORMAT_A16R16G16B16:
        return 8;
    case PIXELFORMAT_F32R32G32B32A:
        return 16;
    default:  // DXT1's half byte truncates to 0, like an unknown format
        return 0;
    }
}

int EngineFormatOf(D3DFORMAT format)
{
    // Searches the engine's own table backwards, so the two directions cannot disagree. If several
    // ids share a Direct3D format the lowest wins, and ids beyond the loadable range are not
    // considered.
    for (int id = 0; id < kLoadableFormats; ++id) {
        if (CRendDevice::GetD3DFormat(id) == format)
            return id;
    }
    return -1;
}

// ---- the abstract surface ----

int CTextureSurface::GetMemorySize()
{
    // Counts level 0 only. The division comes after the product because DXT1 has 4 bits a texel
    // and 4 / 8 would be 0: 256x256 gives 32768 bytes plus the object.
    return GetWidth() * GetHeight() * GetBitsPerTexel() / 8 + int(sizeof(*this));
}

int CTextureSurface::GetFormat()
{
    // Besides a surface without a texture, a file loaded with SURFACE_KEEP_FILE can have a format
    // without an engine id; asking for it is an internal error.
    if (m_format < 0)
        AssertFailed(kTexSurfaceSource, __LINE__);
    return m_format;
}

// ---- construction and device notifications ----

CTextureSurfaceD3DX8::CTextureSurfaceD3DX8(CRendDevice* device) : m_device(device)
{
    if (!device)
        AssertFailed(kTexSurfaceSource, __LINE__);
    CEngineCore* core = device->GetCore();
    CAttributeSet* config = core ? core->GetAttributes() : nullptr;
    // Direct3D restores managed textures by itself, so the surface listens for device loss only
    // when the setting is 0. Without an attribute set it does not listen.
    if (config && config->GetInt("Render core\\managed textures") == 0)
        m_listener = device->AddDeviceListener(this, 0);
}

CTextureSurfaceD3DX8::~CTextureSurfaceD3DX8()
{
    ReleaseTexture();
    // A copy still held means a LockForAccess without its UnlockAccess, whose changes were not
    // written back.
    if (m_access)
        AssertFailed(kTexSurfaceSource, __LINE__);
    // The device holds a pointer to this object and would notify it after its death if the
    // listener stayed.
    if (m_listener)
        m_device->RemoveDeviceListener(m_listener);
}

int CTextureSurfaceD3DX8::OnDeviceNotify(int* notification)
{
    // A surface made by Create alone has no file to restore it from, and a managed one is left to
    // Direct3D.
    if (m_managed || m_file_name.empty())
        return 1;
    if (notification[0] == DEVICE_NOTIFY_LOST)
        ReleaseTexture();
    else if (notification[0] == DEVICE_NOTIFY_RESTORED)
        Load(m_file_name.c_str());
    return 1;
}

int CTextureSurfaceD3DX8::ReportD3D(int32_t hr)
{
    Error("D3D_error: %s", D3DErrorText(hr));
    // The 0 lets a failing caller report and return in one statement.
    return 0;
}

int CTextureSurfaceD3DX8::ReportD3D(const char* what, int32_t hr)
{
    Error("%s: %s", what, D3DErrorText(hr));
    return 0;
}

int CTextureSurfaceD3DX8::Init(int max_width, int max_height, int texel_class, uint32_t flags)
{
    // Width and height have two meanings: from here until a load they are the limits for the
    // image, and Build replaces them with the size of the texture it made. The texel class is
    // likewise a request first and the real bytes per texel afterwards.
    m_width = max_width;
    m_height = max_height;
    m_texel_class = texel_class;
    m_flags = flags;
    return 1;
}

void CTextureSurfaceD3DX8::ReleaseTexture()
{
    if (m_texture) {
        // The pointer is cleared so that repeated calls do nothing and the next Load builds anew
        // instead of refilling. Size, format and flags stay as they were.
        m_texture->Release();
        m_texture = nullptr;
    }
}

IDirect3DTexture9* CTextureSurfaceD3DX8::Texture2D()
{
    // A cube texture gives null, so the level operations below either fail with an invalid call or
    // stop as an internal error on one.
    return m_texture && m_texture->GetType() == D3DRTYPE_TEXTURE ? static_cast<IDirect3DTexture9*>(m_texture)
                                                                   : nullptr;
}

int CTextureSurfaceD3DX8::GetBitsPerTexel()
{
    // DXT1 needs its own case because its texel class is 0. The others follow the class: A8R8G8B8
    // has 4 bytes, hence 32 bits.
    if (m_format == PIXELFORMAT_DXT1)
        return 4;
    if (m_format >= PIXELFORMAT_DXT2 && m_format <= PIXELFORMAT_DXT5)
        return 8;
    return 8 * m_texel_class;
}

int CTextureSurfaceD3DX8::TakeFormat(const char* path, D3DFORMAT format)
{
    m_format = EngineFormatOf(format);
    // A cached file keeps whatever format it was written in; any other image must have an
    // engine id. It comes from a data file, so it fails the load (the stand-by texture shows).
    if (m_format >= 0 || (m_flags & SURFACE_KEEP_FILE))
        return 1;
    Error("%s: unsupported texture format", path);
    // Without this the next Load would find a texture and try to refill the rejected one.
    ReleaseTexture();
    return 0;
}

// ---- creation and loading ----

int CTextureSurfaceD3DX8::Create(int width, int height, int format, uint32_t flags, int levels)
{
    // The old contents go before the attempt, so a failed creation leaves no texture and a size of
    // 0 by 0 instead of the previous surface.
    m_width = m_height = m_texel_class = 0;
    m_flags = 0;
    ReleaseTexture();
    IDirect3DDevice9* device = m_device->GetD3DDevice();
    const D3DPOOL pool = (flags & SURFACE_SYSTEM_MEMORY) ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED;
    m_texel_class = TexelBytesOfFormat(format);
    IDirect3DTexture9* texture = nullptr;
    const HRESULT hr = device ? D3DXCreateTexture(device, UINT(width), UINT(height), UINT(levels), 0,
                                                  CRendDevice::GetD3DFormat(format), pool, &texture)
                              : D3DERR_INVALIDCALL;
    if (FAILED(hr))
        return ReportD3D(hr);
    m_texture = texture;
    m_format = format;
    m_width = width;
    m_height = height;
    m_flags = flags;
    // Asked of the texture because D3DX reads a level count of 0 as a full chain; LockForAccess
    // needs the real number to make a matching copy.
    m_levels = int(texture->GetLevelCount());
    m_managed = pool == D3DPOOL_MANAGED;
    return 1;
}

int CTextureSurfaceD3DX8::Load(const char* path)
{
    if (!path)
        return 0;
    // OnDeviceNotify passes the text of m_file_name itself, and the comparison spares assigning
    // the string from its own buffer. The name is kept even if the load fails further down.
    if (strcasecmp(m_file_name.c_str(), path) != 0)
        m_file_name = path;
    CEngineCore* core = m_device->GetCore();
    if (!core || !m_device->GetD3DDevice()) {
        Error("%s: no Direct3D device to load it on", path);
        return 0;
    }
    // An existing texture is refilled in place, so the Direct3D pointer that others may hold stays
    // the same. Only a surface without a texture goes through the choice of format and Build.
    if (m_texture) {
        int32_t size = 0;
        std::unique_ptr<uint8_t[]> data = core->LoadFile(path, &size, &m_file_time);
        return data ? Reload(data.get(), size) : 0;
    }
    // Has to run before the test below, because it lowers the texel class from 4 to 2 when the
    // device lacks A8R8G8B8. For other classes D3DFMT_UNKNOWN is no error: it leaves the format to
    // the file.
    D3DFORMAT target = ChooseTargetFormat();
    if (m_texel_class == 2 && target == D3DFMT_UNKNOWN) {
        Error("%s: the device has no 16-bit texture format", path);
        return 0;
    }
    bool compressed = false;
    // Of several compression bits the last of DXT1, DXT3, DXT5 wins.
    static const struct {
        uint32_t flag;
        D3DFORMAT format;
    } kCompressions[] = {{SURFACE_DXT1, D3DFMT_DXT1}, {SURFACE_DXT3, D3DFMT_DXT3}, {SURFACE_DXT5, D3DFMT_DXT5}};
    // A compression flag overrides the format chosen above. The loop has no break, which is what
    // makes the last match count.
    for (const auto& compression : kCompressions) {
        if (m_flags & compression.flag) {
            target = compression.format;
            compressed = true;
        }
    }
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> data = core->LoadFile(path, &size, &m_file_time);
    if (!data)
        return 0;
    return Build(path, data.get(), size, target, compressed);
}

D3DFORMAT CTextureSurfaceD3DX8::ChooseTargetFormat()
{
    if (m_texel_class == 4 && m_device->IsTextureFormatSupported(PIXELFORMAT_A8R8G8B8))
        return D3DFMT_A8R8G8B8;
    if (m_texel_class != 4 && m_texel_class != 2)
        return D3DFMT_UNKNOWN;
    // Reached by a request for 2 bytes and by one for 4 that the device cannot serve; storing 2
    // lets Load tell an absent 16-bit format from a format left to the file.
    m_texel_class = 2;
    if (m_flags & SURFACE_R5G6B5)
        return D3DFMT_R5G6B5;
    // Formats with alpha are preferred: a device that supports only A1R5G5B5 and R5G6B5 gets
    // A1R5G5B5. SURFACE_R5G6B5 above skips this search and the question of support.
    for (int format : {PIXELFORMAT_A4R4G4B4, PIXELFORMAT_A1R5G5B5, PIXELFORMAT_R5G6B5}) {
        if (m_device->IsTextureFormatSupported(format))
            return CRendDevice::GetD3DFormat(format);
    }
    return D3DFMT_UNKNOWN;
}

int CTextureSurfaceD3DX8::Reload(const uint8_t* data, int32_t size)
{
    D3DXIMAGE_INFO info;
    // Only the result matters: data that is not an image is reported before the texture is
    // touched.
    HRESULT hr = D3DXGetImageInfoFromFileInMemory(data, UINT(size), &info);
    if (FAILED(hr))
        return ReportD3D(hr);
    IDirect3DSurface9* level = LevelOf(Texture2D(), 0);
    if (!level)
        return ReportD3D(D3DERR_INVALIDCALL);
    // The image is scaled and converted to the existing level 0, so a 512x512 file put into a
    // 256x256 texture stays 256x256. Only this level is written, and the size kept below is the
    // level's, not the file's.
    hr = D3DXLoadSurfaceFromFileInMemory(level, nullptr, nullptr, data, UINT(size), nullptr, D3DX_DEFAULT, 0, nullptr);
    D3DSURFACE_DESC desc;
    level->GetDesc(&desc);
    level->Release();
    m_width = int(desc.Width);
    m_height = int(desc.Height);
    return SUCCEEDED(hr) ? 1 : 0;
}

int CTextureSurfaceD3DX8::Build(const char* path, const uint8_t* data, int32_t size, D3DFORMAT target,
                                bool compressed)
{
    IDirect3DDevice9* device = m_device->GetD3DDevice();
    D3DPOOL pool = (m_flags & SURFACE_SYSTEM_MEMORY) ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED;
    // Decided last, so SURFACE_MANAGED wins when both memory flags are set.
    if (m_flags & SURFACE_MANAGED)
        pool = D3DPOOL_MANAGED;
    if (m_flags & SURFACE_NO_SIZE_LIMIT)
        m_width = m_height = -1;
    // Copied now because m_width and m_height receive the built size at the end. With
    // SURFACE_NO_SIZE_LIMIT both are -1.
    const int max_width = m_width, max_height = m_height;
    D3DXIMAGE_INFO info;
    HRESULT hr;
    D3DSURFACE_DESC desc;
    // A cube takes size, format and levels from the file: the limits, the target format and the
    // filter flags do not apply to it.
    if (m_flags & SURFACE_CUBE) {
        IDirect3DCubeTexture9* cube = nullptr;
        hr = D3DXCreateCubeTextureFromFileInMemoryEx(device, data, UINT(size), D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                     D3DFMT_UNKNOWN, pool, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info,
                                                     nullptr, &cube);
        if (FAILED(hr))
            return ReportD3D(path, hr);
        m_texture = cube;
        cube->GetLevelDesc(0, &desc);
    } else {
        hr = D3DXGetImageInfoFromFileInMemory(data, UINT(size), &info);
        if (FAILED(hr))
            return ReportD3D(path, hr);
        // The triangle filter averages when the image is scaled, while the point filter takes
        // texels unchanged. Dithering hides the colour steps left by the reduction to R5G6B5.
        const DWORD filter = ((m_flags & SURFACE_POINT_FILTER) ? D3DX_FILTER_POINT : D3DX_FILTER_TRIANGLE) |
                             ((m_flags & SURFACE_R5G6B5) ? D3DX_FILTER_DITHER : 0);
        DWORD mip_filter = D3DX_FILTER_BOX;
        UINT width = D3DX_DEFAULT, height = D3DX_DEFAULT, levels = D3DX_DEFAULT;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        if (m_flags & SURFACE_KEEP_FILE) {
            // The file's own chain: whole top levels are dropped until the image fits.
            const uint32_t skipped = LevelsToFit(info.Width, info.Height, max_width, max_height);
            // With 2 levels skipped a 2048x1024 file starts at its third level and becomes a
            // 512x256 texture, without any scaling of the image.
            if (skipped)
                mip_filter = D3DX_SKIP_DDS_MIP_LEVELS(skipped, D3DX_FILTER_BOX);
        } else {
            format = target;
            if (compressed)
                format = ChooseCompressedFormat(info.Format, format);
            // Comes after the choice of compression so that it overrides it: V8U8 holds signed
            // offset pairs, which a colour format would spoil, and SURFACE_KEEP_FORMAT asks for
            // the file's format outright.
            if (info.Format == D3DFMT_V8U8 || (m_flags & SURFACE_KEEP_FORMAT))
                format = D3DFMT_UNKNOWN;
            // Each side is limited on its own: with a limit of 512 a 1024x256 image becomes
            // 512x256 and its proportions change. A limit of 0 or less leaves the side as it is in
            // the file.
            width = max_width > 0 ? std::min(info.Width, UINT(max_width)) : info.Width;
            height = max_height > 0 ? std::min(info.Height, UINT(max_height)) : info.Height;
            levels = (m_flags & SURFACE_ONE_MIP) ? 1 : D3DX_DEFAULT;
        }
        IDirect3DTexture9* texture = nullptr;
        hr = D3DXCreateTextureFromFileInMemoryEx(device, data, UINT(size), width, height, levels, 0, format, pool,
                                                 filter, mip_filter, 0, nullptr, nullptr, &texture);
        if (FAILED(hr))
            return ReportD3D(path, hr);
        // Stored only on success, so a failed build leaves the surface without a texture and a
        // later Load starts from the beginning.
        m_texture = texture;
        texture->GetLevelDesc(0, &desc);
    }
    // Sets m_format, from which the texel class below is derived, so it has to come first.
    if (!TakeFormat(path, desc.Format))
        return 0;
    // The texel class follows what was built: a compressed or unknown format has less than two
    // bytes a texel and is never locked for writing.
    m_texel_class = TexelBytesOfFormat(m_format);
    m_width = int(desc.Width);
    m_height = int(desc.Height);
    m_levels = int(m_texture->GetLevelCount());
    m_managed = pool == D3DPOOL_MANAGED;
    return 1;
}

// ---- writing level 0 ----

int CTextureSurfaceD3DX8::Lock(int* pitch, uint32_t flags, void** bits)
{
    // Refuses compressed and unknown formats, but also plain one-byte formats such as L8. Neither
    // *pitch nor *bits is written in this case.
    if (m_texel_class <= 1)
        return 0;
    if (flags != 0 || !Texture2D())
        AssertFailed(kTexSurfaceSource, __LINE__);
    D3DLOCKED_RECT locked;
    // Direct3D is told not to mark the level as changed; Unlock marks it, with the rectangle the
    // caller really wrote. The two calls therefore belong together.
    const HRESULT hr = Texture2D()->LockRect(0, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE);
    if (FAILED(hr)) {
        *bits = nullptr;
        return ReportD3D("CTextureSurfaceD3DX8::Lock():", hr);
    }
    *pitch = locked.Pitch;
    *bits = locked.pBits;
    return 1;
}

int CTextureSurfaceD3DX8::Unlock(uint32_t flags, const RECT* rect)
{
    if (flags != 0 || !Texture2D())
        AssertFailed(kTexSurfaceSource, __LINE__);
    // Without this the change would not be marked at all, because of how Lock locked the level,
    // and a managed texture might not upload it. A null rectangle marks the whole texture.
    Texture2D()->AddDirtyRect(rect);
    const HRESULT hr = Texture2D()->UnlockRect(0);
    return FAILED(hr) ? ReportD3D("CTextureSurfaceD3DX8::Unlock():", hr) : 1;
}

int CTextureSurfaceD3DX8::AddDirtyRect(int left, int top, int right, int bottom)
{
    if (left == right || top == bottom) {
        AssertFailed(kTexSurfaceSource, __LINE__);
        return 1;
    }
    // Negative values become 0 and each is limited to the last column or row, as the engine
    // always marked them.
    auto clamp = [](int value, int size) { return std::min(std::max(value, 0), size - 1); };
    const RECT rect = {clamp(left, m_width), clamp(top, m_height), clamp(right, m_width), clamp(bottom, m_height)};
    if (Texture2D())
        Texture2D()->AddDirtyRect(&rect);
    return 1;
}

int CTextureSurfaceD3DX8::CopyTo(CTextureSurface* dest)
{
    // The downcast below is unchecked and relies on this test of both objects.
    if (!dest || !IsKindOfClass(GetRTTI(), "CTextureSurfaceD3DX8") ||
        !IsKindOfClass(dest->GetRTTI(), "CTextureSurfaceD3DX8"))
        return 0;
    auto* other = static_cast<CTextureSurfaceD3DX8*>(dest);
    // Only level 0 is copied, scaled with the triangle filter if the sizes differ. A surface
    // without a 2-D texture gives 0 without a report.
    return SUCCEEDED(CopyLevel(Texture2D(), other->Texture2D(), 0, D3DX_FILTER_TRIANGLE)) ? 1 : 0;
}

// ---- texel access ----

int CTextureSurfaceD3DX8::LockForAccess(int level, int* width, int* height)
{
    // One access at a time: a second lock before UnlockAccess would lose the copy already held.
    if (m_access || !Texture2D())
        AssertFailed(kTexSurfaceSource, __LINE__);
    // The copy has the size and level count of the texture, so one level number names the same
    // level in both. Its fixed format gives every texel 4 bytes, whatever the texture itself uses.
    HRESULT hr = D3DXCreateTexture(m_device->GetD3DDevice(), UINT(m_width), UINT(m_height), UINT(m_levels), 0,
                                   D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &m_access);
    if (FAILED(hr)) {
        m_access = nullptr;
        return ReportD3D(hr);
    }
    if (FAILED(CopyLevel(Texture2D(), m_access, level, D3DX_DEFAULT)))
        AssertFailed(kTexSurfaceSource, __LINE__);
    D3DLOCKED_RECT locked;
    // This lock stays open until UnlockAccess, since m_access_bits points into it.
    hr = m_access->LockRect(UINT(level), &locked, nullptr, 0);
    if (FAILED(hr)) {
        // Giving the copy up here keeps the next LockForAccess and the destructor from taking it
        // for an access still open.
        m_access->Release();
        m_access = nullptr;
        return ReportD3D(hr);
    }
    // The bounds are those of the level, not of the texture: level 2 of a 256x128 texture is
    // 64x32, and TexelAt checks against that.
    D3DSURFACE_DESC desc;
    m_access->GetLevelDesc(UINT(level), &desc);
    m_access_bits = static_cast<uint8_t*>(locked.pBits);
    m_access_pitch = locked.Pitch;
    m_access_width = *width = int(desc.Width);
    m_access_height = *height = int(desc.Height);
    return 1;
}

int CTextureSurfaceD3DX8::UnlockAccess(int level)
{
    if (!m_access)
        AssertFailed(kTexSurfaceSource, __LINE__);
    // The level must be the one given to LockForAccess. It is unlocked before the copy, because
    // D3DX has to lock it itself in order to read it.
    m_access->UnlockRect(UINT(level));
    // Runs even if nothing was changed. The texels are converted back to the texture's format, so
    // with a 16-bit or compressed texture a later read can return other values than were written.
    if (FAILED(CopyLevel(m_access, Texture2D(), level, D3DX_DEFAULT)))
        AssertFailed(kTexSurfaceSource, __LINE__);
    m_access->Release();
    m_access = nullptr;
    // With the pointer null, TexelAt treats any further access as an internal error.
    m_access_bits = nullptr;
    m_access_width = m_access_height = 0;
    return 1;
}

uint32_t* CTextureSurfaceD3DX8::TexelAt(int x, int y)
{
    if (!m_access_bits || x < 0 || y < 0 || x >= m_access_width || y >= m_access_height)
        AssertFailed(kTexSurfaceSource, __LINE__);
    // Rows are a pitch apart, which may be more than width times 4: with a pitch of 1024, texel
    // (3, 2) lies at 2 * 1024 + 3 * 4 = byte 2060.
    return reinterpret_cast<uint32_t*>(m_access_bits + size_t(y) * size_t(m_access_pitch) + size_t(x) * 4);
}

uint32_t CTextureSurfaceD3DX8::GetTexel(int x, int y)
{
    return *TexelAt(x, y);
}

void CTextureSurfaceD3DX8::SetTexel(int x, int y, uint32_t value)
{
    *TexelAt(x, y) = value;
}

// ---- saving ----

int CTextureSurfaceD3DX8::SaveToFile(const char* path)
{
    D3DXIMAGE_FILEFORMAT format;
    // An unknown extension gives 0 without a report. The format is set only when the last test
    // succeeds, so it must not be used before.
    if (!path || !m_texture || !SaveFormatOf(path, &format))
        return 0;
    const HRESULT hr = D3DXSaveTextureToFileA(HostPath(path).c_str(), format, m_texture, nullptr);
    return FAILED(hr) ? ReportD3D(path, hr) : 1;
}

int CTextureSurfaceD3DX8::SaveDDS(const char* path)
{
    if (!path || !m_texture)
        return 0;
    // Writes DDS whatever the extension says, with the texture's format and its mip levels; the
    // texture server fills its cache this way.
    const HRESULT hr = D3DXSaveTextureToFileA(HostPath(path).c_str(), D3DXIFF_DDS, m_texture, nullptr);
    return FAILED(hr) ? ReportD3D(path, hr) : 1;
}
