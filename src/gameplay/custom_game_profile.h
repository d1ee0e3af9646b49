// CCustomGameProfile: the player's profile, owned by the rules game: story
// progress (current chapter and level, the highest chapter reached), the save
// records (custom_game_save_records.h), the inventories carried from one
// mission into the next (keyed chapter x 16 + level), the control bindings
// and the options. The menus reach it as the game's CPlayerProfileIface, the
// base's F5 / F9 through the game's progress keeper.
//
// The file <user folder>\player_profile (custom_game_profile_file.cpp) is a
// name-value tree, read in either token-stream form and written as text to a
// temporary file renamed into place; a damaged one is kept beside it. Save records are kept only when their
// file lies in <user folder>\saves, is named "save_*.save" and still exists;
// their picture path is always derived from the save file. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "game/game_imports.h"
#include "game/input/input_records.h"
#include "gameplay/custom_game_save_records.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CCIDValuePair;
class CCustomGame;
class CCustomPlayer;

class CCustomGameProfile : public CBaseObject, public CPlayerProfileIface, public CGameProgressKeeper {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kProfileVersion = 4;
    static constexpr const char* kProfileFile = "player_profile";
    static constexpr const char* kSavesFolder = "saves";
    // A damaged profile is kept under its name with this added.
    static constexpr const char* kDamagedSuffix = ".bad";
    // Action codes from here on are the UI's own and never lose their buttons.
    static constexpr int32_t kFirstUIAction = 10000;

    // The inventory carried into a mission.
    struct t_inventory_item {
        std::string res_id;
        int32_t n = 0;
        int32_t ammo = 0;
    };
    struct t_inventory_ammo {
        std::string ammo_id;
        int32_t n = 0;
    };
    struct t_inventory {
        std::vector<t_inventory_item> items;
        std::vector<t_inventory_ammo> ammo;
        int32_t right_hand = -1;
        int32_t left_hand = -1;
        float health = 100.0f;  // written as an int
        int32_t shield = 0;
        int32_t used_grenade_key = -1;
    };
    // The local time of a save; tests fix it.
    using t_clock = std::function<std::tm()>;

    // The profile of the rules game (kept, not owned; null only in tests of the records).
    explicit CCustomGameProfile(CCustomGame* game);

    // Reads <user folder>\player_profile → 1; 0 without a file (the defaults stay) or when it does
    // not read whole. A damaged file (one that ends early or breaks off) is kept as
    // "player_profile.bad" with an Error, what was read before the damage is used, and the save
    // files of the saves folder that no record names are listed again as numbered saves (their
    // moment from the name, chapter and level 0).
    virtual int LoadProfile();
    // A save into the slot (-1: a new one), quick or auto → 1 when accepted: a quick save needs
    // slot -1, a numbered one slot 3 or more but not 10000 (the newest save of all); the rules
    // game may still refuse it (no level); the audio is paused until the save is written.
    virtual int RequestSave(int32_t slot, int32_t quick, int32_t autosave);
    // 1 when the index is at least the number of numbered saves plus 3.
    virtual int IsBeyondLastSlot(int32_t index) { return index >= GetNumberedSaveCount() + 3; }
    virtual int32_t GetNumberedSaveCount() { return int32_t(m_saves.Numbered().size()); }
    // With the flag the number of records; without it the fixed counts (2 quick, 1 auto).
    int32_t GetQuickSaveCount(int32_t flag) override
    {
        return flag ? int32_t(m_saves.Quick().size()) : CCustomSaveRecords::kMaxQuick;
    }
    int32_t GetAutoSaveCount(int32_t flag) override { return flag ? int32_t(m_saves.Auto().size()) : 1; }
    // The record's description, file and picture names, or null without a record (or an empty text).
    virtual const char16_t* GetSaveDescription(int32_t index);
    virtual const char* GetSaveFileName(int32_t index);
    virtual const char* GetSaveImageName(int32_t index);
    // Restarts the HUD and asks the game to load the save → 0 without a game or a record.
    virtual int LoadSave(int32_t index);
    // Writes <user folder>\player_profile → 1 when written (the old file kept otherwise).
    virtual int SaveProfile();

