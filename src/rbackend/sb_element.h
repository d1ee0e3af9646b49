// t_sb_element: one draw of one batch of shadow-caster geometry, the record
// the shadow-buffer renderer, its cascaded sun maps and its render-element
// cache share. Elements are drawn as indexed triangle lists; lists of them
// are sorted by SBElementLess so that plain geometry comes first, then the
// alpha-tested and then the alpha-tested two-sided batches, each run grouped
// by vertex buffer, index buffer and texture.
//
// 64-bit: the buffer handles are the device's records (pointer-wide), so the
// record is larger than the 32-bit design's; buffers are compared as
// uintptr_t.
#pragma once

#include "render/render_types.h"

#include <cstdint>

class CSceneObject;
struct t_ib_record;
struct t_vb_record;

struct t_sb_element {
    // Bits of flags.
    static constexpr uint8_t kAlphaTested = 0x1;
    static constexpr uint8_t kTwoSided = 0x2;
    // The cascade of an element not yet given one.
    static constexpr uint8_t kNoCascade = 255;

    t_vb_record* vb = nullptr;  // vertex stream 0
    t_ib_record* ib = nullptr;  // indices
    uint32_t decl = 0;          // the engine vertex format of vb (its declaration)
    int32_t start_index = 0;
    int32_t prim_count = 0;     // triangles
    int32_t min_index = 0;      // lowest and highest vertex used: max - min + 1 vertices
    int32_t max_index = 0;
    TexHandle texture = 0;      // alpha-test texture, 0 for plain geometry
    uint8_t alpha_ref = 0;
    uint8_t flags = 0;          // kAlphaTested, kTwoSided
    uint8_t cascade = kNoCascade;
    // Rows 0-2 of the node's (row-major) world matrix; row 3 is (0, 0, 0, id), id a sequence
    // number unique per submitted mesh instance and frame (equal ids share one "World").
    float world[16] = {};
    CSceneObject* node = nullptr;  // the caster

    float GetId() const { return world[15]; }
};

// The element order: flags, then vb, ib and texture, all ascending.
inline bool SBElementLess(const t_sb_element& a, const t_sb_element& b)
{
    if (a.flags != b.flags)
        return a.flags < b.flags;
    if (a.vb != b.vb)
        return reinterpret_cast<uintptr_t>(a.vb) < reinterpret_cast<uintptr_t>(b.vb);
    if (a.ib != b.ib)
        return reinterpret_cast<uintptr_t>(a.ib) < reinterpret_cast<uintptr_t>(b.ib);
    return a.texture < b.texture;
}
