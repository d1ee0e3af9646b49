// Feeds arbitrary bytes to the command shell: first as an alias file, then
// line by line as command lines. Whatever the bytes, LoadAliases answers with
// aliases or an error naming the file and line, every alias it keeps is a
// braced text of at most 16383 characters inside its braces, and every
// command hands the recording script command interface a statement list with
// at most 32 argument items.
#include "core/core.h"
#include "core/shell/shell.h"
#include "fuzz_data_folder.h"
#include "quiet_kernel.h"
#include "foundation/platform_services.h"
#include "script/server/script_cmd_interface.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The folder of the alias file, made once per process and removed at exit.
const std::string& DataFolder() { return FuzzDataFolder("corvane-shell-fuzz"); }

// A broken expectation traps: the kernel's abort handler would end the process quietly, before
// the fuzzer could keep the input.
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Checks what the shell hands over instead of running it.
class CRecordingCommands : public CScriptCmdInterface {
public:
    CRecordingCommands() : CScriptCmdInterface(nullptr) {}
    int Execute(const char* text, CNTuple::t_item* params, int32_t count) override
    {
        Check(text && text[std::strspn(text, " \t\r\n")] == '{');
        Check(count >= 0 && count <= CShell::kMaxAliasArgs && (count == 0 || params));
        for (int32_t i = 0; i < count; ++i) {
            const CNTuple::t_item& item = params[i];
            Check(item.tag == CNTuple::TAG_INT || item.tag == CNTuple::TAG_FLOAT || item.tag == CNTuple::TAG_STRING);
            if (item.tag == CNTuple::TAG_STRING)
                Check(item.value.s && std::strlen(item.value.s) < CShell::kArgTextSize);
        }
        return 1;
    }
};

// A core that is never started: its streams come from the data folder on disk and its script
// command interface records.
class CFuzzCore : public CEngineCore {
public:
    CScriptCmdInterface* GetScriptCmdInterface() override { return &m_commands; }
    std::unique_ptr<CIStream> CreateIStream(const char* name, int binary, int) override
    {
        auto stream = std::make_unique<CIStream>();
        if (!stream->Open((DataFolder() + "/" + name).c_str(), nullptr, nullptr, binary, 0))
            return nullptr;
        return stream;
    }

    CRecordingCommands m_commands;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static CFuzzCore& core = *new CFuzzCore;
    static CShell& shell = *new CShell(&core);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WriteFuzzFile(DataFolder(), "aliases.def", data, size);

    shell.LoadAliases("aliases.def");
    // A quoted empty name is a name too: the empty command line runs that alias.
    for (const auto& [name, text] : shell.GetAliases()) {
        Check(text.size() >= 2 && text.size() <= size_t(CShell::kMaxAliasText) + 2);
        Check(text.front() == '{' && text.back() == '}');
    }
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        shell.ExecuteCommand("%s", bytes.substr(start, end - start).c_str());
        start = end + 1;
    }
    // The input's aliases go with it: an input that left more allocated than it found would be
    // run again under a leak check.
    shell.ClearAliases();
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
