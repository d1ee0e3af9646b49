// Kind 5, the grenade: the selected grenade goes into hand 0 for the throw
// gesture and leaves from the hand's bone along the screen centre when the
// gesture releases it.
#include "gameplay/player/custom_player.h"

#include "anim/biped.h"
#include "core/core_imports.h"
#include "game/base/game_base.h"
#include "game/camera/camera.h"
#include "gameobjects/game_utils.h"
#include "npc/npc_imports.h"
#include "scene/object/scene_object.h"

#include <cmath>

// Runs the throw as a small state machine: Update swaps the grenade into the right hand, opens the
// gesture and schedules the release event, and OnGameEvent answers that event with Release.
// Release takes the grenade out of hand and inventory and sends it off as a physics object.
// CanBeReplacedBy cleans up when another action takes over and brings back the item held before.
// The grenade's inventory key links these steps, with -1 meaning that no throw is under way.
bool CCP_Action_ThrowGrenade::Start(float time)
{
    m_grenade_key = m_previous_key = -1;
    return CCP_Action::Start(time);
}

// State 0 prepares the throw, state 1 waits for the gesture window to close, and state 2 asks for
// the idle action. Without a selected grenade it goes from 0 straight to 2.
bool CCP_Action_ThrowGrenade::Update(float time)
{
    switch (m_state) {
    case 0: {
        const int32_t key = m_player->m_used_grenade_key;
        if (key == -1) {
            m_state = 2;
            break;
        }
        float delay = kReleaseDelay;
        if (m_player->OpenActionWindow(kGesture)) {
            const CMAnimBipedCtx* ctx = m_player->GetBipedCtx();
            // The release falls at the end of the gesture: an action from 12.0 to 12.8 gives a
            // delay of 0.8. A missing context or a zero length keeps kReleaseDelay.
            const float length = ctx ? ctx->m_action_end - ctx->m_action_start : 0.0f;
            if (length != 0.0f)
                delay = length;
        }
        // The dose-shot toggle and the weapon kind are saved before PutToHand and written back
        // after it, so that the swap leaves both as they were.
        m_saved_toggle = m_player->m_act_mode.toggle_dose_shot;
        m_previous_key = m_player->GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT);
        const int32_t hold = m_player->GetWeaponKind();
        m_player->PutToHand(CCustomBaseAgent::E_CBA_HAND_RIGHT, key);
        m_player->SetWeaponKind(hold);
        m_player->m_act_mode.toggle_dose_shot = m_saved_toggle;
        m_grenade_key = key;
        if (Schedule(time + delay, kEventReleaseGrenade))
            m_state = 1;
        break;
    }
    case 1:
        if (m_player->IsActionWindowClosed())
            m_state = 2;
        break;
    case 2: m_player->SetNextAction(CCustomPlayer::kActionIdle); break;
    default: break;
    }
    return true;
}

bool CCP_Action_ThrowGrenade::CanBeReplacedBy(CCP_Action* next, bool* keep)
{
    *keep = false;
    if (next == this)
        return false;
    if (m_grenade_key != -1) {
        // The grenade goes out of the hand (when the throw has not taken it already) and the
        // item held before comes back.
        if (m_player->GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT) == m_grenade_key)
            m_player->ClearHand(CCustomBaseAgent::E_CBA_HAND_RIGHT);
        // A previous key of -1 means the hand was empty before the throw, so it stays empty.
        if (m_previous_key != -1)
            m_player->PutToHand(CCustomBaseAgent::E_CBA_HAND_RIGHT, m_previous_key);
        // With the key cleared, a release event that still arrives finds no slot and does nothing.
        m_grenade_key = -1;
    }
    return true;
}

bool CCP_Action_ThrowGrenade::OnGameEvent(int32_t code, int32_t /*parameter*/, float /*time*/)
{
    if (code != kEventReleaseGrenade)
        return false;
    Release();
    return true;
}

Vec3 CCP_Action_ThrowGrenade::ThrowVelocity(const Vec3& fallback)
{
    IPlayerRules* rules = m_player->Rules();
    CCamera* camera = rules ? rules->GetGameCamera() : nullptr;
    Vec3 direction = camera ? camera->GetDirection() : fallback;
    direction.y += m_player->PlayerGlobal(CCustomPlayer::PG_THROW_Y_CORRECTION).AsFloat();
    Vec3Normalize(direction);
    return Vec3Scale(direction, m_player->PlayerGlobal(CCustomPlayer::PG_THROWING_FORCE).AsFloat());
}

void CCP_Action_ThrowGrenade::Release()
{
    CCustomInventory* inventory = m_player->GetInventory();
    CCustomInventory::t_inv_slot* slot = m_grenade_key != -1 ? inventory->FindSlot(m_grenade_key) : nullptr;
    if (!slot)
        return;
    // Taken before RemoveSlot, because the slot must not be read after that.
    CSceneObject* grenade = slot->Object();
    if (m_player->GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT) == m_grenade_key) {
        const int32_t hold = m_player->GetWeaponKind();
        m_player->ClearHand(CCustomBaseAgent::E_CBA_HAND_RIGHT);
        m_player->SetWeaponKind(hold);
    }
    m_player->m_act_mode.toggle_dose_shot = m_saved_toggle;
    inventory->RemoveSlot(m_grenade_key, false, false);
    Matrix44 bone;
    if (!grenade || !m_player->GetBoneTM(kReleaseBone, &bone))
        return;
    // The grenade is placed at the bone before physics is enabled, and the velocity is set last,
    // on the enabled body.
    grenade->SetLocalTM(bone, 1);
    grenade->EstablishSceneLinks();
    EnablePhysics(grenade, 1);
    const Vec3 spin(m_player->Uniform(-1.0f, 1.0f), m_player->Uniform(-1.0f, 1.0f), m_player->Uniform(-1.0f, 1.0f));
    SetPhysVelocity(grenade, ThrowVelocity(bone.GetAxisZ()), spin);
    CGameSimObjectIface* object = grenade->GetGameObject();
    if (!object)
        return;
    CGameBase* game = m_player->GetGameBase();
    // A refusal is only logged; the arming below still runs.
    if (!object->GetSimNode() && game && !game->AddToSimulation(object))
        m_player->Error("'%s' - internal error: the game refused a grenade into its simulation", m_player->GetName());
    CBaseObject* body = object->GetObject();
    if (body && IsKindOfClass(body->GetRTTI(), "CCustomExplosive"))
        if (auto* explosive = QueryCoreIface<CCustomExplosiveIface>(body)) {
            explosive->Arm();
            explosive->SetReleasedBy(static_cast<CGameObject*>(m_player));
        }
}
