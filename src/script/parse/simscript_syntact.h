// The script language's recursive-descent parser: reads the lexer's tokens and
// builds named blocks of statement and expression nodes, the global
// variables of `variables` sections, macros and included files into one
// program. The first error ends the compilation.
#pragma once

#include "foundation/object/base_object.h"
#include "script/lex/simscript_lex.h"
#include "script/tree/script_stmt.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class CGlobalBlock;
class CScriptBlock;
class CScriptCustType;
class CScriptProgram;
class CScriptVariable;
class CSimscriptDefines;
class IScriptCore;

class CSimscriptSyntact : public CBaseObject {
public:
    // Limits of the parser: nesting of expressions and statements (one level more needs this
    // much stack left), and of included files. The nesting limit also bounds the stack one block
    // needs when it runs (kScriptStackReserve).
    static constexpr int kMaxNesting = 1000;
    static constexpr size_t kStackReserve = size_t(256) << 10;
    // A file may include itself; includes deeper than this, or more of them in one
    // compilation, end the compilation with an error instead of recursing without end.
    static constexpr int kMaxIncludeDepth = 16;
    static constexpr int kMaxIncludes = 64;
    static constexpr int kMaxArgs = 128;
    static constexpr int kMaxForStatements = 2048;

    explicit CSimscriptSyntact(IScriptCore* core) : m_core(core) {}

    // Compiles the file (directory, a backslash, the name) into the program and the global
    // block, includes from the include directory, and links the program → 1, or 0.
    int CompileFile(const char* file, const char* directory, const char* include_directory,
                    CScriptProgram* program, CGlobalBlock* globals);
    // Compiles a braced statement list (at most 4095 characters) under the source name
    // "tmp_cmd" into a block named name (line -1, no parameters) owned by the caller, or null.
    std::unique_ptr<CScriptBlock> CompileBlock(const char* text, const char* name);

private:
    using t_token = CSimscriptLex::t_token;

    // An expression as a parse function hands it back.
    struct t_parsed {
        CScriptExprPtr node;
        uint8_t type = 0;
        bool lvalue = false;
        int32_t line = 0;
    };

    int ParseSource(CSource* source, const char* name);
    int ParseFile();
    int ParseBlock(const t_token& name);
    int SkipSharedBlock(const char* name, int32_t line);
    int ParseInclude();
    int ParseDefine();
    int ParseVariables();
    int ParseDeclaration();
    int ParseParams(std::vector<std::unique_ptr<CScriptVariable>>& params);
    // A type name → the variable type code and, for a custom type, its registered prototype.
    int ParseType(int32_t* type, CScriptCustType** prototype);
    int ParseList(std::unique_ptr<CStmtList>& list);
    int ParseBody(CScriptStmtPtr& body);
    int ParseStatement(CScriptStmtPtr& out);
    int ParseSimple(CScriptStmtPtr& out, bool* plain, int32_t* line);
    int ParseSimpleList(std::vector<CScriptStmtPtr>& out, int32_t end_kind);
    int ParseFor(CScriptStmtPtr& out, int32_t line);
    int ParseOn(CScriptStmtPtr& out, int32_t line);
    int ParseExpr(t_parsed& out) { return ParseLevel(1, out); }
    int ParseLevel(int level, t_parsed& out);
    int ParseUnary(t_parsed& out);
    int ParsePrimary(t_parsed& out);
    int ParseArgs(std::vector<CScriptArgPtr>& args);

    // 1 when the next token is in the set (it stays unread); otherwise the expected-symbol report.
    int Expect(std::initializer_list<int32_t> kinds, int expand = 1);
    // Expect of one kind, then reads the token.
    int Take(int32_t kind, t_token* token = nullptr);
    int Next(t_token* token, int expand = 1) { return m_lex->GetToken(token, expand); }
    // Reads the next token and pushes it back → its kind, or -1 after a lexer error.
    int32_t PeekKind();
    // Reports "Syntax error: file ... : <what> on line %d" with the last token's line → 0.
    int FileError(const char* what);
    // Counts one more nesting level → 0 (reported) past the limit.
    int Enter();
    const char* SourceName() const { return m_lex->GetSourceName(); }

    IScriptCore* m_core;
    CSimscriptLex* m_lex = nullptr;
    CScriptProgram* m_program = nullptr;
    CGlobalBlock* m_globals = nullptr;
    CSimscriptDefines* m_defines = nullptr;
    std::string m_include_directory;
    int32_t m_link_count = 0;
    int m_depth = 0;
    int m_include_depth = 0;
    int m_include_count = 0;
};
