// CHelicopter: its command table, the parameter checks, the executor of its
// commands and its two script functions.
#include "gameobjects/vehicles/helicopter_cmds.h"

#include "foundation/cmdlist/cmd_list.h"
#include "gameobjects/object/cmd_table.h"
#include "gameobjects/vehicles/helicopter.h"

#include <iterator>

namespace {

// Maps command names to ids and runs them against the helicopter. PrepareCommand checks a
// command's parameters against a signature, CreateCmdExecutor hands out the helicopter's single
// executor, and Step looks the name up again and calls RunCommand. Flight and follow commands
// start an order once, then poll the helicopter's order state until it ends; the others act and
// finish in one step. The two script functions at the end call the helicopter directly.
t_cmd_table_row g_helicopter_cmd_rows[] = {
    {HC_FLY_TO, "FlyTo", CCmdTable::kWaits},
    {HC_SET_VELOCITY, "SetVelocity", 0},
    {HC_SET_FLIGHT_PROPS, "SetFlightProps", 0},
    {HC_SET_DAMPENING, "SetDampening", 0},
    {HC_FLY_THROUGH, "FlyThrough", CCmdTable::kWaits},
    {HC_FOLLOW_TARGET, "FollowTarget", CCmdTable::kWaits},
    {HC_SET_HEADING, "SetHeading", 0},
    {HC_SET_PATH_WAYPOINTS, "SetPathWaypoints", 0},
};
CCmdTable g_helicopter_cmds(g_helicopter_cmd_rows, int32_t(std::size(g_helicopter_cmd_rows)));

// The parameter kinds a command takes: 's' a string, 'f' a number, 'i' an integer.
const char* HeliCmdSignature(int32_t id, int mode)
{
    switch (id) {
    case HC_SET_VELOCITY:
    case HC_SET_DAMPENING:
        return "f";
    case HC_SET_FLIGHT_PROPS:
        return "ffff";
    case HC_FOLLOW_TARGET:
        return "sf";
    case HC_SET_HEADING:
        // Mode 2 needs the name of an object to face. The count must match exactly, so mode 1
        // followed by a name is rejected.
        return mode == 2 ? "is" : "i";
    default:
        return "s";
    }
}

// 1 when the slot holds a parameter of the kind.
int HeliCmdParamIs(CCmdList* list, int32_t index, int32_t slot, char kind)
{
    const char* text = nullptr;
    int32_t i = 0;
    float f = 0.0f;
    // The values read are discarded; the getter's return value alone says whether the slot fits.
    if (kind == 's')
        return list->GetParamString(index, slot, &text);
    return kind == 'i' ? list->GetParamInt(index, slot, &i) : list->GetParamFloat(index, slot, &f);
}

const char* HeliCmdString(CCmdList* list, int32_t index, int32_t slot)
{
    const char* text = nullptr;
    // A missing string becomes an empty one, which the order functions treat as an object not
    // found.
    return list->GetParamString(index, slot, &text) && text ? text : "";
}

float HeliCmdFloat(CCmdList* list, int32_t index, int32_t slot)
{
    float value = 0.0f;
    list->GetParamFloat(index, slot, &value);
    return value;
}

// The cast is unchecked and relies on these exports being registered by CHelicopter itself.
CHelicopter* HelicopterOf(CScriptObject* object) { return static_cast<CHelicopter*>(object); }

int ExportHeliFireRocket(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The type check has to pass before values[0] is read. A wrong parameter gives the script 0,
    // while the export itself still returns 1.
    result->value.i = ScriptParamIs(object, params, 0, SV_STRING, "FireRocket")
                          ? HelicopterOf(object)->FireRocket(params->values[0].value.s)
                          : 0;
    return 1;
}

int ExportHeliEnableSound(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = ScriptParamIs(object, params, 0, SV_BOOL, "EnableSound")
                          ? HelicopterOf(object)->EnableSound(params->values[0].value.i != 0)
                          : 0;
    return 1;
}

}  // namespace

int FindHelicopterCmd(const char* name, int32_t* id, int32_t* waits)
{
    // When the name is null or unknown, id and waits keep the caller's values, and the callers
    // then fall back or finish.
    const t_cmd_table_row* row = name ? g_helicopter_cmds.Find(name) : nullptr;
    if (!row)
        return 0;
    *id = row->id;
    *waits = (row->flags & CCmdTable::kWaits) ? 1 : 0;
    return 1;
}

int CHelicopterCmdExecutor::Step(t_cmd_step& step)
{
    int32_t id = -1, waits = 0;
    // A missing list or an unknown command counts as finished, so it cannot hold up the list.
    const int finished =
        step.list && FindHelicopterCmd(step.list->GetCommandName(step.index), &id, &waits) ? RunCommand(id, step) : 1;
    if (m_wait)
        *m_wait = finished ? 0 : 1;
    return finished;
}

