// CSpatialGrid3D: a uniform grid of nx x ny x nz cells over an axis-aligned
// box. Each cell holds a list of int32 values (indices chosen by the grid's
// user) in one shared entry pool, and the grid counts the values in every slab
// of cells along each axis so that box queries skip empty rows without reading
// their cells. The grid stores no positions: the caller finds the cell of a
// point with CellOfPoint and passes the cell index with its coordinates.
//
// Lifecycle: constructed without cells; Init lays the grid (again) over a box
// and empties it. Freeze turns it into a packed read-only form (every cell's
// values in one int32 array); Insert then does nothing and Remove answers 0,
// until the next Init. Release frees the cells and ends every list of the pool.
//
// Values are non-negative: the cell walks answer -1 after the last one.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/util/hyper_list.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSpatialGrid3D {
public:
    using CPool = CHyperListT<int32_t>;

    // The walk of FirstCellInBox / NextCellInBox: the cell range and the current coordinates.
    struct t_cell_box_iter {
        int32_t range[6] = {};  // x0, y0, z0, x1, y1, z1, inclusive
        int32_t ix = 0, iy = 0, iz = 0;
    };

    CSpatialGrid3D() = default;
    CSpatialGrid3D(const CSpatialGrid3D&) = delete;
    CSpatialGrid3D& operator=(const CSpatialGrid3D&) = delete;

    // Lays an empty dynamic grid of nx x ny x nz cells over the box spanned by the corners p and q
    // (discarding every earlier value and list) → 1, or 0 when a count is below 1, the cells
    // reach 2^30 or an array cannot be allocated (the grid is then left without cells).
    int Init(int nx, int ny, int nz, const Vec3& p, const Vec3& q);
    // Frees the cells, the packed table and the slab counts and ends every list of the pool.
    void Release();
    // Packs every cell's values (in FirstInCell order) into one array → 1; 0 without cells or
    // when the array cannot be allocated (the grid stays dynamic). A frozen grid answers 1.
    int Freeze();
    int IsFrozen() const { return m_packed != nullptr; }

    // The cell coordinates (ix, iy, iz) of a point, always inside the grid: per axis 0 at or below
    // the box minimum, n - 1 at or above the maximum, otherwise floor((v - min) / cell size)
    // computed as (nearest integer, ties to even, of 2t - 0.5) >> 1.
    void CellOfPoint(const Vec3& point, int out[3]) const;
    // The index of the cell at (ix, iy, iz): ix + nx iz + nx nz iy.
    int CellIndex(int ix, int iy, int iz) const { return ix + m_nx * iz + m_nxz * iy; }

    // Adds the value to the cell at (ix, iy, iz) and counts it in its three slabs; a bad cell index or
    // coordinate is a broken expectation (AssertFailed). A frozen grid ignores the call.
    void Insert(int cell, int value, int ix, int iy, int iz);
    // Removes the first entry of the value from the cell → 1; 0 when it is not there or the grid is
    // frozen. A cell's last removal empties it (-1) and restores its slab counts.
    int Remove(int cell, int value, int ix, int iy, int iz);
    // Appends the cell's values to the list `head` of the pool (insertion order; frozen: packed
    // order) → 1.
    int CollectCell(int cell, int head);
    // A new list of the pool holding the values of every cell the box spanned by p and q overlaps,
    // once per cell that stores them (no duplicates removed); slabs without values are skipped.
    // Walk it with the pool and free it with FreeList.
    int QueryBox(const Vec3& p, const Vec3& q);
    // Frees a list of the pool made by QueryBox (its entries and its head).
    void FreeList(int head);

    // The box of two points: per axis the smaller and the larger coordinate.
    static void OrderCorners(const Vec3& p, const Vec3& q, Vec3& box_min, Vec3& box_max);
    // The cell range {x0, y0, z0, x1, y1, z1} of a box's two corners, each by CellOfPoint.
    void CellRangeOfBox(const Vec3& box_min, const Vec3& box_max, int range[6]) const;
    // The world box a cell range covers.
    void CellRangeToBox(const int range[6], Vec3& box_min, Vec3& box_max) const;
    // 1 when the point is not strictly inside the grid's box (a point on a face is outside).
    int IsOutside(const Vec3& point) const;

    // The first value of a cell → it, or -1 for an empty cell; `cursor` keeps the walk's place.
    // Dynamic form: newest value first (the entry after the list head); frozen form: packed order.
    int FirstInCell(int cell, int32_t& cursor) const;
    // The cell's next value after the cursor → it, or -1 after the last.
    int NextInCell(int cell, int32_t& cursor) const;
    // The first cell whose coordinates lie between those of box_min and box_max → its index, or -1
    // when the range is empty. The walk visits x fastest, then y, then z.
    int FirstCellInBox(const Vec3& box_min, const Vec3& box_max, t_cell_box_iter& iter) const;
    // The walk's next cell → its index, or -1 after the last.
    int NextCellInBox(t_cell_box_iter& iter) const;

    CPool& GetPool() { return m_pool; }
    // The cell's head word: -1 when empty; otherwise the pool index of its list head (dynamic) or
    // the offset of its packed block (frozen).
    int GetCellHead(int cell) const { return m_cells[cell]; }
    // Values stored in slab i of an axis (0 x, 1 y, 2 z).
    int GetSlabCount(int axis, int i) const { return m_slabs[SlabOffset(axis) + i]; }
    int GetCellCount() const { return m_cell_count; }
    // Cells along an axis (0 x, 1 y, 2 z).
    int GetAxisCells(int axis) const { return axis == 0 ? m_nx : axis == 1 ? m_ny : m_nz; }
    int GetQueryCount() const { return m_query_count; }
    const Vec3& GetBoxMin() const { return m_min; }
    const Vec3& GetBoxMax() const { return m_max; }
    const Vec3& GetCellSize() const { return m_cell_size; }

