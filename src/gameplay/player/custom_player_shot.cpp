// What a player's shot may hit: the target vetting along the screen-centre
// ray, the ray itself and the point where it meets the world (the crosshair's
// point, which the rounds leave the weapon toward); the raise and lower
// sequences of the shooting.
#include "gameplay/player/custom_player.h"

#include "anim/anim_adaptor.h"
#include "foundation/math/vec3.h"
#include "game/camera/camera.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/ai/bullet_traces.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <vector>

namespace {

constexpr float kVetLength = 1000.0f;
constexpr float kVetRadius = 20.0f;
constexpr int32_t kVetCapacity = 512;

}  // namespace

bool CCustomPlayer::ScreenCentreRay(Vec3* origin, Vec3* direction)
{
    CCamera* camera = m_rules ? m_rules->GetGameCamera() : nullptr;
    if (!camera)
        return false;
    // The screen centre un-projects onto the camera's forward axis.
    *origin = camera->GetPosition();
    *direction = camera->GetDirection();
    return true;
}

Vec3 CCustomPlayer::CrosshairPoint(const Vec3& origin, const Vec3& direction, const Vec3& muzzle)
{
    const Vec3 end = Vec3Add(origin, Vec3Scale(direction, kVetLength));
    const float along = std::max(0.0f, Vec3Dot(Vec3Sub(muzzle, origin), direction));
    const Vec3 from = Vec3Add(origin, Vec3Scale(direction, along));
    CSceneObject* own = GetSceneObj();
    CScene::t_ray_hit hit;
    int32_t further = 0;
    if (along < kVetLength && TraceBulletSegment(own ? own->GetScene() : nullptr, own, from, end, false, &hit, nullptr,
                                                 0, &further))
        return hit.pos;
    return end;
}

CObjRef CCustomPlayer::PlayShotSequence(const char* node, float* length)
{
    CAnimAdaptor* sequence = PlayAnim(kShotSequenceChannel, node, kShotSequenceFade, kShotSequenceFade, 1);
    *length = sequence ? sequence->GetDuration() : 0.0f;
    return sequence ? sequence->GetRef() : CObjRef();
}

void CCustomPlayer::StopShotSequence(const CObjRef& sequence)
{
    // The mixer deletes a sequence once it has played out.
    if (auto* playing = static_cast<CAnimAdaptor*>(sequence.Get()))
        playing->Stop();
}

bool CCustomPlayer::SelectShotTarget(const Vec3& origin, const Vec3& direction)
{
    CSceneObject* own = GetSceneObj();
    CScene* scene = own ? own->GetScene() : nullptr;
    Vec3 end = Vec3Add(origin, Vec3Scale(direction, kVetLength));
    // The relationship kind of the player to the object (0 without one).
    auto relation = [this](CGameObject* object) {
        t_ai_relationship relationship;
        return object && Part().GetRelationshipTo(object, &relationship) ? relationship.kind : 0;
    };
    CScene::t_ray_hit hit;
    int32_t further = 0;
    if (TraceBulletSegment(scene, own, origin, end, false, &hit, nullptr, 0, &further)) {
        if (CGameObject* object = BoundGameObjectOf(hit.obj)) {
            if (m_rules && m_rules->IsGoreEnabled() && dynamic_cast<CAgent*>(object) &&
                !CCustomObject::IsObjectAlive(hit.obj))
                return false;
            switch (relation(object)) {
            case 1: m_act_mode.fight_target.Set(object); return true;
            case 2: return false;
            default: break;
            }
        }
        // Nothing behind what the round hits first can be in its way.
        end = hit.pos;
    }
    if (!scene)
        return true;
    std::vector<CScene::t_ray_hit> swept(kVetCapacity);
    const int found = scene->SweptSphereQuery(origin, end, kVetRadius, own, nullptr, nullptr, swept.data(),
                                              kVetCapacity);
    for (int i = 0; i < found; ++i) {
        CGameObject* object = BoundGameObjectOf(swept[size_t(i)].obj);
        switch (relation(object)) {
        case 1: m_act_mode.fight_target.Set(object); return true;
        case 2: return false;
        default: break;
        }
    }
    return true;
}
