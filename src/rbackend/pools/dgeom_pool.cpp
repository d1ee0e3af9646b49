#include "rbackend/pools/dgeom_pool.h"

#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"

#include <algorithm>
#include <memory>

CRTTI CDGeomPoolImpl::ms_rtti("CDGeomPoolImpl", sizeof(CDGeomPoolImpl), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kSource = "dgeom_pool";
constexpr size_t kReservedPages = 64;

int ElementSize(const CDGeomPoolImpl::t_vb_page& page)
{
    return page.vertex_size;
}

int ElementSize(const CDGeomPoolImpl::t_ib_page& page)
{
    return page.index_size;
}

// Locks the page for writing and keeps the address → true; false when the device refuses.
template <class TPage>
bool LockPage(TPage& page)
{
    void* base = nullptr;
    if (!page.buffer->Lock(&base, 0))
        return false;
    page.base = static_cast<uint8_t*>(base);
    return true;
}

// Locks every page (in order, stopping at the first refusal) / unlocks every locked page.
template <class TPage>
bool LockPages(std::vector<TPage>& pages)
{
    return std::all_of(pages.begin(), pages.end(), [](TPage& page) { return LockPage(page); });
}

template <class TPage>
bool UnlockPages(std::vector<TPage>& pages)
{
    for (TPage& page : pages) {
        if (page.base && !page.buffer->Unlock())
            return false;
        page.base = nullptr;
    }
    return true;
}

// Hands out the range [used, used + count) of the chosen page, which becomes the last-used one. A
// page that is not locked (outside BeginUpdate / EndUpdate) gives nothing: there is no address to
// write at.
template <class TPage, class TRecord>
void* TakeRange(std::vector<TPage>& pages, int index, int count, TRecord** handle, int* first, int* page,
                int* last_used)
{
    TPage& chosen = pages[size_t(index)];
    if (!chosen.base)
        return nullptr;
    *handle = chosen.handle;
    *page = *last_used = index;
    *first = chosen.used;
    chosen.used += count;
    chosen.free -= count;
    return chosen.base + int64_t(ElementSize(chosen)) * *first;
}

// The page's most recent range gives back reserved - used elements → 1; anything else → 0.
template <class TPage>
int GiveBackTail(std::vector<TPage>& pages, int index, const void* address, int reserved, int used)
{
    if (index < 0 || size_t(index) >= pages.size())
        return 0;
    TPage& page = pages[size_t(index)];
    if (!page.base || reserved < used || used < 0 || reserved > page.used)
        return 0;
    if (address != page.base + int64_t(ElementSize(page)) * (page.used - reserved))
        return 0;
    page.used = page.used - reserved + used;
    page.free += reserved - used;
    return 1;
}

} // namespace

CDGeomPoolImpl::CDGeomPoolImpl(CRendDevice* device) : m_device(device)
{
    m_vb_pages.reserve(kReservedPages);
    m_ib_pages.reserve(kReservedPages);
}

CDGeomPoolImpl::~CDGeomPoolImpl()
{
    FreeAll();
}

int CDGeomPoolImpl::Init(int vb_page, int ib_page, int max_vb_data, int max_ib_data)
{
    m_vb_page = vb_page;
    m_ib_page = ib_page;
    m_max_vb_data = max_vb_data;
    m_max_ib_data = max_ib_data;
    return 1;
}

void CDGeomPoolImpl::Reset()
{
    for (t_vb_page& page : m_vb_pages) {
        page.free = page.capacity;
        page.used = 0;
    }
    for (t_ib_page& page : m_ib_pages) {
        page.free = page.capacity;
        page.used = 0;
    }
}

void CDGeomPoolImpl::FreeAll()
{
    for (t_vb_page& page : m_vb_pages) {
        m_vb_bytes -= int64_t(page.capacity) * page.vertex_size;
        delete page.buffer;
    }
    for (t_ib_page& page : m_ib_pages) {
        m_ib_bytes -= int64_t(page.capacity) * page.index_size;
        delete page.buffer;
    }
    m_vb_pages.clear();
    m_ib_pages.clear();
    m_last_vb = m_last_ib = -1;
}

int CDGeomPoolImpl::FindBestVBPage(uint32_t format, int count) const
{
    CV_PERF_MONITOR("FindBestVBPage", nullptr);
    for (size_t i = 0; i < m_vb_pages.size(); ++i)
        if (m_vb_pages[i].format == format && m_vb_pages[i].free >= count)
            return int(i);
    return -1;
}

