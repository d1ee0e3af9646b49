// Turning a script's call arguments (value items) into the script values that
// exported native functions receive.
#pragma once

#include "foundation/ntuple/ntuple.h"
#include "script/object/script_value.h"

// Most parameters an exported function may declare for calls from scripts.
constexpr int32_t kMaxExportParams = 32;

// Converts one argument → 1, or 0 for a combination the declaration refuses. With
// variadic set the item's tag alone decides (a custom value is cloned); otherwise the
// declared kind: an int also passes as float or handle, a float as a truncated int, and a
// custom value moves into the script value whatever was declared.
int ArgToScriptValue(CNTuple::t_item& arg, int32_t declared, int variadic, CScriptValue& out);