int CHelicopterCmdExecutor::RunCommand(int32_t id, t_cmd_step& step)
{
    CCmdList* list = step.list;
    const int32_t index = step.index;
    CHelicopter* heli = m_helicopter;
    switch (id) {
    case HC_FLY_TO:
    case HC_FLY_THROUGH:
    case HC_FOLLOW_TARGET: {
        // State 1 means the order has still to be given. Clearing it below makes later steps poll
        // instead of restarting the flight.
        if (step.context->state == 1) {
            const char* target = HeliCmdString(list, index, 0);
            const int started = id == HC_FOLLOW_TARGET
                                    ? heli->StartFollowOrder(target, HeliCmdFloat(list, index, 1))
                                    : heli->StartFlyOrder(target, id == HC_FLY_THROUGH);
            // The target was not found. State stays 1, so the next step looks for the name again
            // and the command waits until the object exists.
            if (started < 0)
                return 0;
            step.context->state = 0;
            // A refused flight finishes the command at once.
            if (started == 0)
                return 1;
        }
        // OnUpdate refreshes this field for flights, so FlyTo ends when it turns to done or error.
        // It leaves a follow order alone, so FollowTarget waits until another order changes the
        // state.
        const int32_t state = heli->GetOrderStateField();
        return state != CHelicopter::ORDER_FLYING && state != CHelicopter::ORDER_FOLLOWING;
    }
    case HC_SET_VELOCITY:
        heli->SetOrderVelocity(HeliCmdFloat(list, index, 0));
        return 1;
    case HC_SET_FLIGHT_PROPS:
        heli->SetFlightProps(HeliCmdFloat(list, index, 0), HeliCmdFloat(list, index, 1), HeliCmdFloat(list, index, 2),
                             HeliCmdFloat(list, index, 3));
        return 1;
    case HC_SET_DAMPENING:
        heli->SetDampening(HeliCmdFloat(list, index, 0));
        return 1;
    case HC_SET_HEADING: {
        int32_t mode = 0;
        list->GetParamInt(index, 0, &mode);
        // The name is optional; without it the null pointer clears the heading target.
        heli->SetHeadingMode(mode, list->GetParamCount(index) > 1 ? HeliCmdString(list, index, 1) : nullptr);
        return 1;
    }
    case HC_SET_PATH_WAYPOINTS:
        heli->SetPathWaypoints(HeliCmdString(list, index, 0));
        return 1;
    default:
        return 1;
    }
}

ICmdExecutor* CHelicopter::FindCommand(const char* name, int32_t* id, int32_t* waits)
{
    if (!FindHelicopterCmd(name, id, waits))
        return CBaseModel::FindCommand(name, id, waits);
    // Made on first use and then shared by all of this helicopter's commands, so the wait pointer
    // it holds is the one set last.
    if (!m_command_handler)
        m_command_handler = std::make_unique<CHelicopterCmdExecutor>(this);
    return m_command_handler.get();
}

int CHelicopter::PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log)
{
    int32_t id = -1, waits = 0;
    if (!list || !FindHelicopterCmd(list->GetCommandName(index), &id, &waits))
        return CBaseModel::PrepareCommand(list, index, log);
    int32_t mode = 0;
    // The mode picks the signature, so an unreadable one falls back to 0 and the command is
    // checked as a single integer.
    if (id == HC_SET_HEADING && !list->GetParamInt(index, 0, &mode))
        mode = 0;
    const char* signature = HeliCmdSignature(id, mode);
    const int32_t count = list->GetParamCount(index);
    // Comparing counts first keeps the loop from reading past the signature. SetFlightProps with
    // three numbers gives 3 against 4 and skips the loop.
    int valid = count == int32_t(std::char_traits<char>::length(signature));
    for (int32_t slot = 0; valid && slot < count; ++slot)
        valid = HeliCmdParamIs(list, index, slot, signature[slot]);
    // A wrong parameter type is reported with this message too. The index counts from 0, so the
    // message adds 1.
    if (!valid)
        (log ? log : this)
            ->Error("Helicopter '%s': cmd list '%s' cmd number '%d' - wrong number of parameters", GetName(),
                    list->GetName() ? list->GetName() : "", index + 1);
    return valid;
}

ICmdExecutor* CHelicopter::CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                             int32_t* wait)
{
    int32_t id = -1, waits = 0;
    if (!FindHelicopterCmd(command, &id, &waits))
        return CBaseModel::CreateCmdExecutor(command, list, index, state, wait);
    // Has to run before SetWaitFlag, because FindCommand is what creates m_command_handler.
    ICmdExecutor* executor = FindCommand(command, &id, &waits);
    *state = 0;
    m_command_handler->SetWaitFlag(wait);
    return executor;
}

void CHelicopter::RegisterHelicopterExports()
{
    RegisterExportFunc("FireRocket", ExportHeliFireRocket, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("EnableSound", ExportHeliEnableSound, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
}
