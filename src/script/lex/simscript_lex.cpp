/*
 * Reads one character source and hands out tokens one at a time, with a single pushback slot that
 * is served before new characters are read. For each token the reading loop drops blanks and
 * comments, then tries an operator, a string literal and lastly a word, which is judged in turn as
 * macro, keyword, integer, float and identifier. Words are collected in one shared buffer, so a
 * word must be classified before the next is read. Init must come first, since reading uses the
 * source and macro table it stores. Malformed input is reported through Error and answered with 0.
 */
#include "script/lex/simscript_lex.h"

#include "foundation/io/source.h"
#include "foundation/kernel/assert.h"
#include "script/lex/simscript_defines.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Keywords sorted by byte value, with their kinds.
const char* const kKeywords[] = {"#define", "#include", "FALSE", "TRUE", "bool", "break", "else", "float", "for",
                                 "goto", "handle", "if", "int", "on", "return", "string", "variables"};
constexpr int kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);

// The keyword's kind, or -1 (binary search starting at the middle entry).
int32_t FindKeyword(const char* word)
{
    // The table index is added to STK_DEFINE, so the table must stay in strcmp order and also in
    // step with the enum from 48 to 64. For "int" the search probes entries 8 ("for") and 12,
    // giving 48 + 12 = 60, STK_INT.
    int low = 0;
    int high = kKeywordCount - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int cmp = std::strcmp(word, kKeywords[mid]);
        if (cmp == 0)
            return STK_DEFINE + mid;
        if (cmp < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

bool IsOperatorChar(int c)
{
    // strchr also finds the terminating null, so 0 has to be excluded. A character that
    // ScanOperator learns must be added here too, or it would be swallowed in the middle of a
    // word.
    return c >= 0 && c < 128 && std::strchr(" !%&(),.;{}~*+-/<=>^|", c) && c != 0;
}

// Operator scanner: the kind that c starts (with n the next character) and how many
// further characters it uses; -1 when c is no operator. "<<" and ">>" may take a "=" more.
int32_t ScanOperator(int c, int n, int* used)
{
    *used = 0;
    // Takes the two-character kind when n completes it. The second character is just counted in
    // used; the caller has to consume it.
    auto pick = [&](int second, int32_t two, int32_t one) {
        if (n == second) {
            *used = 1;
            return two;
        }
        return one;
    };
    switch (c) {
    case ' ': return STK_SPACE;
    case '!': return pick('=', STK_NE, STK_NOT);
    case '%': return pick('=', STK_MOD_ASSIGN, STK_MOD);
    case '&':
        if (n == '&') {
            *used = 1;
            return STK_AND;
        }
        return pick('=', STK_AND_ASSIGN, STK_BIT_AND);
    case '(': return STK_LPAREN;
    case ')': return STK_RPAREN;
    case ',': return STK_COMMA;
    case '.': return STK_DOT;
    case ';': return STK_SEMICOLON;
    case '{': return STK_LBRACE;
    case '}': return STK_RBRACE;
    case '~': return STK_TILDE;
    case '*': return pick('=', STK_MUL_ASSIGN, STK_MUL);
    case '+':
        if (n == '+') {
            *used = 1;
            return STK_INC;
        }
        return pick('=', STK_ADD_ASSIGN, STK_PLUS);
    case '-':
        if (n == '-') {
            *used = 1;
            return STK_DEC;
        }
        return pick('=', STK_SUB_ASSIGN, STK_MINUS);
    case '/': return pick('=', STK_DIV_ASSIGN, STK_DIV);
    // "<<=" yields STK_SHL with one character used, because the lookahead ends at n; GetToken
    // tests for the third.
    case '<':
        if (n == '<') {
            *used = 1;
            return STK_SHL;
        }
        return pick('=', STK_LE, STK_LT);
    case '=': return pick('=', STK_EQ, STK_ASSIGN);
    case '>':
        if (n == '>') {
            *used = 1;
            return STK_SHR;
        }
        return pick('=', STK_GE, STK_GT);
    case '^': return pick('=', STK_XOR_ASSIGN, STK_XOR);
    case '|':
        if (n == '|') {
            *used = 1;
            return STK_OR;
        }
        return pick('=', STK_OR_ASSIGN, STK_BIT_OR);
    default: return -1;
    }
}

// A decimal float as the old C library read it: digits, an optional point with
// digits, an optional exponent with digits (a sign cannot occur inside a word).
// Texts such as "inf", "nan" or hexadecimal floats are not numbers of the language.
bool IsDecimalFloat(const char* word)
{
    const char* p = word;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++digits;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++digits;
        }
    }
    // "1." and "1.5" pass, a point without digits does not.
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        // "1e5" passes. In "1e-5" the '-' ends the word, so "1e" arrives here and is refused.
        if (*p < '0' || *p > '9')
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    return *p == 0;
}

}  // namespace

