// Effect passes drawing on the Direct3D layer, read back headless and on an
// SDL window: textures through sampler_state, constants, varyings matched
// by semantic, the pipeline states Direct3D applies after a pixel shader,
// comparison samplers and the pixel shader's position and face inputs.
#include <cmath>
#include <string>

#include "d3d9_fixture.h"
#include "platform/effect/d3dx_effect.h"

namespace {

// Direct3D packs these as 0xAARRGGBB. All have full alpha, and the pixel checks compare alpha
// along with the colour.
constexpr D3DCOLOR kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kWhite = 0xFFFFFFFF;

// Clip-space quads: position and one texture coordinate, v down.
struct t_vertex {
    float x, y, z, u, v;
};
// Must match t_vertex: three position floats, then one two-float coordinate set, 20 bytes a
// vertex. The FVF also supplies POSITION and TEXCOORD0 to the vertex shaders.
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_TEX1;

// An identity World, a texture through sampler_state, and a vertex shader
// whose outputs come in another order than the pixel shader's inputs.
const char kTexturedEffect[] = R"(
float4x4 World = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float4 Tint = {0.5, 1, 1, 1};
texture Image;
sampler2D ImageSampler = sampler_state { Texture = <Image>; MinFilter = Point; MagFilter = Point;
                                         AddressU = Clamp; AddressV = Clamp; };
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 tint : COLOR0; };
VS_OUT VS(float3 p : POSITION, float2 uv : TEXCOORD0)
{
    VS_OUT o;
    o.pos = mul(float4(p, 1), World);
    o.uv = uv;
    o.tint = Tint;
    return o;
}
struct PS_IN { float4 tint : COLOR0; float2 uv : TEXCOORD0; };
float4 PS(PS_IN i) : COLOR0 { return tex2D(ImageSampler, i.uv) * i.tint; }
technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); CullMode = None; } }
)";

// A pass drawing the constant Color with the given pixel-shader profile
// and pass states.
std::string ColorEffect(const std::string& profile, const std::string& states = "")
{
    // The text is cut right after the pixel shader's `compile`, so `profile` lands there, and
    // `states` goes in just before the pass closes. Each state in `states` therefore needs its own
    // semicolon. The vertex shader stays vs_2_0 whatever the pixel profile.
    return R"(
float4 Color = {1, 1, 1, 1};
float4 VS(float3 p : POSITION) : POSITION { return float4(p, 1); }
float4 PS() : COLOR { return Color; }
technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile )" +
           profile + " PS(); CullMode = None; " + states + " } }\n";
}

// Runs effects on the device of the base fixture. A test gets an effect from Effect, draws with
// DrawClipQuad inside InPass, and checks single pixels of the back buffer. The expected positions
// fit a view 64 pixels wide and high: clip x 0 is column 32, and clip y 1 is row 0.
class EffectDrawTest : public D3D9Test {
protected:
    void SetUp() override
    {
        D3D9Test::SetUp();
        // Without a device there is nothing to clear. Depth starts at 1, behind the quads, which
        // lie between 0.1 and 0.9.
        if (m_device) {
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
        }
    }
    void TearDown() override
    {
        // Effects go before the base fixture's teardown, because an effect holds on to the device
        // it was created with.
        for (ID3DXEffect* effect : m_effects)
            effect->Release();
        D3D9Test::TearDown();
    }

