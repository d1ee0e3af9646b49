/*
 * Sends each finished message to the outputs the core allows at that moment. Routes reads the
 * switches anew for every message, so a changed variable takes effect with the next one. The 8-bit
 * and 16-bit functions differ in the encodings they pass on.
 */
#include "foundation/kernel/output_channels.h"

#include "foundation/kernel/debug_output.h"
#include "foundation/kernel/html_log.h"
#include "foundation/kernel/kernel.h"
#include "foundation/os/timer.h"
#include "foundation/strings/wide_text.h"

namespace {

// True when the core binds the variable and its value is 0.
bool VariableIsZero(IKernelCore* core, const char* path)
{
    int32_t value = 0;
    // A variable the core cannot read counts as not zero, so its channel stays closed: 0 opens it,
    // while 1 or an unbound name does not.
    return core->ReadIntVar(path, &value) && value == 0;
}

// What the core allows for one message.
struct t_routes {
    IKernelCore* core = nullptr;
    bool log = false;       // HTML log and kernel print
    bool debugger = false;  // debugger output
    IGameConsole* console = nullptr;
};

t_routes Routes()
{
    t_routes routes;
    routes.core = GetKernelCore();
    if (!routes.core) {
        routes.debugger = true;
        return routes;
    }
    routes.log = VariableIsZero(routes.core, "Debug\\disable logging");
    routes.debugger = routes.log;
    if (VariableIsZero(routes.core, "Debug\\disable game console logging"))
        routes.console = routes.core->GetGame();
    return routes;
}

void ToDebugger(const char* text)
{
    DebugOutput(text);
    DebugOutput("\n");
}

}  // namespace

void OutputMessage(uint32_t argb, const char* text)
{
    t_routes routes = Routes();
    if (routes.log) {
        // No null check is needed: log is set only when a core was found, and that core came from
        // g_kernel. The "%s" keeps percent signs in the text from acting as formats.
        g_kernel->print("%s", text);
        HtmlLog(3, argb, "%.3f sec : %s", GetTimeSec(), text);
    }
    if (routes.debugger)
        ToDebugger(text);
    if (routes.console)
        routes.console->ColoredPrintf(argb, "%s", text);
}

void OutputMessageW(uint32_t argb, const char16_t* text)
{
    t_routes routes = Routes();
    if (routes.log) {
        g_kernel->print_w(u"%s", text);
        HtmlLogErrorW(u"%s", text);
    }
    // The debugger gets UTF-8, the console windows-1252.
    if (routes.debugger)
        ToDebugger(WideToUtf8(text).c_str());
    if (routes.console)
        routes.console->ColoredPrintf(argb, "%s", WideToCp1252(text).c_str());
}
