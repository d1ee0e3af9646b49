/*
 * Drives one parser and one program through a compilation, then finds and runs the program's
 * blocks; compiling again destroys the previous program first, even when the new file then fails.
 */
#include "script/compile/simscript_compiler.h"

#include "foundation/kernel/assert.h"
#include "script/parse/simscript_syntact.h"

CSimscriptCompiler::CSimscriptCompiler(IScriptCore* core)
    : m_core(core), m_program(std::make_unique<CScriptProgram>(core)),
      m_parser(std::make_unique<CSimscriptSyntact>(core))
{
}

// Defined here, where CSimscriptSyntact is a complete type, because unique_ptr must see that type
// to delete the parser.
CSimscriptCompiler::~CSimscriptCompiler() = default;

int CSimscriptCompiler::CompileFile(const char* file, const char* directory, const char* include_directory,
                                    std::unique_ptr<CGlobalBlock>* globals)
{
    *globals = std::make_unique<CGlobalBlock>(m_core);
    m_program.reset();
    m_parser.reset();
    m_program = std::make_unique<CScriptProgram>(m_core);
    m_parser = std::make_unique<CSimscriptSyntact>(m_core);
    if (m_parser->CompileFile(file, directory, include_directory, m_program.get(), globals->get()))
        return 1;
    globals->reset();
    m_program.reset();
    m_parser.reset();
    return 0;
}

CScriptBlock* CSimscriptCompiler::FindBlock(const char* name) const
{
    return m_program ? m_program->FindBlock(name) : nullptr;
}

int CSimscriptCompiler::Execute(CScriptBlock* block, CScriptBlock::t_run_ctx& ctx)
{
    if (!block)
        AssertFailed("script/compile/simscript_compiler", __LINE__);
    if (!m_program)
        return 0;
    ctx.program = m_program.get();
    return block->Execute(ctx);
}

const char* CSimscriptCompiler::GetName() const
{
    return m_program ? m_program->GetName() : nullptr;
}

void CSimscriptCompiler::SwapProgram(CSimscriptCompiler& other)
{
    // Only ownership moves: both programs stay at their addresses, so pointers to them remain
    // valid, and each compiler keeps its own m_core.
    m_program.swap(other.m_program);
    m_parser.swap(other.m_parser);
}
