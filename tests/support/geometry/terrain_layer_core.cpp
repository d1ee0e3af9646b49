// The terrain layers' core: its core render object and device.
#include "support/geometry/terrain_layer_core.h"

int CLoadingMemorySurface::Load(const char*)
{
    return Create(kLoadedSize, kLoadedSize, PIXELFORMAT_A8R8G8B8, 0, 1);
}

CTerrainLayerCore::CTerrainLayerCore(const std::string& root) : CFilesCore(root), m_render(this)
{
    m_render.Init(this);
    m_device = new CRecordingRendDevice(this);
    m_device->Init(64, 64, 0, 0, nullptr, nullptr);
    m_render.SetRenderDevice(m_device);
}

CTerrainLayerCore::~CTerrainLayerCore()
{
    // The blend map and the device go while the core still stands.
    m_render.SetRenderDevice(nullptr);
    m_render.ReleaseBlendMapNow();
}

CBaseObject* CTerrainLayerCore::CreateTextureSurface(CBaseObject* device)
{
    auto* surface = new CLoadingMemorySurface;
    surface->m_device = device;
    return surface;
}
