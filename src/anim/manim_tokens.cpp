/*
 * Turns stream tokens into self-contained values for the node readers. ReadManimName and
 * ReadManimNumber both build on ReadManimToken and take one token whether or not it fits, so a
 * caller cannot retry the same token as another type.
 */
#include "anim/manim_tokens.h"

#include "foundation/io/istream.h"
#include "foundation/object/base_object.h"
#include "foundation/io/token_number.h"

#include <strings.h>

bool t_manim_token::IsName() const { return kind == TK_STRING || kind == TK_IDENTIFIER; }

bool t_manim_token::IsNumber(bool allow_reald) const
{
    return kind == TK_INTEGER || kind == TK_REAL || (allow_reald && kind == TK_REALD);
}

bool t_manim_token::IsWord(const char* word) const { return IsName() && strcasecmp(text.c_str(), word) == 0; }

// A null name becomes an empty string because callers pass the result to %s.
const char* ManimStreamName(CIStream* stream) { return stream->GetName() ? stream->GetName() : ""; }

t_manim_token ReadManimToken(CIStream* stream)
{
    CToken token = stream->NextToken();
    t_manim_token out;
    out.kind = token.kind;
    // Text is copied before token.Clear() below, so the result does not depend on the token.
    if (token.HasText() && token.text)
        out.text = token.text;
    if (token.kind == TK_INTEGER)
        out.integer = token.value.i;
    // Runs for integers too, which lets ReadManimNumber return number without checking the kind
    // again.
    TokenAsFloat(token, true, &out.number);
    token.Clear();
    return out;
}

int ReadManimName(CIStream* stream, std::string* out)
{
    t_manim_token token = ReadManimToken(stream);
    // On a mismatch *out keeps its old value.
    if (!token.IsName())
        return 0;
    *out = std::move(token.text);
    return 1;
}

int ReadManimNumber(CIStream* stream, float* out)
{
    t_manim_token token = ReadManimToken(stream);
    if (!token.IsNumber())
        return 0;
    *out = token.number;
    return 1;
}

void ReportManimSyntaxError(CBaseObject& reporter, CIStream* stream)
{
    reporter.Error("syntax error in \"%s\" on line %d", stream->GetName() ? stream->GetName() : "", stream->GetLine());
}
