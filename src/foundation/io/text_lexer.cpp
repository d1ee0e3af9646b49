#include "foundation/io/text_lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

CRTTI CTextLexer::ms_rtti("CTextLexer", sizeof(CTextLexer), &CLexer::ms_rtti);

namespace {

const CTextLexer::t_keyword kKeywords[] = {{"NOKEYWORD", TK_NOKEYWORD}};
const CTextLexer::t_separator kBasicSeparators[] = {{' ', TK_BLANK}, {'{', TK_LBRACE}, {'}', TK_RBRACE}};
const CTextLexer::t_separator kExtendedSeparators[] = {{' ', TK_BLANK},  {'{', TK_LBRACE},  {'}', TK_RBRACE},
                                                      {'(', TK_LPAREN}, {')', TK_RPAREN}, {',', TK_COMMA}};
const CTextLexer::t_config kBasic = {kBasicSeparators, 3, kKeywords, 1, TK_RBRACE, false, false, false};
const CTextLexer::t_config kExtended = {kExtendedSeparators, 6, kKeywords, 1, TK_COMMA, true, true, true};

// The whole text as a 32-bit integer in base 0; beyond the signed range the
// unsigned conversion, saturating at 4294967295.
bool ConvertInt(const char* text, int32_t& out)
{
    char* end = nullptr;
    errno = 0;
    long long value = strtoll(text, &end, 0);
    if (end == text || *end)
        return false;
    if (errno == 0 && value >= INT32_MIN && value <= INT32_MAX) {
        out = int32_t(value);
        return true;
    }
    unsigned long long u = strtoull(text, &end, 0);
    out = int32_t(uint32_t(u > 0xFFFFFFFFull ? 0xFFFFFFFFull : u));
    return true;
}

// The whole text as a decimal floating-point number. The texts "inf", "nan"
// and hexadecimal floats, which the C library also takes, stay symbols: the
// data knows them as names.
bool ConvertDouble(const char* text, double& out)
{
    const char* digits = text + (*text == '+' || *text == '-');
    if (!isdigit(uint8_t(*digits)) && *digits != '.')
        return false;
    if (strchr(text, 'x') || strchr(text, 'X'))
        return false;
    char* end = nullptr;
    out = strtod(text, &end);
    return end != text && !*end;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int UpperAscii(char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : uint8_t(c); }

// The order of two texts by the bytes of their upper-case spelling (ASCII letters only, as
// strcasecmp in the C locale).
int CompareUpper(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int ca = UpperAscii(*a);
        const int cb = UpperAscii(*b);
        if (ca != cb || !ca)
            return ca - cb;
    }
}

// The two plain decimal forms most numbers of the data take, converted without
// the C library, giving exactly what the conversions above give:
//   [sign] digits, at most 9 and no leading zero (octal and "08" are not
//   plain): an INTEGER;
//   [sign] digits with one '.', 1 to 15 digits and no exponent: a REAL, the
//   digits as an exact integer divided by an exact power of ten, which rounds
//   as the C library's conversion does.
// Anything else goes through the C library.
enum EPlainNumber { NOT_PLAIN, PLAIN_INT, PLAIN_REAL };

EPlainNumber ConvertPlainNumber(const char* text, int length, int32_t& int_out, double& real_out)
{
    static const double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text;
    const char* end = text + length;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    const char* first = p;
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool dot = false;
    for (; p < end; ++p) {
        if (IsDigit(*p)) {
            if (++digits > 15)
                return NOT_PLAIN;
            mantissa = mantissa * 10 + uint64_t(*p - '0');
            fraction += dot;
        } else if (*p == '.' && !dot) {
            dot = true;
        } else {
            return NOT_PLAIN;
        }
    }
    if (digits == 0)
        return NOT_PLAIN;
    if (dot) {
        const double value = double(mantissa) / kPowers[fraction];
        real_out = negative ? -value : value;
        return PLAIN_REAL;
    }
    if (digits > 9 || (*first == '0' && digits > 1))
        return NOT_PLAIN;
    int_out = negative ? -int32_t(mantissa) : int32_t(mantissa);
    return PLAIN_INT;
}

// The text of the symbol buffer (zero-terminated, of known length) in a new
// block, freed with delete[]. The block is a whole number of 16-byte steps
// (which the allocator hands out anyway), copied step by step.
char* CopyText(const char (&buffer)[CTextLexer::kBufferSize], int length)
{
    static_assert(CTextLexer::kBufferSize % 16 == 0, "the copy reads whole steps of the buffer");
    const size_t size = (size_t(length) + 16) & ~size_t(15);
    char* copy = new char[size];
    for (size_t at = 0; at < size; at += 16)
        memcpy(copy + at, buffer + at, 16);
    return copy;
}

} // namespace

CTextLexer g_TextLexer(CTextLexer::EXTENDED);

const CTextLexer::t_config& CTextLexer::StandardConfig(EConfig config) { return config == EXTENDED ? kExtended : kBasic; }

CTextLexer::CTextLexer(EConfig config) : CTextLexer(StandardConfig(config)) {}

CTextLexer::CTextLexer(const t_config& config, bool sorted_keywords)
    : CLexer(config.last_kind), m_config(config), m_keywords_sorted(sorted_keywords)
{
    memset(m_separator, 0, sizeof(m_separator));
    for (int i = 0; i < config.separator_count; ++i)
        m_separator[uint8_t(config.separators[i].ch)] = {true, uint8_t(config.separators[i].kind)};
    memset(m_keyword_start, 0, sizeof(m_keyword_start));
    for (int i = 0; i < config.keyword_count; ++i) {
        const uint8_t first = uint8_t(config.keywords[i].text[0]);
        m_keyword_start[tolower(first)] = m_keyword_start[toupper(first)] = true;
    }
    m_buffer[0] = 0;
}

