/*
 * Implements bit storage for the two visibility tables. Each table turns a pair of indices into a
 * bit index and checks the range there, because the shared bit access checks nothing. Init has to
 * succeed before entries are read or written.
 */
#include "navigation/waypoint_vis_table.h"

#include <cstring>
#include <new>

bool CWaypointBitTable::AllocBits(int64_t bits)
{
    const int64_t bytes = ByteLengthFor(bits);
    m_data.reset(bits >= 0 ? new (std::nothrow) uint8_t[size_t(bytes)] : nullptr);
    // A negative bit count takes the same path as a failed allocation.
    if (!m_data) {
        m_bits = m_bytes = 0;
        return false;
    }
    std::memset(m_data.get(), 0, size_t(bytes));
    m_bits = bits;
    m_bytes = bytes;
    return true;
}

void CWaypointBitTable::SetBit(int64_t k, int on)
{
    // Bit 13 is bit 5 of byte 1, so the mask is 0x20.
    const uint8_t mask = uint8_t(1u << (k & 7));
    if (on)
        m_data[k >> 3] |= mask;
    else
        m_data[k >> 3] &= uint8_t(~mask);
}

bool CWaypointVisTable1::Init(int32_t n, int32_t bits)
{
    // The counts are set even if the allocation then fails, so the caller must discard such a
    // table.
    m_count = n;
    m_pair_bits = bits;
    return n >= 0 && bits >= 0 && AllocBits(BitCountFor(n, bits));
}

int CWaypointVisTable1::GetEntry(int32_t a, int32_t c) const
{
    if (a < 0 || a >= c || c >= m_count)
        return 0;
    // With 4 waypoints and 3 bits a pair, entry (1, 2) starts at bit 3 x (4 + 2 - 1) = 15.
    const int64_t first = EntryBit(a, c);
    int value = 0;
    for (int j = 0; j < m_pair_bits; ++j)
        value |= GetBit(first + j) << j;
    return value;
}

void CWaypointVisTable1::SetEntry(int32_t a, int32_t c, int value)
{
    if (a < 0 || a >= c || c >= m_count)
        return;
    const int64_t first = EntryBit(a, c);
    for (int j = 0; j < m_pair_bits; ++j)
        SetBit(first + j, (value >> j) & 1);
}

bool CWaypointVisTable2::Init(int32_t rows, int32_t columns)
{
    m_rows = rows;
    m_columns = columns;
    return rows >= 0 && columns >= 0 && AllocBits(int64_t(rows) * columns);
}

int CWaypointVisTable2::Get(int32_t r, int32_t c) const
{
    if (r < 0 || r >= m_rows || c < 0 || c >= m_columns)
        return 0;
    return GetBit(int64_t(r) * m_columns + c);
}

void CWaypointVisTable2::Set(int32_t r, int32_t c, int on)
{
    if (r >= 0 && r < m_rows && c >= 0 && c < m_columns)
        SetBit(int64_t(r) * m_columns + c, on);
}
