// CPSysWorld: particle systems outside a game, for the emitter fuzz target and
// the particle benchmark: a files core over a data folder with its
// data-extension definitions (DATA\DDE) and their record service installed,
// a bare scene whose factories come from the scene link list ("PSYS2"), and
// the recording device with a render context over its particle stream
// (identity view and camera). The kernel must be started first. One world at
// a time (it installs the record service).
#pragma once

#include "geometry/particles/psys_render_ctx.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"

#include <cstdint>
#include <memory>
#include <string>

class CDDE_RecordService;
class CDDE_Server;
class CParticleSystem;
class CScene;

class CPSysWorld {
public:
    // Over the data folder (host path ending in a separator).
    explicit CPSysWorld(const std::string& data_root);
    ~CPSysWorld();
    CPSysWorld(const CPSysWorld&) = delete;
    CPSysWorld& operator=(const CPSysWorld&) = delete;

    // Whether the definitions loaded and the scene makes "PSYS2" systems.
    bool IsReady() const { return m_ready; }
    // A new "PSYS2" of the scene (the caller owns it), or null.
    CParticleSystem* NewSystem();
    // The record "emitter<index>" of the system, made with its defaults, and its size.
    static uint8_t* EmitterRecord(CParticleSystem* system, int index, int32_t* size);

    CRecordingRendDevice& Device() { return m_device; }
    PSysRenderCtx& Context() { return m_ctx; }

private:
    CFilesCore m_core;
    std::unique_ptr<CDDE_Server> m_dde;
    CBaseObject m_messages;
    std::unique_ptr<CDDE_RecordService> m_records;
    std::unique_ptr<CScene> m_scene;
    CRecordingRendDevice m_device;
    PSysRenderCtx m_ctx;
    bool m_ready = false;
};
