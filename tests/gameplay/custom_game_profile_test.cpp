// The player profile: the default bindings handed out within the caller's
// capacity, the fixed slot counts the menus read, the highest chapter that
// never goes down, the save indices over the three record lists, the
// names and menu lines of saves, the save request rules, the bindings with
// their key names, and the file player_profile read and written in a
// temporary user folder (old versions, vanished saves, incomplete sections,
// records planted outside the saves folder, the round trip).
#include "game/ui_fixture.h"

#include "foundation/fs_fixture.h"
#include "foundation/os/host_path.h"
#include "foundation/scoped_env.h"
#include "game/input/default_bindings.h"
#include "gameplay/custom_game.h"
#include "gameplay/custom_game_profile.h"
#include "support/render/files_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Checks how a player's progress, saves, inventories and key bindings are kept in memory and
// carried through the profile file. The plain tests work on a profile without a game, on a bare
// record list or on the free helper functions for names and menu lines. The fixture tests build a
// core and a game over a temporary user folder, write files there, then load and save through the
// game's own profile. Several of them load the result into a second game on the same core, so that
// what is compared comes from disk and not from memory. Disk checks go through host paths, while
// the records hold engine paths with backslashes.
class CProfileCore final : public CFilesCore {
public:
    using CFilesCore::CFilesCore;
    // Reports success without running the command, so code that issues console commands goes on as
    // if they had worked.
    int ExecuteCommand(const char*, ...) override { return 1; }
    // Null until the fixture sets m_game.
    CBaseObject* GetCurrentGame() override { return m_game; }
    // Not owned. The game's constructor takes the core, so this pointer can be filled in only once
    // both exist.
    CBaseObject* m_game = nullptr;
};

// std::tm counts years from 1900 and months from 0, so the year 2006 and month 3 are stored as 106
// and 2. The fields not set here, such as the weekday, stay zero.
std::tm At(int year, int month, int day, int hour, int minute, int second)
{
    std::tm moment{};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = hour;
    moment.tm_min = minute;
    moment.tm_sec = second;
    return moment;
}

// All records share the minute 2006-03-02 09:05, so the second alone decides which one is newer.
// The chapter fields keep the defaults of t_save_record unless the test sets them.
t_save_record Record(int second, int quick, int autosave, const std::string& file = "")
{
    t_save_record record;
    record.year = 2006, record.month = 3, record.day = 2, record.hour = 9, record.minute = 5;
    record.second = second;
    record.quick_save_flag = quick;
    record.auto_save_flag = autosave;
    record.save_file_name = file;
    return record;
}

// Turns each UTF-16 unit into one char, which keeps the text intact for ASCII only. The expected
// menu lines are ASCII, so they can be compared as plain strings.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(CustomGameProfileTest, BindingsAreTheDefaultsWithinTheCapacity)
{
    CCustomGameProfile profile(nullptr);
    int count = 0;
    const t_input_action* defaults = GetDefaultBindings(&count);
    ASSERT_EQ(count, 44);
    t_input_action buffer[100];
    // With room for 100 the result is the number copied, 44, not the capacity. The last entry, 43,
    // is compared as well as the first, to show that the copy reaches the end.
    ASSERT_EQ(profile.GetBindings(buffer, 100), 44);
    EXPECT_EQ(buffer[0].action, defaults[0].action);
    EXPECT_EQ(buffer[43].action, defaults[43].action);
    EXPECT_EQ(buffer[43].input1, defaults[43].input1);
    // A smaller capacity cuts the list short, and a negative one copies nothing instead of being
    // taken as a huge size.
    EXPECT_EQ(profile.GetBindings(buffer, 10), 10);
    EXPECT_EQ(profile.GetBindings(buffer, -1), 0);
}

TEST(CustomGameProfileTest, SlotsAndProgressAsTheMenusReadThem)
{
    CCustomGameProfile profile(nullptr);
    // The calls go through the interface, as the menus make them, so the overrides are what is
    // tested.
    CPlayerProfileIface& menus = profile;
    // The argument picks what is counted: 0 gives the fixed number of slots, two quick and one
    // auto, while 1 gives the records that exist.
    EXPECT_EQ(menus.GetQuickSaveCount(0), 2);
    EXPECT_EQ(menus.GetAutoSaveCount(0), 1);
    EXPECT_EQ(menus.GetQuickSaveCount(1), 0) << "no records yet";
    // Indices 0 to 2 belong to the quick and auto slots and numbered saves start at 3. Without any
    // record, slot 2 still answers "not empty" while slot 3 answers "empty".
    EXPECT_EQ(menus.IsSlotEmpty(2), 0);
    EXPECT_EQ(menus.IsSlotEmpty(3), 1);
    EXPECT_EQ(menus.GetSaveName(0), nullptr);
    EXPECT_EQ(menus.LoadFromSlot(0), 0);
    EXPECT_EQ(menus.SaveToSlot(0, 0, 0), 0);

    profile.SetMaxChapter(3);
    profile.SetMaxChapter(1);
    EXPECT_EQ(profile.GetMaxChapter(), 3) << "a lower chapter changes nothing";
    profile.SetCurrentMission(2, 1);
    EXPECT_EQ(profile.GetCurrentChapter(), 2);
    EXPECT_EQ(profile.GetCurrentLevel(), 1);
}

