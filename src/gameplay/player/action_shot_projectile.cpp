// A launcher's round: the projectile prefab made at the weapon in the right
// hand and sent off by its class - an explosive thrown from the muzzle, a
// rocket at whatever the screen centre shows, with the launcher's loaded
// round hidden and the back blast behind it.
#include "gameplay/player/custom_player.h"

#include "game/base/game_base.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/vehicles/rocket.h"
#include "gameplay/explosive/custom_explosive.h"
#include "geometry/model/anim_model.h"
#include "scene/object/scene_object.h"

// Makes the round from the weapon's prefab name, places it at the right hand's matrix and lets its
// class decide the flight. An explosive gets physics and a velocity before it joins the
// simulation, is then marked as released by the player, and the call ends. A rocket joins first
// and is then sent at the object that the ray along origin and direction hits, or off through
// FlyDir. The launcher's loaded part and the back blast follow for rockets only.
void CCP_Action_ShotFromGun::LaunchProjectile(const npc_items::t_firearm_info& weapon, CSceneObject* launcher,
                                              const Vec3& origin, const Vec3& direction, const Vec3& muzzle)
{
    const char* prefab = weapon.projectile.GetText();
    if (!prefab)
        return;
    CSceneObject* round = m_player->GetInventory()->InstantiatePrefab(prefab);
    if (!round) {
        m_player->Error("Projectile prefab '%s' cannot be made", prefab);
        return;
    }
    Matrix44 at;
    m_player->GetHandReferenceMatrix(CCustomBaseAgent::E_CBA_HAND_RIGHT, &at);
    round->SetLocalTransformUpdateLinks(at, 1);
    round->Init();
    CGameSimObjectIface* object = round->GetGameObject();
    CBaseObject* body = object ? object->GetObject() : nullptr;
    auto* explosive = dynamic_cast<CCustomExplosive*>(body);
    auto* rocket = dynamic_cast<CRocket*>(body);
    // Both casts start from body, which is null without a game object, so passing this test also
    // proves object non-null for the unchecked uses below.
    if (!explosive && !rocket)
        return;
    if (explosive) {
        EnablePhysics(round, 1);
        Vec3 back = Vec3Sub(origin, muzzle);
        Vec3Normalize(back);
        const Vec3 spin(m_player->Uniform(-1.0f, 1.0f), m_player->Uniform(-1.0f, 1.0f), m_player->Uniform(-1.0f, 1.0f));
        SetPhysVelocity(round,
                        Vec3Add(Vec3Scale(back, weapon.bullet_speed), Vec3Scale(direction, kGrenadeCameraSpeed)),
                        spin);
    }
    CGameBase* game = m_player->GetGameBase();
    // A round that already has a simulation node is not added a second time; without a game the
    // addition counts as failed.
    if (!object->GetSimNode() && !(game && game->AddToSimulation(object))) {
        // The round is spent all the same.
        m_player->Error("Projectile prefab '%s' cannot join the game; it is deleted", prefab);
        m_player->GetInventory()->DeleteItem(round);
        return;
    }
    if (explosive) {
        explosive->CallScriptEvent();
        explosive->MarkReleased(m_player);
        return;
    }
    Vec3 point;
    IPlayerRules* rules = m_player->Rules();
    CBaseObject* hit = rules ? rules->RayHit(origin, direction, kRocketReach, m_player->GetSceneObj(), &point) : nullptr;
    auto* target = dynamic_cast<CSceneObject*>(hit);
    if (target) {
        // The offset is the hit point relative to the target's origin in world axes: a hit at (12,
        // 5, 0) on a target at (10, 5, 0) gives (2, 0, 0).
        const Vec3 offset = Vec3Sub(point, target->GetWorldTM().GetTranslation());
        rocket->FlyTarget(target, &offset);
    } else {
        rocket->FlyDir();
    }
    if (auto* model = dynamic_cast<CAnimModel*>(launcher))
        model->SetPartVisible(kLoadedRocketPart, 0, 1);
    Matrix44 rear;
    if (m_player->GetMuzzleMatrix(CCustomBaseAgent::E_CBA_HAND_RIGHT, &rear, 1))
        RocketBackfireEffect(game, rear.GetTranslation(), rear.GetAxisZ(), m_player);
}
