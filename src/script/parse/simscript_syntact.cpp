/*
 * Compiles script text into blocks of statement and expression nodes by recursive descent.
 * CompileFile reads a file with its includes, fills the program and the globals, and links at the
 * end; CompileBlock turns one command string into a block that belongs to no program. The parse
 * methods return 0 on failure, which each caller passes up at once. They share the current lexer,
 * the defines, a nesting depth and a per-block link count. Expect only checks the coming token and
 * puts it back, so Next or Take must follow to move on.
 */
#include "script/parse/simscript_syntact.h"

#include "foundation/io/source_mem.h"
#include "foundation/kernel/assert.h"
#include "foundation/memory/malloc_wrap.h"
#include "script/compile/global_block.h"
#include "script/compile/script_program.h"
#include "script/lex/simscript_defines.h"
#include "script/script_imports.h"
#include "script/server/script_server.h"
#include "script/types/script_cust_type.h"

#include <algorithm>
#include <cstdio>

namespace {

// Leaves one nesting level when it goes out of scope.
struct t_leave {
    // A reference to the parser's own counter, so each return path after a successful Enter gives
    // the level back.
    int& depth;
    ~t_leave() { --depth; }
};

// The path of a file in a folder: the folder, a backslash unless it ends with one, the name.
std::string JoinPath(const char* directory, const char* file)
{
    // "DATA" and "door.txt" give "DATA\door.txt", and so does "DATA\" with the same name. An empty
    // or null folder adds no backslash and gives the bare file name.
    std::string path = directory ? directory : "";
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + (file ? file : "");
}

// Operators of each binary level, lowest binding first.
bool IsLevelOperator(int level, int32_t kind)
{
    // A higher level binds tighter: in a + b * c, level 9 holds the plus and gets b * c finished
    // from level 10.
    switch (level) {
    case 1: return kind == STK_OR;
    case 2: return kind == STK_AND;
    case 3: return kind == STK_BIT_OR;
    case 4: return kind == STK_XOR;
    case 5: return kind == STK_BIT_AND;
    case 6: return kind == STK_EQ || kind == STK_NE;
    case 7: return kind == STK_LT || kind == STK_GT || kind == STK_LE || kind == STK_GE;
    case 8: return kind == STK_SHL || kind == STK_SHR;
    case 9: return kind == STK_PLUS || kind == STK_MINUS;
    default: return kind == STK_MUL || kind == STK_DIV || kind == STK_MOD;
    }
}
// Must equal the number of levels in IsLevelOperator, whose default case is the last one.
// ParseLevel goes on to ParseUnary at this level.
constexpr int kBinaryLevels = 10;

}  // namespace

// Checks the coming token without using it up: on a match it goes back to the lexer and the caller
// reads it again. On a mismatch the token is gone, and one error line is written for each kind
// that would have fitted.
int CSimscriptSyntact::Expect(std::initializer_list<int32_t> kinds, int expand)
{
    t_token token;
    if (!Next(&token, expand))
        return 0;
    if (std::find(kinds.begin(), kinds.end(), token.kind) != kinds.end()) {
        m_lex->UngetToken(&token);
        return 1;
    }
    Error("Syntax error: in file \"%s\" on line %d", SourceName(), m_lex->GetLastLine());
    for (int32_t kind : kinds)
        Error("Syntax error: in file \"%s\" : expected symbol: \"%s\"", SourceName(), ScriptTokenName(kind));
    return 0;
}

// Checks and then consumes one token. Callers that need its text or line pass a token to receive
// it; otherwise it is dropped.
int CSimscriptSyntact::Take(int32_t kind, t_token* token)
{
    t_token dropped;
    return Expect({kind}) && Next(token ? token : &dropped);
}

// Gives -1 when no token can be read, so callers test for a negative result before they compare
// kinds.
int32_t CSimscriptSyntact::PeekKind()
{
    t_token token;
    if (!Next(&token))
        return -1;
    m_lex->UngetToken(&token);
    return token.kind;
}

// Its result is 0, so a failing method can report and leave in one return statement.
int CSimscriptSyntact::FileError(const char* what)
{
    Error("Syntax error: file \"%s\" : %s on line %d", SourceName(), what, m_lex->GetLastLine());
    return 0;
}

