// The save records of the player profile: one record per saved game (its
// moment, the mission it was saved in, the menu line, the save file and its
// picture, the quick and auto flags), kept in three lists (quick: at most two,
// oldest first; auto: at most one; numbered: growing) and addressed by the
// menus' save indices: 0 the newest quick save, 1 the older one, 2 the auto
// save, 3 and up the numbered ones, 10000 the newest of all.
//
// Also the naming of save files ("save_<year>_<month>_<day>_<hour>_<minute>_
// <second>.save" under the saves folder, a "_2", "_3", ... before ".save" when
// the name is taken), their pictures (the same path ending in ".jpg") and the
// menu line of a record. Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

struct t_save_record {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int32_t chapter_idx = 0;
    int32_t chapter_level_idx = 0;
    std::u16string description;
    std::string save_file_name;   // engine path of the .save file
    std::string save_image_name;  // engine path of its picture
    int32_t quick_save_flag = 0;
    int32_t auto_save_flag = 0;
};

// The string-table text of a key, or null.
using t_save_text_lookup = std::function<const char16_t*(const char* key)>;

class CCustomSaveRecords {
public:
    static constexpr int32_t kMaxQuick = 2;
    static constexpr int32_t kFirstNumbered = 3;
    static constexpr int32_t kNewestIndex = 10000;

    // The record of the save index, or null.
    t_save_record* Get(int32_t index);
    // The record a new save of these flags and slot replaces (its files are deleted): the older
    // quick save once two exist, the auto save, the numbered one at the slot (slot - 3 in the
    // numbered list); or null.
    t_save_record* Replaced(int quick, int autosave, int32_t slot);
    // Into its list: a third quick save drops the oldest, an auto save the old one, a numbered
    // save overwrites the record at slot - 3 or is appended.
    void Add(const t_save_record& record, int32_t slot);
    // 1 when a record other than the one given names the file (letter case ignored).
    int NamesFile(const std::string& file, const t_save_record* besides = nullptr) const;
    void Clear();

    std::vector<t_save_record>& Quick() { return m_quick; }
    std::vector<t_save_record>& Auto() { return m_auto; }
    std::vector<t_save_record>& Numbered() { return m_numbered; }
    // Quick records first, then the auto record, then the numbered ones.
    std::vector<const t_save_record*> All() const;

private:
    std::vector<t_save_record> m_quick;
    std::vector<t_save_record> m_auto;
    std::vector<t_save_record> m_numbered;
};

// "<title> : yy/mm/dd - hh:mm:ss", each field two digits (the year less 2000); the title by the
// flags ("STR_SAVE_Q", "STR_AUTOSAVE") or the chapter ("STR_SAVE_C0" .. "STR_SAVE_C6"); without
// one (another chapter, or a missing text) only the date and time.
std::u16string BuildSaveDescription(const t_save_record& record, const t_save_text_lookup& lookup);

// "<saves folder>\save_<y>_<m>_<d>_<h>_<min>_<s>.save" for the local time, none zero-padded; when
// the name is taken (taken answers 1) "_2", "_3", ... before ".save".
std::string MakeSaveFileName(const std::string& saves_folder, const std::tm& local,
                             const std::function<int(const std::string&)>& taken);
// The save file's picture: its path with ".jpg" in place of the extension.
std::string SaveImageName(const std::string& save_file);
// 1 when the file lies directly in the saves folder and is named "save_*.save" (letter case
// ignored, either separator).
int IsSaveFileInFolder(const std::string& save_file, const std::string& saves_folder);
