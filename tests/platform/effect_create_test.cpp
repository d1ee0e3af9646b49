// Effect creation: what an effect file declares comes back through the
// D3DX queries, shared parameters meet in a pool, and bad files fail with
// the file and line of the fault.
#include <cstring>

#include "effect_fixture.h"

namespace {

const char kCommon[] = R"(// shared by every effect
shared float4x4 ViewProj : VIEWPROJECTION;
)";

// The order of declarations matters: the expected table is compared index by index, and ViewProj
// comes first because the include stands ahead of the rest. A parameter added here needs a row at
// the same place in that table, and a state added to P1 changes the count and indices the test
// reads.
const char kSceneEffect[] = R"(#include "common.fxh"
float4x4 World : WORLD;
row_major float4x3 Bones[2];
float4 SunColor <string UIName = "Sun"; float UIMin = 0.5;> = {1.0, 0.5, 0.25, 1.0};
float Time : TIME = 2.5;
int Mode = 3;
bool Enabled = true;
string Label = "walls";
struct LIGHT { float3 pos; float range; float4 color; };
LIGHT Light;
texture DiffuseMap <string name = "rock.dds"; int tmu = 0; string type = "CUBE";>;
sampler2D DiffuseSampler = sampler_state {
    Texture = <DiffuseMap>; MinFilter = Linear; MagFilter = LINEAR; AddressU = Wrap;
};

struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VS_OUT VS(float4 p : POSITION, float2 uv : TEXCOORD0)
{
    VS_OUT o;
    o.pos = mul(mul(p, World), ViewProj);
    o.uv = uv * Time;
    return o;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(DiffuseSampler, uv) * SunColor * (Enabled ? Mode : 1);
}

technique T_FIRST < string group = "scene"; int order = 1; >
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS();
        PixelShader = compile ps_3_0 PS();
        ZEnable = true;
        CullMode = CCW;
    }
    pass P1
    {
        VertexShader = compile vs_3_0 VS();
        PixelShader = NULL;
        AlphaBlendEnable = TRUE;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
technique T_SECOND
{
    pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); }
}
)";

struct t_expected_param {
    const char* name;
    D3DXPARAMETER_CLASS cls;
    D3DXPARAMETER_TYPE type;
    // elements is 0 for a parameter that is no array, so Bones[2] has 2 and World 0, not 1.
    // members counts struct fields: Light has pos, range and color, hence 3.
    UINT rows, columns, elements, annotations, members;
    const char* semantic;
    DWORD flags;
};

// Every annotation and default value read back through its typed getter.
void ExpectValues(ID3DXEffect* effect)
{
    // The start value -1 differs from the first integer expected, 0, so a getter that reports
    // success without writing is caught.
    const char* text = nullptr;
    int number = -1;
    float value = 0.0f;
    const FxHandle texture = effect->GetParameterByName(nullptr, "DiffuseMap");
    ASSERT_EQ(effect->GetString(effect->GetAnnotationByName(texture, "name"), &text), D3D_OK);
    EXPECT_STREQ(text, "rock.dds");
    EXPECT_EQ(effect->GetInt(effect->GetAnnotationByName(texture, "tmu"), &number), D3D_OK);
    EXPECT_EQ(number, 0);
    // A string annotation does not read as a number, as the texture binder expects.
    EXPECT_EQ(effect->GetInt(effect->GetAnnotationByName(texture, "type"), &number), D3DERR_INVALIDCALL);
    D3DXPARAMETER_DESC desc;
    // Annotations count from 0 in the order of declaration, name, tmu, type, so index 2 is type.
    // The flags must equal the annotation bit exactly, with no other bit beside it.
    ASSERT_EQ(effect->GetParameterDesc(effect->GetAnnotation(texture, 2), &desc), D3D_OK);
    EXPECT_STREQ(desc.Name, "type");
    EXPECT_EQ(desc.Flags, D3DX_PARAMETER_ANNOTATION);
    const FxHandle sun = effect->GetParameterByName(nullptr, "SunColor");
    EXPECT_EQ(effect->GetFloat(effect->GetAnnotationByName(sun, "UIMin"), &value), D3D_OK);
    EXPECT_EQ(value, 0.5f);

    float color[4] = {};
    EXPECT_EQ(effect->GetFloatArray(sun, color, 4), D3D_OK);
    EXPECT_EQ(color[0], 1.0f);
    EXPECT_EQ(color[1], 0.5f);
    EXPECT_EQ(color[2], 0.25f);
    EXPECT_EQ(color[3], 1.0f);
    EXPECT_EQ(effect->GetFloat(effect->GetParameterByName(nullptr, "Time"), &value), D3D_OK);
    EXPECT_EQ(value, 2.5f);
    EXPECT_EQ(effect->GetInt(effect->GetParameterByName(nullptr, "Mode"), &number), D3D_OK);
    EXPECT_EQ(number, 3);
    BOOL enabled = 0;
    EXPECT_EQ(effect->GetBool(effect->GetParameterByName(nullptr, "Enabled"), &enabled), D3D_OK);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(effect->GetString(effect->GetParameterByName(nullptr, "Label"), &text), D3D_OK);
    EXPECT_STREQ(text, "walls");
    const FxHandle light = effect->GetParameterByName(nullptr, "Light");
    // Members are numbered within their struct: pos, range, color. Finding color by name and by
    // index 2 must give one and the same handle.
    ASSERT_EQ(effect->GetParameterDesc(effect->GetParameter(light, 1), &desc), D3D_OK);
    EXPECT_STREQ(desc.Name, "range");
    EXPECT_EQ(effect->GetParameterByName(light, "color"), effect->GetParameter(light, 2));
}

