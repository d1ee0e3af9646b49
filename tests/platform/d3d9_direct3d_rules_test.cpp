// Read-back tests of rules where Direct3D 9 and GL differ and the layer
// follows Direct3D: blending, depth bias, clears, queries, reset, copies,
// managed textures, texture stages, fog, cube maps and clip planes. They run
// headless and on an SDL window.
#include "d3d9_fixture.h"
#include "platform/d3d9/d3d9_vertex_input.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Each device test sets state, draws or copies a few rectangles, reads the pixels back and
// compares them with a colour worked out by hand. The fixture clears colour, depth and stencil
// before every such test, so a read of black means nothing was drawn there. Device state stays set
// from step to step within a test, so the order of Set calls, draws and read-backs matters, and
// many colours are chosen so that a wrong rule leaves a different one behind. One test needs no
// device and checks vertex sizes alone.
constexpr D3DCOLOR kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Adds a known starting picture and a lazily built shader pair to the base fixture. The helpers
// return void because the ASSERT macros need it; a failed ASSERT leaves only the helper, and the
// calling test goes on.
class D3D9RulesTest : public D3D9Test {
protected:
    void SetUp() override
    {
        D3D9Test::SetUp();
        // The device pointer can still be null after the base set-up, so both set-up and tear-down
        // test it before use.
        if (m_device) {
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlack,
                                      1.0f, 0),
                      D3D_OK);
        }
    }

    void TearDown() override
    {
        // The shaders are unbound first, then released, and the base tear-down comes last, so they
        // are given up before the base class does its own cleaning.
        if (m_device) {
            m_device->SetVertexShader(nullptr);
            m_device->SetPixelShader(nullptr);
        }
        if (m_vs)
            m_vs->Release();
        if (m_ps)
            m_ps->Release();
        D3D9Test::TearDown();
    }

    // Binds a shader pair that draws clip-space positions in the colour of ps_c[0].
    void UseColorShaders(D3DCOLOR color)
    {
        // The pair is built on the first call and kept for the rest of the test. Later calls only
        // bind it again and change the colour constant, so a test may call this before each draw.
        if (!m_vs) {
            ASSERT_EQ(m_device->CreateVertexShader("in vec4 in_POSITION0;\n"
                                                   "void main() { gl_Position = d3d_clip_to_gl(vec4(in_POSITION0.xyz, "
                                                   "1.0)); }\n",
                                                   &m_vs),
                      D3D_OK);
            ASSERT_EQ(m_device->CreatePixelShader("uniform vec4 ps_c[224];\n"
                                                  "out vec4 o_color;\n"
                                                  "void main() { o_color = ps_c[0]; }\n",
                                                  &m_ps),
                      D3D_OK);
        }
        m_device->SetVertexShader(m_vs);
        m_device->SetPixelShader(m_ps);
        // D3DCOLOR packs alpha, red, green, blue from the top byte down, while the shader wants
        // red first and values in 0..1. kGreen, 0xFF00FF00, becomes (0, 1, 0, 1).
        float rgba[4] = {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                         float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f};
        m_device->SetPixelShaderConstantF(0, rgba, 1);
    }

    // A clip-space rectangle (x and y in -1..1, y up) at depth z.
    void DrawClipSpaceQuad(float x0, float y0, float x1, float y1, float z)
    {
        // Strip order is top left, top right, bottom left, bottom right, which makes the first
        // triangle clockwise on screen. Direct3D's default culling drops counter-clockwise
        // triangles, so swapping corners would make the quad vanish.
        const float quad[4][3] = {{x0, y1, z}, {x1, y1, z}, {x0, y0, z}, {x1, y0, z}};
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    }

    // Null until UseColorShaders runs. The fixture owns one reference to each shader and gives it
    // up in TearDown.
    IDirect3DVertexShader9* m_vs = nullptr;
    IDirect3DPixelShader9* m_ps = nullptr;
};

