// Which key property value a track's UI widget text asks for. The text is
// split at "."; its first part is the widget kind (letter case ignored):
//   "ui_spin_float"  Float, -1e9 .. 1e9           "ui_spin_int"  Int, -2147483647 .. 2147483647
//   "ui_color"       Color                        "ui_editbox"   String
//   "ui_checkbox"    Bool
//   "ui_editbox_picker.<arg>"  StringPicker, the picker argument <arg> (the rest joined by ".")
//   "ui_str_combo.<set>"       CustomStrSet, the set name <set>, an empty data text
//   "ui_enum"   Enum from the controller's entity definition: the property whose property_id is the
//               track's name gives "property_enum_items" (the count), "property_enum_<i>" (value:
//               the item's name, comment: its value in C notation; an entry that is missing or not
//               wholly numeric is skipped) and "property_default" (wholly numeric, required)
//   "ui_strset" StrSet from the track's property: "property_strset_items" (required),
//               "property_default" (else ""), "property_strset_<i>" (missing entries skipped)
// Anything else (also the two kinds with an argument but without one, and an empty text) makes
// nothing.
#pragma once

#include "cinematics/cinematics_imports.h"

class CAnimatableBase;
class CAnimatableParam;

// The description for the track's widget text → true; false when the text asks for nothing.
bool MakeKeyPropertyDesc(const char* widget, CAnimatableBase* controller, CAnimatableParam* param,
                         t_key_property_desc* desc);
