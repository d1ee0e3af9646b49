/*
 * Keeps the free tiles as a linked list threaded through the tile array by index, so Alloc and
 * Free only relink its head. Tile positions are fixed by Init; until it succeeds the list is empty
 * and Alloc returns -1.
 */
#include "mesh/tiles/super_surface_tile_page.h"

#include "foundation/kernel/assert.h"

bool CSuperSurfaceTilePage::Init(int32_t width, int32_t height, int32_t tile_width, int32_t tile_height)
{
    m_tiles.clear();
    m_free_head = -1;
    m_free_count = m_tile_count = 0;
    m_tile_width = m_tile_height = 0;
    // Division rounds down: a width of 1000 with tiles of 256 gives 3 columns and leaves 232
    // texels unused.
    const int32_t columns = tile_width > 0 && width > 0 ? width / tile_width : 0;
    const int32_t rows = tile_height > 0 && height > 0 ? height / tile_height : 0;
    if (columns == 0 || rows == 0)
        return false;
    // Multiplied in 64 bits, as the product of two large counts could overflow 32.
    if (int64_t(columns) * rows > kMaxTiles) {
        Error("CSuperSurfaceTilePage::Init: %d x %d tiles are more than a page addresses (%d)", columns, rows,
              kMaxTiles);
        return false;
    }
    m_tiles.reserve(size_t(columns) * size_t(rows));
    for (int32_t row = 0; row < rows; ++row) {
        // The size is read before the push, so it is the new tile's own index and next points at
        // the following tile.
        for (int32_t column = 0; column < columns; ++column)
            m_tiles.push_back({column * tile_width, row * tile_height, int32_t(m_tiles.size()) + 1, true});
    }
    m_tiles.back().next = -1;
    m_tile_count = m_free_count = columns * rows;
    m_free_head = 0;
    m_tile_width = tile_width;
    m_tile_height = tile_height;
    return true;
}

int32_t CSuperSurfaceTilePage::Alloc(int32_t* x, int32_t* y)
{
    if (m_free_head < 0)
        return -1;
    const int32_t index = m_free_head;
    t_tile& tile = m_tiles[size_t(index)];
    *x = tile.x;
    *y = tile.y;
    m_free_head = tile.next;
    tile.next = -1;
    tile.free = false;
    --m_free_count;
    return index;
}

int CSuperSurfaceTilePage::Free(int32_t index)
{
    if (index < 0 || index >= m_tile_count) {
        Error("CSuperSurfaceTilePage::Free: tile %d is not on this page (%d tiles)", index, m_tile_count);
        return 0;
    }
    t_tile& tile = m_tiles[size_t(index)];
    // Linking a free tile in again would let two Alloc calls hand out the same tile.
    if (tile.free) {
        Error("CSuperSurfaceTilePage::Free: tile %d is already free", index);
        return 0;
    }
    // With the head at 5, freeing tile 2 makes the list 2, 5 and onward.
    tile.next = m_free_head;
    tile.free = true;
    m_free_head = index;
    ++m_free_count;
    return 1;
}

void CSuperSurfaceTilePage::GetTilePos(int32_t index, int32_t* x, int32_t* y) const
{
    CV_ASSERT(index >= 0 && index < m_tile_count);
    const t_tile& tile = m_tiles[size_t(index)];
    *x = tile.x;
    *y = tile.y;
}
