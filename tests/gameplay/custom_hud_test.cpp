// The HUD of the rules game: its definition file (sections, value kinds, icon
// tables, pictures and syntax errors), the objective, location, boss bars and
// pickup messages, what Init, Done and Reset change, its records as the
// game state writes and reads them, and the subtitles: the list, the wrapping
// and the drawing pass in both layouts.
#include "game/ui_fixture.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/object/scene_object_refs.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/strings/crc32.h"
#include "cinematics/cinematics_imports.h"
#include "gameplay/custom_game.h"
#include "gameplay/hud/custom_hud.h"
#include "support/game/idle_game_object.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>

namespace ui_test {
namespace {

// The HUD names the file in its error lines with these backslashes, so the expected texts are
// built from this constant, while the tests write the same file under the temporary root with
// forward slashes.
constexpr const char* kHudFile = "DATA\\SCRIPTS\\GUI\\hud.script";

// The rules game at the test's game time.
class CHudGame : public CCustomGame {
public:
    using CCustomGame::CCustomGame;
    // Answers the stored value, so time moves only when a test assigns m_now and an end time can
    // be compared with a plain sum such as 100 + 2.5.
    float GetTime() override { return m_now; }
    float m_now = 100.0f;
};

// A scene object of a name, bound to its game object.
class CNamedSceneObject : public CBaseObject {
public:
    explicit CNamedSceneObject(const char* name) : m_name(name) {}
    const char* GetSceneObjectName() const override { return m_name.c_str(); }
    // The way back from the scene object to the boss. It stays null until a CBoss fills it in.
    CBaseObject* GetBoundGameObject() const override { return m_game_object; }
    std::string m_name;
    CBaseObject* m_game_object = nullptr;
};

// A boss: a game object on a named scene object.
class CBoss : public CIdleGameObject {
public:
    // Ties both directions together: the boss holds its scene object and the scene object points
    // back at this very boss. The pointer is to this address, so a boss has to stay where it was
    // built.
    explicit CBoss(const char* name) : m_scene_object(name) { m_scene_object.m_game_object = this; }
    CBaseObject* GetSceneObject() override { return &m_scene_object; }
    // The override is const but has to hand out a mutable pointer to a member, hence the cast.
    CBaseObject* GetBoundSceneObject() const override { return const_cast<CNamedSceneObject*>(&m_scene_object); }
    CNamedSceneObject m_scene_object;
};

// Finds the bosses by their scene objects' names while the records are read back.
class CBossFinder : public ISceneObjectFinder {
public:
    // Compares the names exactly, letter case included, and answers the scene object rather than
    // the boss. A name that is not in m_bosses gives null, which is how a test plays a level
    // without that boss.
    CBaseObject* FindSceneObject(const char* name) override
    {
        for (CBoss* boss : m_bosses)
            if (boss->m_scene_object.m_name == name)
                return &boss->m_scene_object;
        return nullptr;
    }
    std::vector<CBoss*> m_bosses;
};

// Counts the broadcast events it hears.
class CCountingObserver : public IGameObserver {
public:
    // Adds the result of the comparison, 1 for code 4 and 0 for another code, so other
    // notifications leave the count alone.
    void OnGameNotify(int32_t code, const CGameObjectEvent*) override { m_heard += code == 4; }
    int m_heard = 0;
};

// Holds one engine, one rules game and one recording draw per test. The game is built on the
// engine and the draw, and the HUD is reached through the game, so a reference taken from Hud()
// ends with the next NewGame().
class CustomHudTest : public KernelCoreTest {
protected:
    // The order matters: the platform services are set before the engine is made, and the engine
    // exists before the game that takes its pointer.
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        SetPlatformServices(&m_services);
        m_engine = std::make_unique<CUiCore>(m_root.Root());
        NewGame();
        // The texts are chosen by length, 20, 50 and 2 characters, because the display times are
        // worked out from the number of characters.
        m_engine->m_strings.m_texts = {{"STR_20", u"twenty characters!!!"},
                                       {"STR_50", std::u16string(50, u'x')},
                                       {"STR_SHORT", u"hi"}};
        // Throws away what the start-up printed, so that a test sees only its own error lines.
        Errors();
    }
    void TearDown() override
    {
        // Takes down in reverse: the game goes while its engine still lives, and the services are
        // withdrawn only after both are gone.
        m_game.reset();
        m_engine.reset();
        SetPlatformServices(nullptr);
        KernelCoreTest::TearDown();
    }
    CCustomHUD* Hud() { return m_game->GetHUD(); }
    // A fresh rules game (the previous one and its HUD go first).
    void NewGame()
    {
        // Assigning the new game directly would build it before the old one is destroyed. The
        // explicit reset makes sure two rules games never exist side by side on the same engine
        // and draw.
        m_game.reset();
        m_game = std::make_unique<CHudGame>(m_engine.get(), &m_draw);
        m_engine->m_game = m_game.get();
    }
    // Writes the definition file and runs Init → its answer.
    int Init(const std::string& text)
    {
        // The file stays on disk after the call, so a test can call Init or LoadLayout on the HUD
        // again and read the same text.
        fixture::WriteFile(m_root / "DATA/SCRIPTS/GUI/hud.script", text);
        return Hud()->Init();
    }
    // The error lines since the last call, one per line.
    std::string Errors() { return TakeErrorLines(m_console); }
    // A pickup event with the payload's bytes, broadcast through the game → the HUD's own answer.
    static CGameObjectEvent PickupEvent(const std::string& payload, int32_t type = CCustomHUD::kPickupEvent)
    {
        // Builds only the event and leaves sending it to the caller. The copy stops at the
        // payload's size and adds no NUL, so a string as long as the payload makes an unterminated
        // one.
        CGameObjectEvent event;
        event.type = type;
        std::memcpy(event.payload, payload.data(), std::min(payload.size(), sizeof(event.payload)));
        return event;
    }

