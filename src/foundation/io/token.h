// The one token record of all text data: what every lexer of the engine hands
// out, from the text form and from the binarized form alike.
#pragma once
#include <cstdint>

enum ETokenKind : uint8_t {
    TK_EOF = 0,
    TK_INTEGER = 1,
    TK_REAL = 2,
    TK_STRING = 3,
    TK_IDENTIFIER = 4,
    TK_REALD = 5,
    TK_NOKEYWORD = 6,
    TK_BLANK = 7,
    TK_LBRACE = 8,
    TK_RBRACE = 9,
    TK_LPAREN = 10,
    TK_RPAREN = 11,
    TK_COMMA = 12,
    TK_UNKNOWN = 255,
};

enum ETokenCategory : uint16_t {
    TC_KEYWORD = 0,
    TC_SEPARATOR = 1,
    TC_END = 2,
    TC_VALUE = 3,
    TC_IDENTIFIER = 4,
};

// A token, passed by value. 32 bytes here as in the 32-bit design (the text
// pointer is 8 bytes; the padding shrank to make room). Whoever receives a
// token with a text owns it and must Clear it.
struct CToken {
    uint8_t kind = TK_EOF;
    union {
        int64_t raw;
        int32_t i;       // INTEGER (first four bytes)
        double d;        // REAL and REALD
        char* text;      // a text a NOKEYWORD token may hold
    } value{0};
    char* text = nullptr;  // STRING and IDENTIFIER: owned, zero-terminated
    uint16_t category = 0;
    int32_t line = -1;

    // Frees the text of a STRING or IDENTIFIER token (and the value text of a
    // NOKEYWORD token); the kind and the other fields stay.
    void Clear();
    bool HasText() const { return kind == TK_STRING || kind == TK_IDENTIFIER; }
    // INTEGER, REAL or REALD as a double (0 for other kinds).
    double Number() const;
};
static_assert(sizeof(CToken) == 32, "a token record is 32 bytes");

// The category of a known kind (0 for unknown kinds).
inline uint16_t TokenCategory(int kind)
{
    constexpr uint16_t kCategories[] = {TC_END,       TC_VALUE,     TC_VALUE,     TC_VALUE,     TC_IDENTIFIER,
                                        TC_VALUE,     TC_KEYWORD,   TC_SEPARATOR, TC_SEPARATOR, TC_SEPARATOR,
                                        TC_SEPARATOR, TC_SEPARATOR, TC_SEPARATOR};
    return kind >= 0 && kind < int(sizeof(kCategories) / sizeof(kCategories[0])) ? kCategories[kind] : 0;
}
// The name of a kind ("EOF", "INTEGER", ... "{", ","), or null for an unknown kind.
const char* TokenKindName(int kind);
