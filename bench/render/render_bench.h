// What the render device's benchmarks share: a started kernel, a working
// folder of their own (removed when the program ends) under a constructed
// core, and a headless device on that core that draws (draw_stand_in.h).
#pragma once

#include "draw_stand_in.h"
#include "foundation/kernel/kernel.h"
#include "support/render/files_core.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

struct t_bench_folder {
    std::string path;
    t_bench_folder()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        path = templ;
    }
    ~t_bench_folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& relative) const { return path + "/" + relative; }
    void Write(const std::string& relative, const void* data, size_t size) const
    {
        std::filesystem::create_directories(std::filesystem::path(*this / relative).parent_path());
        std::ofstream(*this / relative, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
    }
};

// A core on a fresh folder and a headless device of the size on it (null without OpenGL 3.3).
struct t_bench_device {
    t_bench_folder folder;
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
        core = std::make_unique<CFilesCore>(folder.path);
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
