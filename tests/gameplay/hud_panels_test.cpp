// The HUD's frame on the demo's layout and string table as they ship, with a
// player on the generated soldier: the layout's paths reading the player's
// health and rounds through the rules game, when the HUD draws at all, the
// order of its panels, the figures of the timers, counters, rounds, grenades
// and frame rate, the bars kept inside their boxes, a value of another kind
// hiding only the bar, the pickup messages' end, and a frame on a headless
// device whose pixels show the weapon panel, the objective box and a subtitle.
#include "player_fixture.h"

#include "foundation/ntuple/ntuple.h"
#include "foundation/strings/crc32.h"
#include "game/ui/ui_draw.h"
#include "game/ui/ui_mgr.h"
#include "game/ui/ui_render_queue.h"
#include "game/ui_fixture.h"
#include "gameplay/custom_game.h"
#include "gameplay/hud/custom_hud.h"
#include "render/texture_fixture.h"
#include "support/game/recording_gfx2d.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace gameplay_test {
namespace {

using ui_test::CRecordingDraw;

// The rules game of the HUD: its clock, pause and frame rate set by the test, the fixture's AI scene.
class CPanelGame : public CCustomGame {
public:
    CPanelGame(CEngineCore* core, IUIDraw* draw, CCustomAIScene* scene) : CCustomGame(core, draw), m_scene(scene) {}
    float GetTime() override { return m_now; }
    CCustomAIScene* GetAIScene() override { return m_scene; }
    int IsPaused() override { return m_paused; }
    // The measured frame rate becomes frames / 10 s.
    void SetFrames(int frames)
    {
        for (int i = 1; i < frames; ++i)
            UpdateFrameRate(m_fps_clock);
        m_fps_clock += 10.0f;
        UpdateFrameRate(m_fps_clock);
    }
    float m_now = 10.0f;
    int m_paused = 0;
    CCustomAIScene* m_scene;
    float m_fps_clock = 0.0f;
};

// A file of the shipped data (its path under data/).
std::string Shipped(const char* path)
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/data/" + path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string DemoLayout() { return Shipped("DATA/SCRIPTS/GUI/hud.script"); }

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

class HudPanelsTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        m_player = NewPlayer();
        m_player->test_rules->hud_visible = 1;
        m_rules_game = std::make_unique<CPanelGame>(m_engine.get(), &m_draw, m_ai.get());
        m_rules_game->SetOverlay2D(&m_crosshair);
        m_rules_game->GetUI()->Init();  // the text queue; the UI's own files do not matter here
        // The shipped layout, whose bar and gauge read the player's health and rounds through the
        // rules game, and the shipped string table with three texts of the test's own.
        fixture::WriteFile(m_root / "DATA/SCRIPTS/GUI/hud.script", DemoLayout());
        fixture::WriteFile(m_root / "DATA/STRINGS/english.txt", Shipped("DATA/STRINGS/english.txt"));
        fixture::WriteFile(m_root / "DATA/strings.txt",
                           "STR_AMMO\r\n\r\nAmmo\r\n\r\nSTR_LOC\r\n\r\nHarbour\r\n\r\nSTR_TALK\r\n\r\nGet down\r\n\r\n");
        m_engine->GetStringTable()->SetFileSystem(m_engine->GetFileSystem());
        ASSERT_EQ(m_engine->GetStringTable()->Load("DATA\\STRINGS\\english.txt"), 1);
        ASSERT_EQ(m_engine->GetStringTable()->Load("DATA\\strings.txt"), 1);
        m_draw.Take();
        ASSERT_EQ(Hud()->LoadLayout(), 1);
        int handle = 0;
        for (const std::string& load : m_draw.Take("load ")) {
            const std::string path = load.substr(5, load.rfind(' ') - 5);
            m_textures[++handle] = path.substr(path.rfind('\\') + 1);
        }
        m_engine->PushGame(m_rules_game.get());
        Lines();
    }
    void TearDown() override
    {
        m_engine->PopGame();
        m_rules_game.reset();
        PlayerTest::TearDown();
    }
    CCustomHUD* Hud() { return m_rules_game->GetHUD(); }
    // A weapon of the magazine size in hand with the rounds and the reserve (-1: no magazines).
    CCustomInventory::t_inv_slot* Armed(int rounds, int reserve, int magazine = 10)
    {
        CItemModel* weapon = Arm(m_player, rounds, reserve < 0 ? 0 : reserve, "gun" + std::to_string(++m_guns));
        Weapon(weapon, "magazine_size", magazine);
        Weapon(weapon, "uses_magazines", reserve < 0 ? 0 : 1);
        return m_player->HandSlot();
    }
    // One frame → what was drawn, the queued texts after the pictures, each line shortened:
    // "quad <picture>", "rect x y w h colour", "text x y 'text' colour", "shadow ...", the states.
    std::vector<std::string> Frame(float time)
    {
        m_draw.Take();
        m_rules_game->m_now = time;
        Hud()->Render(time);
        m_rules_game->GetUI()->GetQueue()->Render();
        std::vector<std::string> lines;
        for (const std::string& line : m_draw.Take()) {
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            if (kind == "quad") {
                int texture = 0;
                in >> texture;
                lines.push_back("quad " + m_textures[texture]);
            } else if (kind == "text") {
                std::string font, colour, x, y;
                in >> font >> colour >> x >> y;
                std::string rest;
                std::getline(in, rest);
                lines.push_back("text " + x + " " + y + rest + " " + colour);
            } else if (kind != "begin" && kind != "end" && kind != "colorwrite+" && kind != "colorwrite-") {
                lines.push_back(line);
            }
        }
        return lines;
    }
    static std::vector<std::string> Only(const std::vector<std::string>& lines, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }
    // The rules game's timer or counter of the name with its display slot.
    CCustomGameScreenTimerCtx& Timer(const char* name, uint32_t idx, float start, int up = 1, int show = 1)
    {
        CCustomGameScreenTimerCtx& timer = m_rules_game->GetTimerMap().m_records[NameCrc(name)];
        timer.idx = idx;
        timer.tkn_type = NameCrc("clock");
        timer.active = 1;
        timer.up_flag = up;
        timer.duration = 100.0f;
        timer.start_time = start;
        timer.show = show;
        return timer;
    }
    CCustomGameScreenCounterCtx& Counter(const char* name, uint32_t idx, int32_t count, int active = 1)
    {
        CCustomGameScreenCounterCtx& counter = m_rules_game->GetCounterMap().m_records[NameCrc(name)];
        counter.idx = idx;
        counter.tkn_type = NameCrc("kills");
        counter.active = active;
        counter.cnt = count;
        counter.max_cnt = uint32_t(-1);
        return counter;
    }

    CRecordingDraw m_draw;
    CRecording2D m_crosshair;
    std::unique_ptr<CPanelGame> m_rules_game;
    CMoverPlayer* m_player = nullptr;
    std::map<int, std::string> m_textures;
    int m_guns = 0;
};

