/*
 * Decodes one token per call: the kind byte decides how many payload bytes follow, ReadPayload
 * fetches them and the byte-order loaders turn them into the token's value. A pushed-back token is
 * handed out before the source is touched. A payload that cannot be read in full yields the end
 * token, never a half-filled one.
 */
#include "foundation/io/bin_lexer.h"

#include "foundation/io/byte_order.h"

#include <cstdio>

CRTTI CBinLexer::ms_rtti("CBinLexer", sizeof(CBinLexer), &CLexer::ms_rtti);

CBinLexer g_BinLexer(CTextLexer::EXTENDED);

CBinLexer::CBinLexer(CTextLexer::EConfig config)
    : CLexer(config == CTextLexer::EXTENDED ? TK_COMMA : TK_RBRACE)
{
}

bool CBinLexer::ReadPayload(void* buffer, int length)
{
    return length == 0 || m_source->Read(static_cast<uint8_t*>(buffer), length) == length;
}

CToken CBinLexer::NextToken()
{
    CToken token;
    if (TakePushed(token))
        return token;
    if (!m_source)
        return token;
    int kind = m_source->GetCh();
    // A stored kind byte of 0 ends the token stream too.
    if (kind <= 0)
        return MakeToken(TK_EOF);
    if (kind > m_last_kind) {
        std::fputs("bad token in binarized token stream", stderr);
        return MakeToken(TK_EOF);
    }
    token = MakeToken(kind);
    uint8_t bytes[8];
    switch (kind) {
    case TK_INTEGER:
        if (!ReadPayload(bytes, 4))
            return MakeToken(TK_EOF);
        token.value.i = int32_t(LoadU32(bytes));
        break;
    case TK_REAL:
        if (!ReadPayload(bytes, 4))
            return MakeToken(TK_EOF);
        token.value.d = LoadF32(bytes);
        break;
    case TK_REALD:
        if (!ReadPayload(bytes, 8))
            return MakeToken(TK_EOF);
        token.value.d = LoadF64(bytes);
        break;
    case TK_STRING:
    case TK_IDENTIFIER: {
        if (!ReadPayload(bytes, 2))
            return MakeToken(TK_EOF);
        int length = LoadU16(bytes);
        // One byte more than the payload, for the terminator. The block leaves with the token, so
        // only the failing path frees it here.
        char* text = new char[length + 1];
        if (!ReadPayload(text, length)) {
            delete[] text;
            return MakeToken(TK_EOF);
        }
        text[length] = 0;
        token.text = text;
        break;
    }
    default:
        break;
    }
    return token;
}
