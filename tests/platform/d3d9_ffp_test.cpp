// The fixed-function pipeline against reference pixels, the draw calls and
// the shader convention.
#include "d3d9_fixture.h"

#include <cmath>
#include <cstring>

#include "platform/d3d9/d3d9_ffp.h"

namespace {

// Draws small shapes through the device's Direct3D 9 calls, reads the back buffer and compares
// chosen pixels with colours worked out by hand or from the matching formula. Each device test
// starts from the cleared target, depth and stencil of the fixture's SetUp, sets render state,
// draws, then checks. State persists from one draw to the next inside a test, so the order of the
// calls is part of what is tested. The last two tests use no device: they fill a state model, ask
// D3DFfpUniforms for the shader values and check the matrices. Colours are 32-bit words with alpha
// in the top byte, then red, green and blue.
constexpr D3DCOLOR kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Adds matrices, a lit quad and a tolerant comparison to the base fixture, which supplies the
// device, the texture and quad helpers and the read-back.
class D3D9FfpTest : public D3D9Test {
protected:
    // The base SetUp must run first, since the clear goes through m_device. When that pointer is
    // null the clear is skipped instead of dereferencing it.
    void SetUp() override
    {
        D3D9Test::SetUp();
        if (m_device) {
            // Several tests rely on these values: untouched pixels are expected to be black, depth
            // 1 lets the first draw pass, and the stencil test needs 0 wherever it has not drawn.
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlack,
                                      1.0f, 0),
                      D3D_OK);
        }
    }
    static D3DMATRIX Identity()
    {
        // The braces zero all sixteen entries, so the loop has just the diagonal left to write.
        D3DMATRIX m = {};
        for (int i = 0; i < 4; ++i)
            m.m[i][i] = 1.0f;
        return m;
    }

    // Perspective with w = view z, near 1, far 100, 90 degrees both ways.
    static D3DMATRIX Perspective()
    {
        D3DMATRIX m = {};
        // With x and y scaled by 1 and then divided by w = z, a point at x = 5, z = 5 lands on 5 /
        // 5 = 1, the edge of the view. That is why the quads at depth 5 reach from -5 to 5.
        m.m[0][0] = m.m[1][1] = 1.0f;
        // Together with m[3][2] this maps depth to 0..1 after the division: z = 1 gives (100 -
        // 100) / 99 = 0, and z = 100 gives (10000 - 100) / 99 / 100 = 1.
        m.m[2][2] = 100.0f / 99.0f;
        // Vectors are rows, so column 3 makes the clip w; this entry copies view z into it.
        m.m[2][3] = 1.0f;
        m.m[3][2] = -100.0f / 99.0f;
        return m;
    }

    void SetTransforms(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& projection)
    {
        // All three matrices are set each time, so nothing is left over from an earlier draw in
        // the same test.
        m_device->SetTransform(D3DTS_WORLD, &world);
        m_device->SetTransform(D3DTS_VIEW, &view);
        m_device->SetTransform(D3DTS_PROJECTION, &projection);
    }

    // Compares byte by byte, alpha included, because a plain difference of the words would mix
    // channels: 0x0100 and 0x00FF differ by 1 as numbers but by 255 in the lowest channel. A
    // difference equal to the tolerance still passes.
    static bool Within(uint32_t a, uint32_t b, int tolerance)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
            if (d > tolerance || -d > tolerance)
                return false;
        }
        return true;
    }

    // A quad filling the view at eye depth 5, its normals towards the viewer.
    void DrawLitQuad()
    {
        // The member order and the 24-byte size must agree with the XYZ | NORMAL format set below,
        // because the struct size is passed as the stride.
        struct t_vertex {
            float x, y, z, nx, ny, nz;
        };
        // Strip order: top left, top right, bottom left, bottom right. The four corners are
        // equally far from the origin, which lets a light placed there give one level over the
        // whole quad.
        const t_vertex quad[4] = {{-5, 5, 5, 0, 0, -1}, {5, 5, 5, 0, 0, -1}, {-5, -5, 5, 0, 0, -1}, {5, -5, 5, 0, 0, -1}};
        SetTransforms(Identity(), Identity(), Perspective());
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL), D3D_OK);
        // A failed ASSERT here leaves this helper but not the calling test, which goes on to its
        // pixel checks.
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(t_vertex)), D3D_OK);
    }
};

// Works inside the fixture's tests because Within is a member of the fixture. It has no closing
// semicolon so that a caller can stream more text after it. The message part is evaluated on
// failure alone, and then a ReadBackBuffer() passed as pixels is called a second time.
#define EXPECT_PIXEL_WITHIN(pixels, x, y, color, tolerance)                                                 \
    EXPECT_TRUE(Within((pixels)[(y) * kWidth + (x)], (color), (tolerance)))                                 \
        << "pixel (" << (x) << ", " << (y) << ") is 0x" << std::hex << (pixels)[(y) * kWidth + (x)]           \
        << ", expected 0x" << (color) << std::dec

TEST_P(D3D9FfpTest, TexturedQuadModulatesTextureAndDiffuse)
{
    // Texels go row by row: red and green on top, blue and white below. Stretched over 64 pixels
    // each one covers a 32-pixel quarter, and the sample points at 10 and 50 lie well inside them.
    m_device->SetTexture(0, Texture(2, 2, {kRed, kGreen, kBlue, 0xFFFFFFFF}));
    t_rhw_vertex quad[4];
    // Half grey halves each texel channel: 0xFF times 0x80 / 0xFF is 0x80, while a zero channel
    // stays zero. Stage 0 modulates colour by default and takes its alpha from the texture, hence
    // 0xFF in the results.
    Quad(quad, 0, 0, 64, 64, 0xFF808080);
    m_device->SetFVF(kRhwFvf);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(t_rhw_vertex)), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 10, 10, 0xFF800000u);
    EXPECT_PIXEL(pixels, 50, 10, 0xFF008000u);
    EXPECT_PIXEL(pixels, 10, 50, 0xFF000080u);
    EXPECT_PIXEL(pixels, 50, 50, 0xFF808080u);
}

