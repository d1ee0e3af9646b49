// The setting of the sound fuzz targets, made once per process: a started
// kernel whose console keeps the Error lines of the current input (each target
// clears them when its input ends), and the sound tests' core over memory
// files alone (nothing touches the disk).
#pragma once

#include "../../tests/support/memory_file_system.h"
#include "../core/quiet_kernel.h"
#include "../../tests/support/sound_core.h"
#include "foundation/foundation_imports.h"
#include "foundation/kernel/kernel.h"
#include "foundation/kernel/output_channels.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// Keeps the Error lines; drops the rest.
class CErrorConsole : public IGameConsole, public IKernelCore {
public:
    void ColoredPrintf(uint32_t argb, const char* format, ...) override
    {
        if (argb != kColourError)
            return;
        char text[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        m_errors.emplace_back(text);
    }
    int ReadIntVar(const char*, int32_t* value) override
    {
        *value = 0;
        return 1;
    }
    IGameConsole* GetGame() override { return this; }
    IDisplayDevice* GetDisplayDevice() override { return nullptr; }

    std::vector<std::string> m_errors;
};

struct t_fuzz_sound {
    CErrorConsole console;
    CSoundTestCore* core = nullptr;
};

// The setting, made on first use and kept to the end of the process.
inline t_fuzz_sound& FuzzSound()
{
    static t_fuzz_sound& setting = *[] {
        auto* made = new t_fuzz_sound;
        StartFuzzKernel(&made->console);
        made->core = new CSoundTestCore(nullptr);
        return made;
    }();
    return setting;
}
