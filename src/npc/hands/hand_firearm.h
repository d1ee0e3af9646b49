// The firearm a hand holds: its "weapon_info" record and its inventory slot.
#pragma once

#include "npc/hands/custom_base_agent.h"
#include "npc/inventory/item_info.h"

#include <cstdint>

// The hand's item has a firearm record → true with it (and the slot when asked); false for a bad
// hand, an empty hand, a vanished slot or an item without the record.
bool HandFirearm(CCustomBaseAgent* agent, int32_t hand, npc_items::t_firearm_info* info,
                 CCustomInventory::t_inv_slot** slot = nullptr);