// Guards the recursion by a level count and by the stack that is left. A failed call takes its own
// level back, so t_leave may be created only after success; creating it earlier would lower the
// depth twice.
int CSimscriptSyntact::Enter()
{
    // Compiling may start with little stack left (a command string run deep inside a script).
    if (++m_depth > kMaxNesting || ScriptStackLeft() < kStackReserve) {
        --m_depth;
        return FileError("nesting too deep");
    }
    return 1;
}

// Sets up the state that the file and its includes share, parses them all, and links only when the
// whole parse succeeded. Until then the program may hold some of the blocks, so a 0 result does
// not mean an empty program.
int CSimscriptSyntact::CompileFile(const char* file, const char* directory, const char* include_directory,
                                   CScriptProgram* program, CGlobalBlock* globals)
{
    const std::string path = JoinPath(directory, file);
    std::unique_ptr<CSource> source = m_core->OpenScriptSource(path.c_str());
    if (!source) {
        Error("Cannot open file: \"%s\"", path.c_str());
        return 0;
    }
    // The name is set before parsing because it also serves as the source name in messages and in
    // the block keys.
    program->SetName(path.c_str());
    m_program = program;
    m_globals = globals;
    m_include_directory = include_directory ? include_directory : "";
    m_depth = 0;
    m_include_depth = 0;
    m_include_count = 0;
    // One table for the file and its includes, so a define in an included file also holds for the
    // text after the include. It lives only for this call, hence the null pointer after the parse.
    CSimscriptDefines defines;
    m_defines = &defines;
    int ok = ParseSource(source.get(), program->GetName());
    m_defines = nullptr;
    return ok && program->Link();
}

// Called again for each include while the outer file is half read. The outer lexer is put back on
// success and failure alike, since the local one dies on return.
int CSimscriptSyntact::ParseSource(CSource* source, const char* name)
{
    CSimscriptLex lexer;
    lexer.Init(source, name, m_defines);
    CSimscriptLex* outer = m_lex;
    m_lex = &lexer;
    int ok = ParseFile();
    m_lex = outer;
    return ok;
}

// Compiles a command string, which must start with an opening brace; text after the matching
// closing brace is not read. It uses a fresh table of defines, so those of script files do not
// apply here. The block is neither registered nor added to a program: the caller owns it.
std::unique_ptr<CScriptBlock> CSimscriptSyntact::CompileBlock(const char* text, const char* name)
{
    CSourceMem source;
    if (!source.SetText(text ? text : "")) {
        Error("Syntax error: file \"%s\" : command longer than %d characters", "tmp_cmd", CSourceMem::kInlineSize - 1);
        return nullptr;
    }
    CSimscriptDefines defines;
    CSimscriptLex lexer;
    lexer.Init(&source, "tmp_cmd", &defines);
    CSimscriptLex* outer = m_lex;
    m_lex = &lexer;
    // Commands can be compiled by a running script, so counts left over from an earlier parse are
    // cleared.
    m_depth = 0;
    m_link_count = 0;
    std::unique_ptr<CStmtList> list;
    int ok = ParseList(list);
    m_lex = outer;
    if (!ok)
        return nullptr;
    // Line -1 stands in for a source line, the name doubles as the key, and a command has no
    // parameters.
    return std::make_unique<CScriptBlock>(-1, name, name, std::move(list), m_link_count,
                                          std::vector<std::unique_ptr<CScriptVariable>>{});
}

// Reads top-level items until the end of the source. Expect lets five kinds through and four have
// a case, so the default case is the end of the source and means success.
int CSimscriptSyntact::ParseFile()
{
    for (;;) {
        if (!Expect({STK_IDENTIFIER, STK_DEFINE, STK_INCLUDE, STK_VARIABLES, STK_EOF}))
            return 0;
        t_token token;
        Next(&token);
        switch (token.kind) {
        case STK_IDENTIFIER:
            if (!ParseBlock(token))
                return 0;
            break;
        case STK_DEFINE:
            if (!ParseDefine())
                return 0;
            break;
        case STK_INCLUDE:
            if (!ParseInclude())
                return 0;
            break;
        case STK_VARIABLES:
            if (!ParseVariables())
                return 0;
            break;
        default: return 1;
        }
    }
}

