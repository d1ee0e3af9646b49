/*
 * Splits a camera script into tokens, reading characters from a source that takes them back. Next
 * skips blanks and // comments, then returns a colon, a quoted string or a word, and
 * ClassifyCamWord sorts words into keywords, integers, reals, identifiers and invalid ones. The
 * first error is printed to stderr and latched in m_failed, after which Next reads nothing more
 * and returns default tokens.
 */
#include "game/camera/scripted/cam_script_lexer.h"

#include "foundation/io/source.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

// In alphabetical order: the table is searched by halves.
struct t_keyword {
    const char* name;
    int32_t kind;
};
constexpr t_keyword kKeywords[] = {
    {"CALL", CTK_CALL}, {"HALT", CTK_HALT}, {"MOVE", CTK_MOVE}, {"STAY", CTK_STAY}, {"WAITFOR", CTK_WAITFOR},
};

int32_t FindKeyword(const char* word)
{
    int lo = 0;
    int hi = int(sizeof(kKeywords) / sizeof(kKeywords[0])) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int order = strcasecmp(word, kKeywords[mid].name);
        if (!order)
            return kKeywords[mid].kind;
        if (order < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // Doubles as the not-found answer: ClassifyCamWord tests the result for nonzero, so this kind
    // has to be 0 and no keyword's may be.
    return CTK_END;
}

bool IsBlank(int ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

}  // namespace

void ClassifyCamWord(t_cam_token* token)
{
    const char* word = token->text.c_str();
    if (const int32_t keyword = FindKeyword(word)) {
        token->kind = keyword;
        return;
    }
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts prefixes, so 0x10 is 16 and 010 is 8. Integers are tried first because strtod
    // would take 12 as well; 1.5 stops at the point and falls through.
    const long long integer = std::strtoll(word, &end, 0);
    // The whole word must be used up. The conversions skip leading white space themselves, and a
    // form feed, which IsBlank does not cover, can start a word.
    if (*word && !*end && !std::isspace(static_cast<unsigned char>(*word))) {
        token->kind = CTK_INTEGER;
        // Values above the signed range keep their 64-bit pattern: 0xFFFFFFFFFFFFFFFF is stored as
        // -1.
        if (errno == ERANGE) {
            errno = 0;
            token->integer = int64_t(std::strtoull(word, &end, 0));
        } else {
            token->integer = integer;
        }
        return;
    }
    const double real = std::strtod(word, &end);
    if (*word && !*end && !std::isspace(static_cast<unsigned char>(*word))) {
        token->kind = CTK_REAL;
        token->real = real;
        return;
    }
    const unsigned char first = static_cast<unsigned char>(*word);
    token->kind = std::isalpha(first) || first == '.' || first == '_' ? CTK_IDENTIFIER : CTK_INVALID;
}

int CCamScriptLexer::Get() { return m_source->GetCh(); }

// The end (-1) is given back too: the source then answers it once more.
void CCamScriptLexer::Unget(int ch) { m_source->UngetCh(ch); }

int CCamScriptLexer::SkipBlanks()
{
    for (;;) {
        int ch = Get();
        while (IsBlank(ch))
            ch = Get();
        // A lone slash is returned as the start of a word; only a second one opens a comment.
        if (ch != '/')
            return ch;
        const int next = Get();
        if (next != '/') {
            Unget(next);
            return ch;
        }
        while (ch >= 0 && ch != '\n')
            ch = Get();
    }
}

t_cam_token CCamScriptLexer::Fail(const char* message, int line)
{
    std::fputs(message, stderr);
    m_failed = true;
    t_cam_token end;
    end.line = line;
    return end;
}

t_cam_token CCamScriptLexer::Next()
{
    t_cam_token token;
    if (m_failed) {
        token.line = m_source->GetLine() - 1;
        return token;
    }
    // Must run before the line is taken, since skipping can pass line feeds.
    const int ch = SkipBlanks();
    // The source counts the line feeds read from line 1; a token starts on the line after the
    // last one, counted here from 0.
    const int line = m_source->GetLine() - 1;
    token.line = line;
    if (ch < 0)
        return token;
    if (ch == '"')
        return ReadString(line);
    if (ch == ':') {
        token.kind = CTK_COLON;
        token.text.push_back(':');
        return token;
    }
    return ReadWord(ch, line);
}

t_cam_token CCamScriptLexer::ReadString(int line)
{
    t_cam_token token;
    token.kind = CTK_STRING;
    token.line = line;
    for (;;) {
        // Characters are taken as they come, so a string may span lines and hold // or colons, and
        // there is no escape for a quote.
        const int ch = Get();
        if (ch < 0)
            return Fail("parse_error: STRING: unexpected end of file.\n", line);
        if (ch == '"')
            return token;
        // Tested after the closing quote, so a string of exactly kMaxString characters still
        // passes.
        if (token.text.size() >= kMaxString) {
            char message[96];
            std::snprintf(message, sizeof(message), "parse_error: string started on line %u too long\n",
                          unsigned(line + 1));
            return Fail(message, line);
        }
        token.text.push_back(char(ch));
    }
}

t_cam_token CCamScriptLexer::ReadWord(int first, int line)
{
    t_cam_token token;
    token.line = line;
    int ch = first;
    for (;;) {
        if (token.text.size() >= kMaxWord)
            return Fail("lex_error: symbol too long\n", line);
        token.text.push_back(char(ch));
        ch = Get();
        if (ch < 0 || IsBlank(ch) || ch == '"' || ch == ':')
            break;
        if (ch == '/') {
            const int next = Get();
            // Looks one character ahead: a/b stays one word, while a//b ends after a. In the
            // second case the slash in ch is given back below as well, so the source must hold two
            // returned characters.
            Unget(next);
            if (next == '/')
                break;
        }
    }
    // The ending character belongs to the next token: start: gives a word, then a colon.
    Unget(ch);
    ClassifyCamWord(&token);
    return token;
}