// The position bits of an FVF are one multi-bit value, not separate flags, so each form has to be
// told apart as a whole. XYZB1 with a normal and one coordinate set is 12 + 4 + 12 + 8 = 36 bytes.
TEST(D3D9Rules, FvfVertexSizesCountTheBlendWeightsOfEachPosition)
{
    const struct {
        DWORD fvf;
        UINT size;
    } cases[] = {
        {D3DFVF_XYZ, 12},
        {D3DFVF_XYZRHW, 16},
        {D3DFVF_XYZB1, 16},
        {D3DFVF_XYZB2 | D3DFVF_DIFFUSE, 24},
        {D3DFVF_XYZB5, 32},
        {D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4, 24},  // two weights and the indices
        {D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, 36},
    };
    for (const auto& c : cases)
        EXPECT_EQ(D3DFvfVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

TEST_P(D3D9RulesTest, BlendFactorsFollowDirect3D)
{
    // Source 0x40FF0000 over blue; alpha 0x40 is a quarter (0.251).
    struct t_case {
        DWORD src, dest, factor;
        uint32_t expected;
    };
    // With BOTHSRCALPHA the source counts 0.251 and the destination 0.749: red 255 * 0.251 = 0x40,
    // blue 255 * 0.749 = 0xBF, alpha 64 * 0.251 + 255 * 0.749 = 207 = 0xCF. BOTHINVSRCALPHA swaps
    // the two weights. In the last case red is multiplied by 0 and blue by 1 - 0, so only blue and
    // the source alpha 0x40 remain.
    const t_case cases[] = {
        // Both-alpha factors set the destination factor too (DESTBLEND ZERO is overridden).
        {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, 0, 0xCF4000BF},
        {D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ZERO, 0, 0x70BF0040},
        // The blend factor, channel by channel (A 1, R 0, G 1, B 0).
        {D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR, 0xFF00FF00, 0x400000FF},
    };
    // Names the vertex colour as the source of stage alpha, so the 0x40 given to DrawQuad is what
    // the blend factors see.
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    for (const t_case& c : cases) {
        // The result depends on what is already in the target, so every case starts again from
        // blue.
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
        m_device->SetRenderState(D3DRS_SRCBLEND, c.src);
        m_device->SetRenderState(D3DRS_DESTBLEND, c.dest);
        m_device->SetRenderState(D3DRS_BLENDFACTOR, c.factor);
        DrawQuad(0, 0, 64, 64, 0x40FF0000);
        EXPECT_PIXEL(ReadBackBuffer(), 32, 32, c.expected) << " for source factor " << c.src;
    }

    // A target without alpha reads destination alpha as 1, whatever GL stores.
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    m_device->GetRenderTarget(0, &back);
    m_device->SetRenderTarget(0, target);
    // The clear colour carries alpha 0 on purpose. If that 0 were used as destination alpha, red
    // would be weighted by 0 and the blue would stay; read as 1, red replaces it.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA);
    DrawQuad(0, 0, 64, 64, kRed);
    // The back buffer is bound again before the reference from GetRenderTarget is dropped, and the
    // test's own target is no longer bound when it is read and released.
    m_device->SetRenderTarget(0, back);
    back->Release();
    const std::vector<uint32_t> pixels = ReadSurface(target);
    target->Release();
    // The top byte is masked off because an X8 format gives it no meaning.
    EXPECT_EQ(pixels[32 * kWidth + 32] & 0xFFFFFF, 0xFF0000u);
}

TEST_P(D3D9RulesTest, DepthBiasIsExactInDepthUnitsOnEveryFormat)
{
    // A quad at 0.5; one 0.002 behind it biased by -0.003 passes LESS, one
    // 0.004 behind with the same bias does not: both hold only when the bias
    // is exactly 0.003 of the depth range.
    IDirect3DSurface9* automatic = nullptr;
    ASSERT_EQ(m_device->GetDepthStencilSurface(&automatic), D3D_OK);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // One step of the coarsest format, D16, is about 0.000015, far below the 0.001 margins used
    // here, so rounding to the format cannot decide either comparison.
    for (D3DFORMAT format : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32}) {
        IDirect3DSurface9* depth = nullptr;
        ASSERT_EQ(m_device->CreateDepthStencilSurface(64, 64, format, D3DMULTISAMPLE_NONE, 0, 0, &depth), D3D_OK)
            << format;
        m_device->SetDepthStencilSurface(depth);
        for (bool shaders : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << format << (shaders ? ", shaders" : ", fixed function"));
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
            auto draw = [&](float x0, float x1, float z, D3DCOLOR color) {
                if (shaders) {
                    UseColorShaders(color);
                    // Maps pixel columns 0..64 to clip space -1..1, so column 32 becomes 0 and
                    // both ways of drawing cover the same pixels.
                    DrawClipSpaceQuad(x0 / 32.0f - 1.0f, -1.0f, x1 / 32.0f - 1.0f, 1.0f, z);
                } else {
                    DrawQuad(x0, 0, x1, 64, color, z);
                }
            };
            draw(0, 64, 0.5f, kRed);
            // Against the stored 0.5, the green quad gets 0.502 - 0.003 = 0.499 and passes LESS,
            // while the blue one gets 0.504 - 0.003 = 0.501 and fails, leaving red.
            m_device->SetRenderState(D3DRS_DEPTHBIAS, D3DFloatState(-0.003f));
            draw(0, 32, 0.502f, kGreen);
            draw(32, 64, 0.504f, kBlue);
            // Clear does not undo render states or shaders. Bias and shaders are put back here so
            // that the next pass draws its reference quad unbiased and the next format begins with
            // fixed function.
            m_device->SetRenderState(D3DRS_DEPTHBIAS, 0);
            m_device->SetVertexShader(nullptr);
            m_device->SetPixelShader(nullptr);
            const std::vector<uint32_t> pixels = ReadBackBuffer();
            EXPECT_PIXEL(pixels, 16, 32, kGreen);
            EXPECT_PIXEL(pixels, 48, 32, kRed);
        }
        // The original depth surface is bound again before the temporary one is released; the
        // reference taken by GetDepthStencilSurface lasts until the loop is done.
        m_device->SetDepthStencilSurface(automatic);
        depth->Release();
    }
    automatic->Release();
}