    fixture::TempDir m_root;
    CHeadlessPlatformServices m_services;
    CRecordingDraw m_draw;
    std::unique_ptr<CUiCore> m_engine;
    std::unique_ptr<CHudGame> m_game;
};

std::string SyntaxError(int line)
{
    return "Syntax error in \"" + std::string(kHudFile) + "\" on line " + std::to_string(line) +
           "\nCCustomHUD: syntax error in \"" + kHudFile + "\" on " + std::to_string(line) + "\n";
}

TEST_F(CustomHudTest, TheDefinitionFileReadsItsSectionsAndStopsAtItsFirstSyntaxError)
{
    // One definition text with the answer Init must give, the exact error lines and an optional
    // look at the HUD afterwards. A null check means that the answer and the errors are all there
    // is to compare.
    struct t_case {
        const char* name;
        const char* text;
        int loads;
        std::string errors;
        std::function<void(CCustomHUD&)> check;
    };
    const t_case cases[] = {
        {"empty", "", 1, "", [](CCustomHUD& hud) { EXPECT_EQ(hud.GetFpsLayout().txt_pos_x, 0.0f); }},
        {"comments only", "// nothing here\n// nor here\n", 1, "",
         [](CCustomHUD& hud) { EXPECT_TRUE(hud.GetVersionLayout().txt.empty()); }},
        {"a section name at the end is an empty block", "fps { txt_pos_x 4 \"\" }\nversion", 1, "",
         [](CCustomHUD& hud) {
             EXPECT_EQ(hud.GetFpsLayout().txt_pos_x, 4.0f);
             EXPECT_TRUE(hud.GetVersionLayout().txt.empty());
         }},
        {"section names and labels ignore letter case",
         "VERSION { txt \"v1.0\" \"\" }\ntimers { { (types) { type \"clock\" \"clock.tga\" } } }", 1, "",
         [](CCustomHUD& hud) {
             // The text wrote VERSION and "clock", while the lookup below uses "CLOCK": the name's
             // checksum is the same for either case.
             EXPECT_EQ(hud.GetVersionLayout().txt, "v1.0");
             EXPECT_EQ(hud.GetTimerTypes().count(NameCrc("CLOCK")), 1u);
         }},
        {"an int key truncates a real, a float key keeps it",
         "actual_weapon { font_width 12.5 \"\" w_base_pos_x 12.5 \"\" }\nuse { base_pos_x 12.5 \"\" }", 1, "",
         [](CCustomHUD& hud) {
             // The same 12.5 goes to three keys: font_width is an integer and drops the fraction,
             // the two positions are floats and keep it.
             EXPECT_EQ(hud.GetActualWeaponLayout().font_width, 12);
             EXPECT_EQ(hud.GetActualWeaponLayout().w_base_pos_x, 12.5f);
             EXPECT_EQ(hud.GetUseLayout().base_pos_x, 12.5f);
         }},
        {"a missing comment takes the next name, a number there is a syntax error",
         "use { width 3 \"\" }\nfps {\n txt_pos_x 5\n txt_pos_y 7 \"\"\n}\nversion { txt \"late\" \"\" }", 0,
         SyntaxError(4),
         [](CCustomHUD& hud) {
             EXPECT_EQ(hud.GetUseLayout().width, 3.0f) << "what was read before the error stays";
             // The 5 had been read before the error, yet the fps layout keeps its 0: the values of
             // a section that breaks off do not arrive.
             EXPECT_EQ(hud.GetFpsLayout().txt_pos_x, 0.0f);
             EXPECT_TRUE(hud.GetVersionLayout().txt.empty()) << "nothing after the error is read";
         }},
        {"an unknown section is skipped to its first closing brace",
         "mystery { { x 1 \"\" } fps { txt_pos_x 3 \"\" } }\nversion { txt \"late\" \"\" }", 0,
         "CCustomHUD: syntax error in \"" + std::string(kHudFile) + "\" on 2\n",
         [](CCustomHUD& hud) {
             // The skip ends at the brace after x 1, so fps is read as a section of its own. One
             // surplus closing brace is then left over, and version after it is not read.
             EXPECT_EQ(hud.GetFpsLayout().txt_pos_x, 3.0f) << "the token after the brace is a section name";
             EXPECT_TRUE(hud.GetVersionLayout().txt.empty());
         }},
        {"an unknown section without a block is reported twice", "mystery 3", 0,
         "CCustomHUD: syntax error in \"" + std::string(kHudFile) + "\" on 1\n"
         "CCustomHUD: syntax error in \"" + std::string(kHudFile) + "\" on 1\n",
         nullptr},
        {"a section name must be a name", "\"fps\" { }", 0,
         "CCustomHUD: syntax error in \"" + std::string(kHudFile) + "\" on 1\n", nullptr},
        {"two bars whose names differ in case leave the second",
         "vertical_bar { name \"Health\" \"\" width 10 \"\" }\nvertical_bar { name \"HEALTH\" \"\" width 20 \"\" "
         "n_tuple \"game.player.health\" \"\" }\nvertical_bar { width 30 \"\" }",
         1, "",
         [](CCustomHUD& hud) {
             // Three blocks leave one entry: "Health" and "HEALTH" share a key, so the later block
             // replaces the earlier one, and the third has no name to be filed under.
             ASSERT_EQ(hud.GetVerticalBars().size(), 1u) << "a bar without a name is dropped";
             const CCustomHUD::t_vertical_bar& bar = hud.GetVerticalBars().begin()->second;
             EXPECT_EQ(bar.name, "HEALTH");
             EXPECT_EQ(bar.width, 20.0f);
             ASSERT_NE(bar.n_tuple.Get(), nullptr);
             // The dotted name "game.player.health" is split at its dots into three parts.
             EXPECT_EQ(bar.n_tuple.Get()->GetSize(), 3);
         }},
    };
    for (const t_case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case needs a new HUD, since a layout keeps the values of earlier reads and would
        // carry them into the next case.
        NewGame();
        Errors();
        EXPECT_EQ(Init(test.text), test.loads);
        // Comes after Init and before the check, so the comparison covers the lines of this one
        // load.
        EXPECT_EQ(Errors(), test.errors);
        if (test.check)
            test.check(*Hud());
    }
}

// One file feeds each conversion an awkward value: a colour component above 255, quoted numbers in
// hex and octal, a real with too many decimals and letters where a number belongs.
TEST_F(CustomHudTest, ValuesConvertByTheirKind)
{
    ASSERT_EQ(Init("select_weapon {\n"
                   "  sel_color_r 256 \"\" sel_color_g 0 \"\" sel_color_b 0 \"\"\n"
                   "  back_color_alpha 128 \"\" back_color_r 1 \"\" back_color_g 2 \"\" back_color_b 3 \"\"\n"
                   "  font_color_r \"0x1F\" \"\" font_color_g 0 \"\" font_color_b 0 \"\"\n"
                   "  base_pos_x 0.123456 \"\" base_pos_y \"abc\" \"\"\n"
                   "}\n"
                   "pickup_obj { font_width \"010\" \"\" font_color_g 7 \"\" }\n"
                   "vertical_bar { name \"b\" \"\" color_r 1 \"\" color_g 2 \"\" color_b 3 \"\" max \"010\" \"\" }\n"),
              1);
    const CCustomHUD::t_select_weapon_layout& select = Hud()->GetSelectWeaponLayout();
    EXPECT_EQ(select.sel_color.word, 0x00000000u) << "0xFF000000 + 0x01000000 in 32 bits";
    // Alpha is given here, so it takes the place of the default FF: 128 in the top byte, then 1, 2
    // and 3 give 0x80010203.
    EXPECT_EQ(select.back_color.word, 128u * 16777216u + 0x010203u);
    // A quoted number may be hexadecimal: "0x1F" lands in the red byte, under the default alpha
    // FF.
    EXPECT_EQ(select.font_color.word, 0xFF1F0000u);
    EXPECT_EQ(select.no_color.word, 0u) << "a colour the file does not give";
    EXPECT_EQ(select.base_pos_x, 0.12346f) << "a real keeps five decimals";
    EXPECT_EQ(select.base_pos_y, 0.0f) << "letters count as absent";
    // The same string "010" gives 8 here and 10 for the bar's max below, because an integer key
    // honours the octal prefix and max goes through a real.
    EXPECT_EQ(Hud()->GetPickupLayout().font_width, 8) << "a leading 0 is octal";
    EXPECT_EQ(Hud()->GetPickupLayout().font_color.word, 0xFF000700u) << "absent components keep 0";
    const CCustomHUD::t_vertical_bar& bar = Hud()->GetVerticalBars().begin()->second;
    EXPECT_EQ(bar.color.word, 0x00010203u) << "a bar colour has alpha 0";
    EXPECT_EQ(bar.max, 10.0f) << "max is read as a real first";

    // A later occurrence overwrites only the keys it gives.
    ASSERT_EQ(Hud()->LoadLayout(), 1);
    fixture::WriteFile(m_root / "DATA/SCRIPTS/GUI/hud.script", "pickup_obj { font_color_r 1 \"\" }\n");
    ASSERT_EQ(Hud()->LoadLayout(), 1);
    EXPECT_EQ(Hud()->GetPickupLayout().font_width, 8);
    // Green 7 is left from the first file and red 1 comes from the second: 0xFF000700 + 0x00010000
    // = 0xFF010700.
    EXPECT_EQ(Hud()->GetPickupLayout().font_color.word, 0xFF010700u);
}

TEST_F(CustomHudTest, IconTablesKeyByNameAndFailedPicturesAreReported)
{
    // These two paths are refused by the recording draw. They have to be set before Init, which
    // does the loading.
    m_draw.m_missing = {"DATA\\TEXTURES\\GUI\\gone.tga", "DATA\\TEXTURES\\GUI\\counter_back.tga"};
    // Seven pictures are named and two of them fail, but Init still answers 1: a missing picture
    // is reported and does not stop the read.
    ASSERT_EQ(Init("weapons { { (Weapons)\n"
                   "  { item \"Pistol\" \"pistol.tga\" item_mini \"Pistol\" \"pistol_mini.tga\" }\n"
                   "  { item \"PISTOL\" \"pistol2.tga\" }\n"
                   "  { item \"rifle\" \"gone.tga\" }\n"
                   "} }\n"
                   "counters { back_texture \"counter_back.tga\" \"\" { (TYPES) { type \"kills\" \"kills.tga\" } } }\n"
                   "bosshealth { { (Types) { type \"tank\" \"tank.tga\" } } }\n"),
              1);
    // The report repeats the name as the file wrote it, without the texture folder, and comes once
    // for each failed picture in the order of the file.
    EXPECT_EQ(Errors(), "Error: DATA\\SCRIPTS\\GUI\\hud.script -> unable to load texture 'gone.tga'\n"
                        "Error: DATA\\SCRIPTS\\GUI\\hud.script -> unable to load texture 'counter_back.tga'\n");
    const auto loads = m_draw.Take("load");
    EXPECT_EQ(std::count(loads.begin(), loads.end(), "load DATA\\TEXTURES\\GUI\\pistol2.tga 2028"), 1);
    // Two entries from three items: "Pistol" and "PISTOL" fall on one key, "rifle" has its own.
    EXPECT_EQ(Hud()->GetItemIcons().size(), 2u);
    EXPECT_EQ(Hud()->GetItemIcons().at(NameCrc("pistol")), m_draw.m_next_texture - 3)
        << "the later entry's picture";
    // The failed picture keeps its entry with handle 0, so the key can still be found in the
    // table.
    EXPECT_EQ(Hud()->GetItemIcons().at(NameCrc("rifle")), 0u);
    EXPECT_EQ(Hud()->GetItemMiniIcons().size(), 1u);
    EXPECT_EQ(Hud()->GetCountersLayout().back_texture, 0u);
    EXPECT_EQ(Hud()->GetCounterTypes().count(NameCrc("Kills")), 1u);
    EXPECT_EQ(Hud()->GetBossHealths().icons.count(NameCrc("TANK")), 1u);
    // Held are pistol2.tga, pistol_mini.tga, kills.tga and tank.tga. The first pistol.tga was
    // given back when the second entry took its key, and the two failures never had a handle.
    EXPECT_EQ(m_draw.m_held.size(), 4u) << "the replaced picture is released";
}

TEST_F(CustomHudTest, AMissingFileAnswersFalseSilently)
{
    // No definition file was written into this test's fresh root, so Init finds nothing to open.
    // An empty file is different: it answers 1.
    EXPECT_EQ(Hud()->Init(), 0);
    EXPECT_EQ(Errors(), "");
}

// A usable duration is taken as it is. Otherwise the time is a tenth of a second per character,
// but not less than min_timeout; the end time is the game's time plus the result.
TEST_F(CustomHudTest, TheObjectiveShowsForItsDurationOrByItsTextsLength)
{
    ASSERT_EQ(Init("objectives { min_timeout 3 \"\" }"), 1);
    // shown is the number of seconds expected on screen, counted from the game's time of 100.
    struct t_case {
        const char* key;
        float duration;
        float shown;
    };
    const t_case cases[] = {
        {"STR_20", 0.01f, 3.0f},  // 0.01 is no duration: 2 s by length, min_timeout 3 wins
        {"STR_50", 0.0f, 5.0f},   // 50 characters: 5 s
        {"STR_50", 4.0f, 4.0f},   // a duration wins whatever the length
        {"STR_SHORT", -1.0f, 3.0f},
    };
    for (const t_case& test : cases) {
        // Each call replaces the objective before it, so the cases can run on one HUD without a
        // reset.
        Hud()->WriteObjective(test.key, test.duration, 2);
        EXPECT_FLOAT_EQ(Hud()->GetObjectives().timeout, 100.0f + test.shown) << test.key << " " << test.duration;
    }
    EXPECT_EQ(Hud()->GetObjectives().status, 2);
    // A null key would otherwise bring status 3, so the old 2 below shows that the call did
    // nothing.
    Hud()->WriteObjective(nullptr, 9.0f, 3);
    EXPECT_EQ(Hud()->GetObjectives().status, 2) << "a null key changes nothing";

    // An unknown key is kept and timed by the placeholder ("undefined LSTR": 14 characters).
    ASSERT_EQ(Init("objectives { min_timeout 0 \"\" }"), 1);
    // min_timeout is 0 now, or it could hide the short time. The key itself has 38 characters and
    // would give 103.8; the expected 101.4 shows that the placeholder text is what gets counted.
    Hud()->WriteObjective("STR_NOT_IN_THE_TABLE_AT_ALL_0123456789", 0.0f, 1);
    EXPECT_STREQ(Hud()->GetObjectives().str.GetText(), "STR_NOT_IN_THE_TABLE_AT_ALL_0123456789");
    EXPECT_FLOAT_EQ(Hud()->GetObjectives().timeout, 101.4f);
    EXPECT_EQ(Hud()->GetObjectives().status, 1);

    // The middle text is null on purpose: it has to stay null, not become an empty string, while
    // the two around it are kept.
    Hud()->WriteLocation("STR_A", nullptr, "STR_C", 5.0f);
    EXPECT_EQ(Hud()->GetLocation().active, 1);
    EXPECT_STREQ(Hud()->GetLocation().txt_0.GetText(), "STR_A");
    EXPECT_EQ(Hud()->GetLocation().txt_1.GetText(), nullptr);
    EXPECT_FLOAT_EQ(Hud()->GetLocation().timeout, 105.0f);
}

TEST_F(CustomHudTest, PickupsArriveAsEvent1005AndTheSeventhDropsTheFirst)
{
    ASSERT_EQ(Init("pickup_obj { timeout 2.5 \"\" }"), 1);
    // Has the right shape but type 1004, so the answer 0 shows that the HUD goes by the event's
    // type.
    CGameObjectEvent other = PickupEvent("STR_X", 1004);
    EXPECT_EQ(Hud()->OnGameEvent(other), 0);
    // The length 13 is given because the text has a NUL inside: a plain literal would end at
    // "STR_AMMO" and the tail would never reach the payload. The key read back must stop at that
    // NUL.
    CGameObjectEvent first = PickupEvent(std::string("STR_AMMO\0tail", 13));
    EXPECT_EQ(Hud()->OnGameEvent(first), 1);
    ASSERT_EQ(Hud()->GetPickups().size(), 1u);
    EXPECT_EQ(Hud()->GetPickups()[0].key, "STR_AMMO");
    EXPECT_FLOAT_EQ(Hud()->GetPickups()[0].end_time, 102.5f);
    // Broadcast through the game, as the inventory sends it; a payload without NUL keeps 95 characters.
    CGameObjectEvent unterminated = PickupEvent(std::string(96, 'k'));
    // Goes through the game and not straight to the HUD, so it also proves that Init registered
    // the HUD for the game's events.
    m_game->BroadcastGameEvent(&unterminated);
    EXPECT_EQ(Hud()->GetPickups().back().key, std::string(95, 'k'));
    // Five more after STR_AMMO and the long key make seven messages. The list holds six, so the
    // oldest, STR_AMMO, is dropped.
    for (int i = 2; i <= 6; ++i)
        Hud()->AddPickupMessage(100.0f, ("STR_" + std::to_string(i)).c_str());
    ASSERT_EQ(Hud()->GetPickups().size(), 6u);
    EXPECT_EQ(Hud()->GetPickups().front().key, std::string(95, 'k')) << "the first went";
    EXPECT_EQ(Hud()->GetPickups().back().key, "STR_6");
}

TEST_F(CustomHudTest, BossBarsAreKeyedByTheirSceneObjectsName)
{
    CBoss boss("boss_1"), other("boss_2");
    // Switching off a boss that has no bar, and switching on a null boss in the next call, must
    // both leave the list empty.
    Hud()->SetBossHealthBar(0, &boss, 1, "never shown");
    Hud()->SetBossHealthBar(1, nullptr, 1, "nobody");
    EXPECT_TRUE(Hud()->GetBossHealths().bosses.entries.empty());
    // The same boss is set twice, and the second call overwrites the icon and the name of its one
    // entry instead of adding another.
    Hud()->SetBossHealthBar(1, &boss, 11, "First");
    Hud()->SetBossHealthBar(1, &boss, 12, "Second");
    Hud()->SetBossHealthBar(1, &other, 13, nullptr);
    // Kept by reference, so the removal at the end of the test shows up here without fetching the
    // list again.
    auto& entries = Hud()->GetBossHealths().bosses.entries;
    ASSERT_EQ(entries.size(), 2u);
    const auto& detail = *entries.at(int32_t(NameCrc("BOSS_1")));
    EXPECT_EQ(detail.active, 1);
    EXPECT_EQ(detail.active_boss.Get(), &boss);
    EXPECT_EQ(detail.active_boss_tkn, NameCrc("boss_1"));
    EXPECT_EQ(detail.active_boss_icon_tkn, 12u);
    EXPECT_STREQ(detail.active_boss_name.GetText(), "Second");
    // Only the boss decides which bar goes; the icon and the name given along with a 0 play no
    // part.
    Hud()->SetBossHealthBar(0, &other, 0, nullptr);
    EXPECT_EQ(entries.count(int32_t(NameCrc("boss_2"))), 0u);
}

// A file that loads a picture into every slot Done releases.
constexpr const char* kFullLayout =
    "select_weapon { column_texture \"a.tga\" \"\" base_pos_x 7 \"\" }\n"
    "weapons { { (Weapons) { item \"p\" \"b.tga\" item_mini \"p\" \"c.tga\" } } }\n"
    "vertical_bar { name \"bar\" \"\" back_texture \"d.tga\" \"\" }\n"
    "actual_weapon { w_back_texture \"e.tga\" \"\" g_back_texture \"f.tga\" \"\" }\n"
    "timers { { (Types) { type \"t\" \"g.tga\" } } }\n"
    "bosshealth { back_texture \"h.tga\" \"\" { (Types) { type \"b\" \"i.tga\" } } }\n"
    "use { icon \"j.tga\" \"\" }\n"
    "counters { back_texture \"k.tga\" \"\" { (Types) { type \"c\" \"l.tga\" } } }\n"
    "objectives { back_texture_uncompleted \"m.tga\" \"\" back_texture_completed \"n.tga\" \"\"\n"
    "             back_texture_failed \"o.tga\" \"\" min_timeout 2 \"\" }\n"
    "subtitles { back_texture \"p.tga\" \"\" }\n"
    "value_gauge { name \"gauge\" \"\" back_texture \"q.tga\" \"\" n_tuple \"a.b\" \"\" }\n"
    "version { watermark_ozkt 0 \"\" }\n";

// Done and Reset clear different halves: Done gives up pictures and tables but keeps objective,
// location and boss bars for the next level, while Reset clears the messages and keeps most
// pictures.
TEST_F(CustomHudTest, DoneReleasesTheLevelsPicturesAndKeepsTheMessages)
{
    // Registered before the HUD's own observer, to show later that Done takes out only the one
    // that Init put in.
    CCountingObserver observer;
    m_game->AddObserver(&observer);
    ASSERT_EQ(Init(kFullLayout), 1);
    // The layout names seventeen pictures, a.tga to q.tga, one for each slot. A slot added to
    // kFullLayout changes this number and the one after the second Init.
    EXPECT_EQ(m_draw.m_next_texture, 17u);
    CBoss boss("boss");
    Hud()->SetBossHealthBar(1, &boss, 1, "Boss");
    Hud()->WriteObjective("STR_20", 0.0f, 1);
    Hud()->WriteLocation("STR_A", "STR_B", "STR_C", 5.0f);
    Hud()->SetUseIcon(1);
    Hud()->Show(1);
    Hud()->ShowFPS(1);
    Hud()->AddPickupMessage(100.0f, "STR_AMMO");
    // Put into the list directly, together with last_time, so that Done has something to clear
    // without a drawing pass.
    Hud()->GetSubtitles().list.push_back({100.0f, "STR_LINE"});
    Hud()->GetSubtitles().last_time = 100.0f;

    Hud()->Done();
    EXPECT_TRUE(m_draw.m_held.empty()) << "every picture loaded is released";
    EXPECT_TRUE(Hud()->GetItemIcons().empty() && Hud()->GetItemMiniIcons().empty() &&
                Hud()->GetTimerTypes().empty() && Hud()->GetCounterTypes().empty() &&
                Hud()->GetBossHealths().icons.empty() && Hud()->GetVerticalBars().empty() &&
                Hud()->GetValueGauges().empty());
    EXPECT_EQ(Hud()->GetSelectWeaponLayout().column_texture, 0u);
    EXPECT_TRUE(Hud()->GetPickups().empty());
    EXPECT_TRUE(Hud()->GetSubtitles().list.empty());
    // With no subtitle left, last_time goes back to -1 rather than to 0, which would be a valid
    // game time.
    EXPECT_EQ(Hud()->GetSubtitles().last_time, -1.0f);
    // What survives: the messages, the flags and the layout numbers.
    EXPECT_EQ(Hud()->GetBossHealths().bosses.entries.size(), 1u);
    EXPECT_EQ(Hud()->GetObjectives().status, 1);
    EXPECT_EQ(Hud()->GetLocation().active, 1);
    // Use icon, visible flag and FPS display were each set to 1 above and the watermark adds the
    // fourth, so the sum falls short if Done clears one of them.
    EXPECT_EQ(Hud()->GetUseIcon() + Hud()->IsVisible() + Hud()->GetShowFPS() + Hud()->GetWatermark(), 4);
    EXPECT_EQ(Hud()->GetSelectWeaponLayout().base_pos_x, 7.0f);
    // Exactly its own observer went.
    CGameObjectEvent pickup = PickupEvent("STR_AMMO");
    // The HUD must miss this broadcast while the test's observer hears it: the pickup list stays
    // empty and the count is 1.
    m_game->BroadcastGameEvent(&pickup);
    EXPECT_TRUE(Hud()->GetPickups().empty());
    EXPECT_EQ(observer.m_heard, 1);
    // A second Done in a row has nothing left to release and must do no harm.
    Hud()->Done();
    // The observer is a local of this test, but the game lives on until TearDown, so it has to be
    // taken off the list first.
    m_game->RemoveObserver(&observer);

    // The next level start takes the pictures and the observer again.
    ASSERT_EQ(Hud()->Init(), 1);
    EXPECT_EQ(m_draw.m_held.size(), 17u);
    m_game->BroadcastGameEvent(&pickup);
    EXPECT_EQ(Hud()->GetPickups().size(), 1u);
}

// Starts from the same full layout as the test of Done, so the two show side by side which call
// clears what.
TEST_F(CustomHudTest, ResetClearsTheMessagesAndTheTimerAndCounterTypes)
{
    ASSERT_EQ(Init(kFullLayout), 1);
    CBoss boss("boss");
    Hud()->SetBossHealthBar(1, &boss, 1, "Boss");
    Hud()->WriteObjective("STR_20", 0.0f, 3);
    Hud()->WriteLocation("STR_A", nullptr, nullptr, 5.0f);
    Hud()->SetUseIcon(1);
    Hud()->Show(1);
    Hud()->AddPickupMessage(100.0f, "STR_AMMO");

    Hud()->Reset();
    EXPECT_TRUE(Hud()->GetPickups().empty());
    EXPECT_TRUE(Hud()->GetTimerTypes().empty() && Hud()->GetCounterTypes().empty());
    EXPECT_TRUE(Hud()->GetBossHealths().bosses.entries.empty());
    EXPECT_EQ(Hud()->GetUseIcon(), 0);
    EXPECT_EQ(Hud()->GetLocation().active, 0);
    // Only the status is cleared. The key text below remains, so the status tells whether an
    // objective is shown, not the text.
    EXPECT_EQ(Hud()->GetObjectives().status, 0);
    EXPECT_EQ(Hud()->IsSelectionOpen(), 0);
    // What Reset leaves: the other tables, the keys and the visible flag.
    EXPECT_EQ(Hud()->GetItemIcons().size(), 1u);
    EXPECT_EQ(Hud()->GetBossHealths().icons.size(), 1u);
    EXPECT_STREQ(Hud()->GetObjectives().str.GetText(), "STR_20");
    EXPECT_EQ(Hud()->IsVisible(), 1);
    // Of the seventeen pictures, g.tga of the timers and l.tga of the counters are gone.
    EXPECT_EQ(m_draw.m_held.size(), 15u) << "the two type pictures went with their tables";
    // Releases the remaining fifteen. The two that Reset already gave back must not be released
    // again.
    Hud()->Done();
    EXPECT_TRUE(m_draw.m_held.empty());
}

TEST_F(CustomHudTest, TheDemosLayoutReadsWithoutErrorsAndNamesOnlyGeneratedPictures)
{
    // Reads the demo's real layout out of the source tree and passes it through Init like any
    // other text. If the file could not be opened the text would be empty and Init would still
    // answer 1; the count of nineteen loads is what catches that.
    std::ifstream layout(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/SCRIPTS/GUI/hud.script");
    std::ostringstream text;
    text << layout.rdbuf();
    ASSERT_EQ(Init(text.str()), 1);
    EXPECT_EQ(Errors(), "");
    // Each line starts with the path of a generated file, and what follows the first space is
    // ignored. A line without a space counts as a path in full.
    std::ifstream outputs(std::string(CORVANE_SOURCE_DIR) + "/tools/demo-gen/outputs.txt");
    std::set<std::string> generated;
    for (std::string line; std::getline(outputs, line);)
        generated.insert(line.substr(0, line.find(' ')));
    const std::vector<std::string> loads = m_draw.Take("load ");
    EXPECT_EQ(loads.size(), 19u) << "every picture slot of the layout";
    for (const std::string& load : loads) {
        // A record reads "load <path> <number>": skipping the 5 characters of "load " and stopping
        // at the last space leaves the path.
        const std::string path = load.substr(5, load.rfind(' ') - 5);
        EXPECT_EQ(generated.count(path), 1u) << path;
        EXPECT_EQ(load.substr(load.rfind(' ') + 1), "2028");
    }
    EXPECT_EQ(Hud()->GetObjectives().layout.min_timeout, 3.0f);
    EXPECT_EQ(Hud()->GetSubtitles().per_char_timeout, 0.05f);
}

// Writes the HUD as the saves will, after the object before it when one is given, in either form
// → the stream's bytes.
std::vector<uint8_t> WriteHud(CCustomHUD& hud, int binarized, CBaseObject* before = nullptr)
{
    COStreamMem out;
    // The binarized form is given the text lexer as well, the text form is given none.
    out.SetMode(binarized, binarized ? &g_TextLexer : nullptr);
    EXPECT_TRUE(!before || before->Write(&out, nullptr));
    EXPECT_TRUE(hud.Write(&out, nullptr));
    // The pointer leads into the stream's own memory, so the bytes are copied into the vector
    // before the stream goes out of scope.
    const uint8_t* data = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&data, &length);
    return std::vector<uint8_t>(data, data + length);
}

// Mirrors WriteHud: the same form and the same object before the HUD, or the read starts at the
// wrong record. The context is the finder that turns the saved names back into scene objects.
bool ReadHud(CCustomHUD& hud, const std::vector<uint8_t>& bytes, int binarized, void* context,
             CBaseObject* before = nullptr)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream in;
    // The lexer has to match the form the bytes were written in. The cast gives both branches of
    // the choice one common type.
    in.OpenSource("hud", &source, binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binarized);
    // Stops at the first failure, so the HUD is not read when the object before it could not be.
    return (!before || before->Read(&in, context)) && hud.Read(&in, context);
}

