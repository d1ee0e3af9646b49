// The NPC's command-list commands on top of the agent's: 21 rows, most of
// them starting a task of the AI state machine through the command-sequence
// metatask (a waiting row holds the list until the task has ended), a few
// acting at once, "fight" handing the agent to the fight metatask and "action"
// playing one of eight gestures. CNpcCmdExecutor steps them for its agent.
#pragma once

#include "core/simulation/cmd_executor.h"

#include <cstdint>

class CBaseObject;
class CCmdList;
class CCustomAgent;

// The ids, in alphabetical order of the names.
enum ENpcCmd : int32_t {
    NC_ACTION, NC_AIM, NC_CROUCH, NC_DAMAGE_REACTION, NC_END, NC_FIGHT, NC_FIRE, NC_FIRE_DOSE, NC_FIRE_SINGLE,
    NC_GUARD, NC_LOOKAT, NC_PATROL_RUN, NC_PATROL_WALK, NC_RELOAD_WEAPON, NC_RUN, NC_SENSATION_OFF,
    NC_SENSATION_ON, NC_SET_VELOCITY, NC_STAND, NC_THROW_GRENADE, NC_WALK, NC_COUNT
};

// What a command starts: the metatask and task codes (0 none) and the mode word handed over.
struct t_npc_cmd_kind {
    int32_t metatask;
    int32_t task;
    uint32_t mode;
};

// The row of that exact name → 1 with its id and waits flag; 0 for another name.
int FindNpcCmd(const char* name, int32_t* id, int32_t* waits);
// The kind of an id (below NC_COUNT).
const t_npc_cmd_kind& NpcCmdKind(int32_t id);
// The action code of a gesture name (any letter case), -1 for another name.
int32_t NpcGestureCode(const char* name);
// The parameter check of command index of the list for the NPC (messages to log) → 1 valid.
int CheckNpcCmd(CCustomAgent* agent, CCmdList* list, int32_t index, int32_t id, CBaseObject* log);

class CNpcCmdExecutor : public ICmdExecutor {
public:
    explicit CNpcCmdExecutor(CCustomAgent* agent) : m_agent(agent) {}

    // The first step carries the command out; a later one reports whether the work it started has
    // ended (command state 2) → 1 when the command finished.
    int Step(t_cmd_step& step) override;
    // Where the agent keeps its wait flag (set by CreateCmdExecutor).
    void SetWaitFlag(int32_t* wait) { m_wait = wait; }

private:
    // The first step of the command → 1 when it finished.
    int Execute(int32_t id, bool waits, CCmdList* list, int32_t index, float now);
    // The commands that act at once (aim, damage_reaction, end, lookat, the sensation switches,
    // set_velocity).
    void ActAtOnce(int32_t id, const t_npc_cmd_kind& kind, CCmdList* list, int32_t index, float now);
    // Asks the command-sequence metatask to start the task → 1 when the command finished (refused,
    // or a row that does not wait); a waiting row sets command state 1.
    int StartTask(int32_t task, CBaseObject* data, bool waits, float now);

    CCustomAgent* m_agent;
    int32_t* m_wait = nullptr;
};
