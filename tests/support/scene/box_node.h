// A geometry node of the subdivision's tests, benchmark and fuzz target: its
// box is given in world space (SO_BOUNDS_IN_WORLD) and moved by MoveTo, which
// tells the subdivision as a moved object does. Its line test hits where the
// segment enters the box (or at the start inside it) and counts its calls;
// its collision counts its calls and answers what the test sets. It draws
// m_atom_count atoms of one transform (its world matrix), with the request's
// override shader when one is set.
#pragma once

#include "scene/object/geometry_node.h"
#include "scene/subdivision/scene_queries.h"

#include <random>

namespace scene_support {

class CBoxNode : public CGeometryNode {
public:
    explicit CBoxNode(CScene* scene);

    int GetLocalBounds(Vec3* min, Vec3* max) override;
    int RayPick(t_trace_query& query) override;
    int CollideShape(t_collide_query& query) override;
    int GetRenderAtoms(CRenderAtomRequest* request) override;

    // Sets the box without telling the subdivision (before it is mapped).
    void SetBox(const Vec3& min, const Vec3& max);
    // Sets the box and re-places the object in the subdivision.
    void MoveTo(const Vec3& min, const Vec3& max);

    Vec3 m_min, m_max;
    int m_changed = 1;
    int m_pickable = 1;         // 0: never hit
    int m_collide_answer = 1;   // what CollideShape answers
    int m_ray_picks = 0;
    int m_collides = 0;
    int m_atom_count = 0;
};

// A node of the benchmarks' scattered worlds: a box of sides 1 to 5 whose lowest corner lies at a
// random place of the square [0, square) and a height of [0, 20); not yet mapped.
CBoxNode* MakeScatteredBox(CScene* scene, std::mt19937& random, float square);

}  // namespace scene_support