    // The effect, released with the fixture; null (with the errors shown) when it fails.
    ID3DXEffect* Effect(const std::string& text)
    {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        // The size is passed explicitly, so the text needs no terminator. The result code is not
        // looked at: a null effect is what counts as failure.
        D3DXCreateEffect(m_device, text.data(), UINT(text.size()), nullptr, nullptr, 0, nullptr, &effect, &errors);
        // A non-fatal check, since a function that returns a value cannot use ASSERT. Callers have
        // to stop on null themselves.
        EXPECT_NE(effect, nullptr) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors)
            errors->Release();
        // The list takes over the reference from creation, so a test must not release the effect
        // itself.
        if (effect)
            m_effects.push_back(effect);
        return effect;
    }

    // A clip-space rectangle (y up) at depth z, texture coordinates 0..1 from its top left.
    void DrawClipQuad(float x0, float y0, float x1, float y1, float z = 0.5f, float z1 = -1.0f)
    {
        // A negative z1 stands for "same depth as the left edge". Otherwise z is the depth along
        // x0 and z1 the depth along x1, giving a horizontal depth ramp.
        if (z1 < 0.0f)
            z1 = z;
        // Strip order: top left, top right, bottom left, bottom right. With x0 < x1 and y0 < y1
        // this is clockwise on screen, so the quad also survives Direct3D's default culling in
        // passes that set no CullMode.
        const t_vertex quad[4] = {{x0, y1, z, 0, 0}, {x1, y1, z1, 1, 0}, {x0, y0, z, 0, 1}, {x1, y0, z1, 1, 1}};
        ASSERT_EQ(m_device->SetFVF(kFvf), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    }

    // Pass 0 of the current technique around `draw`.
    template <class Draw>
    void InPass(ID3DXEffect* effect, Draw draw, DWORD flags = 0)
    {
        UINT passes = 0;
        // With flags 0, End puts back the device state found here, so device states set inside
        // `draw` do not outlive the pass.
        ASSERT_EQ(effect->Begin(&passes, flags), D3D_OK);
        ASSERT_EQ(effect->BeginPass(0), D3D_OK);
        // A failed ASSERT inside `draw` returns from the lambda alone, so EndPass and End still
        // run and the effect is not left open.
        draw();
        ASSERT_EQ(effect->EndPass(), D3D_OK);
        ASSERT_EQ(effect->End(), D3D_OK);
    }

    // One owned reference per created effect, given back in TearDown.
    std::vector<ID3DXEffect*> m_effects;
};

// Channels within `tolerance`.
bool Within(uint32_t a, uint32_t b, int tolerance)
{
    // Walks the four bytes from blue up to alpha, so a difference in alpha counts as well.
    for (int shift = 0; shift < 32; shift += 8) {
        // Converted to int before subtracting: an unsigned difference would wrap when b's channel
        // is the larger.
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || -d > tolerance)
            return false;
    }
    return true;
}

TEST_P(EffectDrawTest, TexturedQuadReadsItsSamplerAndMovesWithWorld)
{
    ID3DXEffect* effect = Effect(kTexturedEffect);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTexture(effect->GetParameterByName(nullptr, "Image"),
                                 Texture(2, 2, {kRed, kGreen, kBlue, kWhite})),
              D3D_OK);
    // The whole view: texel rows top first, the tint halving red.
    InPass(effect, [&] { DrawClipQuad(-1, -1, 1, 1); });
    std::vector<uint32_t> pixels = ReadBackBuffer();
    // One probe per texel quadrant. Red 255 * 0.5 = 127.5 gives 0x80 here and in the white texel.
    // Green and blue texels have no red to halve, so they come back unchanged.
    EXPECT_PIXEL(pixels, 10, 10, 0xFF800000u);
    EXPECT_PIXEL(pixels, 50, 10, kGreen);
    EXPECT_PIXEL(pixels, 10, 50, kBlue);
    EXPECT_PIXEL(pixels, 50, 50, 0xFF80FFFFu);

    // A translation by half the view to the right in the last row: mul(v, World).
    D3DXMATRIX world = {};
    for (int i = 0; i < 4; ++i)
        world.m[i][i] = 1.0f;
    // Vectors are rows, so translation sits in row 3. Clip space is 2 wide, so 0.5 moves the quad
    // 16 of 64 pixels.
    world.m[3][0] = 0.5f;
    ASSERT_EQ(effect->SetMatrix(effect->GetParameterByName(nullptr, "World"), &world), D3D_OK);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    // Unmoved, this quad would cover columns and rows 16 to 47. Moved, it covers columns 32 to 63
    // of the same rows.
    InPass(effect, [&] { DrawClipQuad(-0.5f, -0.5f, 0.5f, 0.5f); });
    pixels = ReadBackBuffer();
    // Inside the unmoved quad but outside the moved one, so black shows that the new World reached
    // the shader. The next two probes hit the top left and bottom right texels at the new place.
    EXPECT_PIXEL(pixels, 20, 20, kBlack);
    EXPECT_PIXEL(pixels, 36, 20, 0xFF800000u);
    EXPECT_PIXEL(pixels, 60, 44, 0xFF80FFFFu);
}

