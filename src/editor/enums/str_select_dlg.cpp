/*
 * Shows a list of strings in a small modal dialog and hands back the chosen one. OnInitDialog
 * fills the list from the copies made by the constructor; Choose runs the dialog and then reads
 * the selection.
 */
#include "editor/enums/str_select_dlg.h"

namespace {

t_dialog_template SelectTemplate()
{
    using K = EDialogControlKind;
    t_dialog_template t;
    t.caption = "Select";
    t.width = 200;
    t.height = 52;
    // The buttons leave equal margins of 38: the right one ends at 106 + 56 = 162, and 200 - 162 =
    // 38.
    t.items = {
        {K::COMBO_BOX, CStrSelectDlg::ID_LIST, "", {7, 7, 186, 120}},
        {K::PUSH_BUTTON, DIALOG_ID_OK, "OK", {38, 31, 56, 14}, DIALOG_CONTROL_DEFAULT},
        {K::PUSH_BUTTON, DIALOG_ID_CANCEL, "Cancel", {106, 31, 56, 14}},
    };
    return t;
}

} // namespace

CStrSelectDlg::CStrSelectDlg(const std::vector<std::string>& strings, const char* current)
    : CDialog(SelectTemplate()), m_strings(strings), m_current(current ? current : "")
{
}

void CStrSelectDlg::OnInitDialog()
{
    CDialogControl* list = GetControl(ID_LIST);
    list->ResetContent();
    // -1 stands for no selection when there is nothing to list.
    int selected = m_strings.empty() ? -1 : 0;
    for (const std::string& text : m_strings) {
        int index = list->AddItem(text.c_str());
        // Uses the index AddItem returned; when the text occurs twice, the later entry is
        // selected.
        if (text == m_current)
            selected = index;
    }
    list->SetSelection(selected);
}

int CStrSelectDlg::Choose(std::string& out)
{
    if (DoModal() != DIALOG_ID_OK)
        return 0;
    const CDialogControl* list = GetControl(ID_LIST);
    const char* text = list->GetItemText(list->GetSelection());
    if (!text)
        return 0;
    out.assign(text);
    return 1;
}
