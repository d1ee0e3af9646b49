// What the scene's fuzz targets that read helper records onto a render
// device share: a core over an empty data folder (made under the temporary
// folder and removed again) whose render device is the tests' recording one,
// with the data-extension record service installed (no data extensions).
#pragma once

#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class CDeviceFuzzCore : public CFilesCore {
public:
    explicit CDeviceFuzzCore(const std::string& root) : CFilesCore(root) {}
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CRenderDeviceIface* m_device = nullptr;
};

// Made once per process (never deleted); the folder's name begins with the prefix.
struct t_device_fuzz_world {
    explicit t_device_fuzz_world(const char* prefix)
    {
        std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        const std::string folder = mkdtemp(templ.data()) ? templ : std::string(".");
        std::filesystem::create_directories(folder + "/DATA/DDE");
        core = new CDeviceFuzzCore(folder);
        device = new CRecordingRendDevice(core);
        if (!device->Init(64, 64, 0, 0, nullptr, nullptr))
            std::abort();
        core->m_device = device;
        server = new CDDE_Server(core->GetFileSystem());
        server->LoadDefinitions(kDDEDefinitionPattern);
        if (!server->Link())
            std::abort();
        service = new CDDE_RecordService(*server, *core);
        SetDDERecordService(service);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    CDeviceFuzzCore* core = nullptr;
    CRecordingRendDevice* device = nullptr;
    CDDE_Server* server = nullptr;
    CDDE_RecordService* service = nullptr;
};
