#include "foundation/io/text_lexer.h"

#include "foundation/memory/malloc_wrap.h"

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

// Reports a lexical error on the standard error stream and gives the end token.
CToken LexError(const char* format, unsigned line = 0)
{
    std::fprintf(stderr, format, line);
    return CToken();
}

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

} // namespace

CTextLexer g_TextLexer(CTextLexer::EXTENDED);

const CTextLexer::t_config& CTextLexer::StandardConfig(EConfig config) { return config == EXTENDED ? kExtended : kBasic; }

CTextLexer::CTextLexer(EConfig config) : CTextLexer(StandardConfig(config)) {}

CTextLexer::CTextLexer(const t_config& config) : CLexer(config.last_kind), m_config(config)
{
    memset(m_separator, 0, sizeof(m_separator));
    for (int i = 0; i < config.separator_count; ++i)
        m_separator[uint8_t(config.separators[i].ch)] = {true, uint8_t(config.separators[i].kind)};
    m_buffer[0] = 0;
}

int CTextLexer::SetSource(CSource* source)
{
    m_source = source;
    m_length = 0;
    m_buffer[0] = 0;
    m_symbol_line = m_string_line = 0;
    return 1;
}

CToken CTextLexer::NextToken()
{
    m_lexical_error = false;
    CToken token;
    if (TakePushed(token))
        return token;
    if (!m_source)
        return token;
    int line = m_source->GetLine();
    for (;;) {
        int ch = m_source->GetCh();
        if (ch < 0)
            return CToken();
        if (ch == '\n' || ch == '\t')
            continue;
        int next = m_source->GetCh();
        if (next >= 0)
            m_source->UngetCh(next);
        if ((ch == '/' && next == '/') || (ch == '#' && m_config.hash_comments)) {
            int comment_line = m_source->GetLine();
            int c;
            while ((c = m_source->GetCh()) >= 0 && m_source->GetLine() == comment_line) {
            }
            if (c < 0)
                return CToken();
            continue;
        }
        if (IsSeparator(ch)) {
            int kind = m_separator[ch].kind;
            if (kind == TK_BLANK)
                continue;
            token = MakeToken(kind);
        } else if (ch == '"') {
            token = ReadString();
        } else {
            token = ReadSymbol(ch);
        }
        if (token.kind == TK_EOF)
            token.category = 0;
        token.line = line;
        return token;
    }
}

CToken CTextLexer::LexFailure(const char* format, unsigned line)
{
    m_lexical_error = true;
    return LexError(format, line);
}

CToken CTextLexer::ReadString()
{
    m_string_line = m_source->GetLine();
    m_length = 0;
    for (;;) {
        int ch = m_source->GetCh();
        if (ch < 0)
            return LexFailure("parse_error: STRING: unexpected end of file.\n");
        if (ch == '"')
            break;
        if (ch == '\\' && m_config.escapes) {
            int next = m_source->GetCh();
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
    CToken token = MakeToken(TK_STRING);
    token.text = StrDup(m_buffer);
    return token;
}

CToken CTextLexer::ReadSymbol(int first)
{
    m_symbol_line = m_source->GetLine();
    m_length = 0;
    int ch = first;
    for (;;) {
        m_buffer[m_length++] = char(ch);
        if (m_length >= kBufferSize - 1)
            return LexFailure("lex_error: symbol too long\n");
        ch = m_source->GetCh();
        if (ch < 0 || ch == '\n' || ch == '\t')
            break;
        if (ch == '"' || IsSeparator(ch)) {
            m_source->UngetCh(ch);
            break;
        }
    }
    m_buffer[m_length] = 0;
    return Classify();
}

CToken CTextLexer::Classify()
{
    for (int i = 0; i < m_config.keyword_count; ++i) {
        if (strcasecmp(m_buffer, m_config.keywords[i].text) == 0)
            return MakeToken(m_config.keywords[i].kind);
    }
    CToken token;
    if (!isspace(uint8_t(m_buffer[0]))) {
        if (ConvertInt(m_buffer, m_last_int)) {
            token = MakeToken(TK_INTEGER);
            token.value.i = m_last_int;
            return token;
        }
        if (ConvertDouble(m_buffer, m_last_double)) {
            token = MakeToken(TK_REAL);
            token.value.d = m_last_double;
            return token;
        }
    }
    char first = m_buffer[0];
    if (isalpha(uint8_t(first)) || first == '_' || first == '.' || (first == '$' && m_config.dollar_identifiers)) {
        token = MakeToken(TK_IDENTIFIER);
        token.text = StrDup(m_buffer);
        return token;
    }
    token.kind = TK_UNKNOWN;
    return token;
}