TEST(SaveRecordsTest, TheIndicesAddressTheListsAndTheNewestOfAll)
{
    CCustomSaveRecords saves;
    EXPECT_EQ(saves.Get(CCustomSaveRecords::kNewestIndex), nullptr) << "no records";
    // The quick list holds two records, newest first. After seconds 1, 2 and 3 the first has gone,
    // index 0 holds second 3 and index 1 holds second 2.
    for (int second : {1, 2, 3})
        saves.Add(Record(second, 1, 0), -1);
    ASSERT_EQ(saves.Quick().size(), 2u) << "the oldest of three quick saves goes";
    EXPECT_EQ(saves.Get(0)->second, 3);
    EXPECT_EQ(saves.Get(1)->second, 2);
    // Replaced names the record that an Add with the same flags and slot would push out, without
    // changing the lists.
    EXPECT_EQ(saves.Replaced(1, 0, -1), saves.Get(1)) << "the next quick save replaces the older one";
    saves.Add(Record(9, 0, 1), -1);
    // The single auto slot takes the record added last, even though its second, 8, is earlier than
    // the 9 it replaces.
    saves.Add(Record(8, 0, 1), -1);
    ASSERT_EQ(saves.Auto().size(), 1u);
    EXPECT_EQ(saves.Get(2)->second, 8);
    // Numbered records are addressed from index 3. Second 5 overwrites second 4 there, and slot 7
    // lies past the end, so second 6 is appended instead of leaving a gap.
    saves.Add(Record(4, 0, 0), 3);
    saves.Add(Record(5, 0, 0), 3);
    saves.Add(Record(6, 0, 0), 7);
    EXPECT_EQ(saves.Numbered().size(), 2u) << "slot 3 was overwritten";
    EXPECT_EQ(saves.Get(3)->second, 5);
    ASSERT_NE(saves.Get(4), nullptr);
    EXPECT_EQ(saves.Get(4)->second, 6) << "slot 7 with one record before it lands at the end";
    saves.Add(Record(7, 0, 0), 7);
    EXPECT_EQ(saves.Get(5)->second, 7) << "slot 7 with two numbered records becomes index 5";
    // The numbered records now fill indices 3 to 5, so a save to slot 9 would be appended and push
    // nothing out.
    EXPECT_EQ(saves.Replaced(0, 0, 9), nullptr);
    EXPECT_EQ(saves.Replaced(0, 0, CCustomSaveRecords::kNewestIndex), nullptr) << "no numbered slot: nothing replaced";
    // The lists hold seconds 3 and 2, then 8, then 5, 6 and 7, so the newest of all is the auto
    // save.
    EXPECT_EQ(saves.Get(CCustomSaveRecords::kNewestIndex)->second, 8);
    // Second 8 overwrites second 6 at index 4 and ties with the auto save. The pointer is
    // compared, since the seconds could not tell the two records apart.
    saves.Add(Record(8, 0, 0), 4);
    EXPECT_EQ(saves.Get(CCustomSaveRecords::kNewestIndex), saves.Get(2)) << "on equal times the auto save stays";
    // Six records exist, at indices 0 to 5, so 6 is the first index past the end. The large values
    // show that an index near the top of the range is not mistaken for kNewestIndex.
    for (int32_t index : {-1, 6, 9999, 10001})
        EXPECT_EQ(saves.Get(index), nullptr) << index;
}

