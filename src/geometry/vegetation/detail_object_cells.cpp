// The vegetation map's cells: the table, where an item of a cell stands, and
// the editing of items near a point (the nearest position by the fast
// distance, neighbour cells made for the search and deleted when they stay
// empty).
#include "geometry/vegetation/detail_object_map.h"

#include "foundation/math/fast_inv_sqrt.h"

#include <algorithm>
#include <cmath>

namespace {

// Stores vegetation items in a square table of cells centred on the origin, each cell holding 4 x
// 4 groups of 4 x 4 positions. Positions are not stored but computed from the cell's corner, the
// group and position numbers and two jitter starts, so an item is just a bit in a mask and a
// 16-bit word. Adding and removing both turn a point into a cell, search that cell and its eight
// neighbours through FindNearest, then edit the masks. The table owns the cells, and a pointer to
// one is valid only until DeleteCell.
constexpr float kHalfSide = 0.5f * float(CDetailObjectMap::kCellsPerSide);
// An item word holds the slot in bits 0 to 4, the flag in bit 5 and the height code in bits 6 to
// 15. Slot 3 with the flag and height code 512 gives 3 + 32 + 32768 = 32803.
constexpr uint16_t kSlotBits = 0x1F;
constexpr uint16_t kFlagBit = 0x20;
constexpr int kHeightShift = 6;

// The x and z distance from the fast inverse square root, as the placement has always measured it
// (never exactly 0).
float FlatDistance(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return 1.0f / FastInvSqrt(dx * dx + dz * dz);
}

}  // namespace

// Turns a height into one of 1024 steps of the model's range. With a range of 10 to 20, 15 gives
// 512, and 20 gives 1024, which is clamped to 1023. An empty or NaN range gives 0, which also
// avoids the division by zero.
uint16_t CDetailObjectMap::HeightCode(float y, float lowest, float highest)
{
    const float range = highest - lowest;
    if (!(range > 0.0f))
        return 0;
    // The top of the range would give 1024, which 10 bits cannot hold (it read back as the bottom).
    const float code = std::floor((y - lowest) / range * 1024.0f);
    return uint16_t(std::clamp(code, 0.0f, 1023.0f));
}

// Null means either outside the table or no cell made there, so callers can walk over the table's
// edge without testing the indices themselves.
const CDetailObjectMap::t_cell* CDetailObjectMap::GetCell(int column, int row) const
{
    if (column < 0 || column >= kCellsPerSide || row < 0 || row >= kCellsPerSide)
        return nullptr;
    return m_cells[size_t(column + row * kCellsPerSide)].get();
}

CDetailObjectMap::t_cell* CDetailObjectMap::CellAt(int column, int row)
{
    return const_cast<t_cell*>(static_cast<const CDetailObjectMap*>(this)->GetCell(column, row));
}

// Shifts the coordinate by half the table's width, so that coordinate 0 falls at index kHalfSide.
// A coordinate off the table gives -1, and so does NaN, because both comparisons fail.
int CDetailObjectMap::CellIndexOf(float coordinate) const
{
    const float index = (coordinate + kHalfSide * m_cell_size) / m_cell_size;
    // Truncated toward zero, so a point just outside the first cell still counts as in it.
    return index > -1.0f && index < float(kCellsPerSide) ? int(index) : -1;
}

