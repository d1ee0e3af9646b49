// The ten "Inventory_*" script functions the base agent registers on its
// owner. Int parameters take floats too (truncated, saturating); any other kind,
// or a hand other than 0 and 1, is the shared bad-parameter error and the
// default result (-1 for ints, false for bools).
#include "npc/hands/custom_base_agent.h"

#include "foundation/math/float_to_int.h"
#include "gameobjects/agent/agent.h"
#include "script/object/script_object.h"

namespace {

// Script calls are translated into calls on the base agent and its inventory. Each handler casts
// the calling object, writes the default result, reads its parameters from left to right and only
// then acts, so a failed cast or parameter leaves the default in place. The handlers return 1 in
// every case; success shows only in the result value. RegisterInventoryExports ties the handlers
// to their script names and has to run with the owner already set.
CCustomBaseAgent* BaseAgentOf(CScriptObject* object) { return dynamic_cast<CCustomBaseAgent*>(object); }

// The index counts from 0, so the first parameter is reported as param 0.
void ReportBadInventoryParam(CScriptObject* object, const char* function, int32_t index)
{
    object->Error("Error: Script function \"%s\" - bad param %d type", function, index);
}

bool InventoryIntParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                       int32_t* out)
{
    // The count is tested before the value is read, so a missing parameter ends in the same error
    // as one of the wrong type.
    if (index < params->count && params->values[index].type == SV_INT) {
        *out = params->values[index].value.i;
        return true;
    }
    if (index < params->count && params->values[index].type == SV_FLOAT) {
        *out = TruncToInt32(params->values[index].value.f);
        return true;
    }
    ReportBadInventoryParam(object, function, index);
    return false;
}

bool InventoryBoolParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                        bool* out)
{
    // ScriptParamIs gets the function name and does the checking, so no second report is made
    // here. The flag is then read from the integer member, with any nonzero value as true.
    if (!ScriptParamIs(object, params, index, SV_BOOL, function))
        return false;
    *out = params->values[index].value.i != 0;
    return true;
}

// The hand parameter 0: 0 or 1, else the bad-parameter error.
bool InventoryHandParam(CScriptObject* object, const t_script_params* params, const char* function, int32_t* hand)
{
    // InventoryIntParam has already reported a wrong type, so this path stays quiet.
    if (!InventoryIntParam(object, params, 0, function, hand))
        return false;
    // The range is tested after truncation: 1.9 is hand 1, while 2 is reported as bad.
    if (CCustomBaseAgent::IsValidHand(*hand))
        return true;
    ReportBadInventoryParam(object, function, 0);
    return false;
}

int ExportInventoryAddPrefab(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = nullptr;
    CCustomBaseAgent* agent = BaseAgentOf(object);
    // The default is set before any check, so a wrong object or parameter yields -1 without a
    // branch of its own. An object that is not a base agent gets no error message, because the
    // test stops before the parameter is read.
    result->value.i = -1;
    if (agent && ScriptTextParam(object, params, 0, "Inventory_AddPrefab", &name))
        result->value.i = agent->GetInventory()->AddPrefab(name);
    return 1;
}

// Takes the same path as ExportInventoryAddPrefab, but hands the text to AddObjectByName.
int ExportInventoryAddObject(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = nullptr;
    CCustomBaseAgent* agent = BaseAgentOf(object);
    result->value.i = -1;
    if (agent && ScriptTextParam(object, params, 0, "Inventory_AddObject", &name))
        result->value.i = agent->GetInventory()->AddObjectByName(name);
    return 1;
}

int ExportInventoryToHandByKey(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* function = "Inventory_InsertObjectToHand_ByKey";
    int32_t hand = 0, key = 0;
    CCustomBaseAgent* agent = BaseAgentOf(object);
    result->value.i = 0;
    // The chain stops at the first failure, so a bad hand is reported and the key is then not
    // looked at.
    if (agent && InventoryHandParam(object, params, function, &hand) &&
        InventoryIntParam(object, params, 1, function, &key))
        result->value.i = agent->PutToHand(hand, key) ? 1 : 0;
    return 1;
}

int ExportInventoryToHandById(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* function = "Inventory_InsertObjectToHand_ById";
    int32_t hand = 0;
    const char* id = nullptr;
    CCustomBaseAgent* agent = BaseAgentOf(object);
    result->value.i = 0;
    // The hand is checked before the id, and PutToHandById runs only when both are good.
    if (agent && InventoryHandParam(object, params, function, &hand) &&
        ScriptTextParam(object, params, 1, function, &id))
        result->value.i = agent->PutToHandById(hand, id) ? 1 : 0;
    return 1;
}

int ExportInventoryFindDualWeapon(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    int32_t key = 0;
    CCustomBaseAgent* agent = BaseAgentOf(object);
    result->value.i = -1;
    if (agent && InventoryIntParam(object, params, 0, "Inventory_FindDualWeapon", &key))
        result->value.i = agent->GetInventory()->GetSecondSlotKey(key);
    return 1;
}

