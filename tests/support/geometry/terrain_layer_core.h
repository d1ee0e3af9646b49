// CTerrainLayerCore: what the terrain's material layers and the terrain
// shader need of the engine, without GL: a core whose core render object is
// the real one (it owns the shared blend map), with a recording device that
// has its servers and is the core's render device, and whose texture
// surfaces are memory surfaces that load any file name as a
// kLoadedSize-square image. Given a root folder, the core's file system
// stands over it.
#pragma once

#include "render/core/core_render.h"
#include "support/render/files_core.h"
#include "support/render/memory_surface.h"
#include "support/render/recording_rend_device.h"

#include <string>

// A memory surface whose Load succeeds for every name with a kLoadedSize-square image.
class CLoadingMemorySurface : public CMemoryTextureSurface {
public:
    static constexpr int kLoadedSize = 256;
    int Load(const char* path) override;
};

class CTerrainLayerCore : public CFilesCore {
public:
    // The core render object initialised and given a 64 x 64 recording device with its servers.
    explicit CTerrainLayerCore(const std::string& root = "");
    ~CTerrainLayerCore() override;

    CCoreRenderIface* GetCoreRender() override { return &m_render; }
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CBaseObject* CreateTextureSurface(CBaseObject* device) override;
    CRecordingRendDevice* GetDevice() const { return m_device; }

    CCoreRender m_render;

private:
    CRecordingRendDevice* m_device = nullptr;  // owned by m_render
};
