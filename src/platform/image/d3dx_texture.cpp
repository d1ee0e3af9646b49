/*
 * Provides D3DX-style calls that load, create and save textures and surfaces, with CImage as the
 * form in between. Texture loads build a complete image from the file bytes, create a texture to
 * match it, move the levels in and only then hand the texture to the caller. Surface loads
 * resample an image, or a rectangle of it, to the destination's size and format before writing.
 * Saves go the other way, reading surfaces back into an image that the file writers take. Surfaces
 * obtained from a texture along the way are released here after use.
 */
#include "platform/image/d3dx_texture.h"

#include "foundation/kernel/debug_output.h"
#include "platform/image/image_file.h"

namespace {

// The pixels of a surface as a one-level image of its format.
bool ReadSurface(IDirect3DSurface9* surface, CImage* image)
{
    // The surface's format must be one the image code has a description for, as the image is
    // created in that same format.
    const IDirect3DSurface9::t_desc& desc = surface->Desc();
    if (!GetImageFormatInfo(desc.format)) {
        DebugPrintf("image: surfaces of format %s cannot be read\n", D3DFormatName(desc.format));
        return false;
    }
    if (!image->Create(desc.width, desc.height, desc.format))
        return false;
    std::vector<uint8_t> pixels;
    // The byte count must match exactly, because the buffer replaces the level's own storage and
    // is afterwards addressed with the level's pitch.
    if (!surface->ReadPixels(&pixels) || pixels.size() != image->Level(0, 0).data.size()) {
        DebugPrintf("image: reading a %u x %u surface failed\n", desc.width, desc.height);
        return false;
    }
    image->Level(0, 0).data = std::move(pixels);
    return true;
}

// Writes a level's rows into a rectangle of the surface; a null rectangle stands for the whole
// surface.
bool WriteLevel(IDirect3DSurface9* surface, const RECT* rect, const t_image_level& level)
{
    return surface->WritePixels(rect, level.data.data(), UINT(level.pitch));
}

// Moves every level of the first `faces` faces of an image into a texture
// (a level whose rows are packed as the surface keeps them is taken whole, the
// others are copied); get_surface(face, level, &surface) names the texture's surfaces.
template <class GetSurface>
HRESULT UploadImage(CImage& image, uint32_t faces, GetSurface get_surface)
{
    // Stops at the first failure and leaves the texture partly filled; HandOver then releases it.
    // The image is not const because its buffers can be given away.
    for (uint32_t f = 0; f < faces; ++f) {
        for (UINT l = 0; l < image.GetLevelCount(); ++l) {
            IDirect3DSurface9* surface = nullptr;
            if (FAILED(get_surface(f, l, &surface)) || !surface)
                return D3DERR_INVALIDCALL;
            t_image_level& level = image.Level(f, l);
            // The buffer can be taken over only if its row length equals the surface's own pitch
            // and the surface accepts a buffer of this size; otherwise the rows are written with
            // an explicit pitch.
            const bool whole = level.pitch == D3DFormatPitch(surface->Desc().format, surface->Desc().width) &&
                               surface->CanAdopt(level.data.size());
            const bool ok = whole ? surface->AdoptPixels(&level.data) : WriteLevel(surface, nullptr, level);
            // Released before the result is tested, so that the failure path does not keep the
            // reference.
            surface->Release();
            if (!ok)
                return D3DERR_INVALIDCALL;
        }
    }
    return D3D_OK;
}

// Gives a filled texture to the caller, or releases it when filling failed.
// A managed texture goes to GL now, each level in one step.
template <class Texture>
HRESULT HandOver(Texture* created, HRESULT filled, Texture** texture)
{
    // Takes over the caller's reference to the new texture. The output pointer is set only on
    // success, so the null stored by the creating functions remains after a failure.
    if (FAILED(filled)) {
        created->Release();
        return filled;
    }
    created->PreLoad();
    *texture = created;
    return D3D_OK;
}

// Translates the image code's description into the D3DX structure. The caller may pass null when
// it does not want the information.
void FillInfo(const t_image_info& from, D3DXIMAGE_INFO* info)
{
    if (!info)
        return;
    // Indexed by the numeric value of EImageFileType, so the entries must stay in step with that
    // enumeration.
    static const D3DXIMAGE_FILEFORMAT kinds[] = {D3DXIFF_BMP, D3DXIFF_JPG, D3DXIFF_TGA, D3DXIFF_DDS, D3DXIFF_BMP};
    info->Width = from.width;
    info->Height = from.height;
    info->Depth = 1;
    info->MipLevels = from.levels;
    info->Format = from.format;
    // Six faces are what marks a cube map here.
    info->ResourceType = from.faces == 6 ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    info->ImageFileFormat = kinds[int(from.file_type)];
}

t_texture_load_args LoadArgs(UINT width, UINT height, UINT levels, D3DFORMAT format, DWORD filter, DWORD mip_filter,
                             bool cube)
{
    t_texture_load_args args;
    args.width = width;
    args.height = height;
    args.levels = levels;
    args.format = format;
    args.filter = filter;
    args.mip_filter = mip_filter;
    args.cube = cube;
    return args;
}

// True means the call must be refused. A colour key of 0 means no keying, so it passes as long as
// there is no palette.
bool Unsupported(D3DCOLOR color_key, const void* palette)
{
    if (color_key == 0 && !palette)
        return false;
    DebugPrintf("image: colour keys and palettes are not supported\n");
    return true;
}

// Reads a texture file into the image the texture is made from (size,
// format and levels as `args` ask) and reports what the file held.
HRESULT ReadTextureFile(const void* data, UINT size, const t_texture_load_args& args, D3DCOLOR color_key,
                        const void* palette, D3DXIMAGE_INFO* info, CImage* image)
{
    if (!data || Unsupported(color_key, palette))
        return D3DERR_INVALIDCALL;
    t_image_info file_info;
    if (!BuildTextureImage(static_cast<const uint8_t*>(data), size, args, image, &file_info))
        return D3DXERR_INVALIDDATA;
    // Describes the file as stored, which can differ in size, format or levels from the image
    // built for the texture.
    FillInfo(file_info, info);
    return D3D_OK;
}

// The image itself, or its rectangle `rect` copied into `part`; null when the rectangle does not fit.
const CImage* ImageRect(const CImage& image, const RECT* rect, CImage* part)
{
    // Without a rectangle no copy is made and the result points at the caller's image; otherwise
    // it points at part. Either object must outlive the use of the result.
    if (!rect)
        return &image;
    // Negative edges are refused before the conversion to unsigned, which would turn -1 into
    // 4294967295.
    if (rect->left < 0 || rect->top < 0 ||
        !CopyImageRect(image, 0, 0, uint32_t(rect->left), uint32_t(rect->top), uint32_t(rect->right),
                       uint32_t(rect->bottom), part))
        return nullptr;
    return part;
}

// Resamples src (or its rectangle) into a surface (or its rectangle).
HRESULT LoadIntoSurface(IDirect3DSurface9* dest, const RECT* dest_rect, const CImage& src, const RECT* src_rect,
                        DWORD filter)
{
    // Has to live until the end of the function, since from may point at it.
    CImage part;
    const CImage* from = ImageRect(src, src_rect, &part);
    if (!from)
        return D3DERR_INVALIDCALL;
    const IDirect3DSurface9::t_desc& desc = dest->Desc();
    RECT whole = {0, 0, int32_t(desc.width), int32_t(desc.height)};
    const RECT& r = dest_rect ? *dest_rect : whole;
    CImage target;
    // The order matters: the rectangle must be non-empty before its size is converted to unsigned,
    // and the target must exist before it is resampled into. A rectangle from 10 to 74 across
    // makes a target 64 texels wide in the surface's format.
    if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top ||
        !target.Create(uint32_t(r.right - r.left), uint32_t(r.bottom - r.top), desc.format) ||
        !LoadSurfaceFromImage(&target, 0, 0, *from, 0, filter))
        return D3DERR_INVALIDCALL;
    // The target has exactly the size of the destination area, so it is written without further
    // scaling.
    return WriteLevel(dest, dest_rect, target.Level(0, 0)) ? D3D_OK : D3DERR_INVALIDCALL;
}

