/*
 * Serves vertex and index ranges by advancing a used count within fixed-size pages. An allocation
 * tries the page used last, then the first page with room, then a new page within the byte budget.
 * The returned address points into the page's locked memory, so allocations and releases work only
 * between BeginUpdate and EndUpdate. Both kinds of page share the templates TakeRange and
 * GiveBackTail, which keep free + used equal to capacity.
 */
#include "rbackend/pools/dgeom_pool.h"

#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"

#include <memory>

CRTTI CDGeomPoolImpl::ms_rtti("CDGeomPoolImpl", sizeof(CDGeomPoolImpl), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kSource = "dgeom_pool";
// Room set aside up front so that the page lists seldom reallocate; more pages than this still
// work.
constexpr size_t kReservedPages = 64;

// The common tail of both allocators: the range [used, used + count) of the page. A page that is
// not locked (outside BeginUpdate / EndUpdate) gives nothing: there is no address to write at.
template <class TPage>
uint8_t* TakeRange(TPage& page, int element_size, int count, int* first)
{
    if (!page.base)
        return nullptr;
    *first = page.used;
    // Both counters move together; callers have already checked that free covers count.
    page.used += count;
    page.free -= count;
    // The product is taken in 64 bits: with 32-byte vertices and 100 in use, the range starts 3200
    // bytes into the page.
    return page.base + int64_t(element_size) * *first;
}

// The common release: the page's most recent range gives back reserved - used elements.
template <class TPage>
int GiveBackTail(TPage& page, int element_size, const void* address, int reserved, int used)
{
    // Refuses an unlocked page and counts that would take used below zero or raise it.
    if (!page.base || reserved < used || used < 0 || reserved > page.used)
        return 0;
    // Only the last range ends at used. With 500 in use and 200 reserved, the address must be that
    // of element 300; using 50 of them then leaves used at 350 and adds 150 to free.
    if (address != page.base + int64_t(element_size) * (page.used - reserved))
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

// Existing pages keep their capacity; the new page sizes apply to pages made afterwards.
int CDGeomPoolImpl::Init(int vb_page, int ib_page, int max_vb_data, int max_ib_data)
{
    m_vb_page = vb_page;
    m_ib_page = ib_page;
    m_max_vb_data = max_vb_data;
    m_max_ib_data = max_ib_data;
    return 1;
}

// Ranges handed out earlier become invalid, since the next allocations start again at element 0 of
// the pages.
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
        // Takes off what NewVBPage added, using the page's own capacity because m_vb_page may have
        // changed since.
        m_vb_bytes -= int64_t(page.capacity) * page.vertex_size;
        delete page.buffer;
    }
    for (t_ib_page& page : m_ib_pages) {
        m_ib_bytes -= int64_t(page.capacity) * page.index_size;
        delete page.buffer;
    }
    m_vb_pages.clear();
    m_ib_pages.clear();
    // The remembered indices would otherwise point into the emptied lists.
    m_last_vb = m_last_ib = -1;
}

// First fit, not tightest fit: the lowest-numbered page of the format with enough room wins.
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
    // The whole page counts against the budget before it is made. With 24000 vertices of 32 bytes
    // a page takes 768000 bytes, so a budget of 4194304 admits five pages and refuses the sixth.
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
    // BeginUpdate has already passed over the list, so a page made during an update must be locked
    // here to have an address to write at.
    if (m_in_update) {
        void* base = nullptr;
        if (!buffer->Lock(&base, 0))
            AssertFailed(kSource, __LINE__);
        page.base = static_cast<uint8_t*>(base);
    }
    // Ownership moves from the unique_ptr to the page list, and FreeAll deletes the buffer. The
    // earlier failure returns leave the deletion to the unique_ptr.
    page.buffer = buffer.release();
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
    if (m_in_update) {
        void* base = nullptr;
        if (!buffer->Lock(&base, 0))
            AssertFailed(kSource, __LINE__);
        page.base = static_cast<uint8_t*>(base);
    }
    page.buffer = buffer.release();
    m_ib_pages.push_back(page);
    m_ib_bytes += int64_t(page.capacity) * page.index_size;
    return int(m_ib_pages.size()) - 1;
}

