// TGA files: an 18-byte header, an identification field, an optional colour
// map, then the texels, raw or run-length encoded, in the origin corner the
// descriptor names.
#include <algorithm>
#include <cstring>

#include "foundation/kernel/debug_output.h"
#include "platform/image/byte_io.h"
#include "platform/image/image_codecs.h"
#include "platform/image/image_file.h"

namespace {

// Run-length types are the plain ones plus 8, so type 10 is true colour, run-length encoded.
constexpr uint32_t TGA_COLOUR_MAPPED = 1, TGA_TRUE_COLOUR = 2, TGA_GREY = 3, TGA_RLE = 8;
constexpr uint32_t TGA_RIGHT_TO_LEFT = 0x10, TGA_TOP_DOWN = 0x20;

struct t_tga_header {
    t_image_info info;
    uint32_t kind = 0;  // image type without the run-length bit
    bool rle = false;
    uint32_t bytes_per_index = 0;  // bytes of one stored texel or colour index
    uint32_t descriptor = 0;
    uint32_t palette[256] = {};  // colour map as texels of the output format
    uint32_t palette_size = 0;
    size_t pixel_offset = 0;
};

bool Fail(const char* reason)
{
    DebugPrintf("image: TGA \"%s\": %s\n", CImageFileName::Current(), reason);
    return false;
}

// A stored 15/16, 24 or 32-bit colour as an A8R8G8B8 word.
uint32_t ColourWord(const uint8_t* p, uint32_t bits)
{
    // Colours of 15 and 16 bits are little-endian words. Each five-bit channel repeats its top
    // bits below itself, so 31 becomes 255 and 16 becomes 132. Bit 15 becomes the alpha, which
    // ParseHeader overrides for maps without alpha.
    if (bits <= 16) {
        uint32_t v = uint32_t(p[0] | p[1] << 8);
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return (v & 0x8000 ? 0xFF000000u : 0) | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
    uint32_t a = bits == 32 ? p[3] : 0xFF;
    return a << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Checks sizes, depths and data length before ReadTga allocates anything. The header is filled in
// step by step, so its contents count only when this returns true.
bool ParseHeader(const uint8_t* data, size_t size, t_tga_header* h)
{
    CByteReader in(data, size);
    uint32_t id_length = in.U8();
    uint32_t map_type = in.U8();
    uint32_t type = in.U8();
    uint32_t map_first = in.U16();
    uint32_t map_length = in.U16();
    uint32_t map_bits = in.U8();
    // The two origin words are read past; the orientation comes from the descriptor alone.
    in.U16();
    in.U16();
    uint32_t width = in.U16();
    uint32_t height = in.U16();
    uint32_t bits = in.U8();
    uint32_t descriptor = in.U8();
    if (!in.Ok())
        return Fail("header truncated");
    h->kind = type & ~TGA_RLE;
    h->rle = (type & TGA_RLE) != 0;
    // Leaves types 1, 2, 3 and 9, 10, 11; the test of kind rejects 0 and 8.
    if (type & ~(TGA_RLE | 3) || h->kind == 0 || map_type > 1)
        return Fail("unknown image type");
    if (width == 0 || height == 0 || width > IMAGE_MAX_DIMENSION || height > IMAGE_MAX_DIMENSION)
        return Fail("unusable image size");
    in.Skip(id_length);
    uint32_t alpha_bits = descriptor & 15;
    ImageFormat format = D3DFMT_UNKNOWN;
    if (h->kind == TGA_COLOUR_MAPPED) {
        // The sum keeps the writes below inside palette[256]. A map with first entry 16 and length
        // 16 fills entries 16 to 31 and sets palette_size to 32; entries 0 to 15 stay 0.
        if (map_type != 1 || bits != 8 || map_length == 0 || map_first + map_length > 256)
            return Fail("unsupported colour map");
        if (map_bits != 15 && map_bits != 16 && map_bits != 24 && map_bits != 32)
            return Fail("unsupported colour-map entry size");
        uint32_t entry = (map_bits + 7) / 8;
        // A 32-bit map keeps its alpha whatever the descriptor says, a 16-bit one only when the
        // descriptor counts alpha bits; the others are made opaque.
        bool alpha = map_bits == 32 || (map_bits == 16 && alpha_bits);
        for (uint32_t i = 0; i < map_length; ++i) {
            const uint8_t* p = in.Take(entry);
            if (!p)
                return Fail("colour map truncated");
            uint32_t c = ColourWord(p, map_bits);
            h->palette[map_first + i] = alpha ? c : c | 0xFF000000u;
        }
        h->palette_size = map_first + map_length;
        format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    } else {
        // A colour map in a file that does not use one is skipped.
        if (map_type == 1)
            in.Skip(size_t(map_length) * ((map_bits + 7) / 8));
        if (h->kind == TGA_GREY) {
            if (bits == 8)
                format = D3DFMT_L8;
            else if (bits == 16)
                format = D3DFMT_A8L8;
        } else if (bits == 15 || bits == 16) {
            format = alpha_bits ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        } else if (bits == 24) {
            format = D3DFMT_R8G8B8;
        } else if (bits == 32) {
            format = alpha_bits ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        }
        if (format == D3DFMT_UNKNOWN)
            return Fail("unsupported bit depth");
    }
    if (!in.Ok())
        return Fail("file truncated before the texels");
    h->bytes_per_index = (bits + 7) / 8;
    size_t texels = size_t(width) * height;
    size_t remaining = in.Remaining();
    // Raw texels must all be present; a run packet of 1 + n bytes covers at
    // most 128 texels, which bounds what a run-length file can claim.
    if (!h->rle && texels * h->bytes_per_index > remaining)
        return Fail("texels run past the end of the file");
    // At best two bytes give 128 texels, or 64 per byte, so a 512 x 512 image needs at least 4096
    // bytes. A tiny file therefore cannot make ReadTga allocate a huge image.
    if (h->rle && texels > remaining * 64)
        return Fail("run-length data too short for the image size");
    h->descriptor = descriptor;
    // ReadTga seeks a new reader to this offset, so it must be given the same data.
    h->pixel_offset = in.Position();
    h->info.width = width;
    h->info.height = height;
    h->info.format = format;
    h->info.file_type = EImageFileType::TGA;
    return true;
}

// Expands stored texels (or colour indices) into texels of the output format.
void StoreTexels(const t_tga_header& h, const uint8_t* src, size_t count, bool repeat, uint8_t* dst,
                 uint32_t out_bytes)
{
    // Indices widen from one byte to four here: both formats ParseHeader picks for colour maps are
    // 32-bit, so out_bytes is not used. An index past the map gives opaque black.
    if (h.kind == TGA_COLOUR_MAPPED) {
        for (size_t k = 0; k < count; ++k) {
            uint8_t index = repeat ? src[0] : src[k];
            uint32_t c = index < h.palette_size ? h.palette[index] : 0xFF000000u;
            std::memcpy(dst + k * 4, &c, 4);
        }
    } else if (!repeat) {
        // For the other kinds a stored texel has the size and layout of the output texel, so a raw
        // run is a single copy.
        std::memcpy(dst, src, count * out_bytes);
    } else {
        for (size_t k = 0; k < count; ++k)
            std::memcpy(dst + k * out_bytes, src, out_bytes);
    }
}

// Turns rows stored bottom-up or right-to-left into top-down, left-to-right.
void Orient(t_image_level* level, uint32_t texel_bytes, bool top_down, bool right_to_left)
{
    // One spare row serves all the swaps. With 5 rows, 0 and 4 change places, then 1 and 3, and
    // the middle row stays.
    std::vector<uint8_t> swap(level->pitch);
    if (!top_down) {
        for (uint32_t y = 0; y < level->height / 2; ++y) {
            uint8_t* a = level->data.data() + level->pitch * y;
            uint8_t* b = level->data.data() + level->pitch * (level->height - 1 - y);
            std::memcpy(swap.data(), a, level->pitch);
            std::memcpy(a, b, level->pitch);
            std::memcpy(b, swap.data(), level->pitch);
        }
    }
    if (right_to_left) {
        // Four bytes hold the largest texel ParseHeader lets through.
        uint8_t texel[4];
        for (uint32_t y = 0; y < level->height; ++y) {
            uint8_t* row = level->data.data() + level->pitch * y;
            for (uint32_t x = 0; x < level->width / 2; ++x) {
                uint8_t* a = row + size_t(x) * texel_bytes;
                uint8_t* b = row + size_t(level->width - 1 - x) * texel_bytes;
                std::memcpy(texel, a, texel_bytes);
                std::memcpy(a, b, texel_bytes);
                std::memcpy(b, texel, texel_bytes);
            }
        }
    }
}

}  // namespace

bool ReadTgaInfo(const uint8_t* data, size_t size, t_image_info* info)
{
    t_tga_header h;
    if (!ParseHeader(data, size, &h))
        return false;
    *info = h.info;
    return true;
}

bool ReadTga(const uint8_t* data, size_t size, CImage* image)
{
    t_tga_header h;
    if (!ParseHeader(data, size, &h))
        return false;
    if (!image->Create(h.info.width, h.info.height, h.info.format))
        return false;
    t_image_level& level = image->Level(0, 0);
    uint32_t out_bytes = ImageTexelBits(h.info.format) / 8;
    uint32_t in_bytes = h.bytes_per_index;
    size_t count = size_t(h.info.width) * h.info.height;
    // The level is tightly packed: texels go into it in stored order.
    uint8_t* out = level.data.data();
    CByteReader in(data, size);
    in.Seek(h.pixel_offset);
    size_t i = 0;
    // A raw file takes one pass, with the whole image as a single run. In run-length data 0x83
    // repeats the one texel after it 4 times, and 0x03 is followed by 4 separate texels. Packets
    // may cross row ends, and the last is cut to the texels left so that the output stays inside
    // the level.
    while (i < count) {
        size_t run = count - i;
        bool repeat = false;
        if (h.rle) {
            uint32_t packet = in.U8();
            run = std::min<size_t>((packet & 0x7F) + 1, count - i);
            repeat = (packet & 0x80) != 0;
        }
        const uint8_t* src = in.Take(repeat ? in_bytes : run * in_bytes);
        if (!src)
            return Fail("run-length data truncated");
        StoreTexels(h, src, run, repeat, out + i * out_bytes, out_bytes);
        i += run;
    }
    // Done once all texels are in place, since the runs fill the level in stored order. A clear
    // top-down bit means the file starts with the bottom row.
    Orient(&level, out_bytes, (h.descriptor & TGA_TOP_DOWN) != 0, (h.descriptor & TGA_RIGHT_TO_LEFT) != 0);
    return true;
}

// These are the formats ParseHeader can give, so a file from WriteTga reads back in the format it
// was written from.
bool TgaCanStore(ImageFormat format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
        return true;
    default:
        return false;
    }
}

bool WriteTga(const CImage& image, std::vector<uint8_t>* out)
{
    if (image.IsEmpty() || !TgaCanStore(image.GetFormat()))
        return false;
    const t_image_format_info* info = GetImageFormatInfo(image.GetFormat());
    const t_image_level& level = image.Level(0, 0);
    // The count tells apart formats of equal depth when the file is read: A8R8G8B8 writes 8 and
    // X8R8G8B8 writes 0, though both store 32 bits.
    uint32_t alpha_bits = info->a_mask == 0xFF000000u || info->a_mask == 0xFF00 ? 8 : (info->a_mask ? 1 : 0);
    out->clear();
    // The header's 18 bytes must keep the order in which ParseHeader reads them; the
    // identification and colour-map fields are zero because neither follows.
    PutU8(out, 0);
    PutU8(out, 0);
    PutU8(out, info->luminance ? TGA_GREY : TGA_TRUE_COLOUR);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU8(out, 0);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, level.width);
    PutU16(out, level.height);
    PutU8(out, ImageTexelBits(image.GetFormat()));
    PutU8(out, TGA_TOP_DOWN | alpha_bits);
    PutBytes(out, level.data.data(), level.data.size());
    return true;
}
