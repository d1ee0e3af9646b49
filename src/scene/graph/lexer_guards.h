// Lexers pushed on a token stream for the life of a guard: the reader that
// matches an input stream's form (binarized or text), and the text lexer for
// formatted output (a binarized output stream lexes what is printed with it).
#pragma once

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"

class CLexerGuard {
public:
    explicit CLexerGuard(CIStream* stream) : m_stream(stream)
    {
        stream->PushLexer(stream->IsBinary() ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
    }
    ~CLexerGuard() { m_stream->PopLexer(); }
    CLexerGuard(const CLexerGuard&) = delete;
    CLexerGuard& operator=(const CLexerGuard&) = delete;

private:
    CIStream* m_stream;
};

class COutLexerGuard {
public:
    explicit COutLexerGuard(COStream* stream) : m_stream(stream) { stream->PushLexer(&g_TextLexer); }
    ~COutLexerGuard() { m_stream->PopLexer(); }
    COutLexerGuard(const COutLexerGuard&) = delete;
    COutLexerGuard& operator=(const COutLexerGuard&) = delete;

private:
    COStream* m_stream;
};