TEST_F(HudPanelsTest, TheLayoutsPathsReadThePlayersHealthAndRoundsThroughTheRulesGame)
{
    const auto read = [this](const char* path, float* value) {
        CNTuple::t_item* items = nullptr;
        CNTuple* tuple = CNTuple::FromPath(path, &items);
        CNTuple::t_item item;
        CNTuple result(&item, 1);
        const int done = m_engine->ReadCVarValue(*tuple, result);
        CNTuple::DestroyPath(tuple, items);
        return done && item.tag == CNTuple::TAG_FLOAT ? (*value = item.value.f, true) : false;
    };
    float value = -1.0f;
    m_player->health = 64.5f;
    ASSERT_TRUE(read("game.player.health", &value));
    EXPECT_EQ(value, 64.5f);
    // The rounds of the weapon in hand with its reserve; none without a weapon.
    ASSERT_TRUE(read("game.player.ammo", &value));
    EXPECT_EQ(value, 0.0f);
    Armed(7, 20);
    ASSERT_TRUE(read("game.player.ammo", &value));
    EXPECT_EQ(value, 27.0f);
    Armed(5, -1);
    ASSERT_TRUE(read("game.player.ammo", &value));
    EXPECT_EQ(value, 5.0f) << "a weapon without magazines: its rounds";
    // Without a player the paths read nothing.
    CCustomAIScene empty(m_scene.get());
    m_rules_game->m_scene = &empty;
    EXPECT_FALSE(read("game.player.health", &value));
    EXPECT_FALSE(read("game.player.ammo", &value));
    m_rules_game->m_scene = m_ai.get();
}

