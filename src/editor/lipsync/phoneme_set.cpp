/*
 * Maps phoneme names to codes and back through one table, with kPhonemeNone or null as the answer
 * when there is no match.
 */
#include "editor/lipsync/phoneme_set.h"

#include <cstring>

// A name's position is its code, so reordering entries changes what the facial node shows for it.
const char* const g_PhonemeNames[kPhonemeNone] = {
    "x",  "IY", "IH", "EH", "AE", "AH", "UW", "UH", "AA", "AO",  // 0..9
    "EY", "AY", "OY", "AW", "OW", "l",  "r",  "y",  "w",  "ER",  // 10..19
    "m",  "n",  "NG", "CH", "j",  "DH", "b",  "d",  "g",  "p",   // 20..29
    "t",  "k",  "z",  "ZH", "v",  "f",  "TH", "s",  "SH", "h",   // 30..39
};

int32_t PhonemeCodeFromName(const char* name)
{
    if (!name)
        return kPhonemeNone;
    // Exact match by linear scan: "AH" gives 5, "ah" gives kPhonemeNone.
    for (int32_t code = 0; code < kPhonemeNone; ++code)
        if (std::strcmp(name, g_PhonemeNames[code]) == 0)
            return code;
    return kPhonemeNone;
}

const char* PhonemeNameFromCode(int32_t code)
{
    return code >= 0 && code < kPhonemeNone ? g_PhonemeNames[code] : nullptr;
}
