/*
 * Sets up the common text lexer with keyword and separator tables for two small languages,
 * definition files and shell commands. Each NextToken takes the base lexer's token and derives its
 * category from the range its kind falls in: literals up to TK_REALD, then keywords, then
 * separators. GetKindName uses the same three ranges to get from a kind back to its text. The
 * tables, the separator strings and the kind enums must therefore stay in step.
 */
#include "core/dde/dde_lexer.h"

#include "core/dde/dde_types.h"

namespace {

// The blank separator is entered with the common blank kind, which the text
// lexer drops between tokens; its own kind number is never handed out.
const CTextLexer::t_keyword kDDEKeywords[] = {
    {"ARRAY", DDE_KW_ARRAY},   {"bitarray_16", DDE_KW_BITARRAY_16}, {"bitarray_32", DDE_KW_BITARRAY_32},
    {"bitarray_8", DDE_KW_BITARRAY_8}, {"BOOL", DDE_KW_BOOL},       {"COLOR", DDE_KW_COLOR},
    {"enum", DDE_KW_ENUM},     {"extend", DDE_KW_EXTEND},           {"FLOAT", DDE_KW_FLOAT},
    {"id_values", DDE_KW_ID_VALUES}, {"INT16", DDE_KW_INT16},       {"INT32", DDE_KW_INT32},
    {"INT8", DDE_KW_INT8},     {"interface", DDE_KW_INTERFACE},     {"STRING", DDE_KW_STRING},
    {"struct", DDE_KW_STRUCT}, {"UINT16", DDE_KW_UINT16},           {"UINT32", DDE_KW_UINT32},
    {"UINT8", DDE_KW_UINT8},
};
// Used for kind names, where the position gives the kind: '=' is at index 5, and DDE_SEP_BLANK + 5
// is 30, DDE_SEP_ASSIGN.
const char kDDESeparatorChars[] = " {}<>=[];,";
const CTextLexer::t_separator kDDESeparators[] = {
    {' ', TK_BLANK},          {'{', DDE_SEP_LBRACE},     {'}', DDE_SEP_RBRACE},   {'<', DDE_SEP_LESS},
    {'>', DDE_SEP_GREATER},   {'=', DDE_SEP_ASSIGN},     {'[', DDE_SEP_LBRACKET}, {']', DDE_SEP_RBRACKET},
    {';', DDE_SEP_SEMICOLON}, {',', DDE_SEP_COMMA},
};
// 10 and 19 are the entry counts of the two tables above and must change along with them.
const CTextLexer::t_config kDDEConfig = {kDDESeparators, 10, kDDEKeywords, 19, DDE_SEP_COMMA, true, false, false};

const CTextLexer::t_keyword kShellKeywords[] = {{"DUMP", SHELL_KW_DUMP}, {"INFO", SHELL_KW_INFO}, {"SET", SHELL_KW_SET}};
const char kShellSeparatorChars[] = " =<>{}()*.~@#$%^&+-|?[]:;'/\\";
// The terminator is left out of the count: 28 characters against 36 - 9 + 1 = 28 kinds. This
// checks the number only, not the order.
static_assert(sizeof(kShellSeparatorChars) - 1 == SHELL_SEP_LAST - SHELL_SEP_FIRST + 1, "one kind per separator");

// The kinds are written out and must match the positions in kShellSeparatorChars: '*' is at index
// 8 there, so its kind is 9 + 8 = 17.
const CTextLexer::t_separator kShellSeparators[] = {
    {' ', TK_BLANK}, {'=', 10}, {'<', 11}, {'>', 12}, {'{', 13}, {'}', 14}, {'(', 15},
    {')', 16}, {'*', 17}, {'.', 18}, {'~', 19}, {'@', 20}, {'#', 21}, {'$', 22},
    {'%', 23}, {'^', 24}, {'&', 25}, {'+', 26}, {'-', 27}, {'|', 28}, {'?', 29},
    {'[', 30}, {']', 31}, {':', 32}, {';', 33}, {'\'', 34}, {'/', 35}, {'\\', 36},
};
const CTextLexer::t_config kShellConfig = {kShellSeparators, SHELL_SEP_LAST - SHELL_SEP_FIRST + 1,
                                           kShellKeywords, 3, SHELL_SEP_LAST, false, false, false};

// One-character texts of the separators, indexed by kind.
struct t_separator_names {
    // Zero-filled, so the second character of each row is already the terminator. The shell has
    // the highest separator kind, so the definition language's kinds, up to 34, fit as well.
    char texts[SHELL_SEP_LAST + 1][2] = {};
    t_separator_names(const char* chars, int first_kind)
    {
        for (int i = 0; chars[i]; ++i)
            texts[first_kind + i][0] = chars[i];
    }
};

// Categories of a family lexer: literals as the common table, keywords, separators.
void SetCategory(CToken& token, int first_separator)
{
    // End of file and unknown tokens keep the category the base lexer gave them.
    if (token.kind == TK_EOF || token.kind == TK_UNKNOWN)
        return;
    // In the definition language, where separators start at 25, kind 12 (enum) becomes a keyword
    // and kind 30 (=) a separator.
    if (token.kind <= TK_REALD)
        token.category = TokenCategory(token.kind);
    else
        token.category = token.kind < first_separator ? TC_KEYWORD : TC_SEPARATOR;
}

} // namespace

