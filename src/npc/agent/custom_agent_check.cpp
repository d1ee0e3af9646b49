// The NPC agent's setup check against its entity's properties.
#include "npc/agent/custom_agent.h"

#include "core/core_imports.h"
#include "core/entity/entity.h"
#include "core/entity/entity_def.h"
#include "scene/object/scene_object.h"

#include <cstring>
#include <string>

namespace {

// The property's text → true when the entity has the string property and it is not empty.
bool NonEmptyProperty(CEntity* entity, const char* name, std::string* text)
{
    return entity->GetPropertyString(name, text) && !text->empty();
}

}  // namespace

bool CCustomAgent::Validate(CBaseObject* log)
{
    bool ok = CAgent::Validate(log);
    CSceneObject* object = GetSceneObj();
    CEntity* entity = object ? object->GetEntity() : nullptr;
    if (!entity)
        return ok;
    auto report = [&](const char* format, const char* a, const char* b) {
        if (log)
            log->Error(format, a, b);
        ok = false;
    };
    std::string group_name;
    if (NonEmptyProperty(entity, "Group id", &group_name)) {
        CSceneObject* group = FindSceneObject(group_name.c_str());
        CBaseObject* group_object = group ? group->GetBoundGameObject() : nullptr;
        CCustomAIGroupIface* members =
            group_object && IsKindOfClass(group_object->GetRTTI(), "CCustomAIGroup")
                ? QueryCoreIface<CCustomAIGroupIface>(group_object)
                : nullptr;
        if (!group) {
            report("Error: Agent '%s' has reference to unexisting group", GetName(), nullptr);
        } else if (!members) {
            report("Error: Agent '%s' has reference to 'group' which is not correct - it has not right entity "
                   "class id",
                   GetName(), nullptr);
        } else {
            bool listed = false;
            for (int32_t i = 0; i < members->GetMemberCount() && !listed; ++i) {
                const char* member = members->GetMemberName(i);
                listed = member && std::strcmp(member, GetName()) == 0;
            }
            if (!listed)
                report("Error: Agent '%s' is not in group '%s'", GetName(), group_name.c_str());
        }
    }
    int32_t active_on_begin = 1;
    if (entity->GetPropertyBool("Activate on begin", &active_on_begin) && !active_on_begin) {
        const CEntityDef::t_event* begin = entity->GetDef() ? entity->GetDef()->FindEvent("OnBegin") : nullptr;
        if (begin && (begin->m_script_handler.GetText() || begin->m_ntuple_handler))
            report("Error: Agent '%s' is NOT active on begin and has OnBegin event catched. It's not correct !!!",
                   GetName(), nullptr);
    }
    return ok;
}
