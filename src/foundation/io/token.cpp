#include "foundation/io/token.h"

void CToken::Clear()
{
    if (HasText()) {
        delete[] text;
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

struct t_kind_info {
    const char* name;
    uint16_t category;
};

const t_kind_info kKinds[] = {
    {"EOF", TC_END},           {"INTEGER", TC_VALUE},   {"REAL", TC_VALUE},   {"STRING", TC_VALUE},
    {"IDENTIFIER", TC_IDENTIFIER}, {"REALD", TC_VALUE}, {"NOKEYWORD", TC_KEYWORD}, {" ", TC_SEPARATOR},
    {"{", TC_SEPARATOR},       {"}", TC_SEPARATOR},     {"(", TC_SEPARATOR},  {")", TC_SEPARATOR},
    {",", TC_SEPARATOR},
};
const int kKnownKinds = int(sizeof(kKinds) / sizeof(kKinds[0]));

} // namespace

uint16_t TokenCategory(int kind) { return kind >= 0 && kind < kKnownKinds ? kKinds[kind].category : 0; }

const char* TokenKindName(int kind) { return kind >= 0 && kind < kKnownKinds ? kKinds[kind].name : nullptr; }
