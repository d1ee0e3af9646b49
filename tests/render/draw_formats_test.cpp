// What the draw part of the device computes without a GPU: engine vertex
// formats and their Direct3D codes, vertex declarations, buffer lock ranges,
// the TGA dump rows and the JPEG writer.
#include "foundation/fs_fixture.h"
#include "platform/image/image_codecs.h"
#include "render/capture/jpeg_writer.h"
#include "render/capture/tga_dump.h"
#include "render/dx8/buffer_lock.h"
#include "render/rend_device.h"
#include "render/vertex/fvf_vertex.h"
#include "render/vertex/vertex_array.h"
#include "render/vertex/vertex_decl.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Each format goes through three paths that must agree: the size, the offset of one element and
// the table of all offsets. An offset of -1 means the format lacks the element, and callers have
// to test for it because 0 is the valid offset of the position.
TEST(EngineVertexFormat, SizesOffsetsAndDirect3DCodes)
{
    // The third row: 12 bytes of position and 20 of weights put the normal at 32, and its 12 bytes
    // end the vertex at 44. The fourth row has two single weights, so UV0 starts at 12 + 8 = 20
    // and two sets of 8 bytes end at 36. The last row has UV1 without UV0: it still counts as one
    // texture set in the Direct3D code, but UV0 has no offset.
    const struct {
        uint32_t format;
        int size;
        uint32_t fvf;
        int normal, uv0;
    } cases[] = {
        {FVF_XYZ | FVF_NORMAL | FVF_UV0, 32, 0x112, 12, 24},  // 1034, the meshes' format
        {FVF_XYZ | FVF_UV0, 20, 0x102, -1, 12},               // 1032
        {FVF_XYZ | FVF_WEIGHTS | FVF_NORMAL, 44, 0x1E, 32, -1},
        {FVF_XYZ | FVF_WEIGHT1 | FVF_WEIGHT2 | FVF_UV0 | FVF_UV1, 36, 0x208, -1, 20},
        {FVF_XYZ | FVF_DIFFUSE | FVF_UV1, 24, 0x142, -1, -1},  // 2057, the particles' format
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.format);
        EXPECT_EQ(FVFGetVertexSize(c.format), c.size);
        EXPECT_EQ(CRendDevice::GetD3DVertexFormat(c.format), c.fvf);
        EXPECT_EQ(FVFGetElementOffset(c.format, FVF_NORMAL), c.normal);
        EXPECT_EQ(FVFGetElementOffset(c.format, FVF_UV0), c.uv0);
        EXPECT_EQ(FVFGetElementOffset(c.format, FVF_XYZ), 0);
        FVFOffsets offsets;
        FVFGetElementOffsets(c.format, &offsets);
        EXPECT_EQ(offsets.offset[FVFOffsets::NORMAL], c.normal);
        EXPECT_EQ(offsets.offset[FVFOffsets::UV0], c.uv0);
        EXPECT_EQ(offsets.offset[FVFOffsets::SPECULAR], -1);
    }
    // Plain numbers instead of the constants pin the engine's bit values: 0x8 + 0x2 + 0x400 is
    // 1034. Renumbered constants could still pass the table above but would fail here.
    EXPECT_EQ(CRendDevice::GetD3DVertexFormat(0x8 + 0x2 + 0x400), 0x112u);
    EXPECT_EQ(CRendDevice::GetD3DVertexFormat(0x8 + 0x20 + 0x40 + 0x400 + 0x800), 0x208u);
    // Direct3D keeps two bits per texture set from bit 16 on. One float is coded as 3, which for
    // set 1 gives 3 << 18 = 0xC0000; two floats are coded as 0 and add nothing.
    EXPECT_EQ(CRendDevice::GetTexCoordSizeBits(1, 1), 0xC0000u);
    EXPECT_EQ(CRendDevice::GetTexCoordSizeBits(0, 2), 0u);

    float vertices[2][8] = {};
    // Float 6 of the second vertex lies at byte 32 + 6 * 4 = 56, which is one vertex size plus the
    // UV0 offset of 24.
    vertices[1][6] = 0.25f;
    const t_vertex_array view(vertices, 2, FVF_XYZ | FVF_NORMAL | FVF_UV0);
    EXPECT_EQ(view.vertex_size, 32);
    EXPECT_EQ(*static_cast<float*>(view.Element(1, FVFOffsets::UV0)), 0.25f);
    // An element the format lacks gives a null pointer, so it must be checked before it is read.
    EXPECT_EQ(view.Element(0, FVFOffsets::DIFFUSE), nullptr);
}

