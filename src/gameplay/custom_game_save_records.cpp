/*
 * Finds, replaces and lists the saved-game records, and builds the file names, picture names and
 * menu lines that go with them. Replaced must be asked before Add, with the same flags and slot,
 * because Add drops or overwrites the very record it points to. Get, Replaced and All hand out
 * pointers into the three vectors, which a later Add or Clear can leave dangling. Paths are
 * compared with one separator and without letter case.
 */
#include "gameplay/custom_game_save_records.h"

#include <cstdio>
#include <strings.h>
#include <tuple>

namespace {

// A tuple of references that compares from the year down to the second, so 2024-01-01 is later
// than 2023-12-31. It must not outlive the record.
auto Moment(const t_save_record& record)
{
    return std::tie(record.year, record.month, record.day, record.hour, record.minute, record.second);
}

// The path with one kind of separator, for comparing.
std::string Slashed(std::string path)
{
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    return path;
}

// 7 gives "07" and 12 gives "12"; a negative value is printed without padding.
std::u16string TwoDigits(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), value >= 0 && value < 10 ? "0%d" : "%d", value);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

t_save_record* CCustomSaveRecords::Get(int32_t index)
{
    const int32_t quick = int32_t(m_quick.size());
    // The list is oldest first, so the index counts from the back: with two saves, 0 reads element
    // 1 and 1 reads element 0.
    if (index == 0 || index == 1)
        return index < quick ? &m_quick[size_t(quick - 1 - index)] : nullptr;
    if (index == 2)
        return m_auto.empty() ? nullptr : &m_auto.back();
    if (index >= kFirstNumbered && index - kFirstNumbered < int32_t(m_numbered.size()))
        return &m_numbered[size_t(index - kFirstNumbered)];
    if (index != kNewestIndex)
        return nullptr;
    t_save_record* newest = nullptr;
    // Only a strictly later moment wins, so on a tie the first one met stays: quick, then auto,
    // then numbered.
    for (auto* list : {&m_quick, &m_auto, &m_numbered})
        for (t_save_record& record : *list)
            if (!newest || Moment(record) > Moment(*newest))
                newest = &record;
    return newest;
}

t_save_record* CCustomSaveRecords::Replaced(int quick, int autosave, int32_t slot)
{
    // With two held, Get(1) is element 0, the one Add erases. Quick is tested before auto, as in
    // Add.
    if (quick)
        return int32_t(m_quick.size()) >= kMaxQuick ? Get(1) : nullptr;
    if (autosave)
        return Get(2);
    // Only the record at the slot itself: never the newest of all that index 10000 reads.
    return slot >= kFirstNumbered && slot - kFirstNumbered < int32_t(m_numbered.size())
               ? &m_numbered[size_t(slot - kFirstNumbered)]
               : nullptr;
}

// The record must not be a reference into these lists, as elements are erased before it is copied.
void CCustomSaveRecords::Add(const t_save_record& record, int32_t slot)
{
    if (record.quick_save_flag) {
        // A loop, because a list filled through Quick() may hold more than two.
        while (int32_t(m_quick.size()) >= kMaxQuick)
            m_quick.erase(m_quick.begin());
        m_quick.push_back(record);
    } else if (record.auto_save_flag) {
        m_auto.clear();
        m_auto.push_back(record);
    } else if (slot >= kFirstNumbered && slot - kFirstNumbered < int32_t(m_numbered.size())) {
        m_numbered[size_t(slot - kFirstNumbered)] = record;
    } else {
        // The slot is not kept: slot 9 with two numbered records becomes element 2, read back as
        // index 5.
        m_numbered.push_back(record);
    }
}

int CCustomSaveRecords::NamesFile(const std::string& file, const t_save_record* besides) const
{
    const std::string wanted = Slashed(file);
    // The exception is matched by address, so it must point into these lists; a copy of the record
    // would not be skipped.
    for (const t_save_record* record : All())
        if (record != besides && !record->save_file_name.empty() &&
            strcasecmp(Slashed(record->save_file_name).c_str(), wanted.c_str()) == 0)
            return 1;
    return 0;
}

void CCustomSaveRecords::Clear()
{
    m_quick.clear();
    m_auto.clear();
    m_numbered.clear();
}

std::vector<const t_save_record*> CCustomSaveRecords::All() const
{
    std::vector<const t_save_record*> all;
    for (auto* list : {&m_quick, &m_auto, &m_numbered})
        for (const t_save_record& record : *list)
            all.push_back(&record);
    return all;
}

std::u16string BuildSaveDescription(const t_save_record& record, const t_save_text_lookup& lookup)
{
    const char* key = nullptr;
    // Declared out here because key may still point to it at the lookup.
    char chapter_key[32];
    if (record.quick_save_flag) {
        key = "STR_SAVE_Q";
    } else if (record.auto_save_flag) {
        key = "STR_AUTOSAVE";
    } else if (record.chapter_idx >= 0 && record.chapter_idx <= 6) {
        std::snprintf(chapter_key, sizeof(chapter_key), "STR_SAVE_C%d", record.chapter_idx);
        key = chapter_key;
    }
    const char16_t* title = key && lookup ? lookup(key) : nullptr;
    std::u16string line;
    if (title)
        line = std::u16string(title) + u" : ";
    line += TwoDigits(record.year - 2000) + u"/" + TwoDigits(record.month) + u"/" + TwoDigits(record.day) + u" - " +
            TwoDigits(record.hour) + u":" + TwoDigits(record.minute) + u":" + TwoDigits(record.second);
    return line;
}

std::string MakeSaveFileName(const std::string& saves_folder, const std::tm& local,
                             const std::function<int(const std::string&)>& taken)
{
    char base[96];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give 2024 and 3.
    std::snprintf(base, sizeof(base), "save_%d_%d_%d_%d_%d_%d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::string stem = saves_folder + "\\" + base;
    std::string name = stem + ".save";
    // Ends at the first name reported free; without a taken function the plain name is used.
    for (int n = 2; taken && taken(name); ++n)
        name = stem + "_" + std::to_string(n) + ".save";
    return name;
}

std::string SaveImageName(const std::string& save_file)
{
    const size_t separator = save_file.find_last_of("\\/");
    const size_t dot = save_file.rfind('.');
    // A dot counts only after the last separator: "my.saves\game" becomes "my.saves\game.jpg".
    const bool has_extension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
    return (has_extension ? save_file.substr(0, dot) : save_file) + ".jpg";
}

int IsSaveFileInFolder(const std::string& save_file, const std::string& saves_folder)
{
    const std::string file = Slashed(save_file);
    // The added separator keeps "saves2\a" from matching "saves". The folder must come without one
    // of its own.
    const std::string folder = Slashed(saves_folder) + "\\";
    if (file.size() <= folder.size() || strncasecmp(file.c_str(), folder.c_str(), folder.size()) != 0)
        return 0;
    const std::string name = file.substr(folder.size());
    static constexpr char kPrefix[] = "save_", kSuffix[] = ".save";
    const size_t prefix = sizeof(kPrefix) - 1, suffix = sizeof(kSuffix) - 1;
    // The length test comes before the suffix is compared, so that pointer cannot start before the
    // name. The shortest match is "save_.save", 10 characters.
    return name.find('\\') == std::string::npos && name.find("..") == std::string::npos &&
                   name.size() >= prefix + suffix && strncasecmp(name.c_str(), kPrefix, prefix) == 0 &&
                   strcasecmp(name.c_str() + name.size() - suffix, kSuffix) == 0
               ? 1
               : 0;
}
