/*
 * Owns the record through which the rest of the kernel finds the core. KernelStartup must run
 * before SetKernelCore, which otherwise drops its pointer. The fatal functions need no record:
 * they format into a local buffer, show it and exit.
 */
#include "foundation/kernel/kernel.h"

#include "foundation/kernel/limits.h"
#include "foundation/object/base_object.h"
#include "foundation/platform_services.h"
#include "foundation/strings/format_args.h"
#include "foundation/strings/shared_str.h"
#include "foundation/strings/wide_text.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

t_kernel* g_kernel = nullptr;

namespace {

void KernelPrint(const char* format, ...)
{
    char buffer[kKernelPrintSize];
    CV_FORMAT_ARGS(buffer, format);
}

void KernelPrintW(const char16_t* format, ...)
{
    char16_t buffer[kKernelPrintSize];
    CV_FORMAT_ARGS(buffer, format);
}

void AbortHandler(int)
{
    KernelShutdown();
    // _Exit skips atexit functions and the destructors of statics, so KernelShutdown is the only
    // cleanup on this path.
    std::_Exit(3);
}

[[noreturn]] void ShowFatal(const char* text)
{
    GetPlatformServices().MessageBox(g_main_window, text, MESSAGE_BOX_INFO);
    std::exit(-1);
}

}  // namespace

void KernelStartup()
{
    // A repeated call keeps the existing record, along with the core already stored in it.
    if (g_kernel)
        return;
    g_kernel = new (std::nothrow) t_kernel{};
    if (!g_kernel)
        std::abort();
    g_kernel->abort_handler = AbortHandler;
    g_kernel->core = nullptr;
    g_kernel->print = KernelPrint;
    g_kernel->print_w = KernelPrintW;
    g_kernel->fatal = FatalError;
    g_kernel->fatal_w = FatalErrorW;
    g_kernel->print2 = KernelPrint;
    g_kernel->print_w2 = KernelPrintW;
    g_kernel->reserved = nullptr;
    // Installed last, when the record the handler will shut down is complete.
    std::signal(SIGABRT, g_kernel->abort_handler);
}

void KernelShutdown()
{
    if (!g_kernel)
        return;
    // The dump comes before the delete because log output looks up the core through this record.
    if (SharedStrCount() > 0) {
        CBaseObject reporter;
        DumpSharedStrings(reporter);
    }
    // From here on an abort takes the system's default action and no longer enters AbortHandler.
    std::signal(SIGABRT, SIG_DFL);
    delete g_kernel;
    g_kernel = nullptr;
}

IKernelCore* GetKernelCore()
{
    return g_kernel ? g_kernel->core : nullptr;
}

void SetKernelCore(IKernelCore* core)
{
    if (g_kernel)
        g_kernel->core = core;
}

void FatalError(const char* format, ...)
{
    char buffer[kMessageSize];
    CV_FORMAT_ARGS(buffer, format);
    ShowFatal(buffer);
}

void FatalErrorW(const char16_t* format, ...)
{
    char16_t buffer[kMessageSize];
    CV_FORMAT_ARGS(buffer, format);
    ShowFatal(WideToUtf8(buffer).c_str());
}