TEST_P(D3D9FfpTest, RedFirstByteOrderTexturesSampleTheirChannels)
{
    // The word 0xAABBGGRR: alpha 0x80, blue 0xFF, green 0x80, red 0x40; the X8 format samples alpha 1.
    const struct {
        D3DFORMAT format;
        uint32_t expected;
    } cases[] = {{D3DFMT_A8B8G8R8, 0x804080FFu}, {D3DFMT_X8B8G8R8, 0xFF4080FFu}};
    for (const auto& c : cases) {
        m_device->SetTexture(0, Texture(1, 1, {0x80FF8040u}, c.format));
        // White diffuse leaves the texel unchanged under the default modulate. The second case
        // covers the first although the depth is equal, as the default depth function is
        // less-or-equal.
        DrawQuad(0, 0, 64, 64, 0xFFFFFFFF);
        EXPECT_PIXEL(ReadBackBuffer(), 32, 32, c.expected) << D3DFormatName(c.format);
    }
}

TEST_P(D3D9FfpTest, TableFogFollowsEyeDepth)
{
    // The layout follows XYZ | DIFFUSE: three floats and then the packed colour.
    struct t_vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    // A quad filling the view at eye depth 5, red, fogged towards blue.
    const t_vertex quad[4] = {{-5, 5, 5, kRed}, {5, 5, 5, kRed}, {-5, -5, 5, kRed}, {5, -5, 5, kRed}};
    SetTransforms(Identity(), Identity(), Perspective());
    // Lighting is on by default and would replace the vertex colours with a lit result; the
    // expected mix needs pure red.
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    m_device->SetRenderState(D3DRS_FOGENABLE, 1);
    m_device->SetRenderState(D3DRS_FOGCOLOR, kBlue);
    // Render states are 32-bit integers, so float settings are handed over as their bit pattern.
    m_device->SetRenderState(D3DRS_FOGSTART, D3DFloatState(0.0f));
    m_device->SetRenderState(D3DRS_FOGEND, D3DFloatState(10.0f));
    m_device->SetRenderState(D3DRS_FOGDENSITY, D3DFloatState(0.1f));
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    const struct {
        D3DFOGMODE mode;
        // At depth 5, linear fog gives (10 - 5) / (10 - 0) = 0.5. With density 0.1 the exponent is
        // 0.5 for EXP, a factor of about 0.607, and 0.5 squared for EXP2, about 0.779.
        float factor;  // of the object colour
    } cases[] = {{D3DFOG_LINEAR, 0.5f}, {D3DFOG_EXP, std::exp(-0.5f)}, {D3DFOG_EXP2, std::exp(-0.25f)}};
    for (const auto& c : cases) {
        m_device->SetRenderState(D3DRS_FOGTABLEMODE, c.mode);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(t_vertex)), D3D_OK);
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        // What the fog takes from red it adds to blue, so the two sum to 255: linear gives 128 and
        // 127, EXP 155 and 100, EXP2 199 and 56.
        const uint32_t red = uint32_t(std::lround(255.0f * c.factor)), blue = 255 - red;
        EXPECT_PIXEL_WITHIN(pixels, 32, 32, 0xFF000000u | red << 16 | blue, 1) << "fog mode " << c.mode;
        // Near the corner the eye depth is still 5 but the straight distance to the eye is longer.
        // An equal result at both pixels shows that depth, not distance, drives the fog.
        EXPECT_PIXEL_WITHIN(pixels, 2, 60, 0xFF000000u | red << 16 | blue, 1) << "fog mode " << c.mode;
    }
    // Vertex fog gives the same linear result at constant depth.
    m_device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    // The table mode had to go back to NONE first, since table fog takes precedence over vertex
    // fog when both are set.
    m_device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(t_vertex)), D3D_OK);
    // The exact value is 127.5 in both channels, so either rounding must be accepted.
    EXPECT_PIXEL_WITHIN(ReadBackBuffer(), 32, 32, 0xFF800080u, 1);
}

TEST_P(D3D9FfpTest, AlphaTestComparesWithAlphaRef)
{
    // No texture is bound here, and the alpha argument defaults to the texture. Selecting the
    // diffuse colour brings the vertex alpha to the test.
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    m_device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // Alpha 0x7F is one below the reference and is rejected, leaving the clear colour; 0x80 on the
    // right half equals it and passes GREATEREQUAL. The pair pins down the boundary on both sides.
    DrawQuad(0, 0, 32, 64, 0x7FFF0000);
    DrawQuad(32, 0, 64, 64, 0x80FF0000);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 32, kBlack);
    EXPECT_PIXEL(pixels, 48, 32, 0x80FF0000u);
    // With the comparison turned round, 0x7F now passes. Its alpha is also written to the target
    // unchanged, as the next check shows.
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
    DrawQuad(0, 0, 64, 64, 0x7F00FF00);
    pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 32, 0x7F00FF00u);
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    // Alpha 0xFF would fail the LESS function that is still set, so blue can appear just because
    // the test is disabled.
    DrawQuad(0, 0, 64, 64, 0xFF0000FF);
    EXPECT_PIXEL(ReadBackBuffer(), 48, 32, kBlue);
}

TEST_P(D3D9FfpTest, DirectionalAndPointLightsLightTheQuadPerVertex)
{
    // Zeroing also clears specular and emissive, so diffuse and ambient are the sole
    // contributions.
    D3DMATERIAL9 material = {};
    material.Diffuse = {1, 1, 1, 1};
    // Each light source ends in a channel of its own: ambient reflects blue alone, the directional
    // light is red and the point light green. A wrong term therefore shows up in one channel.
    material.Ambient = {0, 0, 1, 1};
    m_device->SetMaterial(&material);
    m_device->SetRenderState(D3DRS_AMBIENT, 0x00202020);
    D3DLIGHT9 directional = {};
    directional.Type = D3DLIGHT_DIRECTIONAL;
    directional.Diffuse = {0.5f, 0, 0, 1};
    directional.Direction = {0, 0, 1};
    D3DLIGHT9 point = {};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {0, 0.5f, 0, 1};
    // The point light sits at the eye. Each corner is sqrt(75), about 8.66, away, inside the range
    // of 100, and a constant attenuation of 1 leaves no falloff with distance.
    point.Position = {0, 0, 0};
    point.Range = 100;
    point.Attenuation0 = 1;
    m_device->SetLight(0, &directional);
    m_device->SetLight(1, &point);
    m_device->LightEnable(0, 1);
    m_device->LightEnable(1, 1);
    DrawLitQuad();
    // Red from the directional light (N.L = 1), green from the point light at
    // the corners (N.L = 5 / sqrt(75)) spread over the quad, blue from the ambient.
    const uint32_t green = uint32_t(std::lround(255.0f * 0.5f * 5.0f / std::sqrt(75.0f)));
    const uint32_t expected = 0xFF800020u | green << 8;
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // The middle of the quad tells lighting per vertex from lighting per pixel: computed at the
    // pixel, N.L there would be 1 and green would be about 0x80 instead of 0x4A.
    EXPECT_PIXEL_WITHIN(pixels, 32, 32, expected, 1);
    EXPECT_PIXEL_WITHIN(pixels, 3, 60, expected, 1);

    // Out of the point light's range only the directional light and the ambient remain.
    point.Range = 4;
    // The new range is handed over with SetLight; the light stays enabled from before. Range 4 is
    // shorter than even the 5 units to the quad's centre.
    m_device->SetLight(1, &point);
    DrawLitQuad();
    EXPECT_PIXEL_WITHIN(ReadBackBuffer(), 32, 32, 0xFF800020u, 1);
}

