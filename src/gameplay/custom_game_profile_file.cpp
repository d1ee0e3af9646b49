// CCustomGameProfile: the file <user folder>\player_profile. It is read as a
// name-value tree (text or binarized, told by its first byte) and written as
// text: a value line is the name, tabs, the value and an empty comment, both
// quoted; a block is "{", its name in parentheses when it has one, its lines
// and "}". The whole file is written beside the old one and renamed into
// place once it closed with every byte.
#include "gameplay/custom_game_profile.h"

#include "core/server/engine_core.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/io/token.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"
#include "foundation/values/value_pair.h"
#include "game/ui/ui_mgr.h"
#include "gameplay/custom_game.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <tuple>

namespace {

// The oldest version whose contents are read.
constexpr int32_t kFirstReadVersion = 4;
constexpr const char* kMouseSensitivity = "game.input_sys.mouse_sensitivity";

// The graphics settings: the file's name, the configuration path and the kind it is written as.
struct t_graphics_setting {
    const char* name;
    const char* path;
    // Used only on the way from the file to the configuration. When the profile is written,
    // ReadConfigText goes by the tag the core returns with the value.
    int32_t tag;
};
// ReadOptions and WriteText both walk this table, so a new row is read and written without further
// code. The first column is what stands in players' files: after a rename the value stored under
// the old name is no longer found.
constexpr t_graphics_setting kGraphics[] = {
    {"speculars", "core.renderer.enable_material_maps", CNTuple::TAG_BOOL},
    {"soft_shadows", "core.renderer.enable_soft_shadows", CNTuple::TAG_BOOL},
    {"indoor_shadows", "core.renderer.enable_local_shadows", CNTuple::TAG_BOOL},
    {"bloom_effect", "core.renderer.enable_bloom", CNTuple::TAG_BOOL},
    {"postprocessing_fx", "core.renderer.enable_postfx", CNTuple::TAG_BOOL},
    {"decals", "core.renderer.enable_decals", CNTuple::TAG_BOOL},
    {"texture_filtering", "core.renderer.tex_filter", CNTuple::TAG_INT},
    {"anisotropy", "core.renderer.tex_anisotropy", CNTuple::TAG_INT},
    {"gamma", "core.rdevice.gamma", CNTuple::TAG_FLOAT},
};

// The ten numbers of a save record, in the file's order.
struct t_save_number {
    const char* name;
    int32_t t_save_record::*field;
};
// ReadSaves asks for every one of these numbers and stops at the first record that lacks one. A
// row added here therefore makes the save records of existing profiles unreadable unless the
// reader is changed with it.
constexpr t_save_number kSaveNumbers[] = {
    {"year", &t_save_record::year},
    {"month", &t_save_record::month},
    {"day", &t_save_record::day},
    {"hour", &t_save_record::hour},
    {"minute", &t_save_record::minute},
    {"second", &t_save_record::second},
    {"chapter_idx", &t_save_record::chapter_idx},
    {"chapter_level_idx", &t_save_record::chapter_level_idx},
    {"quick_save_flag", &t_save_record::quick_save_flag},
    {"auto_save_flag", &t_save_record::auto_save_flag},
};

// A binarized stream begins with the kind byte of a value, a word or an opening brace.
bool IsBinarized(const std::string& bytes)
{
    // An empty file counts as text. The byte is compared unsigned, since a plain char of 0x80 or
    // more could be negative.
    return !bytes.empty() && uint8_t(bytes[0]) >= TK_INTEGER && uint8_t(bytes[0]) <= TK_LBRACE;
}

// The text lines of the file.
class CProfileText {
public:
    // The brace and the name are written at the outer depth and only the lines after them are
    // indented. Each Open needs its Close, or the blocks of the file no longer nest.
    void Open(const char* name = nullptr)
    {
        Line("{");
        if (name)
            Line(std::string("(") + name + ")");
        ++m_depth;
    }
    void Close()
    {
        // The depth drops first, so that the closing brace lines up with its opening one. A Close
        // without an Open would take the depth to -1, which Line would turn into an enormous count
        // of tabs.
        --m_depth;
        Line("}");
    }
    // A quote (and a backslash the reader would take for an escape) is escaped, so that a path
    // holding one reads back; a line break would break the line apart: it does not go into the file.
    void Text(const char* name, const std::string& value)
    {
        std::string one_line = value;
        for (char& c : one_line)
            c = c == '\n' || c == '\r' ? '_' : c;
        const std::string clean = EscapedStringText(one_line.c_str());
        // With tabs of four columns the values line up at column 24: "n" gets 6 tabs and
        // "save_file_name", 14 characters long, gets 3. A name of 24 characters or more, such as
        // "environment_sounds_volume", still gets one tab, which keeps it apart from its value.
        const int tabs = std::max(1, std::min(6, 6 - int(std::char_traits<char>::length(name)) / 4));
        Line(std::string(name) + std::string(size_t(tabs), '\t') + "\"" + clean + "\"\t\"\"");
    }
    void Int(const char* name, int32_t value) { Text(name, std::to_string(value)); }
    void Float(const char* name, float value)
    {
        // Room enough for the largest float, which has 39 digits before the point. Three decimals
        // are kept, so 0.12345 is stored as 0.123 and comes back as that.
        char text[64];
        std::snprintf(text, sizeof(text), "%.3f", double(value));
        Text(name, text);
    }
    const std::string& Result() const { return m_text; }

private:
    void Line(const std::string& line) { m_text += std::string(size_t(m_depth), '\t') + line + "\n"; }
    std::string m_text;
    int m_depth = 0;
};

// The configuration value of the path as the text its kind is written with → 1, or 0.
int ReadConfigText(CEngineCore* core, const char* path, std::string* text)
{
    CNTuple::t_item* items = nullptr;
    CNTuple* tuple = core ? CNTuple::FromPath(path, &items) : nullptr;
    if (!tuple)
        return 0;
    // The tuple works on this one item on the stack, so the core's answer is read from result[0]
    // once ReadCVarValue reports success.
    CNTuple::t_item result[1];
    CNTuple out(result, 1);
    int read = core->ReadCVarValue(*tuple, out);
    char number[64];
    // A failed read is treated as an empty value, so that result is not looked at and the default
    // branch reports 0. Bool and int share the integer member: a bool is written as its number.
    switch (read ? result[0].tag : CNTuple::TAG_EMPTY) {
    case CNTuple::TAG_BOOL:
    case CNTuple::TAG_INT:
        *text = std::to_string(result[0].value.i);
        break;
    case CNTuple::TAG_FLOAT:
        std::snprintf(number, sizeof(number), "%.3f", double(result[0].value.f));
        *text = number;
        break;
    case CNTuple::TAG_STRING:
    case CNTuple::TAG_OWNED_STRING:
        *text = result[0].value.s ? result[0].value.s : "";
        break;
    default:
        // A value of any other kind has no text form here. It counts as not read, and WriteText
        // leaves its line out.
        read = 0;
    }
    // The tuple and its items came from FromPath and are released together; every case above
    // breaks out of the switch rather than returning, so that this line is reached.
    CNTuple::DestroyPath(tuple, items);
    return read;
}

// Writes the value of the kind through the path (nothing when the text does not convert).
void WriteConfigValue(CEngineCore* core, const char* path, int32_t tag, CCIDValuePair& section, const char* name)
{
    int32_t number = 0;
    float real = 0.0f;
    // Bool settings are read as integers too and become true for any number but 0. When the name
    // is missing or does not convert, no path is built and the configuration keeps the value it
    // has.
    const bool has = tag == CNTuple::TAG_FLOAT ? section.GetFloat(name, &real) : section.GetInt(name, &number);
    CNTuple::t_item* items = nullptr;
    CNTuple* tuple = has && core ? CNTuple::FromPath(path, &items) : nullptr;
    if (!tuple)
        return;
    CNTuple::t_item value_item[1];
    CNTuple value(value_item, 1);
    if (tag == CNTuple::TAG_FLOAT)
        value.SetFloat(0, real);
    else if (tag == CNTuple::TAG_BOOL)
        value.SetBool(0, number != 0);
    else
        value.SetInt(0, number);
    core->WriteCVarValue(*tuple, value);
    CNTuple::DestroyPath(tuple, items);
}

}  // namespace

