// CCustomAIGroup: member validation, telling NPCs their group, the three
// script functions, and the factory.
#include "gameplay/placed/custom_ai_group.h"

#include "core/core_imports.h"
#include "core/entity/entity.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "game/base/game_base.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "npc/agent/custom_agent.h"
#include "scene/object/group_obj.h"

#include <memory>
#include <strings.h>

// Runs a group of placed NPCs on behalf of scripts and of the NPCs themselves. Almost every
// operation starts from the member list, which is collected afresh from the scene's group helper,
// so joins and removals show up on the next call without any cached state. The three script
// functions check their object and parameters, then pass the work to the methods of the same name.
// Attach and a later join share one step that hands an NPC the group's scene object.
CRTTI CCustomAIGroup::ms_rtti("CCustomAIGroup", sizeof(CCustomAIGroup), &CAIGroup::ms_rtti);

namespace {

// Nothing reads this constant; its initialiser queues the registration during static
// initialisation, and the lambda registers the class once it is called with a game. The name must
// stay equal to the one GetClassId returns.
[[maybe_unused]] const int g_ai_group_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CCustomAIGroup>(game, "custom_ai_group"); });

constexpr const char* kBadParam = "Error: Script function \"%s\" - bad param %d type";

// Null covers three cases alike: no member, a member with no game object bound, and a bound object
// that is not an NPC.
CCustomAgent* AgentOf(CSceneObject* member)
{
    return member ? dynamic_cast<CCustomAgent*>(member->GetBoundGameObject()) : nullptr;
}

int ExportCheckNumOfDeathMembers(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    auto* group = dynamic_cast<CCustomAIGroup*>(object);
    *result = CScriptValue::Bool(group ? group->CheckNumOfDeathMembers() : 0);
    return 1;
}

int ExportAddObject(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    auto* group = dynamic_cast<CCustomAIGroup*>(object);
    if (group && ScriptParamIs(object, params, 0, SV_STRING, "AddObject"))
        *result = CScriptValue::Bool(group->AddObject(params->values[0].value.s));
    return 1;
}

int ExportProcessUnhandledEvent(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    auto* group = dynamic_cast<CCustomAIGroup*>(object);
    for (int32_t i = 0; i < 3; ++i)
        if (!ScriptParamIs(object, params, i, SV_STRING, "ProcessUnhandledEvent"))
            return 1;
    // The first three parameters are event, command and function, and the rest go through
    // untouched: with five parameters, values + 3 points at the fourth and the count passed on is
    // 2.
    if (group)
        *result = CScriptValue::Bool(group->ProcessUnhandledEvent(params->values[0].value.s, params->values[1].value.s,
                                                                  params->values[2].value.s, params->values + 3,
                                                                  params->count - 3));
    return 1;
}

}  // namespace

CCustomAIGroup::CCustomAIGroup(CGameBase* game, CSceneObject* scene_object) : CAIGroup(game, scene_object)
{
    m_on_all_dead.Bind("C_OnAllMembersDead", this);
    RegisterExportFunc("CheckNumOfDeathMembers", ExportCheckNumOfDeathMembers, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("AddObject", ExportAddObject, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("ProcessUnhandledEvent", ExportProcessUnhandledEvent, SV_BOOL, SV_PARAMS_VARIADIC);
}

void* CCustomAIGroup::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CCustomAIGroupIface>(this, crc, code))
        return iface;
    return CAIGroup::QueryInterface(crc, code);
}

CGroupObj* CCustomAIGroup::Group() const { return dynamic_cast<CGroupObj*>(GetSceneObj()); }

std::vector<CSceneObject*> CCustomAIGroup::LiveMembers() const
{
    std::vector<CSceneObject*> members;
    if (CGroupObj* group = Group())
        group->CollectMembers(&members);
    return members;
}

const char* CCustomAIGroup::GetMemberName(int32_t i)
{
    // The list is rebuilt on every call, so an index taken from GetMemberCount holds only while
    // the membership stays the same. The name belongs to the scene object and outlives this local
    // list.
    const std::vector<CSceneObject*> members = LiveMembers();
    return i >= 0 && i < int32_t(members.size()) ? members[size_t(i)]->GetName() : nullptr;
}

