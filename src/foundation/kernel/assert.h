// The assertion handler every module calls with its source name and line.
#pragma once

// Reports a broken expectation; exits with -1 unless a debugger is attached,
// in which case it breaks into the debugger and returns.
void AssertFailed(const char* source, int line);

#define CV_ASSERT(cond)                            \
    do {                                           \
        if (!(cond))                               \
            AssertFailed(__FILE__, __LINE__);      \
    } while (0)
