// The lean codes of the cover tasks: one integer (4-11) that names the
// stance (standing 4-7, crouched 8-11), the kind (a lean past the post's
// edge or a step out from behind it) and the side of the post it needs. The
// move task takes it as its target stance and the stance code as a stance.
//
//   code  stance    kind      side   pose firing  pose after
//   4     standing  lean      left   3            11
//   5     standing  lean      right  4            12
//   6     standing  step-out  right  5            13
//   7     standing  step-out  left   6            14
//   8     crouched  lean      left   7            15
//   9     crouched  lean      right  8            16
//   10    crouched  step-out  right  9            17
//   11    crouched  step-out  left   10           18
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

class CCustomAgent;

namespace lean_codes {

constexpr int32_t kFirst = 4;
constexpr int32_t kLast = 11;
// The kinds.
constexpr int32_t kLean = 1;
constexpr int32_t kStepOut = 2;

// 2 for the step-out codes 6, 7, 10, 11; 1 otherwise.
int32_t Kind(int32_t code);
// True for 4, 6, 8, 10.
bool IsLeftLean(int32_t code);
// The side of the post the code needs: a lean its own, a step-out the other.
bool NeedsLeftSide(int32_t code);
// The lean of the kind on the side at the stance (crouched or standing).
int32_t CodeFor(int32_t kind, bool left, bool crouched);
// The pose held while firing from the lean: the code − 1.
int32_t FiringPose(int32_t code);
// The pose that comes back from the lean (the stance's idle kind: 4-11 give 11-18).
int32_t PoseAfter(int32_t code);
// A code of 4-11 while the agent stands within 2 units of its held post.
bool IsUsableAtPost(CCustomAgent* agent, int32_t code);
// The facing at the post: its forward axis, turned about the vertical for a step-out (3.92 rad for
// 6 and 10, 2.35 rad for 7 and 11).
Vec3 FacingAtPost(const Vec3& forward, int32_t code);

}  // namespace lean_codes
