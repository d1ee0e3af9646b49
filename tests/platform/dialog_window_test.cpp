// The dialog in its own window under offscreen video, driven by pushed SDL
// events and checked by probing the window's surface.
#include "platform/dialog/dialog.h"

#include "dialog_probe.h"
#include "sdl_test_setup.h"

#include <vector>

#include "platform/image/image_file.h"

namespace {

using K = EDialogControlKind;

enum { START = 1000, QUIT = 1004, RESOLUTION = 1015, AA = 1019, AA_QUALITY = 1056, PICTURE = 133 };

t_dialog_template LauncherLikeTemplate()
{
    t_dialog_template t;
    t.caption = "Corvane";
    t.width = 406;
    t.height = 175;
    t.font_points = 8;
    t.items = {
        {K::PUSH_BUTTON, START, "Start game", {198, 150, 100, 15}},
        {K::PUSH_BUTTON, QUIT, "Quit", {306, 150, 95, 15}},
        {K::GROUP_BOX, 1014, "Video options", {198, 6, 204, 96}},
        {K::COMBO_BOX, RESOLUTION, "", {204, 18, 102, 132}},
        {K::STATIC_TEXT, 1054, "Texture quality", {204, 36, 108, 8}},
        {K::CHECK_BOX, AA, "Antialiasing", {204, 66, 187, 10}},
        {K::COMBO_BOX, AA_QUALITY, "", {204, 78, 102, 66}, DIALOG_CONTROL_DISABLED},
        {K::BITMAP, PICTURE, "", {6, 6, 185, 158}},
    };
    return t;
}

// A dialog that fills its lists, enables the quality list with its check box and ends with the
// id of either button.
class CLauncherLikeDialog : public CDialog {
public:
    CLauncherLikeDialog() : CDialog(LauncherLikeTemplate()) {}

    std::vector<std::pair<int, int>> m_commands;

protected:
    void OnInitDialog() override
    {
        for (const char* mode : {"640 x 480 ", "800 x 600 ", "1024 x 768 ", "1280 x 720 WS"})
            GetControl(RESOLUTION)->AddItem(mode, GetControl(RESOLUTION)->GetItemCount());
        for (const char* quality : {"Low", "Medium", "High", "Max"})
            GetControl(AA_QUALITY)->AddItem(quality);
        GetControl(RESOLUTION)->SetSelection(2);
    }

    void OnCommand(int id, int notification) override
    {
        m_commands.emplace_back(id, notification);
        if (id == AA)
            EnableControl(AA_QUALITY, GetControl(AA)->IsChecked());
        else if (id == START || id == QUIT)
            EndDialog(id);
        else
            CDialog::OnCommand(id, notification);
    }
};

// The corner picture as read from its BMP file.
CImage MakePicture(int width, int height)
{
    const std::vector<uint8_t> file = dialog_probe::CornerPictureBmp(width, height);
    CImage read;
    EXPECT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, &read));
    return read;
}

class DialogWindowTest : public ::testing::Test {
protected:
    CLauncherLikeDialog m_dialog;