TEST_F(EffectTest, TwoTechniqueEffectReflectsItsParametersAndTechniques)
{
    CMemoryInclude include;
    include.files["common.fxh"] = kCommon;
    ID3DXEffect* effect = Create(kSceneEffect, nullptr, nullptr, &include);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(include.open, 0);

    // Shapes follow the type: a vector is 1 row by 4 columns, a scalar 1 by 1, and strings,
    // textures, samplers and structs 0 by 0. World has no modifier and reads as a column matrix;
    // Bones says row_major and reads as a row matrix.
    const t_expected_param expected[] = {
        {"ViewProj", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4, 0, 0, 0, "VIEWPROJECTION", D3DX_PARAMETER_SHARED},
        {"World", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4, 0, 0, 0, "WORLD", 0},
        {"Bones", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 3, 2, 0, 0, nullptr, 0},
        {"SunColor", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 0, 2, 0, nullptr, 0},
        {"Time", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 0, 0, 0, "TIME", 0},
        {"Mode", D3DXPC_SCALAR, D3DXPT_INT, 1, 1, 0, 0, 0, nullptr, 0},
        {"Enabled", D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 0, 0, 0, nullptr, 0},
        {"Label", D3DXPC_OBJECT, D3DXPT_STRING, 0, 0, 0, 0, 0, nullptr, 0},
        {"Light", D3DXPC_STRUCT, D3DXPT_VOID, 0, 0, 0, 0, 3, nullptr, 0},
        {"DiffuseMap", D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0, 0, 3, 0, nullptr, 0},
        {"DiffuseSampler", D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 0, 0, 0, 0, 0, nullptr, 0},
    };
    D3DXEFFECT_DESC effect_desc;
    ASSERT_EQ(effect->GetDesc(&effect_desc), D3D_OK);
    // A wrong count stops the test here, so i below is a valid index on both sides. Struct members
    // and annotations are not among the 11 parameters counted.
    ASSERT_EQ(effect_desc.Parameters, std::size(expected));
    for (UINT i = 0; i < std::size(expected); ++i) {
        const t_expected_param& want = expected[i];
        SCOPED_TRACE(want.name);
        D3DXPARAMETER_DESC desc;
        ASSERT_EQ(effect->GetParameterDesc(effect->GetParameter(nullptr, i), &desc), D3D_OK);
        EXPECT_STREQ(desc.Name, want.name);
        EXPECT_EQ(desc.Class, want.cls);
        EXPECT_EQ(desc.Type, want.type);
        EXPECT_EQ(desc.Rows, want.rows);
        EXPECT_EQ(desc.Columns, want.columns);
        EXPECT_EQ(desc.Elements, want.elements);
        EXPECT_EQ(desc.Annotations, want.annotations);
        EXPECT_EQ(desc.StructMembers, want.members);
        EXPECT_STREQ(desc.Semantic ? desc.Semantic : "", want.semantic ? want.semantic : "");
        EXPECT_EQ(desc.Flags, want.flags);
    }
    // The effect writes this semantic in capitals, so the match has to ignore case.
    EXPECT_EQ(effect->GetParameterBySemantic(nullptr, "viewprojection"), effect->GetParameter(nullptr, 0));
    ExpectValues(effect);

    ASSERT_EQ(effect_desc.Techniques, 2u);
    const FxHandle first = effect->GetTechniqueByName("T_FIRST");
    EXPECT_EQ(first, effect->GetTechnique(0));
    // No technique has been set yet, so the first one declared has to be current by default.
    EXPECT_EQ(effect->GetCurrentTechnique(), first);
    D3DXTECHNIQUE_DESC technique;
    ASSERT_EQ(effect->GetTechniqueDesc(first, &technique), D3D_OK);
    EXPECT_EQ(technique.Passes, 2u);
    EXPECT_EQ(technique.Annotations, 2u);
    int order = 0;
    EXPECT_EQ(effect->GetInt(effect->GetAnnotationByName(first, "order"), &order), D3D_OK);
    EXPECT_EQ(order, 1);
    ASSERT_EQ(effect->GetTechniqueDesc(effect->GetTechnique(1), &technique), D3D_OK);
    EXPECT_STREQ(technique.Name, "T_SECOND");
    EXPECT_EQ(technique.Passes, 1u);

    D3DXPASS_DESC pass;
    ASSERT_EQ(effect->GetPassDesc(effect->GetPassByName(first, "P1"), &pass), D3D_OK);
    // The function pointer of a pass leads to SPIR-V words, the first being the magic number, and
    // not to D3D bytecode. P1 sets its pixel shader to NULL, which comes back as a null pointer.
    EXPECT_NE(pass.pVertexShaderFunction, nullptr);
    EXPECT_EQ(pass.pPixelShaderFunction, nullptr);
    EXPECT_EQ(pass.pVertexShaderFunction[0], 0x07230203u);  // SPIR-V
    const t_fx_pass& p1 = *effect->Body().techniques[0]->passes[1];
    // Shader assignments count as states too: VertexShader, PixelShader, AlphaBlendEnable,
    // SrcBlend and DestBlend make 5, and index 3 is SrcBlend.
    ASSERT_EQ(p1.states.size(), 5u);
    EXPECT_EQ(p1.states[3].info->id, DWORD(D3DRS_SRCBLEND));
    EXPECT_EQ(p1.states[3].value, DWORD(D3DBLEND_SRCALPHA));
    // PS does not name DiffuseMap; it reads DiffuseSampler, whose Texture state points to the map,
    // and that counts as use. Label is read by no shader.
    EXPECT_TRUE(effect->IsParameterUsed(effect->GetParameterByName(nullptr, "DiffuseMap"), first));
    EXPECT_FALSE(effect->IsParameterUsed(effect->GetParameterByName(nullptr, "Label"), first));
    EXPECT_EQ(effect->Release(), 0u);
}

