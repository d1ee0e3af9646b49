/*
 * Shows the launcher's video and sound settings and stores the choices in the core's
 * configuration. The constructor fills the fixed lists, FillControls selects what the
 * configuration holds and builds the resolution list from the modes the display supports, and
 * WriteBack turns the selections back into values. List positions and table rows must stay in
 * step, because selections are translated through the tables above the class code. FillControls
 * and WriteBack do nothing without a core or its configuration.
 */
#include "game/startup/stub_dlg.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/server/engine_core.h"
#include "foundation/strings/wide_text.h"
#include "game/util/localized_string.h"
#include "platform/d3d9/d3d9.h"
#include "platform/image/image.h"
#include "platform/image/image_file.h"
#include "render/caps/device_queries.h"

namespace {

using K = EDialogControlKind;

constexpr int kIntMin = -2147483647;
constexpr int kIntMax = 2147483647;

// The refresh-rate list's rates and the texture-quality list's sizes, by item.
constexpr int kRefreshRates[] = {60, 70, 72, 75, 85, 100};
constexpr int kRefreshCount = int(sizeof kRefreshRates / sizeof kRefreshRates[0]);
constexpr int kDefaultRefreshItem = 3;  // 75 Hz
// In the order of kQualityItems. The last entry, 0, means no limit and belongs to "Max".
constexpr int kTextureSizes[] = {256, 512, 1024, 0};
constexpr int kDefaultTextureSize = 1024;

// Both arrays must keep the same order and kQualityCount entries, since localising replaces the
// texts while keeping the selected item number.
const char* const kQualityItems[] = {"Low", "Medium", "High", "Max"};
const char* const kQualityKeys[] = {"STR_OPTIONS_VALUE_LOW", "STR_OPTIONS_VALUE_MEDIUM", "STR_OPTIONS_VALUE_HIGH",
                                    "STR_OPTIONS_VALUE_VERY_HIGH"};
constexpr int kQualityCount = 4;

// The refresh-rate item of a configured rate: 60 Hz for any rate the list lacks.
int RefreshItem(int rate)
{
    // Starts at 1 because item 0 is also the fallback: 75 gives item 3, while 60 and 90 both give
    // 0.
    for (int item = 1; item < kRefreshCount; ++item)
        if (kRefreshRates[item] == rate)
            return item;
    return 0;
}

// The texture-quality item of a maximum texture size: Max for 0 (no limit) and 2048, Medium for
// sizes the list lacks.
int TextureQualityItem(int size)
{
    // Not every size survives a round trip: 2048 shows as Max and is written back as 0, and 300
    // shows as Medium and is written back as 512.
    switch (size) {
    case 0:
    case 2048:
        return 3;
    case 256:
        return 0;
    case 1024:
        return 2;
    default:
        return 1;
    }
}

bool IsWideMode(const CStubDlg::t_resolution& mode)
{
    // The division must be in float: 1280 x 1024 gives 1.25 and 1280 x 720 about 1.78, where
    // integers would give 1 for both.
    return float(mode.width) / float(mode.height) > CStubDlg::kWideAspect;
}

// A picture file of the working folder; an empty image when it cannot be read.
CImage LoadPicture(const char* path)
{
    std::vector<uint8_t> bytes;
    CImage image;
    if (ReadWholeFile(path, &bytes))
        LoadImageFromMemory(bytes.data(), bytes.size(), 0, &image);
    return image;
}

// Selects the first item of the list whose table entry has the size (none matching: no change).
void SelectMode(CDialogControl* modes, int width, int height)
{
    for (int item = 0; item < modes->GetItemCount(); ++item) {
        // The item's data is its row in kResolutions. Item numbers cannot serve, because
        // unsupported modes are left out of the list.
        const CStubDlg::t_resolution& mode = CStubDlg::kResolutions[modes->GetItemData(item)];
        if (mode.width == width && mode.height == height) {
            modes->SetSelection(item);
            return;
        }
    }
}

// The size of the display's current (desktop) mode → true with it.
bool CurrentDisplaySize(int* width, int* height)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return false;
    // Zeroed, so a failed query yields a size of 0 x 0 along with false.
    D3DDISPLAYMODE mode{};
    const bool read = SUCCEEDED(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode));
    d3d->Release();
    *width = int(mode.Width);
    *height = int(mode.Height);
    return read;
}

}  // namespace

