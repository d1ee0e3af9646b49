// Readers and writers of the four image file types, each over a file held in
// memory. Readers check every size against the file's length and refuse a
// truncated or inconsistent file with a logged reason; the Info readers look
// at the header only. Writers take the image's first face (and, for DDS, every
// face and level) in a format the file type stores; image_file.h converts
// other formats before writing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/image.h"

// DDS: uncompressed formats of the format table, DXT1-5, mip chains, cube
// maps. skip_levels drops that many top levels without copying them (at
// least one level stays).
bool ReadDdsInfo(const uint8_t* data, size_t size, t_image_info* info);
bool ReadDds(const uint8_t* data, size_t size, uint32_t skip_levels, CImage* image);
bool WriteDds(const CImage& image, std::vector<uint8_t>* out);

// BMP: 1, 4 and 8-bit palettes, 16, 24 and 32-bit texels with or without
// bit-field masks, bottom-up and top-down.
bool ReadBmpInfo(const uint8_t* data, size_t size, t_image_info* info);
bool ReadBmp(const uint8_t* data, size_t size, CImage* image);
bool WriteBmp(const CImage& image, std::vector<uint8_t>* out);
bool BmpCanStore(ImageFormat format);

// TGA: colour-mapped, true-colour and grey, uncompressed and run-length
// encoded, any origin.
bool ReadTgaInfo(const uint8_t* data, size_t size, t_image_info* info);
bool ReadTga(const uint8_t* data, size_t size, CImage* image);
bool WriteTga(const CImage& image, std::vector<uint8_t>* out);
bool TgaCanStore(ImageFormat format);

// JPEG through libjpeg: colour images decode to X8R8G8B8, grey ones to L8.
// The writer takes X8R8G8B8, A8R8G8B8 (alpha ignored) or L8.
constexpr int JPEG_DEFAULT_QUALITY = 75;
bool ReadJpegInfo(const uint8_t* data, size_t size, t_image_info* info);
bool ReadJpeg(const uint8_t* data, size_t size, CImage* image);
bool WriteJpeg(const CImage& image, int quality, std::vector<uint8_t>* out);
// The same from tightly packed rows of red, green, blue bytes, top row first (baseline, the
// quality forced; negative: 75). False, never a stop, on any libjpeg error.
bool WriteJpegRgb(const uint8_t* rgb, uint32_t width, uint32_t height, int quality, std::vector<uint8_t>* out);
bool JpegCanStore(ImageFormat format);
