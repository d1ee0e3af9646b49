// Render states and sampler kinds set and read back through engine values,
// checked against the Direct3D value the layer holds.
#include "render_fixture.h"

#include <bit>

namespace render_test {
namespace {

class RenderStatesTest : public RenderDeviceTest {};

// One row of the render-state table: value goes in through the engine's setter, d3d is what the
// layer must then hold, and read_back is what the engine's getter must return. The first and last
// differ where the setter folds values together, such as a switch set to 7 that reads back as 1.
struct t_rs_case {
    int id;
    RSValue value;
    D3DRENDERSTATETYPE state;
    DWORD d3d;
    RSValue read_back;
};

// Direct3D takes float states as raw bits in a DWORD: 2.5f has to go in as 0x40200000, where a
// plain conversion would give 2.
constexpr DWORD FloatBits(float value)
{
    return std::bit_cast<DWORD>(value);
}

TEST_P(RenderStatesTest, EveryIdSetsItsDirect3DStateAndReadsBack)
{
    // The engine has its own numbering. Comparison, blend and stencil values start at 0 where
    // Direct3D starts at 1, so CMP_GREATEREQUAL reads back as 6 and is 7 in the layer. Culling is
    // reordered: CULL_CW reads 0 against 2, CULL_NONE 2 against 1. The alpha-blend, separate-alpha
    // and stencil switches turn 7, 5 and 2 into 1. Emissive source 2 becomes D3DMCS_COLOR1 and
    // reads back as 1, so that row does not round-trip.
    const t_rs_case cases[] = {
        {RENDERSTATE_ZENABLE, 2, D3DRS_ZENABLE, D3DZB_USEW, 2},
        {RENDERSTATE_SHADEMODE, 0, D3DRS_SHADEMODE, D3DSHADE_FLAT, 0},
        {RENDERSTATE_ZWRITEENABLE, 0, D3DRS_ZWRITEENABLE, 0, 0},
        {RENDERSTATE_SRCBLEND, BLEND_BOTHINVSRCALPHA, D3DRS_SRCBLEND, D3DBLEND_BOTHINVSRCALPHA, 12},
        {RENDERSTATE_DESTBLEND, BLEND_ZERO, D3DRS_DESTBLEND, D3DBLEND_ZERO, 0},
        {RENDERSTATE_SRCBLENDALPHA, BLEND_DESTCOLOR, D3DRS_SRCBLENDALPHA, D3DBLEND_DESTCOLOR, 8},
        {RENDERSTATE_DESTBLENDALPHA, BLEND_INVSRCALPHA, D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA, 5},
        {RENDERSTATE_CULLMODE, CULL_NONE, D3DRS_CULLMODE, D3DCULL_NONE, 2},
        {RENDERSTATE_CULLMODE, CULL_CW, D3DRS_CULLMODE, D3DCULL_CW, 0},
        {RENDERSTATE_ZFUNC, CMP_GREATEREQUAL, D3DRS_ZFUNC, D3DCMP_GREATEREQUAL, 6},
        {RENDERSTATE_DITHERENABLE, 1, D3DRS_DITHERENABLE, 1, 1},
        {RENDERSTATE_ALPHABLENDENABLE, 7, D3DRS_ALPHABLENDENABLE, 1, 1},
        {RENDERSTATE_SEPARATEALPHABLENDENABLE, 5, D3DRS_SEPARATEALPHABLENDENABLE, 1, 1},
        {RENDERSTATE_STENCILENABLE, 2, D3DRS_STENCILENABLE, 1, 1},
        {RENDERSTATE_STENCILFAIL, STENCILOP_DECR, D3DRS_STENCILFAIL, D3DSTENCILOP_DECR, 7},
        {RENDERSTATE_STENCILZFAIL, STENCILOP_REPLACE, D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE, 2},
        {RENDERSTATE_STENCILPASS, STENCILOP_INCRSAT, D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT, 3},
        {RENDERSTATE_STENCILREF, 3, D3DRS_STENCILREF, 3, 3},
        {RENDERSTATE_STENCILMASK, 0xF0, D3DRS_STENCILMASK, 0xF0, 0xF0},
        {RENDERSTATE_STENCILWRITEMASK, 0xFFFFFFFFu, D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {RENDERSTATE_STENCILFUNC, CMP_NEVER, D3DRS_STENCILFUNC, D3DCMP_NEVER, 0},
        {RENDERSTATE_DIFFUSEMATERIALSOURCE, 2, D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL, 2},
        {RENDERSTATE_SPECULARMATERIALSOURCE, 1, D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2, 1},
        {RENDERSTATE_LIGHTING, 1, D3DRS_LIGHTING, 1, 1},
        {RENDERSTATE_SPECULARENABLE, 1, D3DRS_SPECULARENABLE, 1, 1},
        {RENDERSTATE_ALPHAFUNC, CMP_GREATER, D3DRS_ALPHAFUNC, D3DCMP_GREATER, 4},
        {RENDERSTATE_ALPHAREF, 0x80, D3DRS_ALPHAREF, 0x80, 0x80},
        {RENDERSTATE_ALPHATESTENABLE, 1, D3DRS_ALPHATESTENABLE, 1, 1},
        {RENDERSTATE_FILLMODE, 1, D3DRS_FILLMODE, D3DFILL_WIREFRAME, 1},
        {RENDERSTATE_FOGCOLOR, 0x00336699, D3DRS_FOGCOLOR, 0x00336699, 0x00336699},
        {RENDERSTATE_FOGSTART, FloatBits(2.5f), D3DRS_FOGSTART, FloatBits(2.5f), FloatBits(2.5f)},
        {RENDERSTATE_FOGEND, FloatBits(100.0f), D3DRS_FOGEND, FloatBits(100.0f), FloatBits(100.0f)},
        {RENDERSTATE_FOGDENSITY, FloatBits(0.25f), D3DRS_FOGDENSITY, FloatBits(0.25f), FloatBits(0.25f)},
        {RENDERSTATE_RANGEFOGENABLE, 1, D3DRS_RANGEFOGENABLE, 1, 1},
        {RENDERSTATE_CLIPPING, 0, D3DRS_CLIPPING, 0, 0},
        {RENDERSTATE_NORMALIZENORMALS, 1, D3DRS_NORMALIZENORMALS, 1, 1},
        {RENDERSTATE_TEXTUREFACTOR, 0xFF00FFFFu, D3DRS_TEXTUREFACTOR, 0xFF00FFFFu, 0xFF00FFFFu},
        {RENDERSTATE_COLORWRITEENABLE, 0x5, D3DRS_COLORWRITEENABLE, 0x5, 0x5},
        {RENDERSTATE_EMISSIVEMATERIALSOURCE, 2, D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1, 1},
        {RENDERSTATE_COLORVERTEX, 0, D3DRS_COLORVERTEX, 0, 0},
        {RENDERSTATE_DEPTHBIAS, FloatBits(-0.001f), D3DRS_DEPTHBIAS, FloatBits(-0.001f), FloatBits(-0.001f)},
        {RENDERSTATE_SLOPESCALEDEPTHBIAS, FloatBits(1.5f), D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(1.5f),
         FloatBits(1.5f)},
        {RENDERSTATE_POINTSIZE, 0x314D3241, D3DRS_POINTSIZE, 0x314D3241, 0x314D3241},
    };
    // The rows share one device and run in order. A refused set ends the test, whereas a wrong
    // value is reported and the next row still runs.
    for (const t_rs_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
        ASSERT_EQ(m_device->SetRenderState(c.id, c.value), 1);
        EXPECT_EQ(D3DRenderState(c.state), c.d3d);
        EXPECT_EQ(m_device->GetRenderState(c.id), c.read_back);
    }
    // The emissive source reads 0 for any other source.
    ASSERT_EQ(D3D()->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL), D3D_OK);
    // The source went to the layer directly, past the engine's setter, so this also shows that the
    // getter answers from the layer and not from a remembered engine value.
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_EMISSIVEMATERIALSOURCE), 0);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_P(RenderStatesTest, FogModeSetsTheTableModeAndTheSwitchAndReadsTheTableMode)
{
    // Indexed by the engine's mode, so the order must follow FOG_NONE to FOG_EXP2. Direct3D
    // numbers the modes differently: linear is at index 1 here, while D3DFOG_LINEAR is 3.
    const DWORD table_modes[] = {D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};
    for (int mode = FOG_NONE; mode <= FOG_EXP2; ++mode) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_FOGMODE, mode), 1);
        EXPECT_EQ(D3DRenderState(D3DRS_FOGTABLEMODE), table_modes[mode]);
        // One engine state drives two Direct3D states: FOG_NONE turns the switch off and the other
        // three modes turn it on.
        EXPECT_EQ(D3DRenderState(D3DRS_FOGENABLE), mode == FOG_NONE ? 0u : 1u);
        EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_FOGMODE), mode);
    }
    // Read back from the table mode alone.
    ASSERT_EQ(D3D()->SetRenderState(D3DRS_FOGENABLE, 0), D3D_OK);
    ASSERT_EQ(D3D()->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR), D3D_OK);
    // The switch is off at this point and the answer is still FOG_LINEAR, so the getter does not
    // tell a caller whether fog is applied.
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_FOGMODE), FOG_LINEAR);
}

