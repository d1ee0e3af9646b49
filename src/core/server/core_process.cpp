// RunProcess: a child process whose output goes to the log.
#include "core/server/engine_core.h"
#include "foundation/os/redir.h"

#include <string>
#include <vector>

namespace {

// Collects every chunk the child writes, as the pipe delivers it. The reader thread appends;
// the list is read only after the reader has ended.
class CCollectingRedir : public CRedir {
public:
    ~CCollectingRedir() override { Close(); }
    void OnOutput(const char* text) override { m_chunks.emplace_back(text); }
    void OnError(const char* text) override { m_chunks.emplace_back(text); }

    std::vector<std::string> m_chunks;
};

} // namespace

int CEngineCore::RunProcess(const char* command_line, uintptr_t)
{
    CCollectingRedir child;
    const int started = child.Open(command_line ? command_line : "");
    if (started)
        child.Wait();
    child.Close();
    for (const std::string& chunk : child.m_chunks)
        Log("%s", chunk.c_str());
    return started;
}
