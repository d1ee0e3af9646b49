// Speed of compiled expression trees and of the compiler: evaluating an
// operator tree (what every frame's scripts do many times) and compiling a
// script of a few blocks.
#include "support/script/memory_script_core.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_EvaluateOperatorTree(benchmark::State& state)
{
    CMemoryScriptCore core;
    CSimscriptSyntact parser(&core);
    auto block = parser.CompileBlock("{ return (1 + 2 * 3 - 4 / 2) * 2.5 < 100 && 7 % 3 == 1; }", "bench");
    auto* expr = static_cast<CStmtReturn*>(block->GetStatements()->GetStatements()[0].get())->GetValue();
    CScriptProgram program(&core);
    t_script_run_ctx ctx;
    ctx.program = &program;
    for (auto _ : state) {
        CNTuple::t_item out;
        expr->Evaluate(out, ctx);
        benchmark::DoNotOptimize(out.value.i);
    }
}
BENCHMARK(BM_EvaluateOperatorTree);

void BM_CompileScript(benchmark::State& state)
{
    CMemoryScriptCore core;
    core.m_text = "variables G { int count = 3; float speed = 2.5; string name = \"npc\"; }\n";
    for (int i = 0; i < 20; ++i)
        core.m_text += "Block" + std::to_string(i) +
                       "(int n) {\n  if (global.count > n) { x = n * 2 + 1; } else { goto Block0; }\n"
                       "  for (i = 0; i < 10; i++) { Fire(i, 1.5, \"x\"); }\n  return n;\n}\n";
    for (auto _ : state) {
        CSimscriptCompiler compiler(&core);
        std::unique_ptr<CGlobalBlock> globals;
        benchmark::DoNotOptimize(compiler.CompileFile("bench.script", "", "", &globals));
    }
}
BENCHMARK(BM_CompileScript);

}  // namespace
