// The effect shader on a headless layer device: parameter bindings, Apply,
// reloads, the script block and the hardware predicates.
#include "rbackend/hlsl/hlsl_exports.h"
#include "rbackend/hlsl_fixture.h"

#include "core/server/core_factory.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "platform/effect/d3dx_effect.h"

#include <cstring>
#include <string>

namespace rbackend_test {
namespace {

// Parameters of every binding rule, two techniques (one of two passes).
constexpr const char* kBindEffect = R"(
float4x4 World;
float4x4 View;
float4x4 Proj;
shared float4x4 ViewProj;
float4x4 wvp : worldviewprojection;
float4 coords : TEXCOORD0;
float4x4 vp1 : VIEWPROJECTION;
float4x4 vp2 : TM_VIEWPROJECT;
float now : TIME;
texture sky < string name = "sky.dds"; string type = "CUBE"; int flags = 4; >;
texture unit9 < int tmu = 9; >;
texture unit2 < int tmu = 2; >;
texture light < string type = "r_target"; string rt_id = "light_buffer"; >;
texture odd < string colour = "red"; >;
float4 Color = float4(1, 0, 0, 1);

float4 VS(float4 p : POSITION) : POSITION { return mul(mul(p, World), ViewProj); }
float4 PS() : COLOR0 { return Color; }

technique T_ONE { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
technique T_TWO {
    pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); }
    pass P1 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); }
}
)";

// Has World and ViewProj but neither View nor Proj, no textures and one parameter with a semantic.
// After a reload from kBindEffect, the frame list must therefore hold exactly the TIME binding,
// the object list must be empty, and the load must warn about View.
constexpr const char* kSmallEffect = R"(
float4x4 World;
float4x4 ViewProj;
float now : TIME;
float4 VS(float4 p : POSITION) : POSITION { return mul(mul(p, World), ViewProj); }
float4 PS() : COLOR0 { return float4(0, 1, 0, 1); }
technique T_ONLY { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";

// The binding of the parameter in the class's list, or null.
const t_fx_binding* FindBinding(CDX9_HLSL_Shader& shader, int update_class, const char* name)
{
    // The name is turned into a handle first and bindings are matched on that handle. The pointer
    // returned refers to an element of the shader's list, so use it before the next load replaces
    // the bindings.
    const FxHandle handle = shader.GetParamHandle(name, nullptr);
    for (const t_fx_binding& binding : shader.GetBindings(update_class))
        if (binding.parameter == handle)
            return &binding;
    return nullptr;
}

Matrix44 Scaled(float s, float t)
{
    // Setting one off-diagonal element makes products depend on their order. Scaled(3, 5) and
    // Scaled(2, 1) give 6 in m[0] either way, but m[3] is 8 in one order and 11 in the other, so a
    // swapped view and projection is caught.
    Matrix44 m;
    m.SetIdentity();
    m.m[0] = s;
    m.m[3] = t;
    return m;
}

TEST_F(HLSLShaderTest, ParametersBindBySemanticOrAnnotation)
{
    WriteData("bind.fx", kBindEffect);
    auto shader = Load("bind.fx");
    ASSERT_NE(shader, nullptr) << TakeLines();
    // The load's messages are taken once into a string, because both the "coords" and the "colour"
    // checks further down search it.
    const std::string errors = TakeErrors();

    const t_fx_binding* wvp = FindBinding(*shader, FXU_OBJECT, "wvp");
    ASSERT_NE(wvp, nullptr);
    EXPECT_EQ(wvp->kind, FXB_WORLDVIEWPROJECTION);
    EXPECT_NE(errors.find("CDX9_HLSL_Shader: param \"coords\" has unknown semantics (\"TEXCOORD0\") - ignored"),
              std::string::npos)
        << errors;
    // An ignored parameter must not turn up under another update class either, so the search
    // covers the whole range up to FXU_COUNT.
    for (int c = 0; c < FXU_COUNT; ++c)
        EXPECT_EQ(FindBinding(*shader, c, "coords"), nullptr);

    // Comparing the entire list also proves that unit9, unit2, light and odd caused no texture
    // load.
    EXPECT_EQ(m_device->m_loads, std::vector<std::string>{"sky.dds 260"});
    // The two tmu annotations end up in different places: 9 becomes a frame binding with texture
    // 0, while 2 fills slot 2 of the unit table. The loop then shows that the other slots from 0
    // to 7 stayed null.
    const t_fx_binding* unit9 = FindBinding(*shader, FXU_FRAME, "unit9");
    ASSERT_NE(unit9, nullptr);
    EXPECT_EQ(unit9->kind, FXB_TEXTURE);
    EXPECT_EQ(unit9->texture, 0u);
    EXPECT_EQ(shader->GetUnitParam(2), shader->GetParamHandle("unit2", nullptr));
    for (int unit : {0, 1, 3, 4, 5, 6, 7})
        EXPECT_EQ(shader->GetUnitParam(unit), nullptr) << unit;

    const t_fx_binding* light = FindBinding(*shader, FXU_FRAME, "light");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->kind, FXB_RENDER_TARGET);
    // The binding keeps the CRC of rt_id rather than the string, so the target is identified by
    // hash.
    EXPECT_EQ(light->extra, Crc32("light_buffer"));
    EXPECT_NE(errors.find("Unknown texture object annotation \"colour\""), std::string::npos) << errors;
    EXPECT_EQ(FindBinding(*shader, FXU_FRAME, "odd"), nullptr);

    EXPECT_EQ(shader->GetTechniqueCount(), 2);
    EXPECT_STREQ(shader->GetTechniqueName(1), "T_TWO");
    // Technique lookup ignores case and returns a zero-based index, so "t_two" finds the second
    // technique, T_TWO.
    EXPECT_EQ(shader->FindTechnique("t_two"), 1);
    EXPECT_EQ(shader->GetStdMatrix(FXS_WORLD), shader->GetParamHandle("World", nullptr));
}