// The saves, inventories and bindings are reset before the file is opened, so without a file the
// lists are empty and the default controls apply. The highest chapter is not reset: SetMaxChapter
// only raises it, so a file with 3 leaves a 5 reached in this session alone.
int CCustomGameProfile::LoadProfile()
{
    m_saves.Clear();
    m_inventories.clear();
    ResetBindings();
    std::ifstream file(HostPath(GetProfilePath().c_str()), std::ios::binary);
    if (!file)
        return 0;
    // The whole file is held in memory: its first byte decides which lexer reads it, and
    // KeepDamagedFile needs the same bytes again if the tree breaks off.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int binarized = IsBinarized(bytes) ? 1 : 0;
    CSourceMem source;
    source.SetData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    CIStream stream;
    stream.OpenSource(kProfileFile, &source, binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binarized);
    // A damaged file still gives what came before the damage: the tree keeps every value and
    // every block read whole.
    CCIDValuePair root;
    const int whole = root.ReadPairs(&stream);
    if (!whole)
        KeepDamagedFile(bytes);
    int32_t number = 0;
    // A missing number counts as version 0. Below version 4 none of the sections is read and the
    // reset state stays, yet a file that parsed whole still returns 1; a number above 4 is read
    // like 4.
    m_version = root.GetInt("profile_version", &number) ? number : 0;
    if (m_version >= kFirstReadVersion) {
        if (root.GetInt("max_chapter", &number))
            SetMaxChapter(number);
        // Each of these three readers accepts null for a section the file does not have. The saves
        // must be read before ListUnrecordedSaves runs, which takes every file that no record
        // names for a lost one.
        ReadSaves(root.FindChild("Saves"));
        ReadInventories(root.FindChild("Inventories"));
        ReadControls(root.FindChild("Controls"));
        ReadOptions(root);
    }
    // The save files lost with the damaged part are still on disk: listed again, they can be
    // loaded, and the next write of the profile keeps them.
    if (!whole)
        ListUnrecordedSaves();
    return whole;
}