bool CCustomAIGroup::Validate(CBaseObject* log)
{
    bool ok = true;
    // A null log makes the check silent, but the result still turns false.
    auto report = [&](const char* format, const char* a, const char* b) {
        if (log)
            log->Error(format, a, b);
        ok = false;
    };
    const char* name = GetName();
    CCustomAgent* first = nullptr;
    CCustomAIScene* ai_scene = GameAIScene(this);
    for (CSceneObject* member : LiveMembers()) {
        const char* member_name = member->GetName() ? member->GetName() : "";
        CCustomAgent* agent = AgentOf(member);
        if (!agent) {
            report("Error: Enemy Group '%s' contains object '%s' which is not agent", name, member_name);
        } else if (!first) {
            // The first NPC found becomes the reference, and later ones are compared with it
            // alone, not with each other: for A, B and C the pairs are A-B and A-C.
            first = agent;
        } else {
            t_ai_relationship relation;
            if (ai_scene && ai_scene->GetRelationship(first, agent, &relation) && relation.kind == 1)
                report("Error: Enemy Group '%s' contains agent '%s' which is in OPPONENT relationship with another "
                       "member(s) of group",
                       name, member_name);
        }
        std::string group_id;
        CEntity* entity = member->GetEntity();
        // A member without an entity or without the property passes; only a differing id is
        // reported.
        if (entity && entity->GetPropertyString("Group id", &group_id) && group_id != name)
            report("Error: Agent '%s' has no reference to group '%s' - but he is in this group ...", member_name, name);
    }
    return ok;
}

void CCustomAIGroup::TellGroup(CSceneObject* member)
{
    if (CCustomAgent* agent = AgentOf(member))
        agent->SetEnemyGroup(GetSceneObj());
}

int CCustomAIGroup::BeginGameObject(CGameBase* game)
{
    if (!CAIGroup::BeginGameObject(game))
        return 0;
    for (CSceneObject* member : LiveMembers())
        TellGroup(member);
    return 1;
}

// The script is called again on every check made while all members are dead, as nothing here
// remembers an earlier call. The result is true whether or not the script was called.
bool CCustomAIGroup::CheckNumOfDeathMembers()
{
    const std::vector<CSceneObject*> members = LiveMembers();
    size_t dead = 0;
    for (CSceneObject* member : members) {
        auto* object = dynamic_cast<CGameObject*>(member->GetBoundGameObject());
        CCustomObjectIface* part = object ? object->GetCustomObject() : nullptr;
        if (part && part->GetHealth() <= kDeadHealth)
            ++dead;
    }
    // A member without a custom part adds to the size but never to the dead, so it holds the call
    // back. The test for zero keeps an empty group, where 0 equals 0, from counting as wiped out.
    if (dead != 0 && dead == members.size()) {
        m_on_all_dead.Resolve();
        if (m_on_all_dead.GetBlock())
            m_on_all_dead.pcall(1, {});
    }
    return true;
}

bool CCustomAIGroup::AddObject(const char* name)
{
    CSceneObject* object = name && *name ? FindSceneObject(name) : nullptr;
    CGroupObj* group = Group();
    if (!object || !group)
        return false;
    // Any scene object may join; TellGroup then does nothing for one that is not an NPC.
    group->AddMember(object);
    TellGroup(object);
    return true;
}

bool CCustomAIGroup::ProcessUnhandledEvent(const char* event, const char* command, const char* function,
                                           const CScriptValue* values, int32_t count)
{
    CSceneObject* self = GetSceneObj();
    CEntity* entity = self ? self->GetEntity() : nullptr;
    if (!entity)
        return true;
    entity->FindEvent(event);
    count = count > 0 ? count : 0;
    // Inactive NPCs are passed over, except for this function, which has to reach them because
    // they are the ones it wakes. Members that are not NPCs get the command whatever their state.
    const bool any_case = strcasecmp(function, "Do_Activate") == 0;
    CGameBase* game = GetGameBase();
    for (CSceneObject* member : LiveMembers()) {
        auto* object = dynamic_cast<CGameObject*>(member->GetBoundGameObject());
        CCustomObjectIface* part = object ? object->GetCustomObject() : nullptr;
        if (AgentOf(member) && part && !part->IsActivated() && !any_case)
            continue;
        // A further value of another kind would break the tuple's conversion: refuse it first.
        for (int32_t i = 0; i < count; ++i) {
            // The values are the same for every member, so a bad one stops the work at the first
            // member that qualifies, before any call has gone out. The index logged counts from
            // the first further value, not from the script's first parameter.
            if (values[i].type < SV_STRING || values[i].type > SV_HANDLE) {
                Error(kBadParam, function, i);
                return false;
            }
        }
        CNTuple::t_item command_items[2];
        CNTuple command_tuple(command_items, 2);
        command_tuple.SetString(0, command);
        command_tuple.SetString(1, function);
        // The extra item keeps the array from being empty when there are no further values. The
        // array is declared before the tuple that uses it, so it is released after it.
        std::unique_ptr<CNTuple::t_item[]> value_items(new CNTuple::t_item[size_t(count) + 1]);
        CNTuple params(value_items.get(), count);
        params.FromScriptValues(values, count);
        CNTuple::t_item result_item[1];
        CNTuple result(result_item, 1);
        if (game)
            game->ColoredPrintf(kCallColour, "%.3f: AI_Group '%s' -> Call '%s':'%s:(%s)'", GetCurrentTime(),
                                entity->GetName() ? entity->GetName() : "", member->GetName() ? member->GetName() : "",
                                event, function);
        member->CVarCall(command_tuple, params, result);
    }
    return true;
}
