// What the render device's benchmarks share: a started kernel, a working
// folder of their own (removed with the scene) under a constructed
// core, and a headless device on that core that draws (draw_stand_in.h).
#pragma once

#include "draw_stand_in.h"
#include "foundation/fs_fixture.h"
#include "foundation/kernel/kernel.h"
#include "support/render/files_core.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

// A core on a fresh folder and a headless device of the size on it (null without OpenGL 3.3).
struct t_bench_device {
    fixture::TempDir folder;  // removed after the device and the core
    std::unique_ptr<CFilesCore> core;
    std::unique_ptr<CRendDeviceDX8> device;

    // The folder is filled by the caller before Start.
    t_bench_device()
    {
        static const bool started = (KernelStartup(), true);
        (void)started;
    }
    bool Start(int width, int height, int editor_mode)
    {
        core = std::make_unique<CFilesCore>(folder.Path());
        core->SetTexCache("", "TEXCACHE");
        core->SetEditorMode(editor_mode);
        device = std::make_unique<CDrawStandInDevice>(core.get());
        return device->Init(width, height, 0, DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8, nullptr, nullptr) == 1;
    }
    ~t_bench_device()
    {
        device.reset();
        core.reset();
    }
};
