// The expression evaluator of data-file conditions and the value texts.
#include "script/expr/expr_eval.h"
#include "script/expr/value_texts.h"
#include "foundation/io/text_lexer.h"
#include "script_fixture.h"

namespace script_test {
namespace {

// Runs condition texts through EvalExpression, by default for m_object, which has no script and
// therefore no globals to name.
class ExprTest : public ScriptTest {
protected:
    // Evaluates with reports on → 1 and the result in m_out.
    int Eval(const char* text, t_script_params* params = nullptr, CScriptObject* object = nullptr)
    {
        // m_out is shared by successive calls and may still hold an owned clone, so it is emptied
        // before the next result goes in.
        m_out.Clear();
        return EvalExpression(object ? object : &m_object, text, params, &m_out, 1);
    }
    CScriptObject m_object;
    CNTuple::t_item m_out;
};

TEST_F(ExprTest, OperatorsFollowPrecedenceAndOperandKinds)
{
    // The tag is checked besides the value because the two can surprise: 7 / 2 is the integer
    // quotient 3 under a float tag, and 3 & 6 is the bitwise 2 under a bool tag. 1 - 2 + 3 groups
    // from the left to 2, not -4; 1 || 0 && 0 is 1 because && binds tighter, while plain
    // left-to-right order would give 0.
    struct {
        const char* text;
        int32_t tag;
        double value;
    } cases[] = {
        {"1 + 2 * 3", CNTuple::TAG_INT, 7},      {"(1 + 2) * 3", CNTuple::TAG_INT, 9},
        {"1 - 2 + 3", CNTuple::TAG_INT, 2},      {"7 / 2", CNTuple::TAG_FLOAT, 3.0},
        {"7.0 / 2", CNTuple::TAG_FLOAT, 3.5},    {"7 % 4", CNTuple::TAG_INT, 3},
        {"3 & 6", CNTuple::TAG_BOOL, 2},         {"3 | 4", CNTuple::TAG_BOOL, 7},
        {"0 - 1", CNTuple::TAG_INT, -1},         {"2 < 2.5", CNTuple::TAG_BOOL, 1},
        {"1 == TRUE", CNTuple::TAG_BOOL, 1},     {"1.0 == TRUE", CNTuple::TAG_BOOL, 1},
        {"!0", CNTuple::TAG_BOOL, 1},            {"!0.5", CNTuple::TAG_BOOL, 0},
        {"1 || 0 && 0", CNTuple::TAG_BOOL, 1},   {"door == \"door\"", CNTuple::TAG_BOOL, 1},
        {"\"a\" && 0.0", CNTuple::TAG_BOOL, 0},  {"1 + 2 == 3 && 4 > 3", CNTuple::TAG_BOOL, 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Eval(c.text), 1) << c.text;
        EXPECT_EQ(m_out.tag, c.tag) << c.text;
        const double got = m_out.tag == CNTuple::TAG_FLOAT ? m_out.value.f : m_out.value.i;
        EXPECT_EQ(got, c.value) << c.text;
    }
    EXPECT_EQ(TakeMessages(), "");
    ASSERT_EQ(Eval("word"), 1);
    EXPECT_STREQ(m_out.value.s, "word");
}

TEST_F(ExprTest, InputParametersCompareByPosition)
{
    CScriptValue values[2] = {CScriptValue::Int(2), CScriptValue::String("door")};
    // params points at values, so changing values[1] below reaches the next Eval without
    // rebuilding it.
    t_script_params params{values, 2};
    // A quoted "$input[n]" gives way to parameter n with its own kind: index 0 is the int 2 here,
    // not the text 2.
    const char* condition = "\"$input[0]\" == 2 && \"$input[1]\" == \"door\"";
    ASSERT_EQ(Eval(condition, &params), 1);
    EXPECT_EQ(m_out.tag, CNTuple::TAG_BOOL);
    EXPECT_EQ(m_out.value.i, 1);
    // Text comparison here is case-sensitive, so the second half of the condition turns false.
    values[1].value.s = "Door";
    ASSERT_EQ(Eval(condition, &params), 1);
    EXPECT_EQ(m_out.value.i, 0);
    // Beyond the parameter count the text is a word of its own.
    ASSERT_EQ(Eval("\"$input[5]\"", &params), 1);
    EXPECT_STREQ(m_out.value.s, "$input[5]");
}

TEST_F(ExprTest, FailuresReportTheirReason)
{
    // Messages are compared in full. A minus sign has no unary form, hence -1 fails; integer
    // division by zero fails instead of stopping the program; two operands without an operator and
    // an empty text fail silently. In 1 + 2x the unreadable token ends the text after the plus, so
    // the addition lacks an operand and a second line follows.
    struct {
        const char* text;
        const char* message;  // null: fails without one
    } cases[] = {
        {"(1 + 2", "Expression '(1 + 2' - can not be evaluated\n"},
        {"1 + 2)", "Expression '1 + 2)' - missing '('\n"},
        {"-1", "Expression '-1' - can not be evaluated\n"},
        {"1 / 0", "Expression '1 / 0' - can not be evaluated\n"},
        {"1 2", ""},
        {"\"a\" < \"b\"", "Expression '\"a\" < \"b\"' - can not be evaluated\n"},
        {"a.", "Expression 'a.' - syntax error\n"},
        {"", ""},
        // A token the lexer cannot read ends the expression with the syntax error.
        {"1.5f", "Expression '1.5f' - syntax error\n"},
        {"1 + 2x", "Expression '1 + 2x' - syntax error\nExpression '1 + 2x' - can not be evaluated\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Eval(c.text), 0) << c.text;
        EXPECT_EQ(TakeMessages(), c.message) << c.text;
    }
    std::string deep(300, '(');
    EXPECT_EQ(Eval(deep.c_str()), 0);
    EXPECT_NE(TakeMessages().find("is too long"), std::string::npos);
    // Without the report flag only the evaluation failure is written.
    EXPECT_EQ(EvalExpression(&m_object, "1 + 2)", nullptr, &m_out, 0), 0);
    EXPECT_EQ(TakeMessages(), "");
}

TEST_F(ExprTest, DottedNamesReadTheObjectsGlobals)
{
    CSimscriptCompiler compiler(&m_core);
    std::unique_ptr<CGlobalBlock> globals;
    ASSERT_EQ(Compile("variables G { int speed = 40; }\n", compiler, &globals), 1);
    CScriptObject object;
    // The globals move into the object, while the compiler stays here and has to outlive the
    // attachment.
    object.AttachScript(&compiler, std::move(globals));
    ASSERT_EQ(Eval("global.speed * 2 > 70", nullptr, &object), 1);
    EXPECT_EQ(m_out.tag, CNTuple::TAG_BOOL);
    EXPECT_EQ(m_out.value.i, 1);
    EXPECT_EQ(Eval("global.nothing + 1", nullptr, &object), 0);
    EXPECT_NE(TakeMessages().find("Expression 'global.nothing + 1' - unknown error"), std::string::npos);
    object.ReleaseScript();
}

// A vector global is read as an owned clone: it can be the result, and no operator takes it.
TEST_F(ExprTest, VectorGlobalsAreOwnedClones)
{
    CSimscriptCompiler compiler(&m_core);
    std::unique_ptr<CGlobalBlock> globals;
    ASSERT_EQ(Compile("variables G { vector v; }\n", compiler, &globals), 1);
    // Set before AttachScript takes the block away from globals; v has no initializer but already
    // holds a vector object.
    static_cast<CCustTypeVector*>(globals->FindVariable("v")->m_value.custom)->x = 2.5f;
    CScriptObject object;
    object.AttachScript(&compiler, std::move(globals));
    // The second round reads 2.5 again after Eval cleared the first result, so clearing touched
    // the clone and left the global intact.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Eval("global.v", nullptr, &object), 1);
        ASSERT_EQ(m_out.tag, CNTuple::TAG_CUSTOM);
        EXPECT_EQ(static_cast<CCustTypeVector*>(m_out.value.custom)->x, 2.5f);
    }
    EXPECT_EQ(Eval("global.v + 1", nullptr, &object), 0);
    EXPECT_EQ(TakeMessages(), "Expression 'global.v + 1' - can not be evaluated\n");
    // One step further the path ends at a float component, which operators accept: 2.5 * 2 is 5.
    ASSERT_EQ(Eval("global.v.x * 2", nullptr, &object), 1);
    EXPECT_EQ(m_out.value.f, 5.0f);
    object.ReleaseScript();
}

TEST_F(ExprTest, ValueTextsParseAndFormat)
{
    CScriptValue values[4];
    char buffer[64];
    int32_t count = 0;
    ASSERT_EQ(ParseScriptValues("12 2.5 true hello", values, 4, buffer, sizeof(buffer), &count), 1);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(values[0].type, SV_INT);
    EXPECT_EQ(values[0].value.i, 12);
    EXPECT_EQ(values[1].type, SV_FLOAT);
    EXPECT_EQ(values[1].value.f, 2.5f);
    EXPECT_EQ(values[2].type, SV_BOOL);
    EXPECT_EQ(values[2].value.i, 1);
    EXPECT_EQ(values[3].type, SV_STRING);
    EXPECT_STREQ(values[3].value.s, "hello");
    EXPECT_EQ(ParseScriptValues("12 2.5 true hello", values, 3, buffer, sizeof(buffer), &count), 0);
    // The texts a and bcdef take 2 + 6 bytes with their terminators, more than the 4 given.
    EXPECT_EQ(ParseScriptValues("a bcdef", values, 4, buffer, 4, &count), 0);

    char text[2048];
    ASSERT_EQ(ParseScriptValues("12 2.5 FALSE \"x y\"", values, 4, buffer, sizeof(buffer), &count), 1);
    ASSERT_EQ(FormatScriptValues(values, count, text, sizeof(text)), 1);
    // Floats get six decimals, strings keep their quotes, a space follows each value, and FALSE
    // becomes 0, so reading the text back would yield an int there.
    EXPECT_STREQ(text, "12 2.500000 0 \"x y\" ");
    CScriptValue none;
    EXPECT_EQ(FormatScriptValues(&none, 1, text, sizeof(text)), 0);

    // Items from a lexer already reading its source: no true/false words; other tokens skipped.
    CSourceMem source;
    source.Open("7 0.25 true { \"a b\"", 0);
    CTextLexer lexer(CTextLexer::EXTENDED);
    lexer.SetSource(&source);
    CNTuple::t_item items[4];
    ASSERT_EQ(ParseValueItems(&lexer, items, 4, buffer, sizeof(buffer), &count), 1);
    // The brace is skipped without using a slot, which makes the quoted text the fourth item.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(items[0].tag, CNTuple::TAG_INT);
    EXPECT_EQ(items[1].tag, CNTuple::TAG_FLOAT);
    EXPECT_EQ(items[2].tag, CNTuple::TAG_STRING);
    EXPECT_STREQ(items[2].value.s, "true");
    EXPECT_STREQ(items[3].value.s, "a b");
}

}  // namespace
}  // namespace script_test
