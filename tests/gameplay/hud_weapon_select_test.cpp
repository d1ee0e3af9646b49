// The HUD's weapon selection and input on the player fixture, with a rules
// game whose AI scene is the fixture's: the number actions walking a
// category, the wheel with its fallbacks, the confirm handing a weapon over or
// selecting a grenade, the objective repeat, what a player who may not select
// (or is not in control) leaves to the game, the highlight that outlives its
// slot, the routing through the rules game, and the grid drawn on the
// recording layer.
#include "player_fixture.h"
#include "game/ui_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/strings/crc32.h"
#include "game/base/game_handlers.h"
#include "gameplay/custom_game.h"
#include "gameplay/hud/custom_hud.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace gameplay_test {
namespace {

constexpr float kNow = 10.0f;

// The rules game whose AI scene is the fixture's, at the test's game time.
class CSelectGame : public CCustomGame {
public:
    using CCustomGame::CCustomGame;
    CCustomAIScene* GetAIScene() override { return m_ai_scene; }
    float GetTime() override { return m_now; }
    CCustomAIScene* m_ai_scene = nullptr;
    float m_now = kNow;
};

// The grid's layout: columns 100 wide from (50, 20), heads 30 high with an inset of 5, cells 40 high.
constexpr const char* kGridLayout = R"(select_weapon {
    column_texture "column.tga" ""
    base_pos_x 50 "" base_pos_y 20 "" column_idx_space 5 "" column_idx_height 30 ""
    item_width 100.5 "" item_height 40 ""
    sel_color_r 255 "" sel_color_g 0 "" sel_color_b 0 ""
    no_color_r 1 "" no_color_g 2 "" no_color_b 3 ""
    back_color_alpha 128 "" back_color_r 16 "" back_color_g 32 "" back_color_b 48 ""
    font_color_r 0 "" font_color_g 255 "" font_color_b 0 ""
}
weapons { { (Weapons) { item "rect_pistol" "pistol.tga" } { item "rect_rifle" "rifle.tga" } } }
objectives { min_timeout 7 "" }
)";

class HudWeaponSelectTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        m_rules_game = std::make_unique<CSelectGame>(m_engine.get(), &m_draw);
        m_rules_game->m_ai_scene = m_ai.get();
        m_rules_game->GetUI()->Init();  // makes the text queue; the UI's own files do not matter here
        m_player = NewPlayer();
        ASSERT_EQ(m_ai->GetPlayer(), m_player);
        CSourceMem source;
        source.SetData(kGridLayout, std::strlen(kGridLayout));
        CIStream stream;
        ASSERT_EQ(stream.OpenSource(CCustomHUD::kLayoutPath, &source, nullptr, 0), 1);
        ASSERT_EQ(Hud()->LoadLayout(&stream), 1);
        Lines();
        m_draw.Take();
    }
    void TearDown() override
    {
        m_rules_game.reset();
        PlayerTest::TearDown();
    }
    CCustomHUD* Hud() { return m_rules_game->GetHUD(); }
    CCustomInventory* Inventory() { return m_player->GetInventory(); }
    int Action(int32_t code, float time = kNow)
    {
        t_input_action action;
        action.action = code;
        return Hud()->ProcessInputActionBegin(time, action);
    }
    int Wheel(int32_t notches)
    {
        t_input_event event;
        event.type = INPUT_EVENT_WHEEL;
        event.w[7] = uint32_t(notches);
        return Hud()->ProcessInputEvent(kNow, event);
    }
    static int32_t Category(int32_t c) { return CCustomHUD::kActionCategory1 + (c - 1) * CCustomHUD::kActionCategoryStep; }
    // The pistols 100 and 101 (of two calibres), the rifles 200, 201 and 202, the heavy weapon 600 (all loaded), the
    // pistol 100 in hand.
    void Armoury()
    {
        AddWeapon(m_player, "pistol", 1, 0, 5, 0);
        AddWeapon(m_player, "pistol_b", 1, 1, 5, 0, 10, "45");
        for (int i = 0; i < 3; ++i)
            AddWeapon(m_player, "rifle" + std::to_string(i), 2, i, 5, 0, 10, "556");
        AddWeapon(m_player, "heavy", 6, 0, 5, 0, 10, "rocket");
        ASSERT_TRUE(m_player->PutToHand(CCustomBaseAgent::E_CBA_HAND_RIGHT, 100));
    }
    const t_action_param& ChangeParam()
    {
        return static_cast<CCP_Action_ChangeWeapon*>(m_player->GetAction(CCustomPlayer::kActionWeaponChange))
            ->GetParam();
    }

    ui_test::CRecordingDraw m_draw;
    std::unique_ptr<CSelectGame> m_rules_game;
    CMoverPlayer* m_player = nullptr;
};

