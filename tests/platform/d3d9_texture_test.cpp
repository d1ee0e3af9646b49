// Textures, locks, render-target textures, surface copies and format answers.
#include <cstring>
#include <string>

#include "d3d9_fixture.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/d3d9/d3d_format.h"

namespace {

// Checks the Direct3D 9 texture calls against a device from the test fixture, mostly by writing
// known texels and comparing what comes back. Data goes in through locks, surface writes, draws or
// copies, and returns as raw level bytes or as pixels read from a target or the back buffer. The
// probe coordinates sit on both sides of an expected edge where a size, scale or orientation
// matters, so an off-by-one or flipped copy shows. Several tests also pin when GL storage comes to
// exist, so a texture's first use must come after the check that it has none. Interface pointers
// are released by hand, and tests that switch targets put the back buffer back. Colours are
// 0xAARRGGBB.
constexpr D3DCOLOR kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;

// A DXT1 block of one R5G6B5 colour.
void FillDxt1(uint8_t* block, uint16_t color)
{
    // The first two bytes are the block's first colour, low byte first, so 0xF800 is stored as 00
    // F8. The second colour and all sixteen 2-bit indices are zero, and index 0 picks the first
    // colour, so the whole 4x4 block decodes to one colour.
    const uint8_t bytes[8] = {uint8_t(color), uint8_t(color >> 8), 0, 0, 0, 0, 0, 0};
    // Writes exactly 8 bytes, so the caller must have a whole block's room at the pointer.
    std::memcpy(block, bytes, sizeof bytes);
}

// Compares addresses, not contents: the lookup must return the very entry it was asked about. Two
// entries sharing a format would fail here, since one lookup can give back only one of them.
TEST(D3DFormatTable, EveryEntryIsFoundByItsFormatAndNothingElse)
{
    UINT count = 0;
    const t_d3d_format_info* table = D3DFormatTable(&count);
    // Without this an empty table would pass, as the loop below would have nothing to check.
    ASSERT_GT(count, 0u);
    for (UINT i = 0; i < count; ++i)
        EXPECT_EQ(D3DFormatInfo(table[i].format), &table[i]) << table[i].name;
    // Values that must miss, among them a FourCC that differs from the real DXT ones only in its
    // last digit.
    for (D3DFORMAT other : {D3DFMT_UNKNOWN, D3DFORMAT(255), D3DFORMAT(256), D3DFORMAT(MakeFourCC('D', 'X', 'T', '9'))})
        EXPECT_EQ(D3DFormatInfo(other), nullptr) << uint32_t(other);
}

TEST_P(D3D9Test, Dxt1TextureUploadsAndItsLevelsReadBack)
{
    // Levels 16x16, 8x8, 4x4: 4, 2 and 1 block per row of 8 bytes.
    IDirect3DTexture9* texture = nullptr;
    // The dynamic usage is what makes a default-pool texture lockable; without it LockRect is
    // refused, as the pitch test further down checks.
    ASSERT_EQ(m_device->CreateTexture(16, 16, 3, D3DUSAGE_DYNAMIC, D3DFMT_DXT1, D3DPOOL_DEFAULT, &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    // Pure red, green and blue in R5G6B5, one per level. Each block adds row * 4 + column to its
    // level's base, so column 3 of row 2 in level 0 holds 0xF800 + 11 = 0xF80B. A swapped block or
    // level then shows up as a wrong value.
    const uint16_t colors[3] = {0xF800, 0x07E0, 0x001F};
    for (UINT level = 0; level < 3; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
        const UINT blocks = 4 >> level;
        // For a compressed format the pitch spans a row of blocks, not of texels: 32, 16 and 8
        // bytes for the three levels.
        EXPECT_EQ(locked.Pitch, int32_t(blocks * 8));
        for (UINT row = 0; row < blocks; ++row)
            for (UINT column = 0; column < blocks; ++column)
                FillDxt1(static_cast<uint8_t*>(locked.pBits) + row * UINT(locked.Pitch) + column * 8,
                         uint16_t(colors[level] + row * 4 + column));
        ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
    }
    // Locking again reads the levels back from GL.
    for (UINT level = 0; level < 3; ++level) {
        D3DLOCKED_RECT locked;
        // Nothing is written under this lock, so whatever is compared below must have survived
        // from the first round of locks.
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const UINT blocks = 4 >> level;
        for (UINT row = 0; row < blocks; ++row)
            for (UINT column = 0; column < blocks; ++column) {
                uint8_t expected[8];
                FillDxt1(expected, uint16_t(colors[level] + row * 4 + column));
                // The compressed bytes are compared as they are, so a decode and recompress on the
                // way would be noticed even if the colours looked alike.
                EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(locked.pBits) + row * UINT(locked.Pitch) + column * 8,
                                      expected, 8),
                          0)
                    << "level " << level << " block " << column << ", " << row;
            }
        texture->UnlockRect(level);
    }
    // Must come before the pointer is reused for the managed texture below, or this reference
    // would be lost.
    texture->Release();

    // A managed red DXT1 texture decodes on a quad.
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // An 8x8 texture is 2x2 blocks. Block 3, for example, is row 1, column 1, which lies one pitch
    // plus 8 bytes into the level.
    for (UINT block = 0; block < 4; ++block)
        FillDxt1(static_cast<uint8_t*>(locked.pBits) + (block / 2) * UINT(locked.Pitch) + (block % 2) * 8, 0xF800);
    texture->UnlockRect(0);
    // The texture covers only a corner of the back buffer: (5, 5) lies inside it and (40, 40)
    // outside, where the clear colour must remain.
    const std::vector<uint32_t> pixels = DrawTexturedCorner(texture, kBlue);
    EXPECT_PIXEL(pixels, 5, 5, kRed);
    EXPECT_PIXEL(pixels, 40, 40, kBlue);
    texture->Release();
}

TEST_P(D3D9Test, ManagedTextureReachesGLWithItsPixelsAtItsFirstUse)
{
    // Until its first upload a managed texture lives in system memory only; GL then gets each
    // level with its pixels in one step, and later writes reach GL at once, as before.
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain, here 4x4, 2x2 and 1x1.
    ASSERT_EQ(m_device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_FALSE(texture->HasGLStorage());
    // Writes one colour to all levels through their surfaces. The texel counts are 16, 4 and 1 and
    // the pitches 16, 8 and 4 bytes. A failed ASSERT leaves only this lambda, not the test around
    // it.
    auto fill = [&](D3DCOLOR color) {
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(texture->GetSurfaceLevel(level, &surface), D3D_OK);
            const std::vector<D3DCOLOR> texels(16 >> (2 * level), color);
            EXPECT_TRUE(surface->WritePixels(nullptr, texels.data(), (4 >> level) * 4));
            surface->Release();
        }
    };
    fill(kRed);
    // Writing every level is not a use: the pixels must still be waiting in system memory.
    EXPECT_FALSE(texture->HasGLStorage());
    // Drawing is the first use, and so the step that creates the storage and uploads the red
    // levels.
    std::vector<uint32_t> pixels = DrawTexturedCorner(texture, kBlue);
    EXPECT_TRUE(texture->HasGLStorage());
    EXPECT_PIXEL(pixels, 5, 5, kRed);
    // The storage exists now, so this fill takes the other path. A stale red pixel after the next
    // draw would mean the write never got to GL.
    fill(kGreen);
    pixels = DrawTexturedCorner(texture, kBlue);
    EXPECT_PIXEL(pixels, 5, 5, kGreen);
    texture->Release();

    // A size GL cannot hold is refused at creation, although GL is not asked yet.
    EXPECT_EQ(m_device->CreateTexture(UINT(D3D9GLProbe().max_texture_size) + 1, 4, 1, 0, D3DFMT_A8R8G8B8,
                                      D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
}

TEST_P(D3D9Test, ManagedLevelsReadClearedUntilWrittenAndTakeWholePixels)
{
    // A new level reads as zeros; pixels taken whole reach GL as written ones do, before and after GL has
    // the texture's storage, and only a level's packed size is taken.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(surface->ReadPixels(&bytes));
    // 4 x 4 texels of 4 bytes make 64 bytes, and nothing has been written yet.
    EXPECT_EQ(bytes, std::vector<uint8_t>(64, 0));
    // One texel short of the level's 64 bytes, so it must be turned down.
    EXPECT_FALSE(surface->CanAdopt(60));
    // The passes differ in more than colour: the draw at the end of the red pass gives the texture
    // its GL storage, so the green pass adopts pixels into a texture GL already has.
    for (const D3DCOLOR color : {kRed, kGreen}) {
        SCOPED_TRACE(texture->HasGLStorage() ? "with GL storage" : "before GL storage");
        const std::vector<D3DCOLOR> texels(16, color);
        std::vector<uint8_t> pixels(reinterpret_cast<const uint8_t*>(texels.data()),
                                    reinterpret_cast<const uint8_t*>(texels.data()) + 64);
        // AdoptPixels gets a pointer to the vector and may change it, so the comparison needs a
        // copy made beforehand.
        const std::vector<uint8_t> given = pixels;
        ASSERT_TRUE(surface->CanAdopt(pixels.size()));
        EXPECT_TRUE(surface->AdoptPixels(&pixels));
        ASSERT_TRUE(surface->ReadPixels(&bytes));
        EXPECT_EQ(bytes, given);
        EXPECT_PIXEL(DrawTexturedCorner(texture, kBlue), 5, 5, color);
    }
    surface->Release();
    texture->Release();
}

TEST_P(D3D9Test, ManagedCompressedLevelsReadBackTheirBytesAfterGLHasThem)
{
    // Once GL has a managed DXT1 texture, its levels keep their bytes for locks and reads, whole and after a
    // one-block write; a dirty region without a write leaves GL's pixels as they were.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(16, 16, 3, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    // Holds the bytes each level should contain. It is updated along with the texture, so the same
    // check serves before and after the one-block write.
    std::vector<std::vector<uint8_t>> expected(3);
    for (UINT level = 0; level < 3; ++level) {
        const UINT blocks = 4 >> level;
        expected[level].resize(blocks * blocks * 8);
        // The step of 64 per level keeps values unique across the texture: level 0 uses 0x1234 to
        // 0x1243, level 1 starts at 0x1274 and level 2 at 0x12B4.
        for (UINT block = 0; block < blocks * blocks; ++block)
            FillDxt1(&expected[level][block * 8], uint16_t(0x1234 + level * 64 + block));
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // Goes row by row because the expected bytes are packed while the locked rows are a pitch
        // apart.
        for (UINT row = 0; row < blocks; ++row)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * UINT(locked.Pitch), &expected[level][row * blocks * 8],
                        blocks * 8);
        ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
    }
    // Brings about the first upload without drawing, so the checks that follow run against a
    // texture GL already holds.
    texture->PreLoad();
    ASSERT_TRUE(texture->HasGLStorage());
    // Captures by reference, so each call compares with the expected bytes as they are at that
    // moment. The label tells in a failure which of the two calls it was.
    auto expect_levels = [&](const char* when) {
        SCOPED_TRACE(when);
        for (UINT level = 0; level < 3; ++level) {
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(texture->GetSurfaceLevel(level, &surface), D3D_OK);
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(surface->ReadPixels(&bytes));
            EXPECT_EQ(bytes, expected[level]) << "level " << level;
            surface->Release();
        }
    };
    expect_levels("after the first upload");

    // The block at (4, 4) of level 0 is written through a lock of its rectangle alone.
    const RECT block = {4, 4, 8, 8};
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, &block, 0), D3D_OK);
    // The pointer from a partial lock already addresses the rectangle's first block, so no offset
    // is added.
    FillDxt1(static_cast<uint8_t*>(locked.pBits), 0xF800);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // Row 1, column 1 of a level four blocks wide is block 5, which starts at byte 40.
    FillDxt1(&expected[0][(1 * 4 + 1) * 8], 0xF800);
    // A null rectangle marks the whole texture dirty though no bytes were written. The following
    // PreLoad must then leave both the old blocks and the new one intact.
    EXPECT_EQ(texture->AddDirtyRect(nullptr), D3D_OK);
    texture->PreLoad();
    expect_levels("after a one-block write");
    // Each texel covers 2 x 2 pixels of the corner: the written block reached GL, its neighbour kept its colour.
    const std::vector<uint32_t> pixels = DrawTexturedCorner(texture, kBlue);
    // Pixel 12 is texel 6, inside the written block's range of 4 to 7.
    EXPECT_PIXEL(pixels, 12, 12, kRed);
    // Pixel 4 is texel 2, in block 0, which must not have turned red with its neighbour.
    EXPECT_FALSE(Near(pixels[4 * kWidth + 4], kRed));
    texture->Release();
}