int CDGeomPoolImpl::FindBestIBPage(int count) const
{
    CV_PERF_MONITOR("FindBestIBPage", nullptr);
    for (size_t i = 0; i < m_ib_pages.size(); ++i)
        if (m_ib_pages[i].free >= count)
            return int(i);
    return -1;
}

int CDGeomPoolImpl::NewVBPage(uint32_t format, int vertex_size)
{
    if (m_vb_bytes + int64_t(m_vb_page) * vertex_size > m_max_vb_data || !m_device->GetVBServer())
        return -1;
    std::unique_ptr<CVertexBuffer> buffer(m_device->GetVBServer()->CreateVertexBuffer());
    if (!buffer || !buffer->Create(m_vb_page, format, kVertexPageUsage))
        return -1;
    t_vb_page page;
    page.handle = buffer->GetRecord();
    page.format = format;
    page.vertex_size = vertex_size;
    page.capacity = page.free = m_vb_page;
    page.buffer = buffer.release();
    if (m_in_update && !LockPage(page))
        AssertFailed(kSource, __LINE__);
    m_vb_pages.push_back(page);
    m_vb_bytes += int64_t(page.capacity) * vertex_size;
    return int(m_vb_pages.size()) - 1;
}

int CDGeomPoolImpl::NewIBPage()
{
    if (m_ib_bytes + 2 * int64_t(m_ib_page) > m_max_ib_data || !m_device->GetIBServer())
        return -1;
    std::unique_ptr<CIndexBuffer> buffer(m_device->GetIBServer()->CreateIndexBuffer());
    if (!buffer || !buffer->Create(m_ib_page, kIndexPageFormat))
        return -1;
    t_ib_page page;
    page.handle = buffer->GetRecord();
    page.capacity = page.free = m_ib_page;
    page.buffer = buffer.release();
    if (m_in_update && !LockPage(page))
        AssertFailed(kSource, __LINE__);
    m_ib_pages.push_back(page);
    m_ib_bytes += int64_t(page.capacity) * page.index_size;
    return int(m_ib_pages.size()) - 1;
}

void* CDGeomPoolImpl::AllocVertices(t_vb_record** handle, int* first, int* page, uint32_t format, int count)
{
    if (count > m_vb_page || count < 0)
        return nullptr;
    int index = m_last_vb;
    if (index < 0 || m_vb_pages[size_t(index)].format != format || m_vb_pages[size_t(index)].free < count)
        index = FindBestVBPage(format, count);
    if (index < 0) {
        const int vertex_size = CRendDevice::GetBufferVertexSize(format);
        if (!vertex_size || (index = NewVBPage(format, vertex_size)) < 0)
            return nullptr;
    }
    return TakeRange(m_vb_pages, index, count, handle, first, page, &m_last_vb);
}

int CDGeomPoolImpl::ReleaseUnusedVertices(const void* address, int reserved, int used, int page)
{
    return GiveBackTail(m_vb_pages, page, address, reserved, used);
}

void* CDGeomPoolImpl::AllocIndices(t_ib_record** handle, int* first, int* page, int count)
{
    if (count > m_ib_page || count < 0)
        return nullptr;
    int index = m_last_ib;
    if (index < 0 || m_ib_pages[size_t(index)].free < count)
        index = FindBestIBPage(count);
    if (index < 0 && (index = NewIBPage()) < 0)
        return nullptr;
    return TakeRange(m_ib_pages, index, count, handle, first, page, &m_last_ib);
}

int CDGeomPoolImpl::ReleaseUnusedIndices(const void* address, int reserved, int used, int page)
{
    return GiveBackTail(m_ib_pages, page, address, reserved, used);
}

int CDGeomPoolImpl::BeginUpdate()
{
    CV_PERF_MONITOR("CDGeomPoolImpl_BeginUpdate", nullptr);
    m_in_update = 1;
    if (!LockPages(m_vb_pages) || !LockPages(m_ib_pages))
        return 0;
    m_last_vb = m_last_ib = -1;
    return 1;
}

int CDGeomPoolImpl::EndUpdate()
{
    CV_PERF_MONITOR("CDGeomPoolImpl_EndUpdate", nullptr);
    m_in_update = 0;
    return UnlockPages(m_vb_pages) && UnlockPages(m_ib_pages) ? 1 : 0;
}
