// Feeds arbitrary bytes to the script compiler as the source "fuzz.script",
// which may #include the fixed second file "lib.script" (and itself). The
// compiler must answer with a program or a compile error: the parser bounds
// the depth and number of includes (a file may include itself) and the
// nesting of expressions and statements.
#include "../core/quiet_kernel.h"
#include "foundation/io/source_mem.h"
#include "script/script.h"
#include "script/script_imports.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class CFuzzScriptCore : public IScriptCore {
public:
    CFuzzScriptCore() : m_server(this) {}

    std::unique_ptr<CSource> OpenScriptSource(const char* path) override
    {
        const std::string* text = nullptr;
        if (m_main == path)
            text = &m_input;
        else if (std::string("lib.script") == path)
            text = &m_library;
        if (!text)
            return nullptr;
        auto source = std::make_unique<CSourceMem>();
        source->SetData(text->data(), text->size());
        return source;
    }
    CScriptServer* GetScriptServer() override { return &m_server; }
    CBaseObject* GetErrorOutput() override { return &m_output; }

    const std::string m_main = "fuzz.script";
    std::string m_input;
    std::string m_library =
        "#define LIB_LIMIT 4\n"
        "variables Lib { int count = 3; float speed = 2.5; vector dir; string name = \"lib\"; }\n"
        "LibHelper(int n, float f) { if (n < LIB_LIMIT) { return n + 1; } goto LibDone; }\n"
        "LibDone { for (i = 0; i < 3; i++) { x += i; } return 0; }\n";
    CScriptServer m_server;
    CBaseObject m_output;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static CFuzzScriptCore core;
    core.m_input.assign(reinterpret_cast<const char*>(data), size);
    CSimscriptCompiler compiler(&core);
    std::unique_ptr<CGlobalBlock> globals;
    compiler.CompileFile("fuzz.script", "", "", &globals);
    return 0;
}