void CCustomGameProfile::KeepDamagedFile(const std::string& bytes)
{
    // The next write replaces the file: the damaged one is kept beside it for the player.
    const std::string kept = GetProfilePath() + kDamagedSuffix;
    // Opening with trunc means that one damaged copy is kept at most: a later one replaces it.
    std::ofstream copy(HostPath(kept.c_str()), std::ios::binary | std::ios::trunc);
    copy.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing writes out what is still buffered and marks the stream when that fails. Only then
    // does testing copy in the message below tell whether the bytes were kept.
    copy.close();
    Error("Player profile \"%s\" is damaged: what was read before the damage stays, the save files are listed "
          "again%s%s%s",
          GetProfilePath().c_str(), copy ? "; the file is kept as \"" : "", copy ? kept.c_str() : "",
          copy ? "\"" : " (the damaged file could not be kept)");
}

void CCustomGameProfile::ListUnrecordedSaves()
{
    const std::string folder = GetSavesFolder();
    std::vector<std::string> names;
    // The names come back without their folder, which is put in front with a backslash below, so
    // that they compare equal to the paths in the records.
    ListDirectory(HostPath(folder.c_str()).c_str(), "save_*.save", 0, names);
    std::vector<t_save_record> found;
    for (const std::string& name : names) {
        const std::string file = folder + "\\" + name;
        if (m_saves.NamesFile(file))
            continue;
        // The name holds the moment the save was written; a file renamed by hand takes its own
        // write time. The chapter and level are not in the file: those of a fresh profile.
        t_save_record record;
        // Six numbers must convert: "save_2024_5_6_7_8_9.save" gives all of them, "save_old.save"
        // none. A name that gives only some has already filled a few fields, so the branch sets
        // all six again from the file's write time.
        if (std::sscanf(name.c_str(), "save_%d_%d_%d_%d_%d_%d", &record.year, &record.month, &record.day,
                        &record.hour, &record.minute, &record.second) != 6) {
            t_file_time written = 0;
            GetFileWriteTime(HostPath(file.c_str()).c_str(), &written);
            // The write time is divided down from nanoseconds to the seconds that localtime_r
            // takes.
            const std::time_t seconds = std::time_t(written / 1000000000);
            std::tm local{};
            localtime_r(&seconds, &local);
            record.year = local.tm_year + 1900, record.month = local.tm_mon + 1, record.day = local.tm_mday;
            record.hour = local.tm_hour, record.minute = local.tm_min, record.second = local.tm_sec;
        }
        record.save_file_name = file;
        record.save_image_name = SaveImageName(file);
        Describe(record);
        found.push_back(record);
    }
    // Numbered saves, oldest first, after those the file still listed.
    std::stable_sort(found.begin(), found.end(), [](const t_save_record& a, const t_save_record& b) {
        // The tuples compare from the year down to the second, so a later field counts only when
        // all before it are equal. Two saves of the same second keep the order of the directory
        // listing.
        return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
               std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
    });
    // Appending leaves the records already read at their places. Whatever kind a save was before,
    // it comes back as a numbered one.
    for (const t_save_record& record : found)
        m_saves.Numbered().push_back(record);
}

