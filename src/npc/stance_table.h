// The NPC's stances 1-12 and the crouch amount each hands to the walker's
// crouch blend: the one table the stance code and the hands read.
#pragma once

#include <cstdint>

constexpr int32_t kStanceCount = 12;
// The crouch amount of a stance 1-12; 0 for any other stance.
float StanceCrouchAmount(int32_t stance);