int CSimscriptLex::Init(CSource* source, const char* source_name, CSimscriptDefines* defines)
{
    if (!defines)
        AssertFailed("script/lex/simscript_lex", __LINE__);
    // The name is kept as a pointer, so its text must stay alive while the lexer uses it. Emptying
    // the slot below keeps a token pushed back under an earlier source out of this one.
    m_source = source;
    m_source_name = source_name ? source_name : "";
    m_defines = defines;
    m_word_length = 0;
    m_last_line = 0;
    m_has_pushed = false;
    m_pushed.Clear();
    return 1;
}

int CSimscriptLex::Peek()
{
    // The end of the source is negative and must not be pushed back as a character.
    int n = m_source->GetCh();
    if (n >= 0)
        m_source->UngetCh(n);
    return n;
}

int CSimscriptLex::Fail(const char* format)
{
    // The format must take a string and then an integer. The line is where the source stands now,
    // which can be past the token's first line.
    Error(format, m_source_name, m_source->GetLine());
    return 0;
}

int CSimscriptLex::GetToken(t_token* out, int expand)
{
    // A pushed token returns as it was first classified: expand has no effect on it and
    // m_last_line stays as it was.
    if (m_has_pushed) {
        *out = m_pushed;
        m_has_pushed = false;
        m_pushed.Clear();
        return 1;
    }
    out->value.s = nullptr;
    for (;;) {
        // Taken again on each pass, so skipped newlines and comments do not leave the token with
        // an earlier line.
        out->line = m_source->GetLine();
        int c = m_source->GetCh();
        if (c < 0)
            break;
        if (c == '\n' || c == '\t')
            continue;
        int n = Peek();
        if (c == '/' && n == '/') {
            // The comment is over once the source's line number changes, so its newline is
            // consumed with it.
            int line = m_source->GetLine();
            int ch;
            while ((ch = m_source->GetCh()) >= 0 && m_source->GetLine() == line) {
            }
            if (ch < 0)
                break;
            continue;
        }
        if (c == '/' && n == '*') {
            m_source->GetCh();
            int prev = 0;
            int ch;
            while ((ch = m_source->GetCh()) >= 0 && !(prev == '*' && ch == '/'))
                prev = ch;
            if (ch < 0)
                break;
            continue;
        }
        m_last_line = m_source->GetLine();
        int used = 0;
        int32_t kind = ScanOperator(c, n, &used);
        if (kind == STK_SPACE)
            continue;
        if (kind >= 0) {
            if (used)
                m_source->GetCh();
            // The second character is consumed by now, so the third can be read directly: ">>="
            // becomes STK_SHR_ASSIGN, while in ">>1" the '1' goes back to the source.
            if (kind == STK_SHL || kind == STK_SHR) {
                int third = m_source->GetCh();
                if (third == '=')
                    kind = kind == STK_SHL ? STK_SHL_ASSIGN : STK_SHR_ASSIGN;
                else if (third >= 0)
                    m_source->UngetCh(third);
            }
            out->kind = kind;
            out->cls = ScriptTokenClass(kind);
            return 1;
        }
        if (c == '"')
            return ReadString(out);
        if (!ReadWord(c))
            return Fail("Source error (file \"%s\", line %d)");
        return Classify(out, expand);
    }
    // The class is set by hand to 1; ScriptTokenClass would give 3 for this kind.
    out->kind = STK_EOF;
    out->cls = 1;
    return 1;
}

int CSimscriptLex::ReadString(t_token* out)
{
    int length = 0;
    for (;;) {
        int c = m_source->GetCh();
        // A backslash takes the next character along and both are stored unchanged, so the text
        // keeps its escapes and an escaped quote does not end the literal.
        bool escaped = c == '\\';
        int stored[2] = {c, 0};
        int count = 1;
        if (escaped) {
            stored[1] = m_source->GetCh();
            count = 2;
        }
        for (int i = 0; i < count; ++i) {
            if (stored[i] < 0) {
                Error("Unexpected end of file \"%s\"", m_source_name);
                return 0;
            }
            if (stored[i] == '\n')
                return Fail("Source error (file \"%s\", line %d), newline in string");
        }
        // Tested before the length, so a literal of exactly 255 characters can still close. An
        // escape counts as two: at length 254 it would need 256 and is refused.
        if (c == '"')
            break;
        if (length + count > kScriptMaxWord)
            return Fail("String is too long (file \"%s\", line %d)");
        for (int i = 0; i < count; ++i)
            out->text[length++] = char(stored[i]);
    }
    out->text[length] = 0;
    out->kind = STK_STRING;
    out->cls = 1;
    out->value.s = out->text;
    return 1;
}