TEST_F(HudPanelsTest, TheTwelvePanelsDrawInTheirOrderThenSubtitlesAndLocationInsideTheStates)
{
    m_player->health = 50.0f;
    Timer("mission", 0, 5.0f);
    CPartOwner* boss = Owner("boss");
    Hud()->SetBossHealthBar(1, boss, NameCrc("boss"), "Tank");
    CCustomInventory::t_inv_slot* slot = Armed(7, 20);
    slot->rect_id = "pistol";
    slot->ai_id = "pistol";
    slot->num_of_pieces = 3;
    m_player->m_used_grenade_key = slot->key;
    Hud()->AddPickupMessage(10.0f, "STR_AMMO");
    Hud()->SetUseIcon(1);
    Counter("kills", 0, 4);
    Hud()->WriteObjective("STR_OBJECTIVE_DEMO_GUARD", 100.0f, 1);
    Hud()->ShowFPS(1);
    m_rules_game->SetFrames(600);
    Hud()->AddSubtitle("STR_TALK");
    Hud()->WriteLocation("STR_LOC", nullptr, nullptr, 100.0f);
    Hud()->Show(1);
    const std::vector<std::string> lines = Frame(10.0f);
    const std::vector<std::string> expected = {
        "sampler+ 0 1", "sampler+ 1 1", "sampler+ 2 2", "resolution 0 0",
        "quad hud_bar_back.tga", "rect 60 704 80 24 00C82828",                     // bars
        "quad hud_timer_clock.tga",                                                // timers
        "quad hud_boss_back.tga", "rect 316 212 392 8 FFDC2828", "quad hud_boss_icon.tga",  // boss bars
        "quad hud_weapon_back.tga", "quad hud_icon_pistol_mini.tga", "quad hud_grenade_back.tga",
        "quad hud_use.tga", "quad hud_counter_kills.tga", "quad hud_objective_new.tga",
        "quad hud_gauge_back.tga",                                                 // value gauges
        "quad hud_subtitle_back.tga",                                              // subtitles
        "commit", "sampler- 0", "sampler- 1", "sampler- 2",
        "text 908 33 '00:05' FFF0F0F0",                                            // timer
        "text 488 160 'Tank' FFFFFFFF",                                             // boss name
        "text 802 725 'Burst' FFE6E6E6",                                           // fire mode
        "text 860 690 '007 / 020' FFE6E6E6",                                       // rounds
        "text 866 725 'Pistol' FFE6E6E6",                                          // weapon name
        "text 682 725 'Pistol' FFE6E6E6",                                          // grenade name
        "text 740 690 '3x' FFE6E6E6",                                              // grenades
        "text 952 600 'Ammo' FFC8E6A0",                                            // pickup
        "text 108 33 '4' FFF0F0F0",                                                // counter
        "text 434 72 'New objective' FFF0F0F0",                                   // objective heading
        "text 404 104 'Take out the guard' FFF0F0F0",                              // objective text
        "text 960 8 '60.0' FF00FF00",                                              // frame rate
        "text 8 748 'demo' FFA0A0A0",                                              // version
        "text 292 708 '27' FFF0F0F0",                                              // gauge: rounds and reserve
        "text 217 620 'Get down' FFFFFFFF",                                        // subtitle (game play)
    };
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())), expected);
    // The location line last, with its shadow one unit right and up.
    EXPECT_EQ(lines.back(), "shadow FFF0DCA0 FF101010 41 599 'Harbour'");
    EXPECT_FALSE(m_crosshair.m_calls.empty()) << "the player's crosshair";
}

