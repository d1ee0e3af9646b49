// The NPC's stances 1-12: the crouch amount each hands to the walker's
// crouch blend and the idle kind each shows, the tables the stance code, the
// hands and the lean tasks read.
#pragma once

#include <cstdint>

constexpr int32_t kStanceCount = 12;
// The crouch amount of a stance 1-12; 0 for any other stance.
float StanceCrouchAmount(int32_t stance);
// The idle kind of a stance: 2 and 3 → 2, 4-11 → 11-18, any other → 0.
int32_t StanceToIdleKind(int32_t stance);
