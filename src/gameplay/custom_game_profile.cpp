/*
 * Answers requests about saves, missions and control bindings from the save records and the
 * bindings list held in the profile. Saving and loading a game are only checked here and then
 * handed to the rules game. For a written save, NewSaveFileName gives the name and the moment that
 * AddSaveRecord takes, and DeleteReplacedFiles belongs before AddSaveRecord, while the record to
 * be replaced is still in its list. Paths are kept with backslashes and go through HostPath just
 * before a file is touched.
 */
#include "gameplay/custom_game_profile.h"

#include "core/server/engine_core.h"
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"
#include "game/input/default_bindings.h"
#include "game/ui/ui_mgr.h"
#include "gameplay/custom_game.h"
#include "gameplay/hud/custom_hud.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

CRTTI CCustomGameProfile::ms_rtti("CCustomGameProfile", sizeof(CCustomGameProfile), &CBaseObject::ms_rtti);

namespace {

// The picture GrabScreen writes, in the saves folder.
constexpr const char* kGrabbedPicture = "tmp_screenshot.jpg";

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

int HostFileExists(const std::string& path)
{
    std::FILE* file = std::fopen(HostPath(path.c_str()).c_str(), "rb");
    if (file)
        std::fclose(file);
    return file ? 1 : 0;
}

}  // namespace

CCustomGameProfile::CCustomGameProfile(CCustomGame* game) : m_game(game), m_clock(LocalNow) { ResetBindings(); }

int CCustomGameProfile::RequestSave(int32_t slot, int32_t quick, int32_t autosave)
{
    // A numbered save goes into a numbered slot: index 10000 names the newest save of all, whose
    // files the new save would delete.
    const int numbered_slot = slot >= CCustomSaveRecords::kFirstNumbered && slot != CCustomSaveRecords::kNewestIndex;
    // A quick save must come with slot -1 and an automatic one may name any slot; without either
    // flag the slot must be a numbered one, so -1 is refused.
    if (quick ? slot != -1 : !autosave && !numbered_slot)
        return 0;
    return m_game ? m_game->RequestSave(slot, quick, autosave) : 1;
}

const char16_t* CCustomGameProfile::GetSaveDescription(int32_t index)
{
    const t_save_record* record = m_saves.Get(index);
    return record && !record->description.empty() ? record->description.c_str() : nullptr;
}

const char* CCustomGameProfile::GetSaveFileName(int32_t index)
{
    const t_save_record* record = m_saves.Get(index);
    return record ? record->save_file_name.c_str() : nullptr;
}

const char* CCustomGameProfile::GetSaveImageName(int32_t index)
{
    const t_save_record* record = m_saves.Get(index);
    return record ? record->save_image_name.c_str() : nullptr;
}

// The index is checked first, so a bad one leaves the HUD as it was. A result of 1 means that the
// load was requested, not that it succeeded.
int CCustomGameProfile::LoadSave(int32_t index)
{
    if (!m_game || !m_saves.Get(index))
        return 0;
    if (CCustomHUD* hud = m_game->GetHUD())
        hud->Reset();
    m_game->RequestLoadSave(index);
    return 1;
}

std::string CCustomGameProfile::GetUserFolder()
{
    return m_game && m_game->GetCore() ? m_game->GetCore()->GetUserDir() : GetUserHomeDir();
}

std::string CCustomGameProfile::GetSavesFolder() { return GetUserFolder() + "\\" + kSavesFolder; }

std::string CCustomGameProfile::GetProfilePath() { return GetUserFolder() + "\\" + kProfileFile; }

std::string CCustomGameProfile::NewSaveFileName(std::tm* moment)
{
    *moment = m_clock();
    // A save in the same second as another takes the next free name: reusing the file would let
    // the replaced record's deletion remove the save just written.
    return MakeSaveFileName(GetSavesFolder(), *moment, [this](const std::string& name) {
        // The picture's name has to be free too, as AddSaveRecord may copy a picture over it.
        return m_saves.NamesFile(name) || HostFileExists(name) || HostFileExists(SaveImageName(name));
    });
}

