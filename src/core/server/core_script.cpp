// The core's own script: core.exec, its event handlers, and private script
// files run for the core (the block "Main" of autoexec.script).
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "script/compile/global_block.h"
#include "script/compile/simscript_compiler.h"
#include "script/tree/run_ctx.h"

void CEngineCore::SetCoreScript()
{
    const std::string candidates[] = {JoinRootPath(GetProfilePath(), "core.exec"),
                                      JoinRootPath(m_root_dir, "core.exec")};
    for (const std::string& path : candidates) {
        // A missing core.exec is no error: only an existing one is loaded.
        if (m_file_system->FileExists(path.c_str()) && SetScript(path.c_str(), nullptr, nullptr, 1))
            return;
    }
}

void CEngineCore::CallCoreScriptEvent(int32_t index)
{
    if (index >= 0 && index < CSE_COUNT)
        m_script_events[index].pcall(0, {});
}

int CEngineCore::RunScriptFile(const char* file, const char* block_name, const char* folder)
{
    if (!m_file_system || !m_file_system->FileExists(JoinRootPath(folder, file).c_str()))
        return 0;
    CSimscriptCompiler compiler(&m_script_link);
    std::unique_ptr<CGlobalBlock> globals;
    if (!compiler.CompileFile(file, folder, folder, &globals))
        return 0;
    CScriptBlock* block = compiler.FindBlock(block_name);
    if (!block)
        return 0;
    globals->BuildIndex();
    // Global variables of the run are the file's own; the core's come back afterwards.
    std::unique_ptr<CGlobalBlock> own = TakeGlobalBlock();
    SetGlobalBlock(std::move(globals));
    t_script_run_ctx ctx;
    ctx.object = this;
    ctx.block = block;
    const int result = compiler.Execute(block, ctx);
    SetGlobalBlock(std::move(own));
    return result;
}
