// What the NPC library offers: what every character (NPC and player)
// carries. Its imports (the game rules' player, explosive and game) are in
// npc_imports.h.
//
// Lifecycle: a character class derives from its agent class and from
// CCustomBaseAgent, lists the latter as a secondary base of its descriptor,
// and calls its OnCreate / OnDestroy from its own game-object hooks and its
// PostRead from its own; the base agent owns the inventory. Main thread only.
//
//   hands/custom_base_agent.h      CCustomBaseAgent: the two hands (PutToHand → false for a bad hand,
//                                  a dead item or a failed attachment; an absent key empties the
//                                  hand → true), drops (DropItem, DropHandItems, DropOtherItems,
//                                  DropItemById), DeleteItemById, ClearInventory (the fist stays),
//                                  muzzle and reference matrices, eight pending impacts, the stance
//                                  class, the ten "Inventory_*" script functions
//   inventory/custom_inventory.h   CCustomInventory: slots by key (category x 100 + index) in a chain
//                                  of categories 0-7, ammunition pools and their capacity, weapon
//                                  selection, pick-up tests, AddObject (→ key or -1), RemoveSlot;
//                                  saved maps (a failed read leaves both empty)
//   inventory/item_info.h          npc_items: the item records read by field name (absent → 0/empty)
//   stance_table.h                 StanceCrouchAmount: the crouch amount of stances 1-12
#pragma once