TEST_P(RenderStatesTest, BlendOperationsReadBackAsThemselvesAndOthersAsAdd)
{
    const DWORD d3d_ops[] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN,
                             D3DBLENDOP_MAX};
    for (int id : {RENDERSTATE_BLENDOP, RENDERSTATE_BLENDOPALPHA}) {
        for (int op = BLENDOP_ADD; op <= BLENDOP_MAX; ++op) {
            ASSERT_EQ(m_device->SetRenderState(id, op), 1);
            EXPECT_EQ(D3DRenderState(id == RENDERSTATE_BLENDOP ? D3DRS_BLENDOP : D3DRS_BLENDOPALPHA), d3d_ops[op]);
            EXPECT_EQ(m_device->GetRenderState(id), op);
        }
    }
    // 0 is no Direct3D blend operation. Written straight to the layer, it gives the getter a value
    // without an engine counterpart, for which it falls back to BLENDOP_ADD.
    ASSERT_EQ(D3D()->SetRenderState(D3DRS_BLENDOP, 0), D3D_OK);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_BLENDOP), BLENDOP_ADD);
}

TEST_P(RenderStatesTest, ValuesOutsideTheRangeAreRefusedAndStillCounted)
{
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_ZENABLE, 1), 1);
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_SRCBLEND, BLEND_ONE), 1);
    // Empties the log, so the error text compared below holds just the lines of the refused sets.
    TakeLines();
    const int32_t counted = (*m_device->GetStats())[STAT_STATE_SETS];
    // Values just outside the range: the depth mode ends at 2, the blend factors at 12, the fog
    // mode at 3 and the depth-write switch at 1. That switch refuses 2, although the alpha-blend
    // switch takes 7 as on.
    const struct {
        int id;
        RSValue value;
    } refused[] = {{RENDERSTATE_ZENABLE, 3}, {RENDERSTATE_SRCBLEND, 13}, {RENDERSTATE_CULLMODE, -1},
                   {RENDERSTATE_FOGMODE, 4}, {RENDERSTATE_ZWRITEENABLE, 2}};
    for (const auto& r : refused)
        EXPECT_EQ(m_device->SetRenderState(r.id, r.value), 0) << r.id;
    // A refused set still raises the counter, so it tells how many sets were asked for, not how
    // many took effect.
    EXPECT_EQ((*m_device->GetStats())[STAT_STATE_SETS], counted + 5);
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected += "D3D_error: Unknown DirectX error\n";
    EXPECT_EQ(TakeErrors(), expected);
    EXPECT_EQ(D3DRenderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
    EXPECT_EQ(D3DRenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_ONE));
}

