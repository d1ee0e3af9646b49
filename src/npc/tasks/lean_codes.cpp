// The lean codes of the cover tasks.
#include "npc/tasks/lean_codes.h"

#include "npc/agent/custom_agent.h"
#include "npc/stance_table.h"
#include "npc/tasks/fight_task_rules.h"

namespace lean_codes {

namespace {

// Converts between a lean code and its stance, kind and side. CodeFor builds a code and the other
// functions take one apart; nothing is stored, and only IsUsableAtPost asks the agent.
constexpr int32_t kAtPost = 2;
constexpr float kStepOutRightTurn = 3.92f;
constexpr float kStepOutLeftTurn = 2.35f;
// The crouched codes lie four above the standing ones.
constexpr int32_t kCrouchedShift = 4;

bool IsLeanCode(int32_t code)
{
    return code >= kFirst && code <= kLast;
}

}  // namespace

int32_t Kind(int32_t code)
{
    switch (code) {
    case 6:
    case 7:
    case 10:
    case 11: return kStepOut;
    default: return kLean;
    }
}

bool IsLeftLean(int32_t code)
{
    return code == 4 || code == 6 || code == 8 || code == 10;
}

bool NeedsLeftSide(int32_t code)
{
    // Code 4 leans left and needs the left side; code 6 also counts as left but is a step-out, so
    // it needs the right.
    return Kind(code) == kLean ? IsLeftLean(code) : !IsLeftLean(code);
}

int32_t CodeFor(int32_t kind, bool left, bool crouched)
{
    // A crouched step-out on the left is 7 + 4 = 11.
    const int32_t standing = kind == kStepOut ? (left ? 7 : 6) : (left ? 4 : 5);
    return crouched ? standing + kCrouchedShift : standing;
}

int32_t FiringPose(int32_t code)
{
    return code - 1;
}

int32_t PoseAfter(int32_t code)
{
    return StanceToIdleKind(code);
}

bool IsUsableAtPost(CCustomAgent* agent, int32_t code)
{
    // The range test comes first, so 0, meaning no lean, is refused.
    return IsLeanCode(code) && agent->IsAtHeldLocation(kAtPost);
}

Vec3 FacingAtPost(const Vec3& forward, int32_t code)
{
    if (Kind(code) != kStepOut)
        return forward;
    return fight_task_rules::TurnAboutY(forward, IsLeftLean(code) ? kStepOutRightTurn : kStepOutLeftTurn);
}

}  // namespace lean_codes