    void SetUp() override
    {
        StartOffscreenSdl();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override
    {
        m_dialog.Close();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    uint32_t WindowId() { return SDL_GetWindowID(m_dialog.GetWindow()); }

    uint32_t Probe(int x, int y) { return dialog_probe::Probe(m_dialog.GetWindow(), x, y); }
    int CountInside(const t_pixel_rect& rect, uint32_t colour)
    {
        return dialog_probe::CountInside(m_dialog.GetWindow(), rect, colour);
    }

    t_pixel_rect Rect(int id) { return m_dialog.GetModel().ControlRect(*m_dialog.GetControl(id)); }

    void PushClick(int x, int y) { dialog_probe::PushClick(m_dialog.GetWindow(), x, y); }
    void PushClickIn(const t_pixel_rect& rect) { PushClick(rect.x + rect.width / 2, rect.y + rect.height / 2); }
};

TEST_F(DialogWindowTest, ShowsTheBitmapAtItsPlaceAndTheTextOfEachButton)
{
    const CImage picture = MakePicture(60, 40);
    ASSERT_EQ(m_dialog.SetBitmap(PICTURE, picture), 1);
    ASSERT_EQ(m_dialog.SetIcon(picture), 1);
    ASSERT_EQ(m_dialog.Open(), 1);
    SDL_Window* window = m_dialog.GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Corvane");

    // The client area is the template's size in dialog units; 8-point text gives base units near 6 x 13.
    t_base_units base = m_dialog.GetModel().GetUnits().GetBase();
    EXPECT_NEAR(base.x, 6, 1);
    EXPECT_NEAR(base.y, 13, 1);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, m_dialog.GetModel().GetUnits().ToPixelsX(406));
    EXPECT_EQ(height, m_dialog.GetModel().GetUnits().ToPixelsY(175));

    // The picture at its own size from the control's corner, the dialog's face around it.
    t_pixel_rect at = Rect(PICTURE);
    EXPECT_EQ(Probe(at.x, at.y), 0xFF0000u);
    EXPECT_EQ(Probe(at.x + 3, at.y + 3), 0xFF0000u);
    EXPECT_EQ(Probe(at.x + 4, at.y + 4), 0x808080u);
    EXPECT_EQ(Probe(at.x + 59, at.y + 39), 0x0000FFu);
    EXPECT_EQ(Probe(at.x - 1, at.y), dialog_colour::kFace);
    EXPECT_EQ(Probe(at.x + 60, at.y + 39), dialog_colour::kFace);
    EXPECT_EQ(Probe(at.x + 59, at.y + 40), dialog_colour::kFace);

    // Each button holds dark text pixels, centred in its box.
    for (int id : {START, QUIT}) {
        SCOPED_TRACE(id);
        t_pixel_rect box = Rect(id).Inset(3);
        int left = box.Right(), right = box.x, dark = 0;
        for (int y = box.y; y < box.Bottom(); ++y)
            for (int x = box.x; x < box.Right(); ++x)
                if (dialog_probe::IsDark(Probe(x, y))) {
                    ++dark;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_GT(dark, 20);
        EXPECT_NEAR((left + right) / 2, box.x + box.width / 2, 3);
    }
    EXPECT_EQ(m_dialog.SetIcon(CImage()), 0);
    EXPECT_EQ(m_dialog.SetBitmap(4321, picture), 0);
}

TEST_F(DialogWindowTest, TheResolutionListOpensAndTakesAChoice)
{
    ASSERT_EQ(m_dialog.Open(), 1);
    CDialogModel& model = m_dialog.GetModel();
    PushClickIn(model.FieldRect(*m_dialog.GetControl(RESOLUTION)));
    EXPECT_FALSE(m_dialog.ProcessEvents());
    ASSERT_EQ(model.GetOpenCombo(), m_dialog.GetControl(RESOLUTION));
    // The open list shows its four lines with the selection highlighted, over the text below it.
    t_pixel_rect list = model.ListRect();
    EXPECT_EQ(list.height, 4 * model.GetMetrics().list_item_height + 2);
    EXPECT_GT(CountInside(model.ListItemRect(2), dialog_colour::kHighlight), 0);
    EXPECT_EQ(CountInside(model.ListItemRect(1), dialog_colour::kHighlight), 0);
    EXPECT_EQ(Probe(list.x, list.y + 1), dialog_colour::kText);

    PushClickIn(model.ListItemRect(3));
    EXPECT_FALSE(m_dialog.ProcessEvents());
    EXPECT_EQ(model.GetOpenCombo(), nullptr);
    EXPECT_EQ(m_dialog.GetControl(RESOLUTION)->GetSelection(), 3);
    EXPECT_EQ(m_dialog.GetControl(RESOLUTION)->GetItemData(3), 3);
    EXPECT_EQ(m_dialog.m_commands, (std::vector<std::pair<int, int>>{{RESOLUTION, DIALOG_NOTIFY_SELECTION_CHANGED}}));
    // Closed again, the face is back where the list was, and the field shows the focused choice.
    EXPECT_EQ(Probe(list.Right() - 2, list.y + 2), dialog_colour::kFace);
    EXPECT_GT(CountInside(model.FieldRect(*m_dialog.GetControl(RESOLUTION)), dialog_colour::kHighlightText), 20);
}

TEST_F(DialogWindowTest, TheCheckBoxEnablesTheQualityList)
{
    ASSERT_EQ(m_dialog.Open(), 1);
    CDialogModel& model = m_dialog.GetModel();
    CDialogControl& quality = *m_dialog.GetControl(AA_QUALITY);
    t_pixel_rect field = model.FieldRect(quality);
    // Disabled, the field is drawn in the face colour and a click does not open it.
    PushClickIn(field);
    EXPECT_FALSE(m_dialog.ProcessEvents());
    EXPECT_EQ(model.GetOpenCombo(), nullptr);
    EXPECT_EQ(Probe(field.x + 4, field.y + 4), dialog_colour::kFace);

    PushClickIn(Rect(AA));
    EXPECT_FALSE(m_dialog.ProcessEvents());
    EXPECT_TRUE(m_dialog.GetControl(AA)->IsChecked());
    EXPECT_TRUE(quality.IsEnabled());
    EXPECT_EQ(Probe(field.x + 4, field.y + 4), dialog_colour::kField);
    // The check mark is drawn in the box.
    t_pixel_rect aa = Rect(AA);
    int box = model.GetMetrics().check_box_size;
    EXPECT_GT(CountInside({aa.x + 2, aa.y + (aa.height - box) / 2 + 2, box - 4, box - 4}, dialog_colour::kText), 10);

    PushClickIn(field);
    EXPECT_FALSE(m_dialog.ProcessEvents());
    EXPECT_EQ(model.GetOpenCombo(), &quality);
}

TEST_F(DialogWindowTest, AButtonEndsTheModalLoopWithItsId)
{
    ASSERT_EQ(m_dialog.Open(), 1);
    // The field's click opens the list; the next press only closes it; the one after clicks "Quit".
    PushClickIn(m_dialog.GetModel().FieldRect(*m_dialog.GetControl(RESOLUTION)));
    PushClickIn(Rect(QUIT));
    PushClickIn(Rect(QUIT));
    PushClickIn(Rect(START));  // left in the queue: the dialog has ended
    EXPECT_EQ(m_dialog.RunModalLoop(), QUIT);
    EXPECT_TRUE(m_dialog.HasEnded());
    SDL_Event left;
    EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN), 1);
    m_dialog.Close();
    EXPECT_EQ(m_dialog.GetWindow(), nullptr);
    // The controls keep their state once the window has gone.
    EXPECT_EQ(m_dialog.GetControl(RESOLUTION)->GetSelection(), 2);
}