// Two effects from different sources join one pool. A write to ViewProj through the first must be
// seen through the second, while World, declared in both without shared, must not cross over.
TEST_F(EffectTest, SharedParametersKeepOneValueInTheirPool)
{
    CMemoryInclude include;
    include.files["common.fxh"] = kCommon;
    ID3DXEffectPool* pool = nullptr;
    ASSERT_EQ(D3DXCreateEffectPool(&pool), D3D_OK);
    ID3DXEffect* scene = Create(kSceneEffect, nullptr, pool, &include);
    ID3DXEffect* other = Create("#include \"common.fxh\"\nfloat4x4 World;\n", nullptr, pool, &include);
    ASSERT_TRUE(scene && other);

    D3DXMATRIX view_proj;
    // Element i gets i + 1, so i = 6 puts 7 in m[1][2]. Sixteen distinct values make a transposed
    // or partly copied matrix fail the comparison.
    for (int i = 0; i < 16; ++i)
        view_proj.m[i / 4][i % 4] = float(i + 1);
    EXPECT_EQ(scene->SetMatrix(scene->GetParameterByName(nullptr, "ViewProj"), &view_proj), D3D_OK);
    D3DXMATRIX read = {};
    EXPECT_EQ(other->GetMatrix(other->GetParameterByName(nullptr, "ViewProj"), &read), D3D_OK);
    EXPECT_EQ(std::memcmp(&read, &view_proj, sizeof read), 0);
    // Parameters that are not shared stay each effect's own.
    EXPECT_EQ(other->SetMatrix(other->GetParameterByName(nullptr, "World"), &view_proj), D3D_OK);
    EXPECT_EQ(scene->GetMatrix(scene->GetParameterByName(nullptr, "World"), &read), D3D_OK);
    // read held 2 here from ViewProj, and 2 is also what the other effect's World was just given.
    // A 0 thus shows that GetMatrix wrote and that the scene's World kept its own value.
    EXPECT_EQ(read.m[0][1], 0.0f);

    // A shared name with another type cannot join the pool while it is in use...
    std::string errors;
    EXPECT_EQ(Create("\n\nshared float4 ViewProj;", &errors, pool), nullptr);
    EXPECT_NE(errors.find("memory(3): error: shared parameter 'ViewProj'"), std::string::npos) << errors;
    // Both must go before the next creation: while either lives, ViewProj stays a float4x4 in the
    // pool and the float4 would be refused again.
    scene->Release();
    other->Release();
    // ...and can once the last effect sharing it is gone.
    ID3DXEffect* vector = Create("shared float4 ViewProj;", nullptr, pool);
    ASSERT_NE(vector, nullptr);
    vector->Release();
    EXPECT_EQ(pool->Release(), 0u);
}

