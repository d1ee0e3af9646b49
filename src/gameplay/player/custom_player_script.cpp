// The nine script functions the player registers: control, movement and the
// forced crouch, the damage reaction, picking objects up with the autoswap,
// and the grenade selection. A parameter of the wrong type is the shared
// bad-parameter error and the result false, with nothing changed.
#include "gameplay/player/custom_player.h"

#include "npc/inventory/item_info.h"
#include "scene/object/scene_object.h"
#include "script/object/script_object.h"

namespace {

// Script calls reach the player through these functions: the receiving object is cast to the
// player, the parameters are checked, and only then is the player touched. The outcome goes into
// the result, and the return value stays 1 even on failure, so a receiver that is no player simply
// yields false. The calls leave state behind for later ones: the autoswap switch steers the next
// pick-up, the grenade key holds the selection, and the forced crouch remembers the stance it
// replaced. Registration ties the script names to the functions.
CCustomPlayer* PlayerOf(CScriptObject* object) { return dynamic_cast<CCustomPlayer*>(object); }

// Parameter index as a bool, the default when the call gives fewer → true; false after the report
// for another type.
bool OptionalBool(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                  bool fallback, bool* out)
{
    *out = fallback;
    // A missing parameter is no error: the fallback stored above stands, and the caller goes on.
    if (index >= params->count)
        return true;
    if (!ScriptParamIs(object, params, index, SV_BOOL, function))
        return false;
    *out = params->values[index].value.i != 0;
    return true;
}

// The scene object of handle parameter 0 (a game object's or the object itself); null when it
// does not resolve.
CSceneObject* HandleObject(const t_script_params* params)
{
    // The handle is read without a type check, so callers must have passed parameter 0 through
    // ScriptParamIs with SV_HANDLE first.
    auto* base = static_cast<CBaseObject*>(params->values[0].value.handle);
    // A game object is tried first because scripts may pass either kind; its scene object can
    // itself be null, and that null is returned.
    if (auto* object = dynamic_cast<CGameObject*>(base))
        return object->GetSceneObj();
    return dynamic_cast<CSceneObject*>(base);
}

int ExportEnableControl(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    CCustomPlayer* player = PlayerOf(object);
    // The camera flag keeps this true unless exactly two parameters come, so a call with one or
    // three parameters passes true on.
    bool enable = false, camera = true;
    // The fallback is false, so a bare EnableControl() takes control away.
    if (!player || !OptionalBool(object, params, 0, "EnableControl", false, &enable))
        return 1;
    // The camera flag counts only in a call of exactly two parameters.
    if (params->count == 2 && !OptionalBool(object, params, 1, "EnableControl", true, &camera))
        return 1;
    player->EnableControl(enable, camera);
    result->value.i = 1;
    return 1;
}

int ExportHasControl(CScriptObject* object, t_script_params* /*params*/, CScriptValue* result)
{
    CCustomPlayer* player = PlayerOf(object);
    *result = CScriptValue::Bool(player && player->HasControl() ? 1 : 0);
    return 1;
}

int ExportDamageReaction(CScriptObject* object, t_script_params* /*params*/, CScriptValue* result)
{
    CCustomPlayer* player = PlayerOf(object);
    // The result only tells that the object is a player, not what the reaction did.
    if (player)
        player->DamageReaction();
    *result = CScriptValue::Bool(player ? 1 : 0);
    return 1;
}

int ExportPickUpObject(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    CCustomPlayer* player = PlayerOf(object);
    // The type check must come before HandleObject; the result is then the player's own answer
    // from CCustomPlayer::PickUpObject.
    if (player && ScriptParamIs(object, params, 0, SV_HANDLE, "PickUpObject"))
        result->value.i = player->PickUpObject(HandleObject(params)) ? 1 : 0;
    return 1;
}

int ExportIsObjectPickupable(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    CCustomPlayer* player = PlayerOf(object);
    if (!player || !ScriptParamIs(object, params, 0, SV_HANDLE, "IsObjectPickupable"))
        return 1;
    CCustomInventory* inventory = player->GetInventory();
    // This only asks the inventory and adds nothing; a player without an inventory answers false.
    result->value.i = inventory && inventory->CanPickUp(HandleObject(params), true, false) ? 1 : 0;
    return 1;
}

int ExportForcedCrouch(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    CCustomPlayer* player = PlayerOf(object);
    if (!player || !ScriptParamIs(object, params, 0, SV_BOOL, "ForcedCrouch"))
        return 1;
    player->ForcedCrouch(params->values[0].value.i != 0);
    // True means the call was accepted; the player may still have ignored it because CanCrouch()
    // refused.
    result->value.i = 1;
    return 1;
}

// A function whose one optional bool (default false) goes to the player's switch.
int SwitchExport(CScriptObject* object, t_script_params* params, CScriptValue* result, const char* function,
                 void (*apply)(CCustomPlayer* player, bool on))
{
    *result = CScriptValue::Bool(0);
    CCustomPlayer* player = PlayerOf(object);
    bool on = false;
    // The function name is passed along so that a bad parameter is reported under the script
    // function that was called, not under this helper.
    if (!player || !OptionalBool(object, params, 0, function, false, &on))
        return 1;
    apply(player, on);
    result->value.i = 1;
    return 1;
}

int ExportEnableMovement(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer
    // SwitchExport takes. Called without a parameter it switches movement off.
    return SwitchExport(object, params, result, "EnableMovement",
                        [](CCustomPlayer* player, bool on) { player->SetMovementEnabled(on ? 1 : 0); });
}

int ExportEnableAutoswapOnPickUp(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return SwitchExport(object, params, result, "EnableAutoswapOnPickUp",
                        [](CCustomPlayer* player, bool on) { player->m_autoswap_on_pick_up = on ? 1 : 0; });
}

int ExportPrecacheGrenade(CScriptObject* object, t_script_params* /*params*/, CScriptValue* result)
{
    CCustomPlayer* player = PlayerOf(object);
    // Only an empty selection (-1) is filled, with the first slot of category 7, so a grenade
    // already selected is kept. The result is true for a player even when no such slot exists.
    if (player && player->m_used_grenade_key == -1)
        if (CCustomInventory::t_inv_slot* grenade = player->GetInventory()->FirstSlotOfCategory(7))
            player->m_used_grenade_key = grenade->key;
    *result = CScriptValue::Bool(player ? 1 : 0);
    return 1;
}

}  // namespace

