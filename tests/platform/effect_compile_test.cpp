// Compiled passes: Direct3D 9 registers for what each shader reads, the
// register limits, constant arguments of entry points and the compile cache.
#include <string>

#include "effect_fixture.h"
#include "platform/effect/fx_hlsl_text.h"
#include "platform/effect/fx_parser.h"
#include "platform/image/d3dx_profile.h"

namespace {

// The reference points into the effect's own body, so read it before the effect is released.
// Neither index is checked: the effect must hold that technique, with at least one pass.
const t_fx_pass& FirstPass(ID3DXEffect* effect, size_t technique = 0)
{
    return *effect->Body().techniques[technique]->passes[0];
}

// The register range of a parameter in a compiled shader; count 0 when it
// does not read the parameter.
t_fx_stage_use::t_constant Constant(ID3DXEffect* effect, const t_fx_stage_use& stage, const char* name)
{
    // A stage's constants name their parameter by its index in the effect's params, so the name
    // has to be looked up there.
    for (const t_fx_stage_use::t_constant& constant : stage.constants)
        if (effect->Body().params[size_t(constant.param)]->name == name)
            return constant;
    // The register is 0 here as well, which is also a valid first register; only the count tells a
    // missing constant from one placed at 0.
    return {-1, 0, 0};
}

TEST_F(EffectTest, EveryParameterAShaderReadsStartsARegisterOfItsOwn)
{
    ID3DXEffect* effect = Create(R"(
float3 A;
float B;
float4x3 ColumnMajor;
row_major float4x3 RowMajor;
float4 Array[3];
int Count;
bool Flag;
float Unused;
sampler2D S0;
sampler2D S1;
float4 VS(float4 p : POSITION) : POSITION
{
    return float4(A, B) + mul(p, ColumnMajor).xyzx + mul(p, RowMajor).xyzx + Array[Count] + (Flag ? 1 : 0);
}
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(S1, uv) * B; }
technique T { pass { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)");
    ASSERT_NE(effect, nullptr);
    const t_fx_stage_use& vs = FirstPass(effect).vertex;
    // Listed in declaration order, which the running sum below relies on. A float4x3 takes a
    // register per column when column-major, so 3, and a register per row when row-major, so 4.
    // The scalars B, Count and Flag still take a whole register each.
    const struct {
        const char* name;
        UINT count;
    } expected[] = {{"A", 1}, {"B", 1}, {"ColumnMajor", 3}, {"RowMajor", 4}, {"Array", 3}, {"Count", 1}, {"Flag", 1}};
    // The first register not yet taken: A is expected at 0, B at 1, ColumnMajor at 2, RowMajor at
    // 5, Array at 9, Count at 12 and Flag at 13, which leaves 14 as the total.
    UINT next = 0;
    for (const auto& want : expected) {
        SCOPED_TRACE(want.name);
        const t_fx_stage_use::t_constant constant = Constant(effect, vs, want.name);
        EXPECT_EQ(constant.reg, next);
        EXPECT_EQ(constant.count, want.count);
        next += want.count;
    }
    // A parameter that is declared but not read takes no register, so the shader's total stays
    // equal to the sum above.
    EXPECT_EQ(Constant(effect, vs, "Unused").count, 0u);
    EXPECT_EQ(vs.code->registers, next);

    // The pixel shader of the same pass has its own list: it reads B but not A, and of the two
    // declared samplers only S1.
    const t_fx_stage_use& ps = FirstPass(effect).pixel;
    EXPECT_EQ(Constant(effect, ps, "B").count, 1u);
    EXPECT_EQ(Constant(effect, ps, "A").count, 0u);
    ASSERT_EQ(ps.samplers.size(), 1u);
    EXPECT_EQ(effect->Body().params[size_t(ps.samplers[0].param)]->name, "S1");
    effect->Release();
}

TEST_F(EffectTest, ShadersReadingMoreRegistersThanTheLayerHasFail)
{
    // 300 registers in all, but each shader reads what fits: placed on its own.
    const std::string fits = R"(
float4 Big[200];
float4 Other[100];
float4 VS(float4 p : POSITION) : POSITION { return Other[int(p.x)]; }
float4 PS(float4 c : COLOR0) : COLOR0 { return Big[int(c.x)]; }
technique T { pass { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";
    ID3DXEffect* effect = Create(fits);
    ASSERT_NE(effect, nullptr);
    // Other is declared after the 200 registers of Big, yet starts at 0, because the vertex shader
    // is placed with only what it reads. Behind Big it would end at 300, past the 256 constant
    // registers of vs_3_0.
    EXPECT_EQ(Constant(effect, FirstPass(effect).vertex, "Other").reg, 0u);
    EXPECT_EQ(FirstPass(effect).pixel.code->registers, 200u);
    effect->Release();

    std::string errors;
    EXPECT_EQ(Create("float4 Big[230];\nfloat4 PS(float4 c : COLOR0) : COLOR0 { return Big[int(c.x)]; }\n"
                     "technique T { pass {\nPixelShader = compile ps_3_0 PS(); } }",
                     &errors),
              nullptr);
    EXPECT_NE(errors.find("memory(4): error: the shader reads 230 constant registers; ps_3_0 has 224"),
              std::string::npos)
        << errors;
}

TEST_F(EffectTest, SamplersKeepTheirRegistersWhenAShaderIsPlacedOnItsOwn)
{
    // The constants do not all fit, so the pixel shader is placed again with only what it reads;
    // the samplers it does not read keep their registers (left without, they would share one).
    ID3DXEffect* effect = Create(R"(
float4 Big[230];
float4 Colour;
sampler2D First : register(s0);
sampler2D Second : register(s1);
float4 PS() : COLOR0 { return Colour; }
float4 PSRead(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Second, uv); }
technique T { pass { PixelShader = compile ps_3_0 PS(); } }
technique R { pass { PixelShader = compile ps_3_0 PSRead(); } }
)");
    ASSERT_NE(effect, nullptr);
    // Big and Colour together need 231 registers against the 224 of ps_3_0, but this shader reads
    // just the one of Colour.
    EXPECT_EQ(Constant(effect, FirstPass(effect).pixel, "Colour").count, 1u);
    EXPECT_TRUE(FirstPass(effect).pixel.samplers.empty());
    // Technique R is the second one declared, so its index is 1.
    const t_fx_stage_use& read = FirstPass(effect, 1).pixel;
    ASSERT_EQ(read.samplers.size(), 1u);
    EXPECT_EQ(effect->Body().params[size_t(read.samplers[0].param)]->name, "Second");
    // The sampler is the first entry of the list but stays at register 1, so its position in the
    // list must not be taken for its register.
    EXPECT_EQ(read.samplers[0].reg, 1u);
    effect->Release();
}

TEST_F(EffectTest, SamplersOfDifferentTechniquesMayShareARegister)
{
    // Each technique binds its own texture to stage 0; a shader sees only the sampler it reads.
    ID3DXEffect* effect = Create(R"(
sampler2D Bump : register(s0);
sampler2D Particle : register(s0);
float4 PSBump(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Bump, uv); }
float4 PSParticle(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Particle, uv) * 0.5; }
technique B { pass { PixelShader = compile ps_3_0 PSBump(); } }
technique P { pass { PixelShader = compile ps_3_0 PSParticle(); } }
)");
    ASSERT_NE(effect, nullptr);
    for (size_t technique = 0; technique < 2; ++technique) {
        const t_fx_stage_use& use = FirstPass(effect, technique).pixel;
        ASSERT_EQ(use.samplers.size(), 1u);
        // Techniques keep their declaration order: index 0 is B, which reads Bump, and index 1 is
        // P, which reads Particle.
        EXPECT_EQ(effect->Body().params[size_t(use.samplers[0].param)]->name, technique ? "Particle" : "Bump");
        EXPECT_EQ(use.samplers[0].reg, 0u);
    }
    effect->Release();
}

TEST_F(EffectTest, EntryPointsTakeTheirUniformParametersFromTheCompileStatement)
{
    const char* text = R"(
float4 VS(float4 p : POSITION, uniform float k, uniform bool flip) : POSITION { return flip ? -p * k : p * k; }
technique T { pass { VertexShader = compile vs_3_0 VS(2.0, true); } }
technique U { pass { VertexShader = compile vs_3_0 VS(-1, false); } }
)";
    ID3DXEffect* effect = Create(text);
    ASSERT_NE(effect, nullptr);
    // Both techniques compile the same function for the same profile; only the arguments differ,
    // so sharing one compiled shader would give one of them the wrong k and flip.
    EXPECT_NE(FirstPass(effect, 0).vertex.code, FirstPass(effect, 1).vertex.code);
    effect->Release();

