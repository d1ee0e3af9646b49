// The parser: expression trees and static types, statement rules and their
// errors, the limits of lists, and the values operators compute.
#include "script_fixture.h"

#include <sstream>

namespace script_test {
namespace {

// A tree as text: binary "(op l r)", prefix "(op x)", postfix "(x op)", paths "(. l r)",
// parentheses "[x]", calls "f(a,b)"; literals and names as they read.
std::string Tree(const CScriptExpr* node)
{
    std::ostringstream out;
    switch (node->GetKind()) {
    case SEK_LITERAL: {
        auto* literal = static_cast<const CExprLiteral*>(node);
        if (node->GetType() == SST_FLOAT)
            out << literal->GetFloat();
        else if (node->GetType() == SST_STRING)
            out << '"' << literal->GetText() << '"';
        else if (node->GetType() == SST_BOOL)
            out << (literal->GetInt() ? "TRUE" : "FALSE");
        else
            out << literal->GetInt();
        break;
    }
    case SEK_NAME: out << static_cast<const CExprName*>(node)->GetName(); break;
    case SEK_PAREN: out << '[' << Tree(static_cast<const CExprParen*>(node)->GetInner()) << ']'; break;
    case SEK_PATH: {
        auto* path = static_cast<const CExprPath*>(node);
        out << "(. " << Tree(path->GetLeft()) << ' ' << Tree(path->GetRight()) << ')';
        break;
    }
    case SEK_CALL: {
        auto* call = static_cast<const CExprCall*>(node);
        out << call->GetName() << '(';
        for (size_t i = 0; i < call->GetArgs().size(); ++i)
            out << (i ? "," : "") << Tree(call->GetArgs()[i]->GetExpr());
        out << ')';
        break;
    }
    case SEK_UNARY: {
        auto* unary = static_cast<const CExprUnary*>(node);
        if (unary->GetOp() == STK_INC || unary->GetOp() == STK_DEC)
            out << '(' << Tree(unary->GetOperand()) << ' ' << ScriptTokenName(unary->GetOp()) << ')';
        else
            out << '(' << ScriptTokenName(unary->GetOp()) << ' ' << Tree(unary->GetOperand()) << ')';
        break;
    }
    // Whatever kind is left is cast to a binary node unchecked, so a new node kind needs a case of
    // its own above.
    default: {
        auto* binary = static_cast<const CExprBinary*>(node);
        out << '(' << ScriptTokenName(binary->GetOp()) << ' ' << Tree(binary->GetLeft()) << ' '
            << Tree(binary->GetRight()) << ')';
        break;
    }
    }
    return out.str();
}

class ParserTest : public ScriptTest {
protected:
    // Compiles "{ return <expr>; }" as a command block and hands back the expression.
    const CScriptExpr* Parse(const std::string& expr)
    {
        std::string text = "{ return " + expr + "; }";
        // m_block owns the tree, so the returned pointer is valid until the next Parse replaces
        // the block or the fixture goes away.
        m_block = m_parser.CompileBlock(text.c_str(), "cmd");
        if (!m_block)
            return nullptr;
        return static_cast<const CStmtReturn*>(m_block->GetStatements()->GetStatements()[0].get())->GetValue();
    }

    // Compiles the file text with a compiler of its own → 1 or 0.
    int CompileText(const std::string& text)
    {
        CSimscriptCompiler compiler(&m_core);
        std::unique_ptr<CGlobalBlock> globals;
        return Compile(text, compiler, &globals);
    }