void CCustomPlayer::RegisterPlayerExports()
{
    // The variadic functions accept calls with fewer parameters and check types themselves through
    // OptionalBool; the fixed ones list their parameter type here.
    RegisterExportFunc("EnableControl", ExportEnableControl, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("HasControl", ExportHasControl, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("DamageReaction", ExportDamageReaction, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("PickUpObject", ExportPickUpObject, SV_BOOL, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("IsObjectPickupable", ExportIsObjectPickupable, SV_BOOL, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("ForcedCrouch", ExportForcedCrouch, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("EnableMovement", ExportEnableMovement, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("EnableAutoswapOnPickUp", ExportEnableAutoswapOnPickUp, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("PrecacheGrenade", ExportPrecacheGrenade, SV_BOOL, SV_PARAMS_VARIADIC);
}

// Adds the object to the inventory, then follows one of two paths: with the autoswap on it may
// queue a weapon change, with it off it may select the new grenade.
bool CCustomPlayer::PickUpObject(CSceneObject* object)
{
    CCustomInventory* inventory = GetInventory();
    if (!inventory->CanPickUp(object, true, true))
        return false;
    const int32_t key = inventory->AddObject(object, true);
    if (m_autoswap_on_pick_up) {
        int32_t kind = 0;
        if (key == -1 || !npc_items::ReadManipulateKind(object, &kind))
            return false;
        // Only kinds 1 to 3 go into the hands; an object of kind 4, say, is kept in the inventory
        // and the call still returns true.
        if (kind >= 1 && kind <= 3) {
            t_action_param change;
            change.mode = CCP_Action_ChangeWeapon::kByKey;
            change.key = key;
            // The change is only requested here and runs later as an action, which finds the slot
            // by its key.
            SetNextAction(kActionWeaponChange, &change);
        }
        return true;
    }
    CCustomInventory::t_inv_slot* slot = inventory->FindSlot(key);
    if (!slot || slot->category != 7)
        return true;
    CCustomInventory::t_inv_slot* selected = inventory->FindSlot(m_used_grenade_key);
    // A selected grenade with pieces left stays selected: with 2 pieces the old key remains, with
    // 0 or with its slot gone the new key takes over.
    if (!selected || selected->num_of_pieces <= 0)
        m_used_grenade_key = key;
    return true;
}

void CCustomPlayer::ForcedCrouch(bool on)
{
    // The check covers both directions, so a release is ignored too while crouching is not
    // possible.
    if (!CanCrouch())
        return;
    if (on) {
        m_act_mode.forced_crouch = 1;
        // The stance must be read before the two crouch calls below change it; otherwise a player
        // who was standing would be remembered as crouched and stay down on release.
        m_act_mode.previous_crouch = GetStance() == 2 ? 1 : 0;
        SetCrouch(true);
        SetCrouched(1);
        return;
    }
    m_act_mode.forced_crouch = 0;
    // A player who was already crouched before the force stays crouched; only one who stood is
    // raised again.
    if (m_act_mode.previous_crouch)
        return;
    SetCrouch(false);
    SetCrouched(0);
}