void CCustomGameProfile::ReadSaves(CCIDValuePair* saves)
{
    const std::string folder = GetSavesFolder();
    for (int i = 0; saves && i < saves->GetChildCount(); ++i) {
        CCIDValuePair* child = saves->GetChild(i);
        t_save_record record;
        const char* file = nullptr;
        const char* image = nullptr;
        // Both names are required, but the picture's is not used any further: the path is derived
        // again from the save file below. An edited profile thus cannot point a record at some
        // other picture.
        bool complete = child->GetString("save_file_name", &file) && child->GetString("save_image_name", &image);
        for (size_t k = 0; complete && k < std::size(kSaveNumbers); ++k)
            complete = child->GetInt(kSaveNumbers[k].name, &(record.*kSaveNumbers[k].field));
        // An incomplete record ends the reading: the records before it stay in the lists and those
        // after it are not looked at. A record refused by the checks below is only skipped.
        if (!complete)
            return;
        // The profile is the user's to edit: a record outside the saves folder would have its
        // files deleted once replaced.
        if (!IsSaveFileInFolder(file, folder)) {
            Log("Save record \"%s\" dropped: not a save file of \"%s\"", file, folder.c_str());
            continue;
        }
        record.save_file_name = file;
        record.save_image_name = SaveImageName(file);
        // Opening the file serves as the test that it exists. Of several records naming the same
        // file the first is kept, so that one file never stands behind two entries.
        std::ifstream exists(HostPath(file));
        if (!exists || m_saves.NamesFile(file))
            continue;
        Describe(record);
        // The quick flag is looked at first: a record with both flags set goes into the quick
        // list.
        if (record.quick_save_flag)
            m_saves.Quick().push_back(record);
        else if (record.auto_save_flag)
            m_saves.Auto().push_back(record);
        else
            m_saves.Numbered().push_back(record);
    }
    // More than the lists hold keep the newest.
    auto& quick = m_saves.Quick();
    // The newest records stand at the end, so the surplus is cut from the front: with a maximum of
    // 2 and five records, the first three go. Only the records are dropped; their files stay on
    // disk.
    if (quick.size() > size_t(CCustomSaveRecords::kMaxQuick))
        quick.erase(quick.begin(), quick.end() - CCustomSaveRecords::kMaxQuick);
    auto& autos = m_saves.Auto();
    if (autos.size() > 1)
        autos.erase(autos.begin(), autos.end() - 1);
}

void CCustomGameProfile::ReadInventories(CCIDValuePair* inventories)
{
    for (int i = 0; inventories && i < inventories->GetChildCount(); ++i) {
        CCIDValuePair* child = inventories->GetChild(i);
        int32_t key = 0;
        if (!child->GetInt("key", &key))
            return;
        // The key is chapter x 16 + level, so 35 stands for chapter 2, level 3. The entry is reset
        // because the key may occur twice in the file; the later block then replaces the earlier
        // one instead of adding to its items.
        t_inventory& record = m_inventories[key];
        record = t_inventory();
        CCIDValuePair* items = child->FindChild("Inv_items");
        for (int k = 0; items && k < items->GetChildCount(); ++k) {
            CCIDValuePair* entry = items->GetChild(k);
            const char* id = nullptr;
            t_inventory_item item;
            if (!entry->GetString("res_id", &id) || !entry->GetInt("n", &item.n) || !entry->GetInt("ammo", &item.ammo))
                return;
            item.res_id = id;
            record.items.push_back(item);
        }
        CCIDValuePair* pools = child->FindChild("Ammo_items");
        for (int k = 0; pools && k < pools->GetChildCount(); ++k) {
            CCIDValuePair* entry = pools->GetChild(k);
            const char* id = nullptr;
            t_inventory_ammo ammo;
            if (!entry->GetString("ammo_id", &id) || !entry->GetInt("n", &ammo.n))
                return;
            ammo.ammo_id = id;
            record.ammo.push_back(ammo);
        }
        // The fields are read in this order and the first one missing ends the reading. Those
        // before it are set, the rest keep their defaults, such as -1 for a hand and 100 for the
        // health.
        if (!child->GetInt("right_hand", &record.right_hand) || !child->GetInt("left_hand", &record.left_hand) ||
            !child->GetFloat("health", &record.health) || !child->GetInt("shield", &record.shield) ||
            !child->GetInt("used_grenade_key", &record.used_grenade_key))
            return;
    }
}

