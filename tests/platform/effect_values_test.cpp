// Effect values, handles and the order of the pass calls.
#include <cstring>

#include "effect_fixture.h"

namespace {

// Tests rely on details of this source: T comes first and has two passes, U has one unnamed pass,
// Lights has 3 elements and Bones 2. A change here shifts the counts and indices expected below.
const char kValues[] = R"(
float4x4 ColumnMatrix;
row_major float4x4 RowMatrix;
float3x2 Small;
float4 Color;
float3 Direction;
float Scale;
int Count;
bool Flag;
float4 Lights[3];
float4x4 Bones[2];
string Name = "x";
texture Map;
technique T { pass P0 { ZEnable = false; } pass P1 { ZEnable = true; } }
technique U { pass { } }
)";

// Gives a test its own effect built from kValues, so a value set in one test cannot reach another.
// The tests work through m_effect and look handles up by name with Param.
class EffectValuesTest : public EffectTest {
protected:
    void SetUp() override
    {
        m_effect = Create(kValues);
        // A fatal failure here makes gtest skip the test body but still run TearDown, which is why
        // TearDown has to cope with a null effect.
        ASSERT_NE(m_effect, nullptr);
    }
    void TearDown() override
    {
        // Null when creation failed, or when the test has already released the effect itself, as
        // the texture test does.
        if (m_effect) {
            // A count of 0 shows that this was the last reference, so no call in the test left an
            // extra one on the effect.
            EXPECT_EQ(m_effect->Release(), 0u);
        }
    }
    // A null parent means a top-level parameter. An unknown name gives a null handle, which the
    // setters would then receive.
    FxHandle Param(const char* name) { return m_effect->GetParameterByName(nullptr, name); }

    ID3DXEffect* m_effect = nullptr;
};

// Element [r][c] holds 4r + c + 1, so all sixteen values differ and a swapped row and column
// shows: [0][1] is 2 while [1][0] is 5.
D3DXMATRIX Counting()
{
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = float(i + 1);
    return m;
}