// A range lies within one page, which is why a count above the page size is refused outright.
void* CDGeomPoolImpl::AllocVertices(t_vb_record** handle, int* first, int* page, uint32_t format, int count)
{
    if (count > m_vb_page || count < 0)
        return nullptr;
    int index = m_last_vb;
    // The page used last is tried first, which saves the scan while successive requests share a
    // format and fit.
    if (index < 0 || m_vb_pages[size_t(index)].format != format || m_vb_pages[size_t(index)].free < count)
        index = FindBestVBPage(format, count);
    if (index < 0) {
        const int vertex_size = CRendDevice::GetBufferVertexSize(format);
        // A vertex size of 0 means the format gives no usable layout, and no page is made for it.
        if (!vertex_size || (index = NewVBPage(format, vertex_size)) < 0)
            return nullptr;
    }
    // The reference is taken only now because NewVBPage may have reallocated the list.
    t_vb_page& chosen = m_vb_pages[size_t(index)];
    *handle = chosen.handle;
    *page = m_last_vb = index;
    return TakeRange(chosen, chosen.vertex_size, count, first);
}

int CDGeomPoolImpl::ReleaseUnusedVertices(const void* address, int reserved, int used, int page)
{
    // The index comes from the caller, and FreeAll may have emptied the list since it was handed
    // out.
    if (page < 0 || size_t(page) >= m_vb_pages.size())
        return 0;
    t_vb_page& chosen = m_vb_pages[size_t(page)];
    return GiveBackTail(chosen, chosen.vertex_size, address, reserved, used);
}

// Index pages have no format to match, so room is the one condition for reusing a page.
void* CDGeomPoolImpl::AllocIndices(t_ib_record** handle, int* first, int* page, int count)
{
    if (count > m_ib_page || count < 0)
        return nullptr;
    int index = m_last_ib;
    if (index < 0 || m_ib_pages[size_t(index)].free < count)
        index = FindBestIBPage(count);
    if (index < 0 && (index = NewIBPage()) < 0)
        return nullptr;
    t_ib_page& chosen = m_ib_pages[size_t(index)];
    *handle = chosen.handle;
    *page = m_last_ib = index;
    return TakeRange(chosen, chosen.index_size, count, first);
}

int CDGeomPoolImpl::ReleaseUnusedIndices(const void* address, int reserved, int used, int page)
{
    if (page < 0 || size_t(page) >= m_ib_pages.size())
        return 0;
    t_ib_page& chosen = m_ib_pages[size_t(page)];
    return GiveBackTail(chosen, chosen.index_size, address, reserved, used);
}

int CDGeomPoolImpl::BeginUpdate()
{
    CV_PERF_MONITOR("CDGeomPoolImpl_BeginUpdate", nullptr);
    // Set before the locking, so a failure further down returns 0 with the flag still 1.
    m_in_update = 1;
    for (t_vb_page& page : m_vb_pages) {
        void* base = nullptr;
        if (!page.buffer->Lock(&base, 0))
            return 0;
        page.base = static_cast<uint8_t*>(base);
    }
    for (t_ib_page& page : m_ib_pages) {
        void* base = nullptr;
        if (!page.buffer->Lock(&base, 0))
            return 0;
        page.base = static_cast<uint8_t*>(base);
    }
    // Makes the first allocation of the update search from page 0 again instead of carrying on at
    // the last frame's page.
    m_last_vb = m_last_ib = -1;
    return 1;
}

int CDGeomPoolImpl::EndUpdate()
{
    CV_PERF_MONITOR("CDGeomPoolImpl_EndUpdate", nullptr);
    m_in_update = 0;
    for (t_vb_page& page : m_vb_pages) {
        // A null base marks a page that is not locked, so after a partly failed BeginUpdate only
        // the locked pages are unlocked.
        if (page.base && !page.buffer->Unlock())
            return 0;
        // From here on TakeRange and GiveBackTail refuse the page; unused tails must be released
        // before EndUpdate.
        page.base = nullptr;
    }
    for (t_ib_page& page : m_ib_pages) {
        if (page.base && !page.buffer->Unlock())
            return 0;
        page.base = nullptr;
    }
    return 1;
}
