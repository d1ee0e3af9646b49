// CollisionJob: the narrow phase's record of one body pair (or one queried body) while its shapes
// are descended; it lives on the caller's stack. PairFilter: the rule that decides whether two
// bodies collide and how deeply their pair is tested.
#pragma once

#include "quorv/sim/quorv_subdiv_entry.h"

#include <cstdint>

class CQuorvRBody;

struct CollisionJob {
    const SubdivEntry* first = nullptr;    // the pair's first member (unset by the primitive query)
    const SubdivEntry* second = nullptr;   // the member whose shape is descended
    const int32_t* firstRecord = nullptr;  // the first member's record; null for a free primitive
    float prim[16] = {};                   // the first member's primitive (or, tree against tree,
                                           // the first body's frame in the second body's frame)
    int32_t primKind = 0;                  // kind of prim (low 8 bits count)
    int32_t cachePair = -1;                // the cache pair receiving the results
    int32_t wantContacts = 0;              // nonzero: contacts; zero: overlap only
};

// The modes PairFilter answers.
enum EQuorvPairMode : int32_t {
    QPM_BOXES = 0x1000,       // the boxes' overlap is enough
    QPM_PRIMITIVES = 0x2000,  // the primitives are tested for overlap
    QPM_CONTACTS = 0x8000,    // contacts are generated
};

// 1 with *mode when bodies of the flags words fa and fb collide: a group bit of one meets the
// matching mask bit of the other, and at least one of them is in group 1 or 2. The mode: with
// 0x8000 on either, primitives (0x2000) when either is in group 3 or refuses contacts, else
// contacts; then 0x2000; then 0x1000; else 0 (and no pair).
inline int PairFilterFlags(uint32_t fa, uint32_t fb, int32_t* mode)
{
    const auto meets = [](uint32_t g, uint32_t m) {
        return ((g & 0x10) && (m & 0x100)) || ((g & 0x20) && (m & 0x200)) || ((g & 0x40) && (m & 0x400));
    };
    if (!meets(fa, fb) && !meets(fb, fa))
        return 0;
    const uint32_t f = fa | fb;
    if (!(f & 0x30))
        return 0;
    if (f & 0x8000)
        *mode = (f & 0x1000040) ? QPM_PRIMITIVES : QPM_CONTACTS;
    else if (f & 0x2000)
        *mode = QPM_PRIMITIVES;
    else if (f & 0x1000)
        *mode = QPM_BOXES;
    else
        return 0;
    return 1;
}

// PairFilterFlags on the two bodies' flags words.
int PairFilter(const CQuorvRBody* a, const CQuorvRBody* b, int32_t* mode);
