// The eight commands every game object runs in its command lists: "loop",
// "exec", "invoke_event", "wait", "sleep", "sleep_random", "play_vsnd" and
// "play_vsnd_wait" (the last four wait). CGameObjectCmdExecutor carries one
// out step by step for its object; the object's PrepareCommand checks their
// parameters when a list is attached.
#pragma once

#include "core/simulation/cmd_executor.h"

#include <cstdint>
#include <string>

class CBaseObject;
class CCmdList;
class CGameObject;

enum EGameObjectCmd : int32_t {
    GOC_LOOP = 0,
    GOC_EXEC = 1,
    GOC_INVOKE_EVENT = 2,
    GOC_WAIT = 3,
    GOC_SLEEP = 4,
    GOC_SLEEP_RANDOM = 5,
    GOC_PLAY_VSND = 6,
    GOC_PLAY_VSND_WAIT = 7,
};

// The expression of a "wait" command: its one string parameter, else its whole parameter text.
std::string WaitExpressionText(CCmdList* list, int32_t index);

class CGameObjectCmdExecutor : public ICmdExecutor {
public:
    explicit CGameObjectCmdExecutor(CGameObject* object) : m_object(object) {}

    // The command of the step's list by name (ids of the table above) → 1 when finished.
    int Step(t_cmd_step& step) override;
    // Where the object keeps its wait flag (set by CreateCmdExecutor).
    void SetWaitFlag(int32_t* wait) { m_wait = wait; }

private:
    int RunCommand(int32_t id, t_cmd_step& step, bool first);

    CGameObject* m_object;
    int32_t* m_wait = nullptr;
};

// The command's row in the game object's table → its id and waits flag; 0 for another name.
int FindGameObjectCmd(const char* name, int32_t* id, int32_t* waits);
// 1 when the sound system knows the sound shader of that name.
int IsKnownSoundShader(CGameObject* object, const char* name);
// "Error: Bad number of parameters in command list ..." for command index of the list → 0.
int ReportBadCmdCount(CBaseObject* log, CCmdList* list, int32_t index);
// "Error: Bad type of parameters in command list ..." for command index of the list → 0.
int ReportBadCmdType(CBaseObject* log, CCmdList* list, int32_t index);
// "Error: Object '%s' referenced in command list ..., doesn't exists" for the object name and
// command index of the list → 0.
int ReportCmdNoObject(CBaseObject* log, CCmdList* list, int32_t index, const char* object);
// One step of a command that plays the v-sound of its one string parameter on its first step →
// 1 finished: at once without wait or when nothing plays; with wait once the emitter has gone.
int StepPlayVSound(CGameObject* object, t_cmd_step& step, bool first, bool wait);
// The parameter check of command index of the list for a game object (messages to log) → 1 valid.
int CheckGameObjectCmd(CGameObject* object, CCmdList* list, int32_t index, int32_t id, CBaseObject* log);
