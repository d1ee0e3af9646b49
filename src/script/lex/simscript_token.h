// Token record of the script lexer and the token kinds of the language.
#pragma once

#include <cstdint>

// Token kinds 0-64; the names of EScriptTokenKind follow the kind-name table of the lexer.
enum EScriptTokenKind : int32_t {
    STK_INTEGER = 0, STK_FLOAT = 1, STK_STRING = 2, STK_IDENTIFIER = 3,
    STK_ADD_ASSIGN = 4, STK_PLUS = 5, STK_AND_ASSIGN = 6, STK_ASSIGN = 7, STK_BIT_AND = 8, STK_BIT_OR = 9,
    STK_DEC = 10, STK_DIV_ASSIGN = 11, STK_DIV = 12, STK_EQ = 13, STK_GE = 14, STK_GT = 15, STK_INC = 16,
    STK_SHL_ASSIGN = 17, STK_LBRACE = 18, STK_SHL = 19, STK_LPAREN = 20, STK_LE = 21, STK_AND = 22,
    STK_NOT = 23, STK_OR = 24, STK_LT = 25, STK_MOD_ASSIGN = 26, STK_MOD = 27, STK_MUL_ASSIGN = 28,
    STK_MUL = 29, STK_NE = 30, STK_TILDE = 31, STK_OR_ASSIGN = 32, STK_SHR_ASSIGN = 33, STK_RBRACE = 34,
    STK_SHR = 35, STK_RPAREN = 36, STK_DOT = 37, STK_SUB_ASSIGN = 38, STK_MINUS = 39, STK_XOR_ASSIGN = 40,
    STK_XOR = 41, STK_SPACE = 42, STK_SEMICOLON = 43, STK_COMMA = 44, STK_EOL = 45, STK_EOF = 46,
    STK_NONE = 47,
    STK_DEFINE = 48, STK_INCLUDE = 49, STK_FALSE = 50, STK_TRUE = 51, STK_BOOL = 52, STK_BREAK = 53,
    STK_ELSE = 54, STK_FLOAT_KW = 55, STK_FOR = 56, STK_GOTO = 57, STK_HANDLE = 58, STK_IF = 59,
    STK_INT = 60, STK_ON = 61, STK_RETURN = 62, STK_STRING_KW = 63, STK_VARIABLES = 64,
    STK_KIND_COUNT = 65
};

// Longest text of a string literal, identifier or other word.
constexpr int kScriptMaxWord = 255;

// One token. The 32-bit design kept a 32-bit value word that could point at
// the record's own text; here the word is pointer-wide, so the record widens.
struct t_simscript_token {
    int32_t line = 0;          // source line of the token's first character
    int32_t kind = STK_NONE;   // EScriptTokenKind
    int32_t cls = 3;           // token class: 1 literal or name, 0 operator, 2 keyword, 3 other
    char text[kScriptMaxWord + 1] = {};  // kinds 2 and 3
    union {
        int32_t i;             // kind 0
        float f;               // kind 1
        const char* s;         // kinds 2 and 3: points at this record's own text
    } value{};

    t_simscript_token() { value.s = nullptr; }
    t_simscript_token(const t_simscript_token& other) { *this = other; }
    // Copies line, kind and class; the text for kinds 2 and 3 (the value then points at the
    // copy's own text), the value for kinds 0 and 1, a null value for the rest.
    t_simscript_token& operator=(const t_simscript_token& other);
    // Kind 47 with a null value.
    void Clear();
};

// The name text of a kind, as "expected symbol" messages show it.
const char* ScriptTokenName(int32_t kind);
// The class of a kind.
int32_t ScriptTokenClass(int32_t kind);
