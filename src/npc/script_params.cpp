/*
 * Reads one script parameter by index into out and returns true; on failure it returns false and
 * leaves out untouched.
 */
#include "npc/script_params.h"

#include "script/object/script_object.h"

namespace npc_params {

bool FloatParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                float* out)
{
    // The count is tested before indexing. An int 3 arrives as 3.0; everything else goes on to
    // ScriptParamIs.
    if (index < params->count && params->values[index].type == SV_INT) {
        *out = float(params->values[index].value.i);
        return true;
    }
    if (!ScriptParamIs(object, params, index, SV_FLOAT, function))
        return false;
    *out = params->values[index].value.f;
    return true;
}

bool TextParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
               const char** out)
{
    if (!ScriptParamIs(object, params, index, SV_STRING, function))
        return false;
    *out = params->values[index].value.s;
    return true;
}

}  // namespace npc_params
