// CStubApp: the launcher. It runs the launcher dialog (CStubDlg) on the
// core's configuration and answers whether the player chose "Start game".
// In a headless run (GAME_HEADLESS, or no desktop display) no window opens:
// the answer is "Start game" with the settings written back as filled.
#pragma once

class CEngineCore;

class CStubApp {
public:
    explicit CStubApp(CEngineCore* core) : m_core(core) {}
    virtual ~CStubApp() = default;

    // True only when the dialog ended with "Start game" (or in a headless run).
    virtual bool InitInstance();

private:
    CEngineCore* m_core;
};
