// CCA_AI_Metatask_CmdSeqImpl: metatask 2, "EXEC CMD SEQ". Runs a level
// script's named command list on the NPC: the list of the named scene
// object's entity (else the NPC's own) is attached with m_curr_command as its
// start, and commands that need a task start it through RunTask. A failed
// start, and an ended list, raise the standard event of the NPC's behaviour
// mode on every update until another metatask is scheduled (a schedule while
// this one runs waits for the machine's next regular update). States: 1
// start, 2 running. Main thread only.
#pragma once

#include "npc/metatasks/record_metatask.h"

#include <cstdint>

class CCA_AI_Metatask_CmdSeqImpl : public CCA_AI_RecordMetatask<CCA_AI_Metatask_CmdSeq> {
    CV_DECLARE_RTTI()

public:
    enum ECmdSeqState : int32_t { CS_START = 1, CS_RUNNING = 2 };

    CCA_AI_Metatask_CmdSeqImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name);

    // The handshake; the scheduled record becomes the current one, the NPC's sequence flag is set
    // and the state is 1.
    bool TryActivate(float now, float dt, CAI_Metatask* current, int32_t* drop) override;
    // Makes way at once: the NPC's m_scheduled_cmd_seq_action 2, the next start at the first
    // command, every running task interrupted.
    void Deactivate(float now, CAI_Metatask* next, int32_t* result) override;
    void Update(float now, float dt) override;
    // The list's name, " " without one.
    const char* GetDescription() override;
    // Prepare (now, 2, 0, data, 0) of the task of the code → whether it started.
    bool RunTask(float now, int32_t code, CBaseObject* data) override;

    int32_t GetState() const { return m_state; }

    // The running command's index; the next start begins there.
    int32_t m_curr_command = 0;

private:
    // Attaches the list → true in state 2; false after logging why it cannot.
    bool StartList();

    int32_t m_state = 0;
};
