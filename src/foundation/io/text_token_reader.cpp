/*
 * Tokenises a text held in memory: the source is opened first, then the stream over it, then the
 * lexer is pushed.
 */
#include "foundation/io/text_token_reader.h"

#include <cfloat>
#include <cstring>

CTextTokenReader::CTextTokenReader(const char* text, CLexer* lexer)
{
    m_source.Open(text ? text : "", 0);
    m_stream.OpenSource("", &m_source, nullptr, 0);
    m_stream.PushLexer(lexer);
}

// Closing pops the lexer: it gets back the source it read before.
CTextTokenReader::~CTextTokenReader() { m_stream.Close(); }

bool ReadsAsSingleWord(const char* text, CLexer* lexer)
{
    if (!text || !*text)
        return false;
    CTextTokenReader reader(text, lexer);
    CToken first = reader.Next();
    // The comparison is with the whole text: for "ab cd", a lexer that stops at the blank gives
    // "ab" and the answer is false.
    const bool same = first.HasText() && first.text && std::strcmp(first.text, text) == 0;
    first.Clear();
    if (!same)
        return false;
    CToken second = reader.Next();
    const bool end = second.kind == TK_EOF;
    second.Clear();
    return end;
}

float RealToFloat(double value)
{
    if (value > double(FLT_MAX))
        return FLT_MAX;
    if (value < -double(FLT_MAX))
        return -FLT_MAX;
    // NaN fails both comparisons and arrives here.
    return float(value);
}
