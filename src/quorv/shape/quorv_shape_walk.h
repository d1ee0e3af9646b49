// Walking a compiled primitive tree (CompiledShape's root, see quorv_shape_records.h): the step
// from record to record, a node's bound and children, and a visit of every primitive record below
// a node. Thin wrappers over the collision library's record reader, so every walker of the plug-in
// counts record sizes with the one table (PrimRecordFloatCount). A leaf whose records do not end
// exactly at its size, or an inner node whose children do not fill it, is a broken tree
// (assertion): trees are built by the shape's own compiler or the body's private block.
#pragma once

#include "collide/tree/tree_node_reader.h"
#include "foundation/kernel/assert.h"
#include "quorv/shape/quorv_convert_record.h"

#include <cstdint>

// The record at `record`: its code word, a pointer to its parameters and its last word (the flags
// word of a tree primitive; the last parameter when it has no extra words) → the record after it.
inline const int32_t* ShapeNextRecord(const int32_t* record, int32_t* code, const float** params, int32_t* last)
{
    const int32_t* next = NextPrimitiveRecord(record);
    *code = record[0];
    *params = reinterpret_cast<const float*>(record + 1);
    *last = next[-1];
    return next;
}

// The bound record of a tree node (code word and parameters) → the node's first child (or, for a
// leaf, its first primitive record).
inline const int32_t* ShapeNodeBound(const int32_t* node, int32_t* code, const float** params)
{
    const int32_t* data = nullptr;
    int32_t trailing = 0;
    const int32_t* after = ReadTreeNode(node, code, &data, &trailing);
    *params = reinterpret_cast<const float*>(data);
    return after;
}

inline const int32_t* ShapeNodeFirstChild(const int32_t* node)
{
    int32_t code = 0;
    const float* params = nullptr;
    return ShapeNodeBound(node, &code, &params);
}

inline const int32_t* ShapeNodeSecondChild(const int32_t* node)
{
    const int32_t* first = ShapeNodeFirstChild(node);
    return first + (first[0] < 0 ? -first[0] : first[0]);
}

// visit(record) for every primitive record below node, depth first, first child first. A root
// whose size word is 0 holds one record after it. The records of a compiled tree carry their
// extra words; visit reads them with ShapeNextRecord when it needs the parameters.
template <typename Visit>
void ShapeVisitRecords(const int32_t* node, Visit&& visit)
{
    const int32_t size = node[0];
    if (size == 0) {
        visit(node + 1);
        return;
    }
    const int32_t* first = ShapeNodeFirstChild(node);
    if (size < 0) {
        const int32_t* end = node - size;
        const int32_t* record = first;
        while (record < end) {
            visit(record);
            record = NextPrimitiveRecord(record);
        }
        CV_ASSERT(record == end);
        return;
    }
    ShapeVisitRecords(first, visit);
    const int32_t* second = ShapeNodeSecondChild(node);
    ShapeVisitRecords(second, visit);
    CV_ASSERT(second + (second[0] < 0 ? -second[0] : second[0]) == node + size);
}

// Of a tree node: bit k for each kind its records convert to (ConvertedRecordKind); 0 for the
// root of a single primitive.
inline uint32_t ShapeNodeKinds(const int32_t* node)
{
    uint32_t kinds = 0;
    if (node[0] != 0)
        ShapeVisitRecords(node, [&kinds](const int32_t* record) { kinds |= 1u << ConvertedRecordKind(record[0]); });
    return kinds;
}
