// A started kernel whose core silences every message: errors are the
// expected answer to fuzz input.
#pragma once

#include "foundation/foundation_imports.h"
#include "foundation/kernel/kernel.h"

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

// Starts the kernel with the quiet core once per process.
inline void StartQuietKernel()
{
    static CQuietKernelCore core;
    static bool started = [] {
        KernelStartup();
        SetKernelCore(&core);
        return true;
    }();
    (void)started;
}
