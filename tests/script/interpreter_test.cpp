// Scripts running for a native object that exports functions: operators and
// statements as the language defines them, names and member paths, block and
// native calls, bound handles and override sets.
#include "script_fixture.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace script_test {
namespace {

using t_item = CNTuple::t_item;

// A script-visible object with a reflected member and a few exports.
class CTestObject : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    // The argument 1 gives the object the built-in exports such as DbgPrint and True, which
    // BaseExports calls; a CScriptObject built without it is used further down as an object that
    // lacks them.
    CTestObject() : CScriptObject(1)
    {
        // The member table describes the class, not one object, so it is static and the attached
        // flag keeps a second CTestObject, as in BaseExports, from adding it again.
        static bool attached = false;
        static CRTTI::t_member_dscr members[] = {
            {"m_health", 0, CV_MEMBER_OFFSET(m_health), 4, MT_I4, MF_READ | MF_WRITE, nullptr},
        };
        AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "tests/script/interpreter_test");
        // After the name and the handler come the result kind, then the parameter kinds, closed by
        // SV_PARAMS_FIXED or SV_PARAMS_VARIADIC. Calls to a fixed signature are checked and
        // converted before the handler runs; Sum is variadic and has to look at its values itself.
        RegisterExportFunc("Add", Add, SV_INT, SV_INT, SV_INT, SV_PARAMS_FIXED);
        RegisterExportFunc("Half", Half, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
        RegisterExportFunc("Sum", Sum, SV_INT, SV_PARAMS_VARIADIC);
        RegisterExportFunc("Touch", Touch, SV_BOOL, SV_PARAMS_FIXED);
        RegisterExportFunc("Length", Length, SV_FLOAT, SV_CUSTOM, SV_PARAMS_FIXED);
        RegisterExportFunc("Name", Name, SV_STRING, SV_INT, SV_PARAMS_FIXED);
    }

    static int Add(CScriptObject*, t_script_params* params, CScriptValue* result)
    {
        // No check is needed here: a script call with one value or with a text is refused before
        // Add runs, and a float has already become an int.
        result->value.i = params->values[0].value.i + params->values[1].value.i;
        return 1;
    }
    static int Half(CScriptObject*, t_script_params* params, CScriptValue* result)
    {
        result->value.f = params->values[0].value.f / 2.0f;
        return 1;
    }
    // Adds int arguments; any other kind is refused with the handlers' shared message.
    static int Sum(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        result->value.i = 0;
        for (int32_t i = 0; i < params->count; ++i) {
            if (params->values[i].type != SV_INT) {
                object->Error("Error: Script function \"%s\" - bad param %d type", "Sum", i);
                return 0;
            }
            result->value.i += params->values[i].value.i;
        }
        return 1;
    }
    static int Touch(CScriptObject* object, t_script_params*, CScriptValue* result)
    {
        // The count tells OperatorsAndAssignments whether an operand was evaluated. The cast holds
        // because this handler is registered by CTestObject alone.
        ++static_cast<CTestObject*>(object)->m_touched;
        result->value.i = 1;
        return 1;
    }
    static int Length(CScriptObject*, t_script_params* params, CScriptValue* result)
    {
        const auto* v = static_cast<const CCustTypeVector*>(params->values[0].value.custom);
        // A plain sum of the components, not the Euclidean length: (5, 7, 9) gives 21.
        result->value.f = v->x + v->y + v->z;
        return 1;
    }

    // The number as text, in a buffer that the next call reuses.
    static int Name(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        // The pointer returned below stays valid while the object lives, but its text changes with
        // the next call, so callers have to copy what they keep.
        std::snprintf(static_cast<CTestObject*>(object)->m_name, sizeof(m_name), "name%d", params->values[0].value.i);
        result->value.s = static_cast<CTestObject*>(object)->m_name;
        return 1;
    }

    int32_t m_health = 40;
    int m_touched = 0;
    // Room for the longest text Name can write: 4 letters, 11 characters for -2147483648 and the
    // terminator make 16.
    char m_name[16] = {};
};

// The third argument links the class to its parent, which lets _IS_KIND_OF answer true for
// "CScriptObject" on a CTestObject.
CRTTI CTestObject::ms_rtti("CTestObject", sizeof(CTestObject), &CScriptObject::ms_rtti);

// Tests load a script text, run its blocks, mostly through Call, and then check the result, the
// globals and the collected messages. One compiler and one main object serve a whole test.
class InterpreterTest : public ScriptTest {
protected:
    // Object and script go before the kernel that holds their shared strings.
    void TearDown() override
    {
        // m_object and m_compiler are references into these two pointers, so nothing may use them
        // from here on. The object goes first because it is attached to the compiler.
        m_owned_object.reset();
        m_script.reset();
        ScriptTest::TearDown();
    }

    // Compiles the text and attaches it to the object → 1 or 0.
    int Load(const std::string& text)
    {
        std::unique_ptr<CGlobalBlock> globals;
        if (!Compile(text, m_compiler, &globals))
            return 0;
        m_object.AttachScript(&m_compiler, std::move(globals));
        return 1;
    }