// Separates two failures: a file format that cannot be written gives D3DERR_INVALIDCALL, a failed
// save gives E_FAIL.
HRESULT SaveImage(const char* path, D3DXIMAGE_FILEFORMAT format, const CImage& image)
{
    EImageFileType type = ImageFileTypeOf(format);
    if (type == EImageFileType::UNKNOWN) {
        DebugPrintf("image: cannot write \"%s\" in file format %u\n", path, uint32_t(format));
        return D3DERR_INVALIDCALL;
    }
    return SaveImageToFile(path, type, image) ? D3D_OK : E_FAIL;
}

}  // namespace

// The inverse direction of the table in FillInfo. UNKNOWN makes SaveImage refuse the format, and
// D3DXSaveTextureToFileA uses the result to decide how many levels to gather.
EImageFileType ImageFileTypeOf(D3DXIMAGE_FILEFORMAT format)
{
    switch (format) {
    case D3DXIFF_BMP:
        return EImageFileType::BMP;
    case D3DXIFF_JPG:
        return EImageFileType::JPG;
    case D3DXIFF_TGA:
        return EImageFileType::TGA;
    case D3DXIFF_DDS:
        return EImageFileType::DDS;
    default:
        return EImageFileType::UNKNOWN;
    }
}

// Missing pointers are reported with the same code as unreadable data, and info is left untouched
// on failure.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info)
{
    t_image_info image_info;
    if (!data || !info || !GetImageInfoFromMemory(static_cast<const uint8_t*>(data), size, &image_info))
        return D3DXERR_INVALIDDATA;
    FillInfo(image_info, info);
    return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    // Direct3D itself asks for the full mip chain with 0, so the D3DX constant is translated
    // before the call.
    if (levels == D3DX_DEFAULT)
        levels = 0;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture);
}

HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture)
{
    // The same translation as for plain textures.
    if (levels == D3DX_DEFAULT)
        levels = 0;
    return device->CreateCubeTexture(edge, levels, usage, format, pool, texture);
}

// Clears the output first, so the caller sees null after any failure. Colour keys and palettes are
// refused while reading.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mip_filter, D3DCOLOR color_key,
                                            D3DXIMAGE_INFO* info, void* palette, IDirect3DTexture9** texture)
{
    *texture = nullptr;
    CImage image;
    HRESULT hr = ReadTextureFile(data, size, LoadArgs(width, height, levels, format, filter, mip_filter, false),
                                 color_key, palette, info, &image);
    if (FAILED(hr))
        return hr;
    IDirect3DTexture9* created = nullptr;
    // Size, levels and format come from the finished image, not from the arguments, so each image
    // level has a matching surface.
    hr = device->CreateTexture(image.GetWidth(), image.GetHeight(), image.GetLevelCount(), usage, image.GetFormat(),
                               pool, &created);
    if (FAILED(hr))
        return hr;
    // The upload runs first, as an argument of HandOver, which then either passes the texture on
    // or releases it.
    return HandOver(created, UploadImage(image, 1, [&](uint32_t, UINT l, IDirect3DSurface9** s) {
                        return created->GetSurfaceLevel(l, s);
                    }),
                    texture);
}

// The cube form of the call above: the edge serves as both width and height when the image is
// built, and the six faces are uploaded in turn.
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT edge,
                                                UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mip_filter, D3DCOLOR color_key,
                                                D3DXIMAGE_INFO* info, void* palette,
                                                IDirect3DCubeTexture9** texture)
{
    *texture = nullptr;
    CImage image;
    HRESULT hr = ReadTextureFile(data, size, LoadArgs(edge, edge, levels, format, filter, mip_filter, true),
                                 color_key, palette, info, &image);
    if (FAILED(hr))
        return hr;
    IDirect3DCubeTexture9* created = nullptr;
    hr = device->CreateCubeTexture(image.GetWidth(), image.GetLevelCount(), usage, image.GetFormat(), pool, &created);
    if (FAILED(hr))
        return hr;
    // The face index of the image is used directly as the Direct3D face number, so both must keep
    // the same order.
    return HandOver(created, UploadImage(image, 6, [&](uint32_t f, UINT l, IDirect3DSurface9** s) {
                        return created->GetCubeMapSurface(D3DCUBEMAP_FACES(f), l, s);
                    }),
                    texture);
}

HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* dest, const void* dest_palette, const RECT* dest_rect,
                                        const void* data, UINT size, const RECT* src_rect, DWORD filter,
                                        D3DCOLOR color_key, D3DXIMAGE_INFO* info)
{
    if (!dest || !data || Unsupported(color_key, dest_palette))
        return D3DERR_INVALIDCALL;
    CImage src;
    t_image_info file_info;
    if (!LoadImageFromMemory(static_cast<const uint8_t*>(data), size, 0, &src, &file_info))
        return D3DXERR_INVALIDDATA;
    // Filled before the surface is written, so info can be valid even when the call then fails on
    // a rectangle or the write.
    FillInfo(file_info, info);
    return LoadIntoSurface(dest, dest_rect, src, src_rect, filter);
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dest, const void* dest_palette, const RECT* dest_rect,
                                   IDirect3DSurface9* src, const void* src_palette, const RECT* src_rect,
                                   DWORD filter, D3DCOLOR color_key)
{
    // The colour key is checked once, with the destination palette; the second test passes 0
    // because it concerns only the source palette.
    if (!dest || !src || Unsupported(color_key, dest_palette) || Unsupported(0, src_palette))
        return D3DERR_INVALIDCALL;
    CImage image;
    // Copies the whole source out before anything is written to the destination; the rectangle is
    // applied afterwards.
    if (!ReadSurface(src, &image))
        return D3DERR_INVALIDCALL;
    return LoadIntoSurface(dest, dest_rect, image, src_rect, filter);
}

HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const void* palette, const RECT* src_rect)
{
    if (!path || !surface || Unsupported(0, palette))
        return D3DERR_INVALIDCALL;
    CImage image;
    if (!ReadSurface(surface, &image))
        return D3DERR_INVALIDCALL;
    CImage part;
    // Null when the rectangle does not fit, in which case no file is written.
    const CImage* saved = ImageRect(image, src_rect, &part);
    return saved ? SaveImage(path, format, *saved) : D3DERR_INVALIDCALL;
}

HRESULT D3DXSaveTextureToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const void* palette)
{
    if (!path || !texture || Unsupported(0, palette))
        return D3DERR_INVALIDCALL;
    bool cube = texture->GetType() == D3DRTYPE_CUBETEXTURE;
    uint32_t faces = cube ? 6 : 1;
    // Other types than DDS store the top level of the first face only.
    uint32_t levels = ImageFileTypeOf(format) == EImageFileType::DDS ? texture->GetLevelCount() : 1;
    // The casts depend on the type queried above. Each surface returned carries a reference that
    // the loop has to release.
    auto surface_of = [&](uint32_t face, uint32_t level, IDirect3DSurface9** s) {
        return cube ? static_cast<IDirect3DCubeTexture9*>(texture)->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, s)
                    : static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(level, s);
    };
    CImage image;
    for (uint32_t f = 0; f < faces; ++f) {
        for (uint32_t l = 0; l < levels; ++l) {
            IDirect3DSurface9* surface = nullptr;
            if (FAILED(surface_of(f, l, &surface)) || !surface)
                return D3DERR_INVALIDCALL;
            CImage level;
            bool ok = ReadSurface(surface, &level);
            surface->Release();
            if (!ok)
                return D3DERR_INVALIDCALL;
            // Created once, from the first surface read, which is the top level of the first face;
            // the complete set of levels and faces is laid out from its size and format.
            if (image.IsEmpty() && !image.Create(level.GetWidth(), level.GetHeight(), level.GetFormat(), levels, faces))
                return D3DERR_INVALIDCALL;
            // Replaces the level's whole record, pixels and layout together, without copying the
            // texels.
            image.Level(f, l) = std::move(level.Level(0, 0));
        }
    }
    return SaveImage(path, format, image);
}
