// The NPC's 28 script functions, the impact on a bone, the fight model, the
// spectator's hearing and the entity's handler entries for events the agent
// does not handle itself. A wrong parameter is the shared bad-parameter
// report and the function's default result (false, 0 or a null handle).
#include "npc/agent/custom_agent.h"

#include "anim/bone_access.h"
#include "core/core_imports.h"
#include "core/entity/entity.h"
#include "foundation/ntuple/ntuple.h"
#include "npc/ai/ai_fsm.h"
#include "scene/object/scene_object.h"
#include "script/object/script_object.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <strings.h>

namespace {

// An entry with this flag that applies to the agent takes the event over, and the standard
// handling is skipped.
constexpr uint32_t kEntryBlocksStdHandler = CEntity::TARGET_GAME_OBJECT;
// The event name and the two parts of the call path; the script's own arguments begin at index 3.
constexpr int32_t kUnhandledFixedParams = 3;

// Null for an object that is no CCustomAgent. The functions below use the result untested, which
// holds because CCustomAgent registers them for itself.
CCustomAgent* NpcOf(CScriptObject* object) { return dynamic_cast<CCustomAgent*>(object); }

// An int, or a float truncated.
bool NpcIntParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                 int32_t* out)
{
    float number = 0.0f;
    // The count is tested before the value is touched. An int is taken directly, since a detour
    // through float would lose digits above 2^24.
    if (index < params->count && params->values[index].type == SV_INT) {
        *out = params->values[index].value.i;
        return true;
    }
    if (!ScriptFloatParam(object, params, index, function, &number))
        return false;
    // Converting a float outside the int range is undefined, so it is refused first. The upper
    // bound is exclusive because 2^31 does not fit, and the negated form also catches NaN. A value
    // of -2.9 passes and becomes -2.
    if (!(number > -2147483648.0f && number < 2147483648.0f)) {
        object->Error("Error: Script function \"%s\" - bad param %d type", function, index);
        return false;
    }
    *out = int32_t(number);
    return true;
}

// The game object of a handle parameter (a game object, or a scene object's); false and the
// report for another kind, true with null for a null handle.
bool NpcObjectParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                    CGameObject** out)
{
    *out = nullptr;
    if (!ScriptParamIs(object, params, index, SV_HANDLE, function))
        return false;
    // The handle may be the game object itself or a scene object bound to one, so the direct cast
    // is tried first. The output may be null even on true, which callers have to test.
    auto* target = dynamic_cast<CBaseObject*>(params->values[index].value.handle);
    *out = dynamic_cast<CGameObject*>(target);
    if (!*out && target)
        *out = dynamic_cast<CGameObject*>(target->GetBoundGameObject());
    return true;
}

// Script booleans travel in the integer member of the value, as exactly 0 or 1.
void SetBoolResult(CScriptValue* result, bool truth) { result->value.i = truth ? 1 : 0; }

int ExportPushTask(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = nullptr;
    // The result is set to false before the parameters are read, so each early return leaves a
    // defined value. The other functions follow the same pattern.
    SetBoolResult(result, false);
    if (!ScriptTextParam(object, params, 0, "PushTask", &name))
        return 1;
    // The whole parameter list goes along, with the name still at index 0, so the task can read
    // its own arguments from it.
    NpcOf(object)->PushTask(name, *params);
    SetBoolResult(result, true);
    return 1;
}

int ExportEndTask(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = nullptr;
    SetBoolResult(result, false);
    if (!ScriptTextParam(object, params, 0, "EndTask", &name))
        return 1;
    // True only says that the name was readable, not that such a task was running.
    NpcOf(object)->EndTask(name);
    SetBoolResult(result, true);
    return 1;
}

int ExportResetTasks(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    CCustomAgent* agent = NpcOf(object);
    agent->ResetAI(agent->GetCurrentTime(), true, true);
    SetBoolResult(result, true);
    return 1;
}

int ExportDumpAI(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    NpcOf(object)->DumpAIState();
    SetBoolResult(result, true);
    return 1;
}

int ExportRegisterBoneToDamageZone(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* bone = nullptr;
    int32_t zone = 0;
    SetBoolResult(result, false);
    // The zone is read only if the bone name was valid, so a call with two wrong parameters gives
    // one report.
    if (ScriptTextParam(object, params, 0, "RegisterBoneToDamageZone", &bone) &&
        NpcIntParam(object, params, 1, "RegisterBoneToDamageZone", &zone))
        SetBoolResult(result, NpcOf(object)->RegisterBoneToDamageZone(bone, zone));
    return 1;
}