    // Runs the block with the values → its result (kinds 0-4, or 8 without one).
    CScriptValue Call(const char* block, std::initializer_list<CScriptValue> values = {})
    {
        // A fresh handle for one call. Resolve looks the block up in the script attached now;
        // without it a handle waits for the next AttachScript, as
        // BoundHandlesTakeAtMostSixteenValues shows.
        CScriptObject::t_sfunc handle;
        handle.Bind(block, &m_object);
        handle.Resolve();
        return handle.pcall(0, values);
    }

    CScriptVariable* Global(const char* name) { return m_object.GetGlobalBlock()->FindVariable(name); }

    // Declaration order matters: each reference below is initialized from the pointer declared
    // just above it.
    std::unique_ptr<CSimscriptCompiler> m_script = std::make_unique<CSimscriptCompiler>(&m_core);
    CSimscriptCompiler& m_compiler = *m_script;
    std::unique_ptr<CTestObject> m_owned_object = std::make_unique<CTestObject>();
    CTestObject& m_object = *m_owned_object;
};

TEST_F(InterpreterTest, OperatorsAndAssignments)
{
    ASSERT_EQ(Load("variables G { int x = 1; int y = 0; int i = 5; int j = 5; float f = 5.0; string s = \"abc\"; }\n"
                   "Inc { global.y = global.x++; }\n"
                   "Compound { global.i /= 2; global.f /= 2; global.j += 0.7; }\n"
                   "Types { return 1 + 2.5; }\n"
                   "TypesF { return 2.5 + 1; }\n"
                   "Mixed { return 3 * 0.5; }\n"
                   "Rem { return 7.5 % 2; }\n"
                   "Same { return \"ABC\" == global.s; }\n"
                   "Both { return FALSE && Touch(); }\n"
                   "Either { return TRUE || Touch(); }\n"),
              1)
        << TakeMessages();
    Call("Inc");
    EXPECT_EQ(Global("x")->m_value.i, 2);
    EXPECT_EQ(Global("y")->m_value.i, 2);  // the new value, unlike C
    Call("Compound");
    EXPECT_EQ(Global("i")->m_value.i, 2);
    EXPECT_EQ(Global("f")->m_value.f, 2.5f);
    EXPECT_EQ(Global("j")->m_value.i, 5);

    // The left operand decides the kind of an arithmetic result: 1 + 2.5 is the int 3, 2.5 + 1 the
    // float 3.5. The fraction is cut after the calculation, not before it: 3 * 0.5 is 1.5 and then
    // 1, where cutting 0.5 first would give 0. Same is true because script strings compare without
    // regard to case, unlike those of data-file conditions.
    struct t_case {
        const char* block;
        int32_t kind;
        double value;
    } cases[] = {{"Types", SV_INT, 3}, {"TypesF", SV_FLOAT, 3.5}, {"Mixed", SV_INT, 1}, {"Rem", SV_INT, 1},
                 {"Same", SV_BOOL, 1}, {"Both", SV_BOOL, 0},      {"Either", SV_BOOL, 1}};
    for (const t_case& c : cases) {
        CScriptValue result = Call(c.block);
        EXPECT_EQ(result.type, c.kind) << c.block;
        EXPECT_EQ(result.type == SV_FLOAT ? double(result.value.f) : double(result.value.i), c.value) << c.block;
    }
    // "&&" ran its right operand although the left was false; "||" skipped it after a true one.
    EXPECT_EQ(m_object.m_touched, 1);
    EXPECT_EQ(TakeMessages(), "");
}

TEST_F(InterpreterTest, DivisionByZeroEndsOnlyItsStatement)
{
    ASSERT_EQ(Load("variables G { int n = 7; int m = 0; float f = 1.0; }\n"
                   "Main {\n global.n = 1 / global.m;\n global.n %= 0;\n global.f = global.f / 0;\n"
                   " global.m = 5 % 0;\n global.m = 3;\n}\n"),
              1);
    Call("Main");
    EXPECT_EQ(TakeMessages(), "Run-time error: Source file \"test.script\" : integer division by zero on line 3\n"
                              "Run-time error: Source file \"test.script\" : integer division by zero on line 4\n"
                              "Run-time error: Source file \"test.script\" : integer division by zero on line 6\n");
    EXPECT_EQ(Global("n")->m_value.i, 7);
    EXPECT_TRUE(std::isinf(Global("f")->m_value.f));  // float division follows IEEE 754
    EXPECT_EQ(Global("m")->m_value.i, 3);
}

TEST_F(InterpreterTest, ControlFlow)
{
    ASSERT_EQ(Load("variables G { int n = 0; int k = 0; }\n"
                   "ForBreak { global.n = 0; for (global.k = 0; global.k < 10; global.k++) {\n"
                   "  if (global.k == 3) break; global.n += 1; } return global.n; }\n"
                   "ForReturn { for (global.k = 0; global.k < 10; global.k++) { if (global.k == 4) return global.k * 10; }\n"
                   "  return -1; }\n"
                   "IntCondition { global.n = 0; for (global.k = 3; global.k; global.k = 0) { global.n = 1; } return global.n; }\n"
                   "BreakBlock { break; return 1; }\n"
                   "GotoA(int n) { goto GotoB; global.n = 999; }\n"
                   "GotoB { return param.n + 1; }\n"
                   "Deep(int d) { return Deep(param.d + 1); }\n"),
              1)
        << TakeMessages();
    EXPECT_EQ(Call("ForBreak").value.i, 3);
    EXPECT_EQ(Call("ForReturn").value.i, 40);
    EXPECT_EQ(Call("IntCondition").value.i, 0);  // an int condition ends the loop at once
    // A break outside a loop ends the block, so the return behind it is not reached.
    EXPECT_EQ(Call("BreakBlock").type, SV_NONE);
    // The goto hands over for good: GotoB reads the n passed to GotoA, its 5 + 1 becomes the
    // result of the call, and the statement behind the goto is skipped.
    CScriptValue jumped = Call("GotoA", {CScriptValue::Int(5)});
    EXPECT_EQ(jumped.type, SV_INT);
    EXPECT_EQ(jumped.value.i, 6);
    EXPECT_NE(Global("n")->m_value.i, 999);
    // Unbounded recursion stops with a report instead of exhausting the stack.
    Call("Deep", {CScriptValue::Int(0)});
    EXPECT_NE(TakeMessages().find("blocks nested too deeply on line 10"), std::string::npos);
}

