// Conditions of "IF" blocks: operators and their precedence, names from the
// symbol sources, and the blocks taken and skipped.
#include "shader_fixture.h"

#include <optional>

namespace render_test {
namespace {

// The value of a condition read on its own, or nullopt when it cannot be read.
std::optional<int32_t> Evaluate(const std::string& condition, const ShaderSymbolSources& sources)
{
    CSourceMem source;
    source.SetData(condition.data(), condition.size());
    CIStream stream;
    CShaderLexer lexer;
    stream.OpenSource("condition", &source, &lexer, 0);
    ShaderOperParser parser(&stream, sources);
    int32_t value = 0;
    if (!parser.ParseFile(&value))
        return std::nullopt;
    return value;
}

TEST_F(ShaderTest, OperatorsAreBitwiseAndLeftAssociative)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"1 | 2 & 0", 1}, {"6 & 3", 2},     {"3 = 3 = 1", 1}, {"2 < 3 < 1", 0}, {"6 & 3 = 2", 0},
        {"(6 & 3) = 2", 1}, {"1 | 4", 5},   {"5 > 2 > 0", 1}, {"-3 < 2", 1},    {"detail & 1", 1},
        {"((((7))))", 7}, {"version", 2},
    };
    for (const auto& [condition, value] : cases)
        EXPECT_EQ(Evaluate(condition, m_sources), std::optional<int32_t>(value)) << condition;
}

TEST_F(ShaderTest, ConditionsEvaluateWithTheirPrecedence)
{
    struct t_case {
        const char* condition;
        int taken;  // 1 the IF block, 0 the ELSE block
    };
    const t_case cases[] = {
        {"version = 2", 1},       {"VERSION = 2", 1},      {"1 | 2 & 0", 1},   {"(1 | 2) & 0", 0},
        {"(6 & 3) = 2", 1},       {"6 & 1", 0},            {"3 = 3 = 1", 1},   {"2 < 3 < 1", 0},
        {"2 < 3 = 1", 1},         {"1 > 2 | 4 > 3", 1},    {"-1 < 0", 1},      {"detail = 3", 1},
        {"\"detail\" = 3", 1},    {"Render\\shadows", 1},  {"detail > 3", 0},  {"0", 0},
        {"((detail))", 1},
    };
    for (const t_case& c : cases) {
        std::unique_ptr<CShader> shader =
            Load(std::string("{ IF (") + c.condition + ") { INVISIBLE } ELSE { NOCOLLISIONS } SORTVALUE 4 }");
        EXPECT_EQ(shader->GetFlags(), uint32_t(c.taken ? SURFACE_INVISIBLE : SURFACE_NOCOLLISIONS)) << c.condition;
        EXPECT_EQ(shader->GetSortValue(), 4) << c.condition;
    }
    int32_t value = 0;
    EXPECT_TRUE(LookupShaderSymbol("Version", &value, m_sources));
    EXPECT_EQ(value, 2);
}

TEST_F(ShaderTest, ConditionsThatCannotBeEvaluatedFailTheRead)
{
    struct t_case {
        const char* condition;
        const char* message;  // null: no message of its own
    };
    const t_case cases[] = {
        {"gamma = 1", "ShaderOperParser::AnalysePrimaryExpr():: undefined identifier \"gamma\""},
        {"nothing", "ShaderOperParser::AnalysePrimaryExpr():: undefined identifier \"nothing\""},
        {"", "ShaderOperParser::AnalysePrimaryExpr():: Syntax error"},
        {"1 = \"detail\"", nullptr},
        {"1 = )", nullptr},
        {"(1 {", nullptr},
        {"1 2", "CShader::ParseCondExpr():: shader"},
    };
    for (const t_case& c : cases) {
        CShader shader(&m_device);
        EXPECT_FALSE(Read(shader, std::string("{ IF (") + c.condition + ") { INVISIBLE } }")) << c.condition;
        const std::string errors = TakeErrors();
        const size_t init = errors.find("CShader::Init():: shader");
        EXPECT_NE(init, std::string::npos) << c.condition;
        if (c.message)
            EXPECT_NE(errors.find(c.message), std::string::npos) << c.condition << "\n" << errors;
        else
            EXPECT_EQ(init, 0u) << c.condition << "\n" << errors;
    }
}

TEST_F(ShaderTest, TheBlockNotTakenIsSkippedUnread)
{
    // The skipped block would not read: it is only counted by its braces.
    std::unique_ptr<CShader> shader =
        Load("{ IF (0) { STAGE { nonsense } \"}\" } ELSE { STAGE MTEX BLEND ONE ONE 0 { IF (detail) { CULLNONE } "
             "ELSE { WIREFRAME } } } INVISIBLE }");
    ASSERT_EQ(shader->GetPassCount(), 1);
    EXPECT_EQ(shader->GetPass(0)->flags, uint32_t(SPASS_ALWAYS | SPASS_CULLNONE));
    EXPECT_EQ(shader->GetFlags(), uint32_t(SURFACE_INVISIBLE));

    // Without "ELSE" the token after the block is the next item; stage blocks take "IF" too.
    std::unique_ptr<CShader> stage_if =
        Load("{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { IF (1) { MINFILTER FILTERLINEAR } IF (0) { MAGFILTER x } "
             "MIPFILTER FILTERLINEAR } } }");
    EXPECT_EQ(stage_if->GetPass(0)->stages[0].min_filter, 2);
    EXPECT_EQ(stage_if->GetPass(0)->stages[0].mip_filter, 2);

    CShader shader_b(&m_device);
    EXPECT_FALSE(Read(shader_b, "{ IF (0) INVISIBLE }"));
    const std::string errors = TakeErrors();
    const size_t skip = errors.find("CShader::SkipInput():: shader DATA\\SHADERS\\TEST\\test.shader syntax error");
    EXPECT_NE(skip, std::string::npos) << errors;
    EXPECT_NE(errors.find("CShader::Init():: shader", skip), std::string::npos);
    // A skipped block that reaches the end fails without a message of its own.
    EXPECT_FALSE(Read(shader_b, "{ IF (0) { { }"));
    EXPECT_EQ(TakeErrors().find("CShader::Init():: shader"), 0u);
}

} // namespace
} // namespace render_test
