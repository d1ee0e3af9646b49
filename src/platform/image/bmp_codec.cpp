// BMP files: a 14-byte file header, an information header (the 12-byte core
// form or the 40-byte and longer forms), optional masks and palette, then the
// rows padded to four bytes, bottom row first unless the height is negative.
#include <cstring>

#include "foundation/kernel/debug_output.h"
#include "platform/image/byte_io.h"
#include "platform/image/image_codecs.h"
#include "platform/image/image_file.h"

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;
constexpr uint32_t BMP_FILE_HEADER = 14, BMP_INFO_HEADER = 40, BMP_V4_HEADER = 108;

// What ParseHeader learns and the pixel readers need. It is meaningful only after ParseHeader
// returned true, since a failed parse can leave it partly filled.
struct t_bmp_header {
    t_image_info info;
    uint32_t bits = 0;
    uint32_t compression = 0;
    bool top_down = false;
    size_t pixel_offset = 0;
    size_t stride = 0;
    uint32_t palette[256] = {};  // 0xAARRGGBB
    // Entries actually read from the file; StoreIndices compares indices with it, as the file may
    // give fewer than the bit depth can address.
    uint32_t palette_size = 0;
};

// Returns false so that callers can log and leave in one statement.
bool Fail(const char* reason)
{
    DebugPrintf("image: BMP \"%s\": %s\n", CImageFileName::Current(), reason);
    return false;
}

// True when all 256 entries are the ramp 0x000000, 0x010101 up to 0xFFFFFF, alpha ignored. An
// index then equals its grey value and the texels can be kept as L8.
bool IsGreyPalette(const t_bmp_header& h)
{
    if (h.palette_size != 256)
        return false;
    for (uint32_t i = 0; i < 256; ++i)
        if ((h.palette[i] & 0xFFFFFF) != i * 0x010101)
            return false;
    return true;
}