TEST_F(CustomHudTest, TheMessagesSurviveALevelChangeAndASaveAndLoad)
{
    CBoss boss("boss_a"), gone("boss_b");
    CBossFinder finder;
    // Only boss_a is known to the finder; boss_b is written but cannot be found again.
    finder.m_bosses = {&boss};
    for (int binarized = 0; binarized <= 1; ++binarized) {
        SCOPED_TRACE(binarized ? "binarized" : "text");
        NewGame();
        ASSERT_EQ(Init("objectives { txt_failed \"STR_FAILED\" \"\" min_timeout 3 \"\" }"), 1);
        Hud()->SetBossHealthBar(1, &boss, 77, "Big one");
        Hud()->SetBossHealthBar(1, &gone, 78, nullptr);
        Hud()->WriteObjective("STR_50", 0.0f, 3);
        Hud()->WriteLocation("STR_A", nullptr, "STR_C", 5.0f);
        // Done followed by Init is the level change. Saving after it proves both steps in one
        // pass: the messages first outlive the change, then the save.
        Hud()->Done();
        ASSERT_EQ(Hud()->Init(), 1);
        // The saves write the HUD right after the rules game's own object.
        const std::vector<uint8_t> bytes = WriteHud(*Hud(), binarized, m_game.get());

        // A second HUD on the same game, so what it holds after the read can only come from the
        // bytes or from the stale entry below.
        CCustomHUD loaded(m_game.get());
        // This old entry points at a living boss_b. After the read the entry must be null, which
        // shows that the loaded records replace the old ones instead of merging with them.
        loaded.SetBossHealthBar(1, &gone, 1, "stale");
        ASSERT_TRUE(ReadHud(loaded, bytes, binarized, &finder, m_game.get()));
        const auto& entries = loaded.GetBossHealths().bosses.entries;
        ASSERT_EQ(entries.size(), 2u);
        const auto& detail = *entries.at(int32_t(NameCrc("boss_a")));
        EXPECT_EQ(detail.active, 1);
        EXPECT_EQ(detail.active_boss.Get(), &boss);
        EXPECT_EQ(detail.active_boss_icon_tkn, 77u);
        EXPECT_STREQ(detail.active_boss_name.GetText(), "Big one");
        EXPECT_EQ(entries.at(int32_t(NameCrc("boss_b")))->active_boss.Get(), nullptr)
            << "a boss the level does not hold resolves to nothing";
        EXPECT_EQ(loaded.GetObjectives().status, 3);
        EXPECT_STREQ(loaded.GetObjectives().str.GetText(), "STR_50");
        EXPECT_STREQ(loaded.GetObjectives().txt_failed.GetText(), "STR_FAILED");
        // 50 characters give 5 seconds and beat the minimum of 3, so the end time 105 was fixed
        // when the objective was written and is loaded unchanged.
        EXPECT_FLOAT_EQ(loaded.GetObjectives().timeout, 105.0f);
        EXPECT_EQ(loaded.GetLocation().active, 1);
        EXPECT_STREQ(loaded.GetLocation().txt_2.GetText(), "STR_C");
        EXPECT_FLOAT_EQ(loaded.GetLocation().timeout, 105.0f);
    }
}

