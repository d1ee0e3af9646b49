// SubdivEntry: one entry of the context's subdivision records (CQuorvSimCtx::m_recordPool): a
// body's box in the static or the moving-body grid, read by the grids, the broad phase and the
// world queries. A static body has one entry per shape-tree node it was entered with; a moving
// body has one entry, its swept box, whose index the body keeps in gridLink.
#pragma once

#include "foundation/util/hyper_list.h"

#include <cstdint>

class CQuorvRBody;

struct SubdivEntry {
    CQuorvRBody* body;    // null in a list's head (the head's first word is its cursor)
    const int32_t* node;  // the shape-tree node (or the body's primitive root) the box covers
    float min[3];         // world box
    float max[3];
    uint32_t passFlags;   // working bits of the passes that read the entry
    uint32_t queryMask;   // the body's category flags when the entry was made
    int32_t stamp;        // the visit stamp of the last pass or query that met the entry
    uint32_t kinds;       // of a tree node: bit k for each kind its records convert to (0 for a
                          // single primitive, whose record may change in place: read when needed)
};
using CSubdivEntryPool = CHyperListT<SubdivEntry>;
