// An NPC whose locomotion the test scripts: the motion operations record
// their calls and answer what the test sets (idle or moving, accepted or
// refused, the remaining distance and the path turn, the straight move's
// status), instead of moving a physics agent.
#pragma once

#include "combat_fixture.h"

#include <vector>

namespace npc_test {

class CScriptedWalker : public CShooterAgent {
public:
    using CShooterAgent::CShooterAgent;
    int IsLocomotionFinished() override { return idle ? 1 : 0; }
    int SetupMoveTo(const MoveRequest& request) override
    {
        requests.push_back(request);
        idle = !accept;
        return accept ? 1 : 0;
    }
    int TerminateMoveTo() override
    {
        ++terminations;
        return 1;
    }
    int MoveInDirection(const Vec3& direction, float value) override
    {
        straight_moves.emplace_back(direction, value);
        idle = !accept;
        return accept ? 1 : 0;
    }
    int StopMoveInDirection() override
    {
        ++straight_stops;
        return 1;
    }
    int GetMoveStatus() override { return status; }
    int GetMoveProgress(float* left, float* second, int* turn) override
    {
        *left = remaining;
        *second = 0.0f;
        *turn = turning;
        return idle ? 0 : 1;
    }
    int StartManoeuvre(int index, const float dir[4], int) override
    {
        manoeuvres.push_back({float(index), dir[0], dir[1], dir[2], dir[3]});
        idle = !accept;
        return accept ? 1 : 0;
    }

    bool idle = true;
    bool accept = true;
    int status = 0;
    float remaining = 100.0f;
    int turning = 0;
    int terminations = 0;
    int straight_stops = 0;
    std::vector<MoveRequest> requests;
    std::vector<std::pair<Vec3, float>> straight_moves;
    std::vector<std::vector<float>> manoeuvres;
};

}  // namespace npc_test
