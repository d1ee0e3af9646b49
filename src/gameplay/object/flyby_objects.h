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

    struct t_entry {
        CGameObject* object;
        Vec3 min, max;
    };

private:
    CScene* m_scene = nullptr;  // the scene the entries come from; null before a gathering
    std::vector<t_entry> m_entries;
};
