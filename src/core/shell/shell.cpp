/*
 * Runs one formatted command line at a time: ExecuteCommand formats it into m_command, and its
 * first token decides whether it dumps a server, runs an alias with arguments, or goes as a
 * statement list to the core's script command interface. LoadAliases fills the alias table that
 * those lookups read. Info and RunAlias go on reading from m_lexer just after the first token, so
 * they depend on ExecuteCommand having set the source and taken that token.
 */
#include "core/shell/shell.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "script/expr/value_texts.h"
#include "script/server/script_cmd_interface.h"
#include "script/server/script_server.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The servers the "info" command dumps, by name (letter case ignored).
struct t_info_entry {
    const char* name;
    void (*dump)(CEngineCore& core);
};

// The render device's servers belong to the core render object: there while it has a device.
template <void (CRenderDeviceIface::*Dump)()>
void DumpRenderServer(CEngineCore& core)
{
    if (CRenderDeviceIface* device = core.GetRenderDevice())
        (device->*Dump)();
}

const t_info_entry kInfoEntries[] = {
    {"TEXTURES", DumpRenderServer<&CRenderDeviceIface::DumpTextures>},
    {"SHADERS", DumpRenderServer<&CRenderDeviceIface::DumpShaders>},
    {"MODELS", [](CEngineCore& core) { if (CAnimEngineIface* anim = core.GetAnimEngine()) anim->DumpModels(); }},
    {"VBSERVER", DumpRenderServer<&CRenderDeviceIface::DumpBuffers>},
    {"IBSERVER", DumpRenderServer<&CRenderDeviceIface::DumpBuffers>},
    {"SCRIPTS", [](CEngineCore& core) { if (CScriptServer* scripts = core.GetScriptServer()) scripts->Dump(); }},
    {"PHYSMGR", [](CEngineCore& core) { if (CPhysicsEngineIface* physics = core.GetPhysics()) physics->Dump(&core); }},
    {"MANIMS", [](CEngineCore& core) { if (CMAnimServerIface* manims = core.GetMAnimServer()) manims->Dump(); }},
    {"SOUNDS", [](CEngineCore& core) { if (CSoundSystemIface* sound = core.GetSoundSystem()) sound->Dump(); }},
};

// A command line as a statement list for the script command interface: as it is when it already
// opens with a brace, else enclosed in braces.
std::string StatementList(const char* line)
{
    const char* first = line + std::strspn(line, " \t\r\n");
    // Only the first character after blanks decides: "a; b" becomes "{a; b}", " {a}" stays as it
    // is, and an empty line becomes "{}".
    return *first == '{' ? std::string(line) : "{" + std::string(line) + "}";
}

// Takes a token's text over (clearing the token) → the text, "" for none.
std::string TakeText(CToken& token)
{
    std::string text = token.text ? token.text : "";
    token.Clear();
    return text;
}

} // namespace

