// CDebugPrimitives: the game's list of timed debug primitives (crosses,
// lines, oriented boxes) that fade out over their life and go when it ends.
// Records come from the shared node pool of their type (blocks of 255).
#pragma once

#include "foundation/common/node_pool.h"
#include "foundation/math/vec3.h"
#include "render/render_types.h"

#include <cstdint>

class CRendDevice;

class CDebugPrimitives {
public:
    enum EKind : int32_t { DP_CROSS = 0, DP_LINE = 1, DP_BOX = 2 };

    struct t_primitive {
        float start = 0.0f;
        float end = 0.0f;
        int32_t kind = DP_CROSS;
        Vec3 a, b;             // cross: centre, (half size, 0, 0); line: from, to
        t_oriented_box box;    // kind 2
        uint32_t colour = 0;   // its alpha is replaced when drawn
        t_primitive* next = nullptr;
    };

    CDebugPrimitives() = default;
    ~CDebugPrimitives() { Clear(); }
    CDebugPrimitives(const CDebugPrimitives&) = delete;
    CDebugPrimitives& operator=(const CDebugPrimitives&) = delete;

    // Append a record living from time to time + duration.
    void AddCross(float time, const Vec3& centre, float half_size, uint32_t colour, float duration);
    void AddLine(float time, const Vec3& from, const Vec3& to, uint32_t colour, float duration);
    void AddBox(float time, const t_oriented_box& box, uint32_t colour, float duration);
    void Clear();
    int GetCount() const { return m_count; }

    // Nothing for an empty list. Otherwise, with alpha blending (source factor 4, destination
    // factor 5) pushed and stage 0's texture unset, drops every record that ended before the time
    // and draws the others with alpha (1 - f) x 255, f their elapsed share of their life; then
    // flushes the 3-D lines and pops the states.
    void Draw(CRendDevice* device, float time);

private:
    t_primitive* Append(float time, uint32_t colour, float duration, int32_t kind);

    CSharedNodePool<t_primitive> m_pool;
    t_primitive* m_head = nullptr;
    t_primitive* m_tail = nullptr;
    int m_count = 0;
};
