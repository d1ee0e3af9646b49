// Graph inputs: the value of every operation for a table of arguments, the
// variables of the evaluation record, the noise phase of the sequencer, curve
// inputs, and the reports and syntax errors of their blocks.
#include "anim/manim_input.h"
#include "foundation/strings/crc32.h"
#include "foundation/util/noise.h"
#include "manim_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace manim_test {
namespace {

// Operands such as sq, zero and v stand ahead of the inputs that name them, so each name is known
// when it is read. Letter case and layout are mixed on purpose: MIN beside max, float3 beside
// FLOAT3.
const char* const kInputs = R"(input sq FLOAT { wave_square 0 1 0.25 0.75 }
input zero FLOAT { const 0 }
input divz FLOAT { div 3 0 }
input divi FLOAT { div 3 zero }
input divok FLOAT { div 3 2 }
input clamp FLOAT { clamp 0.7 0.5 }
input min FLOAT { MIN 0.7 0.5 }
input max FLOAT { max 0.7 0.5 }
input add FLOAT { add sq 2 }
input sub FLOAT { sub 1 0.25 }
input mul FLOAT { mul 1.5 4 }
input v FLOAT3 { const 1 2 3 }
input vdot float3 { dot v 4 5 6 }
input vmul FLOAT3 { mul v 2 0.5 -1 }
input vdiv FLOAT3 { div v 2 0 0.00001 }
input vmin FLOAT3 { min v 2 2 2 }
input vmax FLOAT3 { max 2 2 2 v }
input sine FLOAT { wave_sine 2 0.5 0.25 1 }
input vsine FLOAT3 { wave_sine 1 2 3  1 1 1  0 0 0  0 0 1 }
input remap FLOAT { remap sq 0 1 10 20 }
input remapeq FLOAT { remap sq 1 1 5 9 }
input remap3 FLOAT3 { remap v 0 0 0  2 2 2  0 0 0  10 20 30 }
input user FLOAT { user_variable 2 }
input uservec FLOAT3 { user_variable 3 }
input shared FLOAT { shared_variable 31 }
input sharedvec FLOAT3 { shared_variable 7 }
input temp FLOAT { temp_variable 7 }
input tempvec FLOAT3 { temp_variable 0 }
input named FLOAT { variable speed }
input namedvec FLOAT3 { variable "aim" }
input wrongtype FLOAT { variable aim }
input missing FLOAT { variable nothing }
input global FLOAT { global_variable 3 }
input n3 FLOAT { noise3D 1 2 3 4 5 6 }
input qhigh FLOAT { qnoise1D 0 1 1 0 -10 }
input qlow FLOAT { qnoise1D 0 1 1 0 10 }
input noise FLOAT { noise1D 2 4 0.5 1 }
input_curve c FLOAT { 0 0  2 1 }
input_curve late FLOAT { 0.5 1  1 2 }
input_curve c3 FLOAT3 { 0 0 0 0  1 1 2 3  2 0 0 0 }
)";

// One graph is evaluated against storage that the fixture owns. The record holds raw pointers into
// that storage, so a test can swap or drop a store without reading the graph again.
class ManimInputTest : public ManimTest {
protected:
    void SetUp() override
    {
        ManimTest::SetUp();
        m_ctx = MustRead(kInputs);
        // The slot numbers and names must match those in kInputs: 31 for shared, 7 for sharedvec,
        // speed for named and aim for namedvec. A value put in another slot would not reach the
        // input under test.
        m_shared.SetInputFloat(31, 7.5f);
        m_shared.SetOutputVariable(7, Vec3(1.0f, 2.0f, 3.0f));
        m_shared.SetNamedValue(Crc32("speed"), 4.25f);
        m_shared.SetNamedVector(Crc32("aim"), Vec3(-1.0f, 0.0f, 1.0f));
        m_user.m_user_floats[2] = 0.125f;
        m_user.m_user_vectors[3] = Vec3(5.0f, 6.0f, 7.0f);
        // These links let the variable operations find their storage. Without them user, shared
        // and named answer 0, which a later test checks with a bare record.
        m_record.m_sequencer = &m_shared;
        m_record.m_values = m_shared.GetNamedValues();
        m_record.m_instance = &m_user;
        // Temporary variables live in the record itself and need no link. Float slot 7 is accepted
        // here, while index 8 is reported as invalid when a block uses it.
        m_record.m_temp_floats[7] = 0.875f;
        m_record.m_temp_vectors[0] = Vec3(8.0f, 9.0f, 10.0f);
    }

