// What the foundation needs of the platform layer (window system, message
// boxes, cursor). The platform library installs its implementation at
// start-up with SetPlatformServices; until then, and whenever there is no
// display, the headless implementation answers without ever blocking.
#pragma once

#include <string>
#include <vector>

// Opaque application window of the platform layer; the game stub stores the
// main one in g_main_window when it creates it (null before).
class CPlatformWindow;
extern CPlatformWindow* g_main_window;

struct t_platform_rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

enum EMessageBoxKind {
    MESSAGE_BOX_INFO = 0,      // information icon, OK button
    MESSAGE_BOX_QUESTION = 1,  // question icon, Yes and No buttons
};

enum ECursorShape {
    CURSOR_SHAPE_ARROW = 0,
    CURSOR_SHAPE_WAIT = 1,
};

class IPlatformServices {
public:
    virtual ~IPlatformServices() = default;
    // Shows a modal box owned by the window (or none); info answers 1, question 1 for Yes and 0 for No.
    virtual int MessageBox(CPlatformWindow* owner, const char* text, EMessageBoxKind kind) = 0;
    // Dispatches the pending events of the window (all windows when null); never blocks.
    virtual void PumpMessages(CPlatformWindow* window) = 0;
    // Blocks until at least one platform event is pending (it stays queued).
    virtual void WaitMessage() = 0;
    // Shows the given cursor shape.
    virtual void SetCursorShape(ECursorShape shape) = 0;
    // The window's rectangle in desktop coordinates; 0 when there is no such window.
    virtual int GetWindowRect(CPlatformWindow* window, t_platform_rect* rect) = 0;
    // Confines the cursor to the rectangle, or releases it when rect is null.
    virtual void ClipCursor(const t_platform_rect* rect) = 0;
};

// The services in force: the installed implementation, else the headless one.
IPlatformServices& GetPlatformServices();

// Installs the platform implementation (null restores the headless one).
void SetPlatformServices(IPlatformServices* services);

// Headless implementation: message boxes log their text on the debugger output
// and answer from the list of Yes texts, a script of answers, then a default;
// nothing blocks.
class CHeadlessPlatformServices : public IPlatformServices {
public:
    int MessageBox(CPlatformWindow* owner, const char* text, EMessageBoxKind kind) override;
    void PumpMessages(CPlatformWindow*) override {}
    void WaitMessage() override {}
    void SetCursorShape(ECursorShape shape) override { m_cursor_shape = shape; }
    int GetWindowRect(CPlatformWindow*, t_platform_rect*) override { return 0; }
    void ClipCursor(const t_platform_rect* rect) override;

    // Questions with one of these texts (the whole text) answer Yes.
    std::vector<std::string> m_yes_texts;
    // Answers given to the next other question boxes, in order; then m_default_answer.
    std::vector<int> m_scripted_answers;
    int m_default_answer = 1;
    // Every text shown, in order, for tests.
    std::vector<std::string> m_shown;
    ECursorShape m_cursor_shape = CURSOR_SHAPE_ARROW;
    bool m_cursor_clipped = false;
    t_platform_rect m_clip_rect;
};

// The process-wide headless implementation (tests script it).
CHeadlessPlatformServices& GetHeadlessPlatformServices();