TEST(SaveRecordsTest, NamesPicturesAndMenuLines)
{
    const std::tm moment = At(2006, 3, 2, 9, 5, 3);
    EXPECT_EQ(MakeSaveFileName("U\\saves", moment, nullptr), "U\\saves\\save_2006_3_2_9_5_3.save");
    int asked = 0;
    // The callback answers whether a name is taken. It says yes to the plain name and to the one
    // ending in _2, then no on the third call, so the result ends in _3.
    EXPECT_EQ(MakeSaveFileName("U\\saves", moment, [&](const std::string&) { return ++asked < 3; }),
              "U\\saves\\save_2006_3_2_9_5_3_3.save")
        << "a taken name gets the next free number";
    EXPECT_EQ(SaveImageName("U\\saves\\save_2006_3_2_9_5_3.save"), "U\\saves\\save_2006_3_2_9_5_3.jpg");

    // Knows two texts and returns null for other keys, which is how a text that the language table
    // lacks is played here.
    const auto lookup = [](const char* key) -> const char16_t* {
        const std::string name = key;
        return name == "STR_SAVE_Q" ? u"Quick" : name == "STR_SAVE_C2" ? u"Docks" : nullptr;
    };
    // The quick flag outranks the chapter: the first row has chapter 2 but reads "Quick", not
    // "Docks". An auto save without a text does not fall back to its chapter either. When no text
    // is found the line is the date alone, without the separator.
    const struct {
        int quick, autosave, chapter;
        const char* line;
    } cases[] = {
        {1, 0, 2, "Quick : 06/03/02 - 09:05:03"},
        {0, 0, 2, "Docks : 06/03/02 - 09:05:03"},
        {0, 1, 2, "06/03/02 - 09:05:03"},  // the auto save's text is missing
        {0, 0, 7, "06/03/02 - 09:05:03"},
        {0, 0, -1, "06/03/02 - 09:05:03"},
    };
    for (const auto& c : cases) {
        t_save_record record = Record(3, c.quick, c.autosave);
        record.chapter_idx = c.chapter;
        EXPECT_EQ(Narrow(BuildSaveDescription(record, lookup)), c.line) << c.chapter;
    }
    // A null lookup is allowed and gives the bare date. Year 2012, month 12 and day 2 become
    // 12/12/02, so the order is year, month, day with two digits each.
    t_save_record late = Record(59, 0, 0);
    late.year = 2012, late.month = 12, late.hour = 23;
    EXPECT_EQ(Narrow(BuildSaveDescription(late, nullptr)), "12/12/02 - 23:05:59");

    // The match ignores case and takes either slash. The file must lie directly in the folder,
    // begin with save_ and end in .save; subfolders and ".." are refused. The savesX row shows
    // that sharing the folder's leading letters is not enough.
    const struct {
        const char* file;
        int inside;
    } places[] = {
        {"U\\saves\\save_1.save", 1},     {"u/SAVES/Save_1.SAVE", 1},       {"U\\saves\\save_.save", 1},
        {"U\\saves\\other.save", 0},      {"U\\saves\\save_1.jpg", 0},      {"U\\save_1.save", 0},
        {"U\\saves\\x\\save_1.save", 0},  {"U\\saves\\..\\save_1.save", 0}, {"/etc/save_1.save", 0},
        {"U\\savesX\\save_1.save", 0},
    };
    for (const auto& place : places)
        EXPECT_EQ(IsSaveFileInFolder(place.file, "U\\saves"), place.inside) << place.file;
}

// Gives each test a fresh game whose user folder lies in a temporary directory, along with helpers
// that write save files and profile text there.
class ProfileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The core comes first because the game is constructed on it.
        m_core = std::make_unique<CProfileCore>(m_root.Root());
        m_game = std::make_unique<CCustomGame>(m_core.get(), &m_draw);
        m_core->m_game = m_game.get();
    }
    void TearDown() override
    {
        // The game was built with a pointer to the core, so it has to be destroyed while the core
        // still exists.
        m_game.reset();
        m_core.reset();
    }
    // The profile belongs to the game, so the reference is good only until TearDown.
    CCustomGameProfile& Profile() { return *m_game->GetProfile(); }
    std::string Host(const std::string& engine_path) { return HostPath(engine_path.c_str()); }
    // A file of the saves folder (made on disk) → its engine path.
    std::string SaveFile(const std::string& name)
    {
        const std::string path = Profile().GetSavesFolder() + "\\" + name;
        std::filesystem::create_directories(std::filesystem::path(Host(Profile().GetSavesFolder())));
        fixture::WriteFile(Host(path), "save");
        return path;
    }
    // Writes the text as given, past the profile's own writer, so that tests can supply old,
    // broken or planted content.
    void WriteProfile(const std::string& text) { fixture::WriteFile(Host(Profile().GetProfilePath()), text); }
    std::string ReadProfile() { return fixture::ReadHostFile(Host(Profile().GetProfilePath())); }
    // One record of the Saves block.
    static std::string SaveBlock(const std::string& file, int second, int quick, int autosave, const char* image = nullptr)
    {
        // The mission and all of the time but the second are fixed. The default picture, x.jpg, is
        // not the name derived from the save, so a picture name taken from the file would be
        // noticed.
        return "{ save_file_name \"" + file + "\" \"\" save_image_name \"" + (image ? image : "x.jpg") +
               "\" \"\" year 2006 \"\" month 3 \"\" day 2 \"\" hour 9 \"\" minute 5 \"\" second " +
               std::to_string(second) + " \"\" chapter_idx 1 \"\" chapter_level_idx 2 \"\" quick_save_flag " +
               std::to_string(quick) + " \"\" auto_save_flag " + std::to_string(autosave) + " \"\" }\n";
    }

    // Must be declared before m_xdg, whose initialiser uses its path. Members are destroyed in
    // reverse order, so the directory also outlasts the game and the core.
    fixture::TempDir m_root;
    fixture::CScopedEnv m_drive{"HOMEDRIVE", nullptr};
    // Moves the user folder into the temporary directory, so the tests do not touch the profile of
    // whoever runs them.
    fixture::CScopedEnv m_xdg{"XDG_DATA_HOME", (m_root / "xdg").c_str()};
    ui_test::CRecordingDraw m_draw;
    std::unique_ptr<CProfileCore> m_core;
    std::unique_ptr<CCustomGame> m_game;
};

