// DDS files: the "DDS " magic, a 124-byte header with its pixel-format
// record, then every face's mip chain, top level first.
#include <cstring>

#include "foundation/kernel/debug_output.h"
#include "platform/image/byte_io.h"
#include "platform/image/image_codecs.h"

namespace {

constexpr uint32_t DDS_MAGIC = MakeFourCC('D', 'D', 'S', ' ');
constexpr uint32_t DDS_HEADER_SIZE = 124;
constexpr uint32_t DDS_PIXELFORMAT_SIZE = 32;

constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                   DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                   DDPF_LUMINANCE = 0x20000, DDPF_BUMPDUDV = 0x80000;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALL_FACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;

// What ParseHeader passes to both readers. data_offset is the byte position of the first face's
// top level, 128 when the 4-byte magic and the 124-byte header have been read.
struct t_dds_header {
    t_image_info info;
    size_t data_offset = 0;
};

// Picks the table entry a pixel-format record describes, or D3DFMT_UNKNOWN. The order of the tests
// matters: a FourCC overrides the masks, and the special mask layouts are tried before plain
// colour.
ImageFormat FormatFromPixelFormat(uint32_t flags, uint32_t fourcc, uint32_t bits, uint32_t r, uint32_t g,
                                  uint32_t b, uint32_t a)
{
    if (flags & DDPF_FOURCC) {
        // Either a block format or a Direct3D format code stored as FourCC.
        const t_image_format_info* info = GetImageFormatInfo(ImageFormat(fourcc));
        return info ? info->format : D3DFMT_UNKNOWN;
    }
    // A mask without either alpha flag is ignored, so a file with unused bits in a fourth mask
    // still matches a format that has no alpha.
    if (!(flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)))
        a = 0;
    if (flags & DDPF_BUMPDUDV)
        return FindImageFormatByMasks(bits, r, g, 0, 0, false, true);
    if (flags & DDPF_LUMINANCE)
        return FindImageFormatByMasks(bits, r, 0, 0, a, true, false);
    // Alpha alone counts only when the RGB flag is clear; with both set, the colour masks must
    // take part in the match below.
    if (flags & DDPF_ALPHA && !(flags & DDPF_RGB))
        return FindImageFormatByMasks(bits, 0, 0, 0, a, false, false);
    return FindImageFormatByMasks(bits, r, g, b, a, false, false);
}

