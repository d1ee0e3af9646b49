// Token pulling for the definition parser: the stream's tokens one at a time,
// each owned until the next one is taken, with one token of push-back.
#pragma once
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"

class CDDE_TokenReader {
public:
    CDDE_TokenReader(CIStream* stream, CTextLexer* lexer) : m_stream(stream), m_lexer(lexer) {}
    ~CDDE_TokenReader()
    {
        m_current.Clear();
        if (m_has_pushed)
            m_pushed.Clear();
    }
    CDDE_TokenReader(const CDDE_TokenReader&) = delete;
    CDDE_TokenReader& operator=(const CDDE_TokenReader&) = delete;

    // The next token, valid until the next call.
    const CToken& Next()
    {
        m_current.Clear();
        if (m_has_pushed) {
            m_current = m_pushed;
            m_has_pushed = false;
        } else {
            m_current = m_stream->NextToken();
        }
        return m_current;
    }
    // Hands the current token out again on the next call.
    void Unget()
    {
        m_pushed = m_current;
        m_has_pushed = true;
        m_current = CToken();
    }
    // The current token's text (identifiers and strings), or "".
    const char* Text() const { return m_current.text ? m_current.text : ""; }
    // The current token as written, for a number read from the stream (not
    // one handed out again by Unget).
    const char* SymbolText() const { return m_lexer->GetSymbolText(); }
    // True when the current end token came from a lexical error, not from the end of the file.
    bool LexicalError() const { return m_current.kind == TK_EOF && m_lexer->HadLexicalError(); }
    int Line() { return m_stream->GetLine(); }
    const char* Name() { return m_stream->GetName(); }
    CIStream* Stream() { return m_stream; }

private:
    CIStream* m_stream;
    CTextLexer* m_lexer;
    CToken m_current;
    CToken m_pushed;
    bool m_has_pushed = false;
};
