// Occlusion queries of the Direct3D 9 device. The records live in the
// device's list and survive a reset: their Direct3D queries are released when
// the device is lost and made again when it is restored (rend_dx8_targets.cpp).
#include "render/dx8/rend_device_dx8.h"

#include "platform/d3d9/d3d9.h"

#include <chrono>

t_occlusion_query* CRendDeviceDX8::CreateOcclusionQuery()
{
    IDirect3DQuery9* query = nullptr;
    if (!m_device)
        return nullptr;
    const HRESULT hr = m_device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query);
    if (FAILED(hr)) {
        ReportD3D(hr);
        return nullptr;
    }
    m_draw.queries.push_back({query});
    return &m_draw.queries.back();
}

int CRendDeviceDX8::DeleteOcclusionQuery(t_occlusion_query* query)
{
    for (auto it = m_draw.queries.begin(); it != m_draw.queries.end(); ++it) {
        if (&*it != query)
            continue;
        if (it->query)
            it->query->Release();
        m_draw.queries.erase(it);
        return 1;
    }
    return 1;
}

int CRendDeviceDX8::BeginOcclusionQuery(t_occlusion_query* query)
{
    if (!query || !query->query)
        return 0;
    const HRESULT hr = query->query->Issue(D3DISSUE_BEGIN);
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

int CRendDeviceDX8::EndOcclusionQuery(t_occlusion_query* query)
{
    if (!query || !query->query)
        return 0;
    const HRESULT hr = query->query->Issue(D3DISSUE_END);
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

int CRendDeviceDX8::GetOcclusionQueryResult(t_occlusion_query* query, uint32_t* pixels, int wait)
{
    *pixels = 0;
    if (!query || !query->query)
        return 0;
    DWORD count = 0;
    if (!wait) {
        if (query->query->GetData(&count, sizeof count, 0) != D3D_OK)
            return 0;
        *pixels = count;
        return 1;
    }
    // Bounded by real time (never the game's virtual clock): a result the driver never delivers
    // costs one wait limit, however fast or slow each poll is.
    using t_clock = std::chrono::steady_clock;
    const auto limit = std::chrono::duration<double, std::milli>(m_query_wait_ms);
    const t_clock::time_point give_up = t_clock::now() + std::chrono::duration_cast<t_clock::duration>(limit);
    HRESULT hr = query->query->GetData(&count, sizeof count, D3DGETDATA_FLUSH);
    while (hr != D3D_OK && hr != D3DERR_DEVICELOST && t_clock::now() < give_up)
        hr = query->query->GetData(&count, sizeof count, D3DGETDATA_FLUSH);
    if (hr != D3D_OK)
        return 0;
    *pixels = count;
    ++m_stats[STAT_QUERY_WAITS];
    return 1;
}
