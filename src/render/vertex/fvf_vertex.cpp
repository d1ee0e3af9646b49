// Sizes and element offsets of the engine vertex format.
#include "render/vertex/fvf_vertex.h"

#include <bit>

namespace {

// One element in memory order: its flag, its size in bytes, its slot in the offsets record, and
// the size the offset walk steps over it.
struct t_element {
    uint32_t flag;
    int size;
    int slot;
    int walk_size;
};

// Row order is the memory order, not the order of the flag bits: diffuse is bit 0 but lies after
// position, weights and normal. BuildFormatDeclaration repeats this order by hand, so a moved row
// must move there too.
constexpr t_element kElements[] = {
    {FVF_XYZ, 12, FVFOffsets::XYZ, 12},
    {FVF_XYZRHW, 16, FVFOffsets::XYZRHW, 16},
    {FVF_WEIGHT1, 4, FVFOffsets::WEIGHT1, 4},
    {FVF_WEIGHT2, 4, FVFOffsets::WEIGHT1 + 1, 4},
    {FVF_WEIGHT3, 4, FVFOffsets::WEIGHT1 + 2, 4},
    {FVF_WEIGHT4, 4, FVFOffsets::WEIGHT1 + 3, 4},
    {FVF_WEIGHT5, 4, FVFOffsets::WEIGHT1 + 4, 4},
    {FVF_NORMAL, 12, FVFOffsets::NORMAL, 12},
    {FVF_DIFFUSE, 4, FVFOffsets::DIFFUSE, 4},
    {FVF_SPECULAR, 4, FVFOffsets::SPECULAR, 4},
    {FVF_UV0, 8, FVFOffsets::UV0, 8},
    {FVF_UV1, 8, FVFOffsets::UV0 + 1, 8},
    {FVF_UV2, 8, FVFOffsets::UV0 + 2, 8},
    {FVF_UV3, 8, FVFOffsets::UV0 + 3, 8},
    {FVF_UV4, 8, FVFOffsets::UV0 + 4, 8},
    {FVF_UV5, 8, FVFOffsets::UV0 + 5, 8},
    {FVF_UV6, 8, FVFOffsets::UV0 + 6, 8},
    {FVF_UV7, 8, FVFOffsets::UV0 + 7, 8},
    {FVF_EXTRA0, 12, FVFOffsets::EXTRA0, 12},
    {FVF_EXTRA1, 12, FVFOffsets::EXTRA1, 12},
    {FVF_RESERVED20, 8, FVFOffsets::RESERVED20, 4},
    {FVF_RESERVED21, 8, FVFOffsets::RESERVED21, 4},
    {FVF_RESERVED22, 8, FVFOffsets::RESERVED22, 8},
};

} // namespace

// Bits without a row add nothing. Position, normal, diffuse and set 0 (0x40B) give 12 + 12 + 4 + 8
// = 36.
int FVFGetVertexSize(uint32_t flags)
{
    int size = 0;
    for (const t_element& element : kElements)
        if (flags & element.flag)
            size += element.size;
    return size;
}

int FVFGetTexCoordCount(uint32_t flags)
{
    // Counts the sets present, not the highest one: sets 0 and 2 (0x1400) give 2.
    return std::popcount(flags & FVF_UVS);
}

int FVFGetElementOffset(uint32_t flags, uint32_t element)
{
    int offset = 0;
    for (const t_element& e : kElements) {
        if (!(flags & e.flag))
            continue;
        // Compared before the step, while offset is still the element's start: diffuse in 0x40B
        // gives 12 + 12 = 24. A word of several bits matches no row and ends in -1.
        if (e.flag == element)
            return offset;
        offset += e.walk_size;
    }
    return -1;
}

void FVFGetElementOffsets(uint32_t flags, FVFOffsets* offsets)
{
    // The walk writes only the slots of present elements; t_vertex_array::Element relies on -1 in
    // the others.
    for (int32_t& offset : offsets->offset)
        offset = -1;
    int offset = 0;
    for (const t_element& e : kElements) {
        if (!(flags & e.flag))
            continue;
        offsets->offset[e.slot] = offset;
        offset += e.walk_size;
    }
}