TEST_F(ProfileTest, SaveRequestsFollowTheSlotRules)
{
    // Has no game behind it, so the answers come from the slot rules alone.
    CCustomGameProfile rules(nullptr);
    const struct {
        // A quick or auto save passes with slot -1, and a quick save naming slot 3 is refused. A
        // numbered save needs a slot of 3 or more, which is why 2 and -1 fail without flags.
        int32_t slot, quick, autosave, accepted;
    } cases[] = {
        {-1, 1, 0, 1}, {3, 1, 0, 0}, {2, 0, 0, 0}, {-1, 0, 0, 0}, {3, 0, 0, 1}, {7, 0, 0, 1}, {-1, 0, 1, 1},
        // The index of the newest save of all is no slot: its record's files would be deleted.
        {CCustomSaveRecords::kNewestIndex, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.RequestSave(c.slot, c.quick, c.autosave), c.accepted) << c.slot << c.quick;
    // Without a level the rules game refuses every save: the pending request stays as it was.
    m_game->RequestExitMission();
    EXPECT_EQ(Profile().RequestSave(3, 0, 0), 0);
    // The exit request serves as a marker: had the refused save still been passed on, it would
    // have replaced this value.
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_EXIT_MISSION);
    EXPECT_EQ(Profile().LoadSave(CCustomSaveRecords::kNewestIndex), 0) << "no records";
    EXPECT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_EXIT_MISSION) << "nothing requested";
    EXPECT_EQ(Profile().GetSaveFileName(0), nullptr);
}

// Binding a key takes it from every other action below 10000 (both of its buttons go); the key
// names come from the first binding with a known key.
TEST_F(ProfileTest, BindingsAndTheirKeyNames)
{
    CCustomGameProfile& profile = Profile();
    ASSERT_EQ(profile.Bindings().size(), 44u);
    EXPECT_STREQ(profile.GetKeyNameForAction(2000), "STR_ACTION_LMB");
    EXPECT_STREQ(profile.GetKeyNameForAction(200), "STR_ACTION_LSHIFT") << "by its second button";
    EXPECT_STREQ(profile.GetKeyNameForAction(191), "STR_ACTION_W");
    profile.SetActionButton(2020, 57);  // R's reload takes SPACE
    EXPECT_STREQ(profile.GetKeyNameForAction(2020), "STR_ACTION_SPACE");
    // Each of these actions had code 57 on one of its two buttons. Taking it clears the whole
    // binding, so the other key is lost as well.
    for (int32_t stolen : {197, 201, 202, 203}) {
        const t_input_action* binding = profile.FindBinding(stolen);
        EXPECT_EQ(binding->input1, 0) << stolen;
        EXPECT_EQ(binding->input2, 0) << stolen << " lost A, D or S too";
        EXPECT_STREQ(profile.GetKeyNameForAction(stolen), "STR_ACTION_NONE");
    }
    // Both 2000 and 10001 use button 1000. The first loses it and the second keeps it, being above
    // the limit of 10000.
    profile.SetActionButton(2006, 1000);
    EXPECT_EQ(profile.FindBinding(10001)->input1, 1000) << "the UI's actions keep their buttons";
    EXPECT_STREQ(profile.GetKeyNameForAction(2000), "STR_ACTION_NONE");
    profile.SetActionButton(2006, 84);
    EXPECT_STREQ(profile.GetKeyNameForAction(2006), "STR_ACTION_NONE") << "code 84 has no name";
    // Button 0 means unbound, so it must not be searched for among the other actions as a key
    // would be.
    profile.SetActionButton(3000, 0);
    EXPECT_EQ(profile.FindBinding(2000)->input1, 0);
    EXPECT_EQ(profile.FindBinding(3001)->input1, 23) << "binding nothing takes no one's key";
    profile.ResetBindings();
    EXPECT_EQ(profile.FindBinding(197)->input1, 57);
}

