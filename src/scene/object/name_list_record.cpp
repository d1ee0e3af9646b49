/*
 * Reads and writes a braced record in three steps: the opening brace and version, the object's own
 * record through a callback, then the counted names and the closing brace. Both directions must
 * keep the same order, and each stops at its first failure.
 */
#include "scene/object/name_list_record.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "scene/graph/lexer_guards.h"

namespace {

// The next token when it is of the kind (or the other kind), its text into *text when given.
bool Next(CIStream* stream, ETokenKind kind, std::string* text = nullptr, ETokenKind other = TK_UNKNOWN,
          int32_t* value = nullptr)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == kind || token.kind == other;
    if (ok && text)
        *text = token.text ? token.text : "";
    if (ok && value)
        *value = token.value.i;
    token.Clear();
    return ok;
}

}  // namespace

int ReadNameListRecord(CIStream* stream, const std::function<int()>& read_object, bool identifiers,
                       std::vector<std::string>* names)
{
    {
        // This guard's scope ends before read_object runs, so the callback reads the stream
        // outside it; a second guard covers the names. The version must be an integer, but its
        // value is not looked at.
        CLexerGuard lexer(stream);
        if (!Next(stream, TK_LBRACE) || !Next(stream, TK_INTEGER))
            return 0;
    }
    if (!read_object())
        return 0;
    CLexerGuard lexer(stream);
    int32_t count = 0;
    if (!Next(stream, TK_INTEGER, nullptr, TK_UNKNOWN, &count) || count < 0)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        if (!Next(stream, TK_STRING, &name, identifiers ? TK_IDENTIFIER : TK_UNKNOWN))
            return 0;
        // Names are appended as they are read, so those before a wrong token stay in the list
        // although 0 is returned.
        names->push_back(name);
    }
    return Next(stream, TK_RBRACE) ? 1 : 0;
}

int WriteNameListRecord(COStream* stream, int32_t version, const std::function<int()>& write_object,
                        const std::vector<std::string>& names)
{
    {
        COutLexerGuard lexer(stream);
        if (!stream->Printf("{\n") || !stream->WriteInt(version))
            return 0;
    }
    if (!write_object())
        return 0;
    COutLexerGuard lexer(stream);
    if (!stream->WriteInt(int32_t(names.size())))
        return 0;
    for (const std::string& name : names) {
        if (!stream->WriteString(name.c_str()))
            return 0;
    }
    return stream->Printf("}\n");
}
