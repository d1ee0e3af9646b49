/*
 * Takes one token from a stream and hands its text to the caller as a string.
 */
#include "foundation/io/token_text.h"

#include "foundation/io/istream.h"
#include "foundation/io/token.h"

bool ReadTokenAsText(CIStream* stream, std::string* text, bool identifier_too)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == TK_STRING || (identifier_too && token.kind == TK_IDENTIFIER);
    if (ok && text)
        *text = token.text ? token.text : "";
    // Runs after the copy, since it frees the buffer copied from.
    token.Clear();
    return ok;
}
