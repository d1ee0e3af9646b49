// The string selection dialog: "Select" over a drop-down list of strings,
// the current one selected, with OK and Cancel. Without a desktop display it
// answers only to queued events (platform/dialog).
#pragma once

#include "platform/dialog/dialog.h"

#include <string>
#include <vector>

class CStrSelectDlg : public CDialog {
public:
    enum EControl { ID_LIST = 1000 };

    // The strings are copied; the current value is selected when it is one of them (else the first).
    CStrSelectDlg(const std::vector<std::string>& strings, const char* current);
    // Runs the dialog → 1 with the selected string when it ended with OK and a string selected; 0
    // otherwise (Cancel, closed, no display, no string), out unchanged.
    int Choose(std::string& out);

protected:
    void OnInitDialog() override;

private:
    std::vector<std::string> m_strings;
    std::string m_current;
};