int CSimscriptSyntact::ParseDefine()
{
    t_token name;
    t_token value;
    // Read without expansion, so that a name that is already defined arrives as a name and not as
    // its value.
    if (!Expect({STK_IDENTIFIER}, 0) || !Next(&name, 0))
        return 0;
    // One value token: a number, a text, a name or a truth value.
    if (!Expect({STK_INTEGER, STK_FLOAT, STK_STRING, STK_IDENTIFIER, STK_TRUE, STK_FALSE}) || !Next(&value))
        return 0;
    m_defines->Define(name.text, &value);
    return 1;
}

// Parses the named file in place, into the same program and globals. The path starts from the
// include folder given to CompileFile, not from the folder of the including file.
int CSimscriptSyntact::ParseInclude()
{
    t_token name;
    if (!Take(STK_STRING, &name))
        return 0;
    // The depth limit stops a file that includes itself. The count is never lowered during a
    // compile, so it also bounds files that include many others side by side.
    if (m_include_depth >= kMaxIncludeDepth || m_include_count >= kMaxIncludes)
        return FileError("#include nested too deeply or too often");
    const std::string path = JoinPath(m_include_directory.c_str(), name.text);
    std::unique_ptr<CSource> source = m_core->OpenScriptSource(path.c_str());
    if (!source) {
        Error("Cannot open file: \"%s\"", path.c_str());
        return 0;
    }
    ++m_include_depth;
    ++m_include_count;
    // The path becomes the source name, so blocks of an included file get keys with that file's
    // path.
    int ok = ParseSource(source.get(), path.c_str());
    --m_include_depth;
    return ok;
}

// Adds one named block to the program, its name token being already read. A block whose key is
// registered is shared, and its text is skipped instead of parsed; otherwise it is parsed and
// registered for later programs.
int CSimscriptSyntact::ParseBlock(const t_token& name)
{
    // The key joins name, line and source with blanks, which no name contains: joined
    // directly, Door1 on line 5 and Door on line 15 would get the same key.
    char line_text[16];
    std::snprintf(line_text, sizeof(line_text), " %d ", name.line);
    const std::string key = std::string(name.text) + line_text + SourceName();
    CScriptBlockRegistry* registry = m_core->GetScriptServer()->GetBlockRegistry();
    if (CScriptBlockRegistry::t_record* shared = registry->Find(key.c_str())) {
        if (!SkipSharedBlock(name.text, name.line))
            return 0;
        // Counted only after the skip succeeded, so a failed compile does not leave a reference
        // for a block it never added.
        ++shared->ref_count;
        m_program->AddBlock(shared->block);
        return m_lex->SkipOptional(STK_SEMICOLON);
    }
    // Counts the block names that this block's statements refer to. It must restart here, or the
    // new block would be given the links of earlier ones too.
    m_link_count = 0;
    std::vector<std::unique_ptr<CScriptVariable>> params;
    std::unique_ptr<CStmtList> list;
    int32_t next = PeekKind();
    if (next < 0)
        return 0;
    if (next == STK_LPAREN && !ParseParams(params))
        return 0;
    if (!ParseList(list))
        return 0;
    // Built only after parameters and body parsed without error, so the registry never gets a
    // half-read block. Registry and program then hold the same pointer.
    auto* block = new CScriptBlock(name.line, name.text, key.c_str(), std::move(list), m_link_count, std::move(params));
    registry->Register(block);
    m_program->AddBlock(block);
    return m_lex->SkipOptional(STK_SEMICOLON);
}

// Passes over parameters and body by counting braces alone. For { if (a) { } } the depth runs 1,
// 2, 1, 0 and the skip ends at the last brace, leaving the lexer where a full parse would.
int CSimscriptSyntact::SkipSharedBlock(const char* name, int32_t line)
{
    int depth = 0;
    for (;;) {
        t_token token;
        if (!Next(&token, 0))
            return 0;
        if (token.kind == STK_EOF) {
            Error("Syntax error: file \"%s\" : Block \"%s\" redefinition on line %d", SourceName(), name, line);
            return 0;
        }
        if (token.kind == STK_LBRACE) {
            ++depth;
        } else if (token.kind == STK_RBRACE) {
            // A closing brace before the first opening one would take the depth below zero, and
            // the end of the block would be missed.
            if (depth == 0) {
                Error("Syntax error: file \"%s\" : unexpected '}' at line %d", SourceName(), m_lex->GetLastLine());
                return 0;
            }
            if (--depth == 0)
                return 1;
        }
    }
}

