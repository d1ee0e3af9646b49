// Pick dialogs: the companions of string enumerators that let the user
// choose one string. CStrPickDlg is the interface a string-picker property
// value's factory name ("ui_picker_pickstr") makes; CEdAnimationSeq is an
// editor class this engine registers and never creates.
#pragma once

#include "foundation/object/base_object.h"

#include <string>

class CPickDlgBase : public CBaseObject {
    CV_DECLARE_RTTI()
};

class CStrPickDlg : public CPickDlgBase {
    CV_DECLARE_RTTI()

public:
    // Lets the user choose a string of the enumerator the source text ("factory.filter") names →
    // out, which then holds the choice, or the current value when there is no choice or no such
    // enumerator.
    virtual const char* Pick(std::string& out, const char* current, const char* spec) = 0;
};

class CEdAnimationSeq : public CBaseObject {
    CV_DECLARE_RTTI()
};

// The factory of the string pick dialog.
inline constexpr const char* kStrPickerFactory = "ui_picker_pickstr";