TEST_P(EffectDrawTest, CommitChangesReachesTheNextDrawAndNothingElse)
{
    ID3DXEffect* effect = Effect(kTexturedEffect);
    ASSERT_NE(effect, nullptr);
    // A single white texel makes the drawn colour equal to Tint, so the probes read the constant
    // directly.
    IDirect3DTexture9* white = Texture(1, 1, {kWhite});
    const FxHandle image = effect->GetParameterByName(nullptr, "Image");
    const FxHandle tint = effect->GetParameterByName(nullptr, "Tint");
    effect->SetTexture(image, white);
    const D3DXVECTOR4 green = {0, 1, 0, 1}, blue = {0, 0, 1, 1};
    InPass(effect, [&] {
        // Left half, drawn with the initial Tint that BeginPass applied: 0x80FFFF.
        DrawClipQuad(-1, -1, 0, 1);
        // A value set in the pass waits for CommitChanges (bottom right).
        effect->SetVector(tint, &green);
        // Still the old Tint, although the parameter already holds green.
        DrawClipQuad(0, -1, 1, 0);
        // The caller's sampler state and texture inside the pass stay.
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        // Sends green to the shader. The Mirror set just above differs from the effect's Clamp, so
        // the read below would show it if the commit applied the sampler states again.
        ASSERT_EQ(effect->CommitChanges(), D3D_OK);
        DrawClipQuad(0, 0, 1, 1);  // top right
        DWORD address = 0;
        m_device->GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
        EXPECT_EQ(address, DWORD(D3DTADDRESS_MIRROR));
        // A texture parameter that changed is bound again.
        effect->SetTexture(image, Texture(1, 1, {kRed}));
        effect->SetVector(tint, &blue);
        ASSERT_EQ(effect->CommitChanges(), D3D_OK);
        // Covers columns 16 to 23 and rows 24 to 39, on top of the left half. The depth is equal,
        // which Direct3D's default less-or-equal test accepts.
        DrawClipQuad(-0.5f, -0.25f, -0.25f, 0.25f);
    });
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 10, 10, 0xFF80FFFFu);
    EXPECT_PIXEL(pixels, 50, 50, 0xFF80FFFFu);
    EXPECT_PIXEL(pixels, 50, 10, kGreen);
    // Red times blue has no channel in common, hence black. Had the white texture stayed bound,
    // this pixel would be blue.
    EXPECT_PIXEL(pixels, 20, 32, kBlack);  // red texel, blue tint
}

TEST_P(EffectDrawTest, SamplersWithoutTextureReadTheDeviceStages)
{
    // Shadow names its register; Base and the array Pair are placed around it (s0, s2-s3).
    ID3DXEffect* effect = Effect(R"(
sampler2D Shadow : register(s1);
sampler2D Base = sampler_state { MinFilter = Point; };
sampler2D Pair[2];
float4 VS(float3 p : POSITION, inout float2 uv : TEXCOORD0) : POSITION { return float4(p, 1); }
float4 PS(float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(Shadow, uv) + tex2D(Base, uv) * 0.5 + tex2D(Pair[1], uv) * 0.25;
}
technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); CullMode = None; } }
)");
    ASSERT_NE(effect, nullptr);
    // None of the samplers names a texture, so the test fills the stages itself. A different
    // colour on each one shows which register a sampler reads.
    m_device->SetTexture(0, Texture(1, 1, {kBlue}));
    m_device->SetTexture(2, Texture(1, 1, {kGreen}));
    m_device->SetTexture(3, Texture(1, 1, {kWhite}));
    InPass(effect, [&] {
        // Set after BeginPass, so the effect's own setup cannot have put it there.
        m_device->SetTexture(1, Texture(1, 1, {kRed}));
        DrawClipQuad(-1, -1, 1, 1);
    });
    // Red from s1 saturates, green is 0.25 from white in s3, and blue is 0.5 from s0 plus 0.25
    // from s3, about 0x40 and 0xC0. If Pair[1] read s2 instead, blue would stay at 0x80.
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, 0xFFFF40C0u);
}