int ExportProcessUnhandledEvent(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    SetBoolResult(result, false);
    const char* text = nullptr;
    // All three texts are checked here because ProcessUnhandledEvent reads them without testing
    // the count or the type.
    for (int32_t i = 0; i < kUnhandledFixedParams; ++i) {
        if (!ScriptTextParam(object, params, i, "ProcessUnhandledEvent", &text))
            return 1;
        // The path call takes the texts as they are: a null one is as wrong as a missing one.
        if (!text) {
            object->Error("Error: Script function \"%s\" - bad param %d type", "ProcessUnhandledEvent", i);
            return 1;
        }
    }
    SetBoolResult(result, NpcOf(object)->ProcessUnhandledEvent(*params));
    return 1;
}

int ExportTestStdEventHandlerBlocked(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* event = nullptr;
    SetBoolResult(result, false);
    if (ScriptTextParam(object, params, 0, "TestStdEventHandlerBlocked", &event))
        SetBoolResult(result, NpcOf(object)->IsStdEventHandlerBlocked(event));
    return 1;
}

int ExportActivate(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    SetBoolResult(result, false);
    if (!ScriptParamIs(object, params, 0, SV_BOOL, "Activate"))
        return 1;
    NpcOf(object)->Activate(params->values[0].value.i != 0);
    SetBoolResult(result, true);
    return 1;
}

int ExportPrepareAISector(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    // The name is taken from the agent's tuning and not from the call, so the tuning has to hold
    // the new sector before this runs.
    NpcOf(object)->ResolveSector();
    SetBoolResult(result, true);
    return 1;
}

int ExportApplyImpact(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* bone = nullptr;
    float values[4] = {};
    SetBoolResult(result, false);
    if (!ScriptTextParam(object, params, 0, "ApplyImpact", &bone))
        return 1;
    // Parameters 1 to 3 are the direction and parameter 4 is the magnitude, hence the shift by one
    // against the array.
    for (int32_t i = 0; i < 4; ++i) {
        if (!ScriptFloatParam(object, params, i + 1, "ApplyImpact", &values[i]))
            return 1;
    }
    SetBoolResult(result, NpcOf(object)->ApplyImpact(bone, Vec3(values[0], values[1], values[2]), values[3]));
    return 1;
}

int ExportIsFriend(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* other = nullptr;
    SetBoolResult(result, false);
    if (NpcObjectParam(object, params, 0, "IsFriend", &other))
        SetBoolResult(result, other && NpcOf(object)->IsFriendOf(other));
    return 1;
}

int ExportGetFightTarget(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* other = nullptr;
    result->value.handle = nullptr;
    if (NpcObjectParam(object, params, 0, "GetFightTarget", &other))
        result->value.handle = CCustomAgent::GetFightTargetOf(other);
    return 1;
}

int ExportIsFightTarget(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* other = nullptr;
    SetBoolResult(result, false);
    if (NpcObjectParam(object, params, 0, "IsFightTarget", &other))
        SetBoolResult(result, other && other == NpcOf(object)->m_opponent.GetAgent());
    return 1;
}

int ExportHasOpponent(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    const CCustomOpponent& opponent = NpcOf(object)->m_opponent;
    // Both are needed: an opponent without a scene object or a dead one counts as none.
    SetBoolResult(result, opponent.GetSceneObject() && opponent.IsAlive());
    return 1;
}

int ExportSelectNewFightTarget(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    SetBoolResult(result, NpcOf(object)->SelectNewOpponent(false));
    return 1;
}

int ExportCanSeeFightTarget(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* other = nullptr;
    SetBoolResult(result, false);
    if (!NpcObjectParam(object, params, 0, "CanSeeFightTarget", &other) || !other)
        return 1;
    CCustomObjectIface* part = NpcOf(object)->GetCustomObject();
    auto* placed = dynamic_cast<CSceneObject*>(other->GetSceneObject());
    float seen = 0.0f;
    // The field of view is a full angle in degrees and the test wants half of it in radians: 90
    // degrees become 45, or about 0.785.
    const float half_angle = part->GetVisionFov() * 0.5f * std::numbers::pi_v<float> / 180.0f;
    // An object that is not placed in the scene cannot be seen. The value written to seen is not
    // used.
    SetBoolResult(result, placed && part->TestIsInFovX(0, placed, nullptr, half_angle, &seen));
    return 1;
}