TEST_P(D3D9Test, TextureLevelTwoLocksWithItsOwnPitch)
{
    struct t_case {
        D3DFORMAT format;
        int32_t level2_pitch;  // 256 x 128: level 2 is 64 x 32
    };
    // Level 2 is 64 texels wide, so the pitch is 64 times 4, 2, 1 or 8 bytes. DXT5 has 16 blocks
    // across at 16 bytes each, which gives 256 again.
    const t_case cases[] = {{D3DFMT_A8R8G8B8, 256}, {D3DFMT_R5G6B5, 128}, {D3DFMT_L8, 64},
                            {D3DFMT_A16B16G16R16F, 512}, {D3DFMT_DXT5, 256}};
    for (const t_case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(256, 128, 0, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK)
            << D3DFormatName(c.format);
        // Width sets the chain length: 256 halves down to 1 in nine levels, while the height
        // reaches 1 a level earlier and stays there.
        EXPECT_EQ(texture->GetLevelCount(), 9u);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(2, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, 64u);
        EXPECT_EQ(desc.Height, 32u);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(2, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, c.level2_pitch) << D3DFormatName(c.format);
        // The first lock is still held, so the second must fail. The single unlock below then ends
        // the first one.
        EXPECT_EQ(texture->LockRect(2, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
        texture->UnlockRect(2);
        texture->Release();
    }
    // A default-pool texture that is not dynamic cannot be locked, as in Direct3D.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

TEST_P(D3D9Test, RenderTargetTextureIsDrawnIntoAndCopied)
{
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(m_device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &back), D3D_OK);
    // Switching the target also resets the viewport to the new target's size, which the width
    // check below relies on.
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    D3DVIEWPORT9 viewport;
    m_device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 32u);
    ASSERT_EQ(m_device->SetDepthStencilSurface(nullptr), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    // Covers columns 0 to 15 and rows 0 to 7. The probes below take the first texel, the last
    // covered one at (15, 7) and the first one under the quad at (0, 8).
    DrawQuad(0.0f, 0.0f, 16.0f, 8.0f, kRed);  // top-left corner of the texture
    const std::vector<uint32_t> texels = ReadSurface(surface);
    ASSERT_EQ(texels.size(), 32u * 32u);
    EXPECT_TRUE(Near(texels[0], kRed));
    EXPECT_TRUE(Near(texels[7 * 32 + 15], kRed));
    EXPECT_TRUE(Near(texels[8 * 32], kGreen));

    // Back to the back buffer: copy the texture into its right half, stretched.
    ASSERT_EQ(m_device->SetRenderTarget(0, back), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
    // The 32x32 texture keeps its width and doubles in height here. The 16x8 red corner therefore
    // becomes 16x16 at x 32 to 47 and y 0 to 15, with green starting at x 48 and at y 16, and x 31
    // still blue.
    const RECT half = {32, 0, 64, 64};
    ASSERT_EQ(m_device->StretchRect(surface, nullptr, back, &half, D3DTEXF_POINT), D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 31, 0, kBlue);
    EXPECT_PIXEL(pixels, 32, 0, kRed);
    EXPECT_PIXEL(pixels, 47, 15, kRed);
    EXPECT_PIXEL(pixels, 32, 16, kGreen);
    EXPECT_PIXEL(pixels, 48, 0, kGreen);

    // The texture also samples upright on a quad.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
    // Sampled only after the back buffer has become the target again, since a texture must not be
    // read while it is being drawn into.
    m_device->SetTexture(0, target);
    DrawQuad(0.0f, 0.0f, 32.0f, 32.0f, kWhite);
    m_device->SetTexture(0, nullptr);
    pixels = ReadBackBuffer();
    // Red lies in the texture's top rows only, so an upside-down sample would give green at this
    // pixel.
    EXPECT_PIXEL(pixels, 2, 2, kRed);
    EXPECT_PIXEL(pixels, 2, 20, kGreen);

    // UpdateSurface from system memory into the render target.
    IDirect3DSurface9* source = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(source->LockRect(&locked, nullptr, 0), D3D_OK);
    // Treats the surface as one run of 16 texels, which holds as long as its pitch is the packed
    // 16 bytes.
    for (int i = 0; i < 16; ++i)
        static_cast<uint32_t*>(locked.pBits)[i] = kWhite;
    source->UnlockRect();
    // The 4x4 source lands on texels 20 to 23 both ways, clear of the red corner, so (23, 23) is
    // the last white texel on the diagonal and (24, 24) must still be green.
    const POINT at = {20, 20};
    ASSERT_EQ(m_device->UpdateSurface(source, nullptr, surface, &at), D3D_OK);
    const std::vector<uint32_t> updated = ReadSurface(surface);
    EXPECT_TRUE(Near(updated[20 * 32 + 20], kWhite));
    EXPECT_TRUE(Near(updated[23 * 32 + 23], kWhite));
    EXPECT_TRUE(Near(updated[24 * 32 + 24], kGreen));

    EXPECT_EQ(depth, nullptr);
    source->Release();
    back->Release();
    surface->Release();
    target->Release();
}

TEST_P(D3D9Test, ScaledStretchRectCopiesTheSourceRectangleAsTheBlitDoes)
{
    // A one-level target's scaled copy is drawn as a quad, a level of a mipmapped one's is a GL blit:
    // both give the source rectangle, point-sampled, in the destination rectangle only.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &back), D3D_OK);
    IDirect3DSurface9* back_depth = nullptr;
    // Kept so that it can be bound again after each pass draws without depth. It may stay null,
    // hence the check before its release.
    m_device->GetDepthStencilSurface(&back_depth);
    for (UINT levels : {1u, 2u}) {
        SCOPED_TRACE(levels == 1 ? "one level (quad)" : "two levels (blit)");
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(32, 32, levels, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          &texture),
                  D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
        // Tells the two copy paths apart: only the one-level texture's surface stands for the
        // whole texture.
        EXPECT_EQ(surface->IsWholeTexture(), levels == 1);
        ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
        ASSERT_EQ(m_device->SetDepthStencilSurface(nullptr), D3D_OK);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
        DrawQuad(0.0f, 0.0f, 16.0f, 8.0f, kRed);
        ASSERT_EQ(m_device->SetRenderTarget(0, back), D3D_OK);
        ASSERT_EQ(m_device->SetDepthStencilSurface(back_depth), D3D_OK);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
        // A scale of 3: the source's 16x8 red part fills x 0 to 47 and y 0 to 23, and green
        // follows from y 24. If the whole texture were copied instead, the scale would be 1.5 and
        // red would end before x 24 and y 12. Pixels 50 across or down lie outside the destination
        // and stay blue.
        const RECT from = {0, 0, 16, 16}, to = {0, 0, 48, 48};
        ASSERT_EQ(m_device->StretchRect(surface, &from, back, &to, D3DTEXF_POINT), D3D_OK);
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        EXPECT_PIXEL(pixels, 10, 10, kRed);
        EXPECT_PIXEL(pixels, 47, 23, kRed);
        EXPECT_PIXEL(pixels, 10, 24, kGreen);
        EXPECT_PIXEL(pixels, 47, 47, kGreen);
        EXPECT_PIXEL(pixels, 50, 10, kBlue);
        EXPECT_PIXEL(pixels, 10, 50, kBlue);
        surface->Release();
        texture->Release();
    }
    if (back_depth)
        back_depth->Release();
    back->Release();
}

TEST_P(D3D9Test, TargetTexturesGetTheirGLLevelsAtTheirFirstUseAndReadClearedThen)
{
    // A render-target or depth-stencil texture has no GL levels (nor the driver's clear of them) until it
    // is drawn into, copied, read or sampled; from then on it behaves as one allocated at creation.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &back), D3D_OK);
    IDirect3DSurface9* back_depth = nullptr;
    m_device->GetDepthStencilSurface(&back_depth);
    struct t_case {
        const char* use;
        DWORD usage;
        D3DFORMAT format;
    };
    const t_case cases[] = {{"drawn into", D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8},
                            {"read back", D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8},
                            {"copied from", D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8},
                            {"sampled", D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8},
                            {"depth of a draw", D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16}};
    // Every case makes its own texture, so the use it names is really that texture's first.
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.use);
        IDirect3DTexture9* texture = nullptr;
        // As large as the fixture's kWidth x kHeight, so the depth case can pair the texture with
        // the back buffer.
        ASSERT_EQ(m_device->CreateTexture(kWidth, kHeight, 1, c.usage, c.format, D3DPOOL_DEFAULT, &texture), D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
        // Taking a surface of the level does not count as a use.
        EXPECT_FALSE(texture->HasGLLevels());
        // As a std::string the comparisons below look at the text; with the bare pointers they
        // would compare addresses.
        const std::string use = c.use;
        if (use == "drawn into") {
            ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
            ASSERT_EQ(m_device->SetDepthStencilSurface(nullptr), D3D_OK);
            // Drawn without a clear on purpose for the check: the texels outside the 8x8 quad must
            // read as zeros from the allocation alone.
            DrawQuad(0.0f, 0.0f, 8.0f, 8.0f, kRed);
            ASSERT_EQ(m_device->SetRenderTarget(0, back), D3D_OK);
            ASSERT_EQ(m_device->SetDepthStencilSurface(back_depth), D3D_OK);
            const std::vector<uint32_t> texels = ReadSurface(surface);
            ASSERT_EQ(texels.size(), size_t(kWidth) * kHeight);
            EXPECT_TRUE(Near(texels[0], kRed));
            EXPECT_EQ(texels.back(), 0u);
        } else if (use == "read back") {
            const std::vector<uint32_t> texels = ReadSurface(surface);
            ASSERT_EQ(texels.size(), size_t(kWidth) * kHeight);
            EXPECT_EQ(texels[0], 0u);
            EXPECT_EQ(texels.back(), 0u);
        } else if (use == "copied from") {
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
            const RECT corner = {0, 0, 16, 16};
            // Squeezes the whole untouched texture into the corner. Zeros must arrive over the
            // blue inside it, while (20, 4) lies outside and stays blue.
            ASSERT_EQ(m_device->StretchRect(surface, nullptr, back, &corner, D3DTEXF_POINT), D3D_OK);
            const std::vector<uint32_t> pixels = ReadBackBuffer();
            EXPECT_PIXEL(pixels, 4, 4, 0u);
            EXPECT_PIXEL(pixels, 20, 4, kBlue);
        } else if (use == "sampled") {
            const std::vector<uint32_t> pixels = DrawTexturedCorner(texture, kBlue);
            EXPECT_PIXEL(pixels, 5, 5, 0u);
            EXPECT_PIXEL(pixels, 40, 40, kBlue);
        } else {
            // A quad at depth 0.5 behind the cleared 0.25 is hidden; the texture held the depth test.
            ASSERT_EQ(m_device->SetDepthStencilSurface(surface), D3D_OK);
            m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 0.25f, 0);
            DrawQuad(0.0f, 0.0f, 16.0f, 16.0f, kRed);
            const std::vector<uint32_t> pixels = ReadBackBuffer();
            EXPECT_PIXEL(pixels, 4, 4, kBlue);
            // Puts the usual depth surface back before the texture is released, so the next case
            // does not start with this one bound.
            ASSERT_EQ(m_device->SetDepthStencilSurface(back_depth), D3D_OK);
        }
        // Whichever branch ran, its use must have created the levels.
        EXPECT_TRUE(texture->HasGLLevels());
        surface->Release();
        texture->Release();
    }
    if (back_depth)
        back_depth->Release();
    back->Release();
}

TEST_P(D3D9Test, CubeTextureLocksAnyFaceAndLevel)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    // Edges of 16, 8, 4, 2 and 1.
    EXPECT_EQ(cube->GetLevelCount(), 5u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 1, &locked, nullptr, 0), D3D_OK);
    // Level 1 has an edge of 8 texels, at 4 bytes each.
    EXPECT_EQ(locked.Pitch, 32);
    static_cast<uint32_t*>(locked.pBits)[0] = kRed;
    ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 1), D3D_OK);
    IDirect3DSurface9* face = nullptr;
    // Reads through a surface of the same face and level as the lock, so a mix-up in how either
    // call picks the face or level would miss the red texel.
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 1, &face), D3D_OK);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(face->ReadPixels(&pixels));
    uint32_t first = 0;
    // Copies the four bytes out instead of casting the byte pointer, which avoids alignment and
    // aliasing trouble.
    std::memcpy(&first, pixels.data(), 4);
    EXPECT_EQ(first, kRed);
    face->Release();
    cube->Release();
}