TEST_F(EffectValuesTest, MatricesAreStoredRowByRowWhateverTheirPacking)
{
    const D3DXMATRIX m = Counting();
    for (const char* name : {"ColumnMatrix", "RowMatrix"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(m_effect->SetMatrix(Param(name), &m), D3D_OK);
        // GetValue copies the stored bytes as they are, so this looks at the storage itself and
        // not at what GetMatrix would make of it.
        float values[16] = {};
        ASSERT_EQ(m_effect->GetValue(Param(name), values, sizeof values), D3D_OK);
        EXPECT_EQ(std::memcmp(values, m.m, sizeof values), 0);
        D3DXMATRIX transposed;
        ASSERT_EQ(m_effect->GetMatrixTranspose(Param(name), &transposed), D3D_OK);
        // Row 0, column 1 of the transposed read must be 5, which Counting put in row 1, column 0.
        EXPECT_EQ(transposed.m[0][1], m.m[1][0]);
        EXPECT_EQ(transposed.m[3][2], m.m[2][3]);
    }
    // A 3 x 2 matrix keeps its 6 components; GetMatrix fills the rest with 0.
    ASSERT_EQ(m_effect->SetMatrix(Param("Small"), &m), D3D_OK);
    float small[6] = {};
    ASSERT_EQ(m_effect->GetValue(Param("Small"), small, sizeof small), D3D_OK);
    // The first two columns of rows 0 to 2 of Counting, packed without gaps: 1 2, then 5 6, then 9
    // 10.
    const float expected[6] = {1, 2, 5, 6, 9, 10};
    EXPECT_EQ(std::memcmp(small, expected, sizeof small), 0);
    D3DXMATRIX read;
    ASSERT_EQ(m_effect->GetMatrix(Param("Small"), &read), D3D_OK);
    // Row 2, column 1 is the last stored component. The next two checks look to the right of the
    // stored columns and below the stored rows.
    EXPECT_EQ(read.m[2][1], 10.0f);
    EXPECT_EQ(read.m[0][2], 0.0f);
    EXPECT_EQ(read.m[3][3], 0.0f);
    // Arrays take matrices up to their length.
    const D3DXMATRIX pair[3] = {m, Counting(), m};
    EXPECT_EQ(m_effect->SetMatrixArray(Param("Bones"), pair, 2), D3D_OK);
    // The source really holds three matrices, so the call is refused for the length of Bones, 2,
    // and reads no memory out of bounds.
    EXPECT_EQ(m_effect->SetMatrixArray(Param("Bones"), pair, 3), D3DERR_INVALIDCALL);
    // SetMatrix takes a single matrix parameter: an array of matrices is refused just as a vector
    // is.
    EXPECT_EQ(m_effect->SetMatrix(Param("Bones"), &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_effect->SetMatrix(Param("Color"), &m), D3DERR_INVALIDCALL);
}

TEST_F(EffectValuesTest, ValueShorterThanItsParameterIsRefusedUnwritten)
{
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_EQ(m_effect->SetValue(Param("Color"), color, sizeof color), D3D_OK);
    const float other[4] = {9, 9, 9, 9};
    // 12 bytes are one float short of the 16 that a float4 needs. The call must fail as a whole
    // and not store the three floats it was given.
    EXPECT_EQ(m_effect->SetValue(Param("Color"), other, 12), D3DERR_INVALIDCALL);
    float read[4] = {};
    // Reading follows the same rule: a buffer too small for the parameter is refused, not filled
    // in part.
    EXPECT_EQ(m_effect->GetValue(Param("Color"), read, 12), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_effect->GetValue(Param("Color"), read, sizeof read), D3D_OK);
    // Still the first colour, so the refused SetValue did not change any component.
    EXPECT_EQ(std::memcmp(read, color, sizeof read), 0);
    // The array setters write at most the parameter's components.
    float many[64];
    for (int i = 0; i < 64; ++i)
        many[i] = float(i);
    // Lights has 3 x 4 = 12 components. Unlike SetValue with a short size, a count that is too
    // long succeeds and the surplus 52 floats are ignored.
    EXPECT_EQ(m_effect->SetFloatArray(Param("Lights"), many, 64), D3D_OK);
    D3DXVECTOR4 lights[3];
    ASSERT_EQ(m_effect->GetVectorArray(Param("Lights"), lights, 3), D3D_OK);
    // The last component of the array is number 2 * 4 + 3 = 11, and many[i] equals i.
    EXPECT_EQ(lights[2].w, 11.0f);
}

TEST_F(EffectValuesTest, TypedCallsConvertBetweenBoolIntAndFloat)
{
    int number = 0;
    float value = 0.0f;
    BOOL flag = 0;
    EXPECT_EQ(m_effect->SetFloat(Param("Count"), 2.75f), D3D_OK);
    EXPECT_EQ(m_effect->GetInt(Param("Count"), &number), D3D_OK);
    // The fraction is cut off, not rounded: 2.75 becomes 2, where rounding would give 3.
    EXPECT_EQ(number, 2);
    // Any nonzero number stored in a bool becomes 1, so the 5 cannot be read back.
    EXPECT_EQ(m_effect->SetInt(Param("Flag"), 5), D3D_OK);
    EXPECT_EQ(m_effect->GetFloat(Param("Flag"), &value), D3D_OK);
    EXPECT_EQ(value, 1.0f);
    // The raw read shows that the 1 is what is stored, and not the result of a conversion in
    // GetFloat.
    EXPECT_EQ(m_effect->GetValue(Param("Flag"), &number, 4), D3D_OK);
    EXPECT_EQ(number, 1);
    // The bool is normalised before it becomes a float, so 7 is stored as 1.0 and not as 7.0.
    EXPECT_EQ(m_effect->SetBool(Param("Scale"), 7), D3D_OK);
    EXPECT_EQ(m_effect->GetFloat(Param("Scale"), &value), D3D_OK);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(m_effect->SetFloat(Param("Scale"), 0.0f), D3D_OK);
    EXPECT_EQ(m_effect->GetBool(Param("Scale"), &flag), D3D_OK);
    EXPECT_EQ(flag, 0);
    // Scalar calls take scalars only.
    EXPECT_EQ(m_effect->SetFloat(Param("Direction"), 1.0f), D3DERR_INVALIDCALL);
    // An array is refused even though its first component could be read as a scalar.
    EXPECT_EQ(m_effect->GetFloat(Param("Lights"), &value), D3DERR_INVALIDCALL);

    // SetInt and GetInt on a float4 move a colour.
    EXPECT_EQ(m_effect->SetInt(Param("Color"), int(0x80FF4000u)), D3D_OK);
    D3DXVECTOR4 color;
    EXPECT_EQ(m_effect->GetVector(Param("Color"), &color), D3D_OK);
    EXPECT_EQ(color.x, 1.0f);
    EXPECT_EQ(color.y, 64.0f / 255.0f);
    EXPECT_EQ(color.w, 128.0f / 255.0f);
    EXPECT_EQ(m_effect->GetInt(Param("Color"), &number), D3D_OK);
    // Compared as unsigned because the top bit is set, which makes the int negative. The round
    // trip must give back all four bytes exactly.
    EXPECT_EQ(uint32_t(number), 0x80FF4000u);

    // Vectors move their columns; the rest of a read vector is 0.
    const D3DXVECTOR4 v = {1, 2, 3, 4};
    EXPECT_EQ(m_effect->SetVector(Param("Direction"), &v), D3D_OK);
    // color still holds the earlier colour with w = 128/255, so the 0 expected in w shows that
    // GetVector overwrites the component that a float3 lacks.
    EXPECT_EQ(m_effect->GetVector(Param("Direction"), &color), D3D_OK);
    EXPECT_EQ(color.z, 3.0f);
    EXPECT_EQ(color.w, 0.0f);

    const char* text = nullptr;
    EXPECT_EQ(m_effect->SetString(Param("Name"), "granite"), D3D_OK);
    EXPECT_EQ(m_effect->GetString(Param("Name"), &text), D3D_OK);
    EXPECT_STREQ(text, "granite");
    EXPECT_EQ(m_effect->SetString(Param("Scale"), "no"), D3DERR_INVALIDCALL);
}

TEST_F(EffectValuesTest, TexturesAreHeldWithAReference)
{
    IDirect3DTexture9* texture = nullptr;
    // The new texture starts with one reference, which belongs to the test and is given back on
    // the last line.
    ASSERT_EQ(s_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(m_effect->SetTexture(Param("Map"), texture), D3D_OK);
    // Setting the same texture again must not add a second reference for the effect; the count of
    // 3 below would be 4 if it did.
    EXPECT_EQ(m_effect->SetTexture(Param("Map"), texture), D3D_OK);
    EXPECT_EQ(m_effect->SetTexture(Param("Scale"), texture), D3DERR_INVALIDCALL);
    IDirect3DBaseTexture9* read = nullptr;
    EXPECT_EQ(m_effect->GetTexture(Param("Map"), &read), D3D_OK);
    EXPECT_EQ(read, texture);
    // GetTexture hands out a reference of its own, which the caller has to give back.
    read->Release();
    EXPECT_EQ(texture->AddRef(), 3u);  // ours, the effect's, this one
    texture->Release();
    // Released by hand so that the texture can be checked after the effect is gone. The pointer is
    // then cleared, or TearDown would release the effect a second time.
    m_effect->Release();
    m_effect = nullptr;
    // Reaches 0 only if the destroyed effect gave back its reference to the texture.
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(EffectValuesTest, HandlesAreStableAndNamesAreNeverHandles)
{
    const FxHandle scale = Param("Scale");
    ASSERT_NE(scale, nullptr);
    // Looking the same name up again gives the same pointer, so a caller may keep a handle instead
    // of the name.
    EXPECT_EQ(Param("Scale"), scale);
    // An array element can be reached as an element or as a child by index, and both ways must
    // give the same handle. Index 3 is one past the end and gives null.
    EXPECT_EQ(m_effect->GetParameterElement(Param("Lights"), 2), m_effect->GetParameter(Param("Lights"), 2));
    EXPECT_EQ(m_effect->GetParameterElement(Param("Lights"), 3), nullptr);
    // Names are matched with their case.
    EXPECT_EQ(m_effect->GetParameterByName(nullptr, "scale"), nullptr);

    // A name where a handle belongs is refused, as is a handle of another kind.
    D3DXPARAMETER_DESC desc;
    // A string literal converts to the handle type, so the compiler accepts a name here and the
    // effect has to refuse it at run time.
    EXPECT_EQ(m_effect->SetFloat("Scale", 1.0f), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_effect->GetParameterDesc("Scale", &desc), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_effect->SetTechnique("U"), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_effect->SetTechnique(scale), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_effect->GetParameterDesc(m_effect->GetTechnique(0), &desc), D3DERR_INVALIDCALL);
    // GetPass returns a handle and no error code, so a parameter passed as a technique shows up as
    // null.
    EXPECT_EQ(m_effect->GetPass(scale, 0), nullptr);

    FxHandle next = nullptr;
    // Null starts the walk. It goes from T to U and then ends with a null handle but still D3D_OK,
    // so a loop has to test the handle and not the result.
    EXPECT_EQ(m_effect->FindNextValidTechnique(nullptr, &next), D3D_OK);
    EXPECT_EQ(next, m_effect->GetTechnique(0));
    EXPECT_EQ(m_effect->FindNextValidTechnique(next, &next), D3D_OK);
    EXPECT_EQ(next, m_effect->GetTechniqueByName("U"));
    EXPECT_EQ(m_effect->FindNextValidTechnique(next, &next), D3D_OK);
    EXPECT_EQ(next, nullptr);
}

// Pass calls in a script: B Begin, pN BeginPass(N), c CommitChanges,
// e EndPass, E End, T SetTechnique; a '!' before a call expects
// D3DERR_INVALIDCALL, which leaves the state as it was.
TEST_F(EffectValuesTest, PassCallsOutOfOrderAreRefused)
{
    // The first script runs both passes and then begins again straight at pass 1. The second tries
    // calls before Begin, inside a pass, between passes and after End; p2 is refused because T has
    // passes 0 and 1. The third shows that End fails inside a pass and that the technique may be
    // set again once End has succeeded.
    const char* scripts[] = {
        "B p0 c e p1 c e E B p1 e E",
        "!p0 !c !e !E B p0 !p1 !B !T e !c !p2 E !E",
        "B p0 !E e E T",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        for (const char* at = script; *at;) {
            const bool refused = *at == '!';
            // Steps over the '!' when there is one, since the bool adds 1 or 0.
            at += refused;
            const char op = *at++;
            // Neither of the two expected results, so an unknown letter in a script fails the
            // check below instead of passing unnoticed.
            HRESULT hr = E_FAIL;
            UINT passes = 0;
            switch (op) {
            case 'B':
                hr = m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE);
                // No technique has been set before the first Begin, so T is active by default and
                // reports its 2 passes. A refused Begin must leave the 0 in place.
                EXPECT_EQ(passes, refused ? 0u : 2u);
                break;
            case 'p':
                // Takes the digit after the p and moves past it, so pass numbers have one digit.
                hr = m_effect->BeginPass(UINT(*at++ - '0'));
                break;
            case 'c':
                hr = m_effect->CommitChanges();
                break;
            case 'e':
                hr = m_effect->EndPass();
                break;
            case 'E':
                hr = m_effect->End();
                break;
            case 'T':
                hr = m_effect->SetTechnique(m_effect->GetTechnique(0));
                break;
            }
            EXPECT_EQ(hr, refused ? D3DERR_INVALIDCALL : D3D_OK) << "at " << op;
            while (*at == ' ')
                ++at;
        }
    }
}

}  // namespace
