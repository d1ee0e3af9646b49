// The thirty script functions the UI manager exports to its UI script and,
// through the core's path step "ui", to event actions and the console. Each
// checks the types of the parameters it reads; a missing parameter counts as
// one of the wrong type.
#include "core/server/engine_core.h"
#include "foundation/strings/crc32.h"
#include "game/game_imports.h"
#include "game/ui/ui_ctrl_container.h"
#include "game/ui/ui_ctrl_text.h"
#include "game/ui/ui_mgr.h"

#include <cstring>
#include <string>

namespace {

// Reads the parameters of one call; after the first bad one every read fails.
class CArgs {
public:
    CArgs(CScriptObject* object, t_script_params* params, const char* function)
        : m_mgr(static_cast<CUIMgr*>(object)), m_params(params), m_function(function)
    {
    }
    CUIMgr* Mgr() const { return m_mgr; }
    bool Ok() const { return m_ok; }
    bool Has(int index) const { return index < m_params->count; }
    const char* Str(int index) { return Check(index, SV_STRING) ? m_params->values[index].value.s : ""; }
    bool Bool(int index) { return Check(index, SV_BOOL) && m_params->values[index].value.i != 0; }
    // An int or a float (truncated).
    int32_t Int(int index)
    {
        if (!Number(index))
            return 0;
        const CScriptValue& value = m_params->values[index];
        return value.type == SV_INT ? value.value.i : int32_t(value.value.f);
    }
    float Float(int index)
    {
        if (!Number(index))
            return 0.0f;
        const CScriptValue& value = m_params->values[index];
        return value.type == SV_INT ? float(value.value.i) : value.value.f;
    }
    CUICtrlBase* Control(int index) { return m_ok ? m_mgr->GetControl(Str(index)) : nullptr; }
    CUICtrlTable* Table(int index)
    {
        CUICtrlBase* control = Control(index);
        return control && control->GetKind() == CUICtrlBase::KIND_TABLE ? static_cast<CUICtrlTable*>(control)
                                                                         : nullptr;
    }

private:
    bool Number(int index)
    {
        if (!m_ok)
            return false;
        if (Has(index) && (m_params->values[index].type == SV_INT || m_params->values[index].type == SV_FLOAT))
            return true;
        return Bad(index);
    }
    bool Check(int index, int32_t kind)
    {
        if (!m_ok)
            return false;
        return Has(index) && m_params->values[index].type == kind ? true : Bad(index);
    }
    bool Bad(int index)
    {
        m_mgr->Error("Error: Script function \"%s\" - bad param %d type", m_function, index);
        m_ok = false;
        return false;
    }

