// The handlers of the game object's script functions that read or change
// other scene objects by id (their places, reference targets, navigation
// nodes, entity classes), registered by CGameObject with the others.
#pragma once

#include "script/object/script_object.h"

int ExportSetTMById(CScriptObject* object, t_script_params* params, CScriptValue* result);
int ExportGetTaggedRefTargetId(CScriptObject* object, t_script_params* params, CScriptValue* result);
int ExportLockNavigationNode(CScriptObject* object, t_script_params* params, CScriptValue* result);
int ExportGetPosById(CScriptObject* object, t_script_params* params, CScriptValue* result);
int ExportGetDirById(CScriptObject* object, t_script_params* params, CScriptValue* result);
int ExportGetObjectRefTargetId(CScriptObject* object, t_script_params* params, CScriptValue* result);
int ExportGetObjectTaggedRefTargetId(CScriptObject* object, t_script_params* params, CScriptValue* result);
int ExportGetObjectNumRefTargets(CScriptObject* object, t_script_params* params, CScriptValue* result);
int ExportTestVirtualGameClass(CScriptObject* object, t_script_params* params, CScriptValue* result);
// The name of reference target i of the scene object, or null after the Log line
// "<function>(): no reference target" or "<function>(): out of range".
class CGameObject;
class CSceneObject;
const char* GameObjectRefTargetName(CGameObject* self, CSceneObject* scene_object, int32_t i, const char* function);
