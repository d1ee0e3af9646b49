// CPhonemeExtract: makes the lip-sync sentence of a voice wave from its
// phoneme text, records read case-insensitively:
//   word <start ms> <end ms> <word>       ignored
//   phn  <start ms> <end ms> <phoneme>    one key, a phoneme outside the set dropped
// A derived class supplies the text of a wave (GetPhonemeText).
#pragma once

#include "foundation/object/base_object.h"

#include <string>

class CLipSyncSentence;

class CPhonemeExtract : public CBaseObject {
public:
    // The sentence of the wave, named after the wave's file name without folder and extension,
    // keys sorted, length 0 → 1 and *sentence (the caller's); 0 and null when there is no text or
    // a record's tokens are of the wrong kind.
    virtual int Extract(const char* wave_path, CLipSyncSentence** sentence);
    // The phoneme text of the wave → 1, or 0 when there is none.
    virtual int GetPhonemeText(const char* wave_path, std::string* text) = 0;

    // The sentence of the text under the name (the text reader of Extract) → 1 and *sentence, or 0
    // and null.
    int ReadPhonemeText(const char* text, const char* name, CLipSyncSentence** sentence);
};
