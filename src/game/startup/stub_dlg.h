// CStubDlg: the launcher dialog in which the player picks the display mode,
// texture quality, antialiasing and hardware sound mixing before the game
// starts. The choices live in the core's configuration (core.ini): the
// dialog fills its controls from it and writes them back when either button
// ends it. This class holds that logic (the resolution table with its item
// data and separator, the fill and write-back rules, the localised texts);
// the dialog layer (platform/dialog) draws and runs it. Closing the window or
// Escape ends it with Cancel and writes nothing.
#pragma once

#include "platform/dialog/dialog.h"

class CEngineCore;

class CStubDlg : public CDialog {
public:
    // Control ids (the picture control carries the number of its bitmap).
    enum EControl {
        ID_START = 1000,
        ID_QUIT = 1004,
        ID_VIDEO_GROUP = 1014,
        ID_RESOLUTION = 1015,
        ID_REFRESH = 1016,
        ID_SOUND_GROUP = 1018,
        ID_ANTIALIASING = 1019,
        ID_HW_MIXING = 1020,
        ID_TEXTURE_QUALITY = 1050,
        ID_TEXTURE_LABEL = 1054,
        ID_AA_QUALITY = 1056,
        ID_PICTURE = 133,
    };

    // One display mode of the resolution table.
    struct t_resolution {
        int width;
        int height;
        int wide;
    };
    static constexpr int kResolutionCount = 16;
    static const t_resolution kResolutions[kResolutionCount];
    // The entry written when no resolution is selected (1024 x 768).
    static constexpr int kDefaultResolution = 2;
    // The line before the first wide mode; it carries no table index (item data 0).
    static constexpr const char* kSeparator = "------------------------";
    // Modes wider than this (19/12 in single precision) are labelled "WS".
    static constexpr float kWideAspect = 1.5833334f;
    // The engine pixel format the modes are tested in (X8R8G8B8).
    static constexpr int kModeFormat = 2;

    // The dialog as its resource describes it: 406 x 175 dialog units, 8-point text, "Corvane".
    static t_dialog_template Template();

    // A dialog on the core's configuration; without a core nothing is filled or written and the
    // texts are "undefined lstr".
    explicit CStubDlg(CEngineCore* core);

    // Fills the controls from "Render core\xres", "yres", "refresh rate", "max texsize",
    // "antialiasing", "aa_quality" and "Soundsystem\hw mixing"; the resolution list holds the table's
    // modes that the adapter supports (any refresh rate, X8R8G8B8), the configured size selected,
    // else the display's current mode, else the first mode listed.
    virtual void FillControls();
    // Writes the controls back: integers with the range -2147483647 to 2147483647, flags for
    // "widescreen", "antialiasing" and "hw mixing"; the defaults of an empty selection are 75 Hz,
    // 1024 x 768, 1024 texels and quality 0.
    virtual void WriteBack();
    // Sets the localised texts of the labels and rebuilds the two quality lists, keeping their selection.
    virtual void SetLocalizedTexts();

    CEngineCore* GetCore() const { return m_core; }

protected:
    // The bitmap and icon (launcher.bmp and icon.bmp of the working folder), then the fill and the texts.
    void OnInitDialog() override;
    // "Start game" writes back and ends with OK, "Quit" writes back and ends with Cancel;
    // "Antialiasing" enables the quality list while it is checked.
    void OnCommand(int id, int notification) override;

private:
    CEngineCore* m_core;

    // Replaces a list's items by the texts of the keys, keeping its selection.
    void SetListTexts(int id, const char* const* keys, int count);
    void SetText(int id, const char* key);
};
