/*
 * Converts number tokens to float or int, leaving the caller's value untouched when the kind or
 * range does not fit.
 */
#include "foundation/io/token_number.h"

#include "foundation/io/istream.h"

#include <cfloat>

bool TokenAsFloat(const CToken& token, bool allow_reald, float* value)
{
    if (token.kind == TK_INTEGER) {
        *value = float(token.value.i);
        return true;
    }
    if (token.kind != TK_REAL && !(allow_reald && token.kind == TK_REALD))
        return false;
    const double number = token.value.d;
    *value = number > FLT_MAX ? FLT_MAX : number < -FLT_MAX ? -FLT_MAX : float(number);
    return true;
}

bool ReadTokenAsFloat(CIStream* stream, float* value, bool allow_reald)
{
    CToken token = stream->NextToken();
    const bool number = TokenAsFloat(token, allow_reald, value);
    token.Clear();
    return number;
}

bool ReadTokenAsInt(CIStream* stream, int32_t* value)
{
    CToken token = stream->NextToken();
    // Clearing first is fine: it frees texts only, so the kind and the number are still readable
    // below.
    token.Clear();
    if (token.kind == TK_INTEGER) {
        *value = token.value.i;
        return true;
    }
    if (token.kind != TK_REAL && token.kind != TK_REALD)
        return false;
    const double number = token.Number();
    // Both bounds are exclusive because truncation follows: -2147483648.9 passes and becomes
    // -2147483648. The negated form also rejects NaN.
    if (!(number > -2147483649.0 && number < 2147483648.0))
        return false;
    *value = int32_t(number);
    return true;
}
