// State set/get round-trips and state blocks.
#include "d3d9_fixture.h"

#include <cstring>

namespace {

// Checks that the device hands back the state it was given, refuses indexes outside its ranges,
// and moves the right states through state blocks. The device tests use the fixture's fresh
// device, so they can rely on default values for whatever they have not set. Most of them write
// values unlike the defaults, then read them back by way of the matching Get call. The last test
// needs no device: it runs D3DCopyState on plain state models with pseudo-random masks and
// compares every part of the result.
class D3D9StateTest : public D3D9Test {};

D3DMATRIX Filled(float base)
{
    // The sixteen elements are consecutive numbers, so a transposed or shifted matrix cannot pass
    // for the right one. With base 100, m[2][3] is 100 + 2 * 4 + 3 = 111.
    D3DMATRIX m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = base + float(r * 4 + c);
    return m;
}

TEST_P(D3D9StateTest, EveryStateReadsBackExactlyWhatWasSet)
{
    // Render states the engine sets, with values other than the defaults.
    const std::pair<D3DRENDERSTATETYPE, DWORD> render[] = {
        {D3DRS_ZENABLE, D3DZB_FALSE}, {D3DRS_FILLMODE, D3DFILL_WIREFRAME}, {D3DRS_SHADEMODE, D3DSHADE_FLAT},
        {D3DRS_ZWRITEENABLE, 0}, {D3DRS_ALPHATESTENABLE, 1}, {D3DRS_LASTPIXEL, 0},
        {D3DRS_SRCBLEND, D3DBLEND_BOTHINVSRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVDESTCOLOR},
        {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ZFUNC, D3DCMP_GREATER}, {D3DRS_ALPHAREF, 0x7F},
        {D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL}, {D3DRS_DITHERENABLE, 1}, {D3DRS_ALPHABLENDENABLE, 1},
        {D3DRS_FOGENABLE, 1}, {D3DRS_SPECULARENABLE, 1}, {D3DRS_FOGCOLOR, 0x12345678},
        {D3DRS_FOGTABLEMODE, D3DFOG_EXP2}, {D3DRS_FOGSTART, D3DFloatState(2.5f)},
        {D3DRS_FOGEND, D3DFloatState(-0.0f)}, {D3DRS_FOGDENSITY, D3DFloatState(0.125f)},
        {D3DRS_RANGEFOGENABLE, 1}, {D3DRS_STENCILENABLE, 1}, {D3DRS_STENCILFAIL, D3DSTENCILOP_ZERO},
        {D3DRS_STENCILZFAIL, D3DSTENCILOP_INVERT}, {D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT},
        {D3DRS_STENCILFUNC, D3DCMP_EQUAL}, {D3DRS_STENCILREF, 0xAB}, {D3DRS_STENCILMASK, 0x0F},
        {D3DRS_STENCILWRITEMASK, 0xF0}, {D3DRS_TEXTUREFACTOR, 0x80402010}, {D3DRS_CLIPPING, 0},
        {D3DRS_LIGHTING, 0}, {D3DRS_AMBIENT, 0x00102030}, {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR},
        {D3DRS_COLORVERTEX, 0}, {D3DRS_LOCALVIEWER, 0}, {D3DRS_NORMALIZENORMALS, 1},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR2}, {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_VERTEXBLEND, 0}, {D3DRS_CLIPPLANEENABLE, 0x3F}, {D3DRS_POINTSIZE, D3DFloatState(7.5f)},
        {D3DRS_POINTSIZE_MIN, D3DFloatState(0.5f)}, {D3DRS_POINTSPRITEENABLE, 1}, {D3DRS_POINTSCALEENABLE, 1},
        {D3DRS_POINTSCALE_A, D3DFloatState(0.0f)}, {D3DRS_POINTSCALE_B, D3DFloatState(1.0f)},
        {D3DRS_POINTSCALE_C, D3DFloatState(2.0f)}, {D3DRS_MULTISAMPLEANTIALIAS, 0},
        {D3DRS_MULTISAMPLEMASK, 0x5}, {D3DRS_POINTSIZE_MAX, D3DFloatState(256.0f)},
        {D3DRS_COLORWRITEENABLE, 0x5}, {D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT}, {D3DRS_SCISSORTESTENABLE, 1},
        {D3DRS_SLOPESCALEDEPTHBIAS, D3DFloatState(1.5f)}, {D3DRS_DEPTHBIAS, D3DFloatState(-0.0001f)},
        {D3DRS_TWOSIDEDSTENCILMODE, 1}, {D3DRS_CCW_STENCILFUNC, D3DCMP_LESS}, {D3DRS_BLENDFACTOR, 0x11223344},
        {D3DRS_SEPARATEALPHABLENDENABLE, 1}, {D3DRS_SRCBLENDALPHA, D3DBLEND_DESTALPHA},
        {D3DRS_DESTBLENDALPHA, D3DBLEND_SRCALPHASAT}, {D3DRS_BLENDOPALPHA, D3DBLENDOP_MAX},
    };
    // The whole table is written before anything is read, so a state that lands in another state's
    // slot shows up as a wrong value in the second loop.
    for (const auto& [state, value] : render)
        ASSERT_EQ(m_device->SetRenderState(state, value), D3D_OK) << state;
    for (const auto& [state, value] : render) {
        // No entry in the table has this value, so a Get that reports success without writing its
        // result still fails the comparison.
        DWORD got = 0xDEADBEEF;
        ASSERT_EQ(m_device->GetRenderState(state, &got), D3D_OK);
        EXPECT_EQ(got, value) << "render state " << state;
    }
    // The count itself is the first number past the valid range.
    EXPECT_EQ(m_device->SetRenderState(D3DRENDERSTATETYPE(kD3DRenderStateCount), 1), D3DERR_INVALIDCALL);

