// Compiling files: included files and shared blocks, linking, `variables`
// sections, running blocks, and the stored form of global blocks.
#include "script_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"

namespace script_test {
namespace {

class CompilerTest : public ScriptTest {
protected:
    CScriptBlockRegistry& Registry() { return *m_core.m_server.GetBlockRegistry(); }

    // Runs the named block of the compiler's program → the result item's int (or -999 without one).
    int32_t Run(CSimscriptCompiler& compiler, const char* name)
    {
        CScriptBlock* block = compiler.FindBlock(name);
        if (!block)
            return -999;
        CNTuple::t_item result;
        CScriptBlock::t_run_ctx ctx;
        ctx.result = &result;
        compiler.Execute(block, ctx);
        return result.tag == CNTuple::TAG_INT ? result.value.i : -999;
    }
};

TEST_F(CompilerTest, IncludedBlocksAreReadAgainAndShared)
{
    m_core.m_files["inc\\common.script"] =
        "#define LIMIT 3\n"
        "Shared { goto Local; }\n"
        "Helper(int n, vector v,) { return LIMIT; }\n";
    m_core.m_files["scripts\\a.script"] = "#include \"common.script\"\nLocal { return 1; }\nOwn { return LIMIT; }\n";
    m_core.m_files["scripts\\b.script"] = "#include \"common.script\"\nLocal { return 2; }\n";

    CSimscriptCompiler a(&m_core), b(&m_core);
    std::unique_ptr<CGlobalBlock> ga, gb;
    ASSERT_EQ(a.CompileFile("a.script", "scripts", "inc\\", &ga), 1) << TakeMessages();
    ASSERT_EQ(b.CompileFile("b.script", "scripts\\", "inc", &gb), 1) << TakeMessages();
    EXPECT_EQ(a.GetName(), std::string("scripts\\a.script"));
    EXPECT_EQ(m_core.m_opens["inc\\common.script"], 2);

    // The same block objects serve both programs; each goto reaches its own script's block.
    EXPECT_EQ(a.FindBlock("Shared"), b.FindBlock("Shared"));
    EXPECT_EQ(a.FindBlock("Helper"), b.FindBlock("Helper"));
    EXPECT_NE(a.FindBlock("Local"), b.FindBlock("Local"));
    EXPECT_EQ(Registry().Find("Shared 2 inc\\common.script")->ref_count, 2);
    EXPECT_EQ(a.FindBlock("Helper")->GetParamCount(), 2);
    EXPECT_EQ(a.FindBlock("Helper")->GetParam(1)->m_type, SVT_CUSTOM);
    EXPECT_EQ(Run(a, "Shared"), 1);
    EXPECT_EQ(Run(b, "Shared"), 2);
    // A macro of the included file holds after the #include.
    EXPECT_EQ(Run(a, "Own"), 3);

    // A later compilation by the same compiler drops the earlier program's references.
    ASSERT_EQ(a.CompileFile("b.script", "scripts", "inc", &ga), 1);
    EXPECT_EQ(Registry().Find("Shared 2 inc\\common.script")->ref_count, 2);
    a.CompileFile("missing.script", "scripts", "inc", &ga);
    EXPECT_EQ(ga, nullptr);
    EXPECT_EQ(a.GetName(), nullptr);
    EXPECT_NE(TakeMessages().find("Cannot open file: \"scripts\\missing.script\""), std::string::npos);
    EXPECT_EQ(Registry().Find("Shared 2 inc\\common.script")->ref_count, 1);
}

TEST_F(CompilerTest, FailedCompilationLeavesNothingRegistered)
{
    m_core.m_files["common.script"] = "Shared { return 1; }\n";
    const char* failing[] = {
        "#include \"common.script\"\nA { return 1; }\nB { x = ; }\n",
        "#include \"common.script\"\nA { goto Nowhere; }\n",
        "#include \"missing.script\"\n",
        "#include \"test.script\"\n",  // includes itself without end
    };
    for (const char* text : failing) {
        CSimscriptCompiler compiler(&m_core);
        std::unique_ptr<CGlobalBlock> globals;
        EXPECT_EQ(Compile(text, compiler, &globals), 0) << text;
        EXPECT_EQ(globals, nullptr);
        EXPECT_EQ(compiler.GetProgram(), nullptr);
        EXPECT_EQ(Registry().GetCount(), 0) << text;
        TakeMessages();
    }
}

TEST_F(CompilerTest, LinkErrorsAndRedefinitions)
{
    CSimscriptCompiler compiler(&m_core);
    std::unique_ptr<CGlobalBlock> globals;
    EXPECT_EQ(Compile("A {\n  x = 1;\n  goto Nowhere;\n}\n", compiler, &globals), 0);
    EXPECT_EQ(TakeMessages(), "Source file \"test.script\" : Cannot link block \"Nowhere\" on line 3\n");
    EXPECT_EQ(Compile("A { on (Ready(), B, Gone); }\nB { }\n", compiler, &globals), 0);
    EXPECT_NE(TakeMessages().find("Cannot link block \"Gone\" on line 1"), std::string::npos);

    // The last definition of a name wins; its links count, the replaced one's do not.
    ASSERT_EQ(Compile("A { goto B; }\nB { return 5; }\nA { return 6; }\nC { if (TRUE) { goto B; } }\n", compiler,
                      &globals), 1)
        << TakeMessages();
    EXPECT_EQ(compiler.FindBlock("A")->GetLine(), 3);
    EXPECT_EQ(Run(compiler, "A"), 6);
    EXPECT_EQ(Run(compiler, "C"), 5);
    EXPECT_EQ(Registry().GetCount(), 3);

    // Names that end in digits do not meet other blocks' keys.
    std::string text = "\n\n\n\nDoor1 { return 1; }\n";  // line 5
    for (int line = 6; line < 15; ++line)
        text += "\n";
    text += "Door { return 2; }\n";
    ASSERT_EQ(Compile(text, compiler, &globals), 1);
    EXPECT_EQ(Run(compiler, "Door1"), 1);
    EXPECT_EQ(Run(compiler, "Door"), 2);
}

TEST_F(CompilerTest, SharedBlockSkipErrors)
{
    m_core.m_files["common.script"] = "Shared { return 1; }\n";
    CSimscriptCompiler first(&m_core);
    std::unique_ptr<CGlobalBlock> globals;
    ASSERT_EQ(Compile("#include \"common.script\"\n", first, &globals), 1);
    // The same definition now reads differently: it is skipped by its braces all the same.
    m_core.m_files["common.script"] = "Shared { if (TRUE) { return 2; } }\n";
    CSimscriptCompiler second(&m_core);
    ASSERT_EQ(Compile("#include \"common.script\"\n", second, &globals), 1);
    EXPECT_EQ(Run(second, "Shared"), 1);
    m_core.m_files["common.script"] = "Shared } {\n";
    EXPECT_EQ(Compile("#include \"common.script\"\n", second, &globals), 0);
    EXPECT_EQ(TakeMessages(), "Syntax error: file \"common.script\" : unexpected '}' at line 1\n");
    m_core.m_files["common.script"] = "Shared { {\n";
    EXPECT_EQ(Compile("#include \"common.script\"\n", second, &globals), 0);
    EXPECT_EQ(TakeMessages(), "Syntax error: file \"common.script\" : Block \"Shared\" redefinition on line 1\n");
}

TEST_F(CompilerTest, StatementsRun)
{
    CSimscriptCompiler compiler(&m_core);
    std::unique_ptr<CGlobalBlock> globals;
    ASSERT_EQ(Compile("Loop { for (;;) { if (TRUE) { break; } } return 3; }\n"
                      "Ret { for (;;) { return 4; } return 0; }\n"
                      "Str { if (\"\") { return 1; } return 2; }\n"
                      "IntFor { for (; 1;) { return 1; } return 2; }\n"
                      "Err { return !0; }\n"
                      "Brk { break; return 1; }\n"
                      "Self { goto Self; }\n"
                      "Chain1 { goto Chain2; return 1; }\nChain2 { if (TRUE) { goto Chain3; } }\nChain3 { return 9; }\n",
                      compiler, &globals),
              1)
        << TakeMessages();
    EXPECT_EQ(Run(compiler, "Loop"), 3);
    EXPECT_EQ(Run(compiler, "Ret"), 4);
    EXPECT_EQ(Run(compiler, "Str"), 1);
    EXPECT_EQ(Run(compiler, "IntFor"), 2);  // an int condition fails the loop; the list goes on
    EXPECT_EQ(Run(compiler, "Err"), -999);
    EXPECT_EQ(TakeMessages(), "Run-time error: Source file \"test.script\" : invalid variable type on line 5\n");
    EXPECT_EQ(Run(compiler, "Brk"), -999);
    EXPECT_EQ(Run(compiler, "Chain1"), 9);  // each goto is looked up in the links of the block it stands in
    // A goto to its own block ends with a report once the nesting limit is reached.
    EXPECT_EQ(Run(compiler, "Self"), -999);
    EXPECT_EQ(TakeMessages(), "Run-time error: Source file \"test.script\" : blocks nested too deeply on line 7\n");
}

TEST_F(CompilerTest, VariablesSections)
{
    CSimscriptCompiler compiler(&m_core);
    std::unique_ptr<CGlobalBlock> globals;
    ASSERT_EQ(Compile("variables Globals {\n"
                      "  int Count = 2 * 3;\n"
                      "  float f = 2;\n"
                      "  bool b = !FALSE;\n"
                      "  string s = \"text\";\n"
                      "  handle h = 0;\n"
                      "  vector v = 1;\n"
                      "  int count = 10 - 5 - 2;\n"
                      "  float plain;\n"
                      "};\n",
                      compiler, &globals),
              1)
        << TakeMessages();
    ASSERT_EQ(globals->GetCount(), 7);
    CScriptVariable* count = globals->FindVariable("COUNT");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->m_value.i, 7);
    EXPECT_EQ(globals->GetVariable(0), count);  // replaced in place
    EXPECT_EQ(globals->FindVariable("f")->m_value.f, 2.0f);
    EXPECT_EQ(globals->FindVariable("b")->m_value.i, 1);
    EXPECT_STREQ(globals->FindVariable("s")->m_value.s, "text");
    EXPECT_EQ(globals->FindVariable("h")->m_value.p, nullptr);
    CScriptVariable* v = globals->FindVariable("v");
    ASSERT_NE(v->m_value.custom, nullptr);
    EXPECT_STREQ(v->m_value.custom->GetTypeName(), "vector");