// A built-in type gives a null prototype. Another name must be a custom type known to the server,
// and its prototype stays the server's: callers clone it for each variable.
int CSimscriptSyntact::ParseType(int32_t* type, CScriptCustType** prototype)
{
    t_token token;
    if (!Expect({STK_BOOL, STK_FLOAT_KW, STK_INT, STK_HANDLE, STK_STRING_KW, STK_IDENTIFIER}) || !Next(&token))
        return 0;
    *prototype = nullptr;
    switch (token.kind) {
    case STK_BOOL: *type = SVT_BOOL; return 1;
    case STK_FLOAT_KW: *type = SVT_FLOAT; return 1;
    case STK_INT: *type = SVT_INT; return 1;
    case STK_HANDLE: *type = SVT_HANDLE; return 1;
    case STK_STRING_KW: *type = SVT_STRING; return 1;
    default: break;
    }
    *prototype = m_core->GetScriptServer()->FindCustType(token.text);
    if (!*prototype) {
        Error("Syntax error: file \"%s\" : undefined type %s", SourceName(), token.text);
        return 0;
    }
    *type = SVT_CUSTOM;
    return 1;
}

int CSimscriptSyntact::ParseParams(std::vector<std::unique_ptr<CScriptVariable>>& params)
{
    if (!Take(STK_LPAREN))
        return 0;
    for (;;) {
        int32_t next = PeekKind();
        if (next < 0)
            return 0;
        if (next == STK_RPAREN)
            return Take(STK_RPAREN);
        // Tested before the next parameter is read, so exactly kMaxParams are still accepted.
        if (int32_t(params.size()) >= CScriptBlock::kMaxParams)
            return FileError("too many parameters");
        int32_t type = 0;
        CScriptCustType* prototype = nullptr;
        t_token name;
        if (!ParseType(&type, &prototype) || !Take(STK_IDENTIFIER, &name))
            return 0;
        auto param = std::make_unique<CScriptVariable>(type, name.text);
        if (prototype)
            param->SetCustom(prototype->MakeClone());
        params.push_back(std::move(param));
        t_token token;
        if (!Next(&token))
            return 0;
        // The comma is optional: any other token goes back and the loop looks at it again. So (int
        // a int b) gives two parameters, and (int a,) gives one.
        if (token.kind != STK_COMMA)
            m_lex->UngetToken(&token);
    }
}

int CSimscriptSyntact::ParseVariables()
{
    // The section must have a name, but it is dropped: the variables of all sections go into the
    // same global block.
    if (!Take(STK_IDENTIFIER) || !Take(STK_LBRACE))
        return 0;
    for (;;) {
        if (!Expect({STK_BOOL, STK_FLOAT_KW, STK_INT, STK_HANDLE, STK_STRING_KW, STK_IDENTIFIER, STK_RBRACE}))
            return 0;
        if (PeekKind() == STK_RBRACE)
            break;
        if (!ParseDeclaration())
            return 0;
    }
    return Take(STK_RBRACE) && m_lex->SkipOptional(STK_SEMICOLON);
}

