// Reading packed primitive records and the bounding record of a collision-tree
// node: the data size of every code, the step to the next record and the
// decoding of a node's bound. No checks and no loops: tree walks call these on
// every record they pass.
#pragma once

#include "collide/prim_types.h"

#include <array>
#include <cstdint>

namespace collide_detail {

// Data words by code (low byte): primitive kinds 1-17, shape codes 32 and above, 16 for the rest.
constexpr std::array<uint8_t, 256> MakePrimFloatCounts()
{
    std::array<uint8_t, 256> counts{};
    for (uint8_t& count : counts)
        count = 16;
    for (int code : {0, 11})
        counts[code] = 0;
    for (int code : {1, 34, 35})
        counts[code] = 3;
    for (int code : {2, 3, 12, 14, 17})
        counts[code] = 7;
    for (int code : {4, 13})
        counts[code] = 4;
    for (int code : {5, 7, 8, 9, 40})
        counts[code] = 6;
    counts[10] = 9;
    for (int code : {32, 33, 38})
        counts[code] = 2;
    for (int code : {37, 39})
        counts[code] = 1;
    counts[41] = 8;
    counts[42] = 10;
    counts[43] = 12;
    counts[44] = 14;
    return counts;
}
inline constexpr std::array<uint8_t, 256> kPrimFloatCounts = MakePrimFloatCounts();

}  // namespace collide_detail

// The number of data words that follow a record's code word, by the code's low byte.
constexpr int32_t PrimRecordFloatCount(int32_t code) { return collide_detail::kPrimFloatCounts[uint32_t(code) & 0xffu]; }

// The record after the one that starts at `record` (1 + data words + k words on).
inline const int32_t* NextPrimitiveRecord(const int32_t* record)
{
    return record + 1 + PrimRecordFloatCount(record[0]) + PrimCodeExtra(record[0]);
}

// Decodes the bounding record of the tree node at `node` (word 0 is the node's own word, the
// record's code word is word 1): writes the code word, the address of the data (word 2) and the
// trailing word (word 1 + k + n) → the address of word 2 + k + n, where a leaf's records start.
inline const int32_t* ReadTreeNode(const int32_t* node, int32_t* code, const int32_t** data, int32_t* trailing)
{
    const int32_t word = node[1];
    const int32_t end = 1 + PrimCodeExtra(word) + PrimRecordFloatCount(word);
    *code = word;
    *data = node + 2;
    *trailing = node[end];
    return node + end + 1;
}
