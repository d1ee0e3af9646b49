/*
 * Files integer values under the cells of a uniform grid and gathers those whose cells a box
 * overlaps. Init must lay the cells before values go in, and points become cell coordinates by a
 * clamped conversion, so even a point outside the box gets a border cell. A non-empty cell's word
 * names a list in the shared pool, while slab counts, kept in step by insertion and removal, let
 * box queries skip empty slabs. Freezing copies the lists into one array and turns the words into
 * offsets, so readers branch on the form. Query results are pool lists in both forms.
 */
#include "collide/grid/spatial_grid.h"

#include "foundation/kernel/assert.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr const char* kSource = "libs/pobject/geometry/spatialgrid/spatialgrid3d";

// Lines the grid's broken expectations report.
constexpr int kLineInsertCell = 81;
constexpr int kLineInsertCoords = 93;  // 93 x, 94 y, 95 z
constexpr int kLineRemoveCell = 113;
constexpr int kLineRemoveCoords = 129;  // 129 x, 130 y, 131 z
constexpr int kLineCollectCell = 151;
constexpr int kLineFirstInCell = 1342;
constexpr int kLineNextInCell = 1370;

// A grid of 1024 x 1024 x 1024 cells has exactly this many and is refused; smaller counts leave
// every cell index within int32_t.
constexpr int64_t kMaxCells = int64_t(1) << 30;

int CellOnAxis(float v, float lo, float hi, float inv_cell, int n)
{
    if (!(v > lo))  // at or below the minimum (and a NaN coordinate)
        return 0;
    if (v >= hi)
        return n - 1;
    const float t = (v - lo) * inv_cell;
    // Rounding 2t - 0.5 and halving gives the floor of t: t = 2.7 gives 4.9, then 5, then 2. At t
    // = 2 the tie 3.5 goes to the even 4, so a point on a boundary belongs to the upper cell. This
    // relies on the default rounding mode.
    const float c = std::nearbyint(2.0f * t - 0.5f);
    // Clamped before it becomes an integer: a box without bounds gives t = NaN (infinite extent
    // times an inverse cell size of 0), one of almost no extent t = infinity.
    if (!(c >= 0.0f))
        return 0;
    if (double(c) >= 2.0 * n)
        return n - 1;
    return std::min(int(c) >> 1, n - 1);
}

}  // namespace

int CSpatialGrid3D::Init(int nx, int ny, int nz, const Vec3& p, const Vec3& q)
{
    // Released before the counts are checked, so a refused call also loses the old contents.
    Release();
    if (nx < 1 || ny < 1 || nz < 1 || int64_t(nx) * ny * nz >= kMaxCells)
        return 0;
    m_nx = nx;
    m_ny = ny;
    m_nz = nz;
    m_nxz = nx * nz;
    m_cell_count = nx * ny * nz;
    m_cells.reset(new (std::nothrow) int32_t[size_t(m_cell_count)]);
    m_slabs.reset(new (std::nothrow) int32_t[size_t(nx + ny + nz)]);
    if (!m_cells || !m_slabs) {
        Release();
        return 0;
    }
    std::fill_n(m_cells.get(), m_cell_count, -1);
    std::fill_n(m_slabs.get(), nx + ny + nz, 0);
    OrderCorners(p, q, m_min, m_max);
    m_query_count = 0;
    const int counts[3] = {nx, ny, nz};
    for (int axis = 0; axis < 3; ++axis) {
        // Four cells over 0 to 10 give an inverse of 0.4 and a size of 2.5. An axis of zero extent
        // gives an infinite inverse, but CellOnAxis never reaches it, as no point lies strictly
        // between equal bounds.
        const float extent = Vec3Get(m_max, axis) - Vec3Get(m_min, axis);
        Vec3At(m_inv_cell, axis) = float(counts[axis]) / extent;
        Vec3At(m_cell_size, axis) = extent / float(counts[axis]);
    }
    return 1;
}

