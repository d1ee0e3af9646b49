// CCustomGameProfile: the player's profile, owned by the rules game: story
// progress (current chapter and level, the highest chapter reached), the save
// records, the inventories carried between missions, the control bindings and
// the options. The menus reach it as the game's CPlayerProfileIface.
//
// As far as it is built it keeps the progress and answers the default
// bindings; it holds no save records or inventories yet, so reading, writing
// and the save and load requests do nothing and answer 0.
#pragma once

#include "foundation/object/base_object.h"
#include "game/game_imports.h"

#include <cstdint>

class CCustomGame;
struct t_input_action;

class CCustomGameProfile : public CBaseObject, public CPlayerProfileIface {
    CV_DECLARE_RTTI()

public:
    // The profile of the rules game (kept, not owned; never null).
    explicit CCustomGameProfile(CCustomGame* game) : m_game(game) {}

    // Reads <user folder>\player_profile → 1; 0 (the defaults kept) when it is not read.
    virtual int LoadProfile() { return 0; }
    // A save into the slot (-1: a new one), quick or auto → 1 when accepted.
    virtual int RequestSave(int32_t /*slot*/, int32_t /*quick*/, int32_t /*autosave*/) { return 0; }
    // 1 when the index is at least the number of numbered saves plus 3.
    virtual int IsBeyondLastSlot(int32_t index) { return index >= GetNumberedSaveCount() + 3; }
    virtual int32_t GetNumberedSaveCount() { return 0; }
    // With the flag the number of records; without it the fixed counts (2 quick, 1 auto).
    int32_t GetQuickSaveCount(int32_t flag) override { return flag ? 0 : 2; }
    int32_t GetAutoSaveCount(int32_t flag) override { return flag ? 0 : 1; }
    // The record's description, file and picture names, or null without a record.
    virtual const char16_t* GetSaveDescription(int32_t /*index*/) { return nullptr; }
    virtual const char* GetSaveFileName(int32_t /*index*/) { return nullptr; }
    virtual const char* GetSaveImageName(int32_t /*index*/) { return nullptr; }
    // Restarts the HUD and asks the game to load the save → 0 without a record at the index.
    virtual int LoadSave(int32_t /*index*/) { return 0; }
    // Writes <user folder>\player_profile → 1 when written.
    virtual int SaveProfile() { return 0; }

    // ---- progress ----
    void SetCurrentMission(int32_t chapter, int32_t level)
    {
        m_chapter = chapter;
        m_level = level;
    }
    int32_t GetCurrentChapter() const { return m_chapter; }
    int32_t GetCurrentLevel() const { return m_level; }
    // The greater of the number and the maximum so far.
    void SetMaxChapter(int32_t chapter) { m_max_chapter = chapter > m_max_chapter ? chapter : m_max_chapter; }
    int32_t GetMaxChapter() const { return m_max_chapter; }
    // 1 when an inventory is kept for the mission.
    int HasInventory(int32_t /*chapter*/, int32_t /*level*/) { return 0; }

    // ---- controls ----
    // Copies at most capacity bindings into the buffer → their number.
    int32_t GetBindings(t_input_action* buffer, int32_t capacity);

    // ---- as the menus ask it ----
    int32_t GetSaveCount() override { return GetNumberedSaveCount(); }
    const char16_t* GetSaveName(int32_t index) override { return GetSaveDescription(index); }
    const char* GetSaveImage(int32_t index) override { return GetSaveImageName(index); }
    int SaveToSlot(int32_t index, int32_t quick, int32_t autosave) override
    {
        return RequestSave(index, quick, autosave);
    }
    int LoadFromSlot(int32_t index) override { return LoadSave(index); }
    int IsSlotEmpty(int32_t index) override { return IsBeyondLastSlot(index); }

    CCustomGame* GetGame() const { return m_game; }

private:
    CCustomGame* m_game;
    int32_t m_chapter = 0;
    int32_t m_level = 0;
    int32_t m_max_chapter = 0;
};
