/*
 * Defines the type records of the picker classes and runs the pick: enumerate the strings, show
 * them, return the choice.
 */
#include "editor/enums/str_pick_dlg.h"

#include "editor/enums/str_enum.h"
#include "editor/enums/str_select_dlg.h"

CRTTI CPickDlgBase::ms_rtti("CPickDlgBase", sizeof(CPickDlgBase), &CBaseObject::ms_rtti);
CRTTI CStrPickDlg::ms_rtti("CStrPickDlg", sizeof(CStrPickDlg), &CPickDlgBase::ms_rtti);
CRTTI CEdAnimationSeq::ms_rtti("CEdAnimationSeq", sizeof(CEdAnimationSeq), &CBaseObject::ms_rtti);

const char* CStrPickDlgImpl::Pick(std::string& out, const char* current, const char* spec)
{
    // Set first because Choose writes "out" only for a confirmed selection.
    out.assign(current ? current : "");
    std::unique_ptr<CStrEnumBase> enumerator = CreateStrEnumerator(m_core, spec);
    std::vector<std::string> strings;
    // An enumerator that returns 0, as the scene-object one does for an empty filter, opens no
    // dialog.
    if (enumerator && enumerator->Enumerate("", strings)) {
        CStrSelectDlg dialog(strings, current);
        dialog.Choose(out);
    }
    return out.c_str();
}