TEST_F(CustomHudTest, ABossRecordThatDoesNotStartWithAPositiveIntegerFailsTheRead)
{
    CBoss boss("boss_a");
    Hud()->SetBossHealthBar(1, &boss, 77, "Big one");
    const std::vector<uint8_t> bytes = WriteHud(*Hud(), 0);
    std::string text(bytes.begin(), bytes.end());
    // "bosses" is the ctx's one member: its block opens with the integer 1 and the count 1.
    const size_t at = text.find("{\n1\n1\n");
    // The edit below relies on finding this opening, so the test stops with the whole text if the
    // written form has changed.
    ASSERT_NE(at, std::string::npos) << text;
    // In turn: a leading integer of 0, a negative count, a count of 2 with only one record behind
    // it, and a real where the integer belongs.
    const char* const replacements[] = {"{\n0\n1\n", "{\n1\n-1\n", "{\n1\n2\n", "{\n1.5\n1\n"};
    for (const char* replacement : replacements) {
        std::string broken = text;
        // Six characters are the brace, the two numbers and their three line ends, so only the
        // opening changes and the record behind it stays intact.
        broken.replace(at, 6, replacement);
        CCustomHUD loaded(m_game.get());
        EXPECT_FALSE(ReadHud(loaded, std::vector<uint8_t>(broken.begin(), broken.end()), 0, nullptr))
            << replacement;
    }
}