TEST_P(D3D9FfpTest, EveryStageOperationCombinesAsDirect3DDefinesIt)
{
    // Argument 1 the texture, argument 2 the diffuse colour, argument 0 the factor.
    const uint32_t texel = 0x99CC6633, diffuse = 0x804080BF, factor = 0x40808080;
    m_device->SetTexture(0, Texture(1, 1, {texel}));
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
    // Channel 0 is red at bit 16, 1 is green at bit 8 and 2 is blue at bit 0.
    auto channel = [](uint32_t color, int c) { return float((color >> (16 - 8 * c)) & 0xFF) / 255.0f; };
    auto alpha = [](uint32_t color) { return float(color >> 24) / 255.0f; };
    using Formula = float (*)(float a0, float a1, float a2, float a1_alpha, float t_alpha, float d_alpha, float f_alpha);
    // Pairs each operation with its per-channel formula on 0..1 values. The lambdas capture
    // nothing, which is what lets them convert to the plain function pointer. Argument 1 is the
    // texture here, so a1_alpha and t_alpha receive the same number.
    const struct {
        D3DTEXTUREOP op;
        Formula formula;
    } cases[] = {
        {D3DTOP_SELECTARG1, [](float, float a1, float, float, float, float, float) { return a1; }},
        {D3DTOP_SELECTARG2, [](float, float, float a2, float, float, float, float) { return a2; }},
        {D3DTOP_MODULATE, [](float, float a1, float a2, float, float, float, float) { return a1 * a2; }},
        {D3DTOP_MODULATE2X, [](float, float a1, float a2, float, float, float, float) { return 2 * a1 * a2; }},
        {D3DTOP_MODULATE4X, [](float, float a1, float a2, float, float, float, float) { return 4 * a1 * a2; }},
        {D3DTOP_ADD, [](float, float a1, float a2, float, float, float, float) { return a1 + a2; }},
        {D3DTOP_ADDSIGNED, [](float, float a1, float a2, float, float, float, float) { return a1 + a2 - 0.5f; }},
        {D3DTOP_ADDSIGNED2X,
         [](float, float a1, float a2, float, float, float, float) { return 2 * (a1 + a2 - 0.5f); }},
        {D3DTOP_SUBTRACT, [](float, float a1, float a2, float, float, float, float) { return a1 - a2; }},
        {D3DTOP_ADDSMOOTH, [](float, float a1, float a2, float, float, float, float) { return a1 + a2 - a1 * a2; }},
        {D3DTOP_BLENDDIFFUSEALPHA,
         [](float, float a1, float a2, float, float, float d, float) { return a1 * d + a2 * (1 - d); }},
        {D3DTOP_BLENDTEXTUREALPHA,
         [](float, float a1, float a2, float, float t, float, float) { return a1 * t + a2 * (1 - t); }},
        {D3DTOP_BLENDFACTORALPHA,
         [](float, float a1, float a2, float, float, float, float f) { return a1 * f + a2 * (1 - f); }},
        {D3DTOP_BLENDTEXTUREALPHAPM,
         [](float, float a1, float a2, float, float t, float, float) { return a1 + a2 * (1 - t); }},
        {D3DTOP_BLENDCURRENTALPHA,  // current is the diffuse colour at stage 0
         [](float, float a1, float a2, float, float, float d, float) { return a1 * d + a2 * (1 - d); }},
        {D3DTOP_PREMODULATE, [](float, float a1, float, float, float, float, float) { return a1; }},
        {D3DTOP_MODULATEALPHA_ADDCOLOR,
         [](float, float a1, float a2, float a1a, float, float, float) { return a1 + a1a * a2; }},
        {D3DTOP_MODULATECOLOR_ADDALPHA,
         [](float, float a1, float a2, float a1a, float, float, float) { return a1 * a2 + a1a; }},
        {D3DTOP_MODULATEINVALPHA_ADDCOLOR,
         [](float, float a1, float a2, float a1a, float, float, float) { return (1 - a1a) * a2 + a1; }},
        {D3DTOP_MODULATEINVCOLOR_ADDALPHA,
         [](float, float a1, float a2, float a1a, float, float, float) { return (1 - a1) * a2 + a1a; }},
        {D3DTOP_MULTIPLYADD, [](float a0, float a1, float a2, float, float, float, float) { return a0 + a1 * a2; }},
        {D3DTOP_LERP,
         [](float a0, float a1, float a2, float, float, float, float) { return a0 * a1 + (1 - a0) * a2; }},
    };
    for (const auto& c : cases) {
        // The colour operation is the one state that changes between cases, and each draw covers
        // the previous result.
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        DrawQuad(0, 0, 64, 64, diffuse);
        uint32_t expected = 0;
        for (int ch = 0; ch < 3; ++ch) {
            float value = c.formula(channel(factor, ch), channel(texel, ch), channel(diffuse, ch), alpha(texel),
                                    alpha(texel), alpha(diffuse), alpha(factor));
            // Results leave the stage clamped to 0..1. In ADD the red channel is 0.8 + 0.25 and
            // becomes 1; in SUBTRACT the green channel is 0.4 - 0.5 and becomes 0.
            value = value < 0 ? 0 : value > 1 ? 1 : value;
            expected |= uint32_t(std::lround(value * 255.0f)) << (16 - 8 * ch);
        }
        // Alpha is masked off because the formulas describe the colour operation alone; expected
        // has a zero top byte to match.
        const uint32_t got = ReadBackBuffer()[32 * kWidth + 32] & 0xFFFFFF;
        EXPECT_TRUE(Within(got, expected, 1)) << "operation " << c.op << ": 0x" << std::hex << got << ", expected 0x"
                                              << expected;
    }

    // A second stage adds the factor to the first stage's result kept in the temporary register.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    m_device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEMP);
    // The complement of 0x80 is 0x7F. Added to the texel CC 66 33 it gives 0x14B, clamped to FF,
    // then E5 and B2.
    m_device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR | D3DTA_COMPLEMENT);
    m_device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Current was not overwritten by stage 0, whose result went to the temporary register, so its
    // alpha is the 0x80 of the diffuse colour.
    m_device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE);
    DrawQuad(0, 0, 64, 64, diffuse);
    // temp = texel; current stays the diffuse colour, whose alpha passes.
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, 0x80FFE5B2u);
}

