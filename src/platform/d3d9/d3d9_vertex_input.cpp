// FVF codes and declarations as one list of vertex elements.
#include "platform/d3d9/d3d9_vertex_input.h"

#include <string>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_shader.h"

// Scans in list order and returns the first match, so a usage and index listed twice resolve to
// the earlier element. The pointer leads into the elements vector and is void once that vector
// changes.
const D3DVERTEXELEMENT9* t_vertex_input::Find(BYTE usage, BYTE index) const
{
    for (const D3DVERTEXELEMENT9& element : elements)
        if (element.Usage == usage && element.UsageIndex == index)
            return &element;
    return nullptr;
}

// Walks the fields in the fixed order in which an FVF vertex lies in memory: position, blend data,
// normal, point size, diffuse, specular, coordinate sets. The offsets are right only in that
// order. On false the list may be partly filled and fvf_size is not set.
bool D3DFvfElements(DWORD fvf, t_vertex_input* input)
{
    input->elements.clear();
    WORD offset = 0;
    // Each element starts where the last one ended, with no padding. XYZ, NORMAL and one two-float
    // coordinate set give the offsets 0, 12 and 24 and a size of 32.
    auto add = [&](BYTE type, BYTE usage, BYTE index) {
        input->elements.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
        offset = WORD(offset + D3DDeclTypeSize(type));
    };
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    switch (position) {
    case D3DFVF_XYZ: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZRHW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0); break;
    case D3DFVF_XYZW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4: case D3DFVF_XYZB5: {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        // Blend weights (the layer does no vertex blending; shaders may read them).
        const int betas = int((position - D3DFVF_XYZRHW) / 2);  // XYZB1 (6) has one
        // With either flag the last beta holds packed indices, so it is taken off the weights:
        // XYZB4 with LASTBETA_UBYTE4 gives a FLOAT3 of weights and one UBYTE4. XYZB1 with a flag
        // has no weights left, hence the test for zero below.
        const bool last_is_indices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
        const int weights = last_is_indices ? betas - 1 : betas;
        // Four weights fill the widest element; a fifth beta comes as a float of its own.
        if (weights > 0)
            add(BYTE(D3DDECLTYPE_FLOAT1 + (weights < 4 ? weights : 4) - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (weights > 4)
            add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_BLENDINDICES, 0);
        if (last_is_indices)
            add((fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                D3DDECLUSAGE_BLENDINDICES, 0);
        break;
    }
    default:
        DebugPrintf("d3d9: vertex format 0x%X has no position\n", fvf);
        return false;
    }
    if (fvf & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE)
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    const UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field is four bits wide and can name up to 15, but Direct3D has eight coordinate
    // sets.
    if (sets > 8) {
        DebugPrintf("d3d9: vertex format 0x%X names %u coordinate sets\n", fvf, sets);
        return false;
    }
    // Indexed by the two-bit size code of a set, where 0 means two floats and 3 means one. Set 0
    // uses bits 16-17, set 1 bits 18-19, so a code with these bits clear has two-float sets
    // throughout.
    static const BYTE kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
    for (UINT set = 0; set < sets; ++set)
        add(kTypes[(fvf >> (16 + 2 * set)) & 3], D3DDECLUSAGE_TEXCOORD, BYTE(set));
    input->fvf_size = offset;
    return true;
}

UINT D3DFvfVertexSize(DWORD fvf)
{
    t_vertex_input input;
    return D3DFvfElements(fvf, &input) ? input.fvf_size : 0;
}

bool D3DVertexInput(const CD3DStateModel& state, t_vertex_input* input)
{
    // A bound declaration wins, and state.fvf is then not looked at. fvf_size is reset because the
    // caller may reuse an input that last held an FVF code.
    if (state.declaration) {
        input->elements = state.declaration->Elements();
        input->fvf_size = 0;
        return true;
    }
    return D3DFvfElements(state.fvf, input);
}

bool D3DDeclTypeToGL(BYTE type, t_gl_attribute_format* format)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: *format = {1, GL_FLOAT, false}; return true;
    case D3DDECLTYPE_FLOAT2: *format = {2, GL_FLOAT, false}; return true;
    case D3DDECLTYPE_FLOAT3: *format = {3, GL_FLOAT, false}; return true;
    case D3DDECLTYPE_FLOAT4: *format = {4, GL_FLOAT, false}; return true;
    case D3DDECLTYPE_D3DCOLOR: *format = {GL_BGRA, GL_UNSIGNED_BYTE, true}; return true;  // bytes B, G, R, A
    case D3DDECLTYPE_UBYTE4: *format = {4, GL_UNSIGNED_BYTE, false}; return true;
    case D3DDECLTYPE_SHORT2: *format = {2, GL_SHORT, false}; return true;
    case D3DDECLTYPE_SHORT4: *format = {4, GL_SHORT, false}; return true;
    case D3DDECLTYPE_UBYTE4N: *format = {4, GL_UNSIGNED_BYTE, true}; return true;
    case D3DDECLTYPE_SHORT2N: *format = {2, GL_SHORT, true}; return true;
    case D3DDECLTYPE_SHORT4N: *format = {4, GL_SHORT, true}; return true;
    case D3DDECLTYPE_USHORT2N: *format = {2, GL_UNSIGNED_SHORT, true}; return true;
    case D3DDECLTYPE_USHORT4N: *format = {4, GL_UNSIGNED_SHORT, true}; return true;
    case D3DDECLTYPE_UDEC3: *format = {4, GL_UNSIGNED_INT_2_10_10_10_REV, false}; return true;
    case D3DDECLTYPE_DEC3N: *format = {4, GL_INT_2_10_10_10_REV, true}; return true;
    case D3DDECLTYPE_FLOAT16_2: *format = {2, GL_HALF_FLOAT, false}; return true;
    case D3DDECLTYPE_FLOAT16_4: *format = {4, GL_HALF_FLOAT, false}; return true;
    // The format is left as it was for a type without an entry, such as D3DDECLTYPE_UNUSED, so
    // callers must check the result.
    default: return false;
    }
}