TEST_F(HLSLShaderTest, ApplySetsFrameBindingsWithEachProductOnce)
{
    WriteData("bind.fx", kBindEffect);
    auto shader = Load("bind.fx");
    ASSERT_NE(shader, nullptr);
    m_device->SetTransform(TRANSFORM_VIEW, Scaled(2.0f, 1.0f));
    m_device->SetTransform(TRANSFORM_PROJECTION, Scaled(3.0f, 5.0f));
    // The counter runs on from whatever happened earlier, so the test compares differences from
    // this value and not absolute counts.
    const int before = shader->GetProductsComputed();
    ASSERT_EQ(shader->Apply(0, 0, 1.5f, 0, nullptr), 1);
    // Both vp1 and vp2 need the view-projection product, yet the count rises by one: the second
    // parameter reuses the result of the first.
    EXPECT_EQ(shader->GetProductsComputed() - before, 1);
    Matrix44 expected;
    Matrix44Multiply(Scaled(3.0f, 5.0f), Scaled(2.0f, 1.0f), expected);
    for (const char* name : {"vp1", "vp2"}) {
        D3DXMATRIX value;
        // The value is read back transposed before it is compared with the engine's layout. The
        // comparison is bytewise, which works because the factors are small whole numbers with
        // exact products.
        ASSERT_EQ(shader->GetEffect()->GetMatrixTranspose(shader->GetParamHandle(name, nullptr), &value), D3D_OK);
        EXPECT_EQ(std::memcmp(&value, expected.m, sizeof(value)), 0) << name;
    }
    float now = 0.0f;
    shader->GetEffect()->GetFloat(shader->GetParamHandle("now", nullptr), &now);
    EXPECT_EQ(now, 1.5f);
    for (const char* name : {"unit9", "light"}) {
        // Starts as a non-null value so that the null expected below can only come from GetTexture
        // having written it.
        IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
        shader->GetEffect()->GetTexture(shader->GetParamHandle(name, nullptr), &texture);
        EXPECT_EQ(texture, nullptr) << name;
    }
    EXPECT_EQ(shader->EndAll(0, 0, 1), 1);
    EXPECT_EQ(shader->Apply(1, 0, 0.0f, 0, nullptr), 1);
    // The transforms have not changed since the first Apply, so the second one computes no further
    // product and the difference is still 1.
    EXPECT_EQ(shader->GetProductsComputed() - before, 1);
}

