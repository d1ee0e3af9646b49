// The string pick dialog of the factory "ui_picker_pickstr": the strings of
// one of the editor's enumerators in the string selection dialog.
#pragma once

#include "editor/enums/pick_dlg.h"

class CEngineCore;

class CStrPickDlgImpl : public CStrPickDlg {
public:
    explicit CStrPickDlgImpl(CEngineCore* core) : m_core(core) {}
    // Only the editor's enumerators are made (CreateStrEnumerator); the dialog lists their strings for
    // an empty filter. No enumerator, no display or no choice keeps the current value.
    const char* Pick(std::string& out, const char* current, const char* spec) override;

private:
    CEngineCore* m_core;  // not owned
};
