// The dialog's control model without a window: tab order, drop-down lists
// with item data and selection, check boxes, push buttons and hit-testing,
// on a layout like the launcher's with fixed base units.
#include "platform/dialog/dialog_model.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using K = EDialogControlKind;

enum { START = 1000, QUIT = 1004, GROUP = 1014, RESOLUTION = 1015, LABEL = 1054, AA = 1019, AA_QUALITY = 1056,
       HW_MIXING = 1020 };

class DialogModelTest : public ::testing::Test, public IDialogCommandSink {
protected:
    CDialogModel m_model;
    std::vector<std::pair<int, int>> m_commands;

    void SetUp() override
    {
        m_model.SetSink(this);
        m_model.SetLayout({6, 13}, 13, 406, 175);
        m_model.AddControl(K::BITMAP, -1, "", {6, 6, 185, 158});
        m_model.AddControl(K::PUSH_BUTTON, START, "Start game", {198, 150, 100, 15});
        m_model.AddControl(K::PUSH_BUTTON, QUIT, "Quit", {306, 150, 95, 15});
        m_model.AddControl(K::GROUP_BOX, GROUP, "Video options", {198, 6, 204, 96});
        CDialogControl* resolution = m_model.AddControl(K::COMBO_BOX, RESOLUTION, "", {204, 18, 102, 132});
        m_model.AddControl(K::STATIC_TEXT, LABEL, "Texture quality", {204, 36, 108, 8});
        m_model.AddControl(K::CHECK_BOX, AA, "Antialiasing", {204, 66, 187, 10});
        m_model.AddControl(K::COMBO_BOX, AA_QUALITY, "", {204, 78, 102, 66}, DIALOG_CONTROL_DISABLED);
        m_model.AddControl(K::CHECK_BOX, HW_MIXING, "Use HW mixing", {204, 120, 188, 10});
        for (int i = 0; i < 17; ++i)
            resolution->SetItemData(resolution->AddItem("mode"), 100 + i);
        m_model.FocusFirst();
    }

    void OnCommand(int id, int notification) override { m_commands.emplace_back(id, notification); }

    CDialogControl& Control(int id) { return *m_model.Find(id); }
    int FocusId() { return m_model.GetFocus() ? m_model.GetFocus()->GetId() : 0; }

    // The pixel of a point given in dialog units.
    std::pair<int, int> Px(int x, int y)
    {
        return {m_model.GetUnits().ToPixelsX(x), m_model.GetUnits().ToPixelsY(y)};
    }
    void Click(std::pair<int, int> p)
    {
        m_model.MouseDown(p.first, p.second);
        m_model.MouseUp(p.first, p.second);
    }
    void ClickItem(int index)
    {
        t_pixel_rect line = m_model.ListItemRect(index);
        ASSERT_GT(line.width, 0) << "line " << index << " is not visible";
        Click({line.x + 2, line.y + line.height / 2});
    }
};

TEST_F(DialogModelTest, DialogUnitsBecomePixelsThroughTheBaseUnits)
{
    struct t_case {
        t_dialog_rect units;
        t_pixel_rect pixels;
    };
    // x * 6 / 4 and y * 13 / 8, rounded; sizes are the distance between the converted corners.
    const t_case cases[] = {
        {{198, 150, 100, 15}, {297, 244, 150, 24}},
        {{306, 150, 95, 15}, {459, 244, 143, 24}},
        {{6, 6, 185, 158}, {9, 10, 278, 257}},
        {{0, 0, 406, 175}, {0, 0, 609, 284}},
        {{1, 1, 1, 1}, {2, 2, 1, 1}},
    };
    for (const t_case& c : cases) {
        t_pixel_rect p = m_model.GetUnits().ToPixels(c.units);
        EXPECT_EQ(p.x, c.pixels.x);
        EXPECT_EQ(p.y, c.pixels.y);
        EXPECT_EQ(p.width, c.pixels.width);
        EXPECT_EQ(p.height, c.pixels.height);
    }
    EXPECT_EQ(m_model.GetClientRect().width, 609);
    EXPECT_EQ(m_model.GetClientRect().height, 284);
}