TEST_F(HudWeaponSelectTest, NumberActionsWalkTheirCategoryAndStartAgainAtItsFirstSlot)
{
    Armoury();
    EXPECT_EQ(Hud()->IsSelectionOpen(), 0);
    std::vector<int32_t> walk;
    for (int press = 0; press < 4; ++press) {
        EXPECT_EQ(Action(Category(2)), 1);
        walk.push_back(Hud()->GetHighlightedKey());
    }
    EXPECT_EQ(walk, (std::vector<int32_t>{200, 201, 202, 200}));
    EXPECT_EQ(Hud()->IsSelectionOpen(), 1);

    // Another category starts at its first slot; an unusable first slot passes to the next usable.
    EXPECT_EQ(Action(Category(1)), 1);
    EXPECT_EQ(Hud()->GetHighlightedKey(), 100);
    Inventory()->FindSlot(100)->ammo_in_weapon = 0;
    m_player->ClearHand(CCustomBaseAgent::E_CBA_HAND_RIGHT);
    EXPECT_EQ(Action(Category(6)), 1);
    EXPECT_EQ(Action(Category(1)), 1);
    EXPECT_EQ(Hud()->GetHighlightedKey(), 101);

    // A category without slots leaves nothing highlighted; the confirm then only closes and blocks.
    EXPECT_EQ(Action(Category(4)), 1);
    EXPECT_EQ(Hud()->GetHighlightedKey(), -1);
    EXPECT_EQ(Action(CCustomHUD::kActionConfirmFirst, 12.5f), 1);
    EXPECT_EQ(Hud()->IsSelectionOpen(), 0);
    EXPECT_NE(m_player->GetPendingAction(), CCustomPlayer::kActionWeaponChange);
    EXPECT_EQ(m_player->m_act_mode.block_mouse, 1);
    EXPECT_EQ(m_player->m_act_mode.block_time, 12.5f);

    // Codes between the categories and around the confirms are not the HUD's.
    for (int32_t code : {815, 825, 880, 10000, 10004, 2000})
        EXPECT_EQ(Action(code), 0) << code;
}

TEST_F(HudWeaponSelectTest, ConfirmHandsTheWeaponOverSelectsAGrenadeOrOnlyClosesForTheWeaponInHand)
{
    Armoury();
    AddGrenade(m_player, "grenade", 5);

    // The weapon in hand: the grid closes, nothing else changes.
    EXPECT_EQ(Action(Category(1)), 1);
    ASSERT_EQ(Hud()->GetHighlightedKey(), 100);
    EXPECT_EQ(Action(CCustomHUD::kActionConfirmLast), 1);
    EXPECT_EQ(Hud()->IsSelectionOpen(), 0);
    EXPECT_NE(m_player->GetPendingAction(), CCustomPlayer::kActionWeaponChange);
    EXPECT_EQ(m_player->m_used_grenade_key, -1);

    // A grenade becomes the selected grenade and the hands stay.
    EXPECT_EQ(Action(Category(5)), 1);
    ASSERT_EQ(Hud()->GetHighlightedKey(), 500);
    EXPECT_EQ(Action(CCustomHUD::kActionConfirmFirst + 1), 1);
    EXPECT_EQ(m_player->m_used_grenade_key, 500);
    EXPECT_NE(m_player->GetPendingAction(), CCustomPlayer::kActionWeaponChange);
    EXPECT_EQ(m_player->GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT), 100);

    // Another weapon becomes the pending change by key, and the highlight is remembered.
    EXPECT_EQ(Action(Category(2)), 1);
    EXPECT_EQ(Action(Category(2)), 1);
    EXPECT_EQ(Action(CCustomHUD::kActionConfirmFirst), 1);
    ASSERT_EQ(m_player->GetPendingAction(), CCustomPlayer::kActionWeaponChange);
    const t_action_param& change = ChangeParam();
    EXPECT_EQ(std::make_tuple(change.mode, change.category, change.key, change.direction), std::make_tuple(3, 0, 201, 1));
    EXPECT_EQ(Hud()->GetHighlightedKey(), 201);
    EXPECT_EQ(Action(Category(2)), 1);
    EXPECT_EQ(Hud()->GetHighlightedKey(), 202) << "the next opening continues from the remembered highlight";

    // A confirm with the grid closed goes on to the player.
    EXPECT_EQ(Action(CCustomHUD::kActionConfirmFirst), 1);
    m_player->m_act_mode.block_mouse = 0;
    EXPECT_EQ(Action(CCustomHUD::kActionConfirmFirst), 0);
    EXPECT_EQ(m_player->m_act_mode.block_mouse, 0);
}

