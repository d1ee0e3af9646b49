// The engine vertex format: one 32-bit flag word (the engine's "FVF", not
// Direct3D's code) whose set bits each add one element to a vertex, always in
// one fixed memory order, so that the word alone fixes the vertex size and
// where every element lies. This is the part the render device needs (sizes
// and element offsets); the mesh subsystem builds conversion, streaming and
// descriptions on it. The Direct3D FVF code of a format is
// CRendDevice::GetD3DVertexFormat.
#pragma once

#include <cstdint>

// The flag bits, in their memory order: position, transformed position, five
// blend weights, normal, diffuse, specular, eight coordinate sets, two
// three-float extension elements, three reserved bits (8 bytes each in the
// size; no format of the system sets them).
enum EFvfFlags : uint32_t {
    FVF_DIFFUSE = 0x1,
    FVF_NORMAL = 0x2,
    FVF_SPECULAR = 0x4,
    FVF_XYZ = 0x8,
    FVF_XYZRHW = 0x10,
    FVF_WEIGHT1 = 0x20,
    FVF_WEIGHT2 = 0x40,
    FVF_WEIGHT3 = 0x80,
    FVF_WEIGHT4 = 0x100,
    FVF_WEIGHT5 = 0x200,
    FVF_UV0 = 0x400,
    FVF_UV1 = 0x800,
    FVF_UV2 = 0x1000,
    FVF_UV3 = 0x2000,
    FVF_UV4 = 0x4000,
    FVF_UV5 = 0x8000,
    FVF_UV6 = 0x10000,
    FVF_UV7 = 0x20000,
    FVF_EXTRA0 = 0x40000,
    FVF_EXTRA1 = 0x80000,
    FVF_RESERVED20 = 0x100000,
    FVF_RESERVED21 = 0x200000,
    FVF_RESERVED22 = 0x400000,
};
constexpr uint32_t FVF_WEIGHTS = 0x3E0;
constexpr uint32_t FVF_UVS = 0x3FC00;

// Byte offsets of every element of a format, -1 where the format lacks it, in
// this order: diffuse, normal, specular, position, transformed position,
// coordinate sets 0-7, weights 1-5, the two extension elements, bits 20-22.
struct FVFOffsets {
    enum {
        DIFFUSE, NORMAL, SPECULAR, XYZ, XYZRHW, UV0, WEIGHT1 = UV0 + 8, EXTRA0 = WEIGHT1 + 5, EXTRA1,
        RESERVED20, RESERVED21, RESERVED22, COUNT
    };
    int32_t offset[COUNT];
};
static_assert(sizeof(FVFOffsets) == 23 * 4, "the offsets record is 23 signed 32-bit words");

// Vertex size in bytes: the element sizes of the set bits (8 for each of bits 20-22).
int FVFGetVertexSize(uint32_t flags);
// Number of coordinate sets (0-8).
int FVFGetTexCoordCount(uint32_t flags);
// Byte offset of the element named by the single flag bit `element`, or -1 when the format
// lacks it (the walk steps 4 bytes over bits 20 and 21).
int FVFGetElementOffset(uint32_t flags, uint32_t element);
// Fills the offsets record of the format.
void FVFGetElementOffsets(uint32_t flags, FVFOffsets* offsets);