    // Sampler and stage states on the first and last sampler and stage.
    for (DWORD unit : {0u, 15u})
        for (DWORD state = D3DSAMP_ADDRESSU; state <= D3DSAMP_DMAPOFFSET; ++state)
            ASSERT_EQ(m_device->SetSamplerState(unit, D3DSAMPLERSTATETYPE(state), 0x100 * unit + state), D3D_OK);
    // Each value encodes its own slot: stage 7 with D3DTSS_COLOROP, which is 1, gets 0x7001, and
    // sampler 15 with D3DSAMP_ADDRESSU gets 0xF01. Many of these are not meaningful settings, so
    // the device has to store them without validating them.
    for (DWORD stage : {0u, 7u})
        for (DWORD state = D3DTSS_COLOROP; state <= D3DTSS_CONSTANT; ++state)
            ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(state), 0x1000 * stage + state),
                      D3D_OK);
    for (DWORD unit : {0u, 15u})
        for (DWORD state = D3DSAMP_ADDRESSU; state <= D3DSAMP_DMAPOFFSET; ++state) {
            // State numbers start at 1, so 0 is never an expected value and an unwritten result is
            // caught.
            DWORD got = 0;
            ASSERT_EQ(m_device->GetSamplerState(unit, D3DSAMPLERSTATETYPE(state), &got), D3D_OK);
            EXPECT_EQ(got, 0x100 * unit + state);
        }
    for (DWORD stage : {0u, 7u})
        for (DWORD state = D3DTSS_COLOROP; state <= D3DTSS_CONSTANT; ++state) {
            DWORD got = 0;
            ASSERT_EQ(m_device->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(state), &got), D3D_OK);
            EXPECT_EQ(got, 0x1000 * stage + state);
        }
    // One past the last sampler, 15, and one past the last stage, 7.
    EXPECT_EQ(m_device->SetSamplerState(16, D3DSAMP_ADDRESSU, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);

    // Transforms.
    const D3DTRANSFORMSTATETYPE transforms[] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0,
                                                D3DTS_TEXTURE7};
    // Bases 100 apart keep the matrices' values from overlapping: the second holds 100 to 115, the
    // third 200 to 215. A transform stored in the wrong slot is then noticed in the read loop.
    for (size_t i = 0; i < 5; ++i) {
        const D3DMATRIX m = Filled(float(i * 100));
        ASSERT_EQ(m_device->SetTransform(transforms[i], &m), D3D_OK);
    }
    for (size_t i = 0; i < 5; ++i) {
        D3DMATRIX got, want = Filled(float(i * 100));
        ASSERT_EQ(m_device->GetTransform(transforms[i], &got), D3D_OK);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "transform " << transforms[i];
    }
    D3DMATRIX any = Filled(0);
    // The number 4 falls in the gap between D3DTS_PROJECTION (3) and D3DTS_TEXTURE0 (16), so it
    // names no transform.
    EXPECT_EQ(m_device->SetTransform(D3DTRANSFORMSTATETYPE(4), &any), D3DERR_INVALIDCALL);

    // Viewport, material, clip planes.
    const D3DVIEWPORT9 viewport = {3, 5, 17, 19, 0.25f, 0.75f};
    // The six fields all differ, so exchanged members would not compare equal. The rectangle ends
    // at (20, 24), inside the 64 x 64 target.
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    D3DVIEWPORT9 got_viewport;
    ASSERT_EQ(m_device->GetViewport(&got_viewport), D3D_OK);
    EXPECT_EQ(std::memcmp(&got_viewport, &viewport, sizeof viewport), 0);
    const D3DMATERIAL9 material = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {1, 0, 1, 0}, {0, 1, 0, 1}, 12.5f};
    ASSERT_EQ(m_device->SetMaterial(&material), D3D_OK);
    D3DMATERIAL9 got_material;
    ASSERT_EQ(m_device->GetMaterial(&got_material), D3D_OK);
    // The structure consists of floats alone and has no padding, so comparing bytes is exact.
    EXPECT_EQ(std::memcmp(&got_material, &material, sizeof material), 0);
    const float plane[4] = {1.0f, -2.0f, 3.5f, -4.25f};
    // Plane 5 is the last of six, and index 6 is refused below.
    ASSERT_EQ(m_device->SetClipPlane(5, plane), D3D_OK);
    float got_plane[4];
    ASSERT_EQ(m_device->GetClipPlane(5, got_plane), D3D_OK);
    EXPECT_EQ(std::memcmp(got_plane, plane, sizeof plane), 0);
    EXPECT_EQ(m_device->SetClipPlane(6, plane), D3DERR_INVALIDCALL);
}