TEST_P(D3D9FfpTest, SpotLightConeAndSpecularHighlight)
{
    D3DMATERIAL9 material = {};
    material.Diffuse = {1, 1, 1, 1};
    m_device->SetMaterial(&material);
    // A spot at the eye along +z; the corners lie between the inner and outer cone.
    D3DLIGHT9 spot = {};
    spot.Type = D3DLIGHT_SPOT;
    spot.Diffuse = {1, 1, 1, 1};
    spot.Direction = {0, 0, 1};
    spot.Range = 100;
    spot.Attenuation0 = 1;
    // A falloff of 1 makes the light fade linearly in the cosine between the two cones, which is
    // what the cone formula below assumes.
    spot.Falloff = 1;
    // Theta and Phi are full angles in radians, so the half angles are 50 and 60 degrees. The
    // corners lie at about 54.7 degrees, between them.
    spot.Theta = 100.0f * 3.14159265f / 180.0f;
    spot.Phi = 120.0f * 3.14159265f / 180.0f;
    m_device->SetLight(0, &spot);
    m_device->LightEnable(0, 1);
    DrawLitQuad();
    const float rho = 1.0f / std::sqrt(3.0f);  // the corners' cosine to the axis, and their N.L
    // In numbers: (0.577 - 0.5) / (0.643 - 0.5), about 0.54. Multiplied by N.L = 0.577 and 255
    // this gives a grey level of 80.
    const float cone = (rho - std::cos(spot.Phi / 2)) / (std::cos(spot.Theta / 2) - std::cos(spot.Phi / 2));
    const uint32_t level = uint32_t(std::lround(255.0f * rho * cone));
    EXPECT_PIXEL_WITHIN(ReadBackBuffer(), 32, 32, 0xFF000000u | level * 0x010101u, 1);

    // Specular from a directional light straight on, for a distant viewer: the half vector is the normal.
    m_device->LightEnable(0, 0);
    D3DLIGHT9 directional = {};
    directional.Type = D3DLIGHT_DIRECTIONAL;
    directional.Specular = {1, 1, 1, 1};
    directional.Direction = {0, 0, 1};
    m_device->SetLight(1, &directional);
    m_device->LightEnable(1, 1);
    // Black diffuse with alpha 1 removes the diffuse term but keeps the pixel opaque, so the red
    // can come from the specular term alone.
    material.Diffuse = {0, 0, 0, 1};
    material.Specular = {1, 0, 0, 1};
    material.Power = 10;
    m_device->SetMaterial(&material);
    // A local viewer is the default. It would tilt the half vector at the corners and, with power
    // 10, cut the highlight to about 0.3; for a distant viewer N.H is 1 and the power does not
    // matter.
    m_device->SetRenderState(D3DRS_LOCALVIEWER, 0);
    m_device->SetRenderState(D3DRS_SPECULARENABLE, 1);
    DrawLitQuad();
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, kRed);
    m_device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    DrawLitQuad();
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, kBlack);
}

TEST_P(D3D9FfpTest, RasterStatesDepthBiasFillBlendAndWriteMask)
{
    // Depth bias: the same quad again passes a LESS test only when biased towards the viewer.
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawQuad(0, 0, 64, 64, kRed);
    DrawQuad(0, 0, 32, 64, kGreen);
    // A negative bias lowers the depth of the blue quad just enough to pass LESS against the red
    // one.
    m_device->SetRenderState(D3DRS_DEPTHBIAS, D3DFloatState(-0.001f));
    DrawQuad(32, 0, 64, 64, kBlue);
    m_device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 32, kRed);
    EXPECT_PIXEL(pixels, 48, 32, kBlue);
    // From here on the depth test is off, so the later sections need to clear the colour target
    // alone.
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);

    // Wireframe draws the edges only.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    DrawQuad(8, 8, 56, 56, kGreen);
    m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    pixels = ReadBackBuffer();
    // The point (20, 8) is on the top edge. The point (20, 30) avoids the outline as well as the
    // diagonal shared by the two triangles, which runs along x + y = 64.
    EXPECT_PIXEL(pixels, 20, 8, kGreen);
    EXPECT_PIXEL(pixels, 20, 30, kBlack);

    // Separate alpha blending with a reverse-subtract colour operation, and a write mask without red.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80808080, 1.0f, 0);
    // Passes the source alpha 0x40 on to the blender, so that it could show in the result if the
    // colour blend were applied to alpha too.
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    m_device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);  // dest - source
    m_device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    // Both alpha factors are zero, so the stored alpha becomes 0. With the colour operation it
    // would have been 0x80 - 0x40 = 0x40.
    m_device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
    m_device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    m_device->SetRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xE);  // green, blue, alpha
    // Green is 0x80 - 0x20 = 0x60 and blue 0x80 - 0x10 = 0x70, while red keeps 0x80 because the
    // mask blocks it.
    DrawQuad(0, 0, 64, 64, 0x40402010);
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, 0x00806070u);
}

TEST_P(D3D9FfpTest, DrawAfterColorFillAndClearKeepsItsScissorAndWriteMask)
{
    // ColorFill and Clear set GL's scissor and masks themselves; the next draw
    // with unchanged render states must set its own again.
    m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    const RECT left = {0, 0, 32, 64};
    m_device->SetScissorRect(&left);
    DrawQuad(0, 0, 64, 64, kRed);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    const RECT right = {48, 0, 64, 64};
    // This rectangle lies outside the scissor rectangle and is still filled: ColorFill does not
    // follow the scissor state.
    EXPECT_EQ(m_device->ColorFill(back, &right, kBlue), D3D_OK);
    // GetBackBuffer hands out a reference that the caller has to give back.
    back->Release();
    // No render state changed since the red quad. Green must reach x = 16 and must stop before x =
    // 56, where the fill's blue has to survive.
    DrawQuad(0, 0, 64, 64, kGreen);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 32, kGreen);
    EXPECT_PIXEL(pixels, 56, 32, kBlue);

    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x1);  // red only
    // Makes red-only the mask of the latest draw, so that the draw after the Clear asks for the
    // same mask again.
    DrawQuad(0, 0, 64, 64, kRed);
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // Clear is held to the scissor rectangle, which is why the blue at x = 56 is still expected at
    // the end.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x1);
    // White through a red-only mask over the cleared black gives pure red. If the mask used by the
    // Clear were still in force, the pixel would be white.
    DrawQuad(0, 0, 64, 64, 0xFFFFFFFF);
    pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 32, 0xFFFF0000u);
    EXPECT_PIXEL(pixels, 56, 32, kBlue);
}