// A recursion ends in the one "nested too deeply" report, whether the count of blocks or the
// stack that each level takes (the longest expression the parser accepts) reaches its limit first;
// the statements on the way back end without reports of their own.
TEST_F(InterpreterTest, NestingEndsInOneReportNeverInAStackOverflow)
{
    // 960 nested comparisons in front of the recursive call make each level of Wide costly in
    // native stack, so the stack limit is met before the block count.
    std::string chain;
    for (int i = 0; i < 960; ++i)
        chain += "0 < ";
    // In Deep and Path something is still to be done with the result of the inner call, an
    // addition and a member access, so a level that gets no result could add an error of its own
    // on the way back.
    ASSERT_EQ(Load("variables G { int n = 0; }\n"
                   "Deep(int d) { return Deep(param.d + 1) + 1; }\n"
                   "Path(int d) { return Path(param.d + 1).x; }\n"
                   "Wide(int d) { global.n = param.d; return " + chain + "Wide(param.d + 1); }\n"),
              1)
        << TakeMessages();
    const struct {
        const char* block;
        int line;
    } kCases[] = {{"Deep", 2}, {"Path", 3}, {"Wide", 4}};
    for (const auto& c : kCases) {
        EXPECT_EQ(Call(c.block, {CScriptValue::Int(0)}).type, SV_NONE) << c.block;
        EXPECT_EQ(TakeMessages(), "Run-time error: Source file \"test.script\" : blocks nested too deeply on line " +
                                      std::to_string(c.line) + "\n")
            << c.block;
    }
    // Wide stores its depth before it recurses, starting from 0, so reaching the block limit would
    // have left kMaxScriptRunDepth - 1 here.
    EXPECT_LT(Global("n")->m_value.i, kMaxScriptRunDepth - 1);  // the stack ended Wide, not the count
    // The depth counter has to come back to 0 even after a failure, or later calls would start
    // with fewer levels left.
    EXPECT_EQ(g_script_run_depth, 0);
}

// Strings that cross calls own their text: a parameter keeps the text the caller passed, an
// operand keeps the text it read, an export's result survives its next call, and a command
// string's result survives its temporary block.
TEST_F(InterpreterTest, StringsThatCrossCallsOwnTheirText)
{
    // Param overwrites the global inside the callee before the parameter is compared. Operand lets
    // the right side overwrite the global after the left side was read. Names compares "name1"
    // with "name2", both written to the one buffer m_name: without a copy of the first the two
    // would be equal, so 0 is the right answer.
    ASSERT_EQ(Load("variables G { string s = \"abc\"; }\n"
                   "Check(string p) { global.s = \"xyz\"; return param.p == \"abc\"; }\n"
                   "Param { global.s = \"abc\"; return Check(global.s); }\n"
                   "Change { global.s = \"xyz\"; return \"abc\"; }\n"
                   "Operand { global.s = \"abc\"; return global.s == Change(); }\n"
                   "Names { return Name(1) == Name(2); }\n"
                   "Kept { global.s = Name(3); return global.s == \"name3\"; }\n"),
              1)
        << TakeMessages();
    const struct {
        const char* block;
        int32_t expected;
    } kCases[] = {{"Param", 1}, {"Operand", 1}, {"Names", 0}, {"Kept", 1}};
    for (const auto& c : kCases) {
        CScriptValue result = Call(c.block);
        EXPECT_EQ(result.type, SV_BOOL) << c.block;
        EXPECT_EQ(result.value.i, c.expected) << c.block;
    }
    t_item result;
    ASSERT_EQ(m_object.ExecuteCmdString("{ return \"a text of the command\"; }", nullptr, 0, &result), 1);
    // The block that produced the text is gone when the call returns, so the item carries its own
    // copy.
    EXPECT_EQ(result.tag, CNTuple::TAG_OWNED_STRING);
    EXPECT_STREQ(result.value.s, "a text of the command");
    EXPECT_EQ(TakeMessages(), "");
}

