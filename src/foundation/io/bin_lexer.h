// The reader of the binarized form: one kind byte per token, then its
// little-endian payload. Yields the same tokens as the text lexer of the same
// configuration; their line is -1.
#pragma once
#include "foundation/io/text_lexer.h"

class CBinLexer : public CLexer {
    CV_DECLARE_RTTI()

public:
    explicit CBinLexer(CTextLexer::EConfig config = CTextLexer::BASIC);
    // A reader of a lexer family whose kinds run from 0 to last_kind.
    explicit CBinLexer(int last_kind) : CLexer(last_kind) {}

    // The next token; kind 0 at the end, inside a truncated payload and after a
    // kind byte the configuration does not know (reported on standard error).
    CToken NextToken() override;

private:
    // Exactly `length` bytes of payload → true; false when the input ends first.
    bool ReadPayload(void* buffer, int length);
};

// The extended binarized lexer of the shared pair (with g_TextLexer).
extern CBinLexer g_BinLexer;
