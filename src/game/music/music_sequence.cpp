/*
 * Parses a track list with small readers that each consume one token, clear it and tell whether it
 * fitted. ReadMusicSequence chains them in file order and gives up at the first misfit.
 */
#include "game/music/music_sequence.h"

#include "foundation/io/istream.h"
#include "foundation/io/token.h"
#include "foundation/io/token_number.h"

#include <cmath>
#include <cstring>

namespace {

// Reads the next token into *out (the caller clears it) → its kind.
int Next(CIStream* stream, CToken* out)
{
    *out = stream->NextToken();
    return out->kind;
}

bool ReadKind(CIStream* stream, int kind)
{
    CToken token;
    const bool match = Next(stream, &token) == kind;
    token.Clear();
    return match;
}

bool ReadInt(CIStream* stream, int32_t* value)
{
    CToken token;
    const bool match = Next(stream, &token) == TK_INTEGER;
    *value = token.value.i;
    token.Clear();
    return match;
}

// An INTEGER, REAL or REALD that is a finite number.
bool ReadNumber(CIStream* stream, float* value)
{
    CToken token;
    Next(stream, &token);
    const bool number = TokenAsFloat(token, true, value) && std::isfinite(*value);
    token.Clear();
    return number;
}

bool ReadName(CIStream* stream, std::string* name)
{
    CToken token;
    const bool match = Next(stream, &token) == TK_STRING && std::strlen(token.text) <= size_t(kMaxMusicName);
    if (match)
        *name = token.text;
    token.Clear();
    return match;
}

} // namespace

bool ReadMusicSequence(CIStream* stream, t_music_sequence* sequence)
{
    int32_t count = 0;
    if (!ReadKind(stream, TK_LBRACE) || !ReadInt(stream, &count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        t_music_track track;
        float unused = 0.0f;
        // The || chain reads left to right, so its order is the file's order; the two unused
        // numbers must still be read to reach the fade-out. The entry "a" 2 0 0 3.5 1 gives repeat
        // 2, fade-out 3.5 and pause 1.
        if (!ReadName(stream, &track.file) || !ReadInt(stream, &track.repeat) || !ReadNumber(stream, &unused) ||
            !ReadNumber(stream, &unused) || !ReadNumber(stream, &track.fade_out) || !ReadNumber(stream, &track.pause))
            return false;
        sequence->tracks.push_back(std::move(track));
    }
    // A count below the real number of tracks fails here, since a name stands where the brace
    // should be.
    return ReadKind(stream, TK_RBRACE);
}