// Reads the fields in file order, so the reader's position matters: after the information header
// come masks, if any, and then the palette. Success also means that uncompressed rows fit in the
// buffer, which ReadBmp relies on when it indexes them without further checks.
bool ParseHeader(const uint8_t* data, size_t size, t_bmp_header* h)
{
    CByteReader in(data, size);
    if (in.U16() != 0x4D42 || !in.Ok())
        return Fail("missing \"BM\" signature");
    in.U32();  // file size: not trusted
    in.U32();
    uint32_t pixel_offset = in.U32();
    uint32_t header_size = in.U32();
    // Held in 64 bits so that negating the lowest 32-bit height does not overflow and the range
    // check below still sees it.
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = BI_RGB, colours_used = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    uint32_t palette_entry = 4;
    if (header_size == 12) {
        width = in.U16();
        height = int16_t(in.U16());
        in.U16();
        bits = in.U16();
        palette_entry = 3;
    } else if (header_size >= BMP_INFO_HEADER && header_size <= 1024) {
        width = in.I32();
        height = in.I32();
        in.U16();
        bits = in.U16();
        compression = in.U32();
        in.Skip(12);
        colours_used = in.U32();
        in.U32();
        if (header_size >= 52)
            for (int i = 0; i < 3; ++i)
                masks[i] = in.U32();
        if (header_size >= 56)
            masks[3] = in.U32();
        // Jumps to the end of the header whatever its length, because the palette starts there and
        // longer forms have fields not read here.
        if (!in.Seek(BMP_FILE_HEADER + header_size))
            return Fail("information header truncated");
        // A 40-byte header has no room for masks, so they follow it and must be consumed before
        // the palette or texels; longer headers already held them.
        if (header_size == BMP_INFO_HEADER && (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS))
            for (int i = 0; i < (compression == BI_ALPHABITFIELDS ? 4 : 3); ++i)
                masks[i] = in.U32();
    } else {
        return Fail("unknown information header size");
    }
    // Failed reads yield zeros and the failed state persists, so this one test covers all the
    // field and mask reads above.
    if (!in.Ok())
        return Fail("header truncated");
    h->top_down = height < 0;
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0 || width > IMAGE_MAX_DIMENSION || height > IMAGE_MAX_DIMENSION)
        return Fail("unusable image size");
    bool rle = compression == BI_RLE8 || compression == BI_RLE4;
    if (compression != BI_RGB && compression != BI_BITFIELDS && compression != BI_ALPHABITFIELDS && !rle)
        return Fail("unsupported compression");
    if (rle && (bits != (compression == BI_RLE8 ? 8u : 4u) || h->top_down))
        return Fail("run-length compression with the wrong bit depth or a top-down image");
    ImageFormat format = D3DFMT_UNKNOWN;
    switch (bits) {
    case 1:
    case 4:
    case 8: {
        // A count of zero means a full palette, for example 16 entries at 4 bits. The limit below
        // also keeps the writes within the 256 entries of the array.
        uint32_t count = colours_used ? colours_used : 1u << bits;
        if (count > (1u << bits))
            return Fail("palette larger than the bit depth allows");
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = in.Take(palette_entry);
            if (!p)
                return Fail("palette truncated");
            // Entries are stored blue, green, red, so bytes 10 20 30 (hex) become 0xFF302010. A
            // fourth byte, where present, is ignored and alpha is set to opaque.
            h->palette[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
        h->palette_size = count;
        format = bits == 8 && IsGreyPalette(*h) ? D3DFMT_L8 : D3DFMT_X8R8G8B8;
        break;
    }
    case 16:
        // Without masks 16-bit texels are 5-5-5; with them the format is looked up, and an
        // unmatched set is rejected after the switch.
        format = compression == BI_RGB
                     ? D3DFMT_X1R5G5B5
                     : FindImageFormatByMasks(16, masks[0], masks[1], masks[2], masks[3], false, false);
        break;
    case 24:
        if (compression != BI_RGB)
            return Fail("24-bit texels with masks");
        format = D3DFMT_R8G8B8;
        break;
    case 32:
        format = compression == BI_RGB
                     ? D3DFMT_X8R8G8B8
                     : FindImageFormatByMasks(32, masks[0], masks[1], masks[2], masks[3], false, false);
        break;
    default:
        return Fail("unsupported bit depth");
    }
    if (format == D3DFMT_UNKNOWN)
        return Fail("unsupported channel masks");
    h->bits = bits;
    h->compression = compression;
    // Rounds the row up to whole 32-bit words: 5 texels of 24 bits are 120 bits, which gives 16
    // bytes.
    h->stride = ((size_t(width) * bits + 31) / 32) * 4;
    // Must come before the size test below, where size - pixel_offset would otherwise wrap round
    // to a huge value.
    if (pixel_offset > size)
        return Fail("texel offset past the end of the file");
    // Run-length data may skip texels with its escapes, but no real encoder
    // makes a file that small for its size.
    if (rle ? uint64_t(width) * uint64_t(height) > (size - pixel_offset + 1) * IMAGE_MAX_TEXELS_PER_BYTE
            : h->stride * size_t(height) > size - pixel_offset)
        return Fail("texel rows run past the end of the file");
    h->pixel_offset = pixel_offset;
    h->info.width = uint32_t(width);
    h->info.height = uint32_t(height);
    h->info.format = format;
    h->info.file_type = EImageFileType::BMP;
    return true;
}

// Palette indices of one row as texels of the output format.
void StoreIndices(const t_bmp_header& h, const uint8_t* indices, uint32_t width, uint8_t* dst)
{
    // L8 is chosen only for a full grey ramp, so the indices are already the texels.
    if (h.info.format == D3DFMT_L8) {
        std::memcpy(dst, indices, width);
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        // An index beyond the palette reads as black.
        uint32_t c = indices[x] < h.palette_size ? h.palette[indices[x]] : 0xFF000000u;
        std::memcpy(dst + x * 4, &c, 4);
    }
}

