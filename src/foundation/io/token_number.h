// Numbers of token streams read as floats, for the readers of data files that
// take an INTEGER or a REAL where they expect a number.
#pragma once

#include <cstdint>

class CIStream;
struct CToken;

// The token's number as a float: INTEGER and REAL always, REALD when allow_reald is set → true;
// a value beyond the float range clamps to the largest float of its sign. Other kinds → false.
bool TokenAsFloat(const CToken& token, bool allow_reald, float* value);

// Reads the next token: an INTEGER or a REAL (and a REALD when allow_reald is set, as the text
// form of COStream::WriteFloat reads back) gives its value as a float and true; any other kind
// gives false (the token is consumed, its text freed).
bool ReadTokenAsFloat(CIStream* stream, float* value, bool allow_reald = false);

// Reads the next token: an INTEGER gives its value, a REAL or REALD inside the 32-bit range its value
// truncated toward zero, and true; any other kind or a real out of range gives false (the token is
// consumed, its text freed).
bool ReadTokenAsInt(CIStream* stream, int32_t* value);