// Bad effect files fail creation with "<file>(<line>): error: ..." naming the fault.
TEST_F(EffectTest, FaultsReportTheirFileAndLine)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"float4 PS() : COLOR0 { return 1; }\ntechnique T { pass { Foo = 1; } }",
         "memory(2): error: unknown state 'Foo'"},
        {"technique T { pass {\nZEnable = Sometimes; } }", "memory(2): error: unknown value 'Sometimes'"},
        {"technique T { pass {\nVertexShader = asm { mov oPos, v0 }; } }", "memory(2): error: asm shaders"},
        {"float4 c : register(c4);", "memory(1): error: 'register' is not for effect parameters"},
        {"sampler2D S[2] : register(s15);", "memory(1): error: expected a sampler register s0 to s14"},
        {"Texture2D A; Texture2D B; SamplerComparisonState C;\n"
         "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return A.SampleCmp(C, uv, 0.5) + B.SampleCmp(C, uv, 0.5); }\n"
         "technique T { pass {\nPixelShader = compile ps_3_0 PS(); } }",
         "memory(4): error: a comparison sampler reads more than one texture"},
        {"float4 PS(float4 t[60000] : TEXCOORD0) : COLOR0 { return t[0]; }\n"
         "technique T { pass {\nPixelShader = compile ps_3_0 PS(); } }",
         "memory(3): error: 'PS' has more than 128 inputs and outputs"},
        {"technique T { pass {\nPixelShader = compile ps_3_0 Missing(); } }",
         "memory(2): error: no function 'Missing'"},
        {"technique T { pass {\nPixelShader = compile vs_3_0 PS(); } }", "memory(2): error: profile 'vs_3_0'"},
        {"float4 c = {1, 2};", "memory(1): error: 'c' takes 4 values, not 2"},
        {"#include \"bad.fxh\"\ntechnique T { pass { PixelShader = compile ps_3_0 PS(); } }", "bad.fxh(3): error:"},
        {"#include \"missing.fxh\"", "memory(1): error: '#include' : cannot open include file 'missing.fxh'"},
        {"\n#error stop here", "memory(2): error: '#error' : stop here"},
        {"cbuffer B { float4 x; };", "memory(1): error: 'cbuffer' is not supported"},
        {"float4 c\n", "memory(2): error: expected ';'"},
    };
    CMemoryInclude include;
    include.files["bad.fxh"] = "float4 PS() : COLOR0\n{\n    return undefined_value;\n}\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string errors;
        EXPECT_EQ(Create(c.text, &errors, nullptr, &include), nullptr);
        EXPECT_NE(errors.find(c.expected), std::string::npos) << errors;
        // A creation that fails has to close its includes too.
        EXPECT_EQ(include.open, 0);
    }
}

