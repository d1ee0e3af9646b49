// A scene subdivision that only knows its box (by default x and z from -100 to 100, y from 0 to
// 40): enough for the physics context to lay its grids over. Shared by the grid tests, the world
// trace fuzz target and benchmark.
#pragma once

#include "scene/subdivision/scene_subdivision.h"

namespace quorv_test {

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

}  // namespace quorv_test
