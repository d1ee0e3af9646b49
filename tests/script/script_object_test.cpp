// The export table of script objects.
#include "script_fixture.h"

namespace script_test {
namespace {

// Writes only the value and leaves the kind alone, so a caller has to get the kind from the
// registration, here SV_BOOL.
int Fire(CScriptObject*, t_script_params*, CScriptValue* result)
{
    result->value.i = 1;
    return 1;
}

int Other(CScriptObject*, t_script_params*, CScriptValue*) { return 1; }

TEST_F(ScriptTest, ExportsAreRegisteredOnceByExactName)
{
    CScriptObject object;
    // The kinds after the handler are the result first, then the parameters, then a closing
    // marker. SV_BOOL, SV_INT, SV_FLOAT, SV_PARAMS_FIXED therefore gives a bool result and two
    // parameters.
    EXPECT_EQ(object.RegisterExportFunc("Fire", Fire, SV_BOOL, SV_INT, SV_FLOAT, SV_PARAMS_FIXED), 1);
    EXPECT_EQ(object.RegisterExportFunc("Print", Other, SV_BOOL, SV_STRING, SV_PARAMS_VARIADIC), 1);
    // A taken name also returns 1, so the return value does not tell that the registration was
    // dropped. The message does, and so do the first handler and its two parameters, which are
    // still found below.
    EXPECT_EQ(object.RegisterExportFunc("Fire", Other, SV_INT, SV_PARAMS_FIXED), 1);
    EXPECT_EQ(TakeMessages(), "Redefinition of script exported function \"Fire\"\n");

    const int32_t* params = nullptr;
    // Starting variadic at -1 lets the later check for 0 prove that the lookup wrote it.
    int32_t count = 0, result = 0, variadic = -1;
    const t_script_export* fire = object.GetExportedFuncHandle2("Fire", &params, &count, &result, &variadic);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->handler, &Fire);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(params[0], SV_INT);
    EXPECT_EQ(params[1], SV_FLOAT);
    EXPECT_EQ(result, SV_BOOL);
    EXPECT_EQ(variadic, 0);
    ASSERT_NE(object.GetExportedFuncHandle2("Print", &params, &count, &result, &variadic), nullptr);
    EXPECT_EQ(variadic, 1);
    EXPECT_EQ(object.GetExportedFuncHandle("fire"), nullptr);
    EXPECT_STREQ(object.GetRTTI()->GetName(), "CScriptObject");
}

TEST_F(ScriptTest, ScriptValuesOwnOnlyCustomValues)
{
    CCustTypeVector vector;
    vector.x = 2.0f;
    // With 1 the value clones the vector and becomes SV_CUSTOM. With 0, further down, it keeps the
    // caller's pointer as a plain SV_HANDLE.
    CScriptValue copy(&vector, 1);
    ASSERT_EQ(copy.type, SV_CUSTOM);
    ASSERT_NE(copy.value.custom, &vector);
    EXPECT_EQ(static_cast<CCustTypeVector*>(copy.value.custom)->x, 2.0f);
    CScriptValue handle(&vector, 0);
    EXPECT_EQ(handle.type, SV_HANDLE);
    EXPECT_EQ(handle.value.handle, &vector);
    EXPECT_EQ(CScriptValue().type, SV_NONE);
}

}  // namespace
}  // namespace script_test

namespace script_test {
namespace {

// Records the transitions that `on` statements register.
class CRecordingObject : public CScriptObject {
public:
    // Clears the earlier record first, so the fields show the latest call alone. Texts are copied
    // into std::string because the test reads them after the call, when the parameters may be
    // gone.
    int RegisterFSMTransition(const t_script_export* predicate, t_script_params* params, CScriptBlock* first,
                              CScriptBlock* second) override
    {
        m_predicate = predicate;
        m_kinds.clear();
        m_texts.clear();
        for (int32_t i = 0; i < params->count; ++i) {
            m_kinds.push_back(params->values[i].type);
            if (params->values[i].type == SV_STRING)
                m_texts.emplace_back(params->values[i].value.s);
        }
        m_first = first;
        m_second = second;
        return m_answer;
    }
    const t_script_export* m_predicate = nullptr;
    std::vector<int32_t> m_kinds;
    std::vector<std::string> m_texts;
    CScriptBlock* m_first = nullptr;
    CScriptBlock* m_second = nullptr;
    // What the object answers to a registration; 0 refuses it and makes the running block report
    // an error.
    int m_answer = 1;
};

TEST_F(ScriptTest, OnRegistersTransitionsWithTheObject)
{
    CSimscriptCompiler compiler(&m_core);
    std::unique_ptr<CGlobalBlock> globals;
    ASSERT_EQ(Compile("variables G { string s = \"x\"; }\nA {\n on (Ready(1, 2, global.s), B, C);\n}\nB { }\nC { }\n"
                      "One { on (Ready(1), B); }\nBad { on (Ready(\"s\", 2, \"x\"), C); }\nNone { on (Gone(), B); }\n",
                      compiler, &globals),
              1)
        << TakeMessages();
    CRecordingObject object;
    object.SetGlobalBlock(std::move(globals));
    // Ready is registered after the compile, and Gone not at all, yet the text compiles: predicate
    // names are looked up when the `on` statement runs.
    object.RegisterExportFunc("Ready", Fire, SV_BOOL, SV_INT, SV_FLOAT, SV_STRING, SV_PARAMS_FIXED);
    CScriptBlock::t_run_ctx ctx;
    ctx.object = &object;
    ASSERT_EQ(compiler.Execute(compiler.FindBlock("A"), ctx), 1);
    EXPECT_EQ(object.m_predicate, object.GetExportedFuncHandle("Ready"));
    EXPECT_EQ(object.m_kinds, (std::vector<int32_t>{SV_INT, SV_FLOAT, SV_STRING}));  // the int became a float
    EXPECT_EQ(object.m_texts, std::vector<std::string>{"x"});  // the variable's text, alive for the call
    EXPECT_EQ(object.m_first, compiler.FindBlock("B"));
    EXPECT_EQ(object.m_second, compiler.FindBlock("C"));
    EXPECT_EQ(TakeMessages(), "");

    compiler.Execute(compiler.FindBlock("One"), ctx);
    EXPECT_EQ(TakeMessages(), "Run_time error: Source file \"test.script\" : invalid number of parameters (1 instead of 3) in \"Ready\" on line 7\n");
    // Three arguments pass the count check, so it is the string in the place of the SV_INT that
    // gets reported.
    compiler.Execute(compiler.FindBlock("Bad"), ctx);
    EXPECT_EQ(TakeMessages(), "Run-time error: Source file \"test.script\" : incompatible type of parameter in  \"Ready\" on line 8\n");
    compiler.Execute(compiler.FindBlock("None"), ctx);
    EXPECT_EQ(TakeMessages(), "Run-time error: Source file \"test.script\" : undefined function \"Gone\" on line -1\n");
    // The arguments of A fit, but the object refuses the transition. This ends in the parameter
    // count message too, with -1 in place of both counts.
    object.m_answer = 0;
    compiler.Execute(compiler.FindBlock("A"), ctx);
    EXPECT_EQ(TakeMessages(), "Run_time error: Source file \"test.script\" : invalid number of parameters (-1 instead of -1) in \"Ready\" on line 3\n");
}

}  // namespace
}  // namespace script_test