// A call's text or another global's stored into a string global is copied once, into the
// variable's own buffer when it fits: the texts and lengths stay right, also for a variable
// assigned its own text and for texts that shrink and grow again.
TEST_F(InterpreterTest, StoresIntoStringGlobalsCopyTheirText)
{
    // Copy changes s after t was assigned, which would show if t shared the buffer. Shrink goes
    // from 9 characters to 5, Grow from none to 13, and Self makes source and target the same
    // buffer.
    ASSERT_EQ(Load("variables G { string s = \"abcdef\"; string t = \"\"; int n = 0; }\n"
                   "Copy { global.t = global.s; global.s = \"q\"; }\n"
                   "Self { global.s = \"abc\"; global.s = global.s; }\n"
                   "Shrink { global.s = Name(12345); global.s = Name(7); }\n"
                   "Grow { global.s = \"\"; global.s = Name(123456789); }\n"
                   "Mismatch { global.n = Name(1); }\n"),
              1)
        << TakeMessages();
    const struct {
        const char* block;
        const char* variable;
        const char* expected;
    } kCases[] = {{"Copy", "t", "abcdef"}, {"Copy", "s", "q"}, {"Self", "s", "abc"},
                  {"Shrink", "s", "name7"}, {"Grow", "s", "name123456789"}};
    for (const auto& c : kCases) {
        Call(c.block);
        const CScriptVariable& variable = *Global(c.variable);
        EXPECT_STREQ(variable.m_value.s, c.expected) << c.block;
        // m_length is kept beside the text and excludes the terminator; a store that updates one
        // has to update the other.
        EXPECT_EQ(variable.m_length, std::strlen(c.expected)) << c.block;
    }
    EXPECT_EQ(TakeMessages(), "");
    // A text stored into an int is refused as any assignment of the kind is.
    Call("Mismatch");
    EXPECT_EQ(TakeMessages(), "SetValueToNExpr(): class \"CTestObject\" : unable to write to N-expression:\n"
                              "\"global\".\"n\"\n"
                              "Run-time error: Source file \"test.script\" : invalid variable type on line 6\n");
    EXPECT_EQ(Global("n")->m_value.i, 0);
}

// Float to int conversions (assignments, mixed arithmetic, int parameters of exports) saturate.
TEST_F(InterpreterTest, FloatsBeyondTheIntRangeSaturate)
{
    // 3000000000 lies above INT32_MAX, 2147483647, and casting such a float to int is undefined in
    // C++, so the conversion clamps; a NaN has no nearest int and becomes 0. In Mixed the int on
    // the left makes the result an int, and in Export the clamped argument is added to 0, so the
    // sum itself cannot overflow.
    ASSERT_EQ(Load("variables G { int i = 0; }\n"
                   "Big { global.i = 3000000000.0; return global.i; }\n"
                   "Small { global.i = -3000000000.0; return global.i; }\n"
                   "NaN { global.i = 0.0 / 0.0; return global.i; }\n"
                   "Mixed { return 1 + 1e20; }\n"
                   "Export { return Add(1e20, 0); }\n"),
              1)
        << TakeMessages();
    const struct {
        const char* block;
        int32_t expected;
    } kCases[] = {{"Big", INT32_MAX}, {"Small", INT32_MIN}, {"NaN", 0}, {"Mixed", INT32_MAX}, {"Export", INT32_MAX}};
    for (const auto& c : kCases)
        EXPECT_EQ(Call(c.block).value.i, c.expected) << c.block;
    EXPECT_EQ(TakeMessages(), "");
}

// A goto runs the target's statements against the caller's parameter declarations, so one
// parameter node meets the same name at different positions, one call after another.
TEST_F(InterpreterTest, ParameterNamesFollowTheRunningBlock)
{
    // n is parameter 0 in First and Shared but parameter 1 in Second, and param.n is the same node
    // in the three runs.
    ASSERT_EQ(Load("First(int n) { goto Shared; }\n"
                   "Second(int a, int n) { goto Shared; }\n"
                   "Shared(int n) { return param.n * 10; }\n"),
              1)
        << TakeMessages();
    // The order alternates, so a position remembered from the previous call would be wrong: after
    // First, reading position 0 in Second(5, 6) would give 50 instead of 60.
    const struct {
        const char* block;
        int32_t first;
        int32_t second;  // a second argument, for Second only
        int32_t expected;
    } kCases[] = {{"Shared", 1, 0, 10}, {"First", 2, 0, 20},  {"Second", 0, 3, 30},
                  {"First", 4, 0, 40},  {"Second", 5, 6, 60}, {"Shared", 7, 0, 70}};
    for (const auto& c : kCases) {
        CScriptValue result = std::string(c.block) == "Second"
                                  ? Call(c.block, {CScriptValue::Int(c.first), CScriptValue::Int(c.second)})
                                  : Call(c.block, {CScriptValue::Int(c.first)});
        EXPECT_EQ(result.type, SV_INT) << c.block;
        EXPECT_EQ(result.value.i, c.expected) << c.block;
    }
    EXPECT_EQ(TakeMessages(), "");
}

