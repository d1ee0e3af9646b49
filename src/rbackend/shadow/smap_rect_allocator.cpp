/*
 * Hands out equal cells from an ordered list of tile pages and packs page and cell into one
 * integer handle. Alloc builds the handle, and PageOf splits it again for Free and GetCell. The
 * counts are summed over the pages at each call, so there is no second tally to keep in step.
 */
#include "rbackend/shadow/smap_rect_allocator.h"

bool CSMapRectAllocator::Init(int32_t width, int32_t height, int32_t page_count, int32_t cell_width,
                              int32_t cell_height)
{
    Clear();
    m_cell_width = cell_width;
    m_cell_height = cell_height;
    for (int32_t i = 0; i < page_count; ++i) {
        auto page = std::make_unique<CSuperSurfaceTilePage>();
        if (!page->Init(width, height, cell_width, cell_height)) {
            Clear();
            return false;
        }
        m_pages.push_back(std::move(page));
    }
    return true;
}

int32_t CSMapRectAllocator::Alloc(int32_t* x, int32_t* y)
{
    for (size_t p = 0; p < m_pages.size(); ++p) {
        const int32_t cell = m_pages[p]->Alloc(x, y);
        // Cell 5 of page 1 becomes 0x10005. The cell index must stay below 65536, or it would run
        // into the page bits.
        if (cell >= 0)
            return int32_t(p << 16) | cell;
    }
    return -1;
}

void CSMapRectAllocator::Free(int32_t handle)
{
    int32_t cell = 0;
    if (CSuperSurfaceTilePage* page = PageOf(handle, &cell))
        page->Free(cell);
}

bool CSMapRectAllocator::GetCell(int32_t handle, int32_t* x, int32_t* y, int32_t* w, int32_t* h) const
{
    int32_t cell = 0;
    CSuperSurfaceTilePage* page = PageOf(handle, &cell);
    // Used plus free is the page's cell count, so an index past the last cell is refused before
    // any output is written.
    if (!page || cell >= page->GetUsedCount() + page->GetFreeCount())
        return false;
    page->GetTilePos(cell, x, y);
    *w = m_cell_width;
    *h = m_cell_height;
    return true;
}

int32_t CSMapRectAllocator::GetUsedCount() const
{
    int32_t used = 0;
    for (const auto& page : m_pages)
        used += page->GetUsedCount();
    return used;
}

int32_t CSMapRectAllocator::GetFreeCount() const
{
    int32_t free = 0;
    for (const auto& page : m_pages)
        free += page->GetFreeCount();
    return free;
}

void CSMapRectAllocator::Clear()
{
    m_pages.clear();
}

CSuperSurfaceTilePage* CSMapRectAllocator::PageOf(int32_t handle, int32_t* cell) const
{
    // Catches the -1 of a failed Alloc before the shift.
    if (handle < 0)
        return nullptr;
    const size_t page = size_t(handle >> 16);
    *cell = handle & 0xFFFF;
    return page < m_pages.size() ? m_pages[page].get() : nullptr;
}