void CSpatialGrid3D::Release()
{
    m_cells.reset();
    m_packed.reset();
    m_slabs.reset();
    m_pool.Reset();
    // With the counts at zero CheckCell refuses every index, so later cell calls do not touch the
    // freed arrays.
    m_nx = m_ny = m_nz = m_nxz = m_cell_count = 0;
}

int CSpatialGrid3D::Freeze()
{
    if (IsFrozen())
        return 1;
    if (!m_cells)
        return 0;
    // The first pass only measures, one word for the count plus one per value, so a failed
    // allocation leaves the lists untouched.
    size_t words = 0;
    for (int cell = 0; cell < m_cell_count; ++cell) {
        const int head = m_cells[cell];
        if (head < 0)
            continue;
        ++words;
        for (int i = m_pool.Entry(head).next; i != head; i = m_pool.Entry(i).next)
            ++words;
    }
    std::unique_ptr<int32_t[]> packed(new (std::nothrow) int32_t[std::max<size_t>(words, 1)]);
    if (!packed)
        return 0;
    int32_t at = 0;
    for (int cell = 0; cell < m_cell_count; ++cell) {
        const int head = m_cells[cell];
        if (head < 0)
            continue;
        // The block's first word is kept for the count, known only after the copy. Values 7 then 9
        // inserted into the first filled cell pack as 2, 9, 7, and the next block starts at 3.
        const int32_t block = at++;
        for (int i = m_pool.Entry(head).next; i != head; i = m_pool.Entry(i).next)
            packed[size_t(at++)] = m_pool.Entry(i).value;
        packed[size_t(block)] = at - block - 1;
        m_pool.FreeList(head);
        m_cells[cell] = block;
    }
    // IsFrozen tests this pointer, so it is set only once every cell word is an offset. The slab
    // counts stay valid for QueryBox.
    m_packed = std::move(packed);
    return 1;
}

void CSpatialGrid3D::CellOfPoint(const Vec3& point, int out[3]) const
{
    out[0] = CellOnAxis(point.x, m_min.x, m_max.x, m_inv_cell.x, m_nx);
    out[1] = CellOnAxis(point.y, m_min.y, m_max.y, m_inv_cell.y, m_ny);
    out[2] = CellOnAxis(point.z, m_min.z, m_max.z, m_inv_cell.z, m_nz);
}

bool CSpatialGrid3D::CheckCell(int cell, int line) const
{
    if (cell >= 0 && cell < m_cell_count)
        return true;
    AssertFailed(kSource, line);
    return false;
}

bool CSpatialGrid3D::CheckCoords(int ix, int iy, int iz, int line) const
{
    const int coords[3] = {ix, iy, iz};
    const int counts[3] = {m_nx, m_ny, m_nz};
    for (int axis = 0; axis < 3; ++axis) {
        if (coords[axis] < 0 || coords[axis] >= counts[axis]) {
            AssertFailed(kSource, line + axis);
            return false;
        }
    }
    return true;
}

void CSpatialGrid3D::AddToSlabs(int ix, int iy, int iz, int delta)
{
    // The three axes share one array: with nx = 4 and ny = 3, iy = 2 is at 6 and iz = 1 at 8.
    m_slabs[size_t(ix)] += delta;
    m_slabs[size_t(m_nx + iy)] += delta;
    m_slabs[size_t(m_nx + m_ny + iz)] += delta;
}

// The cell must be CellIndex(ix, iy, iz), which is not checked here. A mismatch would count the
// value in the wrong slabs, and QueryBox could then skip its cell.
void CSpatialGrid3D::Insert(int cell, int value, int ix, int iy, int iz)
{
    if (IsFrozen())
        return;
    if (!CheckCell(cell, kLineInsertCell) || !CheckCoords(ix, iy, iz, kLineInsertCoords))
        return;
    if (m_cells[cell] < 0)
        m_cells[cell] = m_pool.NewHead();
    m_pool.InsertAfter(m_cells[cell], value);
    AddToSlabs(ix, iy, iz, 1);
}