TEST_F(HLSLShaderTest, ReloadReplacesBindingsAndAMissingFileKeepsTheEffect)
{
    WriteData("bind.fx", kBindEffect);
    WriteData("small.fx", kSmallEffect);
    auto shader = Load("bind.fx");
    ASSERT_NE(shader, nullptr);
    ID3DXEffect* first = shader->GetEffect();
    // A load that fails returns 0 and leaves the former effect in place, with the same pointer and
    // both techniques.
    EXPECT_EQ(shader->LoadFXFile("DATA\\HLSL10\\missing.fx"), 0);
    EXPECT_EQ(shader->GetEffect(), first);
    EXPECT_EQ(shader->GetTechniqueCount(), 2);

    // A load that succeeds replaces everything derived from the old effect: techniques, the
    // current technique name, both binding lists and the unit table, whose slot 2 had held unit2.
    ASSERT_EQ(shader->LoadFXFile("DATA\\HLSL10\\small.fx"), 1);
    EXPECT_EQ(shader->GetTechniqueCount(), 1);
    EXPECT_STREQ(shader->GetCurrentTechniqueName(), "T_ONLY");
    // The size is asserted because the next check indexes element 0.
    ASSERT_EQ(shader->GetBindings(FXU_FRAME).size(), 1u);
    EXPECT_EQ(shader->GetBindings(FXU_FRAME)[0].kind, FXB_TIME);
    EXPECT_TRUE(shader->GetBindings(FXU_OBJECT).empty());
    EXPECT_EQ(shader->GetUnitParam(2), nullptr);
    const std::string errors = TakeErrors();
    // An absent standard matrix is reported but does not fail the load, which returned 1 above.
    EXPECT_NE(errors.find("WARNING: HLSL std param not present \"View\""), std::string::npos) << errors;

    // Without an earlier effect to fall back on, a failed load leaves GetEffect null, and Apply
    // must then return 0 instead of using it.
    auto fresh = std::make_unique<CDX9_HLSL_Shader>();
    fresh->SetDevice(m_device.get());
    EXPECT_EQ(fresh->LoadFXFile("DATA\\HLSL10\\missing.fx"), 0);
    EXPECT_EQ(fresh->GetEffect(), nullptr);
    EXPECT_EQ(fresh->Apply(0, 0, 0.0f, 0, nullptr), 0);
}

TEST_F(HLSLShaderTest, SetPassEndsTheFormerPass)
{
    WriteData("bind.fx", kBindEffect);
    auto shader = Load("bind.fx");
    ASSERT_NE(shader, nullptr);
    // Loading bind.fx reports "coords" and "colour". Those messages are drained here so that the
    // final check for no errors covers the technique and pass calls alone.
    TakeLines();
    ASSERT_EQ(shader->SelectTechnique("T_TWO"), 1);
    // Selecting an unknown technique returns 0 and keeps T_TWO current, as the pass count of 2
    // shows; T_ONE has a single pass.
    EXPECT_EQ(shader->SelectTechnique("T_NONE"), 0);
    EXPECT_EQ(shader->GetPassCount(), 2);
    ASSERT_EQ(shader->Apply(0, 0, 0.0f, 0, nullptr), 1);
    EXPECT_EQ(shader->SetPass(0), 1);
    // Asking for the open pass again must work as well. A D3DX effect needs EndPass before the
    // next BeginPass, so SetPass has to close the open pass even when the index repeats.
    EXPECT_EQ(shader->SetPass(0), 1);
    EXPECT_EQ(shader->SetPass(1), 1);
    EXPECT_EQ(shader->EndAll(0, 0, 1), 1);
    EXPECT_EQ(TakeErrors(), "");
}

// A shader script's custom block: the script is read beside the shader script, OnCreate loads
// the effect with the predicates, and sort_value is copied after it.
TEST_F(HLSLShaderTest, ScriptBlockLoadsThroughOnCreate)
{
    WriteData("small.fx", kSmallEffect);
    WriteData("pick.script", "variables Pick {\n    int sort_value = 7;\n}\n"
                             "OnCreate {\n"
                             "    if (Is_SM_3_0() && IsNVidia() && !IsFetch4Supported())\n"
                             "        LoadFXFile(\"small.fx\");\n"
                             "}\n");
    t_caps caps = *m_device->GetCaps();
    // Is_SM_3_0 needs both the pixel and the vertex version raised. The caps go to the device
    // before Init, because OnCreate evaluates its condition while the script is being loaded.
    caps.ps_major = caps.vs_major = 3;
    m_device->SetCaps(caps);
    // The class name in the CUSTOMSHADER block is resolved through the core's factories, so it has
    // to be registered before Init reads the block.
    ASSERT_EQ(RegisterCoreFactory(m_core.get(), "dx_hlsl_shader", [] { return new CDX9_HLSL_Shader; }), 1);
    const std::string text = "{\n    CUSTOMSHADER \"dx_hlsl_shader\" \"pick.script\"\n}\n";
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    // The text comes from memory; the path given here is what tells the shader in which folder to
    // look for pick.script.
    stream.OpenSource("DATA\\HLSL10\\x.shader", &source, nullptr, 0);
    CShader outer(m_device.get());
    CShader* custom = nullptr;
    ASSERT_TRUE(outer.Init(&stream, &custom, {}, 1)) << TakeLines();
    // Takes ownership of the shader that Init handed out through the pointer. The cast gives null
    // if the factory built some other class.
    std::unique_ptr<CDX9_HLSL_Shader> shader(dynamic_cast<CDX9_HLSL_Shader*>(custom));
    ASSERT_NE(shader, nullptr);
    // The load sits behind the script's condition, so an effect here proves that the three
    // predicates together came out true.
    EXPECT_NE(shader->GetEffect(), nullptr) << TakeLines();
    EXPECT_EQ(shader->GetSortValue(), 7);
    EXPECT_EQ(shader->GetFlags() & 3u, 3u);
    EXPECT_EQ(shader->GetShaderType(), 3);
}

