// CSMapRectAllocator: equal cells of a shadow super-surface over an ordered
// list of pages (CSuperSurfaceTilePage, each a grid of the whole surface).
// A cell handle is (page index << 16) | cell index; -1 means none. Alloc
// takes the first free cell of the first page that has one. Main thread only.
#pragma once

#include "mesh/tiles/super_surface_tile_page.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSMapRectAllocator {
public:
    // Drops the pages and makes page_count pages of width x height in cells of cell_width x
    // cell_height → true; false, with no page left, when a page cannot be laid out (fewer than
    // one cell across or down). Zero pages is a valid allocator without cells.
    bool Init(int32_t width, int32_t height, int32_t page_count, int32_t cell_width, int32_t cell_height);
    // A free cell's handle and texel position, or -1 when every cell is taken.
    int32_t Alloc(int32_t* x, int32_t* y);
    // Gives the cell back; a handle that names no cell, or a cell that is free, is refused with
    // an error line by its page.
    void Free(int32_t handle);
    // The cell's position and size → true; false (outputs untouched) for a handle naming no cell.
    bool GetCell(int32_t handle, int32_t* x, int32_t* y, int32_t* w, int32_t* h) const;
    int32_t GetUsedCount() const;
    int32_t GetFreeCount() const;
    int32_t GetTotalCount() const { return GetUsedCount() + GetFreeCount(); }
    // Drops every page.
    void Clear();

private:
    // The page and cell of a handle, or null.
    CSuperSurfaceTilePage* PageOf(int32_t handle, int32_t* cell) const;

    std::vector<std::unique_ptr<CSuperSurfaceTilePage>> m_pages;
    int32_t m_cell_width = 0;
    int32_t m_cell_height = 0;
};
