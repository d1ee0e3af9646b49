// Image files by type: recognising a file's type from its bytes or its
// name, reading its information or its texels, and writing an image as any
// of the four types (converting the image to a format the type stores).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/image.h"

// Names the file whose bytes this thread's image functions read while the
// scope lives, for their messages; scopes nest. Outside every scope the
// messages say "<memory>". The name is borrowed: it must outlive the scope.
class CImageFileName {
public:
    explicit CImageFileName(const char* name);
    ~CImageFileName();
    CImageFileName(const CImageFileName&) = delete;
    CImageFileName& operator=(const CImageFileName&) = delete;
    // The innermost scope's name, or "<memory>".
    static const char* Current();

private:
    const char* m_previous;
};

// DDS, BMP and JPEG by their signatures; anything else is taken for TGA,
// which has none.
EImageFileType DetectImageFileType(const uint8_t* data, size_t size);

// The type that a path's extension names (".bmp", ".jpg", ".tga", ".dds",
// ignoring case), UNKNOWN for any other.
EImageFileType ImageFileTypeFromPath(const char* path);

// Header information of a file in memory. False with a logged reason.
bool GetImageInfoFromMemory(const uint8_t* data, size_t size, t_image_info* info);

// Decodes a file in memory in its stored format. skip_levels drops top mip
// levels of a DDS file (other types have one level). info, when given,
// receives the file's own information (before any skipping).
bool LoadImageFromMemory(const uint8_t* data, size_t size, uint32_t skip_levels, CImage* image,
                         t_image_info* info = nullptr);

// Encodes an image as a file of the type. BMP, TGA and JPEG take the first
// face's top level; DDS takes every face and level. Formats the type cannot
// store are converted first (A8R8G8B8 when the image has alpha, else
// X8R8G8B8). JPEG uses the quality given (negative: 75).
bool SaveImageToMemory(const CImage& image, EImageFileType type, std::vector<uint8_t>* out,
                       int jpeg_quality = -1);

// The same, written to a host file.
bool SaveImageToFile(const char* path, EImageFileType type, const CImage& image);

// Reads a whole host file; false with a logged reason.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out);