// The effect shader answers the two effect queries where a plain shader script does not, and has
// no fixed-function passes to ready.
TEST(EffectShaderDeathTest, EffectQueriesAndTheFixedPassOperation)
{
    // In this style the child process runs the test again from its start instead of continuing
    // from a fork, which suits a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CShader plain;
    EXPECT_EQ(plain.IsDrawnByRenderer(), 0);
    EXPECT_EQ(plain.IsEffectShader(), 0);
    EXPECT_EQ(plain.PrepareFixedPasses(), 1);
    CDX9_HLSL_Shader effect;
    // Calls go through the base class so that the checks cover virtual dispatch, the way code
    // holding a CShader would reach them.
    CShader& base = effect;
    EXPECT_EQ(base.IsDrawnByRenderer(), 1);
    EXPECT_EQ(base.IsEffectShader(), 1);
    // PrepareFixedPasses returns 1 on a plain shader but ends the process with code 255 here, so
    // it runs in a child process and the message is matched there.
    EXPECT_EXIT(base.PrepareFixedPasses(), ::testing::ExitedWithCode(255), "hlsl_shader\" condition");
}

// One row of the table: the hardware facts put in, the predicate asked, and the answer expected.
struct t_predicate_case {
    int ps_major, ps_minor, vs_major, vs_minor;
    bool nvidia;
    const char* profile;
    EHWPredicate which;
    int answer;
};

TEST(HWPredicates, AnswerFromCapsVendorAndProfile)
{
    // Rows are grouped to show what decides an answer. PS 3.0 with VS 2.0 fails SM_3_0, so both
    // versions count. SM_2_B holds through PS 3.0 or, at PS 2.0, through the "ps_2_b" profile,
    // which does not give SM_2_A. PS 1.4 passes SM_1_4 with VS 1.1 but not with VS 1.0.
    const t_predicate_case cases[] = {
        {2, 0, 2, 0, true, "ps_2_0", HWP_IS_GEFORCE_FX, 1},
        {2, 0, 2, 0, true, "ps_2_0", HWP_SM_2_0, 1},
        {2, 0, 2, 0, true, "ps_2_0", HWP_SM_3_0, 0},
        {3, 0, 3, 0, true, "ps_3_0", HWP_IS_GEFORCE_FX, 0},
        {3, 0, 2, 0, false, "ps_2_0", HWP_SM_2_B, 1},
        {3, 0, 2, 0, false, "ps_2_0", HWP_SM_2_A, 1},
        {3, 0, 2, 0, false, "ps_2_0", HWP_SM_3_0, 0},
        {2, 0, 2, 0, false, "ps_2_b", HWP_SM_2_B, 1},
        {2, 0, 2, 0, false, "ps_2_b", HWP_SM_2_A, 0},
        {1, 4, 1, 0, false, "", HWP_SM_1_4, 0},
        {1, 4, 1, 1, false, "", HWP_SM_1_4, 1},
        {1, 3, 1, 1, false, "", HWP_SM_1_4, 0},
        {1, 3, 1, 1, false, "", HWP_SM_1_3, 1},
        {2, 0, 2, 0, false, "ps_2_0", HWP_IS_NVIDIA, 0},
    };
    for (const t_predicate_case& c : cases) {
        // Built afresh for each row, so no fact carries over from the row before.
        t_hw_facts facts;
        facts.ps_major = c.ps_major;
        facts.ps_minor = c.ps_minor;
        facts.vs_major = c.vs_major;
        facts.vs_minor = c.vs_minor;
        facts.nvidia = c.nvidia;
        facts.ps_profile = c.profile;
        EXPECT_EQ(EvalHWPredicate(c.which, facts), c.answer)
            << kHWPredicateNames[c.which] << " PS " << c.ps_major << "." << c.ps_minor << " VS " << c.vs_major
            << "." << c.vs_minor;
    }
}

} // namespace
} // namespace rbackend_test