// Reads one global variable with an optional initial value. The variable is added to the globals
// at the very end, so after any error it is simply discarded, even if a value was already stored
// in it.
int CSimscriptSyntact::ParseDeclaration()
{
    int32_t type = 0;
    CScriptCustType* prototype = nullptr;
    t_token name;
    t_token token;
    if (!ParseType(&type, &prototype) || !Take(STK_IDENTIFIER, &name))
        return 0;
    auto variable = std::make_unique<CScriptVariable>(type, name.text);
    if (prototype)
        variable->SetCustom(prototype->MakeClone());
    if (!Expect({STK_SEMICOLON, STK_ASSIGN}) || !Next(&token))
        return 0;
    if (token.kind == STK_ASSIGN) {
        t_parsed init;
        if (!ParseExpr(init) || !Take(STK_SEMICOLON))
            return 0;
        // The initial value is computed now, without an object, block or parameters.
        t_script_run_ctx ctx;
        ctx.program = m_program;
        CNTuple::t_item value;
        if (!init.node->Evaluate(value, ctx))
            return 0;
        // The value's tag must suit the declared type. The one conversion is from int to float, so
        // float x = 3 stores 3.0, while int x = 3.0 is refused.
        bool fits = true;
        switch (type) {
        case SVT_STRING:
            fits = value.tag == CNTuple::TAG_STRING || value.tag == CNTuple::TAG_OWNED_STRING;
            if (fits)
                variable->SetString(value.value.s);
            break;
        case SVT_FLOAT:
            fits = value.tag == CNTuple::TAG_FLOAT || value.tag == CNTuple::TAG_INT;
            variable->m_value.f = value.tag == CNTuple::TAG_INT ? float(value.value.i) : value.value.f;
            break;
        case SVT_BOOL:
            fits = value.tag == CNTuple::TAG_BOOL;
            variable->m_value.i = value.value.i;
            break;
        case SVT_INT:
            fits = value.tag == CNTuple::TAG_INT;
            variable->m_value.i = value.value.i;
            break;
        case SVT_HANDLE:
            // A handle can start only from an integer, which is widened to pointer size.
            fits = value.tag == CNTuple::TAG_INT;
            variable->m_value.p = reinterpret_cast<void*>(intptr_t(value.value.i));
            break;
        default:
            break;  // a custom variable keeps its fresh value
        }
        if (!fits)
            return FileError("Type incompatibility");
    }
    m_globals->AddVariable(std::move(variable));
    return 1;
}

// Reads a braced list, which may be empty. The limit counts direct statements only: a nested body
// belongs to its one if or for statement.
int CSimscriptSyntact::ParseList(std::unique_ptr<CStmtList>& list)
{
    if (!Take(STK_LBRACE))
        return 0;
    list = std::make_unique<CStmtList>();
    int count = 0;
    for (;;) {
        int32_t next = PeekKind();
        if (next < 0)
            return 0;
        if (next == STK_RBRACE)
            return Take(STK_RBRACE);
        if (count >= CStmtList::kMaxStatements) {
            Error("MAX_CMD_LIST overflow");
            return 0;
        }
        CScriptStmtPtr statement;
        if (!ParseStatement(statement))
            return 0;
        list->Add(std::move(statement));
        ++count;
    }
}

// A body is a braced list or a single statement, and both end up as one statement node.
int CSimscriptSyntact::ParseBody(CScriptStmtPtr& body)
{
    int32_t next = PeekKind();
    if (next < 0)
        return 0;
    if (next != STK_LBRACE)
        return ParseStatement(body);
    std::unique_ptr<CStmtList> list;
    if (!ParseList(list))
        return 0;
    body = std::move(list);
    return 1;
}

// The first token picks the statement. One that starts no keyword statement goes back to the lexer
// and is read as an expression or assignment. Simple statements consume their semicolon here,
// while if and for end with their body.
int CSimscriptSyntact::ParseStatement(CScriptStmtPtr& out)
{
    if (!Enter())
        return 0;
    t_leave leave{m_depth};
    t_token token;
    if (!Next(&token))
        return 0;
    const int32_t line = token.line;
    switch (token.kind) {
    case STK_BREAK:
        out = std::make_unique<CStmtBreak>(line);
        return Take(STK_SEMICOLON);
    case STK_GOTO: {
        t_token target;
        if (!Take(STK_IDENTIFIER, &target))
            return 0;
        // The target is kept as text and only counted here, so a goto may name a block that comes
        // later in the source.
        ++m_link_count;
        out = std::make_unique<CStmtGoto>(line, target.text);
        return Take(STK_SEMICOLON);
    }
    case STK_RETURN: {
        t_parsed value;
        if (!ParseExpr(value))
            return 0;
        out = std::make_unique<CStmtReturn>(line, std::move(value.node));
        return Take(STK_SEMICOLON);
    }
    case STK_IF: {
        t_parsed condition;
        if (!Take(STK_LPAREN) || !ParseExpr(condition))
            return 0;
        // Only a float literal, bare or in parentheses, carries this type: if (1.5) is refused,
        // but names, calls and operators have an unknown type and pass.
        if (condition.type == SST_FLOAT)
            return FileError("Type incompatibility");
        CScriptStmtPtr then_part;
        CScriptStmtPtr else_part;
        if (!Take(STK_RPAREN) || !ParseBody(then_part))
            return 0;
        // An inner if looks for its else first, so in if (a) if (b) x = 1; else x = 2; the else
        // belongs to if (b).
        t_token next;
        if (!Next(&next))
            return 0;
        if (next.kind == STK_ELSE) {
            if (!ParseBody(else_part))
                return 0;
        } else {
            m_lex->UngetToken(&next);
        }
        out = std::make_unique<CStmtIf>(line, std::move(condition.node), std::move(then_part), std::move(else_part));
        return 1;
    }
    case STK_FOR: return ParseFor(out, line);
    case STK_ON: return ParseOn(out, line);
    default: break;
    }
    m_lex->UngetToken(&token);
    bool plain = false;
    int32_t expr_line = 0;
    if (!ParseSimple(out, &plain, &expr_line))
        return 0;
    if (!plain)
        return Take(STK_SEMICOLON);
    // Read directly instead of through Take, to give a clearer message: in Open() = 3; the call
    // cannot be assigned to, and the error names the l-value rather than a missing semicolon.
    t_token end;
    if (!Next(&end))
        return 0;
    if (end.kind != STK_SEMICOLON) {
        Error("Syntax error: file \"%s\" : Expected l-value on line %d", SourceName(), expr_line);
        return 0;
    }
    return 1;
}

