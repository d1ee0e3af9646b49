// The fixture of the grid and world-trace tests: a context on a test scene whose subdivision
// only knows its box (x and z from -100 to 100, y from 0 to 40), static boxes, static bodies of
// a shape, packed single-primitive nodes, the values of a grid cell and whether the last trace
// cast against a static body.
#pragma once

#include "quorv_box_subdiv.h"
#include "quorv_sim_fixture.h"

#include "collide/grid/spatial_grid.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "quorv/sim/quorv_colcache.h"
#include "support/scene/test_scene.h"

#include <bit>
#include <memory>
#include <vector>

namespace quorv_test {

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
    void TearDown() override
    {
        m_ctx.reset();  // the bodies go before their shapes
        m_shapes.clear();
        QuorvSimTest::TearDown();
    }
    // A static body with an upright box of the half extents at the point.
    CQuorvRBody* StaticBox(const Vec3& half, const Vec3& at)
    {
        CQuorvRBody* body = Body(2);
        body->SetPrimitiveBox(half);
        body->SetWorldTM(Placement(0, 0, at));
        return body;
    }
    // A new shape of the engine, kept until the context goes.
    CQuorvCDShapeRigid& NewShape()
    {
        m_shapes.push_back(std::make_unique<CQuorvCDShapeRigid>(m_engine.get()));
        return *m_shapes.back();
    }
    // A static body of the shape at the point.
    CQuorvRBody* StaticShape(CQuorvCDShapeRigid& shape, const Vec3& at)
    {
        CQuorvRBody* body = Body(2);
        body->SetShape(&shape);
        body->SetWorldTM(Placement(0, 0, at));
        return body;
    }
    // The body's cached pairs made anew by the narrow phase against every other body with geometry
    // (what the step's broad phase would hand on for a body reaching them all).
    void CollideWithAll(CQuorvRBody* body)
    {
        Ctx().GetColCache()->ForgetBodyPairs(body);
        const SubdivEntry mine{body, body->GetPrimitiveRoot(), {}, {}, 0, 0, 0, 0};
        int32_t cursor = -1;
        for (CQuorvRBody* other = Ctx().GetFirstBody(&cursor); other; other = Ctx().GetNextBody(&cursor)) {
            if (other == body || !other->GetPrimitiveRoot())
                continue;
            const SubdivEntry entry{other, other->GetPrimitiveRoot(), {}, {}, 0, 0, 0, 0};
            Ctx().CollideBodyPair(&mine, &entry);
        }
    }
    // Whether the last trace cast against a static record of the body.
    bool CastByLastTrace(const CQuorvRBody* body)
    {
        for (int32_t i = Ctx().m_staticRecords.FirstEntry(); i != -1; i = Ctx().m_staticRecords.NextEntry(i)) {
            const SubdivEntry& entry = Ctx().m_staticRecords.Value(i);
            if (entry.body == body && entry.stamp == Ctx().m_visitStamp)
                return true;
        }
        return false;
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
    std::vector<std::unique_ptr<CQuorvCDShapeRigid>> m_shapes;
};

}  // namespace quorv_test
