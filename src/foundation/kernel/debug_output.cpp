/*
 * Writes debugger text to standard error, and looks for and traps into an attached debugger.
 */
#include "foundation/kernel/debug_output.h"

#include "foundation/strings/format_args.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void DebugOutput(const char* text)
{
    if (text)
        std::fputs(text, stderr);
}

void DebugPrintf(const char* format, ...)
{
    char buffer[2048];
    CV_FORMAT_ARGS(buffer, format);
    DebugOutput(buffer);
}

bool IsDebuggerAttached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    int tracer = 0;
    while (std::fgets(line, sizeof(line), status)) {
        // The prefix is 10 characters long and atoi skips the blank space after it, so "TracerPid:
        // 0" gives 0, meaning no debugger.
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::atoi(line + 10);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0;
}

void DebugBreakHere() { std::raise(SIGTRAP); }