TEST_F(HudWeaponSelectTest, TheWheelStepsThroughUsableWeaponsAndFallsBackAtBothEnds)
{
    Armoury();
    AddGrenade(m_player, "grenade");
    const struct {
        const char* what;
        int32_t hand;       // the key put in hand 0 first (-1: empty)
        bool without_fist;  // the fist's slot removed
        std::vector<int32_t> notches;
        std::vector<int32_t> highlights;
    } cases[] = {
        {"down walks forward past the grenade to the first weapon", 100, false, {-1, -1, -1, -1, -1}, {101, 200, 201, 202, 600}},
        {"down from the last weapon falls back to the first", 600, false, {-1}, {100}},
        {"up from the first weapon falls back to the best", 100, false, {1, 1}, {600, 202}},
        {"an empty hand starts from the fist", -1, false, {-1}, {100}},
        {"nothing to start from: straight to the first", -1, true, {-1}, {100}},
        {"nothing to start from: straight to the best", -1, true, {3}, {600}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        Hud()->Reset();
        m_player->ClearHand(CCustomBaseAgent::E_CBA_HAND_RIGHT);
        if (row.hand != -1) {
            ASSERT_TRUE(m_player->PutToHand(CCustomBaseAgent::E_CBA_HAND_RIGHT, row.hand));
        }
        if (row.without_fist)
            Inventory()->Slots().erase(0);
        std::vector<int32_t> highlights;
        for (int32_t notch : row.notches) {
            EXPECT_EQ(Wheel(notch), 0) << "the wheel goes on to the player";
            highlights.push_back(Hud()->GetHighlightedKey());
        }
        EXPECT_EQ(highlights, row.highlights);
        EXPECT_EQ(Hud()->IsSelectionOpen(), 1);
    }

    // Opening by the wheel starts from the weapon in hand, not from an earlier highlight.
    ASSERT_TRUE(m_player->PutToHand(CCustomBaseAgent::E_CBA_HAND_RIGHT, 200));
    EXPECT_EQ(Action(CCustomHUD::kActionConfirmFirst), 1);
    EXPECT_EQ(Wheel(-1), 0);
    EXPECT_EQ(Hud()->GetHighlightedKey(), 201);
    // Other events leave the selection alone.
    t_input_event move;
    move.type = INPUT_EVENT_MOUSE_MOVE;
    EXPECT_EQ(Hud()->ProcessInputEvent(kNow, move), 0);
    EXPECT_EQ(Hud()->GetHighlightedKey(), 201);
}

TEST_F(HudWeaponSelectTest, APlayerWhoMayNotSelectLeavesNumbersAndTheWheelToTheGame)
{
    Armoury();
    Hud()->WriteObjective("STR_GOAL", 0.0f, 1);
    const float shown = Hud()->GetObjectives().timeout - kNow;
    ASSERT_GE(shown, 7.0f);
    const struct {
        const char* what;
        int32_t view_mode;
        int control;
        int numbers, objective, confirm;  // consumed
    } cases[] = {
        {"shoulder view", 2, 1, 0, 1, 1},
        {"sniper view", 3, 1, 0, 1, 1},
        {"no control", 0, 0, 0, 0, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        Hud()->Reset();
        Hud()->WriteObjective("STR_GOAL", 0.0f, 1);
        m_player->m_view_mode = 0;
        m_player->m_player_control_enabled = 1;
        ASSERT_EQ(Action(Category(2)), 1);  // the grid is open at 200
        m_player->m_view_mode = row.view_mode;
        m_player->m_player_control_enabled = row.control;
        EXPECT_EQ(Action(Category(1)), row.numbers);
        EXPECT_EQ(Wheel(-1), 0);
        EXPECT_EQ(Hud()->GetHighlightedKey(), 200);
        m_rules_game->m_now = kNow + 20.0f;
        EXPECT_EQ(Action(CCustomHUD::kActionRepeatObjective), row.objective);
        EXPECT_FLOAT_EQ(Hud()->GetObjectives().timeout, (row.objective ? kNow + 20.0f : kNow) + shown);
        m_rules_game->m_now = kNow;
        EXPECT_EQ(Action(CCustomHUD::kActionConfirmFirst), row.confirm);
        EXPECT_EQ(Hud()->IsSelectionOpen(), row.confirm ? 0 : 1);
    }

    // Without an objective the repeat is consumed and changes nothing.
    Hud()->Reset();
    m_player->m_player_control_enabled = 1;
    const float before = Hud()->GetObjectives().timeout;
    EXPECT_EQ(Action(CCustomHUD::kActionRepeatObjective), 1);
    EXPECT_EQ(Hud()->GetObjectives().timeout, before);
}

TEST_F(HudWeaponSelectTest, AHighlightWhoseSlotIsGoneCountsAsNothingHighlighted)
{
    Armoury();
    EXPECT_EQ(Action(Category(2)), 1);
    EXPECT_EQ(Action(Category(2)), 1);
    ASSERT_EQ(Hud()->GetHighlightedKey(), 201);
    Inventory()->RemoveSlot(201, true, true);
    ASSERT_EQ(Inventory()->FindSlot(201), nullptr);

    // The confirm closes the grid and hands nothing over.
    EXPECT_EQ(Action(CCustomHUD::kActionConfirmFirst), 1);
    EXPECT_NE(m_player->GetPendingAction(), CCustomPlayer::kActionWeaponChange);
    // The number starts again at the category's first slot, the wheel at the weapon in hand.
    EXPECT_EQ(Action(Category(2)), 1);
    EXPECT_EQ(Hud()->GetHighlightedKey(), 200);
    Inventory()->RemoveSlot(200, true, true);
    EXPECT_EQ(Action(Category(2)), 1);
    EXPECT_EQ(Hud()->GetHighlightedKey(), 202);
    Inventory()->RemoveSlot(202, true, true);
    Hud()->RenderDlg_WeaponSelect(kNow, m_player);  // draws without the gone slot
    EXPECT_EQ(Action(CCustomHUD::kActionConfirmFirst), 1);
}

TEST_F(HudWeaponSelectTest, TheRulesGameOffersInputToTheShownHudFirst)
{
    Armoury();
    CGameEventHandler* actions = m_rules_game->GetEventHandler(GHS_INPUT_ACTION_BEGIN);
    CGameEventHandler* events = m_rules_game->GetEventHandler(GHS_INPUT_EVENT);
    ASSERT_NE(actions, nullptr);
    ASSERT_NE(events, nullptr);
    t_input_action action;
    action.action = Category(2);
    const t_input_action* action_pointer = &action;
    CGameObjectEvent action_event;
    std::memcpy(action_event.payload, &action_pointer, sizeof(action_pointer));
    t_input_event wheel;
    wheel.type = INPUT_EVENT_WHEEL;
    wheel.w[7] = uint32_t(-1);
    const t_input_event* wheel_pointer = &wheel;
    CGameObjectEvent wheel_event;
    std::memcpy(wheel_event.payload, &wheel_pointer, sizeof(wheel_pointer));

    actions->Handle(&action_event);
    events->Handle(&wheel_event);
    EXPECT_EQ(Hud()->IsSelectionOpen(), 0) << "a hidden HUD takes no input";
    Hud()->Show(1);
    EXPECT_EQ(actions->Handle(&action_event), 1);
    EXPECT_EQ(Hud()->GetHighlightedKey(), 200);
    events->Handle(&wheel_event);
    EXPECT_EQ(Hud()->GetHighlightedKey(), 201);
}

TEST_F(HudWeaponSelectTest, TheGridDrawsAColumnPerCategoryAndARowPerSlotOfTheFullestOne)
{
    Armoury();
    Inventory()->FindSlot(100)->rect_id = "rect_pistol";
    Inventory()->FindSlot(101)->rect_id = "rect_pistol";
    Inventory()->FindSlot(200)->rect_id = "rect_rifle";
    Inventory()->FindSlot(600)->rect_id = "unknown_icon";
    Inventory()->FindSlot(101)->ammo_in_weapon = 0;
    Hud()->RenderDlg_WeaponSelect(kNow, m_player);
    EXPECT_TRUE(m_draw.Take().empty()) << "nothing while the grid is closed";

    ASSERT_EQ(Action(Category(2)), 1);
    Hud()->RenderDlg_WeaponSelect(kNow, m_player);
    m_rules_game->GetUI()->GetQueue()->Render();
    const std::vector<std::string> lines = m_draw.Take();
    const uint32_t column = Hud()->GetSelectWeaponLayout().column_texture;
    const uint32_t pistol = Hud()->GetItemIcons().at(NameCrc("rect_pistol"));
    const uint32_t rifle = Hud()->GetItemIcons().at(NameCrc("rect_rifle"));
    auto quad = [](uint32_t texture, double x, double y, double w, double h, uint32_t colour) {
        char line[128];
        std::snprintf(line, sizeof(line), "quad %u %g %g %g %g %08X", texture, x, y, w, h, colour);
        return std::string(line);
    };
    // Column 1 (x 50): its head, its number centred at 0.9 of the head, three rows (the rifles').
    std::vector<std::string> first(lines.begin(), lines.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::string>{quad(column, 55, 20, 90.5, 30, CCustomHUD::kPictureColour),
                                                quad(0, 50, 50, 100, 40, 0x80102030),
                                                quad(pistol, 50, 50, 100, 40, CCustomHUD::kPictureColour),
                                                quad(0, 50, 90, 100, 40, 0x80102030),
                                                quad(pistol, 50, 90, 100, 40, 0xFF010203),
                                                quad(0, 50, 130, 100, 40, 0x80102030)}));
    // Column 2 (x 150): the highlighted rifle in the highlight colour.
    EXPECT_EQ(lines[7], quad(0, 150, 50, 100, 40, 0x80102030));
    EXPECT_EQ(lines[8], quad(rifle, 150, 50, 100, 40, 0xFFFF0000));
    // Column 6 (x 550): its head, then its first row without a picture for an unknown icon name.
    const auto head6 = std::find(lines.begin(), lines.end(), quad(column, 555, 20, 90.5, 30, CCustomHUD::kPictureColour));
    ASSERT_NE(head6, lines.end());
    EXPECT_EQ(*(head6 + 1), quad(0, 550, 50, 100, 40, 0x80102030));
    EXPECT_EQ(*(head6 + 2), quad(0, 550, 90, 100, 40, 0x80102030));
    int cells = 0, numbers = 0;
    for (const std::string& line : lines) {
        cells += line.find(" 80102030") != std::string::npos;
        numbers += line.rfind("text builtin FF00FF00 ", 0) == 0;
    }
    EXPECT_EQ(cells, 6 * 3);
    EXPECT_EQ(numbers, 6);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "text builtin FF00FF00 91.5 23 '1'"), lines.end());
}

TEST_F(HudWeaponSelectTest, TheGridHasOneRowForSingleSlotsAndTenForACategoryOfTwelve)
{
    auto rows = [this] {
        EXPECT_EQ(Action(Category(1)), 1);
        m_draw.Take();
        Hud()->RenderDlg_WeaponSelect(kNow, m_player);
        return m_draw.Take("quad 0 50 ").size();
    };
    AddWeapon(m_player, "pistol", 1, 0, 5, 0);
    AddWeapon(m_player, "rifle", 2, 0, 5, 0, 10, "556");
    EXPECT_EQ(rows(), 1u);
    for (int i = 1; i < 12; ++i)
        AddWeapon(m_player, "pistol" + std::to_string(i), 1, i, 5, 0);
    EXPECT_EQ(rows(), 10u);
}

}  // namespace
}  // namespace gameplay_test