    // ---- save records ----
    CCustomSaveRecords& GetSaves() { return m_saves; }
    // The save index's record, or null.
    t_save_record* GetSaveRecord(int32_t index) { return m_saves.Get(index); }
    // The core's user folder, <user folder>\saves, and the profile file's path.
    std::string GetUserFolder();
    std::string GetSavesFolder();
    std::string GetProfilePath();
    // The name of a new save file at the clock's time, free on disk and among the records.
    std::string NewSaveFileName(std::tm* moment);
    // Deletes the save file and picture of the record a save of these flags and slot replaces,
    // except a file that another record names.
    void DeleteReplacedFiles(int quick, int autosave, int32_t slot);
    // The new record of a written save: the moment, the current mission, the picture copied from
    // "<saves>\tmp_screenshot.jpg" when the save's own grab wrote it (pictured), the description;
    // then into its list. The record names the picture either way.
    void AddSaveRecord(const std::string& save_file, const std::tm& moment, int quick, int autosave, int32_t slot,
                       int pictured = 1);
    // The record's description from the string table of the game's UI.
    void Describe(t_save_record& record);
    void SetClock(t_clock clock) { m_clock = std::move(clock); }
    std::tm Now() const { return m_clock(); }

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
    int32_t GetVersion() const { return m_version; }
    // The mission after the current one: the UI's C_GetNextChapter; the next level when the
    // chapter stays, else level 0.
    void ComputeNextMission(int32_t* chapter, int32_t* level);

    // ---- inventories carried between missions ----
    static int32_t MissionKey(int32_t chapter, int32_t level) { return chapter * 16 + level; }
    // The player's items, ammunition, hands, health, shield and grenade under the mission.
    void StoreInventory(CCustomPlayer* player, int32_t chapter, int32_t level);
    int HasInventory(int32_t chapter, int32_t level) { return m_inventories.count(MissionKey(chapter, level)) ? 1 : 0; }
    // The record of the mission given to the player (nothing without one) → 1 when applied.
    int ApplyInventory(CCustomPlayer* player, int32_t chapter, int32_t level);
    std::map<int32_t, t_inventory>& GetInventories() { return m_inventories; }

    // ---- controls ----
    // Copies at most capacity bindings into the buffer → their number.
    int32_t GetBindings(t_input_action* buffer, int32_t capacity);
    std::vector<t_input_action>& Bindings() { return m_bindings; }
    // The default set again.
    void ResetBindings();
    // Every binding below 10000 that uses the button loses both its buttons; then the action's
    // binding takes it as its only button.
    void SetActionButton(int32_t action, int32_t button);
    t_input_action* FindBinding(int32_t action);
    // The string-table key of the first known key bound to the action, else "STR_ACTION_NONE".
    const char* GetKeyNameForAction(int32_t action);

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

    // ---- as the base's F5 / F9 ask it ----
    int Save(int32_t slot, int32_t quick, int32_t autosave) override { return RequestSave(slot, quick, autosave); }
    int Restore(int32_t index) override { return LoadSave(index); }

    CCustomGame* GetGame() const { return m_game; }

private:
    // The file's sections (custom_game_profile_file.cpp).
    void ReadSaves(CCIDValuePair* saves);
    void ReadInventories(CCIDValuePair* inventories);
    void ReadControls(CCIDValuePair* controls);
    void ReadOptions(CCIDValuePair& root);
    // A damaged file: its bytes kept beside it, the Error logged / the saves no record names listed.
    void KeepDamagedFile(const std::string& bytes);
    void ListUnrecordedSaves();
    std::string WriteText();

    CCustomGame* m_game;
    int32_t m_chapter = 0;
    int32_t m_level = 0;
    int32_t m_max_chapter = 0;
    int32_t m_version = 0;
    CCustomSaveRecords m_saves;
    std::map<int32_t, t_inventory> m_inventories;
    std::vector<t_input_action> m_bindings;
    t_clock m_clock;
};
