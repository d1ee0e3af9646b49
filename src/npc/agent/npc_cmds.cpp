// The NPC's command table, the parameter checks of its commands and the
// agent's side of the lookup (a name it does not know goes to CAgent).
#include "npc/agent/npc_cmds.h"

#include "foundation/cmdlist/cmd_list.h"
#include "gameobjects/object/cmd_table.h"
#include "gameobjects/object/game_object_cmds.h"
#include "npc/agent/custom_agent.h"

#include <cstring>
#include <iterator>
#include <strings.h>

namespace {

// Maps command names to ids, validates their parameters and supplies the agent's executor.
// FindNpcCmd searches the name table, and the id it yields indexes kNpcCmdKinds for the codes the
// executor starts. CheckNpcCmd picks the rules for an id and applies them through CNpcCmdCheck,
// which reports failures to the log. The three CCustomAgent methods try this table first and fall
// back to CAgent; one executor, made on the first successful lookup, serves all NPC commands of
// that agent.
constexpr int32_t kCmdMetaFight = 5;

// Not const because sorting moves these rows in place, so a row's position must not be taken for
// its id.
t_cmd_table_row g_npc_cmd_rows[] = {
    {NC_ACTION, "action", CCmdTable::kWaits},
    {NC_AIM, "aim", 0},
    {NC_CROUCH, "crouch", CCmdTable::kWaits},
    {NC_DAMAGE_REACTION, "damage_reaction", 0},
    {NC_END, "end", 0},
    {NC_FIGHT, "fight", CCmdTable::kWaits},
    {NC_FIRE, "fire", 0},
    {NC_FIRE_DOSE, "fire_dose", 0},
    {NC_FIRE_SINGLE, "fire_single", 0},
    {NC_GUARD, "guard", CCmdTable::kWaits},
    {NC_LOOKAT, "lookat", 0},
    {NC_PATROL_RUN, "patrol_run", CCmdTable::kWaits},
    {NC_PATROL_WALK, "patrol_walk", CCmdTable::kWaits},
    {NC_RELOAD_WEAPON, "reload_weapon", CCmdTable::kWaits},
    {NC_RUN, "run", CCmdTable::kWaits},
    {NC_SENSATION_OFF, "sensation_off", 0},
    {NC_SENSATION_ON, "sensation_on", 0},
    {NC_SET_VELOCITY, "set_velocity", 0},
    {NC_STAND, "stand", CCmdTable::kWaits},
    {NC_THROW_GRENADE, "throw_grenade", CCmdTable::kWaits},
    {NC_WALK, "walk", CCmdTable::kWaits},
};
// The size follows the array, but a new command also needs its enum value and an entry at the same
// position in kNpcCmdKinds.
CCmdTable g_npc_cmds(g_npc_cmd_rows, int32_t(std::size(g_npc_cmd_rows)));

// By id (the table's rows move when it is sorted; this one does not).
constexpr t_npc_cmd_kind kNpcCmdKinds[NC_COUNT] = {
    {0, 17, 0},        // action
    {0, 0, 0},         // aim
    {0, 2, 0x1},       // crouch
    {0, 0, 0},         // damage_reaction
    {0, 0, 0},         // end
    {kCmdMetaFight, 0, 0},  // fight
    {0, 5, 0},         // fire
    {0, 5, 0x80},      // fire_dose
    {0, 5, 0x40},      // fire_single
    {0, 2, 0x10},      // guard
    {0, 0, 0},         // lookat
    {0, 3, 2},         // patrol_run
    {0, 3, 1},         // patrol_walk
    {0, 6, 0},         // reload_weapon
    {0, 1, 0},         // run
    {0, 0, 0},         // sensation_off
    {0, 0, 1},         // sensation_on
    {0, 0, 0},         // set_velocity
    {0, 2, 0x2},       // stand
    {0, 4, 0},         // throw_grenade
    {0, 1, 0},         // walk
};

struct t_gesture {
    const char* name;
    int32_t code;
};
constexpr t_gesture kCmdGestures[] = {
    {"wave_left", 12},  {"wave_right", 13},   {"flash", 14},         {"cover_head", 15},
    {"kick", 17},       {"weapon_punch", 18}, {"planting_bomb", 19}, {"clicking_code", 20},
};

// The names "end" accepts, compared exactly.
constexpr const char* kCmdEndable[] = {"aim",        "walk",  "run",         "fire",       "fire_single", "fire_dose",
                                    "lookat",     "crouch", "stand",      "patrol_walk", "patrol_run", "play_anim"};
constexpr const char* kCmdSenses[] = {"ALL", "DAMAGE", "VISION", "HEARING"};

// The array's length is deduced from the argument, so lists of different sizes share this code.
// The text must not be null, since both comparisons read it.
template <size_t N>
bool IsOneOf(const char* text, const char* const (&names)[N], bool ignore_case)
{
    for (const char* name : names)
        if (ignore_case ? strcasecmp(text, name) == 0 : std::strcmp(text, name) == 0)
            return true;
    return false;
}

// The checks of one command, with the list, index and log at hand.
class CNpcCmdCheck {
public:
    // Reads the parameter count at once, so the list must not be null; the pointers are borrowed,
    // not owned.
    CNpcCmdCheck(CCustomAgent* agent, CCmdList* list, int32_t index, CBaseObject* log)
        : m_agent(agent), m_list(list), m_index(index), m_log(log), m_count(list->GetParamCount(index))
    {
    }
    int32_t Count() const { return m_count; }
    int BadNumber() { return ReportBadCmdCount(m_log, m_list, m_index); }
    int BadType() { return ReportBadCmdType(m_log, m_list, m_index); }
    // The slot's text ("" for an empty string) → false when the slot holds no string.
    bool Text(int32_t slot, const char** text)
    {
        if (!m_list->GetParamString(m_index, slot, text))
            return false;
        if (!*text)
            *text = "";
        return true;
    }
    bool IsFloat(int32_t slot)
    {
        float value = 0.0f;
        return m_list->GetParamFloat(m_index, slot, &value);
    }
    // The slot names an existing scene object → 1; BadType or NoObject → 0.
    int Object(int32_t slot)
    {
        const char* name = nullptr;
        if (!Text(slot, &name))
            return BadType();
        return m_agent->FindSceneObject(name) ? 1 : ReportCmdNoObject(m_log, m_list, m_index, name);
    }
    // Exactly one string among the names → 1; BadNumber or BadType → 0.
    template <size_t N>
    int OneOf(const char* const (&names)[N], bool ignore_case)
    {
        const char* text = nullptr;
        // The count is tested first, so a command with two names is reported as a wrong number,
        // not as a wrong type.
        if (m_count != 1)
            return BadNumber();
        return Text(0, &text) && IsOneOf(text, names, ignore_case) ? 1 : BadType();
    }

private:
    CCustomAgent* m_agent;
    CCmdList* m_list;
    int32_t m_index;
    CBaseObject* m_log;
    int32_t m_count;
};

}  // namespace

