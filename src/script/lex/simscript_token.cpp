/*
 * Maps token kinds to names and classes, and copies token records so that each text pointer refers
 * to its own record. Both lookups depend on the numeric order of the kinds.
 */
#include "script/lex/simscript_token.h"

#include <cstring>

namespace {

// Indexed by kind, so an entry must sit at its enum value.
const char* const kKindNames[STK_KIND_COUNT] = {
    "integer value", "float value", "string", "Identifier", "+=", "+", "&=", "=", "&", "|", "--", "/=", "/",
    "==", ">=", ">", "++", "<<=", "{", "<<", "(", "<=", "&&", "!", "||", "<", "%=", "%", "*=", "*", "!=",
    "~", "|=", ">>=", "}", ">>", ")", ".", "-=", "-", "^=", "^", "space", ";", ",", "end of line",
    "end of file", "no token", "#define", "#include", "FALSE", "TRUE", "bool", "break", "else", "float",
    "for", "goto", "handle", "if", "int", "on", "return", "string", "variables"};

}  // namespace

const char* ScriptTokenName(int32_t kind)
{
    return kind >= 0 && kind < STK_KIND_COUNT ? kKindNames[kind] : "";
}

int32_t ScriptTokenClass(int32_t kind)
{
    // The tests run upwards over ranges: 0-3, 4-41, 42-47 and the keywords from 48.
    if (kind <= STK_IDENTIFIER)
        return 1;
    if (kind <= STK_XOR)
        return 0;
    if (kind <= STK_NONE)
        return 3;
    return 2;
}

t_simscript_token& t_simscript_token::operator=(const t_simscript_token& other)
{
    if (this == &other)
        return *this;
    line = other.line;
    kind = other.kind;
    cls = other.cls;
    if (kind == STK_STRING || kind == STK_IDENTIFIER) {
        std::memcpy(text, other.text, sizeof(text));
        // Copying the other pointer instead would tie this token to a record that may change or
        // vanish.
        value.s = text;
    } else if (kind == STK_INTEGER || kind == STK_FLOAT) {
        value = other.value;
    } else {
        value.s = nullptr;
    }
    return *this;
}

void t_simscript_token::Clear()
{
    // Line, class and text keep their old contents.
    kind = STK_NONE;
    value.s = nullptr;
}
