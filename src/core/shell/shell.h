// CShell: the command shell. It turns one line of text (typed at the console,
// sent by the editor or passed by engine code through the core's
// ExecuteCommand) into an action: a command alias (a script fragment loaded
// from an alias file, run with the line's remaining words as arguments), the
// built-in "info" dump of a resource server, or by default a script
// statement run for the core. Scripts run through the core's script command
// interface; without one a command does nothing and answers 0.
//
// The core makes the one shell at start-up and deletes it at shutdown.
#pragma once

#include "core/dde/dde_lexer.h"
#include "foundation/io/source_mem.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <map>
#include <string>

class CEngineCore;

class CShell : public CBaseObject {
public:
    // Most bytes of a command line, terminator included.
    static constexpr int kCommandSize = 1024;
    // Most characters of an alias body (without its braces).
    static constexpr int kMaxAliasText = 16383;
    // Most argument items of an alias call, and the bytes their texts share.
    static constexpr int kMaxAliasArgs = 32;
    static constexpr int kArgTextSize = 1024;

    // Alias texts by name (letter case ignored), each "{" body "}".
    struct t_less_no_case {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using t_aliases = std::map<std::string, std::string, t_less_no_case>;

    // The shell of the core, which gives it the script command interface, the streams and the
    // servers that "info" dumps.
    explicit CShell(CEngineCore* core);
    ~CShell() override;
    CShell(const CShell&) = delete;
    CShell& operator=(const CShell&) = delete;

    // Formats the line and acts on its first word → the action's result, or 0. A line that does
    // not fit in kCommandSize bytes is refused with "%s: unable to execute command (length limit
    // exceed)": a cut line would run another command than the caller built.
    virtual int ExecuteCommand(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Reads the aliases of the alias file (opened through the core's layered file system as a
    // text token stream) → 1 when read to its end; 0 when it cannot be opened ("Cannot open
    // \"%s\"") or on a syntax error ("Syntax error in \"%s\" on line %d"), keeping the aliases
    // read before. An alias of the same name is replaced; an alias longer than kMaxAliasText is
    // reported ("Command alias \"%s\" in \"%s\" too long"), dropped up to its closing brace and
    // reading goes on.
    virtual int LoadAliases(const char* file);
    // Deletes every alias.
    virtual void ClearAliases() { m_aliases.clear(); }

    // The rest of an "info" line: the server named by the next word logs its contents → 1 (an
    // unknown name logs "error" through the core; a missing component is skipped); 0 with
    // "cmd \"info\" : bad command" when the word is no identifier.
    int Info();

    // The alias text of that name (letter case ignored), or null.
    const char* FindAlias(const char* name) const;
    const t_aliases& GetAliases() const { return m_aliases; }

private:
    // Runs the braced text through the core's script command interface with the items → 1, or
    // 0 without an interface.
    int RunScript(const std::string& text, CNTuple::t_item* items, int32_t count);
    // Runs the line, or the alias of that whole name, without arguments → as RunScript.
    int RunLineOrAlias(const char* line);
    // Runs the alias with the rest of the line parsed into argument items → as RunScript; 0 when
    // the arguments do not parse.
    int RunAlias(const std::string& text);

    CEngineCore* m_core;
    char m_command[kCommandSize];
    CSourceMem m_source;
    CShellLexer m_lexer;
    t_aliases m_aliases;
};