// Expands RLE8 or RLE4 data into one index per texel, bottom row first.
// Texels the data skips keep index 0; runs past a row's end are cut.
bool DecodeRunLength(const t_bmp_header& h, const uint8_t* data, size_t size, std::vector<uint8_t>* indices)
{
    uint32_t w = h.info.width, height = h.info.height;
    bool four = h.compression == BI_RLE4;
    // The zero fill supplies the index 0 of skipped texels, and sizes the buffer for the writes
    // below.
    indices->assign(size_t(w) * height, 0);
    CByteReader in(data, size);
    in.Seek(h.pixel_offset);
    uint32_t x = 0, y = 0;
    // Stores one index and steps right. The column advances even when nothing is stored, so an
    // overlong run is consumed without spilling into the next row.
    auto put = [&](uint32_t index) {
        if (x < w && y < height)
            (*indices)[size_t(y) * w + x] = uint8_t(index);
        ++x;
    };
    // Each step takes a byte pair. Decoding ends at the end-of-bitmap code or once the last row is
    // passed, so a missing end code after the final row is accepted.
    while (y < height) {
        uint32_t count = in.U8();
        uint32_t value = in.U8();
        if (!in.Ok())
            return Fail("run-length data truncated");
        if (count > 0) {
            // In RLE4 the value holds two indices used in turn, high half first: count 5 with
            // value 0x12 gives 1, 2, 1, 2, 1.
            for (uint32_t i = 0; i < count; ++i)
                put(four ? (i & 1 ? value & 15 : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            // A jump right and up, relative to the current position. It may leave the image: put
            // ignores such columns, and a row past the top ends the loop.
            x += in.U8();
            y += in.U8();
        } else {
            // Values from 3 up announce that many literal indices, padded to an even number of
            // bytes. In RLE4 a value of 5 takes 3 bytes and skips 1.
            size_t bytes = four ? (value + 1) / 2 : value;
            const uint8_t* run = in.Take(bytes);
            if (!run || !in.Skip(bytes & 1))
                return Fail("run-length data truncated");
            for (uint32_t i = 0; i < value; ++i)
                put(four ? (i & 1 ? run[i / 2] & 15 : run[i / 2] >> 4) : run[i]);
        }
    }
    return in.Ok() ? true : Fail("run-length data truncated");
}

}  // namespace

// Runs the same header, palette and size checks as ReadBmp but decodes no texels; info is written
// only on success.
bool ReadBmpInfo(const uint8_t* data, size_t size, t_image_info* info)
{
    t_bmp_header h;
    if (!ParseHeader(data, size, &h))
        return false;
    *info = h.info;
    return true;
}

// Creates the image in the format ParseHeader chose, then fills level 0 top row first, whichever
// way the file orders its rows.
bool ReadBmp(const uint8_t* data, size_t size, CImage* image)
{
    t_bmp_header h;
    if (!ParseHeader(data, size, &h))
        return false;
    uint32_t w = h.info.width, height = h.info.height;
    if (!image->Create(w, height, h.info.format))
        return false;
    t_image_level& level = image->Level(0, 0);
    if (h.compression == BI_RLE8 || h.compression == BI_RLE4) {
        std::vector<uint8_t> indices;
        if (!DecodeRunLength(h, data, size, &indices))
            return false;
        // Flipping needs no condition here, since ParseHeader rejects top-down run-length files.
        for (uint32_t y = 0; y < height; ++y)
            StoreIndices(h, indices.data() + size_t(height - 1 - y) * w, w, level.data.data() + level.pitch * y);
        return true;
    }
    // Scratch for one row of unpacked indices, needed only for palette images and reused for each
    // row.
    std::vector<uint8_t> indices(h.bits <= 8 ? w : 0);
    for (uint32_t y = 0; y < height; ++y) {
        // In a bottom-up file of 10 rows, image row 0 comes from file row 9.
        const uint8_t* src = data + h.pixel_offset + h.stride * (h.top_down ? y : height - 1 - y);
        uint8_t* dst = level.data.data() + level.pitch * y;
        if (h.bits > 8) {
            // The image has the file's own texel format, so the row is copied without conversion.
            std::memcpy(dst, src, level.pitch);
            continue;
        }
        uint32_t per_byte = 8 / h.bits, mask = (1u << h.bits) - 1;
        uint8_t* row = indices.data();
        // The leftmost texel sits in the highest bits. At 4 bits, x = 1 reads byte 0 with shift 0,
        // the low half.
        for (uint32_t x = 0; x < w; ++x)
            row[x] = uint8_t((src[x / per_byte] >> ((per_byte - 1 - x % per_byte) * h.bits)) & mask);
        StoreIndices(h, row, w, dst);
    }
    return true;
}

// The formats WriteBmp can describe to a reader: by bit depth alone, by channel masks, or for L8
// by a grey palette.
bool BmpCanStore(ImageFormat format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_L8:
        return true;
    default:
        return false;
    }
}

