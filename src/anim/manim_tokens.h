// Tokens of graph files as the graph readers take them: each token's text is
// copied out and the stream's token cleared at once, so that no reader path
// can leave a token's text behind.
#pragma once

#include <cstdint>
#include <string>

class CBaseObject;
class CIStream;

struct t_manim_token {
    int kind = 0;          // ETokenKind, or a separator kind of the lexer
    std::string text;      // STRING and IDENTIFIER
    int32_t integer = 0;   // INTEGER
    float number = 0.0f;   // INTEGER, REAL and REALD as a float (clamped to the float range)

    bool IsName() const;
    // INTEGER or REAL; REALD too when allow_reald is set.
    bool IsNumber(bool allow_reald = true) const;
    bool Is(int token_kind) const { return kind == token_kind; }
    // A name equal to the text, letter case ignored.
    bool IsWord(const char* word) const;
};

// The stream's name, or "" for a stream without one.
const char* ManimStreamName(CIStream* stream);

// The next token of the stream's current lexer.
t_manim_token ReadManimToken(CIStream* stream);
// The next token as a name (STRING or IDENTIFIER) into *out → 1, else 0.
int ReadManimName(CIStream* stream, std::string* out);
// The next token as a number (INTEGER, REAL or REALD) into *out → 1, else 0.
int ReadManimNumber(CIStream* stream, float* out);
// Logs "syntax error in \"%s\" on line %d" with the stream's name and line through the reporter.
void ReportManimSyntaxError(CBaseObject& reporter, CIStream* stream);
