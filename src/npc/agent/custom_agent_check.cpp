// The NPC agent's fitness for its scene object and its setup check against
// its entity's properties.
#include "npc/agent/custom_agent.h"

#include "core/core_imports.h"
#include "core/entity/entity.h"
#include "core/entity/entity_def.h"
#include "scene/graph/scene.h"
#include "scene/object/group_obj.h"
#include "scene/object/scene_object.h"
#include "scene/scene_imports.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The kind (helper type) of the outline graphs that name AI sectors.
constexpr int kSectorOutlineKind = 2;

// The property's text → true when the entity has the string property and it is not empty.
bool NonEmptyProperty(CEntity* entity, const char* name, std::string* text)
{
    return entity->GetPropertyString(name, text) && !text->empty();
}

// The object is a sector outline whose name is a sector of the set.
bool IsAISectorObject(CSceneObject* object, IAISectorSubdiv* sectors)
{
    // The null tests come first, so a name that led to no object, or a scene without sector data,
    // simply counts as a bad sector. The kind is tested before the name, so an object of another
    // kind that shares its name with a sector is still refused.
    return object && sectors && object->GetHelperType() == kSectorOutlineKind &&
           sectors->FindSector(object->GetName()) != nullptr;
}

}  // namespace

// A null pointer comes out of the dynamic_cast as null and gives 0. Validate relies on this and
// passes its scene object in untested.
int CCustomAgent::IsCompatible(CBaseObject* scene_object)
{
    auto* object = dynamic_cast<CSceneObject*>(scene_object);
    return object && !object->IsStatic() && object->IsAnimatedModel() ? 1 : 0;
}

bool CCustomAgent::Validate(CBaseObject* log)
{
    CSceneObject* object = GetSceneObj();
    // Past this block the object is known to be non-null, because IsCompatible gives 0 for null.
    // The code below uses it without another test.
    if (!IsCompatible(object)) {
        if (log)
            log->Error("!!! Fatal Error: '%s' is not compatible with CUSTOM AGENT game class",
                       object && object->GetName() ? object->GetName() : "");
        return false;
    }
    bool ok = true;
    // Notes a failure and carries on, so one run can list several problems. Both texts are always
    // passed on; a format with a single %s ignores the second. Without a log the result still
    // becomes false.
    auto report = [&](const char* format, const char* a, const char* b) {
        if (log)
            log->Error(format, a, b);
        ok = false;
    };
    CEntity* entity = object->GetEntity();
    std::string group_name;
    if (entity && NonEmptyProperty(entity, "Group id", &group_name)) {
        CSceneObject* group = FindSceneObject(group_name.c_str());
        // Three cases are told apart here: no object of that name (group is null), an object whose
        // bound game object is absent or of the wrong class (members is null), and a real group.
        // The class is tested by name before the interface is asked for.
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
            // Stops at the first match. Null member names are skipped, and the comparison is
            // case-sensitive.
            for (int32_t i = 0; i < members->GetMemberCount() && !listed; ++i) {
                const char* member = members->GetMemberName(i);
                listed = member && std::strcmp(member, GetName()) == 0;
            }
            if (!listed)
                report("Error: Agent '%s' is not in group '%s'", GetName(), group_name.c_str());
        }
    }
    std::string sector_name;
    if (entity && NonEmptyProperty(entity, "Sector (group of sectors) id", &sector_name)) {
        CSceneObject* named = FindSceneObject(sector_name.c_str());
        IAISectorSubdiv* sectors = object->GetScene() ? object->GetScene()->GetAISectors() : nullptr;
        // The property may name one sector or a group of them. A null object fails this cast and
        // drops to the single-sector test below, which rejects it, so an unknown name is reported
        // there.
        if (auto* group = dynamic_cast<CGroupObj*>(named)) {
            std::vector<CSceneObject*> members;
            group->CollectMembers(&members);
            for (CSceneObject* member : members) {
                if (!IsAISectorObject(member, sectors))
                    report("Error: Agent '%s' has reference to group, which doesn't contain sectors - '%s' is not "
                           "right sector",
                           GetName(), member->GetName() ? member->GetName() : "");
            }
        } else if (!IsAISectorObject(named, sectors)) {
            report("Error: Agent '%s' has reference to bad 'sector' '%s' - it is not right sector", GetName(),
                   sector_name.c_str());
        }
    }
    // Stays 1 when the entity lacks the property, so such an agent counts as active and the
    // OnBegin test is skipped.
    int32_t active_on_begin = 1;
    if (entity && entity->GetPropertyBool("Activate on begin", &active_on_begin) && !active_on_begin) {
        const CEntityDef::t_event* begin = entity->GetDef() ? entity->GetDef()->FindEvent("OnBegin") : nullptr;
        // A handler may be attached in either of two forms, and one is enough to raise the error.
        if (begin && (begin->m_script_handler.GetText() || begin->m_ntuple_handler))
            report("Error: Agent '%s' is NOT active on begin and has OnBegin event catched. It's not correct !!!",
                   GetName(), nullptr);
    }
    // Called on its own line, ahead of the &&, so that the base class logs its problems even when
    // the checks above have already failed.
    const bool agent_ok = CAgent::Validate(log);
    return agent_ok && ok;
}
