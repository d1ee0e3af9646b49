// What the image layer offers the render device: the CPU half of the D3DX
// texture and image helpers. Images are read, converted, resampled and
// written in memory; the Direct3D layer uploads them. No GL, no device.
//
// Exports:
// - CImage, t_image_info, EImageFileType (image.h): the image record (size,
//   format, faces, mip levels of packed texels) and a file's header facts.
// - ImageFormat and its facts (image_format.h): Direct3D format codes with
//   masks and block sizes; GetImageFormatInfo, ImageSurfaceSize.
// - GetImageInfoFromMemory, LoadImageFromMemory, SaveImageToMemory,
//   SaveImageToFile, ImageFileTypeFromPath (image_file.h): information,
//   decoding and encoding of DDS, BMP, TGA and JPEG files by content or name.
// - The per-type readers and writers (image_codecs.h), for callers that know
//   the type; every reader checks its sizes against the file's length.
// - ConvertImage, DecodeSurface, EncodeSurface (pixel_convert.h): format
//   conversion with optional ordered dithering; DXT through dxt_codec.h.
// - ResampleSurface, GenerateMipLevels (image_resample.h): point, box and
//   triangle filters; box-filtered mip chains.
// - BuildTextureImage, LoadSurfaceFromImage, LoadSurfaceFromMemory,
//   ChooseCompressedFormat and the D3DX filter values (texture_image.h): the
//   texture-from-file, surface-load and compressed-format rules.
//
// Imports: none beyond the foundation's debugger output (failures are
// reported there with their reason) and libjpeg.
//
// Lifecycle: stateless functions; safe on any thread for distinct images.
#pragma once

#include "platform/image/image.h"
#include "platform/image/image_codecs.h"
#include "platform/image/image_file.h"
#include "platform/image/image_format.h"
#include "platform/image/image_resample.h"
#include "platform/image/pixel_convert.h"
#include "platform/image/texture_image.h"