int ExportSetBehaviourMode(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    int32_t mode = 0;
    SetBoolResult(result, false);
    if (!NpcIntParam(object, params, 0, "SetBehaviourMode", &mode))
        return 1;
    NpcOf(object)->SetBehaviourMode(mode);
    // True means that the parameter was valid. The value returned by SetBehaviourMode, which is
    // false for a mode without an override set, is not passed on.
    SetBoolResult(result, true);
    return 1;
}

int ExportGetBehaviourMode(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = NpcOf(object)->GetBehaviourMode();
    return 1;
}

int ExportGetMetaTaskCode(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    CCA_AI_FSM* fsm = NpcOf(object)->GetFSM();
    CAI_Metatask* active = fsm ? fsm->GetActiveMetatask() : nullptr;
    // 0 stands for no state machine as well as for no active metatask.
    result->value.i = active ? active->GetCode() : 0;
    return 1;
}

int ExportChangeFightModel(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* model = nullptr;
    SetBoolResult(result, false);
    if (ScriptTextParam(object, params, 0, "ChangeFightModel", &model))
        SetBoolResult(result, NpcOf(object)->ChangeFightModel(model));
    return 1;
}

int ExportEnablePersonalDamageMultiplicator(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    static const char* const kName = "EnablePersonalDamageMultiplicator";
    SetBoolResult(result, false);
    if (!ScriptParamIs(object, params, 0, SV_BOOL, kName))
        return 1;
    const bool on = params->values[0].value.i != 0;
    float multiplicator = 0.0f;
    // Switching on needs the number as the second value.
    if (on && !ScriptFloatParam(object, params, 1, kName, &multiplicator))
        return 1;
    CScriptGlobalVar use;
    use.BindInt("use_personal_damage_multiplicator", object, 0);
    use.SetInt(on ? 1 : 0);
    // Switching off changes only the flag and leaves the stored number alone.
    if (on) {
        CScriptGlobalVar value;
        value.BindFloat("personal_damage_multiplicator", object, 1.0f);
        value.SetFloat(multiplicator);
    }
    SetBoolResult(result, true);
    return 1;
}

int ExportClearCmdSequencerScheduled(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    NpcOf(object)->ClearScheduledCmdSeq();
    SetBoolResult(result, true);
    return 1;
}

int ExportIsCmdSequencerScheduled(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    SetBoolResult(result, NpcOf(object)->IsScheduledCmdSeq());
    return 1;
}

int ExportIsFollowEnabled(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    CCustomAgent* agent = NpcOf(object);
    CGameObject* leader = agent->m_leader.Get();
    CCustomObjectIface* part = leader ? leader->GetCustomObject() : nullptr;
    // Stricter than IsFollowing, since a dead leader does not count. A leader without a custom
    // object cannot be asked and passes as alive.
    SetBoolResult(result, agent->m_follow_enabled && leader && (!part || part->IsAlive()));
    return 1;
}

int ExportRegisterThreat(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* threat = nullptr;
    SetBoolResult(result, false);
    if (NpcObjectParam(object, params, 0, "RegisterThreat", &threat))
        SetBoolResult(result, NpcOf(object)->RegisterThreat(threat));
    return 1;
}

int ExportChangeSniperSector(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    // The name is read anew from the tuning, so a script changes the tuning value first and then
    // calls this.
    NpcOf(object)->ResolveSniperSector();
    SetBoolResult(result, true);
    return 1;
}

int ExportChangeSniperDummies(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    NpcOf(object)->ResolveSniperDummies();
    SetBoolResult(result, true);
    return 1;
}

int ExportSpectatorCanListenMe(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    SetBoolResult(result, NpcOf(object)->SpectatorCanListenMe());
    return 1;
}

