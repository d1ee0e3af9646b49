// Token reading shared by the physics definition readers (materials, collision shapes): a token
// that frees its text when it goes, and the number and integer reads their grammars use.
#pragma once

#include "foundation/io/istream.h"
#include "foundation/io/token.h"

// The next token of a stream, its text freed with it.
struct t_phys_token {
    explicit t_phys_token(CIStream* stream) : token(stream->NextToken()) {}
    t_phys_token(const t_phys_token&) = delete;
    t_phys_token& operator=(const t_phys_token&) = delete;
    ~t_phys_token() { token.Clear(); }

    bool Is(int kind) const { return token.kind == kind; }
    bool IsNumber() const { return Is(TK_INTEGER) || Is(TK_REAL) || Is(TK_REALD); }
    bool IsName() const { return Is(TK_IDENTIFIER) || Is(TK_STRING); }

    CToken token;
};

// The next token as a float (REAL, REALD or INTEGER) → 1; 0 for any other token.
int ReadPhysNumber(CIStream* stream, float* out);
// The next token as an INTEGER → 1; 0 for any other token.
int ReadPhysInteger(CIStream* stream, int32_t* out);
// The next token is the kind → 1, else 0.
int ExpectPhysToken(CIStream* stream, int kind);
