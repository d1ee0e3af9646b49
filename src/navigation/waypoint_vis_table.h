// The visibility tables of a waypoint set. Both keep their bits in bytes as
// the scene block stores them: table bit k is bit (k & 7) of byte (k >> 3),
// and a table of B bits has (B + 8) >> 3 bytes (one spare byte when B is a
// multiple of 8). Sizes and bit indices are 64-bit. Both start zeroed.
//
// CWaypointVisTable1 (a set without a visibility target): n waypoints, b bits
// for each unordered pair (a, c), a < c, kept from bit b (a n + c - a (a + 1)
// / 2); the entries a = c exist in the layout and stay unused.
// CWaypointVisTable2 (a targeted set): rows (the set's waypoints) by columns
// (the target's), bit r x columns + c.
#pragma once

#include <cstdint>
#include <memory>

// The bits of a table in bytes.
class CWaypointBitTable {
public:
    // The bytes of a table of that many bits.
    static int64_t ByteLengthFor(int64_t bits) { return (bits + 8) >> 3; }

    // Zeroed bytes for the bits → false (no bytes) when they cannot be allocated.
    bool AllocBits(int64_t bits);
    int GetBit(int64_t k) const { return (m_data[k >> 3] >> (k & 7)) & 1; }
    void SetBit(int64_t k, int on);
    int64_t GetBitCount() const { return m_bits; }
    int64_t GetByteLength() const { return m_bytes; }
    uint8_t* GetData() { return m_data.get(); }
    const uint8_t* GetData() const { return m_data.get(); }

private:
    std::unique_ptr<uint8_t[]> m_data;
    int64_t m_bits = 0;
    int64_t m_bytes = 0;
};

class CWaypointVisTable1 : public CWaypointBitTable {
public:
    // b x n (n + 1) / 2 bits.
    static int64_t BitCountFor(int32_t n, int32_t bits) { return int64_t(bits) * (int64_t(n) * (int64_t(n) + 1) / 2); }

    // n waypoints (>= 0) with b bits a pair (>= 0) → false when the bytes cannot be allocated.
    bool Init(int32_t n, int32_t bits);
    int32_t GetCount() const { return m_count; }
    int32_t GetBitsPerPair() const { return m_pair_bits; }
    // The first bit of the entry of a < c.
    int64_t EntryBit(int32_t a, int32_t c) const
    {
        return int64_t(m_pair_bits) * (int64_t(a) * m_count + c - int64_t(a) * (int64_t(a) + 1) / 2);
    }
    // The entry's bits (bit j: table bit EntryBit + j) of a < c, both below the count; 0 otherwise.
    int GetEntry(int32_t a, int32_t c) const;
    // Stores the low b bits of the value as the entry of a < c (ignored otherwise).
    void SetEntry(int32_t a, int32_t c, int value);

private:
    int32_t m_count = 0;
    int32_t m_pair_bits = 0;
};

class CWaypointVisTable2 : public CWaypointBitTable {
public:
    // rows x columns (both >= 0) → false when the bytes cannot be allocated.
    bool Init(int32_t rows, int32_t columns);
    int32_t GetRows() const { return m_rows; }
    int32_t GetColumns() const { return m_columns; }
    // The bit of (r, c); 0 for a place outside the table.
    int Get(int32_t r, int32_t c) const;
    void Set(int32_t r, int32_t c, int on);

private:
    int32_t m_rows = 0;
    int32_t m_columns = 0;
};