bool CShell::t_less_no_case::operator()(const std::string& a, const std::string& b) const
{
    // Keys that differ only in letter case are one key, so "Foo" and "FOO" name the same alias.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

CShell::CShell(CEngineCore* core) : m_core(core) { m_command[0] = 0; }

CShell::~CShell() = default;

const char* CShell::FindAlias(const char* name) const
{
    // A null name is looked up as "". The pointer returned belongs to the map's entry and dies
    // when LoadAliases replaces that alias.
    auto found = m_aliases.find(name ? name : "");
    return found == m_aliases.end() ? nullptr : found->second.c_str();
}

int CShell::ExecuteCommand(const char* format, ...)
{
    if (!format)
        return 0;
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(m_command, sizeof(m_command), format, args);
    va_end(args);
    // vsnprintf returns the length the full text would need, so a result of kCommandSize or more
    // means the line was cut; a cut line is refused, not run in part.
    if (length < 0 || length >= kCommandSize || !m_source.SetText(m_command)) {
        Error("%s: unable to execute command (length limit exceed)", "CShell::ExecuteCommand");
        return 0;
    }
    m_lexer.SetSource(&m_source);
    CToken token = m_lexer.NextToken();
    switch (token.kind) {
    case TK_STRING:
    case TK_IDENTIFIER: {
        const char* alias = FindAlias(token.text);
        // The token is cleared only after the lookup has read its text; the alias found points
        // into the map, so it outlives the token.
        token.Clear();
        if (!alias)
            return RunScript(StatementList(m_command), nullptr, 0);
        // A copy: the alias may be replaced while it runs.
        return RunAlias(alias);
    }
    case SHELL_KW_INFO: return Info();
    case SHELL_KW_DUMP:
    case SHELL_KW_SET: return 0;
    // A line that opens with some other token, such as a brace, is looked up whole as an alias
    // name and otherwise run as it stands.
    default: token.Clear(); return RunLineOrAlias(m_command);
    }
}

int CShell::RunLineOrAlias(const char* line)
{
    const char* alias = FindAlias(line);
    return RunScript(alias ? std::string(alias) : StatementList(line), nullptr, 0);
}

int CShell::RunAlias(const std::string& text)
{
    CNTuple::t_item items[kMaxAliasArgs];
    char texts[kArgTextSize];
    int32_t count = 0;
    // Reads the values that follow the alias name. A failed parse or a lexical error returns 0
    // before the alias runs. Both buffers are locals, which last until RunScript returns.
    if (!ParseValueItems(&m_lexer, items, kMaxAliasArgs, texts, sizeof(texts), &count) ||
        m_lexer.HadLexicalError())
        return 0;
    return RunScript(text, items, count);
}

int CShell::RunScript(const std::string& text, CNTuple::t_item* items, int32_t count)
{
    CScriptCmdInterface* commands = m_core->GetScriptCmdInterface();
    if (!commands)
        return 0;
    // The 1 returned below means the text was handed over; it says nothing of how the script
    // fared.
    commands->Execute(text.c_str(), items, count);
    return 1;
}

int CShell::Info()
{
    CToken token = m_lexer.NextToken();
    if (token.kind != TK_IDENTIFIER) {
        token.Clear();
        Error("cmd \"info\" : bad command");
        return 0;
    }
    const std::string name = TakeText(token);
    for (const t_info_entry& entry : kInfoEntries) {
        if (!strcasecmp(entry.name, name.c_str())) {
            entry.dump(*m_core);
            return 1;
        }
    }
    // An unknown server name is only logged and still counts as handled, unlike a missing name,
    // which returns 0.
    m_core->LogF("error");
    return 1;
}

// Reads entries of the form name { pieces }. A syntax error returns 0, but the aliases stored
// before it stay.
int CShell::LoadAliases(const char* file)
{
    // Made before the stream, which gives the lexer back its old source when it goes.
    CTextLexer lexer(CTextLexer::EXTENDED);
    std::unique_ptr<CIStream> stream = file ? m_core->CreateIStreamText(file) : nullptr;
    if (!stream) {
        Error("Cannot open \"%s\"", file ? file : "");
        return 0;
    }
    stream->PushLexer(&lexer);
    auto syntax_error = [&] {
        Error("Syntax error in \"%s\" on line %d", stream->GetName(), stream->GetLine());
        return 0;
    };
    for (;;) {
        CToken token = stream->NextToken();
        // The end of the file is accepted only between entries, and a lexical error met on the way
        // still fails the load.
        if (token.kind == TK_EOF)
            return lexer.HadLexicalError() ? syntax_error() : 1;
        if (!token.HasText()) {
            token.Clear();
            return syntax_error();
        }
        const std::string name = TakeText(token);
        token = stream->NextToken();
        if (token.kind != TK_LBRACE) {
            token.Clear();
            return syntax_error();
        }
        std::string text = "{";
        bool too_long = false;
        for (token = stream->NextToken(); token.kind != TK_RBRACE; token = stream->NextToken()) {
            if (!token.HasText()) {
                token.Clear();
                return syntax_error();
            }
            const std::string piece = TakeText(token);
            // The rest of an overlong body is read and dropped, so that the next entry starts
            // after its closing brace.
            if (too_long)
                continue;
            // The opening brace is not counted: with "{ab" and the piece "cd", 3 - 1 + 2 = 4 is
            // compared with the limit. Pieces are joined with nothing between them, giving
            // "{abcd".
            if (text.size() - 1 + piece.size() > size_t(kMaxAliasText)) {
                Error("Command alias \"%s\" in \"%s\" too long", name.c_str(), stream->GetName());
                too_long = true;
                continue;
            }
            text += piece;
        }
        if (too_long)
            continue;
        // Replaced, not assigned, so that the alias takes the name as this file spells it.
        m_aliases.erase(name);
        m_aliases.emplace(name, text + "}");
    }
}
