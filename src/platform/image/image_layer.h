// What the image layer offers the render device: the D3DX texture and image
// helpers. Images are read, converted, resampled and written in memory on
// the CPU; d3dx_texture.h moves them into and out of the Direct3D layer's
// textures and surfaces.
//
// Exports:
// - CImage, t_image_info, EImageFileType (image.h): the image record (size,
//   format, faces, mip levels of packed texels) and a file's header facts.
// - ImageFormat and its facts (image_format.h): Direct3D format codes with
//   channel masks; texel bits and block sizes from the Direct3D layer's format
//   table; GetImageFormatInfo, ImageTexelBits, ImageBlockBytes, ImageSurfaceSize.
// - GetImageInfoFromMemory, LoadImageFromMemory, SaveImageToMemory,
//   SaveImageToFile, ImageFileTypeFromPath (image_file.h): information,
//   decoding and encoding of DDS, BMP, TGA and JPEG files by content or name;
//   CImageFileName names the file being read in the readers' messages.
// - The per-type readers and writers (image_codecs.h), for callers that know
//   the type; every reader checks its sizes against the file's length, and
//   compressed files may not claim more than IMAGE_MAX_TEXELS_PER_BYTE.
// - ConvertImage, DecodeSurface, EncodeSurface (pixel_convert.h): format
//   conversion with optional ordered dithering; DXT through dxt_codec.h.
// - ResampleSurface, GenerateMipLevels (image_resample.h): point, box and
//   triangle filters; box-filtered mip chains.
// - BuildTextureImage, LoadSurfaceFromImage, LoadSurfaceFromMemory,
//   ChooseCompressedFormat and the D3DX filter values (texture_image.h): the
//   texture-from-file, surface-load and compressed-format rules.
// - D3DXGetImageInfoFromFileInMemory, D3DXCreate(Cube)Texture(FromFileInMemoryEx),
//   D3DXLoadSurfaceFromFileInMemory, D3DXLoadSurfaceFromSurface,
//   D3DXSaveSurfaceToFileA, D3DXSaveTextureToFileA (d3dx_texture.h): the
//   D3DX calls of the render device over the Direct3D layer.
// - D3DXGetPixelShaderProfile (d3dx_profile.h): the best pixel-shader profile
//   of a device's caps.
//
// Imports: the Direct3D layer's formats, textures and surfaces; the
// foundation's debugger output (failures are reported there with their
// reason); libjpeg and the stb DXT encoder.
//
// Lifecycle: stateless functions. The CPU functions are safe on any thread
// for distinct images; the D3DX functions run on the device's thread.
#pragma once

#include "platform/image/d3dx_profile.h"
#include "platform/image/d3dx_texture.h"
#include "platform/image/image.h"
#include "platform/image/image_codecs.h"
#include "platform/image/image_file.h"
#include "platform/image/image_format.h"
#include "platform/image/image_resample.h"
#include "platform/image/pixel_convert.h"
#include "platform/image/texture_image.h"