TEST_F(InterpreterTest, NamesAndPaths)
{
    // The first part of a path chooses where it leads: global, param, param_idx, this, or
    // otherwise a configuration path. GLOBAL.x and param.N show that scope and parameter names are
    // matched without regard to case.
    ASSERT_EQ(Load("variables G { int x = 3; vector v; }\n"
                   "Global { return GLOBAL.x + global.x; }\n"
                   "Params(int n, float g) { return param_idx.1; }\n"
                   "ByName(int n, float g) { return param.N; }\n"
                   "Beyond(int n) { return param_idx.5; }\n"
                   "SetParam(int n) { param.n = \"text\"; return param.n; }\n"
                   "Member { this.m_health = this.m_health + 2; return this.m_health; }\n"
                   "Missing { return this.m_nothing; }\n"
                   "Vector { global.v.x = 1.5; return global.v.x; }\n"
                   "Config { return engine.speed; }\n"
                   "ConfigWrite { engine.speed = engine.speed + 1; return engine.Reset(1, 2); }\n"),
              1)
        << TakeMessages();
    EXPECT_EQ(Call("Global").value.i, 6);
    CScriptValue second = Call("Params", {CScriptValue::Int(1), CScriptValue::Float(2.5f)});
    EXPECT_EQ(second.type, SV_FLOAT);
    EXPECT_EQ(second.value.f, 2.5f);
    EXPECT_EQ(Call("ByName", {CScriptValue::Int(4), CScriptValue::Float(1.0f)}).value.i, 4);
    // A parameter takes the kind of what is assigned to it, so the int n ends up as a string.
    EXPECT_EQ(Call("SetParam", {CScriptValue::Int(4)}).type, SV_STRING);
    EXPECT_EQ(TakeMessages(), "");

    // More values than declared parameters are accepted, but three values end at index 2, so index
    // 5 has nothing to read and the block ends without a result.
    EXPECT_EQ(Call("Beyond", {CScriptValue::Int(1), CScriptValue::Int(2), CScriptValue::Int(3)}).type, SV_NONE);
    EXPECT_EQ(TakeMessages(), "EvaluateNExpr(): class \"CTestObject\" : unable to eval N-expression:\n"
                              "\"param_idx\".5\n"
                              "Run-time error: Source file \"test.script\" : invalid variable type on line 5\n");

    EXPECT_EQ(Call("Member").value.i, 42);
    EXPECT_EQ(m_object.m_health, 42);
    // These two fields hold the outcome of the latest read and the latest write through a path: 1
    // here, and 0 for the read once Missing asks for an unknown name.
    EXPECT_EQ(m_object.status_read_cvar, 1);
    EXPECT_EQ(m_object.status_write_cvar, 1);
    Call("Missing");
    EXPECT_EQ(m_object.status_read_cvar, 0);
    EXPECT_EQ(TakeMessages(), "EvaluateNExpr(): class \"CTestObject\" : unable to eval N-expression:\n"
                              "\"this\".\"m_nothing\"\n"
                              "Run-time error: Source file \"test.script\" : invalid variable type on line 8\n");
    CScriptValue component = Call("Vector");
    EXPECT_EQ(component.type, SV_FLOAT);
    EXPECT_EQ(component.value.f, 1.5f);
    // Other names are configuration paths of the core.
    m_core.m_cvars["engine.speed"] = 12;
    EXPECT_EQ(Call("Config").value.i, 12);
    EXPECT_EQ(m_object.status_read_cvar, 1);
    // speed goes from 12 to 13 first; the block then returns what the core answers to
    // engine.Reset, whose call shows up in m_calls.
    EXPECT_EQ(Call("ConfigWrite").value.i, 2);
    EXPECT_EQ(m_core.m_cvars["engine.speed"], 13);
    EXPECT_EQ(m_core.m_calls, std::vector<std::string>{"engine.Reset"});
    m_core.m_cvars.clear();
    Call("Config");
    EXPECT_EQ(m_object.status_read_cvar, 0);
    EXPECT_NE(TakeMessages().find("\"engine\".\"speed\""), std::string::npos);
}

TEST_F(InterpreterTest, NativeCalls)
{
    ASSERT_EQ(Load("variables G { vector a; vector b; vector c; vector d; }\n"
                   "Ints { return Add(2, 3); }\n"
                   "Truncated { return Add(2.7, 3); }\n"
                   "Widened { return Half(3); }\n"
                   "Variadic { return Sum(1, 2, 3, 4); }\n"
                   "TooFew { return Add(1); }\n"
                   "WrongType { return Add(\"a\", 1); }\n"
                   "BadParam { return Sum(1, \"x\"); }\n"
                   "True { return 5; }\n"
                   "Hidden { return True(); }\n"
                   "Vectors { global.a.x = 1; global.a.y = 2; global.a.z = 3; global.b.x = 4; global.b.y = 5;\n"
                   "  global.b.z = 6; global.c = global.a + global.b; global.d = global.a - global.b;\n"
                   "  return Length(global.c); }\n"),
              1)
        << TakeMessages();
    EXPECT_EQ(Call("Ints").value.i, 5);
    // 2.7 is cut to 2 before the call, so the sum is 5; rounding would give 6.
    EXPECT_EQ(Call("Truncated").value.i, 5);
    EXPECT_EQ(Call("Widened").value.f, 1.5f);
    EXPECT_EQ(Call("Variadic").value.i, 10);
    EXPECT_EQ(Call("Hidden").value.i, 5);  // a block hides the export of the same name
    EXPECT_EQ(TakeMessages(), "");

    // TooFew and WrongType are refused before Add runs, and the report carries -1 in place of a
    // line; BadParam gets as far as Sum, which writes the message itself.
    struct t_case {
        const char* block;
        const char* message;
    } failures[] = {
        {"TooFew", "Run_time error: Source file \"test.script\" : invalid number of parameters (1 instead of 2) in \"Add\" on line -1\n"},
        {"WrongType", "Run-time error: Source file \"test.script\" : incompatible type of parameter in  \"Add\" on line -1\n"},
        {"BadParam", "Error: Script function \"Sum\" - bad param 1 type\n"},
    };
    for (const t_case& c : failures) {
        Call(c.block);
        EXPECT_EQ(TakeMessages(), c.message) << c.block;
    }

    EXPECT_EQ(Call("Vectors").value.f, 21.0f);
    const auto* c = static_cast<CCustTypeVector*>(Global("c")->m_value.custom);
    const auto* d = static_cast<CCustTypeVector*>(Global("d")->m_value.custom);
    const auto* a = static_cast<CCustTypeVector*>(Global("a")->m_value.custom);
    EXPECT_EQ(c->x, 5.0f);
    EXPECT_EQ(c->z, 9.0f);
    EXPECT_EQ(d->y, -3.0f);
    EXPECT_EQ(a->x, 1.0f);  // operands keep their values
}

