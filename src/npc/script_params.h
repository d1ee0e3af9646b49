// The NPC library's checks of script-function parameters: a wrong or missing
// value is the shared bad-parameter report (ScriptParamIs) and false.
#pragma once

#include "script/object/script_value.h"

#include <cstdint>

class CScriptObject;

namespace npc_params {

// A float, or an int converted → true with it.
bool FloatParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                float* out);
// A string → true with it (the text may be null).
bool TextParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
               const char** out);

}  // namespace npc_params
