// The save-slot tables of the UI manager: a table's rows filled from the
// current game's player profile (row i shows save index i) and the profile's
// save, load and emptiness operations by index.
#include "core/server/engine_core.h"
#include "game/game_imports.h"
#include "game/ui/ui_ctrl_container.h"
#include "game/ui/ui_mgr.h"

CPlayerProfileIface* CUIMgr::GetProfile(CBaseObject* game)
{
    auto* play = QueryCoreIface<CGamePlayIface>(game);
    return play ? play->GetPlayerProfile() : nullptr;
}

void CUIMgr::FillSaveTable(CUICtrlTable* table, CBaseObject* game, int with_empty_slot)
{
    CPlayerProfileIface* profile = GetProfile(game);
    if (!table || !profile)
        return;
    // The save's name, else the key's text (a regular save without a name: an empty row).
    auto row = [&](int32_t index, const char* key) {
        const char16_t* name = profile->GetSaveName(index);
        table->SetRowText(index, name ? name : key ? Localize(key) : u"");
    };
    const int32_t quick = profile->GetQuickSaveCount(0);
    const int32_t autos = profile->GetAutoSaveCount(0);
    const int32_t saves = profile->GetSaveCount();
    for (int32_t i = 0; i < quick; ++i)
        row(i, "STR_SAVE_Q");
    for (int32_t i = quick; i < quick + autos; ++i)
        row(i, "STR_AUTOSAVE");
    for (int32_t i = quick + autos; i < quick + autos + saves; ++i)
        row(i, nullptr);
    if (with_empty_slot)
        table->SetRowText(quick + autos + saves, Localize("STR_EMPTY_SLOT"));
    table->RefreshRows();
    m_save_tables[table->GetNameKey()] = with_empty_slot;
}

void CUIMgr::RefillSaveTables()
{
    CBaseObject* game = m_core ? m_core->GetCurrentGame() : nullptr;
    for (const auto& [key, with_empty_slot] : m_save_tables) {
        auto found = m_controls.find(key);
        if (found != m_controls.end())
            if (auto* table = dynamic_cast<CUICtrlTable*>(found->second.get()))
                FillSaveTable(table, game, with_empty_slot);
    }
}

void CUIMgr::SaveToProfileSlot(int32_t index)
{
    if (CPlayerProfileIface* profile = GetProfile(m_core ? m_core->GetCurrentGame() : nullptr))
        profile->SaveToSlot(index, 0, 0);
}

bool CUIMgr::LoadFromProfileSlot(int32_t index)
{
    CPlayerProfileIface* profile = GetProfile(m_core ? m_core->GetCurrentGame() : nullptr);
    return profile && profile->LoadFromSlot(index);
}

bool CUIMgr::IsProfileSlotEmpty(int32_t index)
{
    CPlayerProfileIface* profile = GetProfile(m_core ? m_core->GetCurrentGame() : nullptr);
    return profile && profile->IsSlotEmpty(index);
}