// For an unknown name id and waits are left untouched, so a caller must test the result or set
// them beforehand.
int FindNpcCmd(const char* name, int32_t* id, int32_t* waits)
{
    const t_cmd_table_row* row = name ? g_npc_cmds.Find(name) : nullptr;
    if (!row)
        return 0;
    *id = row->id;
    *waits = (row->flags & CCmdTable::kWaits) ? 1 : 0;
    return 1;
}

// The index is not checked, so id must be from 0 to 20. Entries follow the enum: id 7,
// NC_FIRE_DOSE, gives task 5 with mode 0x80.
const t_npc_cmd_kind& NpcCmdKind(int32_t id) { return kNpcCmdKinds[id]; }

// A null name matches nothing and gives -1, so the executor can pass in a failed text read
// directly. "KICK" gives 17.
int32_t NpcGestureCode(const char* name)
{
    for (const t_gesture& gesture : kCmdGestures)
        if (name && strcasecmp(name, gesture.name) == 0)
            return gesture.code;
    return -1;
}

int CheckNpcCmd(CCustomAgent* agent, CCmdList* list, int32_t index, int32_t id, CBaseObject* log)
{
    CNpcCmdCheck check(agent, list, index, log);
    const int32_t count = check.Count();
    const char* text = nullptr;
    switch (id) {
    case NC_ACTION:
        if (count != 1)
            return check.BadNumber();
        return check.Text(0, &text) && NpcGestureCode(text) >= 0 ? 1 : check.BadType();
    case NC_AIM:
    case NC_FIRE:
    case NC_FIRE_DOSE:
    case NC_FIRE_SINGLE:
    case NC_PATROL_RUN:
    case NC_PATROL_WALK:
    case NC_RUN:
    case NC_THROW_GRENADE:
    case NC_WALK:
        return count == 1 ? check.Object(0) : check.BadNumber();
    case NC_CROUCH:
    case NC_GUARD:
    case NC_STAND:
        if (count > 1)
            return check.BadNumber();
        return count == 0 || check.IsFloat(0) ? 1 : check.BadType();
    case NC_DAMAGE_REACTION: {
        static constexpr const char* kFlags[] = {"TRUE", "FALSE"};
        return check.OneOf(kFlags, true);
    }
    case NC_END:
        // Letter case counts here: "walk" passes while "WALK" is reported as a bad type, unlike
        // the words of damage_reaction and the sensation switches.
        return check.OneOf(kCmdEndable, false);
    case NC_FIGHT:
        if (count > 2)
            return check.BadNumber();
        // Both names are optional, so with no parameters the loop is skipped and the check passes.
        // The first bad slot ends it, so at most one problem is reported.
        for (int32_t slot = 0; slot < count; ++slot)
            if (!check.Object(slot))
                return 0;
        return 1;
    case NC_LOOKAT: {
        int32_t flag = 0;
        if (count < 1 || count > 2)
            return check.BadNumber();
        if (!check.Object(0))
            return 0;
        // The optional second value only has to be readable as an integer; the executor takes a
        // non-zero one as the request to turn the agent to the object.
        return count == 1 || list->GetParamInt(index, 1, &flag) ? 1 : check.BadType();
    }
    case NC_RELOAD_WEAPON:
        return count == 0 ? 1 : check.BadNumber();
    case NC_SENSATION_OFF:
    case NC_SENSATION_ON:
        return check.OneOf(kCmdSenses, true);
    case NC_SET_VELOCITY:
        if (count != 1)
            return check.BadNumber();
        return check.IsFloat(0) ? 1 : check.BadType();
    default:
        return 0;
    }
}

