// The glass's texture atlas of 2 x 2 quarters: the intact glass top left, three quarters of
// cracked edges. A broken piece takes a quarter whose drawn edges fit its free edges.
#include "quorv/actuators/glass/actuator2_glass.h"

#include "foundation/random/mt_random.h"

#include <cmath>
#include <cstdlib>

namespace {

// The share of the rectangle, 0 for an empty one.
float GlassRatio(float offset, float size) { return size != 0.0f ? offset / size : 0.0f; }

// One unit draw of the program-wide generator, as the layout takes it.
float GlassLayoutDraw() { return float(double(Random()) * 2.3283064e-10); }

// The coordinates of vertices 0, 1, 2 within a quarter by free-edge mask (1-7).
constexpr float kGlassEdgeLayouts[8][3][2] = {
    {},
    {{0.49f, 0.48f}, {0.49f, 0.02f}, {0.26f, 0.25f}},
    {{0.26f, 0.25f}, {0.49f, 0.48f}, {0.49f, 0.02f}},
    {{0.48f, 0.49f}, {0.25f, 0.26f}, {0.02f, 0.49f}},
    {{0.49f, 0.02f}, {0.26f, 0.25f}, {0.49f, 0.48f}},
    {{0.25f, 0.26f}, {0.02f, 0.49f}, {0.48f, 0.49f}},
    {{0.02f, 0.49f}, {0.48f, 0.49f}, {0.25f, 0.26f}},
    {{0.02f, 0.01f}, {0.48f, 0.01f}, {0.25f, 0.24f}},
};
// A piece with no free edge: one of three turns of the same corner.
constexpr float kGlassInnerLayouts[3][3][2] = {
    {{0.01f, 0.02f}, {0.24f, 0.25f}, {0.01f, 0.48f}},
    {{0.24f, 0.25f}, {0.01f, 0.48f}, {0.01f, 0.02f}},
    {{0.01f, 0.48f}, {0.01f, 0.02f}, {0.24f, 0.25f}},
};

}  // namespace

int GlassNeedsCrackLayout(int mask, const float* uv0, const float* uv1, const float* uv2)
{
    const float g = (uv0[0] + uv1[0] + uv2[0]) / 3.0f;
    const float h = (uv0[1] + uv1[1] + uv2[1]) / 3.0f;
    if (g < 0.5f)
        return 1;
    const float gq = g - 0.5f;
    if (std::fabs(gq - 0.25f) < 0.01f) {
        if (h > 0.25f)
            return mask == 3 || mask == 5 || mask == 6 ? 0 : 1;
        return mask != 7 ? 1 : 0;
    }
    if (gq > 0.25f)
        return mask == 1 || mask == 2 || mask == 4 ? 0 : 1;
    return mask != 0 ? 1 : 0;
}

void CActuator2_Glass::LayOutCrackedTriangle(int32_t position)
{
    CActuatorMesh::t_vertex* v = m_mesh.GetLockedVertices() + position;
    int mask = 0;
    for (int k = 0; k < 3; ++k) {
        if (m_mesh.m_neighbours[size_t(position + k)] == CActuatorMesh::kRemovedNeighbour)
            mask |= 1 << k;
    }
    const float uv[3][2] = {{v[0].u, v[0].v}, {v[1].u, v[1].v}, {v[2].u, v[2].v}};
    if (!GlassNeedsCrackLayout(mask, uv[0], uv[1], uv[2]))
        return;
    const float r = GlassLayoutDraw();
    const float quarterU = r < 0.3333f ? 0.0f : 0.5f;
    const float quarterV = r < 0.3333f ? 0.5f : (r < 0.6666f ? 0.0f : 0.5f);
    const float (*layout)[2] = kGlassEdgeLayouts[mask];
    if (mask == 0) {
        const float turn = GlassLayoutDraw();
        layout = kGlassInnerLayouts[turn < 0.3333f ? 0 : (turn < 0.6666f ? 1 : 2)];
    }
    for (int k = 0; k < 3; ++k) {
        v[k].u = quarterU + layout[k][0];
        v[k].v = quarterV + layout[k][1];
    }
}

int CActuator2_Glass::UpdateTexCoords()
{
    std::srand(0);
    CActuatorMesh::t_vertex* vertices = m_mesh.GetLockedVertices();
    const int32_t count = m_mesh.GetUsedVertexCount();
    if (!vertices || count <= 0)
        return 0;
    if (m_liveEnd < 0) {
        const float sx = m_prop_glass_sizex, sy = m_prop_glass_sizey;
        for (int32_t i = 0; i < count; ++i) {
            vertices[i].u = GlassRatio(vertices[i].position.x + sx, 2.0f * sx) * 0.49f;
            vertices[i].v = GlassRatio(vertices[i].position.y + sy, 2.0f * sy) * 0.49f;
        }
        return 1;
    }
    const int32_t indices = m_mesh.GetUsedIndexCount();
    if (int32_t(m_mesh.m_neighbours.size()) < indices)
        return 0;
    for (int32_t position = 0; position + 2 < indices; position += 3)
        LayOutCrackedTriangle(position);
    return 1;
}
