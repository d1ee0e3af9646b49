// What the scene's fuzz targets of helper records with device buffers share:
// a core over an empty data folder (removed once made) whose render device is
// the tests' recording one, with the record service over no data extensions
// and room for 16 scene objects; made once per process.
#pragma once

#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"

#include "core/attribute/attr_set.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "core/server/engine_core.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

// A core whose render device is the recording one.
class CFuzzDeviceCore : public CFilesCore {
public:
    explicit CFuzzDeviceCore(const std::string& root) : CFilesCore(root) {}
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CRenderDeviceIface* m_device = nullptr;
};

struct t_fuzz_device_world {
    t_fuzz_device_world()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "corvane-scene-helper-XXXXXX").string();
        const std::string folder = mkdtemp(templ.data()) ? templ : std::string(".");
        std::filesystem::create_directories(folder + "/DATA/DDE");
        core = new CFuzzDeviceCore(folder);
        device = new CRecordingRendDevice(core);
        if (!device->Init(64, 64, 0, 0, nullptr, nullptr))
            std::abort();
        core->m_device = device;
        server = new CDDE_Server(core->GetFileSystem());
        server->LoadDefinitions(kDDEDefinitionPattern);
        if (!server->Link())
            std::abort();
        *static_cast<int32_t*>(core->GetAttributes()->GetValueAddress("Memory\\Max scene objects")) = 16;
        service = new CDDE_RecordService(*server, *core);
        SetDDERecordService(service);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    CFuzzDeviceCore* core = nullptr;
    CRecordingRendDevice* device = nullptr;
    CDDE_Server* server = nullptr;
    CDDE_RecordService* service = nullptr;
};
