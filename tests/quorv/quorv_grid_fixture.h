// The fixture of the grid and world-trace tests: a context on a test scene whose subdivision
// only knows its box (x and z from -100 to 100, y from 0 to 40), static boxes, packed
// single-primitive nodes and the values of a grid cell.
#pragma once

#include "quorv_sim_fixture.h"

#include "collide/grid/spatial_grid.h"
#include "scene/subdivision/scene_subdivision.h"
#include "support/scene/test_scene.h"

#include <bit>
#include <vector>

namespace quorv_test {

// A subdivision that only knows its box.
class CBoxOnlySubdiv : public CSceneSubdivision {
public:
    void GetBounds(Vec3* lo, Vec3* hi) override { *lo = m_lo, *hi = m_hi; }
    CSceneSubdivNode* AddObject(CSceneObject*) override { return nullptr; }
    CSceneSubdivNode* AddObjectToRoot(CSceneObject*) override { return nullptr; }
    bool RemoveObject(CSceneObject*) override { return false; }
    bool UpdateObject2(CSceneObject*, const Vec3&, const Vec3&, const Vec3&, const Vec3&) override { return true; }

    Vec3 m_lo{-100, 0, -100};
    Vec3 m_hi{100, 40, 100};
};

// A single-primitive node: word 0, the code word (two extra words), the floats, tag and flags.
inline std::vector<int32_t> PrimNode(int32_t kind, std::vector<float> floats)
{
    std::vector<int32_t> node{0, PrimCodeWord(kind, 2)};
    for (float f : floats)
        node.push_back(std::bit_cast<int32_t>(f));
    node.push_back(0);
    node.push_back(0);
    return node;
}

class QuorvGridTest : public QuorvSimTest {
protected:
    void SetUp() override
    {
        QuorvSimTest::SetUp();
        m_scene.m_subdivision = &m_subdiv;
        Ctx().SetScene(&m_scene);
    }
    // A static body with an upright box of the half extents at the point.
    CQuorvRBody* StaticBox(const Vec3& half, const Vec3& at)
    {
        CQuorvRBody* body = Body(2);
        body->SetPrimitiveBox(half);
        body->SetWorldTM(Placement(0, 0, at));
        return body;
    }
    // The values of a cell, oldest first.
    static std::vector<int32_t> CellValues(CSpatialGrid3D& grid, int cell)
    {
        std::vector<int32_t> values;
        const int32_t head = grid.GetCellHead(cell);
        if (head < 0)
            return values;
        for (int32_t at = grid.GetPool().Entry(head).prev; at != head; at = grid.GetPool().Entry(at).prev)
            values.push_back(grid.GetPool().Entry(at).value);
        return values;
    }
    // The bodies of the static records, oldest first.
    std::vector<CQuorvRBody*> StaticBodies()
    {
        std::vector<CQuorvRBody*> bodies;
        for (int32_t i = Ctx().m_staticRecords.FirstEntry(); i != -1; i = Ctx().m_staticRecords.NextEntry(i))
            bodies.push_back(Ctx().m_staticRecords.Value(i).body);
        return bodies;
    }

    CBoxOnlySubdiv m_subdiv;
    scene_support::CTestScene m_scene;
};

}  // namespace quorv_test
