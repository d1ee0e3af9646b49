// Texts of token streams, for the readers of data files that take a STRING
// (and some an IDENTIFIER) where they expect a name or a path.
#pragma once

#include <string>

class CIStream;

// Reads the next token: a STRING, or an IDENTIFIER when identifier_too is set, gives its text into
// *text (when given) and true; any other kind gives false. The token is consumed, its text freed.
bool ReadTokenAsText(CIStream* stream, std::string* text, bool identifier_too = false);
