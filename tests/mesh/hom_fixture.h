// A synthetic occlusion map for the tester's tests: a 64 x 64 target of
// encoded depths, its pyramid, and a tester looking from the origin along +z
// with a 90-degree perspective (near 1, far 1000).
#pragma once

#include "mesh/occlusion/hom_pyramid.h"
#include "mesh/occlusion/hom_tester.h"

#include <cstdint>
#include <vector>

// The perspective of Direct3D (depth 0 at near, 1 at far) for points as column vectors.
inline Matrix44 PerspectiveFov90(float z_near, float z_far)
{
    Matrix44 m;
    m.m[0] = 1.0f;
    m.m[5] = 1.0f;
    m.m[10] = z_far / (z_far - z_near);
    m.m[11] = -z_near * z_far / (z_far - z_near);
    m.m[14] = 1.0f;
    return m;
}

// A box query of a world box, without clipping.
inline t_hom_aabb_query BoxQuery(const Vec3& min, const Vec3& max, uint32_t clip_mask = 0)
{
    t_hom_aabb_query query;
    query.min[0] = min.x, query.min[1] = min.y, query.min[2] = min.z;
    query.max[0] = max.x, query.max[1] = max.y, query.max[2] = max.z;
    query.clip_mask = clip_mask;
    return query;
}

class CSyntheticHOM {
public:
    static constexpr int kWidth = 64;
    static constexpr float kNear = 1.0f;

    CSyntheticHOM() : m_texels(kWidth * kWidth, 0xFFFFFFFFu)
    {
        const int count = HOMLevelCount(kWidth);
        for (int i = 0; i < count; ++i) {
            m_levels.emplace_back(size_t(HOMLevelBytes(i) / 4));
            m_pointers.push_back(m_levels.back().data());
        }
        m_tester.SetLevels(kWidth, kWidth, m_pointers.data(), count);
        m_tester.SetViewProj(PerspectiveFov90(kNear, 1000.0f), kNear, 1000.0f);
        Build();
    }
    // Texels [x0, x1) x [y0, y1) hold the value; Build makes the pyramid again.
    void Fill(int x0, int y0, int x1, int y1, uint32_t value)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                m_texels[size_t(y * kWidth + x)] = value;
        Build();
    }
    void Build() { BuildHOMPyramid(m_texels.data(), kWidth, m_pointers.data(), int(m_pointers.size())); }
    int Visible(const t_hom_aabb_query& query, const Vec3& viewer = Vec3(0, 0, 0))
    {
        return m_tester.IsAABBVisible(query, viewer);
    }

    std::vector<uint32_t> m_texels;
    std::vector<std::vector<uint32_t>> m_levels;
    std::vector<uint32_t*> m_pointers;
    CHOMTester m_tester;
};
