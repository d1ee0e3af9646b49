// Conversion of vertices between engine vertex formats, their token form and
// a readable description (render/vertex/fvf_vertex.h holds the flags, sizes
// and element offsets). Conversion and the token form go by one table of the
// elements they know, in memory order: position, transformed position,
// normal, diffuse and specular colour, coordinate sets 0-7 and the two
// extension elements. Formats reach them from mesh records, that is from
// files: a format with a blend weight or any of bits 20-31 is refused (result
// 0, nothing written, one error line naming the format).
#pragma once

#include "render/vertex/fvf_vertex.h"

#include <cstddef>
#include <cstdint>

class CIStream;
class COStream;

// The bits that conversion and the token form refuse.
constexpr uint32_t FVF_UNCONVERTIBLE = FVF_WEIGHTS | 0xFFF00000u;

// Vertex size in 32-bit words (FVFGetVertexSize / 4).
int FVFGetVertexSizeDwords(uint32_t flags);

// Writes "XYZ ", "XYZRHW ", "NORMAL ", "DIFF ", "SPEC ", "UV0 " ... "UV7 " for the elements
// present, in this order, into text (size bytes, always terminated, cut short when it does not
// fit); weights, extension elements and bits 20-22 add nothing → 1.
int FVFGetDescription(uint32_t flags, char* text, size_t size);

// Converts one vertex: elements of both formats are copied, elements only the destination holds
// are zero-filled, the rest are dropped → 1, or 0 for a refused format.
int ConvertVertex(uint32_t src_flags, const void* src, uint32_t dst_flags, void* dst);

// Converts count vertices lying one vertex size apart in each buffer; equal formats are copied as
// one block → 1, or 0 for a refused format or a negative count.
int ConvertVertices(uint32_t src_flags, const void* src, uint32_t dst_flags, void* dst, int count);

// Converts dst_bytes / (destination vertex size) vertices → 1; 0 with nothing written when the
// source holds another number of whole vertices, when a format is refused or has no elements.
int ConvertVertexBuffer(const void* src, uint32_t src_flags, size_t src_bytes, void* dst, uint32_t dst_flags,
                        size_t dst_bytes);

// Reads one vertex of the format from the stream's tokens into dst (the vertex size): each element
// gives its values in table order (colours as INTEGER tokens; reals as INTEGER, REAL or REALD
// tokens; two values for each extension element, whose third word is zeroed) → 1; 0 at the first
// token of another kind (the values before it stay written) or for a refused format.
int FVFReadVertex(uint32_t flags, void* dst, CIStream* stream);

// Writes one vertex in the same token form: colours through WriteInt, reals through WriteFloat
// → 1; 0 for a refused format or when the stream refuses a token.
int FVFWriteVertex(uint32_t flags, const void* src, COStream* stream);