    // The input's answer and value at x (the result starts as 99 99 99).
    int Eval(const char* name, float x, float out[3])
    {
        // The 99s show which components an operation wrote. A FLOAT add leaves the last two alone,
        // but a missing variable clears all three to 0.
        out[0] = out[1] = out[2] = 99.0f;
        CMAnimInput* input = m_ctx->FindInput(name);
        EXPECT_NE(input, nullptr) << name;
        // -1 is neither of the answers an input gives in these tables, so a misspelt name fails
        // its case without dereferencing null.
        return input ? input->Eval(x, out, &m_record) : -1;
    }

    std::unique_ptr<CMAnimCtx> m_ctx;
    CMAnimSharedInputs m_shared;
    CMAnimUserVars m_user;
    // Declared after the stores it points into, so it is destroyed before them.
    CMAnimEvalCtx m_record;
};

TEST_F(ManimInputTest, EveryOperationGivesItsValue)
{
    // wave_sine takes amplitude, frequency, phase and offset. With 2 0.5 0.25 1 at x = 1 the angle
    // is 1 * 0.5 + 0.25 = 0.75. The FLOAT form still writes the same value to three components, as
    // the table expects.
    const float sine = std::sin(0.75f) * 2.0f + 1.0f;
    // Some rows worked out: vdot is 1*4 + 2*5 + 3*6 = 32, copied to each component. vdiv gives 1e9
    // for the divisor 0 and also for 0.00001, so a tiny divisor counts as zero. sq at 1.05 is
    // 0.0499 into its second period, inside the first 0.25, hence 1.
    struct {
        const char* name;
        float x;
        int result;
        // Curve values are cubic Hermite, and a key's slope is its difference from the key before,
        // 0 for the first. For c at 1.0, f = 0.5 gives 0.5 - 0.125 * 1 = 0.375. For c3 at 1.5 the
        // slopes are 1 and -1, so x is 0.5 + 0.125 + 0.125 = 0.75.
        float expected[3];  // 99: the component stays as it was
    } const kCases[] = {
        {"sq", 0.1f, 1, {1, 99, 99}},
        {"sq", 0.5f, 1, {0, 99, 99}},
        {"sq", 1.05f, 1, {1, 99, 99}},  // period 1.0001
        {"divz", 0.0f, 1, {1e9f, 99, 99}},
        {"divi", 0.0f, 1, {1e9f, 99, 99}},
        {"divok", 0.0f, 1, {1.5f, 99, 99}},
        {"clamp", 0.0f, 1, {0.5f, 99, 99}},
        {"min", 0.0f, 1, {0.5f, 99, 99}},
        {"max", 0.0f, 1, {0.7f, 99, 99}},
        {"add", 0.1f, 1, {3.0f, 99, 99}},
        {"sub", 0.0f, 1, {0.75f, 99, 99}},
        {"mul", 0.0f, 1, {6.0f, 99, 99}},
        {"v", 0.0f, 1, {1, 2, 3}},
        {"vdot", 0.0f, 1, {32, 32, 32}},
        {"vmul", 0.0f, 1, {2, 1, -3}},
        {"vdiv", 0.0f, 1, {0.5f, 1e9f, 1e9f}},
        {"vmin", 0.0f, 1, {1, 2, 2}},
        {"vmax", 0.0f, 1, {2, 2, 3}},
        {"sine", 1.0f, 1, {sine, sine, sine}},
        {"vsine", 0.5f, 1, {std::sin(0.5f), 2.0f * std::sin(0.5f), 3.0f * std::sin(0.5f) + 1.0f}},
        {"remap", 0.1f, 1, {20, 99, 99}},
        {"remap", 0.5f, 1, {10, 99, 99}},
        {"remapeq", 0.1f, 1, {5, 99, 99}},  // equal input bounds: the output minimum
        {"remap3", 0.0f, 1, {5, 20, 30}},   // 3 is clamped to the input maximum 2
        {"user", 0.0f, 1, {0.125f, 99, 99}},
        {"uservec", 0.0f, 1, {5, 6, 7}},
        {"shared", 0.0f, 1, {7.5f, 99, 99}},
        {"sharedvec", 0.0f, 1, {1, 2, 3}},
        {"temp", 0.0f, 1, {0.875f, 99, 99}},
        {"tempvec", 0.0f, 1, {8, 9, 10}},
        {"named", 0.0f, 1, {4.25f, 99, 99}},
        {"namedvec", 0.0f, 1, {-1, 0, 1}},
        {"wrongtype", 0.0f, 0, {0, 0, 0}},  // a vector value read as a float is missing
        {"missing", 0.0f, 0, {0, 0, 0}},
        {"global", 0.0f, 0, {0, 0, 0}},
        {"n3", 0.0f, 0, {0, 0, 0}},
        {"qhigh", 0.3f, 1, {1, 99, 99}},
        {"qlow", 0.3f, 1, {0, 99, 99}},
        {"c", 1.0f, 1, {0.375f, 99, 99}},   // f = 0.5, m0 = 0, m1 = 1
        {"c", 0.5f, 1, {0.109375f, 99, 99}},
        {"c", 2.0f, 1, {0, 99, 99}},        // reduced to 0: the first key's value
        {"c", 0.0f, 1, {0, 99, 99}},
        {"c", 3.0f, 1, {0.375f, 99, 99}},
        {"late", 0.2f, 1, {0, 0, 0}},       // before the first key
        {"late", 0.75f, 1, {1.375f, 99, 99}},
        {"c3", 1.5f, 1, {0.75f, 1.5f, 2.25f}},
    };
    for (const auto& c : kCases) {
        float out[3];
        EXPECT_EQ(Eval(c.name, c.x, out), c.result) << c.name << " at " << c.x;
        // The tolerance grows with the expected value: 1e-5 up to 1, about 0.001 for the 99 marker
        // and 1e4 for 1e9, where a fixed one would be finer than a float can hold.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-5f * std::max(1.0f, std::fabs(c.expected[i])))
                << c.name << " at " << c.x << " component " << i;
    }
}

