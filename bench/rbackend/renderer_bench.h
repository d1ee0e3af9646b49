// What the renderer's benchmarks share: a temporary user and working folder
// holding the shipped effects (the kernel started while it exists), the files
// core that answers the device the benchmark gives it, and the effects'
// scripts read through the core's files.
#pragma once

#include "foundation/io/source_mem.h"
#include "foundation/kernel/kernel.h"
#include "render/rend_device.h"
#include "script/server/script_server.h"
#include "support/render/files_core.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// A user folder and a working folder with the shipped effects, removed when the program ends, and
// the started kernel.
struct t_environment {
    std::string path;
    t_environment()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        path = templ;
        setenv("XDG_DATA_HOME", path.c_str(), 1);
        std::filesystem::create_directories(path + "/DATA/HLSL10");
        std::filesystem::copy(std::filesystem::path(CORVANE_SOURCE_DIR) / "data/DATA/HLSL10", path + "/DATA/HLSL10");
        KernelStartup();
    }
    ~t_environment()
    {
        KernelShutdown();
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline t_environment& Environment()
{
    static t_environment environment;
    return environment;
}

// The files core that answers the device the benchmark gives it (the effects' scripts ask it).
class CBenchCore : public CFilesCore {
public:
    using CFilesCore::CFilesCore;
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CRendDevice* m_device = nullptr;
};

// The effects' scripts, read through the core's files.
class CBenchScripts : public IScriptCore {
public:
    explicit CBenchScripts(CEngineCore* core) : m_core(core), m_server(this) {}
    std::unique_ptr<CSource> OpenScriptSource(const char* path) override
    {
        int32_t size = 0;
        std::unique_ptr<uint8_t[]> bytes = m_core->LoadFile(path, &size);
        if (!bytes)
            return nullptr;
        auto source = std::make_unique<CSourceMem>();
        source->SetData(bytes.get(), size_t(size));
        return source;
    }
    CScriptServer* GetScriptServer() override { return &m_server; }
    CBaseObject* GetErrorOutput() override { return m_core; }

private:
    CEngineCore* m_core;
    CScriptServer m_server;
};

