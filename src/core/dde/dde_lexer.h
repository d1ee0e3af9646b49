// The lexers of the data-extension family: CDDE_Lexer splits definition files
// (.dde) into tokens, CShellLexer splits command lines of the shell. Both are
// text lexers with their own keyword and separator tables: no escapes in
// strings, words of at most 254 characters, strings of at most 255.
#pragma once
#include "foundation/io/text_lexer.h"

// Token kinds of the definition language.
enum EDDE_TokenKind : int {
    DDE_TK_EOF = 0,
    DDE_TK_INTEGER = 1,
    DDE_TK_REAL = 2,
    DDE_TK_STRING = 3,
    DDE_TK_IDENTIFIER = 4,
    DDE_TK_REALD = 5,
    DDE_KW_ARRAY = 6,
    DDE_KW_BITARRAY_16 = 7,
    DDE_KW_BITARRAY_32 = 8,
    DDE_KW_BITARRAY_8 = 9,
    DDE_KW_BOOL = 10,
    DDE_KW_COLOR = 11,
    DDE_KW_ENUM = 12,
    DDE_KW_EXTEND = 13,
    DDE_KW_FLOAT = 14,
    DDE_KW_ID_VALUES = 15,
    DDE_KW_INT16 = 16,
    DDE_KW_INT32 = 17,
    DDE_KW_INT8 = 18,
    DDE_KW_INTERFACE = 19,
    DDE_KW_STRING = 20,
    DDE_KW_STRUCT = 21,
    DDE_KW_UINT16 = 22,
    DDE_KW_UINT32 = 23,
    DDE_KW_UINT8 = 24,
    DDE_SEP_BLANK = 25,
    DDE_SEP_LBRACE = 26,
    DDE_SEP_RBRACE = 27,
    DDE_SEP_LESS = 28,
    DDE_SEP_GREATER = 29,
    DDE_SEP_ASSIGN = 30,
    DDE_SEP_LBRACKET = 31,
    DDE_SEP_RBRACKET = 32,
    DDE_SEP_SEMICOLON = 33,
    DDE_SEP_COMMA = 34,
    DDE_TK_INVALID = 255,
};

// The type code (EDDE_TypeCode) of a type keyword's kind; DDE_UNKNOWN for every other kind.
int KeywordToTypeCode(int kind);

class CDDE_Lexer : public CTextLexer {
public:
    CDDE_Lexer();
    // The next token, with the category of this lexer's kinds.
    CToken NextToken() override;
    // "EOF" ... "REALD", the keywords, the separator texts; null for other kinds.
    const char* GetKindName(int kind) override;
};

// Token kinds of the command shell beyond the common literals 0-5.
enum EShellTokenKind : int {
    SHELL_KW_DUMP = 6,
    SHELL_KW_INFO = 7,
    SHELL_KW_SET = 8,
    SHELL_SEP_FIRST = 9,   // " ", dropped
    SHELL_SEP_LAST = 36,   // "\\"
};

class CShellLexer : public CTextLexer {
public:
    CShellLexer();
    CToken NextToken() override;
    // "EOF" ... "REALD", "DUMP", "INFO", "SET", the separator characters; null for other kinds.
    const char* GetKindName(int kind) override;
};
