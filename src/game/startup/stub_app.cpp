/*
 * Runs the launcher dialog, or fills it and writes its settings back unseen when headless.
 */
#include "game/startup/stub_app.h"

#include "game/startup/stub_dlg.h"
#include "platform/sdl/run_switches.h"

bool CStubApp::InitInstance()
{
    CStubDlg dialog(m_core);
    if (IsHeadlessRun()) {
        dialog.FillControls();
        dialog.WriteBack();
        return true;
    }
    return dialog.DoModal() == DIALOG_ID_OK;
}
