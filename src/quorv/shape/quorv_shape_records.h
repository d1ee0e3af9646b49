// The stored and compiled forms of a rigid collision shape's geometry, shared by the shape, the
// engine's record pool and every reader of a compiled shape (bodies, narrow phase, static grid,
// world ray cast).
//
// ShapeRecord: one pooled record per primitive (plus one head record per shape), 29 words in the
// 32-bit design: word 0 the code (a head's iteration cursor), words 1-7 the parameters, 8-23 the
// placement (row-major 4x4, local axes in the columns of the rotation, translation in elements 3,
// 7 and 11), 24 the flags word, 25 the material number (low 16 bits), 26 reserved (copied by
// AddCopy only), 27-28 the links. Here the links are the pool entry's (CShapeRecordPool::t_entry:
// the record, then `next`, then `prev`; the foundation pool names its links mirrored, so word 27
// leads to the record added before and word 28 to the one added after), and a mesh's triangle
// array is the pointer member `triangles` in place of word 1. Records are addressed by pool index:
// the pool's array moves when it grows, so no pointer to a record is kept across an add.
//
// CompiledShape: one block of 32-bit words. Word 0 holds 7, the offset of the root (a pointer in
// the 32-bit design); words 1-3 the minimum and 4-6 the maximum corner of the bounds (float bits,
// shape frame); from word 7 the root TreeNode. A TreeNode begins with its signed size S: S = 0
// only at the root, for a shape of one primitive whose PrimRecord follows; otherwise a box record
// follows (code word 0x105: centre, half extents, the OR of the flags below), then for S > 0 two
// child nodes (the second |S of the first| words after the first) and for S < 0 the PrimRecords
// of the subtree (a bucket). |S| counts the words from the S word to the node's end. Walkers test
// S = 0 first (a reader that takes S >= 0 as inner must not meet the root of a single primitive).
//
// PrimRecord: a primitive of a collision kind (collide/prim_types.h) in the shape frame: code
// word (kind | E << 8), the kind's floats (PrimRecordFloatCount), E extra words. In a compiled
// shape E = 2: `tag` (bits 0-15 and 19-23 the index: a mesh triangle's position in its mesh,
// else the primitive's ordinal; bits 16-18 a mesh triangle's mesh slot; bits 24-31 the material
// byte) and `flags`.
#pragma once

#include "collide/prim_types.h"
#include "collide/tree/tree_node_reader.h"
#include "foundation/util/hyper_list.h"

#include <bit>
#include <cstdint>
#include <cstring>

// Shape record codes: the seven a shape creates.
enum EShapeRecordCode : int32_t {
    SHAPE_MESH = 10,      // triangles (own array), count in word 2
    SHAPE_WALL = 17,      // p0, p1, height
    SHAPE_CYLINDER = 32,  // height, radius
    SHAPE_CAPSULE = 33,   // height (between the sphere centres), radius
    SHAPE_BOX = 34,       // half extents
    SHAPE_SPHERE = 37,    // radius
    SHAPE_CONE = 38,      // height, base radius
};

// A compiled mesh triangle: code word 0x20A, three vertices, tag, flags (48 bytes).
struct t_triangle_record {
    int32_t code;
    float vertices[9];
    uint32_t tag;
    uint32_t flags;
};
static_assert(sizeof(t_triangle_record) == 48, "a triangle record is twelve words");

// The words 0-26 of a shape record (see above); a mesh's triangle array is owned by its record.
struct ShapeRecord {
    int32_t code;
    float params[7];
    float transform[16];
    uint32_t flags;
    uint32_t material;
    uint32_t reserved;
    t_triangle_record* triangles;
};
using CShapeRecordPool = CHyperListT<ShapeRecord>;

// A mesh record's triangle count (word 2, an integer).
inline int32_t ShapeMeshTriangleCount(const ShapeRecord& record) { return std::bit_cast<int32_t>(record.params[1]); }
inline void ShapeSetMeshTriangleCount(ShapeRecord& record, int32_t count) { record.params[1] = std::bit_cast<float>(count); }

