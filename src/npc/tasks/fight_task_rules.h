// The rules the fight and reaction tasks share: the ammunition of the weapon
// in the right hand, the nested draw of a fire or pause time, the choice
// between a single shot and a burst, the interrupt cascade of a task with
// sub-tasks (fire, guard, move) and its late finish, the check that the held
// fight position still stands, the turn of a direction about the vertical,
// and the re-aim while firing from a step-out (or in the open).
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

class CAI_Metatask;
class CAI_Task;
class CCustomAgent;
class t_fm_location_dscr;

namespace fight_task_rules {

constexpr float kLowAmmoShare = 0.25f;

// The weapon in the right hand has a magazine, and magazine × 0.25 is at least the rounds left in
// its slot; false without a weapon or without a slot.
bool IsAmmoLow(CCustomAgent* agent);

// A time drawn from the owner between a low bound drawn about min (× 0.9 .. × 1.1) and a high
// bound drawn about max; the draws come low bound, high bound, value.
float DrawPhaseTime(CCustomAgent* agent, float min, float max);
// The fire time of a cover fire phase ("min_fire_time", "max_fire_time") and the pause after it
// ("fight_min_timeout_between_fire", "fight_max_timeout_between_fire"), drawn as DrawPhaseTime.
float DrawFireTime(CCustomAgent* agent);
float DrawFirePause(CCustomAgent* agent);

constexpr float kSingleShotShare = 0.3f;
// One trigger pull of hand 0's firearm: a single shot when a draw in [0, 1] is below 0.3, else a
// burst → the time the next pull may come (now when the weapon cannot fire).
float FireBurst(CCustomAgent* agent, float now);

// Which sub-tasks an interrupt cascade reaches besides the move task.
enum class ECascadeFire {
    always,      // the fire task is always interrupted
    when_dying,  // only when the metatask taking over is the dying one
    never,
};

// The sub-tasks of task (fire, guard when asked, move) that run and are not yet interrupted are
// interrupted with the same arguments, in that order.
void InterruptSubTasks(CAI_Task* task, float now, bool success, CAI_Metatask* next, bool dying, ECascadeFire fire,
                       bool guard);
// After the kind's own clean-up: the task finishes at once when the interrupt is hard or the move
// task does not run or may not be interrupted → true; else it stays interrupted and running.
bool FinishInterrupted(CAI_Task* task, float now, bool success, bool dying);
// In the update of an interrupted task: once its move task has stopped it finishes without
// success → true.
bool FinishWhenMoveStopped(CAI_Task* task, float now);

// The agent's held fight position when it still has one whose cover post resolves, else null.
t_fm_location_dscr* HeldCoverPosition(CCustomAgent* agent);
// For a state that needs the fight position: HeldCoverPosition, and without one the task
// interrupts itself without success (its parent metatask taking over) → null.
t_fm_location_dscr* KeepFightPosition(CAI_Task* task, CCustomAgent* agent, float now);

// (x cos a − z sin a, y, x sin a + z cos a).
Vec3 TurnAboutY(const Vec3& direction, float angle);

// The re-aim at each re-aim time of a firing state: while the aimed object is the opponent and a
// shot can hit it, the aim at the opponent is renewed → true; else, against the player, a hazard
// near it becomes the aimed object → true; else the agent aims at the opponent, the running fire
// task holds its fire, and the answer is false (the caller ends its task with success).
bool ReaimWhileFiring(CCustomAgent* agent, float now);

}  // namespace fight_task_rules