TEST_P(RenderStatesTest, TextureZeroCarriesADeviceTexturePointerWide)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // Converted to the base interface first, because that is the type GetTexture hands out and the
    // integer has to carry that pointer's value.
    const RSValue value = reinterpret_cast<RSValue>(static_cast<IDirect3DBaseTexture9*>(texture));
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_TEXTURE0, value), 1);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_TEXTURE0), value);
    // The returned pointer carries a reference that the caller has to give back, or the texture
    // would outlive the Release at the end.
    IDirect3DBaseTexture9* bound = m_device->GetTexture(0);
    EXPECT_EQ(bound, texture);
    if (bound)
        bound->Release();
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_TEXTURE0, 0), 1);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_TEXTURE0), 0);
    texture->Release();
}

// One row of the sampler table. Direct3D 9 splits these settings between texture-stage states and
// sampler states: stage_state picks the getter to check with, and state is a plain DWORD because
// it holds a number from either enumeration.
struct t_sampler_case {
    int kind;
    RSValue value;
    bool stage_state;
    DWORD state;
    DWORD d3d;
    RSValue read_back;
};

TEST_P(RenderStatesTest, EverySamplerKindSetsItsDirect3DStateAndReadsBack)
{
    const int sampler = 1;
    // A number's meaning depends on the kind: 2 is anisotropic for the minification filter, linear
    // for the mip filter and clamp for addressing. In the texture transform 0x2 asks for two
    // coordinates, 0x8 for four, and 0x10 adds projection, so 0x12 becomes D3DTTFF_COUNT2 |
    // D3DTTFF_PROJECTED. An argument with a complement or alpha-replicate modifier is set in full
    // but reads back as -1.
    const t_sampler_case cases[] = {
        {SAMPLER_MINFILTER, 2, false, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC, 2},
        {SAMPLER_MAGFILTER, 0, false, D3DSAMP_MAGFILTER, D3DTEXF_POINT, 0},
        {SAMPLER_MIPFILTER, 0, false, D3DSAMP_MIPFILTER, D3DTEXF_NONE, 0},
        {SAMPLER_MIPFILTER, 2, false, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR, 2},
        {SAMPLER_ADDRESS, 2, false, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP, 2},
        {SAMPLER_MAXANISOTROPY, 8, false, D3DSAMP_MAXANISOTROPY, 8, 8},
        {SAMPLER_COLORARG1, TEXARG_TEXTURE, true, D3DTSS_COLORARG1, D3DTA_TEXTURE, TEXARG_TEXTURE},
        {SAMPLER_COLORARG2, TEXARG_CURRENT, true, D3DTSS_COLORARG2, D3DTA_CURRENT, TEXARG_CURRENT},
        {SAMPLER_ALPHAARG1, TEXARG_TFACTOR, true, D3DTSS_ALPHAARG1, D3DTA_TFACTOR, TEXARG_TFACTOR},
        {SAMPLER_ALPHAARG2, TEXARG_SPECULAR, true, D3DTSS_ALPHAARG2, D3DTA_SPECULAR, TEXARG_SPECULAR},
        {SAMPLER_ALPHAARG2, TEXARG_DIFFUSE | TEXARG_COMPLEMENT, true, D3DTSS_ALPHAARG2,
         D3DTA_DIFFUSE | D3DTA_COMPLEMENT, -1},
        {SAMPLER_COLORARG1, TEXARG_TEXTURE | TEXARG_ALPHAREPLICATE, true, D3DTSS_COLORARG1,
         D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, -1},
        {SAMPLER_TEXTURETRANSFORM, 0x12, true, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2 | D3DTTFF_PROJECTED,
         0x12},
        {SAMPLER_TEXTURETRANSFORM, 0x8, true, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4, 0x8},
        {SAMPLER_TEXTURETRANSFORM, 0, true, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE, 0},
        {SAMPLER_MIPMAPLODBIAS, FloatBits(-1.0f), false, D3DSAMP_MIPMAPLODBIAS, FloatBits(-1.0f),
         FloatBits(-1.0f)},
        {SAMPLER_BORDERCOLOR, 0xFF00FF00u, false, D3DSAMP_BORDERCOLOR, 0xFF00FF00u, 0xFF00FF00u},
        {SAMPLER_ADDRESSU, 1, false, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR, 1},
        {SAMPLER_ADDRESSV, 3, false, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER, 3},
    };
    for (const t_sampler_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value);
        ASSERT_EQ(m_device->SetSamplerState(sampler, c.kind, c.value), 1);
        DWORD d3d = 0;
        if (c.stage_state)
            ASSERT_EQ(D3D()->GetTextureStageState(sampler, D3DTEXTURESTAGESTATETYPE(c.state), &d3d), D3D_OK);
        else
            ASSERT_EQ(D3D()->GetSamplerState(sampler, D3DSAMPLERSTATETYPE(c.state), &d3d), D3D_OK);
        EXPECT_EQ(d3d, c.d3d);
        EXPECT_EQ(m_device->GetSamplerState(sampler, c.kind), c.read_back);
    }
    EXPECT_EQ(TakeErrors(), "");
}