TEST_F(DialogModelTest, TabOrderFollowsCreationAndSkipsWhatCannotTakeTheFocus)
{
    std::vector<int> forward, backward;
    for (int i = 0; i < 6; ++i) {
        forward.push_back(FocusId());
        m_model.KeyDown(EDialogKey::TAB, false);
    }
    EXPECT_EQ(forward, (std::vector<int>{START, QUIT, RESOLUTION, AA, HW_MIXING, START}));
    for (int i = 0; i < 3; ++i) {
        m_model.KeyDown(EDialogKey::TAB, true);
        backward.push_back(FocusId());
    }
    EXPECT_EQ(backward, (std::vector<int>{START, HW_MIXING, AA}));

    // Enabled, the quality list joins the order after the check box.
    m_model.EnableControl(AA_QUALITY, true);
    m_model.KeyDown(EDialogKey::TAB, false);
    EXPECT_EQ(FocusId(), AA_QUALITY);
    // Disabling the focused control hands the focus on.
    m_model.EnableControl(AA_QUALITY, false);
    EXPECT_EQ(FocusId(), HW_MIXING);
    // Focus is only given to enabled interactive controls.
    EXPECT_EQ(m_model.SetFocus(AA_QUALITY), 0);
    EXPECT_EQ(m_model.SetFocus(LABEL), 0);
    EXPECT_EQ(m_model.SetFocus(12345), 0);
    EXPECT_EQ(m_model.EnableControl(12345, true), 0);
    EXPECT_EQ(FocusId(), HW_MIXING);
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(DialogModelTest, ComboItemsCarryDataAndASelection)
{
    CDialogControl& combo = Control(AA_QUALITY);
    for (const char* text : {"Low", "Medium", "High", "Max"})
        combo.AddItem(text, 7);
    EXPECT_EQ(combo.GetItemCount(), 4);
    EXPECT_EQ(combo.SetItemData(2, -5), 1);
    EXPECT_EQ(combo.GetItemData(2), -5);
    EXPECT_EQ(combo.GetItemData(0), 7);
    EXPECT_EQ(combo.SetItemData(4, 1), 0);
    EXPECT_EQ(combo.GetItemData(4), -1);
    EXPECT_EQ(combo.GetItemData(-1), -1);
    EXPECT_STREQ(combo.GetItemText(3), "Max");
    EXPECT_EQ(combo.GetItemText(4), nullptr);

    EXPECT_EQ(combo.GetSelection(), -1);
    EXPECT_EQ(combo.SetSelection(3), 3);
    EXPECT_EQ(combo.SetSelection(4), -1);  // out of range: none selected
    EXPECT_EQ(combo.GetSelection(), -1);
    combo.SetSelection(1);
    combo.ResetContent();
    EXPECT_EQ(combo.GetItemCount(), 0);
    EXPECT_EQ(combo.GetSelection(), -1);
    // Settings made by the program send no commands.
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(DialogModelTest, KeysStepOpenAndChooseInADropDownList)
{
    CDialogControl& combo = Control(RESOLUTION);
    ASSERT_EQ(m_model.SetFocus(RESOLUTION), 1);
    // Closed: the arrows change the selection at once, stopping at the ends.
    m_model.KeyDown(EDialogKey::DOWN, false);
    m_model.KeyDown(EDialogKey::DOWN, false);
    m_model.KeyDown(EDialogKey::UP, false);
    m_model.KeyDown(EDialogKey::UP, false);
    EXPECT_EQ(combo.GetSelection(), 0);
    using C = std::vector<std::pair<int, int>>;
    C changed = {{RESOLUTION, DIALOG_NOTIFY_SELECTION_CHANGED}};
    EXPECT_EQ(m_commands, (C{changed[0], changed[0], changed[0]}));
    m_commands.clear();

    // Open: the arrows move the highlight, scrolling it into view; Enter takes it.
    m_model.KeyDown(EDialogKey::SPACE, false);
    ASSERT_EQ(m_model.GetOpenCombo(), &combo);
    int visible = m_model.GetVisibleItemCount();
    ASSERT_LT(visible, 17);
    for (int i = 0; i < visible + 2; ++i)
        m_model.KeyDown(EDialogKey::DOWN, false);
    EXPECT_EQ(m_model.GetListHighlight(), visible + 2);
    EXPECT_EQ(m_model.GetListTop(), 3);
    EXPECT_EQ(combo.GetSelection(), 0);
    EXPECT_TRUE(m_commands.empty());
    m_model.KeyDown(EDialogKey::ENTER, false);
    EXPECT_EQ(m_model.GetOpenCombo(), nullptr);
    EXPECT_EQ(combo.GetSelection(), visible + 2);
    EXPECT_EQ(combo.GetItemData(combo.GetSelection()), 100 + visible + 2);
    EXPECT_EQ(m_commands, changed);

    // Escape closes an open list without choosing; closed, it is the dialog's cancel.
    m_commands.clear();
    m_model.KeyDown(EDialogKey::F4, false);
    m_model.KeyDown(EDialogKey::UP, false);
    m_model.KeyDown(EDialogKey::ESCAPE, false);
    EXPECT_EQ(m_model.GetOpenCombo(), nullptr);
    EXPECT_EQ(combo.GetSelection(), visible + 2);
    EXPECT_TRUE(m_commands.empty());
    m_model.KeyDown(EDialogKey::ESCAPE, false);
    EXPECT_EQ(m_commands, (C{{DIALOG_ID_CANCEL, DIALOG_NOTIFY_CLICKED}}));
}

TEST_F(DialogModelTest, SpaceTogglesACheckBoxAndClicksAButton)
{
    ASSERT_EQ(m_model.SetFocus(AA), 1);
    m_model.KeyDown(EDialogKey::SPACE, false);
    EXPECT_TRUE(Control(AA).IsChecked());
    m_model.KeyDown(EDialogKey::SPACE, false);
    EXPECT_FALSE(Control(AA).IsChecked());
    ASSERT_EQ(m_model.SetFocus(QUIT), 1);
    m_model.KeyDown(EDialogKey::SPACE, false);
    // Enter clicks the focused button; away from the buttons it clicks none (no default button here).
    m_model.KeyDown(EDialogKey::ENTER, false);
    ASSERT_EQ(m_model.SetFocus(HW_MIXING), 1);
    m_model.KeyDown(EDialogKey::ENTER, false);
    using C = std::vector<std::pair<int, int>>;
    EXPECT_EQ(m_commands, (C{{AA, DIALOG_NOTIFY_CLICKED},
                             {AA, DIALOG_NOTIFY_CLICKED},
                             {QUIT, DIALOG_NOTIFY_CLICKED},
                             {QUIT, DIALOG_NOTIFY_CLICKED}}));
    EXPECT_FALSE(Control(HW_MIXING).IsChecked());
}

TEST_F(DialogModelTest, HitTestingFollowsThePlacesInDialogUnits)
{
    struct t_case {
        int x, y;  // dialog units
        int id;    // 0: nothing that takes the mouse
    };
    const t_case cases[] = {
        {198, 150, START},          // top-left corner is inside
        {297, 164, START},          // last unit inside
        {298, 157, 0},              // right edge is outside (the gap to "Quit")
        {306, 157, QUIT},
        {250, 20, RESOLUTION},      // the field of a closed drop-down list
        {250, 60, 0},               // below the field: its list is closed
        {210, 38, 0},               // static text takes no clicks
        {200, 10, 0},               // nor does the group box
        {50, 50, 0},                // nor the bitmap
        {300, 70, AA},              // the check box's whole width, beyond its text
        {250, 80, AA_QUALITY},      // disabled controls are still hit
    };
    for (const t_case& c : cases) {
        auto [x, y] = Px(c.x, c.y);
        CDialogControl* hit = m_model.HitTest(x, y);
        EXPECT_EQ(hit ? hit->GetId() : 0, c.id) << c.x << ", " << c.y;
    }
    // An open list lies over the controls below it.
    m_model.OpenList(&Control(RESOLUTION));
    auto [x, y] = Px(250, 70);
    ASSERT_NE(m_model.HitTest(x, y), nullptr);
    EXPECT_EQ(m_model.HitTest(x, y)->GetId(), RESOLUTION);
}

TEST_F(DialogModelTest, AButtonClicksOnlyWhenReleasedOverIt)
{
    auto inside = Px(200, 155), outside = Px(150, 155);
    m_model.MouseDown(inside.first, inside.second);
    EXPECT_TRUE(m_model.IsPressed(Control(START)));
    m_model.MouseMove(outside.first, outside.second);
    EXPECT_FALSE(m_model.IsPressed(Control(START)));
    m_model.MouseUp(outside.first, outside.second);
    EXPECT_TRUE(m_commands.empty());
    EXPECT_EQ(FocusId(), START);

    Click(Px(310, 155));
    EXPECT_EQ(FocusId(), QUIT);
    // A disabled control takes neither the click nor the focus.
    Click(Px(250, 80));
    EXPECT_EQ(m_model.GetOpenCombo(), nullptr);
    EXPECT_EQ(FocusId(), QUIT);
    Click(Px(210, 70));
    EXPECT_TRUE(Control(AA).IsChecked());
    using C = std::vector<std::pair<int, int>>;
    EXPECT_EQ(m_commands, (C{{QUIT, DIALOG_NOTIFY_CLICKED}, {AA, DIALOG_NOTIFY_CLICKED}}));
}

TEST_F(DialogModelTest, TheMouseOpensScrollsAndChoosesInAList)
{
    CDialogControl& combo = Control(RESOLUTION);
    // The press opens the list; its release on the field keeps it open.
    Click(Px(250, 20));
    ASSERT_EQ(m_model.GetOpenCombo(), &combo);
    EXPECT_EQ(FocusId(), RESOLUTION);
    // The list stays inside the control's height and shows whole lines.
    t_pixel_rect list = m_model.ListRect();
    t_pixel_rect whole = m_model.ControlRect(combo);
    EXPECT_EQ(list.y, m_model.FieldRect(combo).Bottom());
    EXPECT_LE(list.Bottom(), whole.Bottom());
    EXPECT_EQ(m_model.GetVisibleItemCount(), (list.height - 2) / m_model.GetMetrics().list_item_height);

    ClickItem(4);
    EXPECT_EQ(m_model.GetOpenCombo(), nullptr);
    EXPECT_EQ(combo.GetSelection(), 4);
    using C = std::vector<std::pair<int, int>>;
    EXPECT_EQ(m_commands, (C{{RESOLUTION, DIALOG_NOTIFY_SELECTION_CHANGED}}));

    // Reopened, the wheel scrolls (and stops at the end); the last line can then be chosen.
    m_commands.clear();
    Click(Px(250, 20));
    m_model.Wheel(-1);
    EXPECT_EQ(m_model.GetListTop(), CDialogModel::kWheelLines);
    m_model.Wheel(-10);
    int last_top = 17 - m_model.GetVisibleItemCount();
    EXPECT_EQ(m_model.GetListTop(), last_top);
    ClickItem(16);
    EXPECT_EQ(combo.GetSelection(), 16);

    // Dragging the scroll bar's thumb to the top scrolls back.
    Click(Px(250, 20));
    t_pixel_rect thumb = m_model.ScrollThumbRect();
    ASSERT_GT(thumb.height, 0);
    EXPECT_EQ(thumb.Bottom(), m_model.ScrollBarRect().Bottom());
    m_model.MouseDown(thumb.x + 2, thumb.y + 2);
    m_model.MouseMove(thumb.x + 2, m_model.ScrollBarRect().y);
    m_model.MouseUp(thumb.x + 2, m_model.ScrollBarRect().y);
    EXPECT_EQ(m_model.GetListTop(), 0);
    ASSERT_EQ(m_model.GetOpenCombo(), &combo);

    // A press outside the list closes it and does nothing else: the button under it is not clicked.
    m_commands.clear();
    Click(Px(200, 155));
    EXPECT_EQ(m_model.GetOpenCombo(), nullptr);
    EXPECT_EQ(combo.GetSelection(), 16);
    EXPECT_TRUE(m_commands.empty());
    // Choosing the line already selected sends nothing.
    Click(Px(250, 20));
    ClickItem(m_model.GetListHighlight());
    EXPECT_TRUE(m_commands.empty());
}

}  // namespace