TEST_P(D3D9FfpTest, DotProduct3OfTextureAndFactorGoesToEveryChannel)
{
    // Green and blue are 0x80, almost the middle of the range, so they add next to nothing and red
    // decides the result.
    const uint32_t texel = 0xFFC08080, factor = 0xFFFF8080;
    m_device->SetTexture(0, Texture(1, 1, {texel}));
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    DrawQuad(0, 0, 64, 64, 0xFFFFFFFF);
    float dot = 0.0f;
    for (int shift = 0; shift < 24; shift += 8)
        dot += (float((texel >> shift) & 0xFF) / 255.0f - 0.5f) * (float((factor >> shift) & 0xFF) / 255.0f - 0.5f);
    // Channels are centred on 0.5 and the sum is scaled by 4. Red gives (0.753 - 0.5) * (1 - 0.5)
    // * 4, about 0.506, which is 129 or 0x81. The value must fit in a byte for the shifts below to
    // keep the channels apart.
    const uint32_t value = uint32_t(std::lround(255.0f * 4.0f * dot));
    // This operation writes its result to alpha as well, so the same byte is expected four times.
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, value << 24 | value << 16 | value << 8 | value);
}

TEST_P(D3D9FfpTest, ProjectedTextureTransformDividesPerPixel)
{
    // Coordinates (s, q) = (u * q, q) with q from 1 on the left to 3 on the
    // right: projected, u = 0.5 falls at a quarter of the width, not half.
    struct t_vertex {
        float x, y, z, rhw;
        float s, t, q;
    };
    // With rhw 1 both s and q run linearly over the width f from 0 to 1: s = 3f and q = 1 + 2f.
    // Then s / q = 0.5 at f = 0.25, which is pixel 16.
    const t_vertex quad[4] = {{0, 0, 0.5f, 1, 0, 0, 1}, {64, 0, 0.5f, 1, 3, 0, 3},
                              {0, 64, 0.5f, 1, 0, 1, 1}, {64, 64, 0.5f, 1, 3, 3, 3}};
    m_device->SetTexture(0, Texture(2, 1, {kRed, kGreen}));
    const D3DMATRIX identity = Identity();
    m_device->SetTransform(D3DTS_TEXTURE0, &identity);
    // Three coordinates are produced and the last one, q, becomes the divisor.
    m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    // Texture set 0 must be declared with three floats. With the default of two, q would not be
    // read and the stride would not match the format.
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE(D3DFVF_TEXTUREFORMAT3, 0));
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(t_vertex)), D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    // These two pixels rule out the near misses: with no division pixel 12 would already be green
    // (s is about 0.59), and with a division at the vertices pixel 20 would still be red (u is
    // about 0.32).
    EXPECT_PIXEL(pixels, 12, 32, kRed);
    EXPECT_PIXEL(pixels, 20, 32, kGreen);
    EXPECT_PIXEL(pixels, 40, 32, kGreen);

    // The matrix applies before the division: halving s moves the edge to u = 1.
    D3DMATRIX half = identity;
    half.m[0][0] = 0.5f;
    m_device->SetTransform(D3DTS_TEXTURE0, &half);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(t_vertex)), D3D_OK);
    pixels = ReadBackBuffer();
    // Now u = 1.5f / (1 + 2f), which reaches 0.5 only at the right border, so pixel 40 has turned
    // from green to red.
    EXPECT_PIXEL(pixels, 40, 32, kRed);
}

TEST_P(D3D9FfpTest, GeneratedCoordinatesFromCameraSpacePositionAndNormal)
{
    struct t_vertex {
        float x, y, z, nx, ny, nz;
    };
    // Normals point left on the left edge and right on the right edge.
    const t_vertex quad[4] = {{-5, 5, 5, -1, 0, 0}, {5, 5, 5, 1, 0, 0}, {-5, -5, 5, -1, 0, 0}, {5, -5, 5, 1, 0, 0}};
    SetTransforms(Identity(), Identity(), Perspective());
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    m_device->SetTexture(0, Texture(2, 1, {kRed, kGreen}));
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    // Two generated coordinates pass through the texture matrix. The texture is one texel high, so
    // v has no influence on the colour.
    m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // u = x / 10 + 0.5 of the camera-space position (x, y, z, 1): the edge between the texels at x = 0.
    D3DMATRIX from_position = {};
    // Row-vector layout: m[0][0] scales x, and m[3][0] is added through the fourth input
    // component, which is 1.
    from_position.m[0][0] = 0.1f;
    from_position.m[3][0] = 0.5f;
    m_device->SetTransform(D3DTS_TEXTURE0, &from_position);
    m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(t_vertex)), D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    // World x = 0 projects to pixel 32, and the two samples stand four pixels to either side of
    // it.
    EXPECT_PIXEL(pixels, 28, 32, kRed);
    EXPECT_PIXEL(pixels, 36, 32, kGreen);

    // u = 0.25 * nx + 0.5 of the camera-space normal: 0.25 on the left, 0.75 on the right.
    D3DMATRIX from_normal = {};
    from_normal.m[0][0] = 0.25f;
    from_normal.m[3][0] = 0.5f;
    m_device->SetTransform(D3DTS_TEXTURE0, &from_normal);
    m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(t_vertex)), D3D_OK);
    pixels = ReadBackBuffer();
    // Between the edges nx is interpolated, so u crosses 0.5 in the middle again: pixel 20 is on
    // the red side and pixel 44 on the green.
    EXPECT_PIXEL(pixels, 20, 32, kRed);
    EXPECT_PIXEL(pixels, 44, 32, kGreen);

    // Reflection vectors for a local viewer: at the left edge the view ray (-1, 1, 1) / sqrt(3)
    // meets the normal (-1, 0, 0) and leaves with x = +1 / sqrt(3), the mirror of the normal case.
    m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    // The matrix made for the normals stays in place. On the left u = 0.25 * 0.577 + 0.5, about
    // 0.64 and so green; on the right it is about 0.36 and so red.
    m_device->SetRenderState(D3DRS_LOCALVIEWER, 1);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(t_vertex)), D3D_OK);
    pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 4, 32, kGreen);
    EXPECT_PIXEL(pixels, 60, 32, kRed);
}

