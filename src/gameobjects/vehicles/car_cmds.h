// CCarCmdExecutor: runs a car's list commands: "DrivePath" starts AI driving
// and finishes when the car no longer drives; "DriveManual" and "StopDriving"
// (also "SetVelocity") finish on their first step.
#pragma once

#include "core/simulation/cmd_executor.h"

class CCar;

class CCarCmdExecutor : public ICmdExecutor {
public:
    explicit CCarCmdExecutor(CCar* car) : m_car(car) {}
    int Step(t_cmd_step& step) override;
    void SetWaitFlag(int32_t* wait) { m_wait = wait; }

private:
    CCar* m_car;
    int32_t* m_wait = nullptr;
};
