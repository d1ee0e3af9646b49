// CSuperSurfaceTilePage: hands out equally sized rectangular tiles of one
// large surface (a page of the shadow-map atlas) and takes them back. Init
// lays the surface out as a grid once (row-major, remainder strips unused);
// Alloc and Free then work on a free list in constant time, last in first
// out, so a fresh page hands its tiles out left to right, top to bottom.
// The atlas joins a page's position in its list with the tile index into its
// own handles.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

class CSuperSurfaceTilePage : public CBaseObject {
public:
    static constexpr int32_t kMaxTiles = 65536;

    CSuperSurfaceTilePage() = default;
    ~CSuperSurfaceTilePage() override = default;
    CSuperSurfaceTilePage(const CSuperSurfaceTilePage&) = delete;
    CSuperSurfaceTilePage& operator=(const CSuperSurfaceTilePage&) = delete;

    // Discards any earlier layout and every tile handed out, then lays out (width / tile_width)
    // x (height / tile_height) tiles → true; false, with the page left empty, when either is 0 or
    // the grid has more than kMaxTiles tiles (the atlas's handles keep 16 bits for the index).
    bool Init(int32_t width, int32_t height, int32_t tile_width, int32_t tile_height);
    // The index of a free tile and its texel position, or -1 (outputs untouched) when none is free.
    int32_t Alloc(int32_t* x, int32_t* y);
    // Puts a handed-out tile back at the head of the free list → 1; 0 with an error line (and no
    // change) for an index out of range or a tile that is already free.
    int Free(int32_t index);
    // The texel position of a tile, free or not (an index out of range is an internal error).
    void GetTilePos(int32_t index, int32_t* x, int32_t* y) const;
    int32_t GetUsedCount() const { return m_tile_count - m_free_count; }
    int32_t GetFreeCount() const { return m_free_count; }
    int32_t GetTileWidth() const { return m_tile_width; }
    int32_t GetTileHeight() const { return m_tile_height; }

private:
    struct t_tile {
        int32_t x, y;
        int32_t next;  // next free tile; -1 at the end of the list and for a tile handed out
        bool free;     // tells a handed-out tile from the last free one
    };

    std::vector<t_tile> m_tiles;
    int32_t m_free_head = -1;
    int32_t m_free_count = 0;
    int32_t m_tile_count = 0;
    int32_t m_tile_width = 0;
    int32_t m_tile_height = 0;
};