TEST_F(DialogWindowTest, EscapeClosingTheWindowAndQuittingAreCancel)
{
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(m_dialog.Open(), 1);
        SDL_Event e = {};
        if (kind == 0) {
            e.type = SDL_KEYDOWN;
            e.key.windowID = WindowId();
            e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        } else if (kind == 1) {
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = WindowId();
            e.window.event = SDL_WINDOWEVENT_CLOSE;
        } else {
            e.type = SDL_QUIT;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        EXPECT_EQ(m_dialog.RunModalLoop(), DIALOG_ID_CANCEL);
    }
    // All three reach the dialog as its cancel command.
    std::pair<int, int> cancel = {DIALOG_ID_CANCEL, DIALOG_NOTIFY_CLICKED};
    EXPECT_EQ(m_dialog.m_commands, (std::vector<std::pair<int, int>>{cancel, cancel, cancel}));
}

TEST_F(DialogWindowTest, WithoutADisplayNothingWaits)
{
    ASSERT_FALSE(HasDesktopDisplay());
    // Nothing queued: the loop answers at once instead of waiting for the player.
    EXPECT_EQ(m_dialog.DoModal(), DIALOG_FAILED);
    EXPECT_EQ(m_dialog.GetWindow(), nullptr);
    EXPECT_EQ(m_dialog.RunModalLoop(), DIALOG_FAILED);
}

TEST_F(DialogWindowTest, TabAndSpaceFromTheKeyboard)
{
    ASSERT_EQ(m_dialog.Open(), 1);
    // Start, Quit, the resolution list, then the check box.
    for (SDL_Scancode key : {SDL_SCANCODE_TAB, SDL_SCANCODE_TAB, SDL_SCANCODE_TAB, SDL_SCANCODE_SPACE}) {
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.windowID = WindowId();
        e.key.keysym.scancode = key;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    EXPECT_FALSE(m_dialog.ProcessEvents());
    EXPECT_TRUE(m_dialog.GetControl(AA)->IsChecked());
    EXPECT_TRUE(m_dialog.GetControl(AA_QUALITY)->IsEnabled());
}

}  // namespace

namespace {

std::vector<int> g_main_window_events;

int RecordMainWindowEvent(int code, void*, CPlatformWindow*)
{
    g_main_window_events.push_back(code);
    return 0;
}

}  // namespace

TEST_F(DialogWindowTest, EventsOfOtherWindowsGoOnToTheirOwners)
{
    CPlatformWindow main_window;
    ASSERT_EQ(main_window.Create(nullptr, 320, 200, WINDOW_STYLE_OVERLAPPED, &RecordMainWindowEvent), 1);
    PumpSdlEvents();
    ASSERT_EQ(m_dialog.Open(), 1);
    g_main_window_events.clear();
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(main_window.GetHandle());
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    PushClickIn(Rect(AA));
    EXPECT_FALSE(m_dialog.ProcessEvents());
    EXPECT_EQ(g_main_window_events, std::vector<int>{MSG_WINDOW_PAINT});
    EXPECT_TRUE(m_dialog.GetControl(AA)->IsChecked());
    main_window.Destroy();
}