TEST_F(ProfileTest, TheFileWrittenReadsBackTheSameSavesInventoriesBindingsAndOptions)
{
    CCustomGameProfile& profile = Profile();
    const std::string first = SaveFile("save_2006_3_2_9_5_1.save");
    const std::string numbered = SaveFile("save_2006_3_2_9_5_4.save");
    // Has to come before the records are added: they take their chapter and level from the current
    // mission, and 1 and 2 are expected after reading back.
    profile.SetCurrentMission(1, 2);
    profile.SetClock([] { return At(2006, 3, 2, 9, 5, 1); });
    profile.AddSaveRecord(first, At(2006, 3, 2, 9, 5, 1), 1, 0, -1);
    profile.AddSaveRecord(numbered, At(2006, 3, 2, 9, 5, 4), 0, 0, 3);
    profile.SetMaxChapter(4);
    CCustomGameProfile::t_inventory& carried = profile.GetInventories()[CCustomGameProfile::MissionKey(2, 0)];
    carried.items = {{"PREFABS\\pistol", 2, 7}, {"PREFABS\\knife", 1, 0}};
    carried.ammo = {{"9mm", 40}};
    carried.right_hand = 101, carried.left_hand = -1, carried.health = 57.0f, carried.shield = 12;
    carried.used_grenade_key = 501;
    profile.SetActionButton(2020, 57);
    // This value is exact both in binary and with three decimals, so the loaded threshold can be
    // compared with ==.
    profile.Bindings()[5].threshold = -250.5f;
    ASSERT_EQ(profile.SaveProfile(), 1);
    const std::string text = ReadProfile();
    // rfind with position 0 matches only at the very start, so this checks that the file opens
    // with the version.
    EXPECT_EQ(text.rfind("{\n\tprofile_version\t", 0), 0u) << text;
    EXPECT_NE(text.find("\t{\n\t(Saves)\n\t\t{\n\t\t\tsave_file_name\t"), std::string::npos);
    EXPECT_NE(text.find("\"57\"\t\"\"\n"), std::string::npos) << "health as an int";
    EXPECT_NE(text.find("\"-250.500\"\t\"\"\n"), std::string::npos) << "floats with three decimals";
    EXPECT_EQ(text.find("mouse_sensitivity"), std::string::npos) << "a path that cannot be read writes no line";
    // No temporary file may be left beside the profile after a successful write.
    EXPECT_FALSE(std::filesystem::exists(Host(profile.GetProfilePath()) + ".tmp"));

    CCustomGame other(m_core.get(), &m_draw);
    CCustomGameProfile& read = *other.GetProfile();
    ASSERT_EQ(read.LoadProfile(), 1);
    EXPECT_EQ(read.GetVersion(), 4);
    EXPECT_EQ(read.GetMaxChapter(), 4);
    ASSERT_NE(read.GetSaveRecord(0), nullptr);
    EXPECT_EQ(read.GetSaveRecord(0)->save_file_name, first);
    EXPECT_EQ(read.GetSaveRecord(0)->save_image_name, SaveImageName(first));
    EXPECT_EQ(read.GetSaveRecord(0)->chapter_idx, 1);
    EXPECT_EQ(read.GetSaveRecord(0)->chapter_level_idx, 2);
    // One quick record was saved, so index 1 is empty, yet the numbered record stays at 3: the
    // indices of one list do not shift when another is not full.
    EXPECT_EQ(read.GetSaveRecord(1), nullptr);
    ASSERT_NE(read.GetSaveRecord(3), nullptr);
    EXPECT_EQ(read.GetSaveRecord(3)->second, 4);
    EXPECT_EQ(read.GetSaveRecord(3)->quick_save_flag, 0);
    ASSERT_EQ(read.HasInventory(2, 0), 1);
    const CCustomGameProfile::t_inventory& back = read.GetInventories().at(CCustomGameProfile::MissionKey(2, 0));
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.items[1].res_id, "PREFABS\\knife");
    EXPECT_EQ(back.items[0].n, 2);
    EXPECT_EQ(back.items[0].ammo, 7);
    ASSERT_EQ(back.ammo.size(), 1u);
    EXPECT_EQ(back.ammo[0].n, 40);
    EXPECT_EQ(back.right_hand, 101);
    EXPECT_EQ(back.left_hand, -1);
    EXPECT_EQ(back.health, 57.0f);
    EXPECT_EQ(back.shield, 12);
    EXPECT_EQ(back.used_grenade_key, 501);
    ASSERT_EQ(read.Bindings().size(), 44u);
    for (size_t i = 0; i < 44; ++i) {
        const t_input_action& a = profile.Bindings()[i];
        const t_input_action& b = read.Bindings()[i];
        EXPECT_TRUE(a.action == b.action && a.input1 == b.input1 && a.input2 == b.input2 &&
                    a.axis_source == b.axis_source && a.axis_test == b.axis_test && a.threshold == b.threshold)
            << i;
    }
}