TEST_P(EffectDrawTest, AlphaTestDiscardsBelowAlphaRef)
{
    ID3DXEffect* effect =
        Effect(ColorEffect("ps_2_0", "AlphaTestEnable = TRUE; AlphaRef = 128; AlphaFunc = GreaterEqual;"));
    ASSERT_NE(effect, nullptr);
    const FxHandle color = effect->GetParameterByName(nullptr, "Color");
    // AlphaRef counts from 0 to 255, so these alphas are 100 and 200 on its scale, one on each
    // side of 128.
    const D3DXVECTOR4 faint = {1, 0, 0, 100.0f / 255.0f}, strong = {0, 1, 0, 200.0f / 255.0f};
    InPass(effect, [&] {
        effect->SetVector(color, &faint);
        // Needed because the colour is set inside the pass; the draw would otherwise use the
        // previous value.
        effect->CommitChanges();
        DrawClipQuad(-1, -1, 0, 1);
        effect->SetVector(color, &strong);
        effect->CommitChanges();
        DrawClipQuad(0, -1, 1, 1);
    });
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 32, kBlack);
    // 200 is 0xC8: the alpha that passed the test is also written to the target.
    EXPECT_PIXEL(pixels, 48, 32, 0xC800FF00u);
}

TEST_P(EffectDrawTest, ClipPlaneCutsInClipSpace)
{
    ID3DXEffect* effect = Effect(ColorEffect("ps_2_0"));
    ASSERT_NE(effect, nullptr);
    // A point is kept where the dot product with the plane is not negative, here where x >= 0.
    // With a vertex shader the plane applies to its clip-space output.
    const float right_half[4] = {1, 0, 0, 0};
    m_device->SetClipPlane(0, right_half);
    // The state is a bit mask; bit 0 turns on plane 0.
    m_device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    InPass(effect, [&] { DrawClipQuad(-1, -1, 1, 1); });
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // Columns 28 and 36 lie on either side of the cut at column 32.
    EXPECT_PIXEL(pixels, 28, 32, kBlack);
    EXPECT_PIXEL(pixels, 36, 32, kWhite);
}

TEST_P(EffectDrawTest, TableFogFollowsPixelShadersBelowModelThree)
{
    // A quad from depth 0.1 on the left to 0.9 on the right, white, fogged
    // red linearly from 0 to 1: the fixed-function result is the reference.
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    m_device->SetRenderState(D3DRS_FOGENABLE, 1);
    m_device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    m_device->SetRenderState(D3DRS_FOGCOLOR, kRed);
    // SetRenderState takes a DWORD, but Direct3D reads the fog range as the bits of a float, so
    // the numbers cannot be passed as integers.
    m_device->SetRenderState(D3DRS_FOGSTART, D3DFloatState(0.0f));
    m_device->SetRenderState(D3DRS_FOGEND, D3DFloatState(1.0f));
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, kWhite);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    // With this range the fog factor is 1 - depth: 0.9 at the left edge, nearly white, and 0.1 at
    // the right, nearly red.
    DrawClipQuad(-1, -1, 1, 1, 0.1f, 0.9f);
    const std::vector<uint32_t> reference = ReadBackBuffer();
    // Guards the comparison below, which a flat reference would make meaningless. Depth is about
    // 0.2 at column 8 and 0.8 at column 56, so green and blue should be near 204 and 51.
    EXPECT_FALSE(Within(reference[32 * kWidth + 8], reference[32 * kWidth + 56], 16)) << "the fog does not vary";

    for (const char* profile : {"ps_2_0", "ps_3_0"}) {
        SCOPED_TRACE(profile);
        ID3DXEffect* effect = Effect(ColorEffect(profile));
        ASSERT_NE(effect, nullptr);
        // Removes the reference image, so the pixels read next can come from this profile's draw
        // alone.
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
        InPass(effect, [&] { DrawClipQuad(-1, -1, 1, 1, 0.1f, 0.9f); });
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        // Character 3 is the major version, the 2 in "ps_2_0". The ps_3_0 pass keeps its plain
        // white although fog is still enabled on the device.
        const bool fogged = profile[3] == '2';
        for (int x : {4, 20, 40, 60}) {
            const uint32_t expected = fogged ? reference[32 * kWidth + x] : kWhite;
            // Two steps of tolerance leave room for rounding differences between the two ways of
            // computing the fog.
            EXPECT_TRUE(Within(pixels[32 * kWidth + x], expected, 2))
                << "x " << x << ": 0x" << std::hex << pixels[32 * kWidth + x] << ", expected 0x" << expected;
        }
    }
}

