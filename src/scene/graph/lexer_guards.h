// CLexerScope: a lexer pushed on a token stream for the life of the scope.
// Input streams in the binarized form take the binarized reader; otherwise,
// and for every output stream (a binarized one lexes what is printed into
// it), the shared text lexer (nested true) or the brace lexer (nested false:
// blanks and braces the only separators, so that names may hold any other
// character).
#pragma once

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"

#include <type_traits>

// The text lexer whose only separators are the blank and the braces.
CTextLexer& BraceTextLexer();

template <typename TStream>
class CLexerScope {
public:
    explicit CLexerScope(TStream* stream, bool nested = true) : m_stream(stream)
    {
        CLexer* text = nested ? static_cast<CLexer*>(&g_TextLexer) : &BraceTextLexer();
        const bool reader = std::is_same_v<TStream, CIStream>;
        stream->PushLexer(reader && stream->IsBinary() ? static_cast<CLexer*>(&g_BinLexer) : text);
    }
    ~CLexerScope() { m_stream->PopLexer(); }
    CLexerScope(const CLexerScope&) = delete;
    CLexerScope& operator=(const CLexerScope&) = delete;

private:
    TStream* m_stream;
};

using CLexerGuard = CLexerScope<CIStream>;
using COutLexerGuard = CLexerScope<COStream>;