int KeywordToTypeCode(int kind)
{
    // ARRAY, enum, extend, interface and struct have no type code of their own, so they give
    // DDE_UNKNOWN just as literals and separators do.
    switch (kind) {
    case DDE_KW_INT8: return DDE_INT8;
    case DDE_KW_INT16: return DDE_INT16;
    case DDE_KW_INT32: return DDE_INT32;
    case DDE_KW_UINT8: return DDE_UINT8;
    case DDE_KW_UINT16: return DDE_UINT16;
    case DDE_KW_UINT32: return DDE_UINT32;
    case DDE_KW_COLOR: return DDE_COLOR;
    case DDE_KW_STRING: return DDE_STRING;
    case DDE_KW_FLOAT: return DDE_FLOAT;
    case DDE_KW_BOOL: return DDE_BOOL;
    case DDE_KW_BITARRAY_8: return DDE_BITARRAY8;
    case DDE_KW_BITARRAY_16: return DDE_BITARRAY16;
    case DDE_KW_BITARRAY_32: return DDE_BITARRAY32;
    case DDE_KW_ID_VALUES: return DDE_ID_VALUES;
    default: return DDE_UNKNOWN;
    }
}

CDDE_Lexer::CDDE_Lexer() : CTextLexer(kDDEConfig) {}

CToken CDDE_Lexer::NextToken()
{
    CToken token = CTextLexer::NextToken();
    SetCategory(token, DDE_SEP_BLANK);
    return token;
}

const char* CDDE_Lexer::GetKindName(int kind)
{
    // Built once, on the first call, and kept until the program ends, so the returned texts stay
    // valid for callers.
    static const t_separator_names names(kDDESeparatorChars, DDE_SEP_BLANK);
    if (kind >= 0 && kind <= TK_REALD)
        return TokenKindName(kind);
    // The keyword table is indexed by kind, so its order must follow the enum: kind 12 minus 6 is
    // index 6, "enum".
    if (kind >= DDE_KW_ARRAY && kind < DDE_SEP_BLANK)
        return kDDEKeywords[kind - DDE_KW_ARRAY].text;
    if (kind >= DDE_SEP_BLANK && kind <= DDE_SEP_COMMA)
        return names.texts[kind];
    return nullptr;
}

CShellLexer::CShellLexer() : CTextLexer(kShellConfig) {}

CToken CShellLexer::NextToken()
{
    CToken token = CTextLexer::NextToken();
    SetCategory(token, SHELL_SEP_FIRST);
    return token;
}

const char* CShellLexer::GetKindName(int kind)
{
    static const t_separator_names names(kShellSeparatorChars, SHELL_SEP_FIRST);
    if (kind >= 0 && kind <= TK_REALD)
        return TokenKindName(kind);
    // Same rule as for the definition keywords: SHELL_KW_SET is 8, and 8 - 6 = 2 is the index of
    // "SET".
    if (kind >= SHELL_KW_DUMP && kind < SHELL_SEP_FIRST)
        return kShellKeywords[kind - SHELL_KW_DUMP].text;
    if (kind >= SHELL_SEP_FIRST && kind <= SHELL_SEP_LAST)
        return names.texts[kind];
    return nullptr;
}
