// The compiler driver: owns one program and compiles a script file into it
// with a fresh parser; a failed compilation leaves no program, no global
// block and no block in the registry behind.
#pragma once

#include "script/compile/global_block.h"
#include "script/compile/script_program.h"

#include <memory>

class CSimscriptSyntact;
class IScriptCore;

class CSimscriptCompiler {
public:
    explicit CSimscriptCompiler(IScriptCore* core);
    ~CSimscriptCompiler();
    CSimscriptCompiler(const CSimscriptCompiler&) = delete;
    CSimscriptCompiler& operator=(const CSimscriptCompiler&) = delete;

    // Compiles directory\file (includes from include_directory) → 1 with the new global block
    // in *globals (owned by the caller), or 0 with *globals null and no program.
    int CompileFile(const char* file, const char* directory, const char* include_directory,
                    std::unique_ptr<CGlobalBlock>* globals);
    // The program's block of that exact name, or null (also without a program).
    CScriptBlock* FindBlock(const char* name) const;
    // Runs the block with this program in the run context → the block's result; 0 without a program.
    int Execute(CScriptBlock* block, CScriptBlock::t_run_ctx& ctx);
    // The program's source name, or null.
    const char* GetName() const;
    CScriptProgram* GetProgram() const { return m_program.get(); }
    // Exchanges programs (and parsers) with the other compiler: a reload puts the new program in
    // place while the old one lives on in the other until its users are rebound.
    void SwapProgram(CSimscriptCompiler& other);
    CSimscriptSyntact* GetParser() const { return m_parser.get(); }

private:
    IScriptCore* m_core;
    std::unique_ptr<CScriptProgram> m_program;
    std::unique_ptr<CSimscriptSyntact> m_parser;
};
