// Reads the tokens of a text in memory through a lexer: a memory source and
// a token stream bundled for the short parameter texts that command lists,
// value lists and tests read token by token.
#pragma once
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"

class CTextTokenReader {
public:
    // Copies the text into the memory source and pushes the lexer on a stream over it (stream
    // name empty). The reader pops the lexer when it goes, so that a shared lexer that another
    // stream reads through gets that stream's source back.
    CTextTokenReader(const char* text, CLexer* lexer);
    CTextTokenReader(const CTextTokenReader&) = delete;
    CTextTokenReader& operator=(const CTextTokenReader&) = delete;
    ~CTextTokenReader();

    // The next token (owned by the caller, who clears it); the end token at the end of the text.
    CToken Next() { return m_stream.NextToken(); }

private:
    CSourceMem m_source;
    CIStream m_stream;
};

// True when the text reads back through the lexer as exactly one STRING or IDENTIFIER token
// holding the same text.
bool ReadsAsSingleWord(const char* text, CLexer* lexer);

// A REAL token's value rounded to a 32-bit float; values beyond the float range become the largest
// finite float of their sign (so that they write back as numbers).
float RealToFloat(double value);
