// The D3DX texture and image functions the render device calls, over the
// Direct3D layer's textures and surfaces: image information, textures and
// cube textures from files in memory, surface loads from files and from
// other surfaces, and saving surfaces and textures as image files. The
// image work is done on the CPU by the image layer (texture_image.h); these
// functions move texels between it and the device.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/image/texture_image.h"

// Error of a file that cannot be decoded.
constexpr HRESULT D3DXERR_INVALIDDATA = MakeD3DHResult(2905);

enum D3DXIMAGE_FILEFORMAT : uint32_t {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// The file type of a D3DX file format (UNKNOWN for the ones we do not write).
EImageFileType ImageFileTypeOf(D3DXIMAGE_FILEFORMAT format);

// Header information of a file in memory.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// An empty texture; levels 0 or D3DX_DEFAULT make the full chain.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);
HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture);

// A texture built from a file in memory (BuildTextureImage's rules: sizes,
// levels and format D3DX_DEFAULT / D3DFMT_UNKNOWN take the file's; the mip
// filter may carry D3DX_SKIP_DDS_MIP_LEVELS). The colour key must be 0 and
// the palette null. info, when given, receives the file's information.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mip_filter, D3DCOLOR color_key,
                                            D3DXIMAGE_INFO* info, void* palette, IDirect3DTexture9** texture);
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT edge,
                                                UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mip_filter, D3DCOLOR color_key,
                                                D3DXIMAGE_INFO* info, void* palette,
                                                IDirect3DCubeTexture9** texture);

// Loads a file in memory into a surface (or a rectangle of it), resampled
// with the filter and converted to the surface's format.
HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* dest, const void* dest_palette, const RECT* dest_rect,
                                        const void* data, UINT size, const RECT* src_rect, DWORD filter,
                                        D3DCOLOR color_key, D3DXIMAGE_INFO* info);

// Copies one surface (or a rectangle) into another, resampled and converted.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dest, const void* dest_palette, const RECT* dest_rect,
                                   IDirect3DSurface9* src, const void* src_palette, const RECT* src_rect,
                                   DWORD filter, D3DCOLOR color_key);

// Saves a surface (or a rectangle of it) as an image file on the host.
HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const void* palette, const RECT* src_rect);

// Saves a texture or cube texture: DDS keeps every face and level, the
// other types take the top level of the first face.
HRESULT D3DXSaveTextureToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const void* palette);