// ---- subtitles ----

// The subtitles' rules game: texts by key, the layout's timeouts, and each pass's lines as the text
// queue draws them ("text <font> <colour> <x> <y> '<line>'").
class HudSubtitlesTest : public CustomHudTest {
protected:
    void SetUp() override
    {
        CustomHudTest::SetUp();
        m_game->GetUI()->Init();  // makes the text queue; the UI's own script does not matter here
        Errors();
        m_engine->m_strings.m_texts["STR_90"] = Words(18);
        m_engine->m_strings.m_texts["STR_300"] = std::u16string(300, u'y');
        // The doubled backslash makes two characters, a backslash and an n, which is the break the
        // wrapping looks for; it is not a newline.
        m_engine->m_strings.m_texts["STR_LINES"] = u"first\\nsecond";
        m_engine->m_strings.m_texts["STR_LONG"] = Words(40);
        // A subtitle's time is 2 seconds plus 0.05 for each character, so the 20 characters of
        // STR_20 give 3 seconds. The timing tests count on these values.
        Subtitles().cleanup_timeout = 2.0f;
        Subtitles().per_char_timeout = 0.05f;
        Subtitles().font_color.word = 0xFFAABBCC;
    }
    CCustomHUD::t_subtitles_ctx& Subtitles() { return Hud()->GetSubtitles(); }
    void Add(float time, const char* key)
    {
        // AddSubtitle takes its time from the game and not from a parameter, so the clock must be
        // set first.
        m_game->m_now = time;
        Hud()->AddSubtitle(key);
    }
    // One pass at the time → the lines drawn.
    std::vector<std::string> Pass(float time, int gameplay)
    {
        // Drops what earlier passes recorded. The dialog then only queues its lines, and rendering
        // the queue is what draws them, so the three calls cannot change places.
        m_draw.Take();
        Hud()->RenderDlg_Subtitles(time, gameplay);
        m_game->GetUI()->GetQueue()->Render();
        return m_draw.Take("text ");
    }
    // n words of four letters, each followed by a space: 5 × n characters.
    static std::u16string Words(int n)
    {
        std::u16string text;
        for (int i = 0; i < n; ++i)
            text += u"abcd ";
        return text;
    }
    static std::string Line(uint32_t colour, float x, float y, const std::string& text)
    {
        char head[96];
        // The %g format prints whole numbers without decimals, 125 and not 125.000000, matching
        // how the draw records positions.
        std::snprintf(head, sizeof(head), "text builtin %08X %g %g '", colour, x, y);
        return head + text + "'";
    }
    std::vector<std::string> Keys()
    {
        std::vector<std::string> keys;
        for (const auto& entry : Subtitles().list)
            keys.push_back(entry.key);
        return keys;
    }
};