TEST_F(HudPanelsTest, WhatIsDrawnFollowsVisibilityControlSubtitlesAndTheWatermark)
{
    Armed(7, 20);
    Hud()->WriteLocation("STR_LOC", nullptr, nullptr, 100.0f);
    const std::vector<std::string> states = {"sampler+ 0 1", "sampler+ 1 1", "sampler+ 2 2", "resolution 0 0",
                                             "commit",       "sampler- 0",   "sampler- 1",   "sampler- 2"};
    // Hidden, no subtitles, no watermark: nothing at all, but the crosshair.
    EXPECT_TRUE(Frame(10.0f).empty());
    EXPECT_FALSE(m_crosshair.m_calls.empty());
    // Hidden with a subtitle: only the subtitle, in the cut-scene layout (centred, shadowed).
    Hud()->AddSubtitle("STR_TALK");
    std::vector<std::string> lines = Frame(10.0f);
    ASSERT_EQ(lines.size(), states.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), states);
    EXPECT_EQ(lines[8], "text 453 661 'Get down' FF101010");
    EXPECT_EQ(lines[9], "text 452 660 'Get down' FFFFFFFF");
    // A paused game: nothing.
    m_rules_game->m_paused = 1;
    EXPECT_TRUE(Frame(10.0f).empty());
    m_rules_game->m_paused = 0;
    // Visible without control: the location and the cut-scene subtitles, no panel.
    Hud()->Show(1);
    m_player->EnableControl(false, false);
    lines = Frame(10.5f);
    EXPECT_TRUE(Only(lines, "quad").empty());
    EXPECT_EQ(Only(lines, "text").size(), 2u);
    EXPECT_EQ(Only(lines, "shadow"), std::vector<std::string>{"shadow FFF0DCA0 FF101010 41 599 'Harbour'"});
    // The location's time over and the subtitle gone: nothing.
    Hud()->ClearSubtitles();
    EXPECT_TRUE(Frame(200.0f).empty());
    // The watermark alone: the states, the resolution and the flush, nothing of its own.
    std::string layout = DemoLayout();
    Replace(layout, "version {", "version {\n    watermark_ozkt 1 \"\"");
    fixture::WriteFile(m_root / "DATA/SCRIPTS/GUI/hud.script", layout);
    ASSERT_EQ(Hud()->LoadLayout(), 1);
    ASSERT_EQ(Hud()->GetWatermark(), 1);
    Hud()->Show(0);
    EXPECT_EQ(Frame(200.0f), states);
}

TEST_F(HudPanelsTest, TimersCountersRoundsAndGrenadesPrintTheirFigures)
{
    Hud()->Show(1);
    // Count-up timers 3725, 65 and 5 s; one hidden between them keeps no row.
    Timer("a", 0, 0.0f);
    Timer("b", 1, 0.0f, 1, 0);
    Timer("c", 2, 3660.0f);
    Timer("d", 3, 3720.0f);
    Timer("down", 4, 3700.0f, 0);  // counting down from 100: 75 s left
    std::vector<std::string> texts = Only(Frame(3725.0f), "text");
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "text 884 33 '01:02:05' FFF0F0F0");
    EXPECT_EQ(texts[1], "text 908 77 '01:05' FFF0F0F0") << "timer 2 in row 1";
    EXPECT_EQ(texts[2], "text 908 121 '00:05' FFF0F0F0");
    EXPECT_EQ(texts[3], "text 908 165 '01:15' FFF0F0F0");
    m_rules_game->GetTimerMap().m_records.clear();

    // Counters stop at the first inactive one; the maximum is shown when asked for.
    Counter("first", 0, 4).max_cnt = 10;
    m_rules_game->GetCounterMap().m_records[NameCrc("first")].show_max_cnt = 1;
    Counter("second", 1, 5, 0);
    Counter("third", 2, 6);
    texts = Only(Frame(10.0f), "text");
    EXPECT_EQ(Only(Frame(10.0f), "quad hud_counter"), std::vector<std::string>{"quad hud_counter_kills.tga"});
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "text 68 33 '4 / 10' FFF0F0F0");
    m_rules_game->GetCounterMap().m_records.clear();

    // Rounds: red at or below a fifth of the magazine; three places each; no reserve without magazines.
    const struct {
        int rounds, reserve, magazine;
        const char* text;
        const char* colour;
    } rounds[] = {
        {6, 5, 30, "006 / 005", "FFFF0000"},
        {7, 5, 30, "007 / 005", "FFE6E6E6"},
        {7, -1, 10, "007", "FFE6E6E6"},
        {150, 20, 200, "150 / 020", "FFE6E6E6"},
    };
    for (const auto& c : rounds) {
        Armed(c.rounds, c.reserve, c.magazine);
        bool found = false;
        std::string all;
        for (const std::string& line : Only(Frame(10.0f), "text")) {
            found |= line.find(std::string("'") + c.text + "' " + c.colour) != std::string::npos;
            all += line + "\n";
        }
        EXPECT_TRUE(found) << c.text << "\n" << all;
    }
    // Grenades: 3 reads 3x, none draws no number.
    CCustomInventory::t_inv_slot* slot = m_player->HandSlot();
    m_player->m_used_grenade_key = slot->key;
    slot->num_of_pieces = 3;
    EXPECT_EQ(Only(Frame(10.0f), "text 740 690"), std::vector<std::string>{"text 740 690 '3x' FFE6E6E6"});
    slot->num_of_pieces = 0;
    EXPECT_TRUE(Only(Frame(10.0f), "text 740 690").empty());
    EXPECT_EQ(Only(Frame(10.0f), "quad hud_grenade_back.tga").size(), 1u);
}