    std::string errors;
    EXPECT_EQ(Create("float4 VS(float4 p : POSITION, uniform float k) : POSITION { return p * k; }\n"
                     "technique T { pass { VertexShader = compile vs_3_0 VS(Scale); } }",
                     &errors),
              nullptr);
    EXPECT_NE(errors.find("memory(2): error: shader arguments must be constants"), std::string::npos) << errors;
}

// A struct may take the name of a word of the language: members keep the
// type they were declared with, so the wrapper neither loops on the name nor
// mistakes a numeric member for the struct.
TEST(EffectWrapper, StructNamedLikeANumericTypeKeepsItsMembersTypes)
{
    // Runs the parser and the wrapper generator directly, without the effect fixture.
    CFxSource source;
    t_fx_error error;
    ASSERT_TRUE(ParseEffect("struct float4 { float4 x : TEXCOORD0; };\n"
                            "struct S { float4 a : TEXCOORD1; float b : TEXCOORD2; };\n"
                            "float4 PS(S s) : COLOR0 { return 0; }\n"
                            "technique T { pass { PixelShader = compile ps_3_0 PS(); } }",
                            "memory", &source, &error))
        << error.message;
    // One compile statement in the text gives one shader entry, which the wrapper below is built
    // from.
    ASSERT_EQ(source.shaders.size(), 1u);
    std::string wrapper, entry;
    ASSERT_TRUE(FxEntryWrapper(source, source.shaders[0], &wrapper, &entry, &error)) << error.message;
    EXPECT_NE(wrapper.find("fx_param0_.a = fx_leaf0_;"), std::string::npos) << wrapper;
    // The float member b takes only the x component of its leaf, while the float4 member a above
    // takes the whole of it.
    EXPECT_NE(wrapper.find("fx_param0_.b = fx_leaf1_.x;"), std::string::npos) << wrapper;
    // S has two members, which leaves 0 and 1 cover; a leaf 3 would mean that the expansion went
    // on past them.
    EXPECT_EQ(wrapper.find("fx_leaf3_"), std::string::npos) << wrapper;
}

