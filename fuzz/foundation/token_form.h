// The form a fuzz input of token data is read in: a binarized token stream
// starts with a token kind (end of data up to an opening brace), bytes that
// lie below the blanks and characters of the text form, as the prefab library
// tells a binarized file from a text one. Reading each input in its own form
// alone loses nothing the fuzzer can reach: text bytes given to the binarized
// lexer, or binarized bytes to the text lexer, only meet that lexer's
// handling of stray bytes, which inputs of its own form reach wherever such a
// byte falls; and it halves the cost of an input.
#pragma once

#include "foundation/io/token.h"

#include <cstddef>
#include <cstdint>

// 1 when the bytes are to be read as binarized tokens, 0 as text.
inline int FuzzInputIsBinarized(const uint8_t* data, size_t size)
{
    return size > 0 && data[0] <= TK_LBRACE ? 1 : 0;
}