// The indices must be in range and the place empty: an existing cell would be replaced and still
// counted a second time.
CDetailObjectMap::t_cell* CDetailObjectMap::CreateCell(int column, int row)
{
    auto cell = std::make_unique<t_cell>();
    const float s = m_cell_size;
    cell->column = column;
    cell->row = row;
    // The height bounds start at 0 and are widened as items are added.
    cell->min = Vec3((float(column) - kHalfSide) * s, 0.0f, (float(row) - kHalfSide) * s);
    cell->max = Vec3(cell->min.x + s, 0.0f, cell->min.z + s);
    // The jitter starts depend only on column and row, so a cell that is deleted and made again
    // puts its items at the same places. Column 2, row 3 reads entries 6 * 11 + 312 = 378 and 6 *
    // 23 - 27 = 111. With a product of 0 the second sum wraps below zero and the mask brings it to
    // 997.
    cell->jitter_x = int32_t(GetJitter(int((uint32_t(column * row * 11 + 312)) & (kJitterSize - 1))) * 1023.0f);
    cell->jitter_z = int32_t(GetJitter(int((uint32_t(column * row * 23) - 27u) & (kJitterSize - 1))) * 1023.0f);
    t_cell* made = cell.get();
    m_cells[size_t(column + row * kCellsPerSide)] = std::move(cell);
    ++m_cell_count;
    return made;
}

void CDetailObjectMap::DeleteCell(int column, int row)
{
    std::unique_ptr<t_cell>& cell = m_cells[size_t(column + row * kCellsPerSide)];
    // Only a cell that exists lowers the count. The indices are not checked here.
    if (cell) {
        cell.reset();
        --m_cell_count;
    }
}

// Groups step by a quarter of the cell, positions by a sixteenth, and s / 32 moves to the middle
// of that small square before the jitter is added. For a cell 64 wide, group 6 (gx 2, gz 1) and
// position 9 (i 2, j 1) lie at x 32 + 4 + 2 = 38 and z 16 + 8 + 2 = 26 from the corner, plus
// jitter. The height is 0; the real one is in the item word.
Vec3 CDetailObjectMap::GetItemPosition(const t_cell& cell, int group, int position) const
{
    const float s = m_cell_size;
    const int gx = group % 4, gz = group / 4;
    const int i = position / 4, j = position % 4;
    // The table index wraps at 1024: the sum is taken modulo 2^32, so that a stored jitter start
    // near the integer limit wraps as the table does instead of overflowing.
    const uint32_t offset = uint32_t(16 * group + position);
    const int jitter_x = int((uint32_t(cell.jitter_x) + offset) & (kJitterSize - 1));
    const int jitter_z = int((uint32_t(cell.jitter_z) + offset) & (kJitterSize - 1));
    return Vec3(cell.min.x + gx * s / 4.0f + j * s / 16.0f + s / 32.0f + s / 16.0f * GetJitter(jitter_x), 0.0f,
                cell.min.z + gz * s / 4.0f + i * s / 16.0f + s / 32.0f + s / 16.0f * GetJitter(jitter_z));
}

// Tries the positions of the 3 x 3 cells around the given one, skipping missing cells. The three
// outputs are written only when something lies within the radius, the limit included. With
// occupied_only the two masks restrict the search to existing items; without it taken positions
// count too, so an add can replace an item.
bool CDetailObjectMap::FindNearest(int column, int row, const Vec3& point, float radius, bool occupied_only,
                                   t_cell** found_cell, int* found_group, int* found_position)
{
    bool found = false;
    float best = 0.0f;
    for (int c = column - 1; c <= column + 1; ++c) {
        for (int r = row - 1; r <= row + 1; ++r) {
            t_cell* cell = CellAt(c, r);
            if (!cell)
                continue;
            for (int g = 0; g < kGroups; ++g) {
                const t_cell::t_group& group = cell->groups[g];
                if (occupied_only && !(cell->group_mask & (1u << g)))
                    continue;
                for (int p = 0; p < kPositions; ++p) {
                    if (occupied_only && !(group.item_mask & (1u << p)))
                        continue;
                    const float distance = FlatDistance(GetItemPosition(*cell, g, p), point);
                    // A later position at an equal distance wins.
                    if (distance <= radius && (!found || distance <= best)) {
                        found = true;
                        best = distance;
                        *found_cell = cell;
                        *found_group = g;
                        *found_position = p;
                    }
                }
            }
        }
    }
    return found;
}

