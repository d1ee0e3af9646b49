// The vertex input of a draw: the elements of the bound declaration, or the
// elements an FVF code stands for, in one form for the draw path.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9_state.h"

struct t_vertex_input {
    std::vector<D3DVERTEXELEMENT9> elements;
    UINT fvf_size = 0;  // vertex size of an FVF code; 0 for declarations

    // The element of a usage, or null.
    const D3DVERTEXELEMENT9* Find(BYTE usage, BYTE index) const;
};

// The elements of an FVF code, all in stream 0; false (logged) for codes
// that cannot be drawn.
bool D3DFvfElements(DWORD fvf, t_vertex_input* input);
// The vertex size of an FVF code; 0 when it is not valid.
UINT D3DFvfVertexSize(DWORD fvf);
// The vertex input of the state's declaration or FVF code.
bool D3DVertexInput(const CD3DStateModel& state, t_vertex_input* input);

// GL attribute format of a declaration type.
struct t_gl_attribute_format {
    int size;           // components, or GL_BGRA for D3DCOLOR
    unsigned type;      // GL component type
    bool normalized;
};
bool D3DDeclTypeToGL(BYTE type, t_gl_attribute_format* format);

// Attribute name of a usage in generated and given programs: "in_" + usage + index.
const char* D3DDeclUsageName(BYTE usage);

// The attribute place every program of the layer gives the input of a usage
// and index, so that one vertex array serves all programs that draw one
// vertex input: position, normal, colours, coordinate sets 0-7,
// pre-transformed position, blend weights and indices, point size (the 16
// places GL 3.3 offers at least). -1 for the others: the linker places them.
int D3DAttributeLocation(BYTE usage, BYTE index);
// Binds those places to their attribute names in a program before it is linked.
void D3DBindAttributeLocations(unsigned program);
