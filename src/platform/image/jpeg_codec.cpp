// JPEG files through libjpeg's 6b interface, from and to memory. libjpeg
// reports fatal errors through a callback that must not return: it logs the
// message and jumps back to the call, which then fails.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "foundation/kernel/debug_output.h"
#include "platform/image/image_codecs.h"
#include "platform/image/image_file.h"

namespace {

// mgr must stay the first member: libjpeg hands back a pointer to it, which OnJpegError casts to
// the whole struct to find the jump target.
struct t_jpeg_error {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void OnJpegError(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    DebugPrintf("image: JPEG \"%s\": %s\n", CImageFileName::Current(), text);
    // Lands in the setjmp of the Decode or Encode call that is still running on this thread, where
    // the libjpeg object is destroyed.
    longjmp(reinterpret_cast<t_jpeg_error*>(cinfo->err)->jump, 1);
}

// Warnings of damaged but decodable data are not reported one by one.
void OnJpegMessage(j_common_ptr, int) {}

void InstallErrorHandler(t_jpeg_error* err)
{
    // Fills in the whole table, so the two replacements must follow it.
    jpeg_std_error(&err->mgr);
    err->mgr.error_exit = OnJpegError;
    err->mgr.emit_message = OnJpegMessage;
}

// Whether the header's size and colour space are worth decoding: within the
// largest texture size, and a texel count the file's length can explain.
bool Plausible(const jpeg_decompress_struct& cinfo, size_t size)
{
    const char* name = CImageFileName::Current();
    uint32_t w = cinfo.image_width, h = cinfo.image_height;
    if (w == 0 || h == 0 || w > IMAGE_MAX_DIMENSION || h > IMAGE_MAX_DIMENSION) {
        DebugPrintf("image: JPEG \"%s\": size %u x %u is outside 1 to %u\n", name, w, h, IMAGE_MAX_DIMENSION);
        return false;
    }
    // A file of 1000 bytes may declare 4096000 texels: 2000 x 2000 passes, 2100 x 2000 does not.
    // The 64-bit product keeps the limit from wrapping.
    if (uint64_t(w) * h > uint64_t(size) * IMAGE_MAX_TEXELS_PER_BYTE) {
        DebugPrintf("image: JPEG \"%s\": %u x %u texels cannot come from a file of %zu bytes\n", name, w, h, size);
        return false;
    }
    // Leaves out CMYK and YCCK files, which libjpeg does not convert to the BGRX output that
    // Decode asks for.
    if (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.jpeg_color_space != JCS_YCbCr &&
        cinfo.jpeg_color_space != JCS_RGB) {
        DebugPrintf("image: JPEG \"%s\": unsupported colour space %d\n", name, int(cinfo.jpeg_color_space));
        return false;
    }
    return true;
}

// Reads the header (and, with image, the texels). Holds no object with a
// destructor between setjmp and the calls that may jump.
bool Decode(const uint8_t* data, size_t size, t_image_info* info, CImage* image)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        DebugPrintf("image: JPEG \"%s\": missing start-of-image marker\n", CImageFileName::Current());
        return false;
    }
    jpeg_decompress_struct cinfo;
    t_jpeg_error err;
    cinfo.err = &err.mgr;
    InstallErrorHandler(&err);
    // Gives 0 on the first pass; a libjpeg error returns here a second time with 1. It has to come
    // before the first libjpeg call that can fail. The image is emptied because its rows may be
    // half filled.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (image)
            image->Clear();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    bool grey = cinfo.num_components == 1;
    if (!Plausible(cinfo, size)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    info->width = cinfo.image_width;
    info->height = cinfo.image_height;
    info->levels = 1;
    info->faces = 1;
    info->format = grey ? D3DFMT_L8 : D3DFMT_X8R8G8B8;
    info->file_type = EImageFileType::JPG;
    if (image) {
        // Set after jpeg_read_header, which puts in its own default, and before decompression
        // starts. BGRX is the byte order of a little-endian X8R8G8B8 texel, so rows land in the
        // level without repacking.
        cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
        if (!image->Create(info->width, info->height, info->format)) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        t_image_level* level = &image->Level(0, 0);
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            // libjpeg advances output_scanline itself, so the row address follows it, top row
            // first.
            JSAMPROW row = level->data.data() + level->pitch * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

bool ReadJpegInfo(const uint8_t* data, size_t size, t_image_info* info)
{
    return Decode(data, size, info, nullptr);
}

bool ReadJpeg(const uint8_t* data, size_t size, CImage* image)
{
    t_image_info info;
    return Decode(data, size, &info, image);
}

bool JpegCanStore(ImageFormat format)
{
    // These match input layouts that libjpeg takes directly. The alpha byte of A8R8G8B8 is passed
    // as BGRX filler and is lost.
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_L8;
}

namespace {

// Compresses rows `pitch` bytes apart, top row first, of the given components and colour space.
bool Encode(const uint8_t* rows, uint32_t width, uint32_t height, size_t pitch, int components,
            J_COLOR_SPACE space, int quality, std::vector<uint8_t>* out)
{
    jpeg_compress_struct cinfo;
    t_jpeg_error err;
    // A null buffer makes jpeg_mem_dest allocate one with malloc, which this function owns and
    // must release with free.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    cinfo.err = &err.mgr;
    InstallErrorHandler(&err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // Derives its settings from in_color_space, so that must be set first; it also sets a default
    // quality, so jpeg_set_quality must follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows + pitch * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // buffer and length are final once jpeg_finish_compress has flushed the output; the copy has
    // to precede the free.
    out->assign(buffer, buffer + length);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return true;
}

}  // namespace

bool WriteJpeg(const CImage& image, int quality, std::vector<uint8_t>* out)
{
    if (image.IsEmpty() || !JpegCanStore(image.GetFormat()))
        return false;
    const t_image_level& level = image.Level(0, 0);
    const bool grey = image.GetFormat() == D3DFMT_L8;
    return Encode(level.data.data(), level.width, level.height, level.pitch, grey ? 1 : 4,
                  grey ? JCS_GRAYSCALE : JCS_EXT_BGRX, quality < 0 ? JPEG_DEFAULT_QUALITY : quality, out);
}

bool WriteJpegRgb(const uint8_t* rgb, uint32_t width, uint32_t height, int quality, std::vector<uint8_t>* out)
{
    if (!rgb || width == 0 || height == 0)
        return false;
    // Rows are taken as tightly packed, 3 bytes a texel: a width of 5 means 15 bytes from row to
    // row.
    return Encode(rgb, width, height, size_t(width) * 3, 3, JCS_RGB, quality < 0 ? JPEG_DEFAULT_QUALITY : quality,
                  out);
}
