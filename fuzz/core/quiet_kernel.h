// A started kernel whose core silences every message: errors are the
// expected answer to fuzz input.
#pragma once

#include "foundation/foundation_imports.h"
#include "foundation/kernel/kernel.h"

#include <signal.h>

class CQuietKernelCore : public IKernelCore {
public:
    int ReadIntVar(const char*, int32_t* value) override
    {
        *value = 1;
        return 1;
    }
    IGameConsole* GetGame() override { return nullptr; }
    IDisplayDevice* GetDisplayDevice() override { return nullptr; }
};

// Starts the kernel with the core (kept by the caller). The kernel's abort handler, a quiet exit
// with status 3, gives way to libFuzzer's again: an abort in a fuzz target is a finding, which
// libFuzzer reports with its stack and keeps the input of.
inline void StartFuzzKernel(IKernelCore* core)
{
    struct sigaction fuzzer_abort;
    sigaction(SIGABRT, nullptr, &fuzzer_abort);
    KernelStartup();
    SetKernelCore(core);
    sigaction(SIGABRT, &fuzzer_abort, nullptr);
}

// Starts the kernel with the quiet core once per process.
inline void StartQuietKernel()
{
    static CQuietKernelCore core;
    static bool started = [] {
        StartFuzzKernel(&core);
        return true;
    }();
    (void)started;
}
