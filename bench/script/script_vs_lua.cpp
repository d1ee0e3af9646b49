// The interpreter against Lua 5.4 on the same small programs: a recursive
// function (fib 25), a numeric loop of 10^6 iterations, building a string,
// and 10^5 calls of an exported native function. The script language has no
// local variables, so the script keeps its loop state in script globals. Lua
// runs each program twice: in the same form (globals and while loops), and
// as Lua programmers write it (locals, numeric for, table.concat), the
// honest baseline for the interpreter. The script builds its string twice as
// well: by assigning the joined text again each time (Lua's s = s .. 'ab'),
// and as the engine's natives append to a variable the script owns, in place
// (AppendToS, through CScriptGlobalVar::AppendString).
#include "support/script/memory_script_core.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>

namespace {

// A script object with the natives the programs call.
class CBenchObject : public CScriptObject {
public:
    CBenchObject()
    {
        RegisterExportFunc("Add", Add, SV_INT, SV_INT, SV_INT, SV_PARAMS_FIXED);
        RegisterExportFunc("Append", Append, SV_STRING, SV_STRING, SV_STRING, SV_PARAMS_FIXED);
        RegisterExportFunc("AppendToS", AppendToS, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
        m_s.BindString("s", this, "");
    }
    static int Add(CScriptObject*, t_script_params* params, CScriptValue* result)
    {
        result->value.i = params->values[0].value.i + params->values[1].value.i;
        return 1;
    }
    // The two texts joined, in a buffer of the object that lives until the next call.
    static int Append(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        std::string& buffer = static_cast<CBenchObject*>(object)->m_buffer;
        buffer.assign(params->values[0].value.s ? params->values[0].value.s : "");
        buffer.append(params->values[1].value.s ? params->values[1].value.s : "");
        result->value.s = buffer.c_str();
        return 1;
    }
    // Appends the text to the script's global s.
    static int AppendToS(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        static_cast<CBenchObject*>(object)->m_s.AppendString(params->values[0].value.s);
        result->value.i = 1;
        return 1;
    }
    std::string m_buffer;
    CScriptGlobalVar m_s;
};

// One compiled script attached to an object, and a handle on its entry block.
struct t_script_run {
    explicit t_script_run(const char* text, const char* entry)
    {
        core.m_text = text;
        std::unique_ptr<CGlobalBlock> globals;
        if (!compiler.CompileFile("bench.script", "", "", &globals))
            std::abort();
        object.AttachScript(&compiler, std::move(globals));
        handle.Bind(entry, &object);
        handle.Resolve();
    }
    ~t_script_run() { object.Done(); }