    CUIMgr* m_mgr;
    t_script_params* m_params;
    const char* m_function;
    bool m_ok = true;
};

int SetBool(CScriptValue* result, bool value)
{
    *result = CScriptValue::Bool(value);
    return 1;
}

// A table's action in the common form: (table, ...) → false on bad parameters or no table.
#define UI_ARGS(name) CArgs args(object, params, name)

int LoadUserFont(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("LoadUserFont");
    const int32_t number = args.Int(0);
    const char* texture = args.Str(1);
    const char* charset = args.Str(2);
    if (args.Ok())
        args.Mgr()->LoadUserFont(number, texture, charset);
    return SetBool(result, args.Ok());
}

CUICtrlDlg* ScriptDialog(CUICtrlBase* control)
{
    return control && control->GetKind() == CUICtrlBase::KIND_DLG ? static_cast<CUICtrlDlg*>(control) : nullptr;
}

int ShowDlg(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("ShowDlg");
    CUICtrlDlg* dialog = ScriptDialog(args.Control(0));
    const bool modal = args.Has(1) ? args.Bool(1) : true;
    if (args.Ok() && dialog)
        args.Mgr()->ShowDialog(dialog, modal);
    return SetBool(result, args.Ok());
}

int SetFocus(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("SetFocus");
    CUIMgr* mgr = args.Mgr();
    mgr->SetControlFocus(0, nullptr);
    CUICtrlBase* first = args.Control(0);
    if (!args.Ok() || !first || !first->IsContainer())
        return SetBool(result, false);
    if (CUICtrlDlg* dialog = ScriptDialog(first))
        mgr->SetDialogFocus(1, dialog);
    auto* current = static_cast<CUICtrlContainer*>(first);
    const int count = params->count;
    for (int i = 1; i < count; ++i) {
        const char* name = args.Str(i);
        if (!args.Ok())
            return SetBool(result, false);
        CUICtrlBase* found = current->FindItemControl(NameCrc(name));
        if (!found)
            continue;
        if (i == count - 1)
            return SetBool(result, mgr->SetControlFocus(1, found));
        if (!found->IsContainer())
            return SetBool(result, false);
        current = static_cast<CUICtrlContainer*>(found);
    }
    return SetBool(result, false);
}

int HideDlg(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("HideDlg");
    CUICtrlDlg* dialog = ScriptDialog(args.Control(0));
    if (args.Ok() && dialog) {
        args.Mgr()->HideDialog(dialog);
        args.Mgr()->SetDialogFocus(1, args.Mgr()->GetTopDialog());
    }
    return SetBool(result, args.Ok());
}

int HideAllDlgs(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    static_cast<CUIMgr*>(object)->HideAllDialogs();
    return SetBool(result, true);
}

int SetActiveLoadingScreen(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("SetActiveLoadingScreen");
    const char* image = args.Str(0);
    const char* text1 = args.Has(1) ? args.Str(1) : nullptr;
    const char* text2 = args.Has(2) ? args.Str(2) : nullptr;
    if (args.Ok()) {
        args.Mgr()->SetLoadingScreen(image, text1, text2);
        args.Mgr()->CallSetStoryStrings(-1);
    }
    return SetBool(result, args.Ok());
}

int UseStoryLoadingScreen(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("UseStoryLoadingScreen");
    const char* image = args.Str(0);
    const int32_t story = args.Int(1);
    if (args.Ok()) {
        args.Mgr()->SetLoadingScreen(image, "", "");
        args.Mgr()->CallSetStoryStrings(story);
    }
    return SetBool(result, args.Ok());
}

int DumpGUIInfo(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    static_cast<CUIMgr*>(object)->DumpInfo();
    return SetBool(result, true);
}

int TableMoveBegin(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("TableMoveBegin");
    CUICtrlTable* table = args.Table(0);
    const int32_t direction = args.Int(1);
    if (!args.Ok() || !table)
        return SetBool(result, false);
    table->Scroll(direction != 0);
    return SetBool(result, true);
}

int SaveToSlot(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("SaveToSlot");
    CUICtrlTable* table = args.Table(0);
    const int32_t row = args.Int(1);
    if (!args.Ok() || !table)
        return SetBool(result, false);
    CUIMgr* mgr = args.Mgr();
    mgr->SaveToProfileSlot(table->GetRowIndex(row));
    mgr->FillSaveTable(table, mgr->GetCore() ? mgr->GetCore()->GetCurrentGame() : nullptr, 1);
    table->RefreshRows();
    return SetBool(result, true);
}

int IsSaveSlotEmpty(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("IsSaveSlotEmpty");
    CUICtrlTable* table = args.Table(0);
    const int32_t row = args.Int(1);
    return SetBool(result, args.Ok() && table && args.Mgr()->IsProfileSlotEmpty(table->GetRowIndex(row)));
}

int LoadFromSlot(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("LoadFromSlot");
    CUICtrlTable* table = args.Table(0);
    const int32_t row = args.Int(1);
    return SetBool(result, args.Ok() && table && args.Mgr()->LoadFromProfileSlot(table->GetRowIndex(row)));
}

int InitSavesFromProfile(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("InitSavesFromProfile");
    CUICtrlTable* table = args.Table(0);
    const bool with_empty = args.Bool(1);
    if (!args.Ok() || !table)
        return SetBool(result, false);
    CUIMgr* mgr = args.Mgr();
    mgr->FillSaveTable(table, mgr->GetCore() ? mgr->GetCore()->GetCurrentGame() : nullptr, with_empty);
    return SetBool(result, true);
}

int EnableCtrl(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("EnableCtrl");
    CUICtrlBase* control = args.Control(0);
    const bool enabled = args.Bool(1);
    if (args.Ok() && control)
        control->SetEnabled(enabled);
    return SetBool(result, args.Ok());
}

int SetBackgroundImage(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("SetBackgroundImage");
    CUICtrlBase* control = args.Control(0);
    const char* image = args.Str(1);
    const bool load_flag = args.Has(2) ? args.Bool(2) : false;
    if (!args.Ok() || !control)
        return SetBool(result, false);
    control->SetBackgroundImage(image, 0, load_flag);
    return SetBool(result, true);
}

int GetSaveImageId(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("GetSaveImageId");
    const int32_t index = args.Int(0);
    const char* image = nullptr;
    CUIMgr* mgr = args.Mgr();
    auto* play = QueryCoreIface<CGamePlayIface>(mgr->GetCore() ? mgr->GetCore()->GetCurrentGame() : nullptr);
    if (args.Ok() && play && play->GetPlayerProfile())
        image = play->GetPlayerProfile()->GetSaveImage(index);
    *result = CScriptValue::String(image ? image : "");
    return 1;
}

int InsertLineIntoTable(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("InsertLineIntoTable");
    CUICtrlTable* table = args.Table(0);
    const char* key1 = args.Str(1);
    const char* key2 = args.Has(2) ? args.Str(2) : nullptr;
    if (!args.Ok() || !table)
        return SetBool(result, false);
    CUIMgr* mgr = args.Mgr();
    std::u16string text = mgr->Localize(key1);
    if (key2)
        text += u" " + std::u16string(mgr->Localize(key2));
    table->SetRowText(-1, text.c_str());
    return SetBool(result, true);
}

int UpdateTableItems(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("UpdateTableItems");
    CUICtrlTable* table = args.Table(0);
    if (!table)
        return SetBool(result, false);
    table->RefreshRows();
    return SetBool(result, true);
}

int ClearTableItems(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("ClearTableItems");
    CUICtrlTable* table = args.Table(0);
    if (!table)
        return SetBool(result, false);
    table->ClearRows();
    return SetBool(result, true);
}

int GetSlotIdxFromBegin(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("GetSlotIdxFromBegin");
    CUICtrlTable* table = args.Table(0);
    const int32_t row = args.Int(1);
    *result = CScriptValue::Int(args.Ok() && table ? table->GetRowIndex(row) : 0);
    return 1;
}

int ModeGrabActionCode(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    static_cast<CUIMgr*>(object)->SetInputMode(CUIMgr::MODE_GRAB_ACTION_CODE);
    return SetBool(result, true);
}

int ModeCommon(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    static_cast<CUIMgr*>(object)->SetInputMode(CUIMgr::MODE_COMMON);
    return SetBool(result, true);
}

int ModeIgnoreInputs(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    static_cast<CUIMgr*>(object)->SetInputMode(CUIMgr::MODE_IGNORE_INPUTS);
    return SetBool(result, true);
}

int PushSlotColor(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("PushSlotColor");
    CUICtrlTable* table = args.Table(0);
    const int32_t index = args.Int(1);
    const uint32_t colour = uint32_t(args.Int(2));
    if (!args.Ok() || !table)
        return SetBool(result, false);
    if (CUICtrlBase* control = table->GetItemControl(index))
        control->SetColorOverride(colour + 0xFF000000u);
    return SetBool(result, true);
}

int PopSlotColor(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("PopSlotColor");
    CUICtrlTable* table = args.Table(0);
    const int32_t index = args.Int(1);
    if (!args.Ok() || !table)
        return SetBool(result, false);
    if (CUICtrlBase* control = table->GetItemControl(index))
        control->ClearColorOverride();
    return SetBool(result, true);
}

CUICtrlSlider* AsSlider(CUICtrlBase* control)
{
    return control && control->GetKind() == CUICtrlBase::KIND_SLIDER ? static_cast<CUICtrlSlider*>(control)
                                                                       : nullptr;
}

int SetSliderValue(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("SetSliderValue");
    CUICtrlSlider* slider = AsSlider(args.Control(0));
    const float value = args.Float(1);
    if (!args.Ok() || !slider)
        return SetBool(result, false);
    slider->SetValue(value);
    return SetBool(result, true);
}

int GetSliderValue(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("GetSliderValue");
    CUICtrlSlider* slider = AsSlider(args.Control(0));
    *result = CScriptValue::Float(args.Ok() && slider ? slider->GetPosition() : 0.0f);
    return 1;
}

int SetCaption(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("SetCaption");
    CUICtrlBase* control = args.Control(0);
    const char* key = args.Str(1);
    if (!args.Ok())
        return SetBool(result, false);
    if (control && control->GetKind() == CUICtrlBase::KIND_LABEL)
        static_cast<CUICtrlTextLabel*>(control)->SetCaption(key, 1);
    else if (control && control->GetKind() == CUICtrlBase::KIND_PARAGRAPH)
        static_cast<CUICtrlParagraph*>(control)->SetText(key);
    return SetBool(result, true);
}

int SetBehaviour(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("SetBehaviour");
    const char* name = args.Str(0);
    const char* target = args.Str(1);
    args.Float(2);
    args.Float(3);
    const int32_t kind = args.Int(4);
    if (kind == 2 || kind == 3) {
        args.Float(5);
        args.Float(6);
        if (kind == 3)
            args.Int(7);
    } else if (kind == 7) {
        args.Int(5);
    }
    if (!args.Ok())
        return SetBool(result, false);
    if (!args.Mgr()->GetControl(name))
        args.Mgr()->Error("UI script error: SetBehaviour - '%s'", target);
    return SetBool(result, true);
}

int SetVisibility(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    UI_ARGS("SetVisibility");
    CUICtrlBase* control = args.Control(0);
    const bool visible = args.Bool(1);
    if (args.Ok() && control)
        control->SetVisible(visible, args.Mgr()->GetGameTime());
    return SetBool(result, args.Ok());
}

}  // namespace

