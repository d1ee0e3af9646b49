// The phoneme set of lip-sync sentences: 40 named phonemes, codes 0..39, and
// code 40 for no phoneme. The facial node indexes its visemes by these codes.
#pragma once

#include <cstdint>

// The code that stands for no phoneme (a name outside the set, a lookup that finds nothing).
constexpr int32_t kPhonemeNone = 40;

// Code to name, 0..39; names are matched case-sensitively.
extern const char* const g_PhonemeNames[kPhonemeNone];

// The code of the name, kPhonemeNone for a name outside the set (or null).
int32_t PhonemeCodeFromName(const char* name);
// The name of the code, null for a code without one (40 and anything outside 0..39).
const char* PhonemeNameFromCode(int32_t code);