TEST_F(InterpreterTest, BoundHandlesTakeAtMostSixteenValues)
{
    // Count declares one parameter but reads index 15, so its result shows whether a sixteenth
    // value arrived.
    ASSERT_EQ(Load("Count(int a) { return param_idx.15; }\nFirst(int a) { return param.a; }\n"), 1);
    CScriptObject::t_sfunc count, missing;
    count.Bind("Count", &m_object);
    missing.Bind("C_OnTakeDamage", &m_object);
    EXPECT_EQ(count.GetBlock(), nullptr);  // bound after the script was set
    // AttachScript resolves handles that are already bound. The clone is made while the argument
    // is evaluated, before the old block is replaced.
    m_object.AttachScript(&m_compiler, m_object.GetGlobalBlock()->Clone());
    ASSERT_NE(count.GetBlock(), nullptr);

    std::vector<CScriptValue> values;
    for (int i = 0; i < 17; ++i)
        values.push_back(CScriptValue::Int(i));
    CScriptValue sixteen = count.pcall2(0, values.data(), 16);
    EXPECT_EQ(sixteen.type, SV_INT);
    EXPECT_EQ(sixteen.value.i, 15);
    // One value too many gives a message and the int 0, where index 15 would have held 15.
    CScriptValue seventeen = count.pcall2(0, values.data(), 17);
    EXPECT_EQ(seventeen.type, SV_INT);
    EXPECT_EQ(seventeen.value.i, 0);
    EXPECT_EQ(TakeMessages(), "0.000 : \"unknown\" : sfunc params overflow\n");
    // A closing none ends the list early.
    EXPECT_EQ(Call("First", {CScriptValue::Int(7), CScriptValue(), CScriptValue::Int(9)}).value.i, 7);

    // A handle whose script has no such block answers false without a message, so optional
    // callbacks can be called without asking first.
    CScriptValue none = missing.pcall(1, {});
    EXPECT_EQ(none.type, SV_BOOL);
    EXPECT_EQ(none.value.i, 0);
    EXPECT_EQ(TakeMessages(), "");

    EXPECT_EQ(m_object.PExecScriptFunc(m_object.GetScriptFuncHandle("First"), &m_object,
                                       {CScriptValue::Int(1), CScriptValue()}),
              1);
    std::vector<CScriptValue> many;
    for (int i = 0; i < 17; ++i)
        many.push_back(CScriptValue::Int(i));
    EXPECT_EQ(m_object.PExecScriptFunc2(count.GetBlock(), &m_object, many.data(), 17, 0), 0);
    EXPECT_EQ(TakeMessages(), "0.000 : \"unknown\" : local param buffer overflow\n");
    t_item out;
    // With the flag at 1 the same 17 values pass: index 15 now reads 16, so the block's parameters
    // begin at many[1] and 16 of them are left.
    EXPECT_EQ(m_object.PExecScriptFunc2(count.GetBlock(), &m_object, many.data(), 17, 1, &out), 1);
    EXPECT_EQ(out.value.i, 16);

    // Releasing the script clears resolved handles; their calls answer false.
    m_object.ReleaseScript();
    EXPECT_EQ(count.pcall(0, {}).type, SV_BOOL);
}