TEST_P(D3D9RulesTest, ClearIgnoresWriteMasksAndAnEmptyRectangleList)
{
    // No rectangles in a given list: nothing is cleared.
    const D3DRECT rect = {0, 0, 64, 64};
    // The count is 0 but the pointer is not null, which differs from the (0, nullptr) pair that
    // clears the whole target.
    EXPECT_EQ(m_device->Clear(0, &rect, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, kBlack);

    // Colour clears under COLORWRITEENABLE 0, and stencil under write mask 0.
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    m_device->SetRenderState(D3DRS_STENCILWRITEMASK, 0);
    // Both masks are 0 here, yet the target must turn red and the stencil must become 1; the last
    // draw of the test relies on that 1.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, kRed, 1.0f, 1), D3D_OK);
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, kRed);
    // Draws still honour both masks: the masked draw changes neither colour nor stencil.
    m_device->SetRenderState(D3DRS_STENCILENABLE, 1);
    m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO);
    // Covers the left half only. Had it written the stencil, the value there would be 0, and the
    // EQUAL test against 1 below would keep green out of that half.
    DrawQuad(0, 0, 32, 64, kBlue);
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    m_device->SetRenderState(D3DRS_STENCILREF, 1);
    m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    DrawQuad(0, 0, 64, 64, kGreen);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 32, kGreen);
    EXPECT_PIXEL(pixels, 48, 32, kGreen);
}