    struct t_case {
        const char* decl;
        const char* message;
    } cases[] = {
        {"int x = 1.5;", "Syntax error: file \"test.script\" : Type incompatibility on line 1"},
        {"bool x = 1;", "Type incompatibility"},
        {"string x = 1;", "Type incompatibility"},
        {"handle x = 1.0;", "Type incompatibility"},
        {"int x = !0;", "invalid variable type"},
        {"int x = y;", "EvaluateNExpr(): unable to eval N-expression:\n\"y\""},
        {"quaternion q;", "Syntax error: file \"test.script\" : undefined type quaternion"},
    };
    for (const t_case& c : cases) {
        EXPECT_EQ(Compile(std::string("variables V { ") + c.decl + " }", compiler, &globals), 0) << c.decl;
        EXPECT_NE(TakeMessages().find(c.message), std::string::npos) << c.decl;
    }
}

class GlobalBlockTest : public CompilerTest {
protected:
    std::unique_ptr<CGlobalBlock> CompileGlobals(const char* text)
    {
        CSimscriptCompiler compiler(&m_core);
        std::unique_ptr<CGlobalBlock> globals;
        EXPECT_EQ(Compile(text, compiler, &globals), 1) << TakeMessages();
        return globals;
    }

    // Restores the written text into the block → Init's result.
    int Restore(const std::string& text, CGlobalBlock& block)
    {
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CTextLexer lexer;
        CIStream in;
        in.OpenSource("globals", &source, &lexer, 0);
        int ok = block.Init(in);
        in.Close();
        return ok;
    }