void CCustomGameProfile::ReadControls(CCIDValuePair* controls)
{
    if (!controls)
        return;
    // Only a profile with a Controls block gets here; without one the default bindings stay. The
    // block replaces the whole set, so an action it does not list has no binding afterwards.
    m_bindings.clear();
    for (int i = 0; i < controls->GetChildCount(); ++i) {
        CCIDValuePair* child = controls->GetChild(i);
        t_input_action binding;
        // All eight fields are needed. The first binding that lacks one ends the list, and the
        // bindings read before it are kept.
        if (!child->GetInt("game_event_code", &binding.action) || !child->GetInt("button_1", &binding.input1) ||
            !child->GetInt("button_2", &binding.input2) || !child->GetInt("scalar_controller", &binding.axis_source) ||
            !child->GetInt("scalar_condition", &binding.axis_test) || !child->GetFloat("ref_val", &binding.threshold) ||
            !child->GetFloat("ref_min", &binding.range_min) || !child->GetFloat("ref_max", &binding.range_max))
            return;
        m_bindings.push_back(binding);
    }
}

// Each option is applied only when its line is present and converts; otherwise the game keeps its
// current value. The values go straight into the game and the core's configuration, as the profile
// holds no copy of them.
void CCustomGameProfile::ReadOptions(CCIDValuePair& root)
{
    if (!m_game)
        return;
    CCustomGame& game = *m_game;
    int32_t number = 0;
    float real = 0.0f;
    if (CCIDValuePair* preferences = root.FindChild("Preferences")) {
        if (preferences->GetInt("difficulty", &number))
            game.SetDifficulty(number);
        if (preferences->GetInt("blood", &number))
            game.SetBlood(number);
        if (preferences->GetInt("subtitles", &number))
            game.SetSubtitles(number);
        if (preferences->GetInt("autoswap", &number))
            game.SetAutoswap(number);
        if (preferences->GetInt("mouse_inverted", &number))
            game.GetClientVar(CClientGame::CV_MOUSE_INVERTED).SetInt(number);
        WriteConfigValue(game.GetCore(), kMouseSensitivity, CNTuple::TAG_FLOAT, *preferences, "mouse_sensitivity");
    }
    if (CCIDValuePair* sound = root.FindChild("SoundSettings")) {
        if (sound->GetInt("sounds", &number))
            game.SetSoundsEnabled(number);
        if (sound->GetInt("music", &number))
            game.SetMusicEnabled(number);
        if (sound->GetInt("use_eax", &number))
            game.SetEaxEnabled(number);
        if (sound->GetFloat("master_volume", &real))
            game.SetMasterVolume(real);
        if (sound->GetFloat("music_volume", &real))
            game.SetMusicVolume(real);
        if (sound->GetFloat("environment_sounds_volume", &real))
            game.SetEnvironmentVolume(real);
        if (sound->GetFloat("voices_volume", &real))
            game.SetVoicesVolume(real);
    }
    // The defaults are set before the file's values, which would be overwritten the other way
    // round. A graphics setting that the file does not name is left at what this call gives it.
    if (game.GetUI())
        game.GetUI()->CallSetDefaultGraphicsSettings();
    if (CCIDValuePair* graphics = root.FindChild("GraphicsSettings"))
        for (const t_graphics_setting& setting : kGraphics)
            WriteConfigValue(game.GetCore(), setting.path, setting.tag, *graphics, setting.name);
}