TEST_P(D3D9Test, FormatAnswersMatchTheReportedVendor)
{
    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(m_d3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_EQ(identifier.VendorId, 0x10DEu);
    int major = 0, minor = 0;
    char letter = 0;
    D3D9GetRuntimeVersion(&major, &minor, &letter);
    // Folds the version into one number: 9, 0 and 'c' give 900 plus the letter's code.
    EXPECT_EQ(major * 100 + minor * 10 + letter, 900 + 'c');

    // Fixes the adapter, device type and display format, so the rows below differ only in usage,
    // resource type and format.
    auto check = [&](DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
        return m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, type, format);
    };
    EXPECT_EQ(check(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_NULL_RT), D3D_OK);
    // The same format without the render-target usage is refused: the answer depends on the usage
    // as well as the format. D24S8 below behaves likewise with the depth-stencil usage.
    EXPECT_EQ(check(0, D3DRTYPE_TEXTURE, D3DFMT_NULL_RT), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(check(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_DF16), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(check(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_DF24), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(check(0, D3DRTYPE_SURFACE, D3DFMT_INST), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(check(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D16), D3D_OK);
    EXPECT_EQ(check(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24S8), D3D_OK);
    EXPECT_EQ(check(0, D3DRTYPE_TEXTURE, D3DFMT_D24S8), D3DERR_NOTAVAILABLE);
    for (D3DFORMAT dxt : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
        EXPECT_EQ(check(0, D3DRTYPE_TEXTURE, dxt), D3D_OK) << D3DFormatName(dxt);
    EXPECT_EQ(check(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F), D3D_OK);
    EXPECT_EQ(check(0, D3DRTYPE_TEXTURE, D3DFMT_P8), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8),
              D3D_OK);
    // Starts at 0 so that the 1 expected below can only come from the call.
    DWORD levels = 0;
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, D3DMULTISAMPLE_NONE, &levels),
              D3D_OK);
    EXPECT_EQ(levels, 1u);

    // The shadow-map probes: D16 and D24S8 depth textures, and a NULL colour target beside one.
    IDirect3DTexture9* depth = nullptr;
    IDirect3DTexture9* null_target = nullptr;
    ASSERT_EQ(m_device->CreateTexture(64, 64, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, &depth), D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_NULL_RT, D3DPOOL_DEFAULT, &null_target),
              D3D_OK);
    IDirect3DSurface9 *depth_surface = nullptr, *null_surface = nullptr, *back = nullptr;
    depth->GetSurfaceLevel(0, &depth_surface);
    null_target->GetSurfaceLevel(0, &null_surface);
    m_device->GetRenderTarget(0, &back);
    ASSERT_EQ(m_device->SetRenderTarget(0, null_surface), D3D_OK);
    ASSERT_EQ(m_device->SetDepthStencilSurface(depth_surface), D3D_OK);
    // Clearing stencil too needs a format that has it, which D24S8 does. The colour argument plays
    // no part, as the target flag is not given.
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);
    DrawQuad(0.0f, 0.0f, 8.0f, 8.0f, kRed);
    // The back buffer becomes the target again before the null target's surface and texture are
    // released.
    m_device->SetRenderTarget(0, back);
    back->Release();
    depth_surface->Release();
    null_surface->Release();
    depth->Release();
    null_target->Release();

    D3DCAPS9 caps;
    ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.MaxUserClipPlanes, 6u);
    EXPECT_EQ(D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion), 3);
    EXPECT_EQ(D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion), 3);
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    EXPECT_FALSE(caps.TextureCaps & D3DPTEXTURECAPS_POW2);
    EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND);
    // A lower bound, unlike the exact light and clip plane counts above, so a larger limit also
    // passes.
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
}

// Instantiated for both back-ends in d3d9_device_test.cpp.

}  // namespace