// ---- the agent's side ----

ICmdExecutor* CCustomAgent::FindCommand(const char* name, int32_t* id, int32_t* waits)
{
    if (!FindNpcCmd(name, id, waits))
        return CAgent::FindCommand(name, id, waits);
    // Made on first use and kept by the agent, so the pointer returned below is borrowed and
    // callers must not delete it.
    if (!m_npc_cmd_executor)
        m_npc_cmd_executor = std::make_unique<CNpcCmdExecutor>(this);
    return m_npc_cmd_executor.get();
}

int CCustomAgent::PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log)
{
    int32_t id = -1, waits = 0;
    // The null test comes before the name is read, and a null list is left to CAgent like an
    // unknown command.
    if (!list || !FindNpcCmd(list->GetCommandName(index), &id, &waits))
        return CAgent::PrepareCommand(list, index, log);
    if (id < 0 || id >= NC_COUNT)
        return 0;
    return CheckNpcCmd(this, list, index, id, log ? log : this);
}

ICmdExecutor* CCustomAgent::CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                              int32_t* wait)
{
    int32_t id = -1, waits = 0;
    if (!FindNpcCmd(command, &id, &waits))
        return CAgent::CreateCmdExecutor(command, list, index, state, wait);
    // This lookup also makes m_npc_cmd_executor when it is still null, so it has to come before
    // SetWaitFlag is called through that pointer.
    ICmdExecutor* executor = FindCommand(command, &id, &waits);
    *state = 0;
    // Only the address is stored and each Step writes through it, so the flag must outlive the
    // stepping. A later call redirects the shared executor to its own flag.
    m_npc_cmd_executor->SetWaitFlag(wait);
    return executor;
}