TEST_P(RenderStatesTest, AddressSetsUAndVAndReadsBackU)
{
    ASSERT_EQ(m_device->SetSamplerState(0, SAMPLER_ADDRESS, 2), 1);
    DWORD u = 0, v = 0;
    ASSERT_EQ(D3D()->GetSamplerState(0, D3DSAMP_ADDRESSU, &u), D3D_OK);
    ASSERT_EQ(D3D()->GetSamplerState(0, D3DSAMP_ADDRESSV, &v), D3D_OK);
    EXPECT_EQ(u, DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(v, DWORD(D3DTADDRESS_CLAMP));
    // Moves V away from U, so the next read can tell which of the two SAMPLER_ADDRESS answers
    // with.
    ASSERT_EQ(m_device->SetSamplerState(0, SAMPLER_ADDRESSV, 0), 1);
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_ADDRESS), 2);
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_ADDRESSV), 0);
}

TEST_P(RenderStatesTest, SamplerValuesOutsideTheRangeAreRefusedQuietly)
{
    ASSERT_EQ(m_device->SetSamplerState(0, SAMPLER_MINFILTER, 1), 1);
    const int32_t counted = (*m_device->GetStats())[STAT_STATE_SETS];
    const struct {
        int kind;
        RSValue value;
    } refused[] = {{SAMPLER_MINFILTER, 3},       {SAMPLER_ADDRESS, 4}, {SAMPLER_COLORARG1, 5},
                   {SAMPLER_TEXTURETRANSFORM, 0x20}, {SAMPLER_MIPFILTER, -1}};
    for (const auto& r : refused)
        EXPECT_EQ(m_device->SetSamplerState(0, r.kind, r.value), 0) << r.kind;
    EXPECT_EQ((*m_device->GetStats())[STAT_STATE_SETS], counted + 5);
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_MINFILTER), 1);
    // A refused render state logs an error line; a refused sampler value shows just in the
    // returned 0, so callers have to check it.
    EXPECT_EQ(TakeErrors(), "");
}

