// The firearm a hand holds.
#include "npc/hands/hand_firearm.h"

#include "scene/object/scene_object.h"

// Follows the hand's key to its slot, the slot's live object and that object's firearm record. A
// broken step yields a default info; the slot is written even when the result is false.
bool HandFirearm(CCustomBaseAgent* agent, int32_t hand, npc_items::t_firearm_info* info,
                 CCustomInventory::t_inv_slot** slot)
{
    const int32_t key = agent->GetHandKey(hand);
    CCustomInventory::t_inv_slot* held = key >= 0 ? agent->GetInventory()->FindSlot(key) : nullptr;
    CSceneObject* object = held ? held->Object() : nullptr;
    *info = object ? npc_items::ReadFirearmInfo(object) : npc_items::t_firearm_info();
    if (slot)
        *slot = held;
    return info->present;
}