int CSpatialGrid3D::Remove(int cell, int value, int ix, int iy, int iz)
{
    if (IsFrozen())
        return 0;
    const int head = CellWord(cell, kLineRemoveCell);
    if (head < 0)
        return 0;
    int found = -1;
    // Walking backwards from the head meets the oldest entry first, so of equal values the
    // earliest inserted goes.
    for (int i = m_pool.Entry(head).prev; i != head; i = m_pool.Entry(i).prev) {
        if (m_pool.Entry(i).value == value) {
            found = i;
            break;
        }
    }
    // Coordinates are checked before anything changes, so a bad one leaves both the list and the
    // slab counts as they were.
    if (found < 0 || !CheckCoords(ix, iy, iz, kLineRemoveCoords))
        return 0;
    m_pool.Free(found);
    // A list with only its head left is freed, because FirstInCell takes any non-negative word to
    // mean at least one value.
    if (m_pool.Entry(head).next == head) {
        m_pool.Free(head);
        m_cells[cell] = -1;
    }
    AddToSlabs(ix, iy, iz, -1);
    return 1;
}

int CSpatialGrid3D::CollectCell(int cell, int head)
{
    const int32_t word = CellWord(cell, kLineCollectCell);
    if (word < 0)
        return 1;
    if (IsFrozen()) {
        const int32_t count = m_packed[size_t(word)];
        for (int32_t i = 1; i <= count; ++i)
            m_pool.InsertAfter(head, m_packed[size_t(word + i)]);
        return 1;
    }
    // Each value goes in directly after the head, so the backward walk keeps the cell's own order:
    // 9, 7 stays 9, 7 along next. The frozen branch reads forwards and so yields 7, 9.
    for (int i = m_pool.Entry(word).prev; i != word; i = m_pool.Entry(i).prev)
        m_pool.InsertAfter(head, m_pool.Entry(i).value);
    return 1;
}

// The result holds candidates by cell; the values themselves are not tested against the box. A box
// wholly outside the grid still collects from border cells, since its corners are clamped.
int CSpatialGrid3D::QueryBox(const Vec3& p, const Vec3& q)
{
    Vec3 box_min, box_max;
    OrderCorners(p, q, box_min, box_max);
    int range[6];
    CellRangeOfBox(box_min, box_max, range);
    ++m_query_count;
    // Made before the check for cells, so the caller gets a list to free even from a grid without
    // any.
    const int head = m_pool.NewHead();
    if (!m_cells)
        return head;
    // The x slabs of the range that hold values, found once for every row.
    m_columns.clear();
    for (int ix = range[0]; ix <= range[3]; ++ix) {
        if (m_slabs[size_t(ix)])
            m_columns.push_back(ix);
    }
    for (int iy = range[1]; iy <= range[4] && !m_columns.empty(); ++iy) {
        if (!m_slabs[size_t(m_nx + iy)])
            continue;
        for (int iz = range[2]; iz <= range[5]; ++iz) {
            if (!m_slabs[size_t(m_nx + m_ny + iz)])
                continue;
            const int row = CellIndex(0, iy, iz);
            for (int ix : m_columns) {
                if (m_cells[size_t(row + ix)] >= 0)
                    CollectCell(row + ix, head);
            }
        }
    }
    return head;
}

void CSpatialGrid3D::FreeList(int head) { m_pool.FreeList(head); }

void CSpatialGrid3D::OrderCorners(const Vec3& p, const Vec3& q, Vec3& box_min, Vec3& box_max)
{
    box_min = Vec3(std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z));
    box_max = Vec3(std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z));
}

void CSpatialGrid3D::CellRangeOfBox(const Vec3& box_min, const Vec3& box_max, int range[6]) const
{
    CellOfPoint(box_min, range);
    CellOfPoint(box_max, range + 3);
}

