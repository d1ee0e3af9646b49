// What the command-list targets share: a core whose shell only counts the
// lines it is given (no fuzzed line ever runs), and the command list of a
// fuzzed text (a line a command: its first word the name, the rest its
// parameters; 64 commands at most), and the check of what a run printed.
#pragma once

#include "core/server/engine_core.h"
#include "core/shell/shell.h"
#include "foundation/cmdlist/cmd_list.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CCountingShell : public CShell {
public:
    explicit CCountingShell(CEngineCore* core) : CShell(core) {}
    int ExecuteCommand(const char*, ...) override
    {
        ++m_lines;
        return 1;
    }
    int m_lines = 0;
};

// The core with the counting shell in place of its own (it has none).
class CCountingShellCore : public CEngineCore {
public:
    CCountingShellCore() : m_counting(this) { m_shell = &m_counting; }
    ~CCountingShellCore() override { m_shell = nullptr; }
    CCountingShell m_counting;
};

// A new list (owner, "seq") of the text's lines; the records are kept in records.
inline CCmdList* CmdListFromText(const std::string& text, const char* owner,
                                 std::vector<std::unique_ptr<t_cmd_record>>* records)
{
    auto* list = new CCmdList(owner, "seq");
    size_t at = 0;
    while (at < text.size() && records->size() < 64) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t space = line.find_first_of(" \t");
        auto record = std::make_unique<t_cmd_record>();
        const std::string name = line.substr(0, space);
        const std::string params = space == std::string::npos ? "" : line.substr(space + 1);
        record->name = name.c_str();
        record->params = params.c_str();
        list->AddCommand(record.get());
        records->push_back(std::move(record));
    }
    return list;
}

// Whether the line starts with one of the texts.
inline bool StartsWithAny(const std::string& line, std::initializer_list<const char*> starts)
{
    for (const char* start : starts)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// Aborts (a finding) on the first printed line (colour, text) that is not allowed; the line after
// an evaluator's report (the expression as it read it) is not checked. The lines are forgotten.
template <typename TAllowed>
void AbortOnUnexpectedLine(std::vector<std::pair<uint32_t, std::string>>& printed, TAllowed allowed)
{
    bool after_evaluator = false;
    for (const auto& [colour, line] : printed) {
        if (!after_evaluator && !allowed(line)) {
            std::fprintf(stderr, "unexpected line: %s\n", line.c_str());
            std::abort();
        }
        after_evaluator = line.rfind("EvaluateNExpr(): ", 0) == 0;
    }
    printed.clear();
}