int CTextLexer::SetSource(CSource* source)
{
    m_source = source;
    m_length = 0;
    m_buffer[0] = 0;
    m_string_line = 0;
    return 1;
}

CToken CTextLexer::NextToken()
{
    m_lexical_error = false;
    CToken token;
    if (TakePushed(token) || !m_source)
        return token;
    CSource& source = *m_source;
    const int line = source.GetLine();
    for (;;) {
        const int ch = source.NextChar();
        if (ch < 0)
            return token;
        if (ch == '\n' || ch == '\t')
            continue;
        // The following character is looked at (read and given back) in every case: through
        // a source that counts a newline when it is first read, the line moves on here.
        const int next = source.NextChar();
        if (next >= 0)
            source.PutBackChar(next);
        if ((ch == '/' && next == '/') || (ch == '#' && m_config.hash_comments)) {
            // To the end of the line.
            int c;
            while ((c = source.NextChar()) >= 0 && c != '\n') {
            }
            if (c < 0)
                return token;
            continue;
        }
        if (IsSeparator(ch)) {
            const int kind = m_separator[ch].kind;
            if (kind == TK_BLANK)
                continue;
            SetKind(token, kind);
        } else if (ch == '"') {
            ReadString(token);
        } else {
            ReadSymbol(ch, token);
        }
        if (token.kind == TK_EOF)
            token.category = 0;
        token.line = line;
        return token;
    }
}

void CTextLexer::LexFailure(const char* format, unsigned line)
{
    m_lexical_error = true;
    std::fprintf(stderr, format, line);
}

void CTextLexer::ReadString(CToken& token)
{
    CSource& source = *m_source;
    m_string_line = source.GetLine();
    m_length = 0;
    for (;;) {
        int ch = source.NextChar();
        if (ch < 0)
            return LexFailure("parse_error: STRING: unexpected end of file.\n");
        if (ch == '"')
            break;
        if (ch == '\\' && m_config.escapes) {
            int next = source.NextChar();
            if (next < 0)
                return LexFailure("parse_error: STRING: unexpected end of file.\n");
            if (next != '"' && next != '\\') {
                // An unknown escape stays as it is: the backslash and its character.
                if (m_length >= kBufferSize - 1)
                    return LexFailure("parse_error: string started on line %u too long\n", unsigned(m_string_line));
                m_buffer[m_length++] = '\\';
            }
            ch = next;
        }
        if (m_length >= kBufferSize - 1)
            return LexFailure("parse_error: string started on line %u too long\n", unsigned(m_string_line));
        m_buffer[m_length++] = char(ch);
    }
    m_buffer[m_length] = 0;
    SetKind(token, TK_STRING);
    token.text = CopyText(m_buffer, m_length);
}

void CTextLexer::ReadSymbol(int first, CToken& token)
{
    CSource& source = *m_source;
    m_length = 0;
    int ch = first;
    for (;;) {
        m_buffer[m_length++] = char(ch);
        if (m_length >= kBufferSize - 1)
            return LexFailure("lex_error: symbol too long\n");
        ch = source.NextChar();
        if (ch < 0 || ch == '\n' || ch == '\t')
            break;
        if (ch == '"' || IsSeparator(ch)) {
            source.PutBackChar(ch);
            break;
        }
    }
    m_buffer[m_length] = 0;
    Classify(token);
}

void CTextLexer::Classify(CToken& token)
{
    if (m_keyword_start[uint8_t(m_buffer[0])] && m_keywords_sorted) {
        int low = 0;
        int high = m_config.keyword_count - 1;
        while (low <= high) {
            const int middle = (low + high) / 2;
            const int order = CompareUpper(m_buffer, m_config.keywords[middle].text);
            if (order == 0)
                return SetKind(token, m_config.keywords[middle].kind);
            if (order < 0)
                high = middle - 1;
            else
                low = middle + 1;
        }
    } else if (m_keyword_start[uint8_t(m_buffer[0])]) {
        for (int i = 0; i < m_config.keyword_count; ++i) {
            if (strcasecmp(m_buffer, m_config.keywords[i].text) == 0)
                return SetKind(token, m_config.keywords[i].kind);
        }
    }
    const char first = m_buffer[0];
    // Only these can start a number (leading white space stops the conversions).
    if (IsDigit(first) || first == '-' || first == '+' || first == '.') {
        EPlainNumber plain = ConvertPlainNumber(m_buffer, m_length, m_last_int, m_last_double);
        if (plain == PLAIN_INT || (plain == NOT_PLAIN && ConvertInt(m_buffer, m_last_int))) {
            SetKind(token, TK_INTEGER);
            token.value.i = m_last_int;
            return;
        }
        if (plain == PLAIN_REAL || (plain == NOT_PLAIN && ConvertDouble(m_buffer, m_last_double))) {
            SetKind(token, TK_REAL);
            token.value.d = m_last_double;
            return;
        }
    }
    if (isalpha(uint8_t(first)) || first == '_' || first == '.' || (first == '$' && m_config.dollar_identifiers)) {
        SetKind(token, TK_IDENTIFIER);
        token.text = CopyText(m_buffer, m_length);
        return;
    }
    token.kind = TK_UNKNOWN;
}