void CSpatialGrid3D::CellRangeToBox(const int range[6], Vec3& box_min, Vec3& box_max) const
{
    for (int axis = 0; axis < 3; ++axis) {
        const float size = Vec3Get(m_cell_size, axis), origin = Vec3Get(m_min, axis);
        Vec3At(box_min, axis) = float(range[axis]) * size + origin;
        // The range is inclusive, hence the + 1: cells 1 to 2 of size 2.5 from origin 0 span 2.5
        // to 7.5.
        Vec3At(box_max, axis) = float(range[axis + 3] + 1) * size + origin;
    }
}

int CSpatialGrid3D::IsOutside(const Vec3& point) const
{
    for (int axis = 0; axis < 3; ++axis) {
        const float v = Vec3Get(point, axis);
        if (v <= Vec3Get(m_min, axis) || v >= Vec3Get(m_max, axis))
            return 1;
    }
    return 0;
}

// The cursor is a pool index in the dynamic form and an index into m_packed in the frozen one, so
// a walk cannot continue across Freeze. An empty cell leaves it unset.
int CSpatialGrid3D::FirstInCell(int cell, int32_t& cursor) const
{
    const int32_t word = CellWord(cell, kLineFirstInCell);
    if (word < 0)
        return -1;
    if (IsFrozen()) {
        cursor = word + 1;
        return m_packed[size_t(cursor)];
    }
    cursor = m_pool.Entry(word).next;
    return m_pool.Entry(cursor).value;
}

int CSpatialGrid3D::NextInCell(int cell, int32_t& cursor) const
{
    const int32_t word = CellWord(cell, kLineNextInCell);
    if (word < 0)
        return -1;
    if (IsFrozen()) {
        // The block's last value sits at word + count; stopping there leaves the cursor in place,
        // so another call answers -1 again.
        if (cursor + 1 > word + m_packed[size_t(word)])
            return -1;
        return m_packed[size_t(++cursor)];
    }
    const int32_t next = m_pool.Entry(cursor).next;
    if (next == word)
        return -1;
    cursor = next;
    return m_pool.Entry(cursor).value;
}

int CSpatialGrid3D::FirstCellInBox(const Vec3& box_min, const Vec3& box_max, t_cell_box_iter& iter) const
{
    iter = t_cell_box_iter{};
    if (m_cells)
        CellRangeOfBox(box_min, box_max, iter.range);
    else
        iter.range[5] = -1;
    // The corners are not put in order here, so swapped ones can give an empty range.
    if (iter.range[0] > iter.range[3] || iter.range[1] > iter.range[4] || iter.range[2] > iter.range[5]) {
        iter.iz = iter.range[5] + 1;  // NextCellInBox answers -1 too
        return -1;
    }
    iter.ix = iter.range[0];
    iter.iy = iter.range[1];
    iter.iz = iter.range[2];
    return CellIndex(iter.ix, iter.iy, iter.iz);
}

int CSpatialGrid3D::NextCellInBox(t_cell_box_iter& iter) const
{
    if (iter.iz > iter.range[5])
        return -1;
    // Coordinates carry over like an odometer, x into y into z. At the end iz stays past the
    // range, which keeps later calls at -1.
    if (++iter.ix > iter.range[3]) {
        iter.ix = iter.range[0];
        if (++iter.iy > iter.range[4]) {
            iter.iy = iter.range[1];
            if (++iter.iz > iter.range[5])
                return -1;
        }
    }
    return CellIndex(iter.ix, iter.iy, iter.iz);
}

int GridRayWithinBounds(const t_grid_ray_walk& walk, float t)
{
    for (int axis = 0; axis < 3; ++axis) {
        const float d = Vec3Get(walk.direction, axis);
        const float point = Vec3Get(walk.origin, axis) + t * d;
        const float boundary = Vec3Get(walk.boundary, axis);
        // An axis with almost no direction is ignored, as the ray hardly moves towards its
        // boundary. From x = 1 along +x with the boundary at 2.5, t = 1.5 still passes and t = 1.6
        // does not.
        if ((d > 0.00001f && point > boundary) || (d < -0.00001f && point < boundary))
            return 0;
    }
    return 1;
}