TEST(VertexDeclarations, ElementListsTranslateTheirCodesAndRunTheOffsetOnAcrossStreams)
{
    const t_decl_input inputs[] = {
        {0, D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3},
        {1, D3DDECLUSAGE_COLOR, D3DDECLTYPE_D3DCOLOR},
        {1, 99, 42},  // unknown usage and type
        {1, D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT2},
    };
    // The offset is one running sum that does not restart when the stream changes: 12 after the
    // position, 16 after the colour. The unknown type adds nothing, so the texture coordinates
    // also start at 16.
    const std::vector<D3DVERTEXELEMENT9> elements = BuildDeclarationElements(inputs, 4);
    // Four inputs and the end marker, whose stream is 0xFF.
    ASSERT_EQ(elements.size(), 5u);
    const int offsets[4] = {0, 12, 16, 16};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(elements[size_t(i)].Offset, offsets[i]) << i;
        EXPECT_EQ(elements[size_t(i)].UsageIndex, 0) << i;
    }
    EXPECT_EQ(elements[1].Stream, 1);
    // An unknown usage or type does not drop the element; it stays in its place with a marker
    // value, so the indices of the elements match those of the inputs.
    EXPECT_EQ(elements[2].Usage, 255);
    EXPECT_EQ(elements[2].Type, D3DDECLTYPE_UNUSED);
    EXPECT_EQ(elements[4].Stream, 0xFF);
}

TEST(VertexDeclarations, AFormatNumbersTheIndicesOfEachUsage)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    ASSERT_TRUE(BuildFormatDeclaration(FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_SPECULAR | FVF_UV0 | FVF_UV2,
                                       &elements));
    // Indices count the elements present, not the bit numbers: UV2 is the second texture set here
    // and gets index 1. Diffuse and specular share the colour usage and differ only in their
    // index.
    const struct {
        BYTE usage, index, type;
        WORD offset;
    } expected[] = {
        {D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0}, {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 12},
        {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 24}, {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 28},
        {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT2, 32}, {D3DDECLUSAGE_TEXCOORD, 1, D3DDECLTYPE_FLOAT2, 40},
    };
    ASSERT_EQ(elements.size(), 7u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].Usage, expected[i].usage);
        EXPECT_EQ(elements[i].UsageIndex, expected[i].index);
        EXPECT_EQ(elements[i].Type, expected[i].type);
        EXPECT_EQ(elements[i].Offset, expected[i].offset);
    }
    // A format bit with no element to stand for it fails the whole build.
    EXPECT_FALSE(BuildFormatDeclaration(FVF_XYZ | FVF_RESERVED20, &elements));
}

