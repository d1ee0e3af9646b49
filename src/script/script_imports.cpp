/*
 * Fallback answers for a core that does not override these methods: reads, writes and calls answer
 * 0, and object lookups give null. GetFileTime alone does real work, through GetFileWriteTime. Out
 * items stay untouched on a 0.
 */
#include "script/script_imports.h"

#include "foundation/os/dir.h"

int IScriptCore::ReadCVarValue(const CNTuple&, CNTuple::t_item&) { return 0; }
int IScriptCore::WriteCVarValue(const CNTuple&, CNTuple::t_item&, CBaseObject*) { return 0; }
int IScriptCore::CVarCall(const CNTuple&, CNTuple&, CNTuple::t_item&) { return 0; }
int32_t IScriptCore::GetScriptVarInt(const char*) { return 0; }
int IScriptCore::GetFileTime(const char* path, int64_t* time) { return GetFileWriteTime(path, time); }
IScriptScene* IScriptCore::GetCurrentScene() { return nullptr; }
CScriptObject* IScriptCore::GetCoreScriptObject() { return nullptr; }
const char* IScriptCore::GetRootFolder() { return ""; }
IScriptCVarTable* IScriptCore::GetCVarTable(const char*) { return nullptr; }