// Versions up to 3 are ignored apart from their version and rewritten as 4; records whose save
// file is gone are dropped; an incomplete child ends its own section only; the maximum chapter
// is never lowered by a file.
TEST_F(ProfileTest, OldVersionsVanishedSavesAndIncompleteSections)
{
    CCustomGameProfile& profile = Profile();
    const std::string kept = SaveFile("save_2006_3_2_9_5_7.save");
    const std::string saves = "{ (Saves) " + SaveBlock(kept, 7, 0, 0) + "}\n";
    WriteProfile("{ profile_version 3 \"\" max_chapter 6 \"\" " + saves + "}\n");
    ASSERT_EQ(profile.LoadProfile(), 1);
    EXPECT_EQ(profile.GetVersion(), 3);
    EXPECT_EQ(profile.GetMaxChapter(), 0);
    // An old version does not count as damage: the load succeeds, and the save file on disk is not
    // listed again as it would be after a failed load.
    EXPECT_EQ(profile.GetNumberedSaveCount(), 0);
    ASSERT_EQ(profile.SaveProfile(), 1);
    EXPECT_NE(ReadProfile().find("\tprofile_version\t\t\t\"4\"\t\"\"\n"), std::string::npos) << ReadProfile();

    profile.SetMaxChapter(5);
    const std::string gone = Profile().GetSavesFolder() + "\\save_2006_3_2_9_5_8.save";
    // Each section has a complete record first and an incomplete one later. The complete quick
    // save after the broken child in Saves, and key 34 in Inventories, are there to show that
    // reading of the section has stopped, while the sections that follow are still read.
    WriteProfile("{ profile_version 4 \"\" max_chapter 2 \"\"\n"
                 "{ (Saves) " + SaveBlock(gone, 8, 0, 0) + SaveBlock(kept, 7, 0, 0) +
                 "{ save_file_name \"" + kept + "\" \"\" year 2006 \"\" }\n" + SaveBlock(kept, 9, 1, 0) + "}\n"
                 "{ (Inventories) { key 32 \"\" right_hand 1 \"\" left_hand 2 \"\" health 0.0005 \"\" shield 3 \"\""
                 " used_grenade_key 4 \"\" } { key 33 \"\" right_hand 1 \"\" } { key 34 \"\" right_hand 1 \"\"} }\n"
                 "{ (Controls) { game_event_code 2000 \"\" button_1 57 \"\" button_2 0 \"\" scalar_controller 0 \"\""
                 " scalar_condition 0 \"\" ref_val 0 \"\" ref_min 0 \"\" ref_max 0 \"\" } { game_event_code 2005 \"\" } }\n"
                 "}\n");
    ASSERT_EQ(profile.LoadProfile(), 1);
    EXPECT_EQ(profile.GetMaxChapter(), 5) << "a file never lowers it";
    EXPECT_EQ(profile.GetNumberedSaveCount(), 1) << "the vanished save dropped, the incomplete child ends the saves";
    EXPECT_EQ(profile.GetSaveRecord(3)->save_file_name, kept);
    EXPECT_EQ(profile.GetQuickSaveCount(1), 0);
    // Key 33 already has its entry when its fields run out, so it counts beside 32, and 34 is not
    // reached.
    ASSERT_EQ(profile.GetInventories().size(), 2u) << "the incomplete record ends the inventories";
    EXPECT_EQ(profile.GetInventories().at(32).health, 0.0005f);
    // The bindings of the file replace the 44 defaults instead of being merged into them. Action
    // 2005 is incomplete and gets no entry.
    ASSERT_EQ(profile.Bindings().size(), 1u) << "the bindings read before the incomplete one stay";
    EXPECT_EQ(profile.FindBinding(2000)->input1, 57);

    WriteProfile("not a profile");
    EXPECT_EQ(profile.LoadProfile(), 0);
    EXPECT_EQ(profile.Bindings().size(), 44u) << "the defaults";
    EXPECT_EQ(profile.GetNumberedSaveCount(), 1) << "the save file on disk is listed again";
}