TEST_F(ManimInputTest, VariablesWithoutTheirStorageAreZero)
{
    // A record with no sequencer, values or instance attached. Reading through it must clear the
    // output and answer 0, not leave the 9s in place.
    CMAnimEvalCtx bare;
    for (const char* name : {"user", "shared", "named"}) {
        float out[3] = {9, 9, 9};
        EXPECT_EQ(m_ctx->FindInput(name)->Eval(0.0f, out, &bare), 0) << name;
        EXPECT_EQ(out[0], 0.0f) << name;
    }
    float out[3] = {9, 9, 9};
    // The record itself may be null. A variable is then missing, while noise with its phase
    // written in the text needs no record and still answers 1.
    EXPECT_EQ(m_ctx->FindInput("user")->Eval(0.0f, out, nullptr), 0);
    EXPECT_EQ(m_ctx->FindInput("noise")->Eval(0.0f, out, nullptr), 1);
}

TEST_F(ManimInputTest, NoiseFollowsTheLatticeNoiseAndTheSequencerFixesItsPhase)
{
    float out[3];
    ASSERT_EQ(Eval("noise", 0.3f, out), 1);
    // Noise adds the phase before multiplying by the frequency, unlike wave_sine: (1 + 0.3) * 0.5
    // = 0.65. The lattice value is then shifted by 0.5 and scaled from the minimum 2 over the
    // width 2.
    EXPECT_FLOAT_EQ(out[0], 2.0f + (Noise1D((1.0f + 0.3f) * 0.5f) + 0.5f) * 2.0f);

    // With -1000000 as its last number the phase does not come from the text but from the record's
    // sequencer.
    auto graph = MustRead("input p FLOAT { noise1D 0 1 2 -1000000 }");
    CMAnimInput* noise = graph->FindInput("p");
    // The phase: the sequencer's serial hashed to [0, 1] (these steps), divided by the frequency.
    auto expected = [](uint32_t serial, float x) {
        // The steps rely on uint32_t wrapping around. A signed or wider type would give another
        // hash and so another phase.
        uint32_t h = ~(serial * 0x7FFFu);
        h ^= h >> 10;
        h *= 9u;
        h ^= h >> 6;
        h += ~(h << 11);
        h = (h >> 16) ^ h;
        // The low 16 bits divided by 65535 reach both 0 and 1.
        const float r = float(((h >> 16) ^ h) & 0xFFFFu) / 65535.0f;
        return Noise1D((r / (2.0f + 0.00001f) + x) * 2.0f) + 0.5f;
    };
    CMAnimSharedInputs other;
    // Serials follow the order of construction, so no other CMAnimSharedInputs may be made between
    // the fixture's and this one.
    EXPECT_EQ(other.GetSerial(), m_shared.GetSerial() + 1);
    for (CMAnimSharedInputs* sequencer : {&m_shared, &other}) {
        CMAnimEvalCtx record;
        record.m_sequencer = sequencer;
        float first[3], again[3];
        // Two evaluations at the same x must agree exactly, which shows that the phase is derived
        // from the serial and not drawn anew at each call.
        noise->Eval(0.7f, first, &record);
        noise->Eval(0.7f, again, &record);
        EXPECT_EQ(first[0], again[0]);
        EXPECT_FLOAT_EQ(first[0], expected(sequencer->GetSerial(), 0.7f));
    }
}