    CMemoryScriptCore core;
    CSimscriptCompiler compiler{&core};
    CBenchObject object;
    CScriptObject::t_sfunc handle;
};

int LuaAdd(lua_State* state)
{
    lua_pushinteger(state, lua_tointeger(state, 1) + lua_tointeger(state, 2));
    return 1;
}

// A Lua state with the program loaded and the native add registered.
struct t_lua_run {
    explicit t_lua_run(const char* program)
    {
        state = luaL_newstate();
        luaL_openlibs(state);
        lua_register(state, "add", LuaAdd);
        if (luaL_dostring(state, program) != LUA_OK)
            std::abort();
    }
    ~t_lua_run() { lua_close(state); }
    // Calls the global function with an integer argument → its integer result.
    lua_Integer Call(const char* function, lua_Integer argument)
    {
        lua_getglobal(state, function);
        lua_pushinteger(state, argument);
        if (lua_pcall(state, 1, 1, 0) != LUA_OK)
            std::abort();
        lua_Integer result = lua_isinteger(state, -1) ? lua_tointeger(state, -1) : lua_Integer(lua_rawlen(state, -1));
        lua_pop(state, 1);
        return result;
    }
    lua_State* state;
};

const char* const kScript =
    "variables G { int i = 0; int sum = 0; string s = \"\"; }\n"
    "Fib(int n) { if (param.n < 2) return param.n; return Fib(param.n - 1) + Fib(param.n - 2); }\n"
    "Loop(int n) { global.sum = 0; for (global.i = 0; global.i < param.n; global.i++) { global.sum += global.i; }\n"
    "  return global.sum; }\n"
    "Build(int n) { global.s = \"\"; for (global.i = 0; global.i < param.n; global.i++) {\n"
    "  global.s = Append(global.s, \"ab\"); } return global.i; }\n"
    "Grow(int n) { global.s = \"\"; for (global.i = 0; global.i < param.n; global.i++) { AppendToS(\"ab\"); }\n"
    "  return global.i; }\n"
    "Natives(int n) { global.sum = 0; for (global.i = 0; global.i < param.n; global.i++) {\n"
    "  global.sum = Add(global.sum, 1); } return global.sum; }\n";

const char* const kLua =
    "i = 0 sum = 0 s = ''\n"
    "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "function loop(n) sum = 0 i = 0 while i < n do sum = sum + i i = i + 1 end return sum end\n"
    "function build(n) s = '' i = 0 while i < n do s = s .. 'ab' i = i + 1 end return i end\n"
    "function natives(n) sum = 0 i = 0 while i < n do sum = add(sum, 1) i = i + 1 end return sum end\n";

const char* const kIdiomaticLua =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "function fib_local(n) return fib(n) end\n"
    "function loop_local(n) local sum = 0 for i = 0, n - 1 do sum = sum + i end return sum end\n"
    "function build_local(n) local parts = {} for i = 1, n do parts[i] = 'ab' end\n"
    "  return #table.concat(parts) // 2 end\n"
    "function natives_local(n) local add, sum = add, 0 for _ = 1, n do sum = add(sum, 1) end return sum end\n";

// Runs the entry with the argument, expecting the result, and s to hold that many "ab"s when given.
void RunScript(benchmark::State& state, const char* entry, int32_t argument, int32_t expected,
               int32_t pieces = -1)
{
    t_script_run run(kScript, entry);
    for (auto _ : state) {
        CScriptValue result = run.handle.pcall(0, {CScriptValue::Int(argument)});
        if (result.value.i != expected)
            state.SkipWithError("wrong result");
    }
    if (pieces < 0)
        return;
    std::string built;
    for (int32_t i = 0; i < pieces; ++i)
        built += "ab";
    const char* text = run.object.m_s.AsString();
    if (!text || built != text)
        state.SkipWithError("wrong text");
}

void RunLua(benchmark::State& state, const char* function, int32_t argument, int64_t expected,
            const char* program = kLua)
{
    t_lua_run run(program);
    for (auto _ : state)
        if (run.Call(function, argument) != expected)
            state.SkipWithError("wrong result");
}

constexpr int32_t kLoop = 1000000;
constexpr int32_t kLoopSum = int32_t((int64_t(kLoop) * (kLoop - 1) / 2) & 0xFFFFFFFF);  // wraps like the script's int
constexpr int32_t kPieces = 1000;
constexpr int32_t kCalls = 100000;

void BM_Script_Fib25(benchmark::State& state) { RunScript(state, "Fib", 25, 75025); }
void BM_Lua_Fib25(benchmark::State& state) { RunLua(state, "fib", 25, 75025); }
void BM_Script_Loop1e6(benchmark::State& state) { RunScript(state, "Loop", kLoop, kLoopSum); }
void BM_Lua_Loop1e6(benchmark::State& state) { RunLua(state, "loop", kLoop, int64_t(kLoop) * (kLoop - 1) / 2); }
void BM_Script_BuildString1e3(benchmark::State& state) { RunScript(state, "Build", kPieces, kPieces, kPieces); }
void BM_Script_AppendString1e3(benchmark::State& state) { RunScript(state, "Grow", kPieces, kPieces, kPieces); }
void BM_Lua_BuildString1e3(benchmark::State& state) { RunLua(state, "build", kPieces, kPieces); }
void BM_Script_NativeCalls1e5(benchmark::State& state) { RunScript(state, "Natives", kCalls, kCalls); }
void BM_Lua_NativeCalls1e5(benchmark::State& state) { RunLua(state, "natives", kCalls, kCalls); }
void BM_LuaIdiomatic_Fib25(benchmark::State& state) { RunLua(state, "fib_local", 25, 75025, kIdiomaticLua); }
void BM_LuaIdiomatic_Loop1e6(benchmark::State& state)
{
    RunLua(state, "loop_local", kLoop, int64_t(kLoop) * (kLoop - 1) / 2, kIdiomaticLua);
}
void BM_LuaIdiomatic_BuildString1e3(benchmark::State& state)
{
    RunLua(state, "build_local", kPieces, kPieces, kIdiomaticLua);
}
void BM_LuaIdiomatic_NativeCalls1e5(benchmark::State& state)
{
    RunLua(state, "natives_local", kCalls, kCalls, kIdiomaticLua);
}

BENCHMARK(BM_Script_Fib25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Fib25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaIdiomatic_Fib25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_Loop1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Loop1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaIdiomatic_Loop1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_BuildString1e3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_AppendString1e3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_BuildString1e3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaIdiomatic_BuildString1e3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_NativeCalls1e5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_NativeCalls1e5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaIdiomatic_NativeCalls1e5)->Unit(benchmark::kMillisecond);

}  // namespace