TEST_P(EffectDrawTest, ComparisonSamplerComparesWithTheStoredDepth)
{
    IDirect3DTexture9* depth = nullptr;
    ASSERT_EQ(m_device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, &depth),
              D3D_OK);
    IDirect3DSurface9 *surface = nullptr, *automatic = nullptr;
    depth->GetSurfaceLevel(0, &surface);
    // This call adds a reference, as GetSurfaceLevel does, so both surfaces are released below.
    m_device->GetDepthStencilSurface(&automatic);
    // Clear works on the bound depth surface, so the texture is bound briefly to fill it with 0.5.
    // The original surface goes back before drawing, so the texture is not a depth target while it
    // is sampled.
    m_device->SetDepthStencilSurface(surface);
    m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
    m_device->SetDepthStencilSurface(automatic);
    surface->Release();
    automatic->Release();

    ID3DXEffect* effect = Effect(R"(
float Reference;
Texture2D ShadowMap;
SamplerComparisonState ShadowSampler : register(s2) = sampler_state { MinFilter = Linear; MagFilter = Linear; };
float4 VS(float3 p : POSITION, inout float2 uv : TEXCOORD0) : POSITION { return float4(p, 1); }
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return float4(ShadowMap.SampleCmp(ShadowSampler, uv, Reference).xxx, 1); }
technique T { pass { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); CullMode = None; } }
)");
    ASSERT_NE(effect, nullptr);
    D3DXPARAMETER_DESC desc;
    effect->GetParameterDesc(effect->GetParameterByName(nullptr, "ShadowSampler"), &desc);
    // A comparison sampler is reported to the application as an ordinary 2D sampler.
    EXPECT_EQ(desc.Type, D3DXPT_SAMPLER2D);
    // Stage 2 matches register(s2) in the effect; ShadowMap is not set through a parameter.
    m_device->SetTexture(2, depth);
    const FxHandle reference = effect->GetParameterByName(nullptr, "Reference");
    InPass(effect, [&] {
        // The comparison passes when the reference is not above the stored depth: 0.4 <= 0.5 gives
        // 1, white, and 0.6 gives 0, black. All texels hold the same depth, so linear filtering
        // cannot produce values in between.
        effect->SetFloat(reference, 0.4f);
        effect->CommitChanges();
        DrawClipQuad(-1, -1, 0, 1);
        effect->SetFloat(reference, 0.6f);
        effect->CommitChanges();
        DrawClipQuad(0, -1, 1, 1);
    });
    // The device keeps a reference to a bound texture, so the stage is emptied before the test
    // drops its own.
    m_device->SetTexture(2, nullptr);
    depth->Release();
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 16, 32, kWhite);
    EXPECT_PIXEL(pixels, 48, 32, kBlack);
}

TEST_P(EffectDrawTest, PixelPositionAndFaceReadAsDirect3DGivesThem)
{
    ID3DXEffect* effect = Effect(R"(
float4 VS(float3 p : POSITION) : POSITION { return float4(p, 1); }
float4 Position(float2 pos : VPOS) : COLOR0 { return float4(pos / 255.0, 0, 1); }
float4 Face(float face : VFACE) : COLOR0 { return float4(0.5 + 0.25 * face, 0, 0, 1); }
technique Positions { pass { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 Position(); } }
technique Faces { pass { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 Face(); CullMode = None; } }
)");
    ASSERT_NE(effect, nullptr);
    // No technique has been chosen yet, so the first one, Positions, is current.
    InPass(effect, [&] { DrawClipQuad(-1, -1, 1, 1); });
    std::vector<uint32_t> pixels = ReadBackBuffer();
    // VPOS holds whole pixel numbers counted from the top left. Dividing by 255 makes pixel (3, 5)
    // read back as bytes 03 and 05, and (40, 20) as 28 and 14 in hex.
    EXPECT_PIXEL(pixels, 3, 5, 0xFF030500u);
    EXPECT_PIXEL(pixels, 40, 20, 0xFF281400u);

    // Clockwise on screen is Direct3D's front face.
    effect->SetTechnique(effect->GetTechniqueByName("Faces"));
    // Top left, top middle, bottom left: clockwise. The other triangle mirrors it on the right and
    // so runs counter-clockwise, which is why the Faces pass needs CullMode = None.
    const float front[3][3] = {{-1, 1, 0.5f}, {0, 1, 0.5f}, {-1, -1, 0.5f}};
    const float back[3][3] = {{1, 1, 0.5f}, {0, 1, 0.5f}, {1, -1, 0.5f}};
    InPass(effect, [&] {
        // These vertices are bare positions, 12 bytes each, unlike t_vertex.
        m_device->SetFVF(D3DFVF_XYZ);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, front, sizeof front[0]), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, back, sizeof back[0]), D3D_OK);
    });
    pixels = ReadBackBuffer();
    // VFACE is positive for the front face and negative for the back: 0.5 + 0.25 = 0.75 gives
    // 0xBF, and 0.5 - 0.25 = 0.25 gives 0x40.
    EXPECT_PIXEL(pixels, 4, 8, 0xFFBF0000u);
    EXPECT_PIXEL(pixels, 60, 8, 0xFF400000u);
}