private:
    int SlabOffset(int axis) const { return axis == 0 ? 0 : axis == 1 ? m_nx : m_nx + m_ny; }
    // Asserts the cell index (line: the caller's reporting line) → whether it is valid.
    bool CheckCell(int cell, int line) const;
    // The head word of a cell whose index is asserted → it, or -1 for an empty cell or a bad index.
    int32_t CellWord(int cell, int line) const { return CheckCell(cell, line) ? m_cells[cell] : -1; }
    // Asserts the three coordinates (lines line, line + 1, line + 2) → whether they are valid.
    bool CheckCoords(int ix, int iy, int iz, int line) const;
    void AddToSlabs(int ix, int iy, int iz, int delta);

    CPool m_pool;
    std::unique_ptr<int32_t[]> m_cells;   // per cell: -1 empty, else list head (dynamic) or block offset (frozen)
    std::unique_ptr<int32_t[]> m_packed;  // frozen form: per non-empty cell its count, then its values
    int32_t m_nx = 0, m_ny = 0, m_nz = 0;
    int32_t m_nxz = 0;
    int32_t m_cell_count = 0;
    Vec3 m_min, m_max;
    Vec3 m_inv_cell;   // n / (max - min) per axis
    Vec3 m_cell_size;  // (max - min) / n per axis
    int32_t m_query_count = 0;
    std::unique_ptr<int32_t[]> m_slabs;  // x counts (nx), then y counts (ny), then z counts (nz)
    std::vector<int32_t> m_columns;      // QueryBox: the x slabs of its range that hold values
};

// The state of a ray walked through a grid, cell by cell.
struct t_grid_ray_walk {
    Vec3 origin;
    Vec3 direction;
    int32_t cell[3] = {};  // current cell coordinates
    Vec3 boundary;         // the next cell boundary on each axis
};

// 1 when origin + t direction has not passed the next boundary on any axis: per axis, a direction
// within +-0.00001 passes, a positive one while the point is <= the boundary, a negative one while
// it is >= the boundary.
int GridRayWithinBounds(const t_grid_ray_walk& walk, float t);