TEST_F(EffectTest, CompiledShadersAreSharedThroughTheCache)
{
    const std::string text = R"(
float4 Tint;
float4 PS() : COLOR0 { return Tint * SCALE; }
technique T { pass { PixelShader = compile ps_3_0 PS(); } }
technique U { pass { PixelShader = compile ps_3_0 PS(); } }
)";
    // A macro list ends with a pair of null pointers. SCALE is not defined in the text itself, so
    // its value comes from here.
    const D3DXMACRO one[] = {{"SCALE", "1"}, {nullptr, nullptr}};
    const D3DXMACRO two[] = {{"SCALE", "2"}, {nullptr, nullptr}};
    ID3DXEffect* first = Create(text, nullptr, nullptr, nullptr, one);
    ID3DXEffect* again = Create(text, nullptr, nullptr, nullptr, one);
    ID3DXEffect* other = Create(text, nullptr, nullptr, nullptr, two);
    ASSERT_TRUE(first && again && other);
    // A bare pointer, kept for comparing addresses. The first effect must stay unreleased until
    // the last comparison: while its shader lives, a new one cannot be given the same address.
    const t_fx_compiled_stage* compiled = FirstPass(first).pixel.code.get();
    // Sharing works within one effect, where T and U compile the same function, and across effects
    // created from the same text and macros. A different SCALE needs code of its own.
    EXPECT_EQ(FirstPass(first, 1).pixel.code.get(), compiled);
    EXPECT_EQ(FirstPass(again).pixel.code.get(), compiled);
    EXPECT_NE(FirstPass(other).pixel.code.get(), compiled);
    // Clearing the cache leaves the shaders of existing effects usable, as the first effect's code
    // is read again below. The next Create compiles anew: another object, but the same SPIR-V.
    FxClearCompileCache();
    ID3DXEffect* fresh = Create(text, nullptr, nullptr, nullptr, one);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(FirstPass(fresh).pixel.code.get(), compiled);
    EXPECT_EQ(FirstPass(fresh).pixel.code->spirv, FirstPass(first).pixel.code->spirv);
    for (ID3DXEffect* effect : {first, again, other, fresh})
        effect->Release();
}

