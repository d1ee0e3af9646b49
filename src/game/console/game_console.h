// CGameConsole: the client game's in-game text window. Every log line and
// game message reaches its scroll-back of coloured lines (at most 100, newest
// first, from a node pool shared by every console); the user types shell
// commands on an edit line after a prompt and walks back through a command
// history. The client game shows and hides it, routes key presses
// (scan code, CLineEditor::kNoChar) and typed characters (0, character) to
// OnKey while it is shown, and draws it after the 3-D frame. Its look comes
// from script globals that kConfigScript sets. Main thread only.
#pragma once

#include "foundation/common/node_pool.h"
#include "game/editor/line_editor.h"
#include "render/render_types.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <deque>
#include <string>

class CGameBase;
class CRendDevice;
class IGFX2DConsole;

class CGameConsole : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kConfigScript = "CONFIG\\CONSOLE\\console.script";
    static constexpr int kMaxLines = 100;
    // Characters of an 8-bit and of a 16-bit line.
    static constexpr int kMaxLineChars = 511;
    static constexpr int kMaxWideChars = 255;
    // Characters of the edit line drawn.
    static constexpr int kEditCharsShown = 256;

    // One line of the scroll-back.
    struct t_line {
        union {
            char text[kMaxLineChars + 1];
            char16_t wide[kMaxWideChars + 1];
        };
        int32_t is_wide;
        uint32_t colour;  // alpha always 0xFF
        t_line* newer;
        t_line* older;
    };

    // Binds the script globals with their defaults; hidden, no lines, no history. The game
    // answers Quit, its start text and real time, its core (the command shell) and its device.
    explicit CGameConsole(CGameBase* game);
    // Clears lines and history and releases the background texture through the game's device.
    ~CGameConsole() override;
    CGameConsole(const CGameConsole&) = delete;
    CGameConsole& operator=(const CGameConsole&) = delete;

    const char* GetClassTag() const override { return "console"; }

    // Formats (at most 255 16-bit characters) and adds a wide line in the colour.
    virtual void PrintW(uint32_t colour, const char16_t* format, ...);
    // Formats (at most 511 characters) and adds a line in the colour.
    void Print(uint32_t colour, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    virtual void Show(int flag) { m_shown = flag; }
    virtual int IsShown() { return m_shown; }
    // Removes every line.
    virtual void Clear();
    // Removes every history entry; the index returns to -1.
    virtual void ClearHistory();
    // Draws the console on the device's 2-D layer while shown (or with "draw_always").
    virtual void Draw(CRendDevice* device);
    // The same through the given 2-D layer.
    void Draw(CRendDevice* device, IGFX2DConsole* gfx);
    // Up and Down walk the history, Enter runs the edit line ("cls", "quit", "exit", else the
    // core's command shell) → 1; anything else goes to the line editor → its answer.
    virtual int OnKey(int scan, int character);

    int GetLineCount() const { return m_count; }
    // The newest line, or null.
    const t_line* GetNewestLine() const { return m_newest; }
    int GetHistoryCount() const { return int(m_history.size()); }
    int GetHistoryIndex() const { return m_history_index; }
    CLineEditor& GetEditor() { return m_editor; }

private:
    enum EVar {
        CV_BACKGROUND_BITMAP,
        CV_FONT_WIDTH,
        CV_FONT_HEIGHT,
        CV_FONT_SHADOW_COLOR,
        CV_FONT_SHADOW_OFFSX,
        CV_FONT_SHADOW_OFFSY,
        CV_PROMPT,
        CV_MAX_CMD_HISTORY,
        CV_DRAW_BACKGROUND,
        CV_DRAW_ALWAYS,
        CV_CONSOLE_ROWS,
        CV_COUNT,
    };

    // A new newest line (the oldest goes first when kMaxLines are held); line feeds and tabs
    // become spaces.
    t_line* AddLine(uint32_t colour, int is_wide);
    void RemoveOldest();
    // Runs an entered line.
    void Execute(const char* text);
    // Puts the history entry of the index into the editor.
    void ShowHistoryEntry(int index);
    // Loads the background texture on the first draw (kNoTexture when it cannot be had).
    void LoadBackground(CRendDevice* device);

    CGameBase* m_game;
    CScriptGlobalVar m_vars[CV_COUNT];
    int m_shown = 0;
    TexHandle m_background = 0;  // 0: not loaded yet; kNoTexture: loading failed
    CLineEditor m_editor;
    CSharedNodePool<t_line> m_pool;
    t_line* m_newest = nullptr;
    t_line* m_oldest = nullptr;
    int m_count = 0;
    std::deque<std::string> m_history;  // newest first
    int m_history_index = -1;           // -1: not browsing
};