// A profile that breaks off (cut by its last two bytes, or by half) is kept beside it as
// player_profile.bad; what came before the damage is used, the save files that no record read
// names are listed again as numbered saves, and the next write keeps them all.
TEST_F(ProfileTest, ADamagedProfileIsKeptAndItsSavesAreListedAgain)
{
    CCustomGameProfile& profile = Profile();
    const std::string quick = SaveFile("save_2006_3_2_9_5_1.save");
    const std::string numbered = SaveFile("save_2006_3_2_9_5_4.save");
    profile.AddSaveRecord(quick, At(2006, 3, 2, 9, 5, 1), 1, 0, -1);
    profile.AddSaveRecord(numbered, At(2006, 3, 2, 9, 5, 4), 0, 0, 3);
    profile.SetMaxChapter(3);
    // Differs from the default, so the check on action 2020 can tell bindings read from the file
    // from defaults.
    profile.SetActionButton(2020, 57);
    ASSERT_EQ(profile.SaveProfile(), 1);
    const std::string whole = ReadProfile();

    // The file holds the maximum chapter first, then the saves, then the bindings, so an earlier
    // cut loses more. The last cut falls at the first quick_save_flag, inside the quick record,
    // which is therefore incomplete.
    const struct {
        const char* what;
        size_t length;
        int quick_kept;  // the quick record was read before the damage
        int bindings_kept;
    } cuts[] = {{"the last two bytes cut", whole.size() - 2, 1, 1},
                {"cut by half", whole.size() / 2, 1, 0},
                {"cut within the saves", whole.find("quick_save_flag"), 0, 0}};
    for (const auto& cut : cuts) {
        const std::string damaged = whole.substr(0, cut.length);
        WriteProfile(damaged);
        // A new game for each cut, so nothing read in an earlier pass can hide a loss in this one.
        CCustomGame other(m_core.get(), &m_draw);
        CCustomGameProfile& read = *other.GetProfile();
        // The result 0 reports the damage, but the profile is still filled with what could be
        // read, as the checks below show.
        EXPECT_EQ(read.LoadProfile(), 0) << cut.what;
        EXPECT_EQ(fixture::ReadHostFile(Host(read.GetProfilePath()) + ".bad"), damaged) << cut.what;
        EXPECT_EQ(read.GetMaxChapter(), 3) << cut.what;
        EXPECT_EQ(read.GetQuickSaveCount(1), cut.quick_kept) << cut.what;
        std::vector<std::string> files;
        for (const t_save_record* record : read.GetSaves().All()) {
            files.push_back(record->save_file_name);
            if (record->save_file_name == numbered) {
                EXPECT_EQ(record->second, 4) << cut.what << ": the moment from the file's name";
                EXPECT_EQ(record->save_image_name, SaveImageName(numbered)) << cut.what;
            }
        }
        // The order depends on which records were read and which were listed again from disk, so
        // the names are sorted first. Comparing the whole list also catches a file listed twice.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{quick, numbered})) << cut.what << ": every save file is listed";
        EXPECT_EQ(read.FindBinding(2020)->input1 == 57, cut.bindings_kept == 1) << cut.what;

        ASSERT_EQ(read.SaveProfile(), 1) << cut.what;
        CCustomGame again(m_core.get(), &m_draw);
        EXPECT_EQ(again.GetProfile()->LoadProfile(), 1) << cut.what;
        EXPECT_EQ(again.GetProfile()->GetSaves().All().size(), 2u) << cut.what << ": the next write keeps them";
    }
}

// A user folder whose path holds a double quote: the records name it as it is and read back.
TEST_F(ProfileTest, ARecordInAFolderWithAQuoteReadsBack)
{
    fixture::CScopedEnv xdg("XDG_DATA_HOME", (m_root / "the \"best\" games").c_str());
    CCustomGameProfile& profile = Profile();
    const std::string file = SaveFile("save_2006_3_2_9_5_6.save");
    // The variable is changed after the game was built. This makes sure that the folder in use
    // really has the quote, since otherwise the test would pass on an ordinary path.
    ASSERT_NE(file.find('"'), std::string::npos) << file;
    profile.AddSaveRecord(file, At(2006, 3, 2, 9, 5, 6), 0, 0, 3);
    ASSERT_EQ(profile.SaveProfile(), 1);
    CCustomGame other(m_core.get(), &m_draw);
    CCustomGameProfile& read = *other.GetProfile();
    ASSERT_EQ(read.LoadProfile(), 1) << ReadProfile();
    ASSERT_NE(read.GetSaveRecord(3), nullptr) << ReadProfile();
    EXPECT_EQ(read.GetSaveRecord(3)->save_file_name, file);
}