// Reads an assignment or a bare expression, without its end mark, so that statements and the parts
// of a for can share it. The flag plain tells the caller that no assignment was read.
int CSimscriptSyntact::ParseSimple(CScriptStmtPtr& out, bool* plain, int32_t* line)
{
    t_parsed left;
    if (!ParseExpr(left))
        return 0;
    *line = left.line;
    if (!left.lvalue) {
        *plain = true;
        out = std::make_unique<CStmtExpr>(left.line, nullptr, std::move(left.node), STK_NONE);
        return 1;
    }
    *plain = false;
    t_token op;
    t_parsed right;
    // Something that can be assigned to must be assigned to: x; alone is an error, while x++;
    // passes because the increment is no longer an l-value.
    if (!Expect({STK_ADD_ASSIGN, STK_AND_ASSIGN, STK_ASSIGN, STK_DIV_ASSIGN, STK_SHL_ASSIGN, STK_MOD_ASSIGN,
                 STK_MUL_ASSIGN, STK_OR_ASSIGN, STK_SHR_ASSIGN, STK_SUB_ASSIGN, STK_XOR_ASSIGN}) ||
        !Next(&op) || !ParseExpr(right))
        return 0;
    out = std::make_unique<CStmtExpr>(left.line, std::move(left.node), std::move(right.node), op.kind);
    return 1;
}

// Reads the comma-separated first or last part of a for. The end token is left for the caller, and
// a part that starts with it is empty and valid.
int CSimscriptSyntact::ParseSimpleList(std::vector<CScriptStmtPtr>& out, int32_t end_kind)
{
    int32_t next = PeekKind();
    if (next < 0)
        return 0;
    if (next == end_kind)
        return 1;
    for (;;) {
        if (int32_t(out.size()) >= kMaxForStatements)
            return FileError("too many statements in for");
        CScriptStmtPtr statement;
        bool plain = false;
        int32_t line = 0;
        t_token token;
        if (!ParseSimple(statement, &plain, &line) || !Expect({STK_COMMA, end_kind}) || !Next(&token))
            return 0;
        out.push_back(std::move(statement));
        if (token.kind == end_kind) {
            m_lex->UngetToken(&token);
            return 1;
        }
    }
}

int CSimscriptSyntact::ParseFor(CScriptStmtPtr& out, int32_t line)
{
    std::vector<CScriptStmtPtr> initial;
    std::vector<CScriptStmtPtr> step;
    t_parsed condition;
    CScriptStmtPtr body;
    if (!Take(STK_LPAREN) || !ParseSimpleList(initial, STK_SEMICOLON) || !Take(STK_SEMICOLON))
        return 0;
    // The condition may be missing, as in for (;;), and the statement then gets a null condition
    // node.
    int32_t next = PeekKind();
    if (next < 0 || (next != STK_SEMICOLON && !ParseExpr(condition)))
        return 0;
    if (!Take(STK_SEMICOLON) || !ParseSimpleList(step, STK_RPAREN) || !Take(STK_RPAREN) || !ParseBody(body))
        return 0;
    out = std::make_unique<CStmtFor>(line, std::move(initial), std::move(condition.node), std::move(step),
                                     std::move(body));
    return 1;
}