// The third value is the widescreen flag that WriteBack stores; the list's "WS" mark comes from
// the computed aspect instead. Rows with flag 0 stand before those with 1, as a single separator
// divides the list. kDefaultResolution and the list items refer to rows by index, so reordering
// changes what they mean.
const CStubDlg::t_resolution CStubDlg::kResolutions[kResolutionCount] = {
    {640, 480, 0},   {800, 600, 0},   {1024, 768, 0},  {1280, 1024, 0}, {1600, 1200, 0}, {848, 480, 1},
    {1280, 720, 1},  {1280, 768, 1},  {1280, 800, 1},  {1360, 768, 1},  {1365, 768, 1},  {1440, 900, 1},
    {1600, 900, 1},  {1680, 1050, 1}, {1920, 1080, 1}, {1920, 1200, 1},
};

// Called while the base class is being constructed, so it must not use members of CStubDlg.
t_dialog_template CStubDlg::Template()
{
    t_dialog_template t;
    t.caption = "Corvane";
    t.width = 406;
    t.height = 175;
    t.font_points = 8;
    // These texts are English defaults; SetLocalizedTexts replaces those of the groups, labels,
    // check boxes and buttons. The antialiasing quality list starts disabled until FillControls or
    // a click on its check box enables it.
    t.items = {
        {K::PUSH_BUTTON, ID_START, "Start game", {198, 150, 100, 15}},
        {K::PUSH_BUTTON, ID_QUIT, "Quit", {306, 150, 95, 15}},
        {K::GROUP_BOX, ID_VIDEO_GROUP, "Video options", {198, 6, 204, 96}},
        {K::COMBO_BOX, ID_RESOLUTION, "", {204, 18, 102, 132}},
        {K::COMBO_BOX, ID_REFRESH, "", {312, 18, 49, 65}},
        {K::STATIC_TEXT, ID_TEXTURE_LABEL, "Texture quality", {204, 36, 108, 8}},
        {K::COMBO_BOX, ID_TEXTURE_QUALITY, "", {204, 48, 102, 48}},
        {K::CHECK_BOX, ID_ANTIALIASING, "Antialiasing", {204, 66, 187, 10}},
        {K::COMBO_BOX, ID_AA_QUALITY, "", {204, 78, 102, 66}, DIALOG_CONTROL_DISABLED},
        {K::GROUP_BOX, ID_SOUND_GROUP, "Sound options", {198, 108, 204, 30}},
        {K::CHECK_BOX, ID_HW_MIXING, "Use HW mixing", {204, 120, 188, 10}},
        {K::BITMAP, ID_PICTURE, "", {6, 6, 185, 158}},
    };
    return t;
}

// The fixed lists are filled here, not in OnInitDialog, because a headless run calls FillControls
// and WriteBack directly and the selections need items to refer to.
CStubDlg::CStubDlg(CEngineCore* core) : CDialog(Template()), m_core(core)
{
    for (int rate : kRefreshRates) {
        char text[16];
        std::snprintf(text, sizeof text, "%d Hz", rate);
        GetControl(ID_REFRESH)->AddItem(text);
    }
    for (const char* item : kQualityItems) {
        GetControl(ID_TEXTURE_QUALITY)->AddItem(item);
        GetControl(ID_AA_QUALITY)->AddItem(item);
    }
}

void CStubDlg::OnInitDialog()
{
    SetIcon(LoadPicture("icon.bmp"));
    SetBitmap(ID_PICTURE, LoadPicture("launcher.bmp"));
    // The selections made here survive the localising that follows, since SetListTexts saves and
    // restores them.
    FillControls();
    SetLocalizedTexts();
}

