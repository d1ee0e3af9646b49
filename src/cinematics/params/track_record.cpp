/*
 * Reads and writes the pieces that track records share: the head, and single int, float and text
 * values. Each reader takes one token and returns false if its kind does not fit; that token is
 * already consumed.
 */
#include "cinematics/params/track_record.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/strings/shared_str.h"

#include <cfloat>
#include <cmath>

bool ReadTrackHead(CIStream* stream, int32_t* count)
{
    int32_t version = 0;
    return ReadTrackInt(stream, &version) && ReadTrackInt(stream, count) && *count >= 0;
}

bool WriteTrackHead(COStream* stream, int32_t count) { return stream->WriteInt(1) && stream->WriteInt(count); }

bool ReadTrackInt(CIStream* stream, int32_t* value)
{
    CToken token = stream->NextToken();
    // Kind and number are used after Clear, whereas ReadTrackText must take the text before it.
    token.Clear();
    if (token.kind != TK_INTEGER)
        return false;
    *value = token.value.i;
    return true;
}

bool ReadTrackFloat(CIStream* stream, float* value)
{
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind != TK_INTEGER && token.kind != TK_REAL && token.kind != TK_REALD)
        return false;
    const double number = token.Number();
    // Written as a negated comparison so that NaN, which fails every comparison, is refused along
    // with values like 1e39.
    if (!(std::fabs(number) <= double(FLT_MAX)))
        return false;
    *value = float(number);
    return true;
}

bool ReadTrackText(CIStream* stream, CSharedStr* text)
{
    CToken token = stream->NextToken();
    if (token.kind != TK_STRING && token.kind != TK_IDENTIFIER) {
        token.Clear();
        return false;
    }
    *text = token.text;
    token.Clear();
    return true;
}