int CDetailObjectMap::AddDetailObject(int slot, Vec3* point, int flag, float radius)
{
    if (!SlotIndexValid(slot) || !m_slots[slot].model)
        return 0;
    const t_model_slot& model = m_slots[slot];
    const float height = point->y;
    // Written as a negated test so that a NaN height is refused as well.
    if (!(height >= model.height_min && height <= model.height_max))
        return 0;
    // The caller's point is flattened, even when the call fails later; the height was saved above
    // for the item word.
    point->y = 0.0f;
    const int column = CellIndexOf(point->x), row = CellIndexOf(point->z);
    if (column < 0 || row < 0)
        return 0;
    // The nearest position may lie across a cell border, so the missing neighbours inside the
    // table are made before the search.
    for (int c = column - 1; c <= column + 1; ++c) {
        for (int r = row - 1; r <= row + 1; ++r) {
            if (c < 0 || c >= kCellsPerSide || r < 0 || r >= kCellsPerSide || CellAt(c, r))
                continue;
            if (m_cell_count >= kMaxCells) {
                Error("CDetailObjectMap::AddDetailObject(): Out of detail model space");
                return 0;
            }
            CreateCell(c, r);
        }
    }
    t_cell* cell = nullptr;
    int group = 0, position = 0;
    // Cells made for the search stay when nothing is near enough.
    if (!FindNearest(column, row, *point, radius, false, &cell, &group, &position))
        return 0;
    t_cell::t_group& target = cell->groups[group];
    target.item_mask = uint16_t(target.item_mask | (1u << position));
    target.items[position] = uint16_t((slot & kSlotBits) | (flag ? kFlagBit : 0) |
                                      (HeightCode(height, model.height_min, model.height_max) << kHeightShift));
    cell->min.y = std::min(cell->min.y, height);
    cell->max.y = std::max(cell->max.y, height);
    cell->group_mask |= 1u << group;
    // The group bit set just above keeps the chosen cell out of this clean-up; running the loop
    // earlier could delete it while cell still points to it.
    for (int c = column - 1; c <= column + 1; ++c) {
        for (int r = row - 1; r <= row + 1; ++r) {
            const t_cell* neighbour = GetCell(c, r);
            if (neighbour && neighbour->group_mask == 0 && neighbour->reserved == 0)
                DeleteCell(c, r);
        }
    }
    return 1;
}

int CDetailObjectMap::RemoveDetailObject(Vec3* point, float radius)
{
    point->y = 0.0f;
    const int column = CellIndexOf(point->x), row = CellIndexOf(point->z);
    t_cell* cell = nullptr;
    int group = 0, position = 0;
    // No cells are made here, since a missing cell has no item to remove.
    if (column < 0 || row < 0 || !FindNearest(column, row, *point, radius, true, &cell, &group, &position))
        return 0;
    t_cell::t_group& target = cell->groups[group];
    target.item_mask = uint16_t(target.item_mask & ~(1u << position));
    if (target.item_mask == 0) {
        cell->reserved = 0;
        cell->group_mask &= ~(1u << group);
        // The cell's own column and row are used because the item may have been found in a
        // neighbour of the point's cell. Deleting comes last, as cell and target dangle
        // afterwards.
        if (cell->group_mask == 0)
            DeleteCell(cell->column, cell->row);
    }
    return 1;
}

int CDetailObjectMap::RemoveModelFromCells(int slot)
{
    for (std::unique_ptr<t_cell>& cell : m_cells) {
        if (!cell)
            continue;
        for (t_cell::t_group& group : cell->groups) {
            for (int p = 0; p < kPositions; ++p) {
                // Compares only the low five bits: the word 0x8025 belongs to slot 5, whatever its
                // flag and height. Words at unused positions are compared too, but clearing a bit
                // that is already clear changes nothing.
                if ((group.items[p] & kSlotBits) == uint16_t(slot))
                    group.item_mask = uint16_t(group.item_mask & ~(1u << p));
            }
        }
    }
    return 1;
}