// Reads and checks the whole header, and fills h only after the last check, so a refused file
// leaves it as it was. ReadDds relies on what is proved here: at least one level, one or six
// faces, and enough bytes for all of them.
bool ParseHeader(const uint8_t* data, size_t size, t_dds_header* h)
{
    CByteReader in(data, size);
    if (in.U32() != DDS_MAGIC || !in.Ok()) {
        DebugPrintf("image: DDS: missing \"DDS \" magic\n");
        return false;
    }
    uint32_t header_size = in.U32();
    uint32_t flags = in.U32();
    uint32_t height = in.U32();
    uint32_t width = in.U32();
    in.U32();  // pitch or linear size: recomputed from the format
    in.U32();  // depth
    uint32_t mip_count = in.U32();
    in.Skip(11 * 4);
    uint32_t pf_size = in.U32();
    uint32_t pf_flags = in.U32();
    uint32_t fourcc = in.U32();
    uint32_t bits = in.U32();
    uint32_t r = in.U32(), g = in.U32(), b = in.U32(), a = in.U32();
    in.U32();  // caps
    uint32_t caps2 = in.U32();
    in.Skip(3 * 4);
    // One test covers all the reads above, so it has to come before any of the values is used.
    if (!in.Ok()) {
        DebugPrintf("image: DDS: header truncated (%zu bytes)\n", size);
        return false;
    }
    if (header_size != DDS_HEADER_SIZE || pf_size != DDS_PIXELFORMAT_SIZE) {
        DebugPrintf("image: DDS: bad header size %u or pixel-format size %u\n", header_size, pf_size);
        return false;
    }
    if (width == 0 || height == 0 || width > IMAGE_MAX_DIMENSION || height > IMAGE_MAX_DIMENSION) {
        DebugPrintf("image: DDS: unusable size %u x %u\n", width, height);
        return false;
    }
    if (caps2 & DDSCAPS2_VOLUME) {
        DebugPrintf("image: DDS: volume textures are not supported\n");
        return false;
    }
    ImageFormat format = FormatFromPixelFormat(pf_flags, fourcc, bits, r, g, b, a);
    if (format == D3DFMT_UNKNOWN) {
        DebugPrintf("image: DDS: unsupported pixel format (flags 0x%X, FourCC 0x%08X, %u bits)\n", pf_flags,
                    fourcc, bits);
        return false;
    }
    uint32_t faces = 1;
    if (caps2 & DDSCAPS2_CUBEMAP) {
        // The texel walk assumes six equal chains in a row, so a partial cube map would shift
        // every face after the gap.
        if ((caps2 & DDSCAPS2_ALL_FACES) != DDSCAPS2_ALL_FACES) {
            DebugPrintf("image: DDS: cube map without all six faces\n");
            return false;
        }
        if (width != height) {
            DebugPrintf("image: DDS: cube map faces are not square (%u x %u)\n", width, height);
            return false;
        }
        faces = 6;
    }
    // The count is believed only when its flag is set, and a count of zero means one level. levels
    // is therefore at least 1, which keeps info.levels - 1 in ReadDds from wrapping.
    uint32_t levels = (flags & DDSD_MIPMAPCOUNT) && mip_count ? mip_count : 1;
    uint32_t full = FullMipChainLength(width, height);
    // A 256 x 64 image has 9 levels down to 1 x 1, so a count of 10 is refused.
    if (levels > full) {
        DebugPrintf("image: DDS: %u mip levels for a %u x %u image\n", levels, width, height);
        return false;
    }
    // Every level of every face must be inside the file.
    size_t need = 0;
    // Adds up one face's chain. An 8 x 8 DXT1 image with 4 levels needs 32 + 8 + 8 + 8 = 56 bytes,
    // since small levels still fill a block; as a cube map it needs 336.
    for (uint32_t l = 0; l < levels; ++l) {
        size_t pitch = 0, bytes = 0;
        ImageSurfaceSize(format, MipDimension(width, l), MipDimension(height, l), &pitch, &bytes);
        need += bytes;
    }
    need *= faces;
    // Extra bytes after the texels are accepted. ReadDds copies without bounds tests of its own
    // because of this check.
    if (need > in.Remaining()) {
        DebugPrintf("image: DDS: file holds %zu bytes of texels, the header needs %zu\n", in.Remaining(), need);
        return false;
    }
    h->info.width = width;
    h->info.height = height;
    h->info.levels = levels;
    h->info.faces = faces;
    h->info.format = format;
    h->info.file_type = EImageFileType::DDS;
    h->data_offset = in.Position();
    return true;
}

// Writes the 32-byte record that FormatFromPixelFormat reads back. The format must be in the
// format table, since its entry is used without a null test.
void PutPixelFormat(ImageFormat format, std::vector<uint8_t>* out)
{
    const t_image_format_info* info = GetImageFormatInfo(format);
    uint32_t flags;
    if (IsBlockFormat(format))
        flags = DDPF_FOURCC;
    else if (info->signed_uv)
        flags = DDPF_BUMPDUDV;
    else if (info->luminance)
        flags = DDPF_LUMINANCE;
    else if (!info->r_mask && !info->g_mask && !info->b_mask)
        flags = DDPF_ALPHA;
    else
        flags = DDPF_RGB;
    // Without this flag the reader would zero the alpha mask and match another format. A8R8G8B8
    // gets 0x40 | 0x1 = 0x41, while an alpha-only format keeps just DDPF_ALPHA.
    if (info->a_mask && !(flags & DDPF_ALPHA))
        flags |= DDPF_ALPHAPIXELS;
    PutU32(out, DDS_PIXELFORMAT_SIZE);
    PutU32(out, flags);
    PutU32(out, IsBlockFormat(format) ? uint32_t(format) : 0);
    PutU32(out, ImageTexelBits(format));
    PutU32(out, info->r_mask);
    PutU32(out, info->g_mask);
    PutU32(out, info->b_mask);
    PutU32(out, info->a_mask);
}

}  // namespace

