// EvalExpression: evaluates a small condition or target text of a data file
// at run time without compiling a script. Operators by precedence over a
// value stack, the event's parameters by position ("$input[N]"), dotted
// names read as member paths on the object the expression runs for, and a
// bare word standing for its own text.
#pragma once

#include "foundation/ntuple/ntuple.h"
#include "script/object/script_value.h"

class CScriptObject;

// 1 with the result in *out (a string result is an owned copy, tag 8, whose text is value.s; a
// custom value read through a path, such as a vector global, is an owned clone, tag 9), or 0.
// Messages go to the object's Error output; with report clear only "can not be evaluated" is
// written.
int EvalExpression(CScriptObject* object, const char* text, t_script_params* params, CNTuple::t_item* out,
                   int report);