TEST_F(HudPanelsTest, FrameRatesAreColouredByTheirBand)
{
    Hud()->Show(1);
    Hud()->ShowFPS(1);
    const struct {
        int frames;
        const char* line;
    } cases[] = {
        {299, "text 960 8 '29.9' FFFF0000"},
        {300, "text 960 8 '30.0' FFFF5000"},
        {450, "text 960 8 '45.0' FFFFFF00"},
        {500, "text 960 8 '50.0' FF00FF00"},
    };
    for (const auto& c : cases) {
        m_rules_game->SetFrames(c.frames);
        EXPECT_EQ(Only(Frame(10.0f), "text 960 8"), std::vector<std::string>{c.line});
    }
}

TEST_F(HudPanelsTest, BarsStayInsideTheirBoxes)
{
    Hud()->Show(1);
    CPartOwner* boss = Owner("boss");
    Hud()->SetBossHealthBar(1, boss, NameCrc("boss"), nullptr);
    const struct {
        float hp, boss_health;
        const char* bar;
        const char* boss_bar;
    } cases[] = {
        {50, 50, "rect 60 704 80 24 00C82828", "rect 316 212 196 8 FFDC2828"},
        {250, 300, "rect 60 704 160 24 00C82828", "rect 316 212 392 8 FFDC2828"},  // the mend: room, not width
        {-5, -10, "rect 60 704 0 24 00C82828", "rect 316 212 0 8 FFDC2828"},
    };
    for (const auto& c : cases) {
        m_player->health = c.hp;
        boss->m_part.health = c.boss_health;
        EXPECT_EQ(Only(Frame(10.0f), "rect"), (std::vector<std::string>{c.bar, c.boss_bar})) << c.hp;
    }
    boss->m_with_part = false;
    EXPECT_EQ(Only(Frame(10.0f), "rect 316"), std::vector<std::string>{"rect 316 212 0 8 FFDC2828"})
        << "a boss without a sensation part shows an empty bar";
}