// The entry names the agent's scene object and its condition holds (one that cannot be evaluated
// is reported and counts as none).
bool EntryAppliesTo(CCustomAgent* agent, CEntity* entity, const CEntity::t_output_target& entry)
{
    // An agent without a scene object or a name matches no entry. The comparison is
    // case-sensitive.
    const char* own = agent->GetSceneObj() ? agent->GetSceneObj()->GetName() : nullptr;
    const char* target = entry.m_target.GetText();
    if (!own || !target || std::strcmp(own, target) != 0)
        return false;
    if (entry.m_condition.empty())
        return true;
    int32_t truth = 0;
    // A condition that fails to evaluate is treated like an empty one, so the entry still applies
    // after the report.
    if (!entity->EvalCondition(entry.m_condition.c_str(), nullptr, 0, &truth)) {
        agent->Error("Error '%s' - unable to evaluate output condition \"%s\"", "ProcessUnhandledEvent",
              entry.m_condition.c_str());
        return true;
    }
    return truth != 0;
}

}  // namespace

void CCustomAgent::RegisterScriptExports()
{
    // Each entry gives the name, the function, the type of the result and then the parameter types
    // up to the closing marker. The types must fit what the function reads and which member of the
    // result it fills. Functions marked variadic may be called with more or fewer values, so they
    // rely on their own parameter checks.
    RegisterExportFunc("PushTask", ExportPushTask, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("EndTask", ExportEndTask, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("ResetTasks", ExportResetTasks, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("DumpAI", ExportDumpAI, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("RegisterBoneToDamageZone", ExportRegisterBoneToDamageZone, SV_BOOL, SV_STRING, SV_INT,
                       SV_PARAMS_FIXED);
    // Variadic because the texts are followed by any number of arguments for the called script
    // function.
    RegisterExportFunc("ProcessUnhandledEvent", ExportProcessUnhandledEvent, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("TestStdEventHandlerBlocked", ExportTestStdEventHandlerBlocked, SV_BOOL, SV_STRING,
                       SV_PARAMS_VARIADIC);
    RegisterExportFunc("Activate", ExportActivate, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("PrepareAISector", ExportPrepareAISector, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("ApplyImpact", ExportApplyImpact, SV_BOOL, SV_STRING, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("IsFriend", ExportIsFriend, SV_BOOL, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("GetFightTarget", ExportGetFightTarget, SV_HANDLE, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("IsFightTarget", ExportIsFightTarget, SV_BOOL, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("HasOpponent", ExportHasOpponent, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("SelectNewFightTarget", ExportSelectNewFightTarget, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("CanSeeFightTarget", ExportCanSeeFightTarget, SV_BOOL, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("SetBehaviourMode", ExportSetBehaviourMode, SV_BOOL, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("GetBehaviourMode", ExportGetBehaviourMode, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("GetMetaTaskCode", ExportGetMetaTaskCode, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("ChangeFightModel", ExportChangeFightModel, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    // Variadic because the second value is needed only when switching on.
    RegisterExportFunc("EnablePersonalDamageMultiplicator", ExportEnablePersonalDamageMultiplicator, SV_BOOL,
                       SV_PARAMS_VARIADIC);
    RegisterExportFunc("ClearCmdSequencerScheduled", ExportClearCmdSequencerScheduled, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("IsCmdSequencerScheduled", ExportIsCmdSequencerScheduled, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("IsFollowEnabled", ExportIsFollowEnabled, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("RegisterThreat", ExportRegisterThreat, SV_BOOL, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("ChangeSniperSector", ExportChangeSniperSector, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("ChangeSniperDummies", ExportChangeSniperDummies, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("SpectatorCanListenMe", ExportSpectatorCanListenMe, SV_BOOL, SV_PARAMS_VARIADIC);
}

bool CCustomAgent::GetBoneWorldMatrix(const char* bone, Matrix44* out)
{
    CSceneObject* placed = GetSceneObj();
    if (!placed || !bone)
        return false;
    // The scene object is asked first, as it gives the node's world matrix directly.
    if (placed->GetNodeWorldMatrix(bone, out))
        return true;
    // Scene objects that do not answer for their nodes: the animated model's skeleton.
    CAnimObject* model = GetModelAnimObject();
    if (!model)
        return false;
    CBoneInterface access(model);
    // The bone must be bound before its matrix can be read. The agent's world matrix is passed in
    // to bring the result into world space.
    return access.Bind(bone) && access.GetBoneMatrix(GetWorldMatrix(), out);
}

bool CCustomAgent::ApplyImpact(const char* bone, const Vec3& direction, float magnitude)
{
    Matrix44 node;
    if (!GetBoneWorldMatrix(bone, &node)) {
        Error("Agent '%s' - unknown bone '%s'", GetName(), bone ? bone : "");
        // An unknown bone is reported but still returns true, so the script cannot tell it from an
        // impact that was applied.
        return true;
    }
    Vec3 unit = direction;
    // A zero direction pushes nowhere.
    if (Vec3Normalize(unit) == 0.0f)
        return true;
    ApplyControllerImpact(node.GetTranslation(), unit, magnitude, -1.0f);
    IncAppliedImpactCount();
    return true;
}

bool CCustomAgent::ChangeFightModel(const char* model)
{
    static const char* const kModels[] = {"rear", "scout", "mobster"};
    for (int32_t i = 0; i < 3; ++i) {
        // The agent type is the position in the list plus one, so "rear" is 1, "scout" 2 and
        // "mobster" 3, in upper or lower case. The order of the list must therefore stay. A null
        // or unknown name leaves the type alone, and the method still returns true.
        if (model && strcasecmp(model, kModels[i]) == 0)
            m_tuning[T_AGENT_TYPE].SetInt(i + 1);
    }
    return true;
}

bool CCustomAgent::SpectatorCanListenMe()
{
    CCustomAISceneIface* scene = GetAIScene();
    CGameObject* player = scene ? scene->GetPlayer() : nullptr;
    if (!player)
        return false;
    const Vec3 offset = Vec3Sub(player->GetWorldMatrix().GetTranslation(), GetWorldMatrix().GetTranslation());
    // A straight distance to the player, without regard to walls; the radius itself still counts
    // as heard.
    return Vec3Length(offset) <= m_tuning[T_SPECTATOR_HEAR_RADIUS].AsFloat();
}

// ---- the entity's handler entries ----

bool CCustomAgent::IsStdEventHandlerBlocked(const char* event)
{
    CEntity* entity = GetSceneObj() ? GetSceneObj()->GetEntity() : nullptr;
    // No entity, a null event or an event the entity does not have all mean that nothing blocks
    // the standard handler.
    CEntity::t_output* output = entity && event ? entity->FindEvent(event) : nullptr;
    if (!output)
        return false;
    for (const auto& entry : output->m_targets) {
        // The flag is tested first, so conditions are evaluated only for entries that could block.
        // The first one that applies decides.
        if ((entry->m_flags & kEntryBlocksStdHandler) && EntryAppliesTo(this, entity, *entry))
            return true;
    }
    return false;
}

bool CCustomAgent::ProcessUnhandledEvent(const t_script_params& params)
{
    CSceneObject* placed = GetSceneObj();
    CEntity* entity = placed ? placed->GetEntity() : nullptr;
    // A blocked event is not forwarded and still returns true. The event name serves only for this
    // test; the call itself uses the path.
    if (!entity || IsStdEventHandlerBlocked(params.values[0].value.s))
        return true;
    // Can be 0, which is a call without arguments. With five parameters it is 2, taken from
    // indices 3 and 4.
    const int32_t extra = params.count - kUnhandledFixedParams;
    CNTuple::t_item path_items[2];
    CNTuple path(path_items, 2);
    // The call path is made of the second and third parameters, in this order.
    path.SetString(0, params.values[1].value.s);
    path.SetString(1, params.values[2].value.s);
    // At least one item is allocated, so the tuple has a valid array behind it even without
    // arguments; its count below is still 0.
    auto arg_items = std::make_unique<CNTuple::t_item[]>(size_t(extra > 0 ? extra : 1));
    for (int32_t i = 0; i < extra; ++i) {
        // An argument that cannot be converted stops everything before the call, so the script
        // function never runs with a partial list. This is the only way to return false.
        if (!params.values[kUnhandledFixedParams + i].ToCallItem(arg_items[size_t(i)])) {
            Error("Error: Script function \"%s\" - bad param %d type", "ProcessUnhandledEvent", i);
            return false;
        }
    }
    CNTuple args(arg_items.get(), extra > 0 ? extra : 0);
    // The call needs a place for its result, but the value is dropped: true does not tell what the
    // script function returned.
    CNTuple::t_item result_item;
    CNTuple result(&result_item, 1);
    placed->CVarCall(path, args, result);
    return true;
}