TEST_F(ManimInputTest, BadIndicesAndUndefinedInputsAreReportedAndReadOn)
{
    // Starts at 0 so that only a read that succeeds can turn it to 1. Bad indices and unknown
    // names are reported, yet the graph is still built.
    int result = 0;
    auto graph = Read(R"(input big FLOAT { user_variable 9 }
input neg FLOAT3 { shared_variable -2 }
input tempbig FLOAT3 { temp_variable 8 }
input r FLOAT { remap ghost 0 1 2 3 }
input a FLOAT { add ghost 2 }
input_curve one FLOAT { 1 5 }
)",
                      &result);
    ASSERT_EQ(result, 1);
    // Reports come in text order, and the index message says user-variable for shared and
    // temporary variables too.
    EXPECT_EQ(TakeLines(), "invalid user-variable index (9) in manim-input \"big\"\n"
                           "invalid user-variable index (-2) in manim-input \"neg\"\n"
                           "invalid user-variable index (8) in manim-input \"tempbig\"\n"
                           "CMAnimInput: Init(): \"test.manim\" undefined input \"ghost\" on line 4\n"
                           "CMAnimInput: \"test.manim\" undefined input \"ghost\" on line 5\n"
                           "CMAnimInputCurve: invalid number of keys\n");
    // A 3 in slot 7 would show up if index 9 were clamped to it; the expected value is 0. Shared
    // variable 0 is filled for the opposite reason: index -2 does read it.
    m_user.m_user_floats[7] = 3.0f;
    m_shared.SetOutputVariable(0, Vec3(4, 5, 6));
    struct {
        const char* name;
        int result;
        float expected[3];
    } const kCases[] = {
        {"big", 1, {0, 99, 99}},    // beyond the storage: 0
        {"neg", 1, {4, 5, 6}},      // a negative index reads variable 0
        {"tempbig", 1, {0, 0, 0}},
        {"r", 0, {0, 0, 0}},        // a remap without its input
        {"a", 1, {2, 99, 99}},      // the undefined operand counts as its constant 0
        {"one", 1, {0, 0, 0}},      // fewer than two keys
    };
    // An unknown operand has different effects. The add goes on with 0 + 2 = 2 and answers 1, but
    // the remap has nothing to map, so it answers 0 and clears the output.
    for (const auto& c : kCases) {
        float out[3] = {99, 99, 99};
        EXPECT_EQ(graph->FindInput(c.name)->Eval(0.0f, out, &m_record), c.result) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << c.name << " component " << i;
    }
}

TEST_F(ManimInputTest, MalformedBlocksAreSyntaxErrors)
{
    for (const char* text : {
             "input 5 FLOAT { const 1 }",            // the name
             "input x FLOAT2 { const 1 }",           // the value type
             "input x FLOAT const 1 }",              // the brace
             "input x FLOAT { sine 1 }",             // an unknown operation
             "input x FLOAT { const 1 2 }",          // too many parameters
             "input x FLOAT { user_variable 1.5 }",  // an index must be an INTEGER
             "input x FLOAT { variable 3 }",
             "input x FLOAT3 { add 1 2 }",           // a vector constant has three numbers
             "input x FLOAT { remap 1 0 1 2 3 }",
             "input x FLOAT { wave_sine 1 2 3 }",
             "input_curve x FLOAT { 0 1 2 }",        // a key without its value
             "input_curve x FLOAT3 { 0 1 2 3 x }",
             "input_curve x FLOAT { 0 1",
         }) {
        // Starts at 1, so the reader must itself set the failure.
        int result = 1;
        auto graph = Read(text, &result);
        EXPECT_EQ(result, 0) << text;
        // The comparison takes in the whole output: a second report from the same fault would fail
        // the case.
        EXPECT_EQ(TakeLines(), "syntax error in \"test.manim\" on line 1\n") << text;
    }
}

}  // namespace
}  // namespace manim_test