TEST_F(HudSubtitlesTest, WrappingBreaksAtTheLastSpaceOrHardAndCountingAgreesWithExtraction)
{
    // Some edges in the table: an empty text is one empty line, a break at the very end adds an
    // empty line, and a width of 0 still takes one character per line.
    struct t_case {
        const char16_t* text;
        int32_t length;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"", 10, {u""}},
        {u"one two three", 20, {u"one two three"}},
        {u"one two three", 7, {u"one two", u"three"}},
        {u"one\\ntwo", 20, {u"one", u"two"}},
        {u"abcdefghij", 4, {u"abcd", u"efgh", u"ij"}},
        {u"ab cdefghij", 4, {u"ab", u"cdef", u"ghij"}},
        {u"abc", 0, {u"a", u"b", u"c"}},
        {u"abc\\n", 5, {u"abc", u""}},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(std::string(Narrow(c.text)) + " at " + std::to_string(c.length));
        ASSERT_EQ(CCustomHUD::CountWrappedLines(c.text, c.length), int(c.lines.size()));
        // Runs one index past the last line, where the extraction must give an empty string.
        for (size_t k = 0; k <= c.lines.size(); ++k) {
            // Starts with a mark, so a call that leaves the buffer untouched shows up as "#" and
            // not as an empty line.
            char16_t buffer[16] = {u'#'};
            CCustomHUD::ExtractWrappedLine(c.text, int(k), buffer, 16, c.length);
            EXPECT_EQ(std::u16string(buffer), k < c.lines.size() ? c.lines[k] : u"");
        }
    }
    EXPECT_EQ(CCustomHUD::CountWrappedLines(nullptr, 10), 0);
    // The buffer is smaller than the line: 4 places hold 3 characters and the terminator, although
    // the width would allow all 8.
    char16_t small[4];
    CCustomHUD::ExtractWrappedLine(u"abcdefgh", 0, small, 4, 20);
    EXPECT_EQ(std::u16string(small), u"abc");
}