// The reader finds sections and values by name, so the names here must match those in the Read
// methods. The order of the blocks inside Saves, Inventories and Controls does matter: it becomes
// the order of the lists when the file is read again.
std::string CCustomGameProfile::WriteText()
{
    CProfileText text;
    text.Open();
    text.Int("profile_version", kProfileVersion);
    text.Int("max_chapter", m_max_chapter);
    text.Open("Saves");
    for (const t_save_record* record : m_saves.All()) {
        text.Open();
        text.Text("save_file_name", record->save_file_name);
        text.Text("save_image_name", record->save_image_name);
        for (const t_save_number& number : kSaveNumbers)
            text.Int(number.name, record->*number.field);
        text.Close();
    }
    text.Close();
    text.Open("Inventories");
    for (const auto& [key, record] : m_inventories) {
        text.Open();
        text.Int("key", key);
        text.Open("Inv_items");
        for (const t_inventory_item& item : record.items) {
            text.Open();
            text.Text("res_id", item.res_id);
            text.Int("n", item.n);
            text.Int("ammo", item.ammo);
            text.Close();
        }
        text.Close();
        text.Open("Ammo_items");
        for (const t_inventory_ammo& ammo : record.ammo) {
            text.Open();
            text.Text("ammo_id", ammo.ammo_id);
            text.Int("n", ammo.n);
            text.Close();
        }
        text.Close();
        text.Int("right_hand", record.right_hand);
        text.Int("left_hand", record.left_hand);
        // The fraction is cut off, not rounded: a health of 57.9 is stored as 57, and one below 1
        // as 0.
        text.Int("health", int32_t(record.health));
        text.Int("shield", record.shield);
        text.Int("used_grenade_key", record.used_grenade_key);
        text.Close();
    }
    text.Close();
    text.Open("Controls");
    for (const t_input_action& binding : m_bindings) {
        text.Open();
        text.Int("game_event_code", binding.action);
        text.Int("button_1", binding.input1);
        text.Int("button_2", binding.input2);
        text.Int("scalar_controller", binding.axis_source);
        text.Int("scalar_condition", binding.axis_test);
        text.Float("ref_val", binding.threshold);
        text.Float("ref_min", binding.range_min);
        text.Float("ref_max", binding.range_max);
        text.Close();
    }
    text.Close();
    // The options live in the game, so without one these three blocks are left out, and
    // ReadOptions leaves alone what it does not find.
    if (m_game) {
        CCustomGame& game = *m_game;
        std::string value;
        text.Open("Preferences");
        text.Int("difficulty", game.GetDifficulty());
        text.Int("blood", game.IsBloodEnabled() ? 1 : 0);
        text.Int("subtitles", game.GetSubtitles());
        text.Int("autoswap", game.GetAutoswap());
        text.Int("mouse_inverted", game.GetClientVar(CClientGame::CV_MOUSE_INVERTED).AsInt());
        if (ReadConfigText(game.GetCore(), kMouseSensitivity, &value))
            text.Text("mouse_sensitivity", value);
        text.Close();
        text.Open("SoundSettings");
        text.Int("sounds", game.GetSoundsEnabled());
        text.Int("music", game.GetMusicEnabled());
        text.Int("use_eax", game.GetEaxEnabled());
        text.Float("master_volume", game.GetMasterVolume());
        text.Float("music_volume", game.GetMusicVolume());
        text.Float("environment_sounds_volume", game.GetEnvironmentVolume());
        text.Float("voices_volume", game.GetVoicesVolume());
        text.Close();
        text.Open("GraphicsSettings");
        // A setting the core cannot supply gets no line at all, rather than an empty or zero value
        // that the next load would apply.
        for (const t_graphics_setting& setting : kGraphics)
            if (ReadConfigText(game.GetCore(), setting.path, &value))
                text.Text(setting.name, value);
        text.Close();
    }
    text.Close();
    return text.Result();
}

int CCustomGameProfile::SaveProfile()
{
    const std::string path = HostPath(GetProfilePath().c_str());
    // The temporary file lies in the same folder, so the rename stays on one file system and puts
    // the new file in the old one's place in a single step.
    const std::string temporary = path + ".tmp";
    const std::string text = WriteText();
    // The folder may not exist yet when the first profile is written, and opening the stream does
    // not create it.
    MakeDirForFile(path.c_str());
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(text.data(), std::streamsize(text.size()));
    file.close();
    // The stream is tested after the close, so a failure while the last bytes are flushed counts
    // too. The rename is then not tried, the old profile is untouched, and only the temporary file
    // is removed.
    if (!file || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        Error("Player profile \"%s\" not written; the previous one stays", GetProfilePath().c_str());
        return 0;
    }
    return 1;
}
