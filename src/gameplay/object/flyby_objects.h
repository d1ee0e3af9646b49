// CFlyByObjects: the game objects that one frame's bullets may pass, gathered
// once from the scene's subdivision with the boxes it keeps for them. The
// fly-by notice of every bullet then picks the ones whose boxes touch its
// sphere from this short list, with the same test as the subdivision's sphere
// query, instead of walking the subdivision and meeting every other object of
// the level within that sphere. The list holds for one frame: objects do not
// move while the bullets fly.
#pragma once

#include "foundation/math/vec3.h"

#include <functional>
#include <vector>

class CGameObject;
class CScene;

class CFlyByObjects {
public:
    // Forgets the gathered objects; the next search gathers them again.
    void Reset();
    // Calls `visit` for every game object of the scene whose subdivision box touches the sphere,
    // in the order the subdivision's sphere query meets them → false (nothing visited) when the
    // scene has no subdivision.
    bool InSphere(CScene* scene, const Vec3& centre, float radius, const std::function<void(CGameObject*)>& visit);
    // Whether an object other than left_out (may be null) may hear a bullet flying start → end: its
    // box touches the sphere around the segment grown by the radius, taken a little wider than any
    // sphere InSphere is asked for a notice along a part of that segment → false only when no
    // notice of the segment reaches anyone; true when the scene has no subdivision.
    bool AnyNear(CScene* scene, const Vec3& start, const Vec3& end, float radius, const CGameObject* left_out);

    struct t_entry {
        CGameObject* object;
        Vec3 min, max;
    };

private:
    // Gathers the scene's game objects unless they are this frame's → false without a subdivision.
    bool Gather(CScene* scene);

    CScene* m_scene = nullptr;  // the scene the entries come from; null before a gathering
    std::vector<t_entry> m_entries;
};
