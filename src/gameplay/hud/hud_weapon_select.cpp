// CCustomHUD's weapon selection and input: the number actions that open the
// grid of the six weapon categories and walk one category, the mouse wheel
// that walks every usable weapon, the confirm that hands the highlighted
// weapon to the player (or selects a highlighted grenade), the repeat of the
// objective, and the grid's drawing. The highlight is kept as the slot's
// inventory key and looked up at each use: a slot dropped or used up in the
// meantime counts as nothing highlighted.
#include "gameplay/hud/custom_hud.h"

#include "foundation/perf/perf_monitor.h"
#include "game/input/input_records.h"
#include "game/ui/ui_draw.h"
#include "game/ui/ui_render_queue.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/custom_game.h"
#include "gameplay/player/custom_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using InvSlot = CCustomInventory::t_inv_slot;

}  // namespace

// ---- input ----

int CCustomHUD::ProcessInputActionBegin(float time, const t_input_action& action)
{
    CV_PERF_MONITOR("CCustomHUD_ProcessInputActionBegin", "UI");
    // Without a player in control no action is handled, the objective's repeat included.
    CCustomPlayer* player = PlayerInControl();
    if (!player)
        return 0;
    const int32_t code = action.action;
    // The category codes lie kActionCategoryStep apart, and the remainder test refuses the codes
    // between them. The code two steps past kActionCategory1 gives category 3.
    if (code >= kActionCategory1 && code <= kActionCategory6 && (code - kActionCategory1) % kActionCategoryStep == 0) {
        // Only opening or walking the grid asks this; a confirm goes through without it.
        if (!player->CanSelectWeapon())
            return 0;
        return SelectCategory(player, (code - kActionCategory1) / kActionCategoryStep + 1);
    }
    if (code == kActionRepeatObjective)
        return RepeatObjective();
    if (code >= kActionConfirmFirst && code <= kActionConfirmLast)
        return ConfirmSelection(time, player);
    return 0;
}

// Moves the highlight by the wheel and returns 0 on every path, even when the highlight moved.
int CCustomHUD::ProcessInputEvent(float /*time*/, const t_input_event& event)
{
    CV_PERF_MONITOR("CCustomHUD_ProcessInputEvent", "UI");
    if (event.type != INPUT_EVENT_WHEEL)
        return 0;
    CCustomPlayer* player = PlayerInControl();
    CCustomInventory* inventory = player ? player->GetInventory() : nullptr;
    if (!inventory || !player->CanSelectWeapon())
        return 0;
    // On opening, the highlight of an earlier selection is dropped, so the first step starts from
    // the weapon in hand.
    if (!m_selection_open)
        m_selected_slot = -1;
    m_selection_open = 1;
    InvSlot* slot = HighlightedSlot(inventory);
    if (!slot)
        slot = GetCurrentWeaponSlot(player);
    // Nothing to step from (no slot in hand, no fist) goes straight to the first or best weapon.
    const bool forward = int32_t(event.w[7]) < 0;
    // The step goes from the highlighted slot, or from the one in hand, in the wheel's direction.
    slot = slot ? inventory->FindNextSlot(slot, forward, true) : nullptr;
    // Also reached when the step finds nothing further, which makes the walk wrap round: forward
    // to the lowest category, backward to the highest.
    if (!slot) {
        slot = forward ? inventory->FirstSlotOfLowestCategory() : inventory->LastSlotOfHighestCategory();
        // The end slot itself may be unusable; the search then goes on from it in the same
        // direction.
        if (slot && !inventory->IsSlotUsable(slot, false))
            slot = inventory->FindNextSlot(slot, forward, true);
    }
    Highlight(slot);
    return 0;
}

CCustomInventory::t_inv_slot* CCustomHUD::GetCurrentWeaponSlot(CCustomPlayer* player)
{
    CCustomInventory* inventory = player ? player->GetInventory() : nullptr;
    if (!inventory)
        return nullptr;
    // A right hand key of -1 means no weapon held, and the slot with key 0 is looked up instead.
    // The result may still be null.
    const int32_t key = player->GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT);
    return inventory->FindSlot(key == -1 ? 0 : key);
}

CCustomPlayer* CCustomHUD::PlayerInControl()
{
    CCustomPlayer* player = GetHudPlayer();
    return player && player->HasControl() ? player : nullptr;
}

CCustomInventory::t_inv_slot* CCustomHUD::HighlightedSlot(CCustomInventory* inventory)
{
    // -1 is the mark for no highlight and is not looked up; 0 is a real key.
    return inventory && m_selected_slot != -1 ? inventory->FindSlot(m_selected_slot) : nullptr;
}

// The player must not be null; ProcessInputActionBegin has checked it. The grid opens and the
// answer is 1 even without an inventory.
int CCustomHUD::SelectCategory(CCustomPlayer* player, int32_t category)
{
    CCustomInventory* inventory = player->GetInventory();
    m_selection_open = 1;
    if (!inventory) {
        m_selected_slot = -1;
        return 1;
    }
    InvSlot* slot = HighlightedSlot(inventory);
    // The same number pressed again steps through its category. With usable slots A, B and C and B
    // highlighted, the next press gives C, and the one after it finds no further slot in the
    // category and returns to A.
    if (slot && int32_t(slot->category) == category) {
        InvSlot* next = inventory->FindNextSlot(slot, true, true);
        if (next && int32_t(next->category) == category) {
            Highlight(next);
            return 1;
        }
    }
    // The walk left the category, or starts in it: its first slot, or the next usable one after it.
    slot = inventory->NthSlotOfCategory(category, 0);
    // This search is not held to the category, so the highlight can land in a later one when
    // nothing here is usable.
    if (slot && !inventory->IsSlotUsable(slot, false))
        slot = inventory->FindNextSlot(slot, true, true);
    Highlight(slot);
    return 1;
}