TEST_F(HudSubtitlesTest, TheListKeepsMaxItemsPlusOneAndNeverMoreThanNine)
{
    // Each row gives max_items, the calls made, the entries kept and the number of the oldest one
    // left. With max_items 20 the cap of nine applies: of twelve, K0 to K2 are dropped and K3
    // comes first.
    for (auto [max_items, calls, kept, first] : {std::tuple{4, 5, 5, 0}, std::tuple{4, 6, 5, 1},
                                                std::tuple{20, 12, 9, 3}}) {
        SCOPED_TRACE(max_items);
        Hud()->ClearSubtitles();
        Subtitles().max_items = max_items;
        for (int i = 0; i < calls; ++i)
            Add(float(i), ("K" + std::to_string(i)).c_str());
        ASSERT_EQ(int(Subtitles().list.size()), kept);
        EXPECT_EQ(Subtitles().list.front().key, "K" + std::to_string(first));
    }
}

TEST_F(HudSubtitlesTest, TwoSubtitlesLeaveTogetherWhenTheNewestHasBeenShownItsTime)
{
    Add(10.0f, "STR_20");
    Add(11.0f, "STR_20");
    // The newest was added at 11 and needs 3 seconds, so both stay until 14 although the older
    // one's time ended at 13.
    EXPECT_EQ(Pass(13.5f, 1).size(), 2u);  // the first's own 3 s are over
    EXPECT_EQ(Pass(13.99f, 1).size(), 2u);
    EXPECT_EQ(Pass(14.0f, 1).size(), 2u);  // the last frame: both go at its end
    EXPECT_TRUE(Subtitles().list.empty());
    EXPECT_TRUE(Pass(14.1f, 1).empty());
}

