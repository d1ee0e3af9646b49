/*
 * Each read takes one token from the stream, even when its kind is wrong, so a failed read cannot
 * be retried as another kind; *out is then left unchanged.
 */
#include "physics/sim/phys_tokens.h"

#include "foundation/io/text_token_reader.h"

int ReadPhysNumber(CIStream* stream, float* out)
{
    t_phys_token next(stream);
    if (!next.IsNumber())
        return 0;
    *out = next.Is(TK_INTEGER) ? static_cast<float>(next.token.value.i) : RealToFloat(next.token.value.d);
    return 1;
}

int ReadPhysInteger(CIStream* stream, int32_t* out)
{
    t_phys_token next(stream);
    if (!next.Is(TK_INTEGER))
        return 0;
    *out = next.token.value.i;
    return 1;
}

int ExpectPhysToken(CIStream* stream, int kind)
{
    t_phys_token next(stream);
    return next.Is(kind) ? 1 : 0;
}