// Applies the same checks as ReadDds, including the texel length, so a file cut short fails here
// too. info is written only on success.
bool ReadDdsInfo(const uint8_t* data, size_t size, t_image_info* info)
{
    t_dds_header h;
    if (!ParseHeader(data, size, &h))
        return false;
    *info = h.info;
    return true;
}

bool ReadDds(const uint8_t* data, size_t size, uint32_t skip_levels, CImage* image)
{
    t_dds_header h;
    if (!ParseHeader(data, size, &h))
        return false;
    const t_image_info& info = h.info;
    // Keeps at least the smallest stored level: with 5 levels, a request to skip 9 becomes 4 and
    // leaves one.
    uint32_t skip = skip_levels < info.levels ? skip_levels : info.levels - 1;
    // The image takes the size of the first level kept, so 256 x 256 with skip 2 becomes 64 x 64.
    // The levels start without texels because the loop below assigns each of them.
    if (!image->CreateUnfilled(MipDimension(info.width, skip), MipDimension(info.height, skip), info.format,
                               info.levels - skip, info.faces))
        return false;
    size_t offset = h.data_offset;
    for (uint32_t f = 0; f < info.faces; ++f) {
        // Runs over the skipped levels as well: each face stores its full chain, so offset must
        // pass their bytes to reach the next level or face.
        for (uint32_t l = 0; l < info.levels; ++l) {
            size_t pitch = 0, bytes = 0;
            ImageSurfaceSize(info.format, MipDimension(info.width, l), MipDimension(info.height, l), &pitch, &bytes);
            if (l >= skip) {
                image->Level(f, l - skip).data.assign(data + offset, data + offset + bytes);
            }
            offset += bytes;
        }
    }
    return true;
}

// Produces the layout ParseHeader expects. An empty image fails before out is cleared, so the
// caller's bytes survive that case.
bool WriteDds(const CImage& image, std::vector<uint8_t>* out)
{
    if (image.IsEmpty())
        return false;
    bool blocks = IsBlockFormat(image.GetFormat());
    const t_image_level& top = image.Level(0, 0);
    bool mips = image.GetLevelCount() > 1;
    bool cube = image.GetFaceCount() == 6;
    out->clear();
    PutU32(out, DDS_MAGIC);
    PutU32(out, DDS_HEADER_SIZE);
    PutU32(out, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | (mips ? DDSD_MIPMAPCOUNT : 0) |
                    (blocks ? DDSD_LINEARSIZE : DDSD_PITCH));
    PutU32(out, image.GetHeight());
    PutU32(out, image.GetWidth());
    // Block formats store the byte size of the whole top level here, the others the bytes of one
    // row, in step with the flag chosen above.
    PutU32(out, uint32_t(blocks ? top.data.size() : top.pitch));
    PutU32(out, 0);
    // A single level is written as 0 with the count flag left out, which ParseHeader reads back as
    // one level.
    PutU32(out, mips ? image.GetLevelCount() : 0);
    for (int i = 0; i < 11; ++i)
        PutU32(out, 0);
    PutPixelFormat(image.GetFormat(), out);
    PutU32(out, DDSCAPS_TEXTURE | (mips || cube ? DDSCAPS_COMPLEX : 0) | (mips ? DDSCAPS_MIPMAP : 0));
    PutU32(out, cube ? DDSCAPS2_CUBEMAP | DDSCAPS2_ALL_FACES : 0);
    for (int i = 0; i < 3; ++i)
        PutU32(out, 0);
    // Faces outside, levels inside: the order in which ReadDds walks the file.
    for (uint32_t f = 0; f < image.GetFaceCount(); ++f)
        for (uint32_t l = 0; l < image.GetLevelCount(); ++l)
            PutBytes(out, image.Level(f, l).data.data(), image.Level(f, l).data.size());
    return true;
}
