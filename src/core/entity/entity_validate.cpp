// Checks of an entity's wiring: every output target against the definition
// of the entity it reaches, and every command list against the owner's game
// object. Messages go to the log object the caller gives.
#include "core/entity/entity.h"

#include "core/entity/entity_world.h"
#include "script/expr/value_texts.h"

#include <algorithm>
#include <cstring>
#include <memory>

// Problems are gathered rather than ending the walk, so one call reports on all outputs and
// command lists. The call can also change the entity, since CheckInputEvent may rewrite a target's
// event name.
int CEntity::Validate(CBaseObject* log)
{
    int valid = 1;
    CSceneIface* scene = CurrentSceneIface();
    for (auto& [name, output] : m_outputs) {
        const char* event = output->m_name.GetTextOrEmpty();
        for (auto& target : output->m_targets) {
            if (target->m_flags & TARGET_DISABLED) {
                log->Log("Warning: Entity \"%s\" : output \"%s\" is not enabled", GetName(), event);
                valid = 0;
                continue;
            }
            // Without a current scene no name can be resolved, so an enabled target is passed over
            // and leaves the result as it was.
            if (!scene)
                continue;
            if (target->m_target.IsEmpty()) {
                log->Error("Warning: Entity \"%s\" : output \"%s\": without target entity", GetName(), event);
                continue;
            }
            const char* target_name = target->m_target.GetText();
            // The exact, case-sensitive name "scene" is reserved for the scene object and is
            // tested before the lookup by name.
            CBaseObject* object = std::strcmp(target_name, "scene") == 0 ? scene->GetSceneObject()
                                                                         : scene->FindObjectByName(target_name);
            if (CEntity* entity = EntityOfObject(object)) {
                // The bitwise and keeps an earlier failure, and the call still runs for each later
                // target so that its messages reach the log.
                valid &= entity->CheckInputEvent(log, this, target.get(), 0);
                continue;
            }
            if (!object)
                log->Error("Entity \"%s\" : output \"%s\": unknown target \"%s\"", GetName(), event, target_name);
            log->Error("Entity \"%s\" : output \"%s\": target \"%s\" is not entity", GetName(), event, target_name);
            valid = 0;
        }
    }
    auto* game_object = QueryCoreIface<CGameObjectIface>(m_owner ? m_owner->GetBoundGameObject() : nullptr);
    for (auto& [name, list] : m_cmd_lists) {
        // The list is created only for this check and freed at the end of the pass; a name that
        // yields no list leaves the result unchanged.
        std::unique_ptr<CCmdList> made(CreateCmdList(list->m_name.GetText()));
        if (made && game_object && QueryCoreIface<CSceneObjectIface>(m_owner))
            valid &= game_object->CheckCmdList(made.get(), log);
    }
    return valid;
}

// Failures in the name, the definition or the parsing return at once because the later steps
// depend on them; a wrong count or parameter only clears the result, so the remaining values are
// still checked.
int CEntity::CheckInputEvent(CBaseObject* log, CEntity* source, t_output_target* target, int32_t first)
{
    const char* event = target->m_event.GetTextOrEmpty();
    const char* source_name = source ? source->GetName() : "";
    if (!*event) {
        log->Error("Entity \"%s\" : unrecognized input event '%s' from entity \"%s\"", GetName(), event, source_name);
        return 0;
    }
    // The order matters: m_def is tested before use, and only an event it has is asked whether it
    // is uncallable.
    if (!m_def || !m_def->HasEvent(event) || m_def->IsEventUncallable(event)) {
        log->Error("Entity \"%s\" : uncallable input event '%s' from entity \"%s\"", GetName(), event, source_name);
        return 0;
    }
    // Checked under the declaration's name; the wiring then follows a renamed event.
    const CSharedStr declared = target->m_event;
    m_def->MigrateEventName(target->m_event);
    CScriptValue values[kMaxParams];
    char buffer[512];
    int32_t count = 0;
    if (!ParseScriptValues(target->m_params.GetTextOrEmpty(), values, kMaxParams, buffer, sizeof(buffer), &count)) {
        log->Error("Entity \"%s\" : bad params in input event \"%s\" from entity \"%s\"", GetName(),
                   declared.GetText(), source_name);
        return 0;
    }
    int valid = 1;
    const int32_t expected = m_def->GetNumParams(declared.GetText());
    // A negative expected count turns this test off. With 3 values, first 1 and 2 expected, 3 - 1
    // matches.
    if (expected >= 0 && count - first != expected) {
        log->Error("Entity \"%s\" : bad num of params in input event \"%s\" from entity \"%s\" - there must be '%d' "
                   "params",
                   GetName(), declared.GetText(), source_name, expected);
        valid = 0;
    }
    // Value i is checked as parameter i - first. With first 1, values 1 and 2 become parameters 0
    // and 1; with first -1, the loop still starts at value 0, which is checked as parameter 1.
    for (int32_t i = std::max(first, 0); i < count; ++i)
        valid &= m_def->CheckParam(log, declared.GetText(), i - first, values[i], this, source);
    return valid;
}