// A bar and a gauge of a layout of their own, which read the AI scene's blackboard: an int at the
// path hides the bar and the gauge's figure, not their pictures.
TEST_F(HudPanelsTest, AValueOfAnotherKindHidesOnlyTheBarAndTheGaugesFigure)
{
    Hud()->Done();
    fixture::WriteFile(m_root / "DATA/SCRIPTS/GUI/hud.script", R"(
vertical_bar { name "hp" "" back_texture "hud_bar_back.tga" "" base_pos_x 24 "" base_pos_y 700 "" width 200 ""
    height 32 "" icon_width 32 "" bar_border 4 "" n_tuple "game.board.hp" "" max 100 "" color_r 200 ""
    color_g 40 "" color_b 40 "" }
value_gauge { name "rounds" "" back_texture "hud_gauge_back.tga" "" base_pos_x 240 "" base_pos_y 700 ""
    width 96 "" height 32 "" icon_width 32 "" font_width 12 "" font_height 16 "" n_tuple "game.board.rounds" ""
    font_color_r 240 "" font_color_g 240 "" font_color_b 240 "" }
)");
    ASSERT_EQ(Hud()->LoadLayout(), 1);
    Hud()->Show(1);
    const auto set = [this](const char* name, float value, bool as_int) {
        CNTuple::t_item* items = nullptr;
        CNTuple* path = CNTuple::FromPath(name, &items);
        CNTuple::t_item item;
        CNTuple tuple(&item, 1);
        if (as_int)
            tuple.SetInt(0, int32_t(value));
        else
            tuple.SetFloat(0, value);
        EXPECT_TRUE(m_rules_game->WriteCVar(*path, tuple));
        CNTuple::DestroyPath(path, items);
    };
    for (const bool as_int : {false, true}) {
        set("board.hp", 50.0f, as_int);
        set("board.rounds", 12.0f, as_int);
        const std::vector<std::string> lines = Frame(10.0f);
        EXPECT_EQ(Only(lines, "quad").size(), 2u) << "the bar's and the gauge's pictures";
        EXPECT_EQ(Only(lines, "rect"), as_int ? std::vector<std::string>{}
                                              : std::vector<std::string>{"rect 60 704 80 24 00C82828"});
        EXPECT_EQ(Only(lines, "text 292"), as_int ? std::vector<std::string>{}
                                                  : std::vector<std::string>{"text 292 708 '12' FFF0F0F0"});
    }
}

TEST_F(HudPanelsTest, APickupLeavesInTheFrameWhereItsEndTimeComes)
{
    Hud()->Show(1);
    Hud()->AddPickupMessage(10.0f, "STR_AMMO");  // until 13
    Hud()->AddPickupMessage(11.0f, "STR_NONE");  // no text: takes its row, draws nothing
    Hud()->AddPickupMessage(12.0f, "STR_AMMO");  // until 15
    EXPECT_EQ(Only(Frame(12.5f), "text 952"),
              (std::vector<std::string>{"text 952 600 'Ammo' FFC8E6A0", "text 952 560 'Ammo' FFC8E6A0"}));
    EXPECT_EQ(Hud()->GetPickups().size(), 3u);
    Frame(13.0f);
    EXPECT_EQ(Hud()->GetPickups().size(), 2u) << "gone in the frame where t equals its end";
    // Messages expire only while the panels are drawn.
    Hud()->Show(0);
    Frame(20.0f);
    EXPECT_EQ(Hud()->GetPickups().size(), 2u);
}

TEST_F(HudPanelsTest, TheRulesGamesPostRenderDrawsTheHudOnlyForAPlayer)
{
    Hud()->Show(1);
    Hud()->SetUseIcon(1);
    const auto use_icons = [this] {
        CGameObjectEvent event;
        EXPECT_EQ(m_rules_game->OnCustomPostRender(&event), 1);
        int count = 0;
        for (const std::string& line : m_draw.Take("quad "))
            count += line.find(" 496 520 32 32 ") != std::string::npos;
        return count;
    };
    m_draw.Take();
    EXPECT_EQ(use_icons(), 1);
    CCustomAIScene empty(m_scene.get());
    m_rules_game->m_scene = &empty;
    EXPECT_EQ(use_icons(), 0) << "no player, no HUD";
    m_rules_game->m_scene = m_ai.get();
}

