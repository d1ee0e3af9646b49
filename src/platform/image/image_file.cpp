/*
 * Routes whole image files to the DDS, BMP, JPEG and TGA readers and writers, and moves their
 * bytes to and from host files. Reading picks the type from the leading bytes. Saving takes the
 * type from the caller, converts the image if that type cannot hold its format, and encodes in
 * memory before a host file is opened. A per-thread chain of name scopes lets messages say which
 * file is being read.
 */
#include "platform/image/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "foundation/kernel/debug_output.h"
#include "platform/image/image_codecs.h"
#include "platform/image/pixel_convert.h"

namespace {
thread_local const char* g_image_file_name = nullptr;
}  // namespace

CImageFileName::CImageFileName(const char* name) : m_previous(g_image_file_name) { g_image_file_name = name; }

// Scopes must end in the reverse order of their start on the same thread; otherwise the restored
// pointer could be the name of a scope already gone.
CImageFileName::~CImageFileName() { g_image_file_name = m_previous; }

const char* CImageFileName::Current() { return g_image_file_name ? g_image_file_name : "<memory>"; }

EImageFileType DetectImageFileType(const uint8_t* data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
        return EImageFileType::DDS;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return EImageFileType::BMP;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return EImageFileType::JPG;
    return EImageFileType::TGA;
}

EImageFileType ImageFileTypeFromPath(const char* path)
{
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    // The last dot may belong to a folder: for "a.dds/b" the text from the dot is ".dds/b", whose
    // slash shows that the file itself has no extension.
    if (!dot || std::strpbrk(dot, "/\\"))
        return EImageFileType::UNKNOWN;
    if (strcasecmp(dot, ".bmp") == 0)
        return EImageFileType::BMP;
    if (strcasecmp(dot, ".jpg") == 0)
        return EImageFileType::JPG;
    if (strcasecmp(dot, ".tga") == 0)
        return EImageFileType::TGA;
    if (strcasecmp(dot, ".dds") == 0)
        return EImageFileType::DDS;
    return EImageFileType::UNKNOWN;
}

bool GetImageInfoFromMemory(const uint8_t* data, size_t size, t_image_info* info)
{
    switch (DetectImageFileType(data, size)) {
    case EImageFileType::DDS:
        return ReadDdsInfo(data, size, info);
    case EImageFileType::BMP:
        return ReadBmpInfo(data, size, info);
    case EImageFileType::JPG:
        return ReadJpegInfo(data, size, info);
    default:
        return ReadTgaInfo(data, size, info);
    }
}

bool LoadImageFromMemory(const uint8_t* data, size_t size, uint32_t skip_levels, CImage* image, t_image_info* info)
{
    t_image_info own;
    // The header must pass before the image is touched, so a bad header leaves the caller's image
    // as it was.
    if (!GetImageInfoFromMemory(data, size, info ? info : &own))
        return false;
    bool ok;
    switch (DetectImageFileType(data, size)) {
    case EImageFileType::DDS:
        ok = ReadDds(data, size, skip_levels, image);
        break;
    case EImageFileType::BMP:
        ok = ReadBmp(data, size, image);
        break;
    case EImageFileType::JPG:
        ok = ReadJpeg(data, size, image);
        break;
    default:
        ok = ReadTga(data, size, image);
        break;
    }
    if (!ok)
        image->Clear();
    return ok;
}

bool SaveImageToMemory(const CImage& image, EImageFileType type, std::vector<uint8_t>* out, int jpeg_quality)
{
    if (image.IsEmpty())
        return false;
    bool storable = type == EImageFileType::DDS   ? true
                    : type == EImageFileType::BMP ? BmpCanStore(image.GetFormat())
                    : type == EImageFileType::TGA ? TgaCanStore(image.GetFormat())
                    : type == EImageFileType::JPG ? JpegCanStore(image.GetFormat())
                                                  : false;
    const CImage* src = &image;
    CImage converted;
    if (!storable) {
        if (type == EImageFileType::UNKNOWN)
            return false;
        // JPG has no alpha, so an A4R4G4B4 image becomes X8R8G8B8 for it, but A8R8G8B8 for BMP or
        // TGA if they cannot store it as it is.
        bool alpha = ImageFormatHasAlpha(image.GetFormat()) && type != EImageFileType::JPG;
        if (!ConvertImage(image, alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, false, &converted))
            return false;
        src = &converted;
    }
    switch (type) {
    case EImageFileType::DDS:
        return WriteDds(*src, out);
    case EImageFileType::BMP:
        return WriteBmp(*src, out);
    case EImageFileType::TGA:
        return WriteTga(*src, out);
    default:
        return WriteJpeg(*src, jpeg_quality, out);
    }
}

bool SaveImageToFile(const char* path, EImageFileType type, const CImage& image)
{
    std::vector<uint8_t> bytes;
    // Encoding first means that a failed encode neither creates nor truncates the file.
    if (!SaveImageToMemory(image, type, &bytes))
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        DebugPrintf("image: cannot create \"%s\": %s\n", path, std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first in the condition so that the file is closed after a short write too; its
    // result counts because buffered bytes may fail to be written then.
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        DebugPrintf("image: cannot write \"%s\"\n", path);
    return ok;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        DebugPrintf("image: cannot open \"%s\": %s\n", path, std::strerror(errno));
        return false;
    }
    // Emptied after the open succeeds: a missing file leaves out unchanged, while a read error
    // leaves the part read so far.
    out->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose. An empty file succeeds with no bytes.
    bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok)
        DebugPrintf("image: cannot read \"%s\"\n", path);
    return ok;
}