// HLSL written for Direct3D 9 names its functions, parameters and globals freely: `main` and
// `mix` as entry points, a helper `clamp`, parameters and globals named like GLSL's words and the
// layer's own names, with table fog (which calls GLSL's clamp and mix) and the alpha test after
// the pixel shader.
TEST_P(EffectDrawTest, GlslReservedAndLayerNamesInTheHlslStillDraw)
{
    ID3DXEffect* effect = Effect(R"(
float4 ps_c = {0, 1, 0, 1};
static const float u_fog = 0.5;
static float d3d_clip_to_gl = 1;
float clamp(float input, float output) { return input * output; }
float4 main(float3 p : POSITION) : POSITION { float vs_c = d3d_clip_to_gl; return float4(p, vs_c); }
float4 mix(float4 active : COLOR0) : COLOR0 { return float4(ps_c.rgb * clamp(u_fog, 2), 1); }
technique T { pass { VertexShader = compile vs_2_0 main(); PixelShader = compile ps_2_0 mix(); CullMode = None;
                     AlphaTestEnable = TRUE; AlphaFunc = Greater; AlphaRef = 0; FogEnable = TRUE;
                     FogTableMode = Linear; FogStart = 100; FogEnd = 200; } }
)");
    // Much of the test is decided here: a name clash in the translated shaders would show as a
    // compile error and a null effect.
    ASSERT_NE(effect, nullptr);
    InPass(effect, [&] { DrawClipQuad(-1, -1, 1, 1); });
    // The effect's own clamp multiplies, 0.5 * 2 = 1, so the green of ps_c arrives unchanged.
    // Depth 0.5 lies before FogStart, so the fog factor is limited to 1 and adds nothing, and
    // alpha 1 passes the test.
    EXPECT_PIXEL(ReadBackBuffer(), 32, 32, kGreen);
}

