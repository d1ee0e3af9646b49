// Reads arbitrary bytes as a saved inventory (bit 0 of the first byte picks
// text or binarized form) into an inventory without owner or scene, then runs
// its post-read step and walks the selection chain every way. No crash and no
// endless walk; after any read, successful or not, every link names a stored
// slot or -1 and every pool link names a stored pool, otherwise the target
// aborts.
#include "../core/quiet_kernel.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "npc/inventory/custom_inventory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void CheckInventoryLinks(CCustomInventory& inventory)
{
    for (auto& [key, slot] : inventory.Slots()) {
        for (int32_t link : {slot.prev_slot_key, slot.next_slot_key, slot.first_slot_key, slot.second_slot_key})
            if (link != -1 && !inventory.FindSlot(link))
                std::abort();
        if (!slot.ammo_pool)
            continue;
        bool stored = false;
        for (auto& [id, pool] : inventory.Pools())
            stored = stored || &pool == slot.ammo_pool;
        if (!stored)
            std::abort();
    }
}

void WalkInventory(CCustomInventory& inventory)
{
    for (auto& [key, slot] : inventory.Slots()) {
        for (bool forward : {true, false}) {
            inventory.SelectWeapon(forward, int32_t(slot.category), slot.category_idx, forward);
            inventory.FindNextSlot(&slot, forward, false);
        }
        inventory.NextGrenade(key);
        inventory.IsSlotUsable(&slot, true);
    }
    inventory.LastSlotOfHighestCategory();
    for (int32_t category = 0; category <= 8; ++category) {
        inventory.LastSlotOfCategory(category, true);
        inventory.NthSlotOfCategory(category, 3);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    CSourceMem source;
    source.SetData(data + 1, size - 1);
    CIStream stream;
    stream.OpenSource("inventory", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    CCustomInventory inventory;
    inventory.OnCreate();
    const bool read = inventory.Read(&stream, nullptr);
    CheckInventoryLinks(inventory);
    if (read)
        inventory.PostRead();
    CheckInventoryLinks(inventory);
    WalkInventory(inventory);
    return 0;
}