int CCustomHUD::ConfirmSelection(float time, CCustomPlayer* player)
{
    // With the grid closed the action is left unhandled and no mouse button is blocked.
    if (!m_selection_open)
        return 0;
    // Closed before the slot is examined, so a confirm with nothing highlighted closes the grid
    // too.
    m_selection_open = 0;
    CCustomInventory* inventory = player->GetInventory();
    InvSlot* slot = HighlightedSlot(inventory);
    // Confirming the weapon already in hand starts no change, yet still blocks the buttons and
    // counts as handled.
    if (slot && slot != GetCurrentWeaponSlot(player)) {
        if (inventory->IsGrenade(slot->key)) {
            // A grenade only becomes the one to use; the weapon in hand stays and no change action
            // starts.
            player->m_used_grenade_key = slot->key;
        } else {
            t_action_param change;
            change.mode = 3;
            change.category = 0;
            change.key = slot->key;
            change.direction = 1;
            player->SetNextAction(CCustomPlayer::kActionWeaponChange, &change);
        }
    }
    // The click that confirmed does not fire as well.
    player->BlockMouseButtons(time);
    return 1;
}

int CCustomHUD::RepeatObjective()
{
    t_objectives_ctx& objective = m_objectives;
    // Nothing to repeat still counts as handled, as does every other path here.
    if (objective.status == 0 || !*objective.str.GetTextOrEmpty())
        return 1;
    const char16_t* text = LookupText(objective.str.GetText());
    if (!text) {
        // The key has no text, so it is dropped and later calls end at the test above.
        objective.str = nullptr;
        return 1;
    }
    // The display time starts anew from now, with its length set by the number of characters.
    objective.timeout = GetGameTime() + ObjectiveDuration(std::char_traits<char16_t>::length(text));
    return 1;
}

// ---- the grid ----

void CCustomHUD::RenderDlg_WeaponSelect(float /*time*/, CCustomPlayer* player)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_WeaponSelect", "UI");
    CCustomInventory* inventory = player ? player->GetInventory() : nullptr;
    // Fetched before the test for an open grid, so the layer is kept from the first pass on.
    if (!m_layer2d)
        m_layer2d = GetDraw();
    IUIDraw* draw = m_layer2d;
    if (!m_selection_open || !inventory || !draw)
        return;
    const t_select_weapon_layout& layout = m_select_weapon;
    // The fullest category sets the height of all six columns, at least one row and at most
    // kGridMaxRows. Counts of 2, 0, 4, 1, 1 and 0 give 4 rows.
    int32_t rows = 1;
    for (int32_t category = 1; category <= 6; ++category) {
        int32_t count = 0;
        for (int32_t n = 0; n < kGridMaxRows; ++n)
            count += inventory->NthSlotOfCategory(category, n) ? 1 : 0;
        rows = std::max(rows, count);
    }
    const float iw = std::trunc(layout.item_width);
    const float ih = std::trunc(layout.item_height);
    // The digit takes nine tenths of the column head and sits on its lower edge: a head 20 high
    // gives a digit of 18 that starts 2 below the top.
    const float digit = 0.9f * layout.column_idx_height;
    // May be null; the grid is then drawn without its numbers.
    CUIRenderQueue* queue = TextQueue();
    for (int32_t category = 1; category <= 6; ++category) {
        const float x = std::trunc(float(category - 1) * iw + layout.base_pos_x);
        DrawTexRect(layout.column_texture, x + layout.column_idx_space, layout.base_pos_y,
                    layout.item_width - 2 * layout.column_idx_space, layout.column_idx_height);
        if (queue) {
            char number[16];
            std::snprintf(number, sizeof(number), "%d", category);
            queue->AddText(nullptr, -1, number, layout.font_color.word,
                           x + layout.column_idx_space + (iw - digit) * 0.5f,
                           layout.base_pos_y + layout.column_idx_height - digit, digit, digit, 0);
        }
        // Cells without a slot get their background as well, so the grid stays a full rectangle.
        for (int32_t n = 0; n < rows; ++n) {
            const float y = std::trunc(float(n) * layout.item_height + layout.column_idx_height + layout.base_pos_y);
            draw->DrawQuad(0, 0, 0, 1, 1, x, y, iw, ih, layout.back_color.word);
            InvSlot* slot = inventory->NthSlotOfCategory(category, n);
            // A slot without an icon name shows only the background. The highlight is matched by
            // key, and in RenderWeaponIcon it takes precedence over the colour for unusable items.
            if (slot && *slot->rect_id.GetTextOrEmpty())
                RenderWeaponIcon(x, y, iw, ih, slot->rect_id.GetText(), slot->key == m_selected_slot,
                                 inventory->IsSlotUsable(slot, false), 0);
        }
    }
}