TEST_P(D3D9FfpTest, UserClipPlaneInWorldSpaceCutsTheQuad)
{
    struct t_vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    // World x from -0.5 to 1.5; the view moves it to -1..1; the plane keeps world x >= 0.
    const t_vertex quad[4] = {{-0.5f, 1, 0.5f, kGreen}, {1.5f, 1, 0.5f, kGreen},
                              {-0.5f, -1, 0.5f, kGreen}, {1.5f, -1, 0.5f, kGreen}};
    D3DMATRIX view = Identity();
    view.m[3][0] = -0.5f;
    SetTransforms(Identity(), view, Identity());
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    // Plane coefficients a, b, c, d keep the points where ax + by + cz + d >= 0, here x >= 0.
    const float plane[4] = {1, 0, 0, 0};
    m_device->SetClipPlane(0, plane);
    // The value is a bit mask, and bit 0 enables plane 0.
    m_device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(t_vertex)), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // World x = 0 becomes view x = -0.5, which is pixel 16 of 64, between these two samples. A
    // plane applied after the view transform would cut at pixel 32 and leave pixel 17 black.
    EXPECT_PIXEL(pixels, 14, 32, kBlack);
    EXPECT_PIXEL(pixels, 17, 32, kGreen);
    EXPECT_PIXEL(pixels, 60, 32, kGreen);
}

TEST_P(D3D9FfpTest, StencilWrittenByOneDrawLimitsTheNext)
{
    m_device->SetRenderState(D3DRS_STENCILENABLE, 1);
    m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    m_device->SetRenderState(D3DRS_STENCILREF, 1);
    // With no colour written, the red of the next quad can never appear; it leaves just the
    // reference value 1 in the stencil of the left half.
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);  // stencil only
    DrawQuad(0, 0, 32, 64, kRed);
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The reference stays 1. The right half still holds the 0 from SetUp, so the green quad is
    // rejected there.
    m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    DrawQuad(0, 0, 64, 64, kGreen);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 32, kGreen);
    EXPECT_PIXEL(pixels, 48, 32, kBlack);
}

TEST_P(D3D9FfpTest, DrawCallsCoverEveryPrimitiveTypeAndSource)
{
    m_device->SetFVF(kRhwFvf);
    t_rhw_vertex v[4];
    // Fan from a vertex buffer, top-left quarter.
    Quad(v, 0, 0, 32, 32, kRed);
    // Quad fills its vertices in strip order, but a fan needs them round the outline, so the last
    // two change places.
    const t_rhw_vertex fan[4] = {v[0], v[1], v[3], v[2]};
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Room for two quads: vertices 0 to 3 hold the fan and 4 to 7 the quad for the indexed draw.
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof fan * 2, 0, kRhwFvf, D3DPOOL_MANAGED, &buffer), D3D_OK);
    void* data = nullptr;
    // Offset and size 0 lock the whole buffer. The pointer is good until Unlock, so both copies
    // happen before it.
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, fan, sizeof fan);
    Quad(v, 32, 0, 64, 32, kGreen);
    std::memcpy(static_cast<char*>(data) + sizeof fan, v, sizeof v);
    buffer->Unlock();
    m_device->SetStreamSource(0, buffer, 0, sizeof(t_rhw_vertex));
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    // Indexed list from the same buffer (vertices 4-7), top-right quarter.
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(m_device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    // Indices count from the base vertex 4 given to the draw, so 0 means vertex 4. Starting the
    // second triangle at 2, 1 gives both the same winding, so culling treats them alike.
    const WORD list[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, list, sizeof list);
    indices->Unlock();
    m_device->SetIndices(indices);
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    // Indexed from user memory (32-bit indices), bottom-left quarter.
    Quad(v, 0, 32, 32, 64, kBlue);
    const uint32_t list32[6] = {0, 1, 2, 2, 1, 3};
    // Here the vertex count comes before the primitive count, and indices and vertices are both
    // read straight from the arrays. The index format has to match the 32-bit list.
    ASSERT_EQ(m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, list32, D3DFMT_INDEX32, v,
                                               sizeof(t_rhw_vertex)),
              D3D_OK);
    // Lines and points in the bottom-right quarter.
    const t_rhw_vertex line[2] = {{40, 40, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {60, 40, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(t_rhw_vertex)), D3D_OK);
    m_device->SetRenderState(D3DRS_POINTSIZE, D3DFloatState(4.0f));
    // Size 4 around (50, 54) covers x from 48 to 52 and y from 52 to 56, which takes in (51, 55)
    // but not (56, 54).
    const t_rhw_vertex dot = {50, 54, 0.5f, 1, 0xFFFFFF00, 0, 0};
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &dot, sizeof(t_rhw_vertex)), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 16, kRed);
    EXPECT_PIXEL(pixels, 48, 16, kGreen);
    EXPECT_PIXEL(pixels, 16, 48, kBlue);
    EXPECT_PIXEL(pixels, 50, 40, 0xFFFFFFFFu);
    EXPECT_PIXEL(pixels, 50, 42, kBlack);
    EXPECT_PIXEL(pixels, 51, 55, 0xFFFFFF00u);  // a 4-pixel point covers its neighbours
    EXPECT_PIXEL(pixels, 56, 54, kBlack);
    // The user-pointer draws left stream 0 and the index buffer unbound.
    IDirect3DVertexBuffer9* bound = nullptr;
    UINT offset = 0, stride = 0;
    // GetStreamSource would add a reference to a buffer it returned; since null is expected, there
    // is nothing to release for bound.
    ASSERT_EQ(m_device->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    buffer->Release();
    indices->Release();
}