// Stores level 0 of the first face only. An empty image or a format that cannot be stored returns
// false before out is touched; otherwise its old content is replaced.
bool WriteBmp(const CImage& image, std::vector<uint8_t>* out)
{
    if (image.IsEmpty() || !BmpCanStore(image.GetFormat()))
        return false;
    const t_image_format_info* info = GetImageFormatInfo(image.GetFormat());
    const t_image_level& level = image.Level(0, 0);
    // These formats are what an uncompressed file of their bit depth means by default. The others
    // need the longer header, which has fields for the masks.
    bool plain = image.GetFormat() == D3DFMT_R8G8B8 || image.GetFormat() == D3DFMT_X8R8G8B8 ||
                 image.GetFormat() == D3DFMT_X1R5G5B5 || image.GetFormat() == D3DFMT_L8;
    uint32_t header_size = plain ? BMP_INFO_HEADER : BMP_V4_HEADER;
    uint32_t palette_bytes = image.GetFormat() == D3DFMT_L8 ? 256 * 4 : 0;
    size_t stride = ((size_t(level.width) * ImageTexelBits(image.GetFormat()) + 31) / 32) * 4;
    uint32_t offset = BMP_FILE_HEADER + header_size + palette_bytes;
    out->clear();
    PutU16(out, 0x4D42);
    PutU32(out, uint32_t(offset + stride * level.height));
    PutU32(out, 0);
    PutU32(out, offset);
    PutU32(out, header_size);
    PutU32(out, level.width);
    // A positive height declares the bottom row first, so it has to agree with the row loop at the
    // end.
    PutU32(out, level.height);
    PutU16(out, 1);
    PutU16(out, ImageTexelBits(image.GetFormat()));
    PutU32(out, plain ? BI_RGB : BI_BITFIELDS);
    PutU32(out, uint32_t(stride * level.height));
    PutU32(out, 2835);  // 72 dots per inch
    PutU32(out, 2835);
    PutU32(out, palette_bytes ? 256 : 0);
    PutU32(out, 0);
    if (!plain) {
        PutU32(out, info->r_mask);
        PutU32(out, info->g_mask);
        PutU32(out, info->b_mask);
        PutU32(out, info->a_mask);
        PutU32(out, 0x73524742);  // 'sRGB'
        // Twelve zero words complete the 108 bytes: 40 of basic header, 16 of masks, 4 of colour
        // space and 48 here.
        for (int i = 0; i < 12; ++i)
            PutU32(out, 0);  // end points and gamma
    }
    // Writes the ramp that IsGreyPalette recognises, so an L8 image reads back as L8. Without a
    // palette the loop does not run.
    for (uint32_t i = 0; i < palette_bytes / 4; ++i)
        PutU32(out, i * 0x010101);
    // Starts zeroed and as long as a padded row; the copies overwrite only the first level.pitch
    // bytes, so padding after them stays zero.
    std::vector<uint8_t> row(stride, 0);
    for (uint32_t y = level.height; y-- > 0;) {
        std::memcpy(row.data(), level.data.data() + level.pitch * y, level.pitch);
        PutBytes(out, row.data(), row.size());
    }
    return true;
}