TEST_F(HudSubtitlesTest, GamePlayRowsStandUnderEachOtherAndTheEscapedBreakIsNotShown)
{
    // The text starts at 100 + 20 for the icon + 5, so at 125, and each row is 20 lower: 500, 520
    // and 540. The row count runs on across subtitles.
    Subtitles().base_pos_x = 100;
    Subtitles().base_pos_y = 500;
    Subtitles().icon_width = 20;
    Subtitles().row_size = 20;
    Subtitles().back_texture = 77;
    Add(10.0f, "STR_LINES");
    Add(10.0f, "STR_SHORT");
    m_draw.Take();
    // Called without the Pass helper because the picture's quad is wanted here too, and Pass hands
    // back only the text lines.
    Hud()->RenderDlg_Subtitles(10.5f, 1);
    EXPECT_EQ(m_draw.Take("quad"), (std::vector<std::string>{"quad 77 100 500 0 0 FFFFFFFF"}));
    m_game->GetUI()->GetQueue()->Render();
    EXPECT_EQ(m_draw.Take("text "),
              (std::vector<std::string>{Line(0xFFAABBCC, 125, 500, "first"), Line(0xFFAABBCC, 125, 520, "second"),
                                        Line(0xFFAABBCC, 125, 540, "hi")}));
    // Handle 77 was never loaded through the draw, so it is taken out before the HUD can release
    // it as one of its own.
    Subtitles().back_texture = 0;
}

TEST_F(HudSubtitlesTest, CutSceneLinesWrapAtSixtyAndAreCentredOverTheirShadow)
{
    Add(10.0f, "STR_90");
    const std::string first = Narrow(Words(12).substr(0, 59).c_str()), second = Narrow(Words(6).c_str());
    // The line is centred on 1000 at 15 per character: 59 characters start at 57.5 and 30 start at
    // 275. The twelfth word's trailing space falls at the break and is dropped; the last line
    // keeps its own.
    const float x0 = (1000 - 59 * 15) * 0.5f, x1 = (1000 - 30 * 15) * 0.5f;
    EXPECT_EQ(Pass(10.5f, 0), (std::vector<std::string>{Line(0xFF101010, x0 + 1, 1, first),
                                                        Line(0xFFAABBCC, x0, 0, first),
                                                        Line(0xFF101010, x1 + 1, 23, second),
                                                        Line(0xFFAABBCC, x1, 22, second)}));
}

TEST_F(HudSubtitlesTest, ALineIsCutAt255Characters)
{
    // A width of 300 keeps the text on a single line, so the cut at 255 comes from the line buffer
    // and not from wrapping.
    Subtitles().max_chars_per_line = 300;
    Add(10.0f, "STR_300");
    const std::vector<std::string> lines = Pass(10.5f, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], Line(0xFFAABBCC, 5, 0, std::string(255, 'y')));
}

TEST_F(HudSubtitlesTest, ChangingTheLayoutDropsWhatWasShownButNotWhatArrivesAfter)
{
    Add(10.0f, "STR_SHORT");
    EXPECT_EQ(Pass(10.5f, 1).size(), 1u);
    // Arrives after the pass at 10.5, so it has not been shown in the old layout yet. That is what
    // saves it when the layout changes.
    Add(10.6f, "STR_20");
    EXPECT_EQ(Keys(), (std::vector<std::string>{"STR_SHORT", "STR_20"}));
    const std::vector<std::string> lines = Pass(10.7f, 0);  // a cut-scene took control
    ASSERT_EQ(lines.size(), 2u);  // the late one, with its shadow
    EXPECT_NE(lines[1].find("twenty characters"), std::string::npos);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"STR_20"}));
}

// 200 characters in words at 40 a line: five rows, one more than the layout shows.
TEST_F(HudSubtitlesTest, ALoneOverlongSubtitleStaysCutToTheRowsAndOneBehindAnotherWaits)
{
    // Eight words of five characters fill a row of 40, so forty words need five rows.
    ASSERT_EQ(CCustomHUD::CountWrappedLines(Words(40).c_str(), 40), 5);
    Add(10.0f, "STR_LONG");
    // Two passes, because the first must not remove the subtitle for being too long: with nothing
    // else in the list it stays, cut to four rows.
    for (float t : {10.1f, 10.2f}) {
        const std::vector<std::string> lines = Pass(t, 1);
        ASSERT_EQ(lines.size(), 4u) << t;
        EXPECT_EQ(lines[3], Line(0xFFAABBCC, 5, 60, Narrow(Words(8).substr(0, 39).c_str())));
    }
    EXPECT_EQ(Keys(), (std::vector<std::string>{"STR_LONG"}));

    Hud()->ClearSubtitles();
    Add(10.0f, "STR_SHORT");
    Add(10.0f, "STR_LONG");
    // The overflow drops the older subtitle at the end of this pass, and from the next pass on the
    // long one has all four rows to itself.
    EXPECT_EQ(Pass(10.1f, 1).size(), 4u);  // one row of the older, three of the long one
    EXPECT_EQ(Keys(), (std::vector<std::string>{"STR_LONG"}));
    EXPECT_EQ(Pass(10.2f, 1).size(), 4u);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"STR_LONG"}));
}

TEST_F(HudSubtitlesTest, AVoiceSoundAddsItsSubtitleThroughTheSceneAnimationHook)
{
    // The hooks are global, so the old set is kept and put back before the first assertion, which
    // could otherwise leave the test early with the new ones in place.
    const t_scene_anim_hooks before = GetSceneAnimHooks();
    GetCoreLinkList().Walk(m_engine.get());  // what the engine's start-up does
    const t_scene_anim_hooks hooks = GetSceneAnimHooks();
    SetSceneAnimHooks(before);
    ASSERT_NE(hooks.add_subtitle, nullptr);
    m_game->m_now = 12.0f;
    hooks.add_subtitle(m_game.get(), "STR_20");
    // A null game has no HUD to add to; the single key below shows that the call is ignored.
    hooks.add_subtitle(nullptr, "STR_20");
    ASSERT_EQ(Keys(), (std::vector<std::string>{"STR_20"}));
    EXPECT_EQ(Subtitles().list.front().time, 12.0f);
}

}  // namespace
}  // namespace ui_test
