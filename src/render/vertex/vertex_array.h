// A view of vertices that another subsystem keeps in its own memory: the
// data, the count, the engine vertex format, and the size and element
// offsets that the format fixes.
#pragma once

#include "render/vertex/fvf_vertex.h"

struct t_vertex_array {
    void* data = nullptr;
    int count = 0;
    uint32_t format = 0;
    int vertex_size = 0;
    FVFOffsets offsets;

    t_vertex_array(void* vertices, int vertex_count, uint32_t engine_format)
        : data(vertices), count(vertex_count), format(engine_format), vertex_size(FVFGetVertexSize(engine_format))
    {
        FVFGetElementOffsets(engine_format, &offsets);
    }
    // Where element slot (FVFOffsets) of vertex i lies, or null when the format lacks it.
    void* Element(int i, int slot) const
    {
        const int32_t offset = offsets.offset[slot];
        return offset < 0 ? nullptr : static_cast<char*>(data) + ptrdiff_t(i) * vertex_size + offset;
    }
};