TEST_F(InterpreterTest, OverrideSetsSwitchHandles)
{
    // Each registration names a set, a function and its replacement. The Idle set maps Idle to
    // itself, which is how a set returns one handle to its own block; the last registration names
    // an unknown function and is reported.
    ASSERT_EQ(Load("Attack { return 1; }\nAttackHard { return 2; }\nIdle { return 10; }\nIdleCalm { return 20; }\n"
                   "Setup { RegisterFuncOverride(\"Combat\", \"Attack\", \"AttackHard\");\n"
                   "  RegisterFuncOverride(\"Combat\", \"Idle\", \"IdleCalm\");\n"
                   "  RegisterFuncOverride(\"Idle\", \"Idle\", \"Idle\");\n"
                   "  RegisterFuncOverride(\"Idle\", \"Nothing\", \"Idle\"); }\n"
                   "Fight { SetFuncOverrideSet(\"combat\"); }\n"),
              1);
    CScriptObject::t_sfunc attack, idle;
    attack.Bind("Attack", &m_object);
    idle.Bind("Idle", &m_object);
    m_object.AttachScript(&m_compiler, m_object.GetGlobalBlock()->Clone());
    Call("Setup");
    EXPECT_EQ(TakeMessages(), "RegisterSFuncOverride:\"unknown\": undefined function \"Nothing\"\n");

    // The script asks for "combat" and gets the set registered as "Combat", so set names ignore
    // case.
    Call("Fight");
    EXPECT_EQ(attack.pcall(0, {}).value.i, 2);
    EXPECT_EQ(idle.pcall(0, {}).value.i, 20);
    // A set that names only some handles leaves the others' overrides in force.
    EXPECT_EQ(m_object.SetSFuncsOverrideSet("idle"), 1);
    EXPECT_EQ(attack.pcall(0, {}).value.i, 2);
    EXPECT_EQ(idle.pcall(0, {}).value.i, 10);
    EXPECT_EQ(m_object.SetSFuncsOverrideSet("Sleep"), 0);
    EXPECT_EQ(TakeMessages(), "SetSFuncsOverrideSet():\"unknown\": undefined set-ID \"Sleep\"\n");
    // Null leaves the sets altogether: attack runs its own block again and returns 1.
    EXPECT_EQ(m_object.SetSFuncsOverrideSet(nullptr), 1);
    EXPECT_EQ(attack.pcall(0, {}).value.i, 1);
}

TEST_F(InterpreterTest, CommandStrings)
{
    ASSERT_EQ(Load("variables G { int n = 1; }\nDouble(int v) { return param.v * 2; }\n"), 1);
    t_item result;
    // The text is compiled as a nameless block that sees the object's globals and blocks:
    // Double(21) gives 42, stored in n and returned.
    EXPECT_EQ(m_object.ExecuteCmdString("{ global.n = Double(21); return global.n; }", nullptr, 0, &result), 1);
    EXPECT_EQ(result.value.i, 42);
    EXPECT_EQ(m_object.ExecuteCmdString("{ global.n = ; }", nullptr, 0), 0);
    EXPECT_NE(TakeMessages().find("Syntax error"), std::string::npos);
    EXPECT_EQ(m_object.ExecuteScriptFunc2("OnCreate", &m_object, 1), 0);
    EXPECT_EQ(TakeMessages(), "");
}

TEST_F(InterpreterTest, BaseExports)
{
    ASSERT_EQ(Load("variables G { int n = 4; }\n"
                   "Print { DbgPrint(1, \"a\", 2.5, TRUE); DbgPrint(9); CPrint(255, \"50%\", 3); }\n"
                   "Classes(handle h) { return _IS_KIND_OF(param.h, \"CScriptObject\") && !_IS_CLASS(param.h, \"ctestobject\")\n"
                   "  && True() && !False(); }\n"),
              1)
        << TakeMessages();
    Call("Print");
    // The first argument of both functions is not printed: DbgPrint(9) leaves an empty line. Texts
    // appear in quotes, floats with three decimals, and the percent sign in "50%" comes out as it
    // is.
    EXPECT_EQ(TakeMessages(), "\"a\" 2.500 TRUE\n\n\"50%\" 3\n");
    // _IS_KIND_OF accepts a parent class, while _IS_CLASS compares the name with case, so
    // "ctestobject" does not match and its negation is true.
    CScriptValue kind = Call("Classes", {CScriptValue::Handle(&m_object)});
    EXPECT_EQ(kind.type, SV_BOOL);
    EXPECT_EQ(kind.value.i, 1);

    // A second object shares the script with a copy of the current globals.
    Global("n")->m_value.i = 9;
    CTestObject other;
    EXPECT_EQ(other.CopyScriptFrom(&m_object), 1);
    EXPECT_EQ(other.GetScript(), m_object.GetScript());
    // n was raised to 9 before the copy, so finding 9 here proves that current values are copied,
    // not the initial 4.
    EXPECT_EQ(other.GetGlobalBlock()->FindVariable("n")->m_value.i, 9);
    EXPECT_NE(other.GetGlobalBlock(), m_object.GetGlobalBlock());
}

// GetCVar and SetCVar answer on every script object, also one without the built-in exports, and
// reach the core's and the scene's variable tables.
TEST_F(InterpreterTest, BaseObjectFunctionsAssignThroughTheVariableTables)
{
    ASSERT_EQ(Load("Get(string t) { return GetCVar(param.t); }\n"
                   "Set(string t, string a) { return SetCVar(param.t, param.a); }\n"),
              1);
    // Built without the argument 1 that CTestObject passes, so it has no built-in exports.
    CScriptObject plain;
    plain.CopyScriptFrom(&m_object);
    auto run = [&](const char* block, std::initializer_list<CScriptValue> values) {
        CScriptObject::t_sfunc handle;
        handle.Bind(block, &plain);
        handle.Resolve();
        CScriptValue result = handle.pcall(0, values);
        EXPECT_EQ(result.type, SV_BOOL) << block;
        return result.value.i;
    };
    EXPECT_EQ(run("Get", {CScriptValue::String("core")}), 1);
    EXPECT_EQ(run("Set", {CScriptValue::String("core"), CScriptValue::String("verbose = 1")}), 1);
    // The scene table can be reached once m_has_scene is set below; until then it fails like the
    // unknown table world.
    EXPECT_EQ(run("Set", {CScriptValue::String("Scene"), CScriptValue::String("fog = 0")}), 0);
    EXPECT_EQ(TakeMessages(), "Cannot access CVar table \"Scene\"\n");
    m_core.m_has_scene = true;
    EXPECT_EQ(run("Set", {CScriptValue::String("Scene"), CScriptValue::String("fog = 0")}), 1);
    EXPECT_EQ(run("Set", {CScriptValue::String("world"), CScriptValue::String("x = 1")}), 0);
    EXPECT_EQ(run("Set", {CScriptValue::String("core"), CScriptValue::String("refused")}), 0);
    EXPECT_EQ(TakeMessages(), "Cannot access CVar table \"world\"\nCannot access CVar \"core\"->\"refused\"\n");
    EXPECT_EQ(m_core.m_core_table.m_texts, std::vector<std::string>{"verbose = 1"});
    EXPECT_EQ(m_core.m_scene_table.m_texts, std::vector<std::string>{"fog = 0"});
    plain.ReleaseScript();
}

