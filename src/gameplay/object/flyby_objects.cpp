#include "gameplay/object/flyby_objects.h"

#include "foundation/rtti/cached_cast.h"
#include "gameobjects/object/game_object.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_subdivision.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Keeps every object of the walk that has a game object, with its box.
class CGameObjectBoxes : public CSubdivObjectVisitor {
public:
    explicit CGameObjectBoxes(std::vector<CFlyByObjects::t_entry>* out) : m_out(out) {}
    bool TestBox(const Vec3&, const Vec3&, void*) override { return true; }
    bool VisitObject(CSceneObject* object, void*, const Vec3* min, const Vec3* max) override
    {
        CGameSimObjectIface* bound = object ? object->GetGameObject() : nullptr;
        auto* game_object = bound ? CachedCast<CGameObject>(bound->GetObject()) : nullptr;
        if (game_object && min && max)
            m_out->push_back({game_object, *min, *max});
        return true;
    }

private:
    std::vector<CFlyByObjects::t_entry>* m_out;
};

// The subdivision's sphere against a box, with its arithmetic.
bool SphereTouches(const Vec3& centre, float radius_sq, const Vec3& min, const Vec3& max)
{
    const auto excess = [](float c, float lo, float hi) { return c < lo ? lo - c : c > hi ? c - hi : 0.0f; };
    const float x = excess(centre.x, min.x, max.x), y = excess(centre.y, min.y, max.y),
                z = excess(centre.z, min.z, max.z);
    float distance_sq = 0.0f;
    distance_sq += x * x;
    distance_sq += y * y;
    distance_sq += z * z;
    return distance_sq <= radius_sq;
}

}  // namespace

void CFlyByObjects::Reset()
{
    m_scene = nullptr;
    m_entries.clear();
}

bool CFlyByObjects::Gather(CScene* scene)
{
    CSceneSubdivision* subdivision = scene ? scene->GetSubdivision() : nullptr;
    if (!subdivision)
        return false;
    if (m_scene != scene) {
        // The walk of a box around everything meets the objects in the order of any narrower walk.
        m_entries.clear();
        CGameObjectBoxes boxes(&m_entries);
        subdivision->ProcessObjectsInAABB(&boxes, nullptr, Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX),
                                          Vec3(FLT_MAX, FLT_MAX, FLT_MAX), nullptr);
        m_scene = scene;
    }
    return true;
}

bool CFlyByObjects::InSphere(CScene* scene, const Vec3& centre, float radius,
                             const std::function<void(CGameObject*)>& visit)
{
    if (!Gather(scene))
        return false;
    const float radius_sq = radius * radius;
    for (const t_entry& entry : m_entries) {
        if (SphereTouches(centre, radius_sq, entry.min, entry.max))
            visit(entry.object);
    }
    return true;
}

bool CFlyByObjects::AnyNear(CScene* scene, const Vec3& start, const Vec3& end, float radius,
                            const CGameObject* left_out)
{
    if (!Gather(scene))
        return true;
    // A notice's sphere lies inside this one: its middle is nearer this middle by as much as its
    // reach is shorter. The slack covers the rounding of its end (a hit point off the exact line).
    const Vec3 middle = Vec3Scale(Vec3Add(start, end), 0.5f);
    float reach = Vec3Length(Vec3Sub(end, start)) * 0.5f + radius;
    const float size = std::max({std::fabs(middle.x), std::fabs(middle.y), std::fabs(middle.z), reach});
    reach += 1e-3f * (1.0f + size);
    const float reach_sq = reach * reach;
    // The sphere test without a branch on the side of the box the middle lies on (few objects are
    // near, so the branches went every way): the middle's distance from its nearest point in the
    // box; a distance that is no number counts as near.
    const auto off = [](float c, float lo, float hi) { return c - std::min(std::max(c, lo), hi); };
    for (const t_entry& entry : m_entries) {
        const float x = off(middle.x, entry.min.x, entry.max.x), y = off(middle.y, entry.min.y, entry.max.y),
                    z = off(middle.z, entry.min.z, entry.max.z);
        if (!(x * x + y * y + z * z > reach_sq) && entry.object != left_out)
            return true;
    }
    return false;
}
