/*
 * Builds Direct3D 9 vertex element lists, either from explicit stream, type and usage inputs or
 * from an engine format word. Both ways keep a running byte offset that grows by the size of each
 * type, and both close the list with the end marker by which Direct3D finds its length.
 */
#include "render/vertex/vertex_decl.h"

#include "render/vertex/fvf_vertex.h"

#include <bit>

namespace {

// Bytes of each Direct3D declaration type, FLOAT1 .. UNUSED.
constexpr int kTypeSizes[18] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8, 0};
constexpr uint32_t kUsageCount = 14;

// Places the element at the current offset, then advances it, so calls must follow memory order.
// The type indexes kTypeSizes unchecked and must be below 18.
void Append(std::vector<D3DVERTEXELEMENT9>* elements, int* offset, BYTE type, BYTE usage, BYTE index)
{
    elements->push_back({0, WORD(*offset), type, D3DDECLMETHOD_DEFAULT, usage, index});
    *offset += kTypeSizes[type];
}

} // namespace

std::vector<D3DVERTEXELEMENT9> BuildDeclarationElements(const t_decl_input* inputs, int count)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        // An out-of-range type becomes UNUSED, whose size 0 leaves the next element's offset
        // unmoved.
        const BYTE type = inputs[i].type < 18 ? BYTE(inputs[i].type) : BYTE(D3DDECLTYPE_UNUSED);
        const BYTE usage = inputs[i].usage < kUsageCount ? BYTE(inputs[i].usage) : BYTE(255);
        elements.push_back({inputs[i].stream, WORD(offset), type, D3DDECLMETHOD_DEFAULT, usage, 0});
        offset += kTypeSizes[type];
    }
    elements.push_back(D3DDECL_END());
    return elements;
}

bool BuildFormatDeclaration(uint32_t engine_format, std::vector<D3DVERTEXELEMENT9>* elements)
{
    // Refused before the clear, so a failed call leaves the caller's list as it was.
    if (engine_format & (FVF_RESERVED20 | FVF_RESERVED21 | FVF_RESERVED22))
        return false;
    elements->clear();
    int offset = 0;
    if (engine_format & FVF_XYZ)
        Append(elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    if (engine_format & FVF_XYZRHW)
        Append(elements, &offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    // Only the number of weights counts, not which bits are set. One type holds at most four
    // floats, so five weights become FLOAT4 plus FLOAT1 at index 1, 16 + 4 = 20 bytes.
    if (const int weights = std::popcount(engine_format & FVF_WEIGHTS)) {
        Append(elements, &offset, BYTE(D3DDECLTYPE_FLOAT1 + (weights > 4 ? 3 : weights - 1)), D3DDECLUSAGE_BLENDWEIGHT,
               0);
        if (weights > 4)
            Append(elements, &offset, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_BLENDWEIGHT, 1);
    }
    if (engine_format & FVF_NORMAL)
        Append(elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (engine_format & FVF_DIFFUSE)
        Append(elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (engine_format & FVF_SPECULAR)
        Append(elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    // Indices are handed out without gaps: sets 0 and 2 become TEXCOORD 0 and 1, and a following
    // extension element gets 2.
    BYTE texcoord = 0;
    for (uint32_t set = FVF_UV0; set <= FVF_UV7; set <<= 1)
        if (engine_format & set)
            Append(elements, &offset, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, texcoord++);
    for (uint32_t extra : {uint32_t(FVF_EXTRA0), uint32_t(FVF_EXTRA1)})
        if (engine_format & extra)
            Append(elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, texcoord++);
    elements->push_back(D3DDECL_END());
    return true;
}