    std::string Written(const CGlobalBlock& block)
    {
        COStreamMem out;
        out.SetMode(0, nullptr);
        block.Write(out);
        const uint8_t* data = nullptr;
        size_t length = 0;
        out.GetFile()->GetData(&data, &length);
        return std::string(reinterpret_cast<const char*>(data), length);
    }
};

TEST_F(GlobalBlockTest, WritesAndReadsBack)
{
    const char* text = "variables G { string s = \"a b\"; float f = 1.25; bool b = TRUE; int i = -7; handle h; vector v; }";
    std::unique_ptr<CGlobalBlock> source = CompileGlobals(text);
    std::unique_ptr<CGlobalBlock> target = CompileGlobals("variables G { string s; float f; bool b; int i; handle h; vector v; }");
    ASSERT_TRUE(source && target);
    target->GetVariable(4)->m_value.p = target.get();  // a handle comes back null
    source->BuildIndex();
    std::unique_ptr<CGlobalBlock> copy = source->Clone();
    ASSERT_EQ(Restore(Written(*copy), *target), 1) << Written(*copy);
    EXPECT_STREQ(target->FindVariable("s")->m_value.s, "a b");
    EXPECT_EQ(target->FindVariable("f")->m_value.f, 1.25f);
    EXPECT_EQ(target->FindVariable("b")->m_value.i, 1);
    EXPECT_EQ(target->FindVariable("i")->m_value.i, -7);
    EXPECT_EQ(target->FindVariable("h")->m_value.p, nullptr);

    std::unique_ptr<CGlobalBlock> longer = CompileGlobals("variables G { string s; float f; bool b; int i; handle h; vector v; int more; }");
    EXPECT_EQ(Restore(Written(*source), *longer), 0);
    EXPECT_EQ(TakeMessages(), "CGlobalBlock::Init(): global variables number mismatch\n");
    std::unique_ptr<CGlobalBlock> retyped = CompileGlobals("variables G { string s; int f; bool b; int i; handle h; vector v; }");
    EXPECT_EQ(Restore(Written(*source), *retyped), 0);
    EXPECT_EQ(TakeMessages(), "CGlobalBlock::Init(): global variable [1] type mismatch\n");
    // A token of another kind ends the restore silently; earlier values stay restored.
    EXPECT_EQ(Restore("1 6 0 \"x\" 1 7", *retyped), 0);
    EXPECT_STREQ(retyped->FindVariable("s")->m_value.s, "x");
    EXPECT_EQ(TakeMessages(), "CGlobalBlock::Init(): global variable [1] type mismatch\n");
    EXPECT_EQ(Restore("1 6 0 x", *retyped), 0);
    EXPECT_EQ(TakeMessages(), "");
}

}  // namespace
}  // namespace script_test
