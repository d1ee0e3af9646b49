// The helicopter's command-list commands: "FlyTo", "FlyThrough" and
// "FollowTarget" give an order and hold the list until it is over;
// "SetVelocity", "SetFlightProps", "SetDampening", "SetHeading" and
// "SetPathWaypoints" finish at once. CHelicopterCmdExecutor steps them for
// its helicopter.
#pragma once

#include "core/simulation/cmd_executor.h"

#include <cstdint>

class CHelicopter;

enum EHelicopterCmd : int32_t {
    HC_FLY_TO = 0,
    HC_SET_VELOCITY = 1,
    HC_SET_FLIGHT_PROPS = 2,
    HC_SET_DAMPENING = 3,
    HC_FLY_THROUGH = 4,
    HC_FOLLOW_TARGET = 5,
    HC_SET_HEADING = 6,
    HC_SET_PATH_WAYPOINTS = 7,
};

class CHelicopterCmdExecutor : public ICmdExecutor {
public:
    explicit CHelicopterCmdExecutor(CHelicopter* helicopter) : m_helicopter(helicopter) {}

    // → 1 when the command finished; an order goes on while the order state is 0 or 2, and a
    // target that is not found yet is looked for again at the next step.
    int Step(t_cmd_step& step) override;
    void SetWaitFlag(int32_t* wait) { m_wait = wait; }

private:
    int RunCommand(int32_t id, t_cmd_step& step);

    CHelicopter* m_helicopter;
    int32_t* m_wait = nullptr;
};

// The row of the helicopter's table → 1 with its id and waits flag; 0 for another name.
int FindHelicopterCmd(const char* name, int32_t* id, int32_t* waits);