int ExportInventoryDropObjects(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* function = "Inventory_DropObjects";
    bool hands = false, others = false;
    float ratio = 0.0f;
    CCustomBaseAgent* agent = BaseAgentOf(object);
    result->value.i = 0;
    // All three parameters are read before anything falls, so a bad ratio leaves the inventory
    // untouched even when both flags are good.
    if (!agent || !InventoryBoolParam(object, params, 0, function, &hands) ||
        !InventoryBoolParam(object, params, 1, function, &others) ||
        !ScriptFloatParam(object, params, 2, function, &ratio))
        return 1;
    // The ratio goes to the hand items only; DropOtherItems drops at full ratio. Hands come first,
    // and that call resets their keys to -1. With hands false and others true, held items stay
    // held.
    if (hands)
        agent->DropHandItems(ratio);
    if (others)
        agent->DropOtherItems();
    // Tells whether a drop was asked for, not whether an item fell: an empty inventory with hands
    // true still gives true.
    result->value.i = hands || others ? 1 : 0;
    return 1;
}

int ExportInventoryIsGrenade(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    int32_t key = 0;
    CCustomBaseAgent* agent = BaseAgentOf(object);
    result->value.i = 0;
    // A bad parameter gives false, the same answer as for a key that is no grenade; only the error
    // message tells them apart.
    if (agent && InventoryIntParam(object, params, 0, "Inventory_TestIsObjectGrenade", &key))
        result->value.i = agent->GetInventory()->IsGrenade(key) ? 1 : 0;
    return 1;
}

int ExportInventoryDropById(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* id = nullptr;
    CCustomBaseAgent* agent = BaseAgentOf(object);
    result->value.i = 0;
    if (agent && ScriptTextParam(object, params, 0, "Inventory_DropObject_ById", &id))
        result->value.i = agent->DropItemById(id);
    return 1;
}

int ExportInventoryDeleteById(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* id = nullptr;
    CCustomBaseAgent* agent = BaseAgentOf(object);
    result->value.i = 0;
    if (agent && ScriptTextParam(object, params, 0, "Inventory_DeleteObject_ById", &id))
        result->value.i = agent->DeleteItemById(id);
    return 1;
}

int ExportInventoryClear(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    CCustomBaseAgent* agent = BaseAgentOf(object);
    // Reads no parameters, so the cast is the one thing that can make the result 0.
    result->value.i = agent ? agent->ClearInventory() : 0;
    return 1;
}

}  // namespace

// Each entry gives the script name, the handler, the result type, one type per parameter and a
// closing mark. These types must match what the handler reads, in the same order. The names also
// appear as text in the handlers for their error messages, so a rename has to change both places.
void CCustomBaseAgent::RegisterInventoryExports()
{
    m_owner->RegisterExportFunc("Inventory_AddPrefab", ExportInventoryAddPrefab, SV_INT, SV_STRING, SV_PARAMS_FIXED);
    m_owner->RegisterExportFunc("Inventory_AddObject", ExportInventoryAddObject, SV_INT, SV_STRING, SV_PARAMS_FIXED);
    // The hand is declared as an int; its range is checked in the handler through
    // InventoryHandParam, not by this type list.
    m_owner->RegisterExportFunc("Inventory_InsertObjectToHand_ByKey", ExportInventoryToHandByKey, SV_BOOL, SV_INT,
                                SV_INT, SV_PARAMS_FIXED);
    m_owner->RegisterExportFunc("Inventory_InsertObjectToHand_ById", ExportInventoryToHandById, SV_BOOL, SV_INT,
                                SV_STRING, SV_PARAMS_FIXED);
    m_owner->RegisterExportFunc("Inventory_FindDualWeapon", ExportInventoryFindDualWeapon, SV_INT, SV_INT,
                                SV_PARAMS_FIXED);
    // The one entry closed with the variadic mark. The handler itself still reads three
    // parameters: two bools and a float.
    m_owner->RegisterExportFunc("Inventory_DropObjects", ExportInventoryDropObjects, SV_BOOL, SV_BOOL, SV_BOOL,
                                SV_FLOAT, SV_PARAMS_VARIADIC);
    m_owner->RegisterExportFunc("Inventory_TestIsObjectGrenade", ExportInventoryIsGrenade, SV_BOOL, SV_INT,
                                SV_PARAMS_FIXED);
    m_owner->RegisterExportFunc("Inventory_DropObject_ById", ExportInventoryDropById, SV_BOOL, SV_STRING,
                                SV_PARAMS_FIXED);
    m_owner->RegisterExportFunc("Inventory_DeleteObject_ById", ExportInventoryDeleteById, SV_BOOL, SV_STRING,
                                SV_PARAMS_FIXED);
    m_owner->RegisterExportFunc("Inventory_Clear", ExportInventoryClear, SV_BOOL, SV_PARAMS_FIXED);
}