void CUIMgr::RegisterScriptFunctions()
{
    struct t_func {
        const char* name;
        ScriptExportHandler handler;
        int32_t result;
    };
    static const t_func kFuncs[] = {
        {"LoadUserFont", ::LoadUserFont, SV_BOOL},
        {"ShowDlg", ::ShowDlg, SV_BOOL},
        {"SetFocus", ::SetFocus, SV_BOOL},
        {"HideDlg", ::HideDlg, SV_BOOL},
        {"HideAllDlgs", ::HideAllDlgs, SV_BOOL},
        {"SetActiveLoadingScreen", ::SetActiveLoadingScreen, SV_BOOL},
        {"UseStoryLoadingScreen", ::UseStoryLoadingScreen, SV_BOOL},
        {"DumpGUIInfo", ::DumpGUIInfo, SV_BOOL},
        {"TableMoveBegin", ::TableMoveBegin, SV_BOOL},
        {"SaveToSlot", ::SaveToSlot, SV_BOOL},
        {"IsSaveSlotEmpty", ::IsSaveSlotEmpty, SV_BOOL},
        {"LoadFromSlot", ::LoadFromSlot, SV_BOOL},
        {"InitSavesFromProfile", ::InitSavesFromProfile, SV_BOOL},
        {"EnableCtrl", ::EnableCtrl, SV_BOOL},
        {"SetBackgroundImage", ::SetBackgroundImage, SV_BOOL},
        {"GetSaveImageId", ::GetSaveImageId, SV_STRING},
        {"InsertLineIntoTable", ::InsertLineIntoTable, SV_BOOL},
        {"UpdateTableItems", ::UpdateTableItems, SV_BOOL},
        {"ClearTableItems", ::ClearTableItems, SV_BOOL},
        {"GetSlotIdxFromBegin", ::GetSlotIdxFromBegin, SV_INT},
        {"ModeGrabActionCode", ::ModeGrabActionCode, SV_BOOL},
        {"ModeCommon", ::ModeCommon, SV_BOOL},
        {"ModeIgnoreInputs", ::ModeIgnoreInputs, SV_BOOL},
        {"PushSlotColor", ::PushSlotColor, SV_BOOL},
        {"PopSlotColor", ::PopSlotColor, SV_BOOL},
        {"SetSliderValue", ::SetSliderValue, SV_BOOL},
        {"GetSliderValue", ::GetSliderValue, SV_FLOAT},
        {"SetCaption", ::SetCaption, SV_BOOL},
        {"SetBehaviour", ::SetBehaviour, SV_BOOL},
        {"SetVisibility", ::SetVisibility, SV_BOOL},
    };
    for (const t_func& func : kFuncs)
        RegisterExportFunc(func.name, func.handler, func.result, SV_PARAMS_VARIADIC);
}

#undef UI_ARGS