// Reads on(Function(args), first, second); where the second block name may be left out. The
// condition is a call by its form, not a general expression.
int CSimscriptSyntact::ParseOn(CScriptStmtPtr& out, int32_t line)
{
    t_token function;
    std::vector<CScriptArgPtr> args;
    std::vector<CScriptArgPtr> blocks;
    if (!Take(STK_LPAREN) || !Take(STK_IDENTIFIER, &function) || !Take(STK_LPAREN) || !ParseArgs(args) ||
        !Take(STK_COMMA))
        return 0;
    for (;;) {
        t_token name;
        t_token token;
        if (!Take(STK_IDENTIFIER, &name))
            return 0;
        blocks.push_back(std::make_unique<CScriptArg>(name.line, name.text));
        // Block names count as links in the same way as goto targets, so one statement adds one or
        // two.
        ++m_link_count;
        // After two names the loop ends without looking further, and the check below accepts only
        // the closing parenthesis.
        if (blocks.size() == 2)
            break;
        if (!Expect({STK_COMMA, STK_RPAREN}) || !Next(&token))
            return 0;
        if (token.kind == STK_RPAREN) {
            m_lex->UngetToken(&token);
            break;
        }
    }
    if (!Take(STK_RPAREN) || !Take(STK_SEMICOLON))
        return 0;
    auto condition = std::make_unique<CExprCall>(function.line, function.text, std::move(args));
    out = std::make_unique<CStmtOn>(line, std::move(condition), std::move(blocks));
    return 1;
}

// Reads operators of one level, taking its left operand from the next tighter level. Each level
// uses a nesting step, so going from level 1 down to ParsePrimary takes twelve: ten levels, the
// unary and the primary. Each pair of parentheses adds that many again, which matters when
// kMaxNesting is changed.
int CSimscriptSyntact::ParseLevel(int level, t_parsed& out)
{
    if (!Enter())
        return 0;
    t_leave leave{m_depth};
    if (!(level == kBinaryLevels ? ParseUnary(out) : ParseLevel(level + 1, out)))
        return 0;
    t_token token;
    if (!Next(&token))
        return 0;
    if (!IsLevelOperator(level, token.kind)) {
        m_lex->UngetToken(&token);
        return 1;
    }
    // The right operand is parsed at the same level again: operators group to the right.
    t_parsed right;
    if (!ParseLevel(level, right))
        return 0;
    // For 10 - 4 - 3 the left node is 10 and the right one is already 4 - 3. The line stays that
    // of the left operand.
    out.node = CExprBinary::Make(out.line, token.kind, std::move(out.node), std::move(right.node));
    out.type = SST_UNKNOWN;
    out.lvalue = false;
    return 1;
}

// Prefix operators nest by recursion and apply last: -x++ negates the result of x++. A following
// ++ or -- is taken once, after the whole primary, so in a.b++ it covers the full path.
int CSimscriptSyntact::ParseUnary(t_parsed& out)
{
    if (!Enter())
        return 0;
    t_leave leave{m_depth};
    t_token token;
    if (!Next(&token))
        return 0;
    if (token.kind == STK_NOT || token.kind == STK_TILDE || token.kind == STK_MINUS) {
        t_parsed operand;
        if (!ParseUnary(operand))
            return 0;
        out.node = std::make_unique<CExprUnary>(token.line, std::move(operand.node), token.kind);
        out.type = SST_UNKNOWN;
        out.lvalue = false;
        out.line = token.line;
        return 1;
    }
    m_lex->UngetToken(&token);
    if (!ParsePrimary(out) || !Next(&token))
        return 0;
    if (token.kind == STK_INC || token.kind == STK_DEC) {
        out.node = std::make_unique<CExprUnary>(out.line, std::move(out.node), token.kind);
        out.type = SST_UNKNOWN;
        out.lvalue = false;
    } else {
        m_lex->UngetToken(&token);
    }
    return 1;
}