TEST_P(D3D9StateTest, LightsReadBackAndEnableAsDirect3DAnswers)
{
    // Zeroing the whole structure first gives the fields not set below a known value, which the
    // byte comparison with the returned light depends on.
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_SPOT;
    light.Diffuse = {1, 0.5f, 0.25f, 1};
    light.Position = {1, 2, 3};
    light.Direction = {0, 0, 1};
    light.Range = 50;
    light.Falloff = 1;
    light.Attenuation1 = 0.5f;
    light.Theta = 0.5f;
    light.Phi = 1.0f;
    ASSERT_EQ(m_device->SetLight(100, &light), D3D_OK);
    D3DLIGHT9 got;
    ASSERT_EQ(m_device->GetLight(100, &got), D3D_OK);
    EXPECT_EQ(std::memcmp(&got, &light, sizeof light), 0);
    // Neither of the two answers expected below is 7, so the check proves that the call wrote its
    // result. Setting a light does not switch it on, hence the 0.
    BOOL enabled = 7;
    ASSERT_EQ(m_device->GetLightEnable(100, &enabled), D3D_OK);
    EXPECT_EQ(enabled, 0);
    ASSERT_EQ(m_device->LightEnable(100, 1), D3D_OK);
    ASSERT_EQ(m_device->GetLightEnable(100, &enabled), D3D_OK);
    // An enabled light reports 128 rather than the 1 passed in, so callers should test for
    // non-zero instead of comparing with 1.
    EXPECT_EQ(enabled, 128);

    // An index never set: Get fails; enabling it defines the default white directional light.
    EXPECT_EQ(m_device->GetLight(3, &got), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->LightEnable(3, 1), D3D_OK);
    ASSERT_EQ(m_device->GetLight(3, &got), D3D_OK);
    EXPECT_EQ(got.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(got.Diffuse.r, 1.0f);
    EXPECT_EQ(got.Direction.z, 1.0f);

    // Light types run from 1 to 3, so 4 is the first invalid one. The next call uses the valid
    // default light read into got, which leaves the index as the only reason for refusal.
    light.Type = D3DLIGHTTYPE(4);
    EXPECT_EQ(m_device->SetLight(0, &light), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetLight(kD3DLightIndexLimit, &got), D3DERR_INVALIDCALL);
}

TEST_P(D3D9StateTest, ShaderConstantsAndVertexFormatReadBack)
{
    float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two registers from 254 fill 254 and 255, the end of the range. The same count from 255 would
    // need register 256 and is refused further down.
    ASSERT_EQ(m_device->SetVertexShaderConstantF(254, values, 2), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShaderConstantF(0, values + 4, 1), D3D_OK);
    float got[8] = {};
    ASSERT_EQ(m_device->GetVertexShaderConstantF(254, got, 2), D3D_OK);
    EXPECT_EQ(std::memcmp(got, values, sizeof values), 0);
    ASSERT_EQ(m_device->GetPixelShaderConstantF(0, got, 1), D3D_OK);
    // The first element of got still held 1 from the vertex constants, so 5 shows that the pixel
    // constant, taken from values + 4, was really read.
    EXPECT_EQ(got[0], 5.0f);
    EXPECT_EQ(m_device->SetVertexShaderConstantF(255, values, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetPixelShaderConstantF(224, values, 1), D3DERR_INVALIDCALL);
    const int ints[4] = {-1, 2, -3, 4};
    ASSERT_EQ(m_device->SetPixelShaderConstantI(15, ints, 1), D3D_OK);
    int got_ints[4] = {};
    ASSERT_EQ(m_device->GetPixelShaderConstantI(15, got_ints, 1), D3D_OK);
    EXPECT_EQ(std::memcmp(got_ints, ints, sizeof ints), 0);
    const BOOL bools[3] = {1, 0, 1};
    // Registers 13 to 15 are the last three. Starting at 14 would reach 16, so that call is
    // refused as a whole.
    ASSERT_EQ(m_device->SetVertexShaderConstantB(13, bools, 3), D3D_OK);
    BOOL got_bools[3] = {};
    ASSERT_EQ(m_device->GetVertexShaderConstantB(13, got_bools, 3), D3D_OK);
    EXPECT_EQ(std::memcmp(got_bools, bools, sizeof bools), 0);
    EXPECT_EQ(m_device->SetVertexShaderConstantB(14, bools, 3), D3DERR_INVALIDCALL);

    // A declaration and an FVF code replace each other.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    D3DVERTEXELEMENT9 copy[3];
    // The count includes the D3DDECL_END marker, so two elements give 3.
    UINT count = 3;
    ASSERT_EQ(declaration->GetDeclaration(copy, &count), D3D_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::memcmp(copy, elements, sizeof elements), 0);
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ), D3D_OK);
    ASSERT_EQ(m_device->SetVertexDeclaration(declaration), D3D_OK);
    // Starts as non-zero so that the 0 expected once a declaration is bound must come from GetFVF.
    DWORD fvf = 1;
    IDirect3DVertexDeclaration9* bound = nullptr;
    ASSERT_EQ(m_device->GetFVF(&fvf), D3D_OK);
    ASSERT_EQ(m_device->GetVertexDeclaration(&bound), D3D_OK);
    EXPECT_EQ(fvf, 0u);
    EXPECT_EQ(bound, declaration);
    // GetVertexDeclaration handed out a reference of its own. Without this Release, the one
    // further down would not be the last and the declaration would stay alive.
    bound->Release();
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW), D3D_OK);
    ASSERT_EQ(m_device->GetVertexDeclaration(&bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    // A released declaration unbinds itself.
    ASSERT_EQ(m_device->SetVertexDeclaration(declaration), D3D_OK);
    // Drops the last reference while the declaration is bound: the binding itself does not keep it
    // alive, and the device must forget the pointer.
    declaration->Release();
    ASSERT_EQ(m_device->GetVertexDeclaration(&bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);

    // The elements do not overlap, since a FLOAT3 at offset 0 ends at byte 12 where the second
    // begins. Only the repeated usage and usage index make the declaration invalid.
    const D3DVERTEXELEMENT9 twice[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    EXPECT_EQ(m_device->CreateVertexDeclaration(twice, &declaration), D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------- state blocks

DWORD RenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state)
{
    // The result code is not checked, so a failed read can look like a real 0.
    DWORD value = 0;
    device->GetRenderState(state, &value);
    return value;
}

TEST_P(D3D9StateTest, StateBlockAppliesAndCapturesExactlyTheRecordedStates)
{
    ASSERT_EQ(m_device->BeginStateBlock(), D3D_OK);
    // The refused second call must not end the recording in progress, since EndStateBlock still
    // has to return a block below.
    EXPECT_EQ(m_device->BeginStateBlock(), D3DERR_INVALIDCALL);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    m_device->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    const D3DMATRIX world = Filled(1.0f);
    m_device->SetTransform(D3DTS_WORLD, &world);
    D3DLIGHT9 light = D3DDefaultLight();
    // Green at half strength tells the recorded light from the default white one, which
    // LightEnable alone would define.
    light.Diffuse.g = 0.5f;
    m_device->SetLight(2, &light);
    m_device->LightEnable(2, 1);
    const float constant[4] = {9, 8, 7, 6};
    m_device->SetPixelShaderConstantF(10, constant, 1);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(m_device->EndStateBlock(&block), D3D_OK);
    ASSERT_NE(block, nullptr);

    // Recording changed nothing on the device.
    EXPECT_EQ(RenderState(m_device, D3DRS_ZFUNC), DWORD(D3DCMP_LESSEQUAL));
    BOOL enabled = 0;
    // Light 2 must still be undefined. Had either SetLight or LightEnable reached the device while
    // recording, this call would succeed.
    EXPECT_EQ(m_device->GetLightEnable(2, &enabled), D3DERR_INVALIDCALL);

    // Apply sets the recorded states and leaves the others alone.
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    m_device->SetSamplerState(3, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    ASSERT_EQ(block->Apply(), D3D_OK);
    EXPECT_EQ(RenderState(m_device, D3DRS_ZFUNC), DWORD(D3DCMP_GREATER));
    EXPECT_EQ(RenderState(m_device, D3DRS_CULLMODE), DWORD(D3DCULL_CW));
    EXPECT_EQ(RenderState(m_device, D3DRS_ZWRITEENABLE), 0u);
    DWORD value = 0;
    m_device->GetSamplerState(3, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_CLAMP));
    m_device->GetSamplerState(3, D3DSAMP_ADDRESSV, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_MIRROR));
    m_device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_ADD));
    m_device->GetTextureStageState(1, D3DTSS_ALPHAOP, &value);
    // Still the default for stage 1, although the colour operation of the same stage was recorded:
    // states are tracked one by one, not by stage.
    EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
    D3DMATRIX got;
    m_device->GetTransform(D3DTS_WORLD, &got);
    EXPECT_EQ(std::memcmp(&got, &world, sizeof got), 0);
    m_device->GetTransform(D3DTS_VIEW, &got);
    // The view matrix must still be the identity. A world matrix applied to the wrong slot would
    // put 2 here, since Filled(1.0f) holds 1 + 0 * 4 + 1.
    EXPECT_EQ(got.m[0][1], 0.0f);
    D3DLIGHT9 got_light;
    ASSERT_EQ(m_device->GetLight(2, &got_light), D3D_OK);
    EXPECT_EQ(got_light.Diffuse.g, 0.5f);
    ASSERT_EQ(m_device->GetLightEnable(2, &enabled), D3D_OK);
    EXPECT_EQ(enabled, 128);
    float got_constant[4];
    m_device->GetPixelShaderConstantF(10, got_constant, 1);
    EXPECT_EQ(got_constant[1], 8.0f);

    // Capture takes the device's current values of the recorded states only.
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    m_device->LightEnable(2, 0);
    ASSERT_EQ(block->Capture(), D3D_OK);
    // Moves the device away from the captured values again; otherwise the checks after Apply would
    // pass even if it did nothing.
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->LightEnable(2, 1);
    ASSERT_EQ(block->Apply(), D3D_OK);
    EXPECT_EQ(RenderState(m_device, D3DRS_ZFUNC), DWORD(D3DCMP_EQUAL));
    // The culling mode was set after Capture and was never recorded, so Apply must not bring back
    // the earlier D3DCULL_CW.
    EXPECT_EQ(RenderState(m_device, D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    ASSERT_EQ(m_device->GetLightEnable(2, &enabled), D3D_OK);
    EXPECT_EQ(enabled, 0);
    // A result of 0 shows that the test held the only reference and the device keeps none to the
    // block.
    EXPECT_EQ(block->Release(), 0u);
}

TEST_P(D3D9StateTest, StateBlockOfEverythingRestoresTheWholeState)
{
    // A colour other than the default proves that the block takes the current values when it is
    // created, with no separate Capture call.
    m_device->SetRenderState(D3DRS_FOGCOLOR, 0x123456);
    IDirect3DStateBlock9* all = nullptr;
    ASSERT_EQ(m_device->CreateStateBlock(D3DSBT_ALL, &all), D3D_OK);
    m_device->SetRenderState(D3DRS_FOGCOLOR, 1);
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    ASSERT_EQ(all->Apply(), D3D_OK);
    EXPECT_EQ(RenderState(m_device, D3DRS_FOGCOLOR), 0x123456u);
    // Lighting was not touched before the block was made, so its default of 1 has to be captured
    // along with the states that were set.
    EXPECT_EQ(RenderState(m_device, D3DRS_LIGHTING), 1u);
    all->Release();
    IDirect3DStateBlock9* pixel = nullptr;
    // Of the predefined block types, this one is expected to be refused and no block is made.
    EXPECT_EQ(m_device->CreateStateBlock(D3DSBT_PIXELSTATE, &pixel), D3DERR_INVALIDCALL);
}

TEST_P(D3D9StateTest, StateBlocksAreReleasedBeforeResetAndRecordedAgainAfterIt)
{
    // Two blocks per pass, as the shader objects record them.
    auto record = [this](IDirect3DStateBlock9** apply, IDirect3DStateBlock9** restore) {
        // Both blocks record the same states and values. What sets them apart is their later use:
        // Capture overwrites the values in the restore block, while the other keeps the ones
        // recorded here.
        for (IDirect3DStateBlock9** block : {apply, restore}) {
            ASSERT_EQ(m_device->BeginStateBlock(), D3D_OK);
            m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            ASSERT_EQ(m_device->EndStateBlock(block), D3D_OK);
        }
    };
    IDirect3DStateBlock9 *apply = nullptr, *restore = nullptr;
    record(&apply, &restore);
    D3DPRESENT_PARAMETERS pp = m_pp;
    // A live block keeps Reset from running, as in Direct3D.
    EXPECT_EQ(m_device->Reset(&pp), D3DERR_INVALIDCALL);
    // Each count must fall to 0, because a block that stays alive would make the Reset below fail
    // like the one above.
    EXPECT_EQ(apply->Release(), 0u);
    EXPECT_EQ(restore->Release(), 0u);
    // Reset takes a writable pointer, so each call starts from a new copy of the fixture's
    // parameters.
    pp = m_pp;
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);

    record(&apply, &restore);
    // Begin and end of a pass: capture the restore block, apply, then restore.
    ASSERT_EQ(restore->Capture(), D3D_OK);
    // Must come after the Capture: in the other order, the restore block would pick up the pass's
    // own states and the last Apply would undo nothing.
    ASSERT_EQ(apply->Apply(), D3D_OK);
    EXPECT_EQ(RenderState(m_device, D3DRS_ALPHABLENDENABLE), 1u);
    DWORD op = 0;
    m_device->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, DWORD(D3DTOP_SELECTARG1));
    ASSERT_EQ(restore->Apply(), D3D_OK);
    // These are the values the device had before the pass. None of them was set by this test
    // outside a recording, so they are the defaults.
    EXPECT_EQ(RenderState(m_device, D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(RenderState(m_device, D3DRS_SRCBLEND), DWORD(D3DBLEND_ONE));
    m_device->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, DWORD(D3DTOP_MODULATE));
    // Both blocks have to be gone before the final Reset, which is expected to succeed.
    apply->Release();
    restore->Release();
    pp = m_pp;
    EXPECT_EQ(m_device->Reset(&pp), D3D_OK);
}

TEST_P(D3D9StateTest, ReleasedTextureIsClearedFromStateBlocks)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(m_device->BeginStateBlock(), D3D_OK);
    // During recording this goes into the block and not to the device, so the block is the only
    // place that knows the texture.
    m_device->SetTexture(2, texture);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(m_device->EndStateBlock(&block), D3D_OK);
    // This is meant to be the last reference: the block does not keep the texture alive, and its
    // entry has to be cleared before Apply would bind it.
    texture->Release();
    ASSERT_EQ(block->Apply(), D3D_OK);
    // A non-null marker that is only compared and never dereferenced. It makes sure the null found
    // below was written by GetTexture.
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    ASSERT_EQ(m_device->GetTexture(2, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    block->Release();
}

// Masks of random parts: a copy takes exactly the parts a mask names, each
// whole, and leaves every other byte of the target as it was.
TEST(D3D9StateCopyTest, CopiesExactlyTheNamedPartsOfTheState)
{
    CD3DStateModel from, before;
    from.SetDefaults(true);
    before.SetDefaults(false);
    // Every value of `from` differs from `before`'s.
    auto fill = [](auto& values, uint32_t base) {
        // Treats the member as a run of 32-bit words and numbers them upwards from base. Bases lie
        // 1 << 20 apart, so members of fewer words than that share no value, and data copied into
        // the wrong member is noticed. Word 5 of from.stage, for example, is 0x300005.
        auto* words = reinterpret_cast<uint32_t*>(&values);
        for (size_t i = 0; i < sizeof values / 4; ++i)
            words[i] = base + uint32_t(i);
    };
    fill(from.render, 1u << 20);
    fill(from.sampler, 2u << 20);
    fill(from.stage, 3u << 20);
    fill(from.transforms, 4u << 20);
    fill(from.clip_planes, 5u << 20);
    fill(from.vs_float, 6u << 20);
    fill(from.ps_float, 7u << 20);
    fill(from.vs_int, 8u << 20);
    fill(from.ps_int, 9u << 20);
    fill(from.vs_bool, 10u << 20);
    fill(from.ps_bool, 11u << 20);
    fill(from.viewport, 12u << 20);
    fill(from.scissor, 13u << 20);
    fill(from.material, 14u << 20);
    from.fvf = 0x1C4;
    // Made-up addresses, distinct for each slot: texture 3 is 0x1030. Nothing may dereference
    // them, so D3DCopyState has to copy pointers as plain values without touching reference
    // counts.
    for (UINT i = 0; i < kD3DSamplerCount; ++i)
        from.textures[i] = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(0x1000 + 16 * i));
    // All three fields depend on the index, so a stream copied from the wrong slot or only in part
    // is caught. Stream 3 gets address 0x2030, then 3 and 12.
    for (UINT i = 0; i < kD3DStreamCount; ++i)
        from.streams[i] = {reinterpret_cast<IDirect3DVertexBuffer9*>(uintptr_t(0x2000 + 16 * i)), i, 4 * i};
    from.declaration = reinterpret_cast<IDirect3DVertexDeclaration9*>(uintptr_t(0x3000));
    from.indices = reinterpret_cast<IDirect3DIndexBuffer9*>(uintptr_t(0x4000));
    from.vertex_shader = reinterpret_cast<IDirect3DVertexShader9*>(uintptr_t(0x5000));
    from.pixel_shader = reinterpret_cast<IDirect3DPixelShader9*>(uintptr_t(0x6000));

    // A fixed seed makes every run use the same masks, so a failure can be repeated from the round
    // number in its message.
    uint32_t seed = 12345;
    auto coin = [&seed](int one_in) {
        // A linear congruential step that relies on unsigned wrap-around. The result is taken from
        // the upper half because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % uint32_t(one_in) == 0;
    };
    for (int round = 0; round < 40; ++round) {
        // Runs through 1 to 8 five times in the 40 rounds. At 1 the remainder is always 0, so
        // every bit is set; at 8 about one in eight is.
        const int density = 1 + round % 8;  // from nearly every part to a few
        t_d3d_state_mask mask;
        // Generic because the masks differ in size; it needs only size() and an assignable element
        // from each of them.
        auto pick = [&](auto& bits) {
            for (size_t i = 0; i < bits.size(); ++i)
                bits[i] = coin(density);
        };
        pick(mask.render);
        // Sampler and stage masks hold one set of bits per unit, so the same state can be picked
        // for one sampler and not for another.
        for (auto& bits : mask.sampler)
            pick(bits);
        for (auto& bits : mask.stage)
            pick(bits);
        pick(mask.transforms);
        pick(mask.textures);
        pick(mask.streams);
        pick(mask.clip_planes);
        pick(mask.vs_float);
        pick(mask.ps_float);
        pick(mask.vs_int);
        pick(mask.ps_int);
        pick(mask.vs_bool);
        pick(mask.ps_bool);
        // Single parts are picked with even odds in each round, whatever the density, so sparse
        // rounds still exercise them.
        for (bool* flag : {&mask.viewport, &mask.scissor, &mask.material, &mask.vertex_format, &mask.indices,
                           &mask.vertex_shader, &mask.pixel_shader})
            *flag = coin(2);
        // Starting from an untouched copy keeps parts copied in one round from hiding a missing
        // copy in the next.
        CD3DStateModel to = before;
        // The third argument is derived from the same mask that is passed last, so the two must
        // always describe the same set of parts.
        D3DCopyState(from, &to, D3DStateCopyOf(mask), mask);

        // Each element must equal the source where its bit is set and the old value where it is
        // clear, so both missing and surplus copies fail. Comparing the full size of an element
        // also catches a matrix or constant that was copied only in part.
        auto check = [&](const auto& bits, const auto* got, const auto* source, const auto* old, const char* what) {
            for (size_t i = 0; i < bits.size(); ++i)
                EXPECT_EQ(std::memcmp(&got[i], bits[i] ? &source[i] : &old[i], sizeof got[i]), 0)
                    << what << " " << i << " in round " << round;
        };
        check(mask.render, to.render, from.render, before.render, "render state");
        for (UINT i = 0; i < kD3DSamplerCount; ++i)
            check(mask.sampler[i], to.sampler[i], from.sampler[i], before.sampler[i], "sampler state");
        for (UINT i = 0; i < kD3DStageCount; ++i)
            check(mask.stage[i], to.stage[i], from.stage[i], before.stage[i], "stage state");
        check(mask.transforms, to.transforms, from.transforms, before.transforms, "transform");
        check(mask.textures, to.textures, from.textures, before.textures, "texture");
        check(mask.streams, to.streams, from.streams, before.streams, "stream");
        check(mask.clip_planes, to.clip_planes, from.clip_planes, before.clip_planes, "clip plane");
        check(mask.vs_float, to.vs_float, from.vs_float, before.vs_float, "vs float");
        check(mask.ps_float, to.ps_float, from.ps_float, before.ps_float, "ps float");
        check(mask.vs_int, to.vs_int, from.vs_int, before.vs_int, "vs int");
        check(mask.ps_int, to.ps_int, from.ps_int, before.ps_int, "ps int");
        check(mask.vs_bool, to.vs_bool, from.vs_bool, before.vs_bool, "vs bool");
        check(mask.ps_bool, to.ps_bool, from.ps_bool, before.ps_bool, "ps bool");
        // The flags that cover a single part follow the same rule as check: the expected value
        // comes from the source model if the flag is set and from the old one if not.
        const CD3DStateModel& viewport = mask.viewport ? from : before;
        EXPECT_EQ(std::memcmp(&to.viewport, &viewport.viewport, sizeof to.viewport), 0);
        const CD3DStateModel& scissor = mask.scissor ? from : before;
        EXPECT_EQ(std::memcmp(&to.scissor, &scissor.scissor, sizeof to.scissor), 0);
        const CD3DStateModel& material = mask.material ? from : before;
        EXPECT_EQ(std::memcmp(&to.material, &material.material, sizeof to.material), 0);
        // One flag governs both the FVF code and the declaration, because setting one replaces the
        // other on the device; copying just one could leave a mismatched pair.
        const CD3DStateModel& format = mask.vertex_format ? from : before;
        EXPECT_EQ(to.fvf, format.fvf);
        EXPECT_EQ(to.declaration, format.declaration);
        EXPECT_EQ(to.indices, (mask.indices ? from : before).indices);
        EXPECT_EQ(to.vertex_shader, (mask.vertex_shader ? from : before).vertex_shader);
        EXPECT_EQ(to.pixel_shader, (mask.pixel_shader ? from : before).pixel_shader);
    }
}

// Runs the device tests on the headless backend only. The copy test is a plain TEST and needs no
// instantiation.
INSTANTIATE_TEST_SUITE_P(Headless, D3D9StateTest, testing::Values(D3D9Backend::kHeadless), D3D9BackendName);

}  // namespace
