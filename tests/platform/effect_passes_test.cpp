// What Begin saves and End restores, by Begin's flags.
#include "effect_fixture.h"

namespace {

// For each set of Begin flags, the device is put into known states, both passes run, and the
// states are read twice: before End, when the effect's values must be there, and after it, when
// the groups covered by the flags must be back.
TEST_F(EffectTest, EndRestoresWhatBeginsFlagsSave)
{
    ID3DXEffect* effect = Create(R"(
texture Map;
sampler2D Image = sampler_state { Texture = <Map>; AddressU = Mirror; };
float4 Color = {1, 0.5, 0.25, 1};
float4 VS(float4 p : POSITION) : POSITION { return p; }
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Image, uv) * Color; }
technique T
{
    pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); ZWriteEnable = FALSE; }
    pass { ColorOp[1] = SelectArg2; }
}
)");
    ASSERT_NE(effect, nullptr);
    IDirect3DTexture9* map = nullptr;
    ASSERT_EQ(s_device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &map), D3D_OK);
    effect->SetTexture(effect->GetParameterByName(nullptr, "Map"), map);
    // Differs from Color, so register c0 shows whose value it holds.
    const float before[4] = {9, 9, 9, 9};

    // What the device holds: render and stage states, sampler state (the
    // sampler's state and texture), shader state (shaders and registers).
    struct t_seen {
        bool render, sampler, shader;
    };
    // A group is true when all its states agree with the question: seen(true) asks whether they
    // all hold the effect's values, seen(false) whether none does. A group restored by half is
    // false either way.
    auto seen = [&](bool effect_values) {
        DWORD zwrite = 0, color_op = 0, address = 0;
        s_device->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
        s_device->GetTextureStageState(1, D3DTSS_COLOROP, &color_op);
        s_device->GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
        IDirect3DBaseTexture9* texture = nullptr;
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        float c0[4];
        s_device->GetTexture(0, &texture);
        s_device->GetVertexShader(&vs);
        s_device->GetPixelShader(&ps);
        // Color is the pixel shader's sole constant and is expected in c0. Its second component,
        // 0.5, is exact in floating point, so == is enough.
        s_device->GetPixelShaderConstantF(0, c0, 1);
        const t_seen result = {
            (zwrite == 0) == effect_values && (color_op == D3DTOP_SELECTARG2) == effect_values,
            (address == D3DTADDRESS_MIRROR) == effect_values && (texture == map) == effect_values,
            (vs != nullptr) == effect_values && (ps != nullptr) == effect_values && (c0[1] == 0.5f) == effect_values};
        // The getters add a reference to what they return. Keeping these would upset the device's
        // final count in the suite's teardown.
        for (CD3DUnknown* held : {static_cast<CD3DUnknown*>(texture), static_cast<CD3DUnknown*>(vs),
                                  static_cast<CD3DUnknown*>(ps)})
            if (held)
                held->Release();
        return result;
    };
    const struct {
        DWORD flags;
        t_seen restored;
    } cases[] = {
        {0, {true, true, true}},
        {D3DXFX_DONOTSAVESTATE, {false, false, false}},
        {D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE, {true, false, false}},
        {D3DXFX_DONOTSAVESHADERSTATE, {true, true, false}},
        {D3DXFX_DONOTSAVESAMPLERSTATE, {true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Reset for each case, because a case that does not save a group leaves the effect's
        // values behind for the next one.
        s_device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        s_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        s_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        s_device->SetTexture(0, nullptr);
        s_device->SetVertexShader(nullptr);
        s_device->SetPixelShader(nullptr);
        s_device->SetPixelShaderConstantF(0, before, 1);

        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, c.flags), D3D_OK);
        ASSERT_EQ(passes, 2u);
        // The first pass sets the shaders, sampler and ZWriteEnable, the second just ColorOp[1].
        // Reading after both shows that EndPass undoes nothing.
        for (UINT pass = 0; pass < passes; ++pass) {
            ASSERT_EQ(effect->BeginPass(pass), D3D_OK);
            ASSERT_EQ(effect->EndPass(), D3D_OK);
        }
        const t_seen applied = seen(true);
        EXPECT_TRUE(applied.render && applied.sampler && applied.shader);
        ASSERT_EQ(effect->End(), D3D_OK);
        // A group left unsaved still holds the effect's values here, so its flag is false.
        const t_seen after = seen(false);
        EXPECT_EQ(after.render, c.restored.render);
        EXPECT_EQ(after.sampler, c.restored.sampler);
        EXPECT_EQ(after.shader, c.restored.shader);
    }
    // The last case does not restore the sampler group, so the map is still bound. The stage and
    // shaders are emptied before the test drops its own references.
    s_device->SetTexture(0, nullptr);
    s_device->SetVertexShader(nullptr);
    s_device->SetPixelShader(nullptr);
    effect->Release();
    map->Release();
}

}  // namespace