void CStubDlg::FillControls()
{
    CAttributeSet* config = m_core ? m_core->GetAttributes() : nullptr;
    if (!config)
        return;
    const int width = config->GetInt("Render core\\xres");
    const int height = config->GetInt("Render core\\yres");
    const int antialiasing = config->GetBool("Render core\\antialiasing");

    GetControl(ID_REFRESH)->SetSelection(RefreshItem(config->GetInt("Render core\\refresh rate")));
    GetControl(ID_TEXTURE_QUALITY)->SetSelection(TextureQualityItem(config->GetInt("Render core\\max texsize")));
    // The quality list can be used only while antialiasing is on; when it is off, the selection is
    // left untouched.
    EnableControl(ID_AA_QUALITY, antialiasing != 0);
    if (antialiasing) {
        const int quality = config->GetInt("Render core\\aa_quality");
        // Values 1 to 3 are item numbers already; anything else, such as -1 or 7, falls back to
        // item 0, Low.
        GetControl(ID_AA_QUALITY)->SetSelection(quality >= 1 && quality <= 3 ? quality : 0);
    }

    CDialogControl* modes = GetControl(ID_RESOLUTION);
    // Emptied first, so filling the dialog again does not double the modes.
    modes->ResetContent();
    bool separated = false;
    for (int index = 0; index < kResolutionCount; ++index) {
        const t_resolution& mode = kResolutions[index];
        if (!IsDisplayModeSupported(mode.width, mode.height, 0, kModeFormat))
            continue;
        const bool wide = IsWideMode(mode);
        // Added once, ahead of the first supported wide mode; a display without wide modes gets no
        // separator.
        if (wide && !separated) {
            modes->AddItem(kSeparator);
            separated = true;
        }
        char text[64];
        // Wide modes read "1280 x 720 WS"; others end in a space, as in "800 x 600 ".
        std::snprintf(text, sizeof text, "%d x %d %s", mode.width, mode.height, wide ? "WS" : "");
        // The row index travels with the item, so SelectMode and WriteBack can find the mode
        // again.
        modes->AddItem(text, index);
    }
    SelectMode(modes, width, height);
    // A configured size the display does not offer: its current mode, else the first it offers,
    // so that the list shows a mode and "Start game" writes one the display has.
    int current_width = 0, current_height = 0;
    // The display is queried only when the configured size found no item.
    if (modes->GetSelection() < 0 && CurrentDisplaySize(&current_width, &current_height))
        SelectMode(modes, current_width, current_height);
    // The loop ends with the first selection made. The separator is passed over because it stands
    // for no mode.
    for (int item = 0; modes->GetSelection() < 0 && item < modes->GetItemCount(); ++item)
        if (std::strcmp(modes->GetItemText(item), kSeparator) != 0)
            modes->SetSelection(item);

    GetControl(ID_ANTIALIASING)->SetCheck(antialiasing != 0);
    GetControl(ID_HW_MIXING)->SetCheck(config->GetBool("Soundsystem\\hw mixing") != 0);
}