TEST_P(D3D9FfpTest, PointSpritesSpanTheTextureOverThePoint)
{
    m_device->SetTexture(0, Texture(2, 2, {kRed, kGreen, kBlue, 0xFFFFFFFF}));
    // With sprites on, coordinates run from 0 to 1 across the point instead of coming from the
    // vertex. The vertex's own (0, 0) would paint the whole point red.
    m_device->SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
    m_device->SetRenderState(D3DRS_POINTSIZE, D3DFloatState(16.0f));
    m_device->SetFVF(kRhwFvf);
    // The 16-pixel point centred on 32 spans 24 to 40, so each texel covers 8 pixels and y = 44
    // lies outside.
    const t_rhw_vertex point = {32, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 27, 27, kRed);
    EXPECT_PIXEL(pixels, 37, 27, kGreen);
    EXPECT_PIXEL(pixels, 27, 37, kBlue);
    EXPECT_PIXEL(pixels, 37, 37, 0xFFFFFFFFu);
    EXPECT_PIXEL(pixels, 32, 44, kBlack);
}

TEST_P(D3D9FfpTest, ShadersReadConstantsAndDeclaredStreamsByConvention)
{
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    // Shaders are given as GLSL text. Inputs are named in_ plus usage and index, and float
    // constants are read from vs_c. The source calls d3d_clip_to_gl without defining it, so it
    // relies on the device to provide that function.
    ASSERT_EQ(m_device->CreateVertexShader("#version 330 core\n"
                                           "uniform vec4 vs_c[256];\n"
                                           "in vec4 in_POSITION0;\n"
                                           "in vec4 in_COLOR0;\n"
                                           "out vec4 color;\n"
                                           "void main() {\n"
                                           "  color = in_COLOR0;\n"
                                           "  gl_Position = d3d_clip_to_gl(vec4(in_POSITION0.xyz * vs_c[4].x, 1.0));\n"
                                           "}\n",
                                           &vs),
              D3D_OK);
    // Float constants arrive in ps_c and booleans in ps_b. The input is matched by name with the
    // vertex shader's output color.
    ASSERT_EQ(m_device->CreatePixelShader("#version 330 core\n"
                                          "uniform vec4 ps_c[224];\n"
                                          "uniform bool ps_b[16];\n"
                                          "in vec4 color;\n"
                                          "out vec4 o_color;\n"
                                          "void main() { o_color = ps_b[2] ? ps_c[1] : color; }\n",
                                          &ps),
              D3D_OK);
    // Positions in stream 0, colours in stream 1.
    const float positions[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    const D3DCOLOR colors[4] = {kRed, kRed, kRed, kRed};
    // Each element names its stream, so in_POSITION0 is fed from stream 0 and in_COLOR0 from
    // stream 1, both at offset 0. The end marker is required.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    IDirect3DVertexBuffer9 *position_buffer = nullptr, *color_buffer = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof positions, 0, 0, D3DPOOL_MANAGED, &position_buffer), D3D_OK);
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof colors, 0, 0, D3DPOOL_MANAGED, &color_buffer), D3D_OK);
    void* data = nullptr;
    position_buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, positions, sizeof positions);
    position_buffer->Unlock();
    color_buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, colors, sizeof colors);
    color_buffer->Unlock();
    m_device->SetVertexDeclaration(declaration);
    // The strides are the sizes of one element: three floats are 12 bytes and one packed colour is
    // 4.
    m_device->SetStreamSource(0, position_buffer, 0, 12);
    m_device->SetStreamSource(1, color_buffer, 0, 4);
    m_device->SetVertexShader(vs);
    m_device->SetPixelShader(ps);
    const float half[4] = {0.5f, 0, 0, 0}, green[4] = {0, 1, 0, 1};
    // Register 4 is the vs_c[4] that the shader multiplies by. Corners at ±0.5 cover pixels 16 to
    // 48, so (8, 8) stays black.
    m_device->SetVertexShaderConstantF(4, half, 1);  // the quad shrinks to the middle half
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 32, 32, kRed);
    EXPECT_PIXEL(pixels, 8, 8, kBlack);
    // The new constant has no effect until ps_b[2] is true, which the next call sets; the red
    // result above came from the other branch.
    m_device->SetPixelShaderConstantF(1, green, 1);
    const BOOL on[3] = {0, 0, 1};
    m_device->SetPixelShaderConstantB(0, on, 3);
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, kGreen);
    // The alpha test applies to the shader's output.
    const float faint[4] = {1, 1, 1, 0.25f};
    // Alpha 0.25 is stored as 0x40. It fails GREATER than 0x80, so the earlier green stays, and
    // then passes LESS, which writes 0x40FFFFFF.
    m_device->SetPixelShaderConstantF(1, faint, 1);
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    m_device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, kGreen);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, 0x40FFFFFFu);

    // A vertex shader without a pixel shader draws through the fixed-function pixel stages: its
    // output `color` is none of theirs, so the diffuse colour reads as white.
    m_device->SetPixelShader(nullptr);
    // The white expected below has alpha 1, which the LESS comparison would reject, so the alpha
    // test has to be off first.
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, 0xFFFFFFFFu);
    vs->Release();
    ps->Release();
    declaration->Release();
    position_buffer->Release();
    color_buffer->Release();
    IDirect3DVertexShader9* bad = nullptr;
    // Source that does not compile is reported through the return code of the creation call, not
    // at the first draw.
    EXPECT_EQ(m_device->CreateVertexShader("void main() { not glsl }", &bad), D3DERR_INVALIDCALL);
}

TEST_P(D3D9FfpTest, ProgramCacheReusesProgramsOfTheSameKey)
{
    // Set before the loop so that the comparison function is the same in each draw and just the
    // enable flag tells the programs apart.
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    for (int i = 0; i < 3; ++i) {
        DrawQuad(0, 0, 8, 8, kRed);
        m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        DrawQuad(0, 0, 8, 8, kRed);
        m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        // The fog colour is a shader value. If it were part of the key, the third round would miss
        // again after the colour changes from 0 to 1.
        m_device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR(i));  // a value, not a key: no new program
    }
    const t_d3d_program_cache_stats stats = m_device->ProgramCacheStats();
    // Six draws use two keys, alpha test off and on. The first round misses both, and the two
    // later rounds find them: 2 misses and 4 hits.
    EXPECT_EQ(stats.misses, 2u);
    EXPECT_EQ(stats.hits, 4u);
}