// Two effects that differ only where the compile text loses it (a sampler's register, the kind
// of a parameter a macro names) compile apart: each reads its own unit and value.
TEST_F(EffectTest, TheCacheKeyCoversSamplerRegistersAndParameterKinds)
{
    // Builds the same effect text with nothing changed but the register number.
    const auto text = [](int reg) {
        return "sampler2D S : register(s" + std::to_string(reg) +
               ");\nfloat4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(S, uv); }\n"
               "technique T { pass { PixelShader = compile ps_3_0 PS(); } }";
    };
    ID3DXEffect* one = Create(text(1));
    ID3DXEffect* five = Create(text(5));
    ASSERT_TRUE(one && five);
    ASSERT_EQ(FirstPass(one).pixel.samplers.size(), 1u);
    ASSERT_EQ(FirstPass(five).pixel.samplers.size(), 1u);
    EXPECT_EQ(FirstPass(one).pixel.samplers[0].reg, 1u);
    EXPECT_EQ(FirstPass(five).pixel.samplers[0].reg, 5u);
    // The register is part of the sampler's name in the generated GLSL, so code shared with the s1
    // effect would carry the wrong name.
    EXPECT_NE(FirstPass(five).pixel.code->glsl.find("ps_s5"), std::string::npos);

    const std::string kinds = R"(
KIND Count;
float4 PS() : COLOR0 { return float4(Count * 0.25, 0, 0, 1); }
technique T { pass { PixelShader = compile ps_3_0 PS(); } }
)";
    // The effect text is identical for both; the macro alone decides whether Count is an int or a
    // bool.
    const D3DXMACRO as_int[] = {{"KIND", "int"}, {nullptr, nullptr}};
    const D3DXMACRO as_bool[] = {{"KIND", "bool"}, {nullptr, nullptr}};
    ID3DXEffect* counted = Create(kinds, nullptr, nullptr, nullptr, as_int);
    ID3DXEffect* flagged = Create(kinds, nullptr, nullptr, nullptr, as_bool);
    ASSERT_TRUE(counted && flagged);
    EXPECT_NE(FirstPass(counted).pixel.code, FirstPass(flagged).pixel.code);
    // Comparing the pointers alone would also pass for two copies of the same code, so the
    // generated text has to differ too.
    EXPECT_NE(FirstPass(counted).pixel.code->glsl, FirstPass(flagged).pixel.code->glsl);
    for (ID3DXEffect* effect : {one, five, counted, flagged})
        effect->Release();
}

TEST_F(EffectTest, PixelShaderProfileFollowsTheCaps)
{
    EXPECT_STREQ(D3DXGetPixelShaderProfile(s_device), "ps_3_0");
    // Without a device there are no caps to choose a profile from, and the answer is a null
    // pointer, not an empty string.
    EXPECT_EQ(D3DXGetPixelShaderProfile(nullptr), nullptr);
}

}  // namespace