TEST(BufferLocks, RangesAndTheFlagsOnlyDynamicBuffersTake)
{
    // Both ends of a range are included: elements 10 to 19 of 32 bytes start at 10 * 32 = 320 and
    // cover 10 * 32 = 320 bytes. A first element of -1 gives offset 0 and size 0, which Direct3D
    // takes as the whole buffer. In the last row the byte offset does not fit 32 bits and must be
    // refused, not wrapped.
    const struct {
        int first, last, size;
        DWORD usage;
        int read_only, discard, no_overwrite;
        bool ok;
        UINT offset, bytes;
        DWORD flags;
    } cases[] = {
        {10, 19, 32, 0, 0, 0, 0, true, 320, 320, 0},
        {10, 19, 32, 0, 0, 1, 1, true, 320, 320, 0},  // discard and no-overwrite dropped
        {0, 3, 2, D3DUSAGE_DYNAMIC, 0, 1, 0, true, 0, 8, D3DLOCK_DISCARD},
        {4, 4, 4, D3DUSAGE_DYNAMIC, 1, 0, 1, true, 16, 4, D3DLOCK_READONLY | D3DLOCK_NOOVERWRITE},
        {-1, 7, 24, 0, 1, 0, 0, true, 0, 0, D3DLOCK_READONLY},  // the whole buffer
        {5, 4, 24, 0, 0, 0, 0, false, 0, 0, 0},                 // no element
        {INT_MAX - 1, INT_MAX - 1, 64, 0, 0, 0, 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        t_buffer_lock lock;
        ASSERT_EQ(BufferLockFor(c.first, c.last, c.size, c.usage, c.read_only, c.discard, c.no_overwrite, &lock), c.ok);
        // After a refusal the test expects nothing of the lock's fields.
        if (!c.ok)
            continue;
        EXPECT_EQ(lock.offset, c.offset);
        EXPECT_EQ(lock.bytes, c.bytes);
        EXPECT_EQ(lock.flags, c.flags);
    }
}

// The dump of a 16-bit depth buffer writes each pixel's two bytes and a zero, and reads nothing
// beyond the pixels it was given.
TEST(TgaDump, PixelsSmallerThanThreeBytesArePaddedNotOverread)
{
    fixture::TempDir dir;
    const std::string path = dir / "depth16.tga";
    // The vector holds no spare byte, so reading three bytes for the last pixel would run past its
    // end.
    std::vector<uint8_t> pixels = {0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42};  // 2 x 2, exactly
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    uint8_t header[18];
    TgaDumpHeader(header, 2, 2);
    ASSERT_EQ(std::fwrite(header, 1, 18, file), 18u);
    // The pitch of 4 is two pixels of two bytes; each row grows to 6 bytes in the file.
    ASSERT_TRUE(WriteTgaDumpRows(file, pixels.data(), 4, 2, 2, 2));
    // Closing flushes the buffered bytes, so it must come before the file is read back.
    std::fclose(file);
    const std::string bytes = fixture::ReadHostFile(path);
    ASSERT_EQ(bytes.size(), 18u + 12u);
    const std::string rows = bytes.substr(18);
    // The length is passed because the padding zeros would otherwise end the string early.
    EXPECT_EQ(rows, std::string("\x11\x12\0\x21\x22\0\x31\x32\0\x41\x42\0", 12));
}

TEST(JpegWriter, BlueGreenRedPixelsBecomeRedGreenBlue)
{
    fixture::TempDir dir;
    const std::string path = dir / "pixels.jpg";
    std::vector<uint8_t> pixels;
    // One flat colour keeps the lossy compression from shifting the values much.
    for (int i = 0; i < 16 * 16; ++i)
        pixels.insert(pixels.end(), {0x10, 0x20, 0x30, 0xFF});
    ASSERT_EQ(SaveJPEGFile(nullptr, path.c_str(), pixels.data(), 16, 16, 4, 16 * 4, -1), 1);
    const std::string bytes = fixture::ReadHostFile(path);
    CImage image;
    ASSERT_TRUE(ReadJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image));
    ASSERT_EQ(image.GetWidth(), 16u);
    // Byte 4 * (8 * 16 + 8) = 544 is the texel at column 8, row 8, in the middle of the image.
    const uint8_t* texel = image.Level(0, 0).data.data() + 4 * (8 * 16 + 8);  // X8R8G8B8: blue first
    // Red and blue differ by 0x20, so swapped channels fall far outside the tolerance of 2.
    EXPECT_NEAR(texel[2], 0x30, 2);
    EXPECT_NEAR(texel[1], 0x20, 2);
    EXPECT_NEAR(texel[0], 0x10, 2);
}

TEST(JpegWriter, ImpossibleSizesAndUnwritableFilesAnswerZero)
{
    fixture::TempDir dir;
    // A single pixel backs every call below, so bad sizes have to be refused before any pixel is
    // read.
    const uint8_t pixel[4] = {};
    EXPECT_EQ(SaveJPEGFile(nullptr, (dir / "zero.jpg").c_str(), pixel, 0, 16, 4, 64, 75), 0);
    EXPECT_EQ(SaveJPEGFile(nullptr, (dir / "huge.jpg").c_str(), pixel, INT_MAX, INT_MAX, 4, 64, 75), 0);
    // The size is valid here; only the folder is missing, so the zero comes from opening the file.
    EXPECT_EQ(SaveJPEGFile(nullptr, (dir / "missing/folder.jpg").c_str(), pixel, 1, 1, 4, 4, 75), 0);
    // A refused size must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "zero.jpg"));
}

} // namespace