// A pass with one shader takes the other half from the fixed-function pipeline: a pixel shader
// alone reads the coordinates and colour of the fixed-function vertex stages (a full-screen pass),
// a vertex shader alone feeds the texture stages.
TEST_P(EffectDrawTest, PassesWithOneShaderDrawWithTheFixedFunctionHalf)
{
    ID3DXEffect* effect = Effect(R"(
float4 Tint = {0, 1, 0, 1};
texture Image;
sampler2D ImageSampler = sampler_state { Texture = <Image>; MinFilter = Point; MagFilter = Point; };
float4 PS(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR0 { return tex2D(ImageSampler, uv) * colour; }
struct VS_OUT { float4 pos : POSITION; float4 tint : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT VS(float3 p : POSITION, float2 uv : TEXCOORD0)
{
    VS_OUT o;
    o.pos = float4(p, 1);
    o.tint = Tint;
    o.uv = uv;
    return o;
}
technique PixelOnly { pass { VertexShader = NULL; PixelShader = compile ps_2_0 PS(); Lighting = FALSE;
                             CullMode = None; } }
technique VertexOnly { pass { VertexShader = compile vs_2_0 VS(); PixelShader = NULL; CullMode = None;
                              ColorOp[0] = Modulate; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse; } }
)");
    ASSERT_NE(effect, nullptr);
    IDirect3DTexture9* image = Texture(2, 2, {kRed, kGreen, kBlue, kWhite});
    ASSERT_EQ(effect->SetTexture(effect->GetParameterByName(nullptr, "Image"), image), D3D_OK);
    // Runs PixelOnly, the first technique. The vertices have no colour, and with lighting off the
    // fixed-function stages pass on white, so the texels appear unchanged.
    InPass(effect, [&] { DrawClipQuad(-1, -1, 1, 1); });
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 10, 10, kRed) << "the vertex stages give white and the coordinates";
    EXPECT_PIXEL(pixels, 50, 10, kGreen);
    EXPECT_PIXEL(pixels, 10, 50, kBlue);
    EXPECT_PIXEL(pixels, 50, 50, kWhite);

    effect->SetTechnique(effect->GetTechniqueByName("VertexOnly"));
    // VertexOnly has no pixel shader to use ImageSampler, so the test itself binds the image to
    // the stage that ColorArg1 reads.
    m_device->SetTexture(0, image);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    InPass(effect, [&] { DrawClipQuad(-1, -1, 1, 1); });
    pixels = ReadBackBuffer();
    // Modulate multiplies texel and diffuse: red times green is black, while the green and white
    // texels both end up green.
    EXPECT_PIXEL(pixels, 10, 10, kBlack) << "red texel, green tint";
    EXPECT_PIXEL(pixels, 50, 10, kGreen);
    EXPECT_PIXEL(pixels, 50, 50, kGreen);
}

// Vertex fog (no table mode) takes the vertex shader's FOG output, after a pixel shader below
// model 3 and in the fixed-function pixel stages; a model 3 pixel shader fogs itself.
TEST_P(EffectDrawTest, VertexFogComesFromTheVertexShadersFogOutput)
{
    ID3DXEffect* effect = Effect(R"(
struct VS_OUT { float4 pos : POSITION; float4 colour : COLOR0; float fog : FOG; };
VS_OUT VS(float3 p : POSITION) { VS_OUT o; o.pos = float4(p, 1); o.colour = 1; o.fog = p.x * 0.5 + 0.5; return o; }
float4 PS() : COLOR0 { return 1; }
technique T2 { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique T3 { pass { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
technique Fixed { pass { VertexShader = compile vs_2_0 VS(); PixelShader = NULL;
                         ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse; } }
)");
    ASSERT_NE(effect, nullptr);
    // The techniques here set no CullMode of their own, and fog is likewise left to the device so
    // that all three share it.
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_FOGENABLE, 1);
    m_device->SetRenderState(D3DRS_FOGCOLOR, kRed);
    const struct {
        const char* technique;
        bool fogged;
    } cases[] = {{"T2", true}, {"T3", false}, {"Fixed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.technique);
        effect->SetTechnique(effect->GetTechniqueByName(c.technique));
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
        InPass(effect, [&] { DrawClipQuad(-1, -1, 1, 1); });
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        // The shader's fog runs from 0 at the left edge to 1 at the right, where 1 means no fog.
        // Over white, green and blue are 255 * factor: 1/64 gives 4, 32/64 gives 0x80 and 62/64
        // gives 0xF7.
        EXPECT_PIXEL(pixels, 1, 32, c.fogged ? 0xFFFF0404u : kWhite) << "fog factor about 0: the fog colour";
        EXPECT_PIXEL(pixels, 32, 32, c.fogged ? 0xFFFF8080u : kWhite);
        EXPECT_PIXEL(pixels, 62, 32, c.fogged ? 0xFFFFF7F7u : kWhite);
    }
    // Without fog enabled nothing is fogged.
    m_device->SetRenderState(D3DRS_FOGENABLE, 0);
    effect->SetTechnique(effect->GetTechniqueByName("T2"));
    InPass(effect, [&] { DrawClipQuad(-1, -1, 1, 1); });
    // The column where fog was strongest. It still held the fogged colour of the last case, so
    // white also proves that this quad was drawn.
    EXPECT_PIXEL(ReadBackBuffer(), 1, 32, kWhite);
}

// Runs each TEST_P above once per backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, EffectDrawTest,
                         testing::Values(D3D9Backend::kHeadless, D3D9Backend::kSdlOffscreen), D3D9BackendName);

}  // namespace
