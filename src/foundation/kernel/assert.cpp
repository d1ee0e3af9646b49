#include "foundation/kernel/assert.h"

#include "foundation/kernel/debug_output.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

void AssertFailed(const char* source, int line)
{
    char message[1024];
    std::snprintf(message, sizeof(message),
                  "ASSERTION failed: \"%s\" condition on line %d not satisifed", source, line);
    DebugPrintf("%s\n", message);
    if (!IsDebuggerAttached())
        std::exit(-1);
    std::raise(SIGTRAP);
}
