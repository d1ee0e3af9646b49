// CContactTrigger: its command sequences and its factory.
#include "gameobjects/utility/trigger_contact.h"

#include "core/entity/entity.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"

namespace {

// Starts a named command sequence on the trigger's entity at a script's request: the parameter is
// checked, the entity makes the list, and SetCmdList attaches it at index 0.
[[maybe_unused]] const int g_trigger_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CContactTrigger>(game, "game_contact_trigger"); });

int ExecuteCmdSequenceScriptFunc(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // Set first, so a parameter of the wrong kind answers 0; the variadic registration leaves the
    // kind check to this function.
    result->value.i = 0;
    if (ScriptParamIs(object, params, 0, SV_STRING, "ExecuteCmdSequence"))
        result->value.i = static_cast<CContactTrigger*>(object)->ExecuteCmdSequence(params->values[0].value.s);
    return 1;
}

}  // namespace

CContactTrigger::CContactTrigger(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object)
{
    RegisterExportFunc("ExecuteCmdSequence", ExecuteCmdSequenceScriptFunc, SV_BOOL, SV_PARAMS_VARIADIC);
}

int CContactTrigger::ExecuteCmdSequence(const char* name)
{
    CEntity* entity = GetSceneObj() ? GetSceneObj()->GetEntity() : nullptr;
    if (!entity)
        return 1;
    // A null name skips the lookup and takes the failure path, printed as ''; at time 12.5 the
    // line starts with '12.500'.
    CCmdList* list = name ? entity->CreateCmdList(name) : nullptr;
    if (!list) {
        Print(0xffffff, "'%.3f' - Trigger '%s' cannot execute cmd sequence '%s'", double(GetCurrentTime()), GetName(),
              name ? name : "");
        return 0;
    }
    SetCmdList(list, 0);
    return 1;
}