// The demo's layout on a headless device, 1024 x 768 so that a layout unit is a pixel: a weapon in
// hand, an objective and a subtitle over a green clear colour.
TEST_F(HudPanelsTest, OnAHeadlessDeviceTheWeaponPanelTheObjectiveAndASubtitleShow)
{
    namespace fs = std::filesystem;
    const fs::path textures = fs::path(CORVANE_DEMO_STAGED) / "DATA" / "TEXTURES";
    ASSERT_TRUE(fs::exists(textures / "GUI" / "hud_weapon_back.tga")) << textures;
    fs::copy(textures, fs::path(m_root / "DATA/TEXTURES"), fs::copy_options::recursive | fs::copy_options::skip_existing);
    fs::copy(textures.parent_path() / "FONTS", fs::path(m_root / "DATA/FONTS"), fs::copy_options::recursive | fs::copy_options::skip_existing);
    fixture::WriteFile(m_root / "DATA/SCRIPTS/GUI/hud.script", DemoLayout());
    m_engine->SetTexCache("", "TEXCACHE");
    m_engine->SetEditorMode(1);  // the demo's pictures are converted on first use
    std::unique_ptr<CRendDeviceDX8> device(static_cast<CRendDeviceDX8*>(m_engine->CreateRenderDevice()));
    ASSERT_EQ(device->Init(1024, 768, 0, DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8, nullptr, nullptr), 1)
        << "no OpenGL 3.3 device";
    ASSERT_EQ(render_test::MissingDrawOperation(device.get()), "");
    {
        CUIDeviceDraw draw(device.get());
        CPanelGame game(m_engine.get(), &draw, m_ai.get());
        game.GetUI()->Init();
        ASSERT_EQ(game.GetHUD()->LoadLayout(), 1) << Lines();
        CCustomHUD* hud = game.GetHUD();
        CCustomInventory::t_inv_slot* slot = Armed(7, 20);
        slot->rect_id = "pistol";
        hud->WriteObjective("STR_LOC", 100.0f, 1);
        hud->AddSubtitle("STR_TALK");
        hud->Show(1);
        device->Clear(CLEAR_COLOR, 0, 96, 0, 255, 1.0f, 0);
        device->Begin2D();
        hud->Render(10.0f);
        CUIRenderQueue* queue = game.GetUI()->GetQueue();
        queue->BeginFrame();
        queue->Render();
        queue->EndFrame();
        device->End2D();
        int width = 0;
        const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(device->GetD3DDevice(), &width);
        ASSERT_EQ(width, 1024);
        ASSERT_EQ(pixels.size(), size_t(1024 * 768));
        const auto at = [&](int x, int y) { return pixels[size_t(y) * 1024 + size_t(x)]; };
        const auto channel = [](uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); };
        const uint32_t clear = at(5, 500);
        EXPECT_EQ(channel(clear, 8), 96) << std::hex << clear;
        // The weapon panel's dark blue back (A0141C28 over the green), right of the icon and the texts.
        const uint32_t weapon = at(990, 738);
        EXPECT_NEAR(channel(weapon, 16), 13, 4) << std::hex << weapon;
        EXPECT_NEAR(channel(weapon, 8), 54, 4) << std::hex << weapon;
        EXPECT_NEAR(channel(weapon, 0), 25, 4) << std::hex << weapon;
        // The objective's box (C0202C40 over the green) beside its centred texts.
        const uint32_t objective = at(280, 140);
        EXPECT_NEAR(channel(objective, 16), 24, 4) << std::hex << objective;
        EXPECT_NEAR(channel(objective, 8), 57, 4) << std::hex << objective;
        EXPECT_NEAR(channel(objective, 0), 48, 4) << std::hex << objective;
        // The subtitle's white glyphs in its first row, none in the empty row below.
        const auto bright = [&](int x0, int y0, int w, int h) {
            int count = 0;
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    count += channel(at(x, y), 16) > 200 && channel(at(x, y), 8) > 200 && channel(at(x, y), 0) > 200;
            return count;
        };
        EXPECT_GT(bright(217, 620, 8 * 12, 16), 20) << "the subtitle's text";
        EXPECT_EQ(bright(217, 660, 8 * 12, 16), 0) << "below it";
        game.GetHUD()->Done();
    }
    device.reset();
    Lines();
}

}  // namespace
}  // namespace gameplay_test
