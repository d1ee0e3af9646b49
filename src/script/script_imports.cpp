#include "script/script_imports.h"

int IScriptCore::ReadCVarValue(const CNTuple&, CNTuple::t_item&) { return 0; }
int IScriptCore::WriteCVarValue(const CNTuple&, CNTuple::t_item&, CBaseObject*) { return 0; }
int IScriptCore::CVarCall(const CNTuple&, CNTuple&, CNTuple::t_item&) { return 0; }