TEST_F(EffectTest, IncludeCyclesAndDeepChainsStopWithAnError)
{
    CMemoryInclude include;
    include.files["a.fxh"] = "float a;\n#include \"b.fxh\"\n";
    include.files["b.fxh"] = "#include \"a.fxh\"\n";
    std::string errors;
    EXPECT_EQ(Create("#include \"a.fxh\"\n", &errors, nullptr, &include), nullptr);
    EXPECT_NE(errors.find("b.fxh(1): error: '#include' : include cycle: 'a.fxh' includes itself"), std::string::npos)
        << errors;
    EXPECT_EQ(include.open, 0);

    // A chain without a cycle stops at its depth bound.
    for (int i = 0; i < 20; ++i)
        include.files["d" + std::to_string(i)] = "#include \"d" + std::to_string(i + 1) + "\"\n";
    // d0 to d19 each include the next, and d20 does not exist. The bound of 16 is reached before
    // that gap, so the error must be about depth and not about a file that cannot be opened.
    EXPECT_EQ(Create("#include \"d0\"\n", &errors, nullptr, &include), nullptr);
    EXPECT_NE(errors.find("nest more than 16 deep"), std::string::npos) << errors;
    EXPECT_EQ(include.open, 0);

    // The same file twice in a row is no cycle.
    include.files["once.fxh"] = "#ifndef ONCE\n#define ONCE\nfloat once;\n#endif\n";
    // The first copy is finished before the second begins, so the file does not include itself.
    // Its guard leaves the second copy empty, or once would be declared twice.
    ID3DXEffect* effect = Create("#include \"once.fxh\"\n#include \"once.fxh\"\n", &errors, nullptr, &include);
    ASSERT_NE(effect, nullptr);
    effect->Release();
}

TEST_F(EffectTest, MacrosAndPackingPragmaShapeTheDeclarations)
{
    // The pair of nulls ends the list. USE_FOG has a null definition, yet counts as defined for
    // #ifdef, which the presence of FogDensity shows below.
    const D3DXMACRO defines[] = {{"LIGHTS", "3"}, {"USE_FOG", nullptr}, {nullptr, nullptr}};
    ID3DXEffect* effect = Create(
        "float4 Lights[LIGHTS];\n#ifdef USE_FOG\nfloat FogDensity;\n#endif\n"
        "#pragma pack_matrix(row_major)\nfloat4x4 M;\ncolumn_major float4x4 C;\n",
        nullptr, nullptr, nullptr, defines);
    ASSERT_NE(effect, nullptr);
    D3DXPARAMETER_DESC desc;
    ASSERT_EQ(effect->GetParameterDesc(effect->GetParameterByName(nullptr, "Lights"), &desc), D3D_OK);
    EXPECT_EQ(desc.Elements, 3u);
    // Three float4 elements of 16 bytes each: 3 * 16 = 48.
    EXPECT_EQ(desc.Bytes, 48u);
    EXPECT_NE(effect->GetParameterByName(nullptr, "FogDensity"), nullptr);
    ASSERT_EQ(effect->GetParameterDesc(effect->GetParameterByName(nullptr, "M"), &desc), D3D_OK);
    EXPECT_EQ(desc.Class, D3DXPC_MATRIX_ROWS);
    ASSERT_EQ(effect->GetParameterDesc(effect->GetParameterByName(nullptr, "C"), &desc), D3D_OK);
    EXPECT_EQ(desc.Class, D3DXPC_MATRIX_COLUMNS);
    effect->Release();
}

}  // namespace
