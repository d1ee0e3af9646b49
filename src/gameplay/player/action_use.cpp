// Kind 6, use: the pick-up offers for the manipulable objects in front of the
// player, then the use notice to the use target or to the usable passive
// objects in front.
#include "gameplay/player/custom_player.h"

#include "core/events/core_event.h"
#include "game/camera/camera.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "scene/object/scene_object.h"

namespace {

// The core event that tells an object it is used (no payload).
void NotifyUse(CGameObject* object)
{
    CCoreEvent event(CE_GAME_RULE_EVENT);
    object->OnNotify(&event);
}

}  // namespace

// The states run 0, 2, 1: set the end time and schedule the probe, wait for the end, ask for idle.
// The use itself happens in OnGameEvent when the probe event arrives.
bool CCP_Action_Use::Update(float time)
{
    switch (m_state) {
    case 0:
        m_end_time = time + kDuration;
        Schedule(time + kProbeDelay, kEventUseProbe);
        m_state = 2;
        break;
    case 2:
        if (time >= m_end_time)
            m_state = 1;
        break;
    case 1: m_player->SetNextAction(CCustomPlayer::kActionIdle); break;
    default: break;
    }
    return true;
}

// Pick-up offers are made first, whether or not there is a use target. A use target then takes the
// notice alone; the passive objects get theirs only without one.
bool CCP_Action_Use::OnGameEvent(int32_t code, int32_t /*parameter*/, float /*time*/)
{
    if (code != kEventUseProbe)
        return false;
    OfferPickups();
    // The stored handle is resolved now, since the object picked by the periodic use test may be
    // gone; the passive objects are then tried instead.
    if (CGameObject* target = ResolveGameObject(m_player->m_act_mode.use_target)) {
        NotifyUse(target);
        return true;
    }
    UsePassiveObjects();
    return true;
}

// Gathers candidates from a sphere around the player, then filters each by distance, view angle
// and line of sight. Every one that passes is offered, not just the nearest.
void CCP_Action_Use::OfferPickups()
{
    IPlayerRules* rules = m_player->Rules();
    CSceneObject* own = m_player->GetSceneObj();
    if (!rules || !own)
        return;
    const Vec3 position = m_player->GetWorldMatrix().GetTranslation();
    std::vector<CSceneObject*> found, candidates;
    // The sphere's centre is the player's origin raised by kPickupRaise along y.
    rules->QueryObjectsInSphere(Vec3(position.x, position.y + kPickupRaise, position.z), kPickupRadius, &found);
    for (CSceneObject* object : found)
        CCustomObject::CollectManipulable(object, &candidates);
    // The origin of the screen-centre ray.
    CCamera* camera = rules->GetGameCamera();
    const Vec3 eye = camera ? camera->GetPosition() : position;
    CCustomObject& part = m_player->Part();
    for (CSceneObject* candidate : candidates) {
        float angle = 0.0f;
        int32_t index = -1;
        // The conditions short-circuit, so the line of sight is tested only for candidates within
        // reach and inside the view angle.
        if (candidate == own || part.GetDistanceTo(candidate) > kPickupRadius ||
            !part.TestIsInFovX(false, candidate, kHalfAngle, &angle) ||
            !part.TestLineOfSight_C(0, own, eye, candidate, false, &index))
            continue;
        m_player->RaiseTryPickup(candidate);
    }
}

// Filters as OfferPickups does, but collects game objects instead of scene objects and passes no
// camera position to the sight test.
void CCP_Action_Use::UsePassiveObjects()
{
    IPlayerRules* rules = m_player->Rules();
    CSceneObject* own = m_player->GetSceneObj();
    if (!rules || !own)
        return;
    const Vec3 position = m_player->GetWorldMatrix().GetTranslation();
    std::vector<CSceneObject*> found;
    std::vector<CGameObject*> usable;
    rules->QueryObjectsInSphere(Vec3(position.x, position.y + kPassiveRaise, position.z), kPassiveRadius, &found);
    for (CSceneObject* object : found)
        if (auto* game_object = dynamic_cast<CGameObject*>(object->GetBoundGameObject()))
            CCustomObject::CollectUsablePassive(game_object, &usable);
    CCustomObject& part = m_player->Part();
    for (CGameObject* object : usable) {
        CSceneObject* placed = object->GetSceneObj();
        float angle = 0.0f;
        int32_t index = -1;
        // An object without a scene object has no place to measure and is skipped. Each one that
        // passes is notified.
        if (placed && part.GetDistanceTo(placed) <= kPassiveRadius &&
            part.TestIsInFovX(false, placed, kHalfAngle, &angle) &&
            part.TestLineOfSightFrom(0, own, placed, false, &index))
            NotifyUse(object);
    }
}