// Runs for both "Start game" and "Quit", so quitting keeps the changes too. Each list without a
// selection writes a default in place of an invalid index.
void CStubDlg::WriteBack()
{
    CAttributeSet* config = m_core ? m_core->GetAttributes() : nullptr;
    if (!config)
        return;
    const int refresh_item = GetControl(ID_REFRESH)->GetSelection();
    // Without a selection this writes 75 Hz, whereas RefreshItem shows 60 Hz for a configured rate
    // the list lacks.
    config->AddInt("Render core\\refresh rate", kRefreshRates[refresh_item >= 0 ? refresh_item : kDefaultRefreshItem],
                   kIntMin, kIntMax);

    const CDialogControl* modes = GetControl(ID_RESOLUTION);
    const int mode_item = modes->GetSelection();
    // Goes through the item's data to the table row, as the item number also counts the separator
    // and skips unsupported modes.
    const t_resolution& mode = kResolutions[mode_item >= 0 ? modes->GetItemData(mode_item) : kDefaultResolution];
    config->AddInt("Render core\\xres", mode.width, kIntMin, kIntMax);
    config->AddInt("Render core\\yres", mode.height, kIntMin, kIntMax);
    config->AddBool("Render core\\widescreen", mode.wide);

    const int texture_item = GetControl(ID_TEXTURE_QUALITY)->GetSelection();
    // Item 0 writes 256 and item 3 writes 0, for no limit; no selection writes 1024.
    config->AddInt("Render core\\max texsize", texture_item >= 0 ? kTextureSizes[texture_item] : kDefaultTextureSize,
                   kIntMin, kIntMax);
    const int quality_item = GetControl(ID_AA_QUALITY)->GetSelection();
    config->AddInt("Render core\\aa_quality", quality_item >= 0 ? quality_item : 0, kIntMin, kIntMax);

    config->AddBool("Render core\\antialiasing", GetControl(ID_ANTIALIASING)->IsChecked());
    config->AddBool("Soundsystem\\hw mixing", GetControl(ID_HW_MIXING)->IsChecked());
}

// The resolution and refresh lists keep their texts, which are built from numbers.
void CStubDlg::SetLocalizedTexts()
{
    SetText(ID_VIDEO_GROUP, "STR_OPTIONS_GRAPHICS_ID");
    SetText(ID_TEXTURE_LABEL, "STR_OPTIONS_GRAPHICS_TEXTURE_QUALITY");
    SetListTexts(ID_TEXTURE_QUALITY, kQualityKeys, kQualityCount);
    SetListTexts(ID_AA_QUALITY, kQualityKeys, kQualityCount);
    SetText(ID_ANTIALIASING, "STR_OPTIONS_GRAPHICS_ANTIALIASING");
    SetText(ID_SOUND_GROUP, "STR_OPTIONS_SOUNDS_ID");
    SetText(ID_HW_MIXING, "STR_OPTIONS_SOUNDS_USE_HW_MIXING");
    SetText(ID_START, "STR_INSTALL_3");
    SetText(ID_QUIT, "STR_MAIN_MENU_EXIT_HINT");
}

void CStubDlg::SetText(int id, const char* key)
{
    // Localised strings are wide while the controls take UTF-8, hence the conversion.
    GetControl(id)->SetText(WideToUtf8(GetLocalizedString(m_core, key)).c_str());
}

void CStubDlg::SetListTexts(int id, const char* const* keys, int count)
{
    CDialogControl* list = GetControl(id);
    // Read before the list is emptied and set again at the end. It is an item number, so the new
    // texts must come in the same order as the old ones.
    const int selection = list->GetSelection();
    list->ResetContent();
    for (int item = 0; item < count; ++item)
        list->AddItem(WideToUtf8(GetLocalizedString(m_core, keys[item])).c_str());
    list->SetSelection(selection);
}

void CStubDlg::OnCommand(int id, int notification)
{
    // Only clicks matter: changes in the lists need no handling because WriteBack reads the
    // selections when a button ends the dialog.
    if (notification != DIALOG_NOTIFY_CLICKED)
        return;
    switch (id) {
    case ID_START:
        // The settings are stored before the dialog ends, while the controls still hold the
        // choices.
        WriteBack();
        if (SDL_Window* window = GetWindow())
            SDL_HideWindow(window);
        // This result makes CStubApp::InitInstance return true; the cancel result of "Quit" makes
        // it return false.
        EndDialog(DIALOG_ID_OK);
        break;
    case ID_QUIT:
        WriteBack();
        EndDialog(DIALOG_ID_CANCEL);
        break;
    case ID_ANTIALIASING:
        // Keeps the quality list in step with the check box, as FillControls did at the start.
        EnableControl(ID_AA_QUALITY, GetControl(ID_ANTIALIASING)->IsChecked());
        break;
    default:
        CDialog::OnCommand(id, notification);
    }
}
