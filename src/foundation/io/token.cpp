/*
 * Frees the texts tokens own and turns kinds into numbers and names.
 */
#include "foundation/io/token.h"

void CToken::Clear()
{
    if (HasText()) {
        delete[] text;
        // Nulling the pointer lets Clear run twice, since delete[] on null does nothing.
        text = nullptr;
    } else if (kind == TK_NOKEYWORD && value.text) {
        delete[] value.text;
        value.text = nullptr;
    }
}

double CToken::Number() const
{
    if (kind == TK_INTEGER)
        return value.i;
    if (kind == TK_REAL || kind == TK_REALD)
        return value.d;
    return 0.0;
}

namespace {

// The kind is the index, so the order must follow ETokenKind: 8 gives "{", while 255 gives null.
const char* const kKindNames[] = {"EOF", "INTEGER", "REAL", "STRING", "IDENTIFIER", "REALD", "NOKEYWORD",
                                  " ",   "{",       "}",    "(",      ")",          ","};
const int kKnownKinds = int(sizeof(kKindNames) / sizeof(kKindNames[0]));

} // namespace

const char* TokenKindName(int kind) { return kind >= 0 && kind < kKnownKinds ? kKindNames[kind] : nullptr; }