// The code word of a compiled primitive of a kind, with its tag and flags words.
constexpr int32_t CompiledPrimCode(int32_t kind) { return PrimCodeWord(kind, 2); }
constexpr int32_t kCompiledTriangleCode = CompiledPrimCode(PRIM_TRIANGLE);
static_assert(kCompiledTriangleCode == 0x20A);

// PrimRecord field access (the first extra word is the tag, the second the flags word).
inline int32_t* PrimRecordTag(int32_t* record) { return record + 1 + PrimRecordFloatCount(record[0]); }
inline const int32_t* PrimRecordTag(const int32_t* record) { return record + 1 + PrimRecordFloatCount(record[0]); }
// The tag keeps an index of 21 bits: bits 0-15 hold its low 16 bits, bits 19-23 its high 5 bits,
// around the mesh slot (bits 16-18; eight slots). Tags written before indices grew past 16 bits
// have zeros there and read as they did.
constexpr int32_t kPrimRecordIndexLimit = 1 << 21;
constexpr uint32_t kPrimRecordIndexBits = 0x00f8ffffu;
constexpr uint32_t kPrimRecordSlotBits = 0x00070000u;
inline uint32_t PrimTagIndexBits(uint32_t index) { return (index & 0xffffu) | ((index >> 16 & 0x1fu) << 19); }
inline int32_t PrimTagIndex(uint32_t tag) { return int32_t((tag & 0xffffu) | ((tag >> 19 & 0x1fu) << 16)); }
inline int32_t PrimRecordGetIndex(const int32_t* record) { return PrimTagIndex(uint32_t(*PrimRecordTag(record))); }
inline void PrimRecordSetIndex(int32_t* record, int32_t index)
{
    int32_t* tag = PrimRecordTag(record);
    *tag = int32_t((uint32_t(*tag) & ~kPrimRecordIndexBits) | PrimTagIndexBits(uint32_t(index)));
}
inline int32_t PrimRecordGetMeshSlot(const int32_t* record) { return (*PrimRecordTag(record) >> 16) & 0x7; }
inline void PrimRecordSetMeshSlot(int32_t* record, int32_t slot)
{
    int32_t* tag = PrimRecordTag(record);
    *tag = int32_t((uint32_t(*tag) & ~kPrimRecordSlotBits) | ((uint32_t(slot) << 16) & kPrimRecordSlotBits));
}
inline int32_t PrimRecordGetMaterial(const int32_t* record) { return int32_t(uint32_t(*PrimRecordTag(record)) >> 24); }
inline void PrimRecordSetMaterial(int32_t* record, int32_t material)
{
    int32_t* tag = PrimRecordTag(record);
    *tag = int32_t((uint32_t(*tag) & 0x00ffffffu) | ((uint32_t(material) & 0xffu) << 24));
}
inline void PrimRecordSetFlags(int32_t* record, uint32_t flags) { PrimRecordTag(record)[1] = int32_t(flags); }

// The compiled block's header (see above); the tree words follow it in the same allocation.
struct CompiledShape {
    static constexpr int32_t kRootOffset = 7;

    int32_t root_offset;  // 7
    int32_t bounds[6];    // minimum, maximum (float bits)

    const int32_t* Words() const { return &root_offset; }
    int32_t* Words() { return &root_offset; }
    const int32_t* Root() const { return Words() + root_offset; }
    float Bound(int i) const { return std::bit_cast<float>(bounds[i]); }
    void SetBound(int i, float value) { bounds[i] = std::bit_cast<int32_t>(value); }
};
static_assert(sizeof(CompiledShape) == 4 * CompiledShape::kRootOffset, "the header is seven words");

// Size words of a tree node (S): a bucket's records and an inner node's children follow its box.
constexpr int32_t kTreeNodeHeaderWords = 9;
constexpr int32_t kTreeNodeBoxCode = PrimCodeWord(PRIM_AABB, 1);