// Reads a literal, a parenthesized expression, a name or a call, and then any path after a dot.
// Besides the node it sets the type, the line and whether the result can be assigned to, which
// ParseSimple and the if statement rely on.
int CSimscriptSyntact::ParsePrimary(t_parsed& out)
{
    if (!Enter())
        return 0;
    t_leave leave{m_depth};
    t_token token;
    if (!Expect({STK_INTEGER, STK_FLOAT, STK_FALSE, STK_TRUE, STK_STRING, STK_LPAREN, STK_IDENTIFIER}) ||
        !Next(&token))
        return 0;
    out.line = token.line;
    out.lvalue = false;
    switch (token.kind) {
    case STK_INTEGER:
        out.node = std::make_unique<CExprLiteral>(token.line, SST_INT, token.value.i);
        out.type = SST_INT;
        break;
    case STK_FLOAT:
        out.node = std::make_unique<CExprLiteral>(token.line, token.value.f);
        out.type = SST_FLOAT;
        break;
    case STK_FALSE:
    case STK_TRUE:
        out.node = std::make_unique<CExprLiteral>(token.line, SST_BOOL, token.kind == STK_TRUE ? 1 : 0);
        out.type = SST_BOOL;
        break;
    case STK_STRING:
        out.node = std::make_unique<CExprLiteral>(token.line, token.text);
        out.type = SST_STRING;
        break;
    case STK_LPAREN: {
        t_parsed inner;
        if (!ParseExpr(inner) || !Take(STK_RPAREN))
            return 0;
        // Parentheses change neither the type nor the l-value mark, so (x) = 3 is still an
        // assignment.
        out.type = inner.type;
        out.lvalue = inner.lvalue;
        out.node = std::make_unique<CExprParen>(token.line, std::move(inner.node));
        break;
    }
    default: {
        // One more token tells a call from a name. ParseArgs expects the opening parenthesis to be
        // used up, so it goes back only for a name.
        t_token next;
        if (!Next(&next))
            return 0;
        if (next.kind == STK_LPAREN) {
            std::vector<CScriptArgPtr> args;
            if (!ParseArgs(args))
                return 0;
            out.node = std::make_unique<CExprCall>(token.line, token.text, std::move(args));
        } else {
            m_lex->UngetToken(&next);
            out.node = std::make_unique<CExprName>(token.line, token.text);
            out.lvalue = true;
        }
        out.type = SST_UNKNOWN;
        break;
    }
    }
    t_token dot;
    if (!Next(&dot))
        return 0;
    if (dot.kind != STK_DOT) {
        m_lex->UngetToken(&dot);
        return 1;
    }
    // The rest of the path is read by recursion, so a.b.c is a joined with the path b.c.
    t_parsed right;
    if (!ParsePrimary(right))
        return 0;
    out.node = std::make_unique<CExprPath>(out.line, std::move(out.node), std::move(right.node));
    out.type = SST_PATH;
    // The last part decides: a.b can be assigned to, a.Find() cannot.
    out.lvalue = right.lvalue;
    return 1;
}

// Reads arguments after the opening parenthesis and consumes the closing one. An empty list is
// valid.
int CSimscriptSyntact::ParseArgs(std::vector<CScriptArgPtr>& args)
{
    t_token token;
    if (!Next(&token))
        return 0;
    if (token.kind == STK_RPAREN)
        return 1;
    if (token.kind == STK_COMMA) {
        Error("Syntax error: in file \"%s\" on line %d", SourceName(), m_lex->GetLastLine());
        return 0;
    }
    m_lex->UngetToken(&token);
    for (;;) {
        if (int32_t(args.size()) >= kMaxArgs)
            return FileError("too many arguments");
        t_parsed arg;
        if (!ParseExpr(arg))
            return 0;
        args.push_back(std::make_unique<CScriptArg>(arg.line, std::move(arg.node)));
        if (!Next(&token))
            return 0;
        if (token.kind == STK_RPAREN)
            return 1;
        // Commas may be left out here as well, so f(a b) passes two arguments. After a comma,
        // however, an expression must follow: f(a,) fails.
        if (token.kind != STK_COMMA)
            m_lex->UngetToken(&token);
    }
}