void CCustomGameProfile::DeleteReplacedFiles(int quick, int autosave, int32_t slot)
{
    t_save_record* replaced = m_saves.Replaced(quick, autosave, slot);
    if (!replaced || replaced->save_file_name.empty())
        return;
    const std::string file = replaced->save_file_name;
    // The name is cleared before the lookup, or NamesFile would find the replaced record itself
    // and the files would never be deleted. When another record still names the file, the save and
    // its picture both stay.
    replaced->save_file_name.clear();
    if (m_saves.NamesFile(file))
        return;
    std::remove(HostPath(file.c_str()).c_str());
    std::remove(HostPath(SaveImageName(file).c_str()).c_str());
}

void CCustomGameProfile::AddSaveRecord(const std::string& save_file, const std::tm& moment, int quick, int autosave,
                                       int32_t slot, int pictured)
{
    t_save_record record;
    // A tm counts years from 1900 and months from 0: 125 and 0 become 2025 and 1.
    record.year = moment.tm_year + 1900;
    record.month = moment.tm_mon + 1;
    record.day = moment.tm_mday;
    record.hour = moment.tm_hour;
    record.minute = moment.tm_min;
    record.second = moment.tm_sec;
    record.chapter_idx = m_chapter;
    record.chapter_level_idx = m_level;
    record.save_file_name = save_file;
    record.quick_save_flag = quick ? 1 : 0;
    record.auto_save_flag = autosave ? 1 : 0;
    record.save_image_name = SaveImageName(save_file);
    // Without a grab of its own the save has no picture: the menus show their stand-by picture for
    // the path, never an older save's.
    const std::string grabbed = GetSavesFolder() + "\\" + kGrabbedPicture;
    if (pictured)
        CopyFileData(HostPath(grabbed.c_str()).c_str(), HostPath(record.save_image_name.c_str()).c_str());
    Describe(record);
    m_saves.Add(record, slot);
}

void CCustomGameProfile::Describe(t_save_record& record)
{
    CUIMgr* ui = m_game ? m_game->GetUI() : nullptr;
    record.description =
        BuildSaveDescription(record, [ui](const char* key) { return ui ? ui->LookupString(key) : nullptr; });
}

// From chapter 2, level 3, an answer of 2 gives level 4, and an answer of 3 gives chapter 3, level
// 0. Without a UI the chapter stays and the level goes up by one.
void CCustomGameProfile::ComputeNextMission(int32_t* chapter, int32_t* level)
{
    *chapter = m_game && m_game->GetUI() ? m_game->GetUI()->CallGetNextChapter(m_chapter, m_level) : m_chapter;
    *level = *chapter == m_chapter ? m_level + 1 : 0;
}

// ---- controls ----

int32_t CCustomGameProfile::GetBindings(t_input_action* buffer, int32_t capacity)
{
    const int32_t copied = std::clamp(int32_t(m_bindings.size()), int32_t(0), std::max(capacity, int32_t(0)));
    std::copy(m_bindings.begin(), m_bindings.begin() + copied, buffer);
    return copied;
}

void CCustomGameProfile::ResetBindings()
{
    int count = 0;
    const t_input_action* defaults = GetDefaultBindings(&count);
    m_bindings.assign(defaults, defaults + count);
}

// The button is taken from its old holders before the action gets it; the other way round the loop
// would clear the new binding as well. If action 5 holds 30 and 31, giving 30 to action 7 leaves 5
// with no button and 7 with 30 alone. Button 0 skips the loop and just unbinds the action.
void CCustomGameProfile::SetActionButton(int32_t action, int32_t button)
{
    for (t_input_action& binding : m_bindings)
        if (button && binding.action < kFirstUIAction && (binding.input1 == button || binding.input2 == button)) {
            binding.input1 = 0;
            binding.input2 = 0;
        }
    if (t_input_action* binding = FindBinding(action)) {
        binding->input1 = button;
        binding->input2 = 0;
    }
}

t_input_action* CCustomGameProfile::FindBinding(int32_t action)
{
    for (t_input_action& binding : m_bindings)
        if (binding.action == action)
            return &binding;
    return nullptr;
}