RENDER_BACKENDS(RenderStatesTest);

// Unassigned ids and kinds stop the program before the device is touched.
TEST_F(RenderCoreTest, UnassignedRenderStatesAndSamplerKindsStop)
{
    // Left without Init, so the stop has to come from the check of the id or kind and not from a
    // failing Direct3D call.
    CRendDeviceDX8 device(m_core.get());
    // EXPECT_EXIT runs the call in a child process, so the exit with 255 does not end the test
    // run.
    for (int id : {0, 8, 37, 49})
        EXPECT_EXIT(device.SetRenderState(id, 0), testing::ExitedWithCode(255), "ASSERTION failed") << id;
    EXPECT_EXIT(device.GetRenderState(37), testing::ExitedWithCode(255), "ASSERTION failed");
    EXPECT_EXIT(device.SetSamplerState(0, 14, 0), testing::ExitedWithCode(255), "ASSERTION failed");
    EXPECT_EXIT(device.GetSamplerState(0, -1), testing::ExitedWithCode(255), "ASSERTION failed");
    // The id is valid here and the value is one past BLENDOP_MAX. Blend operations stop the
    // program in that case, where the out-of-range values of the refusal test return 0.
    EXPECT_EXIT(device.SetRenderState(RENDERSTATE_BLENDOP, 5), testing::ExitedWithCode(255), "ASSERTION failed");
}

} // namespace
} // namespace render_test
