// Helpers of the token tests: a token reduced to comparable fields, and the
// tokens a lexer gives for a text or a byte block up to the end token.
#pragma once
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct t_tok {
    int kind;
    double number;      // INTEGER, REAL, REALD
    std::string text;   // STRING, IDENTIFIER
    bool operator==(const t_tok& o) const { return kind == o.kind && number == o.number && text == o.text; }
};

inline std::ostream& operator<<(std::ostream& out, const t_tok& t)
{
    return out << "{" << t.kind << ", " << t.number << ", \"" << t.text << "\"}";
}

inline t_tok Tok(int kind, double number = 0.0, std::string text = "") { return {kind, number, std::move(text)}; }
inline t_tok Id(std::string text) { return {TK_IDENTIFIER, 0.0, std::move(text)}; }
inline t_tok Str(std::string text) { return {TK_STRING, 0.0, std::move(text)}; }

// Takes the token (and frees its text).
inline t_tok Take(CToken token)
{
    t_tok out{token.kind, token.Number(), token.text ? token.text : ""};
    token.Clear();
    return out;
}

// Every token before the end token.
inline std::vector<t_tok> LexAll(CLexer& lexer, CSource& source)
{
    lexer.SetSource(&source);
    std::vector<t_tok> tokens;
    for (t_tok t = Take(lexer.NextToken()); t.kind != TK_EOF; t = Take(lexer.NextToken()))
        tokens.push_back(std::move(t));
    lexer.SetSource(nullptr);
    return tokens;
}

inline std::vector<t_tok> LexText(const std::string& text, CTextLexer::EConfig config = CTextLexer::BASIC)
{
    CTextLexer lexer(config);
    CSourceMem source;
    source.SetData(text.data(), text.size());
    return LexAll(lexer, source);
}

inline std::vector<t_tok> LexBytes(const std::vector<uint8_t>& bytes, CTextLexer::EConfig config = CTextLexer::EXTENDED)
{
    CBinLexer lexer(config);
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    return LexAll(lexer, source);
}

// A stream that reads a text through the shared lexer g_TextLexer, pushed as
// object readers push it, to see that readers in between leave it alone.
class CSharedLexerReader {
public:
    explicit CSharedLexerReader(const char* text)
    {
        m_source.Open(text, 0);
        m_stream.OpenSource("outer", &m_source, nullptr, 0);
        m_stream.PushLexer(&g_TextLexer);
    }
    ~CSharedLexerReader() { m_stream.PopLexer(); }
    // The next token's text, "<end>" at the end.
    std::string Next()
    {
        t_tok token = Take(m_stream.NextToken());
        return token.kind == TK_EOF ? "<end>" : token.text;
    }

private:
    CSourceMem m_source;
    CIStream m_stream;
};
