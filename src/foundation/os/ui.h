// User-interface services of the os layer: message pump, message boxes, the
// wait cursor, accessibility shortcut keys and cursor locking. They go through
// the platform services, so without a display nothing blocks.
#pragma once

class CPlatformWindow;

// Dispatches the pending events of the window (all when null); never blocks.
void PumpMessages(CPlatformWindow* window);
// Waits for one platform event, then pumps as PumpMessages.
void PumpMessagesWait(CPlatformWindow* window);

// Formats (1024 bytes) and shows an information box owned by the main window.
int InfoBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
int InfoBoxText(const char* text);
int InfoBoxTextW(const char16_t* text);
// The same with Yes and No buttons: 1 for Yes, 0 otherwise.
int QuestionBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Counted: on shows the wait cursor; off shows the arrow when the count falls from 1 to 0.
void SetWaitCursor(int on);

// Disables (0) or restores (1) the accessibility shortcut keys. The host has
// none to switch: this keeps the bookkeeping (settings saved on first call).
void AllowAccessibilityShortcutKeys(int allow);
// 1 while the shortcut keys are allowed (the saved settings are in force).
int AccessibilityShortcutKeysAllowed();

enum ECursorLock {
    CURSOR_UNLOCK = 0,
    CURSOR_LOCK_MAIN_WINDOW_RECT = 1,
    CURSOR_LOCK_MAIN_WINDOW_CENTER = 2,
};

// Releases the cursor, clips it to the main window or to a box of about two
// pixels around the window centre; another mode changes nothing.
void SetCursorLock(int mode);
int GetCursorLock();