int CSimscriptLex::ReadWord(int c)
{
    // Words longer than the buffer are read to their end and then refused.
    bool fits = true;
    m_word_length = 0;
    auto store = [&](int ch) {
        if (m_word_length < kScriptMaxWord)
            m_word[m_word_length++] = char(ch);
        else
            fits = false;
    };
    store(c);
    // The point is an operator character, so without this step "1.5" would split into three
    // tokens. One point is taken after the leading digits; the loop below then reads the rest.
    if (c >= '0' && c <= '9') {
        for (;;) {
            int ch = m_source->GetCh();
            if (ch >= '0' && ch <= '9') {
                store(ch);
                continue;
            }
            if (ch == '.')
                store(ch);
            else if (ch >= 0)
                m_source->UngetCh(ch);
            break;
        }
    }
    for (;;) {
        int ch = m_source->GetCh();
        // A newline or tab is dropped because it yields no token, whereas an operator character
        // goes back to start the next one.
        if (ch < 0 || ch == '\n' || ch == '\t')
            break;
        if (IsOperatorChar(ch)) {
            m_source->UngetCh(ch);
            break;
        }
        store(ch);
    }
    m_word[m_word_length] = 0;
    return fits;
}

int CSimscriptLex::Classify(t_token* out, int expand)
{
    // The order decides: a macro hides a keyword of the same name, and integers are tried before
    // floats because "12" would pass both tests.
    const char* word = m_word;
    if (expand) {
        if (const t_token* macro = m_defines->Find(word)) {
            int32_t line = out->line;
            *out = *macro;
            // The token keeps the line where the macro is used, not the one stored with its
            // definition.
            out->line = line;
            if (out->kind != STK_INTEGER && out->kind != STK_FLOAT && out->kind != STK_STRING &&
                out->kind != STK_IDENTIFIER && out->kind != STK_TRUE && out->kind != STK_FALSE)
                AssertFailed("script/lex/simscript_lex", __LINE__);
            out->cls = ScriptTokenClass(out->kind);
            return 1;
        }
    }
    int32_t kind = FindKeyword(word);
    if (kind < 0) {
        char* end = nullptr;
        errno = 0;
        // Base 0 accepts prefixes, so "0x10" is 16 and "010" is 8. The whole word must be used up,
        // which sends "1.5" on to the float test.
        long number = std::strtol(word, &end, 0);
        if (end != word && *end == 0) {
            // A 32-bit long saturates: keep that range.
            if (number > INT32_MAX)
                number = INT32_MAX;
            if (number < INT32_MIN)
                number = INT32_MIN;
            out->value.i = int32_t(number);
            kind = STK_INTEGER;
        } else if (IsDecimalFloat(word)) {
            out->value.f = float(std::strtod(word, nullptr));
            kind = STK_FLOAT;
        } else if ((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z') || word[0] == '_') {
            std::memcpy(out->text, word, size_t(m_word_length) + 1);
            out->value.s = out->text;
            kind = STK_IDENTIFIER;
        } else {
            return Fail("Source error (file \"%s\", line %d)");
        }
    }
    out->kind = kind;
    out->cls = ScriptTokenClass(kind);
    return 1;
}

void CSimscriptLex::UngetToken(const t_token* token)
{
    // A second push before the next read replaces the first token.
    m_has_pushed = false;
    m_pushed.Clear();
    if (!token || token->kind == STK_NONE)
        return;
    m_pushed = *token;
    m_has_pushed = true;
}

int CSimscriptLex::SkipToken()
{
    t_token token;
    return GetToken(&token, 1);
}

int CSimscriptLex::SkipOptional(int32_t kind)
{
    t_token token;
    if (!GetToken(&token, 1))
        return 0;
    // A different token is no failure: it stays available for the next read and the result is
    // still 1.
    if (token.kind != kind)
        UngetToken(&token);
    return 1;
}