const char* D3DDeclUsageName(BYTE usage)
{
    // Indexed by the D3DDECLUSAGE value, so the order must follow that enum: POSITION is 0,
    // TEXCOORD 5, COLOR 10.
    static const char* const kNames[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE",
                                         "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                         "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
    return usage < sizeof kNames / sizeof kNames[0] ? kNames[usage] : "";
}

namespace {

struct t_fixed_place {
    BYTE usage, index;
};
// The position in this array is the attribute location: POSITION 0 has 0, TEXCOORD 0 has 4, PSIZE
// 0 has 15. D3DAttributeLocation and D3DBindAttributeLocations both read it, so moving a row
// changes both together.
constexpr t_fixed_place kFixedPlaces[] = {
    {D3DDECLUSAGE_POSITION, 0},    {D3DDECLUSAGE_NORMAL, 0},       {D3DDECLUSAGE_COLOR, 0},
    {D3DDECLUSAGE_COLOR, 1},       {D3DDECLUSAGE_TEXCOORD, 0},     {D3DDECLUSAGE_TEXCOORD, 1},
    {D3DDECLUSAGE_TEXCOORD, 2},    {D3DDECLUSAGE_TEXCOORD, 3},     {D3DDECLUSAGE_TEXCOORD, 4},
    {D3DDECLUSAGE_TEXCOORD, 5},    {D3DDECLUSAGE_TEXCOORD, 6},     {D3DDECLUSAGE_TEXCOORD, 7},
    {D3DDECLUSAGE_POSITIONT, 0},   {D3DDECLUSAGE_BLENDWEIGHT, 0},  {D3DDECLUSAGE_BLENDINDICES, 0},
    {D3DDECLUSAGE_PSIZE, 0},
};
static_assert(sizeof kFixedPlaces / sizeof kFixedPlaces[0] <= 16, "GL 3.3 offers 16 vertex attributes");

}  // namespace

int D3DAttributeLocation(BYTE usage, BYTE index)
{
    for (int place = 0; place < int(sizeof kFixedPlaces / sizeof kFixedPlaces[0]); ++place)
        if (kFixedPlaces[place].usage == usage && kFixedPlaces[place].index == index)
            return place;
    return -1;
}

void D3DBindAttributeLocations(unsigned program)
{
    for (GLuint place = 0; place < sizeof kFixedPlaces / sizeof kFixedPlaces[0]; ++place) {
        // Gives names such as in_TEXCOORD3, which shaders must spell the same way. GL ignores a
        // binding for a name the program does not use.
        const std::string name =
            std::string("in_") + D3DDeclUsageName(kFixedPlaces[place].usage) + std::to_string(kFixedPlaces[place].index);
        glBindAttribLocation(program, place, name.c_str());
    }
}