    // One parser serves the blocks of a whole test, so it must work again after a failed compile.
    // It is built from m_core, a base class member and so already constructed.
    CSimscriptSyntact m_parser{&m_core};
    std::unique_ptr<CScriptBlock> m_block;
};

// Binary operators of equal rank group to the right: 10 - 5 - 2 becomes 10 - (5 - 2), and only
// parentheses give the left grouping. && binds tighter than ||, and & tighter than ^, which is
// tighter than |. Postfix binds tighter than prefix, so -x++ negates x++. The comma between
// arguments may be left out, as in f(a b, c).
TEST_F(ParserTest, ExpressionTrees)
{
    struct t_case {
        const char* expr;
        const char* tree;
    } cases[] = {
        {"10 - 5 - 2", "(- 10 (- 5 2))"},
        {"100 / 10 / 5", "(/ 100 (/ 10 5))"},
        {"1 + 2 * 3 - 4", "(+ 1 (- (* 2 3) 4))"},
        {"a || b && c", "(|| a (&& b c))"},
        {"a | b ^ c & d", "(| a (^ b (& c d)))"},
        {"a == b < c", "(== a (< b c))"},
        {"a != b >= c << 2 + 1", "(!= a (>= b (<< c (+ 2 1))))"},
        {"-x++", "(- (x ++))"},
        {"!~a--", "(! (~ (a --)))"},
        {"a.b.c", "(. a (. b c))"},
        {"param_idx.0", "(. param_idx 0)"},
        {"this.f(1).x", "(. this (. f(1) x))"},
        {"f(a b, c)", "f(a,b,c)"},
        {"f()", "f()"},
        {"(1 - 2) - 3", "(- [(- 1 2)] 3)"},
        {"TRUE && FALSE", "(&& TRUE FALSE)"},
        {"\"text\" == s", "(== \"text\" s)"},
    };
    for (const t_case& c : cases) {
        const CScriptExpr* node = Parse(c.expr);
        ASSERT_NE(node, nullptr) << c.expr << "\n" << TakeMessages();
        EXPECT_EQ(Tree(node), c.tree) << c.expr;
    }
}

// Literals, parentheses around them and paths have a static type here. Names, calls and operators
// stay SST_UNKNOWN even over literals, so -1.5 has none: it is a minus applied to 1.5.
TEST_F(ParserTest, StaticTypes)
{
    struct t_case {
        const char* expr;
        int type;
    } cases[] = {
        {"TRUE", SST_BOOL}, {"3", SST_INT},       {"1.5", SST_FLOAT}, {"\"s\"", SST_STRING},
        {"(2)", SST_INT},   {"((1.5))", SST_FLOAT}, {"a.b", SST_PATH}, {"a", SST_UNKNOWN},
        {"f()", SST_UNKNOWN}, {"1 + 1", SST_UNKNOWN}, {"-1.5", SST_UNKNOWN},
    };
    for (const t_case& c : cases) {
        const CScriptExpr* node = Parse(c.expr);
        ASSERT_NE(node, nullptr) << c.expr;
        EXPECT_EQ(node->GetType(), c.type) << c.expr;
    }
}

// if (1.5) fails because its static type is known to be float, while if (f) passes because the
// type of f is unknown until run time. A bare name is no statement; it needs a call, ++ or an
// assignment. The paths a.b and param.p can be assigned, param_idx.0 cannot. return needs a value,
// and ++ has no prefix form.
TEST_F(ParserTest, StatementRules)
{
    struct t_case {
        const char* body;
        bool ok;
        const char* message;  // a line the failure reports
    } cases[] = {
        {"x++; f(); x = 1; x += f(1) * 2; a.b = 3; param.p <<= 1;", true, ""},
        {"param_idx.0 = 1;", false, "Expected l-value"},
        {"x;", false, "Syntax error: in file \"tmp_cmd\" : expected symbol: \"^=\""},
        {"f() = 1;", false, "Syntax error: file \"tmp_cmd\" : Expected l-value on line 1"},
        {"f(, a);", false, "Syntax error: in file \"tmp_cmd\" on line 1"},
        {"if (1.5) { }", false, "Syntax error: file \"tmp_cmd\" : Type incompatibility on line 1"},
        {"if (f) { } else x = 2;", true, ""},
        {"if (TRUE) return 1; else { break; }", true, ""},
        {"for (i = 0, j = 1; i < 3; i++, j++) { }", true, ""},
        {"for (;;) break;", true, ""},
        {"on (Ready(1, 2), A, B);", true, ""},
        {"on (Ready(), A);", true, ""},
        {"goto A;", true, ""},
        {"return;", false, "Syntax error: in file \"tmp_cmd\" on line 1"},
        {"break", false, "expected symbol: \";\""},
        {"++x;", false, "expected symbol: \"Identifier\""},
        {"x = ;", false, "expected symbol: \"integer value\""},
    };
    for (const t_case& c : cases) {
        std::string text = std::string("{ ") + c.body + " }";
        auto block = m_parser.CompileBlock(text.c_str(), "cmd");
        // Taken once per case, before the checks, because both of them print it and the next case
        // must start with an empty console.
        std::string messages = TakeMessages();
        EXPECT_EQ(block != nullptr, c.ok) << c.body << "\n" << messages;
        // Accepted cases carry an empty message, and find with an empty string succeeds at 0, so
        // this check passes for them.
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.body << "\n" << messages;
    }
}

TEST_F(ParserTest, BareNameListsTheAssignmentOperators)
{
    ASSERT_EQ(m_parser.CompileBlock("{ x; }", "cmd"), nullptr);
    // A command text is read from memory, whose lines count from 1.
    std::string expected = "Syntax error: in file \"tmp_cmd\" on line 1\n";
    // The order matters, since the whole output is compared: the parser must report the operators
    // in just this sequence, one line for each.
    for (const char* op : {"+=", "&=", "=", "/=", "<<=", "%=", "*=", "|=", ">>=", "-=", "^="})
        expected += std::string("Syntax error: in file \"tmp_cmd\" : expected symbol: \"") + op + "\"\n";
    EXPECT_EQ(TakeMessages(), expected);
}

TEST_F(ParserTest, StatementListLimit)
{
    auto body = [](int count) {
        std::string text = "A {\n";
        for (int i = 0; i < count; ++i)
            text += "x = 1;\n";
        return text + "}\n";
    };
    EXPECT_EQ(CompileText(body(2047)), 1) << TakeMessages();
    EXPECT_EQ(CompileText(body(2048)), 0);
    EXPECT_NE(TakeMessages().find("MAX_CMD_LIST overflow"), std::string::npos);
}

TEST_F(ParserTest, DeepNestingIsRefusedNotOverflowed)
{
    // A parser that goes one call deeper for each parenthesis could exhaust the stack here; the
    // compile must end with an error instead.
    std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_EQ(CompileText("A { x = " + deep + "; }"), 0);
    EXPECT_NE(TakeMessages().find("Syntax error: file \"test.script\" : nesting too deep on line 1"), std::string::npos);
    EXPECT_EQ(CompileText("A { x = " + std::string(100000, '-') + "1; }"), 0);
    std::string ifs;
    for (int i = 0; i < 3000; ++i)
        ifs += "if (1) ";
    EXPECT_EQ(CompileText("A { " + ifs + "x = 1; }"), 0);
    // Long right-grouped chains within the limit still compile.
    std::string chain = "1";
    // Since + groups to the right, each added term sits one level deeper: 500 operators give a
    // tree 500 deep.
    for (int i = 0; i < 500; ++i)
        chain += " + 1";
    EXPECT_NE(Parse(chain), nullptr);
}

// The value of an expression computed without object or block, as `variables` initialisers are.
class EvalTest : public ParserTest {
protected:
    // ASSERT_NE returns from the function it stands in, which must be void, so the results leave
    // through out and ok. If parsing fails, ok keeps the caller's value; callers therefore enter
    // with the outcome they do not expect.
    void Eval(const std::string& expr, CNTuple::t_item& out, int* ok)
    {
        const CScriptExpr* node = Parse(expr);
        ASSERT_NE(node, nullptr) << expr;
        t_script_run_ctx ctx;
        ctx.program = &m_program;
        *ok = const_cast<CScriptExpr*>(node)->Evaluate(out, ctx);
    }
    CScriptProgram m_program{&m_core};
};

// For + and * the mixed result is computed in float, then converted to the left operand's type: 3
// * 0.5 is 1.5 and gives integer 1, while 2.5 + 1 stays 3.5. Right grouping makes 100 / 10 / 5
// equal 100 / 2 = 50. A shift count wraps at 32, so 1 << 33 is 1 << 1 = 2. Integer overflow wraps
// too: -2147483647 - 2 gives 2147483647. String equality ignores case.
TEST_F(EvalTest, OperatorValues)
{
    m_program.SetName("eval.script");
    struct t_case {
        const char* expr;
        int tag;
        // A double holds every 32-bit integer and every float exactly, so one field serves the
        // three tags and the comparison can be exact.
        double value;
    } cases[] = {
        {"10 - 5 - 2", CNTuple::TAG_INT, 7},
        {"100 / 10 / 5", CNTuple::TAG_INT, 50},
        {"7 / 2", CNTuple::TAG_INT, 3},
        {"-7 / 2", CNTuple::TAG_INT, -3},
        {"7 % 3", CNTuple::TAG_INT, 1},
        {"7.5 % 2", CNTuple::TAG_INT, 1},
        {"1 << 33", CNTuple::TAG_INT, 2},
        {"-8 >> 1", CNTuple::TAG_INT, -4},
        {"1 + 2.5", CNTuple::TAG_INT, 3},
        {"2.5 + 1", CNTuple::TAG_FLOAT, 3.5},
        {"3 * 0.5", CNTuple::TAG_INT, 1},
        {"1.0 / 4", CNTuple::TAG_FLOAT, 0.25},
        {"6 | 3 ^ 5 & 4", CNTuple::TAG_INT, 6 | (3 ^ (5 & 4))},
        {"~0", CNTuple::TAG_INT, -1},
        {"-(2.5)", CNTuple::TAG_FLOAT, -2.5},
        {"\"ABC\" == \"abc\"", CNTuple::TAG_BOOL, 1},
        {"\"\" != \"x\"", CNTuple::TAG_BOOL, 1},
        {"1 == 1.0", CNTuple::TAG_BOOL, 1},
        {"2 < 2.5", CNTuple::TAG_BOOL, 1},
        {"3 >= 4", CNTuple::TAG_BOOL, 0},
        {"!FALSE", CNTuple::TAG_BOOL, 1},
        {"!\"\"", CNTuple::TAG_BOOL, 0},
        {"0 || 2", CNTuple::TAG_BOOL, 1},
        {"TRUE && 0", CNTuple::TAG_BOOL, 0},
        {"-2147483647 - 2", CNTuple::TAG_INT, 2147483647},
    };
    for (const t_case& c : cases) {
        CNTuple::t_item out;
        int ok = 0;
        Eval(c.expr, out, &ok);
        ASSERT_EQ(ok, 1) << c.expr << "\n" << TakeMessages();
        EXPECT_EQ(out.tag, c.tag) << c.expr;
        double value = out.tag == CNTuple::TAG_FLOAT ? double(out.value.f) : double(out.value.i);
        EXPECT_EQ(value, c.value) << c.expr;
    }
}

TEST_F(EvalTest, TypeErrorsAndEvaluationOrder)
{
    m_program.SetName("eval.script");
    // ! refuses an integer, & and ~ refuse floats, and a boolean does not compare with an integer.
    // Strings can be tested for equality but not ordered or added.
    for (const char* expr : {"!0", "\"a\" + \"b\"", "TRUE == 1", "1 & 1.0", "\"a\" < \"b\"", "~1.5"}) {
        CNTuple::t_item out;
        int ok = 1;
        Eval(expr, out, &ok);
        EXPECT_EQ(ok, 0) << expr;
        EXPECT_EQ(TakeMessages(), "Run-time error: Source file \"eval.script\" : invalid variable type on line 1\n") << expr;
    }
    // "&&" evaluates its right operand even after a false left one; "||" skips it after a true one.
    CNTuple::t_item out;
    int ok = 1;
    // !0 serves as a probe: it fails whenever it is evaluated, so ok and the message show whether
    // the right operand ran.
    Eval("FALSE && !0", out, &ok);
    EXPECT_EQ(ok, 0);
    // Taking the messages also clears them, which the empty check after the || case depends on.
    EXPECT_NE(TakeMessages().find("invalid variable type"), std::string::npos);
    Eval("TRUE || !0", out, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(TakeMessages(), "");
}

}  // namespace
}  // namespace script_test