// A private script file runs one block for the object with the file's own globals; the object's
// script and globals stay as they were.
TEST_F(InterpreterTest, PrivateScriptFilesRunWithTheirOwnGlobals)
{
    ASSERT_EQ(Load("variables G { int n = 1; }\nOwn { return global.n; }\n"), 1);
    // DATA\SCRIPTS is where RunScriptFile looks when no directory is given.
    m_core.m_files["DATA\\SCRIPTS\\auto.script"] =
        "variables G { int n = 40; }\nMain { global.n = global.n + Add(1, 1); this.m_health = global.n; }\n";
    m_core.m_files["tools\\other.script"] = "Main { this.m_health = 7; }\n";
    EXPECT_EQ(m_object.RunScriptFile("auto.script", "Main"), 1);
    // The file's n, 40, plus Add(1, 1) makes 42; the private script still calls the object's
    // exports and writes its members.
    EXPECT_EQ(m_object.m_health, 42);
    EXPECT_EQ(Global("n")->m_value.i, 1);
    EXPECT_EQ(Call("Own").value.i, 1);
    EXPECT_EQ(m_object.RunScriptFile("other.script", "Main", "tools"), 1);
    EXPECT_EQ(m_object.m_health, 7);
    // The file is there but has no block Start: 0 without a message, unlike the missing file
    // below.
    EXPECT_EQ(m_object.RunScriptFile("auto.script", "Start"), 0);
    EXPECT_EQ(TakeMessages(), "");
    EXPECT_EQ(m_object.RunScriptFile("none.script", "Main"), 0);
    EXPECT_EQ(TakeMessages(), "Cannot open file: \"DATA\\SCRIPTS\\none.script\"\n");
}

TEST_F(InterpreterTest, PathCallsRunFunctionsByForm)
{
    ASSERT_EQ(Load("variables G { int n = 0; }\nSet(int v) { global.n = param.v; return 7; }\n"), 1);
    CScriptObject::t_sfunc set;
    set.Bind("Set", &m_object);
    set.Resolve();
    // Builds a path of form and name and int arguments 40, 41 and so on, then calls through
    // CVarCall with room for one result. arg_items holds 16, so arg_count must not exceed that.
    auto call = [&](const char* form, const char* name, int32_t arg_count, t_item& result) {
        t_item path_items[2];
        path_items[0].tag = path_items[1].tag = CNTuple::TAG_STRING;
        path_items[0].value.s = form;
        path_items[1].value.s = name;
        t_item arg_items[16];
        for (int32_t i = 0; i < arg_count; ++i) {
            arg_items[i].tag = CNTuple::TAG_INT;
            arg_items[i].value.i = 40 + i;
        }
        CNTuple path(path_items, 2), args(arg_items, arg_count), out(&result, 1);
        return m_object.CVarCall(path, args, out, nullptr);
    };
    t_item result;
    // The form is matched without regard to case, and this one returns the block's own result, 7.
    EXPECT_EQ(call("SFUNC", "Set", 1, result), 1);
    EXPECT_EQ(result.value.i, 7);
    EXPECT_EQ(Global("n")->m_value.i, 40);
    t_item dropped;
    EXPECT_EQ(call("pfunc", "Set", 1, dropped), 1);
    // 15 arguments pass and 16 overflow, so this way takes one fewer than pcall2 does directly.
    EXPECT_EQ(call("pfunc", "Set", 15, dropped), 1);
    EXPECT_EQ(call("pfunc", "Set", 16, dropped), 0);
    EXPECT_EQ(TakeMessages(), "0.000 : \"unknown\" : sfunc params overflow\n");
    EXPECT_EQ(call("pfunc", "Add", 2, dropped), 0);  // no bound handle of that name
    t_item sum;
    EXPECT_EQ(call("cfunc", "Add", 2, sum), 1);
    EXPECT_EQ(sum.value.i, 81);
    EXPECT_EQ(call("cfunc", "Add", 1, sum), 0);
    // Called from C++ rather than from a script line, the message has a blank where the source
    // name would be.
    EXPECT_EQ(TakeMessages(),
              "Run_time error: Source file \" \" : invalid number of parameters (1 instead of 2) in \"Add\" on line -1\n");
}

}  // namespace
}  // namespace script_test