// The normal matrix (u_ffp) is the inverse transpose of world-view: for
// affine world-view matrices, a projective one and a singular one (the
// identity stands in).
TEST(D3D9FfpValuesTest, NormalMatrixIsTheInverseTransposeOfWorldView)
{
    // One world and view pair; singular selects which of the two checks below applies.
    struct t_case {
        const char* name;
        D3DMATRIX world, view;
        bool singular;
    };
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const D3DMATRIX identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // Rotated about z, scaled unevenly, moved.
    const D3DMATRIX affine = {{{2 * c, 2 * s, 0, 0}, {-0.5f * s, 0.5f * c, 0, 0}, {0, 0, 3, 0}, {4, -5, 6, 1}}};
    const D3DMATRIX dense = {{{1, 0.2f, 0.3f, 0}, {0.4f, 1.5f, 0.6f, 0}, {0.7f, 0.8f, 2, 0}, {1, 2, 3, 1}}};
    // The fourth column is not 0, 0, 0, 1, so an inverse that assumes an affine matrix would give
    // a wrong answer here.
    const D3DMATRIX projective = {{{1, 0, 0, 0.1f}, {0, 2, 0, 0}, {0, 0, 1, 0.2f}, {1, 2, 3, 1.5f}}};
    // The zero third row flattens z, so the determinant is 0 and no inverse exists.
    const D3DMATRIX flat = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 1}}};
    const t_case cases[] = {
        {"affine world", affine, identity, false},
        {"affine world and view", dense, affine, false},
        {"projective world", projective, identity, false},
        {"singular world", flat, identity, true},
    };
    CD3DStateModel state;
    state.SetDefaults(true);
    t_ffp_key key = {};
    // The test for the normal matrix turns on both normals and lighting in the key; the product
    // test further down leaves its key zero.
    key.normal = key.lighting = 1;
    for (const t_case& test : cases) {
        SCOPED_TRACE(test.name);
        // Index 0 holds the world matrix and index 1 the view; the product test also fills index
        // 2, the projection.
        state.transforms[0] = test.world;
        state.transforms[1] = test.view;
        // Zeroed anew for each case, so a value that was not written cannot pass on the result of
        // the case before.
        float out[kFfpUniformCount][4] = {};
        D3DFfpUniforms(state, key, out, kFfpUniformCount, kD3DChangedMatrices);
        const float(*normal)[4] = out + kFfpNormalMatrix;
        const float(*world_view)[4] = out + kFfpWorldView;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // Transposed back, the normal matrix times world-view is the identity.
                float product = 0.0f;
                // Summing over the first index of both matrices multiplies the transpose of the
                // normal matrix by world-view. If the normal matrix is the inverse transpose, its
                // transpose is the inverse and the product is the identity.
                for (int k = 0; k < 4; ++k)
                    product += normal[k][i] * world_view[k][j];
                if (test.singular)
                    EXPECT_EQ(normal[i][j], i == j ? 1.0f : 0.0f) << i << ", " << j;
                else
                    EXPECT_NEAR(product, i == j ? 1.0f : 0.0f, 1e-5f) << i << ", " << j;
            }
    }
}

// World-view and world-view-projection (u_ffp) are the products of the
// matrices, summed in the order of the row-vector product, to the bit: also
// where the view or the projection is the identity, with entries of -0 and
// infinities (whose products with the identity's zeros are not themselves).
TEST(D3D9FfpValuesTest, WorldViewProductsAreExactWithIdentityViewAndProjection)
{
    auto product = [](const D3DMATRIX& a, const D3DMATRIX& b) {
        D3DMATRIX out = {};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // The sum starts with the first product, not with 0: adding -0 to +0 gives +0 and
                // would lose a sign that the bit comparison sees. The order of the additions
                // matters as well, since each one rounds.
                float sum = a.m[i][0] * b.m[0][j];
                for (int k = 1; k < 4; ++k)
                    sum += a.m[i][k] * b.m[k][j];
                out.m[i][j] = sum;
            }
        return out;
    };
    // Equal bits, or both not a number.
    auto same = [](const float* a, const float* b) {
        // memcmp tells -0 from +0, which == does not. Two NaNs count as equal because their bit
        // patterns may differ.
        for (int i = 0; i < 16; ++i)
            if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i])))
                return false;
        return true;
    };
    const D3DMATRIX identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const D3DMATRIX moved = {{{0.05f, 0, 0, 0}, {0, 0.05f, 0, 0}, {0, 0, 0.05f, 0}, {-0.4f, 0.3f, 0.5f, 1}}};
    const D3DMATRIX view = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {2, -1, 3, 1}}};
    const D3DMATRIX perspective = {{{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1.01f, 1}, {0, 0, -0.1f, 0}}};
    D3DMATRIX negative_zero = moved, infinite = moved;
    // Multiplying by the identity does not keep this entry: -0 * 1 plus the +0 of the following
    // products is +0. Copying the world matrix as a shortcut would therefore fail.
    negative_zero.m[3][0] = -0.0f;
    // Infinity times the identity's zeros is not a number, so the other three entries of row 1
    // become NaN, while the infinity itself stays in column 2.
    infinite.m[1][2] = INFINITY;
    const struct {
        const char* name;
        D3DMATRIX world, view, projection;
    } cases[] = {
        {"identity view and projection", moved, identity, identity},
        {"identity view", moved, identity, perspective},
        {"identity projection", moved, view, identity},
        {"neither", moved, view, perspective},
        {"-0 in the world", negative_zero, identity, identity},
        {"infinity in the world", infinite, identity, identity},
        {"infinity, then a projection", infinite, identity, perspective},
    };
    CD3DStateModel state;
    state.SetDefaults(true);
    const t_ffp_key key = {};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        state.transforms[0] = test.world;
        state.transforms[1] = test.view;
        state.transforms[2] = test.projection;
        float out[kFfpUniformCount][4] = {};
        D3DFfpUniforms(state, key, out, kFfpUniformCount, kD3DChangedMatrices);
        // World times view comes first and the projection second. Rounding makes float products
        // depend on the grouping, so world times (view times projection) could differ in the last
        // bits.
        const D3DMATRIX world_view = product(test.world, test.view);
        const D3DMATRIX wvp = product(world_view, test.projection);
        // Each uniform row has four floats, and same reads sixteen in a row, covering the four
        // rows that start at this index.
        EXPECT_TRUE(same(out[kFfpWorldView], &world_view.m[0][0]));
        EXPECT_TRUE(same(out[kFfpWorldViewProjection], &wvp.m[0][0]));
    }
}

// Parameterised tests run for the values listed here, so the device tests use the headless
// backend. The two value tests have a suite name of their own and run without a parameter.
INSTANTIATE_TEST_SUITE_P(Headless, D3D9FfpTest, testing::Values(D3D9Backend::kHeadless), D3D9BackendName);

}  // namespace