TEST_P(D3D9RulesTest, QueriesAnswerAsDirect3DAndNeverMoveTheDeviceLoss)
{
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(m_device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    DWORD samples = 12345;
    // GetData on a query that was never issued succeeds but leaves the caller's variable alone,
    // which the odd starting value 12345 makes visible.
    EXPECT_EQ(query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH), S_OK);  // never issued
    EXPECT_EQ(samples, 12345u);
    ASSERT_EQ(query->Issue(D3DISSUE_BEGIN), D3D_OK);
    EXPECT_EQ(query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH), S_FALSE);  // begun
    // 16 by 8 pixels, hence the 128 samples expected below.
    DrawQuad(0, 0, 16, 8, kRed);
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    // The result comes when the driver gets to it: on a loaded machine that can take a while.
    HRESULT answer = S_FALSE;
    // Polls up to 20000 times with a millisecond's sleep between tries, so a result that never
    // comes fails the test after some 20 seconds or more instead of hanging it.
    for (int i = 0; i < 20000 && answer == S_FALSE; ++i) {
        answer = query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH);
        if (answer == S_FALSE)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(answer, S_OK);
    EXPECT_EQ(samples, 128u);

    // Reading results while lost answers the loss without moving it on.
    m_device->SimulateDeviceLoss(2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    query->Release();
    EXPECT_EQ(m_device->Reset(&m_pp), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
}

TEST_P(D3D9RulesTest, RefusedResetLeavesTheDeviceNotResetUntilOneSucceeds)
{
    // A default-pool resource or a held back buffer blocks Reset.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    // A refused Reset is not without effect: the device is left in the "not reset" state, and
    // releasing the blocking object does not end it. Only a Reset that succeeds does.
    EXPECT_EQ(m_device->Reset(&m_pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    DrawQuad(0, 0, 64, 64, kRed);  // draws nothing until reset
    texture->Release();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(m_device->Reset(&m_pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    back->Release();
    EXPECT_EQ(m_device->Reset(&m_pp), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    DrawQuad(0, 0, 64, 64, kGreen);
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, kGreen);
}

TEST_P(D3D9RulesTest, CopiesAndFillsTakeOnlyWhatDirect3DTakes)
{
    // A default-pool offscreen plain surface locks, and ColorFill fills it.
    IDirect3DSurface9* plain = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(plain->LockRect(&locked, nullptr, 0), D3D_OK);
    // Rows are stepped by Pitch, in bytes, because a row may take more than the 8 * 4 = 32 bytes
    // its texels need.
    for (int i = 0; i < 8; ++i)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + i * locked.Pitch, &kRed, 4);  // first column red
    ASSERT_EQ(plain->UnlockRect(), D3D_OK);
    // Right and bottom are exclusive, so this covers columns and rows 4 to 7; texel (5, 5),
    // checked below, lies inside it and texel (0, 0) outside.
    const RECT corner = {4, 4, 8, 8};
    EXPECT_EQ(m_device->ColorFill(plain, &corner, kBlue), D3D_OK);
    ASSERT_EQ(plain->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* texels = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(texels[0], kRed);
    EXPECT_EQ(texels[5 * locked.Pitch / 4 + 5], kBlue);
    plain->UnlockRect();

    // Render targets take copies and fills; texture levels that are not render targets do not.
    IDirect3DTexture9 *target = nullptr, *plain_texture = nullptr, *dynamic = nullptr;
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain_texture), D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic),
              D3D_OK);
    IDirect3DTexture9* managed = Texture(1, 1, {kGreen});
    IDirect3DSurface9 *target_level = nullptr, *plain_level = nullptr, *dynamic_level = nullptr,
                      *managed_level = nullptr;
    // GetSurfaceLevel hands out a reference of its own, so each level is released below as well as
    // the textures created here.
    target->GetSurfaceLevel(0, &target_level);
    plain_texture->GetSurfaceLevel(0, &plain_level);
    dynamic->GetSurfaceLevel(0, &dynamic_level);
    managed->GetSurfaceLevel(0, &managed_level);
    for (IDirect3DSurface9* level : {plain_level, dynamic_level, managed_level})
        EXPECT_EQ(m_device->ColorFill(level, nullptr, kRed), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->StretchRect(plain, nullptr, plain_level, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    // Green is the background for the refused copies. Column 0 of the source is red, so an
    // upside-down copy that went through after all would turn pixel 0 red.
    EXPECT_EQ(m_device->ColorFill(target_level, nullptr, kGreen), D3D_OK);
    // Flipped or outside rectangles are refused, never mirrored or cut.
    const RECT flipped = {8, 0, 0, 8}, upside_down = {0, 8, 8, 0}, outside = {4, 4, 12, 8};
    for (const RECT* wrong : {&flipped, &upside_down, &outside}) {
        EXPECT_EQ(m_device->StretchRect(plain, wrong, target_level, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
        EXPECT_EQ(m_device->StretchRect(plain, nullptr, target_level, wrong, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    }
    EXPECT_EQ(m_device->StretchRect(plain, &corner, target_level, &corner, D3DTEXF_NONE), D3D_OK);
    const std::vector<uint32_t> pixels = ReadSurface(target_level);
    EXPECT_EQ(pixels[0], kGreen);
    // Row 5, column 5 of an 8-wide image, inside the one copied corner; pixel 0 above stays the
    // fill colour.
    EXPECT_EQ(pixels[5 * 8 + 5], kBlue);
    for (IDirect3DSurface9* level : {target_level, plain_level, dynamic_level, managed_level})
        level->Release();
    target->Release();
    plain_texture->Release();
    dynamic->Release();
    plain->Release();
}

TEST_P(D3D9RulesTest, ManagedTexturesUploadTheirDirtyRegionsWhenUsed)
{
    // Two texels, left and right half of the screen.
    IDirect3DTexture9* texture = Texture(2, 1, {kRed, kRed});
    m_device->SetTexture(0, texture);
    auto draw_and_read = [&] {
        // White vertices leave the texel unchanged under the default MODULATE stage, so the
        // read-back shows exactly what was uploaded. Columns 16 and 48 fall at about the centres
        // of the two texels.
        DrawQuad(0, 0, 64, 64, 0xFFFFFFFF);
        return ReadBackBuffer();
    };
    std::vector<uint32_t> pixels = draw_and_read();
    EXPECT_PIXEL(pixels, 16, 32, kRed);

    // A lock without a dirty update changes nothing that draws...
    D3DLOCKED_RECT locked;
    // The lock memory and the uploaded texture now differ on purpose: both texels are green in
    // memory while draws still show red.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[0] = kGreen;
    static_cast<uint32_t*>(locked.pBits)[1] = kGreen;
    texture->UnlockRect(0);
    pixels = draw_and_read();
    EXPECT_PIXEL(pixels, 16, 32, kRed);
    EXPECT_PIXEL(pixels, 48, 32, kRed);
    // ...until its region is marked dirty: the right texel only.
    const RECT right = {1, 0, 2, 1};
    // Only texel 1 is sent. Texel 0 is green in memory too, so an upload of the whole level would
    // show green on the left as well.
    ASSERT_EQ(texture->AddDirtyRect(&right), D3D_OK);
    pixels = draw_and_read();
    EXPECT_PIXEL(pixels, 16, 32, kRed);
    EXPECT_PIXEL(pixels, 48, 32, kGreen);
    // A plain lock of one texel marks its region.
    const RECT left = {0, 0, 1, 1};
    // With a rectangle given, pBits points at its first texel, so index 0 is the left one.
    ASSERT_EQ(texture->LockRect(0, &locked, &left, 0), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[0] = kBlue;
    texture->UnlockRect(0);
    pixels = draw_and_read();
    EXPECT_PIXEL(pixels, 16, 32, kBlue);
    EXPECT_PIXEL(pixels, 48, 32, kGreen);
    m_device->SetTexture(0, nullptr);
}

TEST_P(D3D9RulesTest, UntexturedStageKeepsTheVertexAlpha)
{
    // Default stages (colour MODULATE, alpha SELECTARG1 of the texture) without a texture.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Alpha 0x80 is 0.502: red 255 * 0.502 = 0x80 less rounding slack, blue 255 * 0.498 = 0x7F,
    // alpha 128 * 0.502 + 255 * 0.498 = 191 = 0xBF.
    DrawQuad(0, 0, 32, 64, 0x80FF0000);
    // The alpha test sees the vertex alpha too.
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    m_device->SetRenderState(D3DRS_ALPHAREF, 0xC0);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    DrawQuad(32, 0, 64, 64, 0x80FF0000);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 32, 0xBF80007Fu);
    EXPECT_PIXEL(pixels, 48, 32, kBlue);
}

TEST_P(D3D9RulesTest, LinearFogWithStartAtEndFogsEverything)
{
    m_device->SetRenderState(D3DRS_FOGENABLE, 1);
    m_device->SetRenderState(D3DRS_FOGCOLOR, kBlue);
    // Linear fog divides by end minus start, here 0. The quads lie at 0.25, nearer than the start,
    // where the usual formula would leave them clear, yet Direct3D's answer is full fog.
    m_device->SetRenderState(D3DRS_FOGSTART, D3DFloatState(0.5f));
    m_device->SetRenderState(D3DRS_FOGEND, D3DFloatState(0.5f));
    // Table fog of pre-transformed vertices (left), vertex fog of transformed ones (right).
    m_device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    DrawQuad(0, 0, 32, 64, kRed, 0.25f);
    // Table fog is switched off so that the vertex mode set next is what fogs the second quad.
    m_device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    m_device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // These vertices carry no normals; with lighting off their diffuse colour is used as it is.
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    struct t_vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    const t_vertex quad[4] = {{0, 1, 0.25f, kRed}, {1, 1, 0.25f, kRed}, {0, -1, 0.25f, kRed}, {1, -1, 0.25f, kRed}};
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 32, kBlue);
    EXPECT_PIXEL(pixels, 48, 32, kBlue);
}

TEST_P(D3D9RulesTest, BumpMappingStagePassesItsInputOn)
{
    IDirect3DTexture9* bump = nullptr;
    ASSERT_EQ(m_device->CreateTexture(1, 1, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &bump), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(bump->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *static_cast<uint16_t*>(locked.pBits) = 0;
    bump->UnlockRect(0);
    m_device->SetTexture(0, bump);
    m_device->SetTexture(1, Texture(1, 1, {0xFFFFFFFF}));
    // Alpha 0x20 differs from the 0xC0 of the vertices, so if the bump stage's alpha operation
    // took effect the result would show 0x20.
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x20FFFFFF);
    // The bump stage's own alpha operation and result register go unused.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    // Stage 1 multiplies a white texture by the incoming colour and passes the incoming alpha, so
    // the vertex colour should come out unchanged.
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    m_device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    DrawQuad(0, 0, 64, 64, 0xC000FF00);
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, 0xC000FF00u);
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    bump->Release();
}

TEST_P(D3D9RulesTest, CubeMapsFilterAcrossFaceEdges)
{
    // +X red, every other face green; a direction on +X close to its edge
    // with +Y (or -Y) takes green from the neighbouring face.
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
        // Pitch is in bytes and the texels are 4 bytes wide, hence the division. Face 0 is +X in
        // the Direct3D order.
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k)
                static_cast<uint32_t*>(locked.pBits)[i * locked.Pitch / 4 + k] = face == 0 ? kRed : kGreen;
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    m_device->SetTexture(0, cube);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    struct t_vertex {
        float x, y, z, rhw;
        float u, v, w;
    };
    // On +X, v = 0.96 lands 0.04 of a texel from the edge of the 2-texel face. The filter then
    // takes about 0.54 from +X and 0.46 from the neighbour: red near 0x8A and green near 0x75,
    // both above 0x60. Without crossing the edge green would be 0.
    const float u = 1.0f, v = 0.96f, w = 0.0f;
    const t_vertex quad[4] = {{0, 0, 0.5f, 1, u, v, w}, {64, 0, 0.5f, 1, u, v, w}, {0, 64, 0.5f, 1, u, v, w},
                              {64, 64, 0.5f, 1, u, v, w}};
    // A coordinate set has two floats unless told otherwise; the size flag makes set 0 three
    // floats, matching the 28-byte vertex.
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE(D3DFVF_TEXTUREFORMAT3, 0));
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    const uint32_t pixel = ReadBackBuffer()[32 * kWidth + 32];
    EXPECT_GT((pixel >> 8) & 0xFF, 0x60u) << std::hex << pixel;
    EXPECT_GT((pixel >> 16) & 0xFF, 0x60u) << std::hex << pixel;
    m_device->SetTexture(0, nullptr);
    cube->Release();
}

TEST_P(D3D9RulesTest, UserClipPlanesClipShadersInClipSpace)
{
    // Plane 0 keeps x >= 0; plane 1 would clip everything but is not enabled.
    const float right_half[4] = {1, 0, 0, 0}, nothing[4] = {0, 0, 0, -1};
    m_device->SetClipPlane(0, right_half);
    m_device->SetClipPlane(1, nothing);
    UseColorShaders(kGreen);
    // The value is a bit mask, so 1 enables plane 0 only. Columns 28 and 36 lie four pixels either
    // side of the boundary at 32.
    m_device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    DrawClipSpaceQuad(-1, -1, 1, 1, 0.5f);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 28, 32, kBlack);
    EXPECT_PIXEL(pixels, 36, 32, kGreen);
    // With no plane enabled nothing is clipped.
    m_device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    DrawClipSpaceQuad(-1, -1, 1, 1, 0.5f);
    pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 28, 32, kGreen);
}

// Runs every TEST_P above once per backend; the vertex size test is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Backends, D3D9RulesTest, testing::Values(D3D9Backend::kHeadless, D3D9Backend::kSdlOffscreen),
                         D3D9BackendName);

}  // namespace