// A profile is the user's file: a record that names a file outside the saves folder is dropped
// (it would be deleted once its record is replaced), and the picture is always the save's own.
TEST_F(ProfileTest, RecordsPlantedOutsideTheSavesFolderAreDropped)
{
    CCustomGameProfile& profile = Profile();
    const std::string victim = m_root / "precious.save";
    fixture::WriteFile(victim, "mine");
    fixture::WriteFile(m_root / "precious.jpg", "mine");
    const std::string own = SaveFile("save_2006_3_2_9_5_2.save");
    fixture::WriteFile(Host(SaveImageName(own)), "picture");
    // Three auto saves: one with a foreign name and place, one with a valid name in the wrong
    // folder, and the profile's own save pointing at a foreign picture.
    WriteProfile("{ profile_version 4 \"\" { (Saves) " + SaveBlock(victim, 1, 0, 1) +
                 SaveBlock(m_root / "save_1.save", 1, 0, 1) + SaveBlock(own, 2, 0, 1, (m_root / "precious.jpg").c_str()) +
                 "} }\n");
    // The file has to exist before the load, or its record would be dropped as vanished and the
    // folder check would go untested.
    fixture::WriteFile(m_root / "save_1.save", "mine");
    ASSERT_EQ(profile.LoadProfile(), 1);
    ASSERT_EQ(profile.GetAutoSaveCount(1), 1);
    EXPECT_EQ(profile.GetSaveRecord(2)->save_file_name, own);
    EXPECT_EQ(profile.GetSaveRecord(2)->save_image_name, SaveImageName(own)) << "derived, not read";

    // Deletes the files of the record that the next auto save would replace, both the save and its
    // picture. The foreign files must survive it.
    profile.DeleteReplacedFiles(0, 1, -1);
    EXPECT_FALSE(std::filesystem::exists(Host(own)));
    EXPECT_FALSE(std::filesystem::exists(Host(SaveImageName(own))));
    EXPECT_EQ(fixture::ReadHostFile(victim), "mine");
    EXPECT_EQ(fixture::ReadHostFile(m_root / "precious.jpg"), "mine");
    EXPECT_EQ(fixture::ReadHostFile(m_root / "save_1.save"), "mine");
}

// A save in the same second as an earlier one takes the next free name; replacing a record spares
// a file that a kept record names.
TEST_F(ProfileTest, SavesInOneSecondGetNamesOfTheirOwnAndNoKeptFileIsDeleted)
{
    CCustomGameProfile& profile = Profile();
    // The clock stands still, so all three saves ask for the same name.
    profile.SetClock([] { return At(2006, 3, 2, 9, 5, 3); });
    std::tm moment{};
    std::vector<std::string> names;
    // The order matters: the file is written before the next name is chosen, so that its name
    // counts as taken, and the old files are deleted before the new record pushes their record out
    // of the list. In the third pass two quick records exist, so the files of names[0] go.
    for (int i = 0; i < 3; ++i) {
        names.push_back(profile.NewSaveFileName(&moment));
        fixture::WriteFile(Host(names.back()), "save");
        profile.DeleteReplacedFiles(1, 0, -1);
        profile.AddSaveRecord(names.back(), moment, 1, 0, -1);
    }
    const std::string folder = profile.GetSavesFolder();
    EXPECT_EQ(names[0], folder + "\\save_2006_3_2_9_5_3.save");
    EXPECT_EQ(names[1], folder + "\\save_2006_3_2_9_5_3_2.save");
    EXPECT_EQ(names[2], folder + "\\save_2006_3_2_9_5_3_3.save");
    EXPECT_EQ(profile.GetSaveRecord(0)->save_file_name, names[2]);
    EXPECT_EQ(profile.GetSaveRecord(1)->save_file_name, names[1]);
    EXPECT_FALSE(std::filesystem::exists(Host(names[0])));
    EXPECT_TRUE(std::filesystem::exists(Host(names[1])));
    EXPECT_TRUE(std::filesystem::exists(Host(names[2])));

    // A numbered record naming the newest quick save's file (an edited profile): replacing the
    // numbered record keeps the file.
    t_save_record copy = *profile.GetSaveRecord(0);
    // Without the quick flag the copy goes to the numbered list, so two records in different lists
    // now name one file.
    copy.quick_save_flag = 0;
    profile.GetSaves().Add(copy, 3);
    profile.DeleteReplacedFiles(0, 0, 3);
    EXPECT_TRUE(std::filesystem::exists(Host(names[2])));
}

}  // namespace
