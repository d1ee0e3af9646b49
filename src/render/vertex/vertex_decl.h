// Direct3D vertex declarations from the engine's element lists and from
// engine vertex formats. The device keeps the declarations they make under
// ids (CRendDevice::CreateVertexDeclaration, GetVertexDecl).
#pragma once

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3d9/d3d9_state_types.h"

#include <cstdint>
#include <vector>

// One element of the declaration operations: its stream (0 in the 12-byte form), Direct3D usage
// and type codes.
struct t_decl_input {
    uint16_t stream = 0;
    uint32_t usage = 0;
    uint32_t type = 0;
};

// The Direct3D elements of the inputs, closed by the end marker: types 0-17 and usages 0-13 pass
// through their tables (an unknown type becomes UNUSED, an unknown usage 255); offsets run on
// from 0 by each type's size, across streams; method DEFAULT, usage index 0.
std::vector<D3DVERTEXELEMENT9> BuildDeclarationElements(const t_decl_input* inputs, int count);

// The Direct3D elements of an engine vertex format in its memory order, closed by the end marker:
// POSITION or POSITIONT, BLENDWEIGHT (one element of 1-4 floats; a fifth weight is BLENDWEIGHT 1),
// NORMAL, COLOR 0 and 1, TEXCOORD 0-7 in the order of the sets present, then the two extension
// elements as further three-float TEXCOORDs. False for the reserved bits 20-22.
bool BuildFormatDeclaration(uint32_t engine_format, std::vector<D3DVERTEXELEMENT9>* elements);
