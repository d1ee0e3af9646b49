// CCamScriptLexer: the lexer of camera scripts. It reads a character source and hands out one
// token at a time with the line (zero-based) on which the token starts. Spaces, tabs and line
// feeds separate tokens, "//" starts a comment to the end of the line, a double quote ends a word
// and starts a string, ":" is a token of its own. A lexical error prints its message to the
// standard error stream and makes this and every later token the end token.
#pragma once

#include <cstdint>
#include <string>

class CSource;

// Token kinds of camera scripts.
enum ECamTokenKind : int32_t {
    CTK_END = 0,
    CTK_INTEGER = 1,
    CTK_REAL = 2,
    CTK_STRING = 3,
    CTK_IDENTIFIER = 4,
    CTK_REALD = 5,
    CTK_CALL = 7,
    CTK_HALT = 8,
    CTK_MOVE = 9,
    CTK_STAY = 10,
    CTK_WAITFOR = 11,
    CTK_COLON = 13,
    CTK_INVALID = 255,
};

struct t_cam_token {
    int32_t kind = CTK_END;
    int32_t line = 0;
    std::string text;   // STRING, IDENTIFIER and the word of every other kind
    int64_t integer = 0;
    double real = 0.0;
    // INTEGER or REAL as a double.
    double Number() const { return kind == CTK_INTEGER ? double(integer) : real; }
};

class CCamScriptLexer {
public:
    static constexpr size_t kMaxWord = 254;
    static constexpr size_t kMaxString = 255;

    // Reads the source (not owned), which stays open while the lexer runs.
    explicit CCamScriptLexer(CSource* source) : m_source(source) {}
    t_cam_token Next();

private:
    int Get();
    void Unget(int ch);
    // Skips blanks and comments → the first character of a token, or -1 at the end.
    int SkipBlanks();
    t_cam_token ReadString(int line);
    t_cam_token ReadWord(int first, int line);
    // Prints the message and ends the input.
    t_cam_token Fail(const char* message, int line);

    CSource* m_source;
    bool m_failed = false;
};

// The kind of a word: a keyword (any letter case), INTEGER, REAL, IDENTIFIER or invalid; the
// token's value is filled in.
void ClassifyCamWord(t_cam_token* token);
