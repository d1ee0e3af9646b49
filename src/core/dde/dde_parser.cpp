// The definition language: top-level declarations of a .dde file, struct,
// enum and bitarray templates and extensions, parsed into the server's maps.
#include "core/dde/dde_lexer.h"
#include "core/dde/dde_numeric_clauses.h"
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_opener.h"
#include "core/dde/dde_server.h"
#include "core/dde/dde_token_reader.h"
#include "core/dde/dde_typedef.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <strings.h>
#include <type_traits>

namespace {

// The bit pattern of a numeric value of the member's width.
template <typename T>
uint32_t Bits(T value)
{
    // Signed values pass through the unsigned type of the same width first, so the upper bits stay
    // zero instead of being sign-extended: an int8_t of -127 becomes 0x81 (129), not 0xFFFFFF81. A
    // float keeps its raw bits, so 1.0f becomes 0x3F800000.
    if constexpr (std::is_floating_point_v<T>)
        return std::bit_cast<uint32_t>(value);
    else
        return uint32_t(std::make_unsigned_t<T>(value));
}

// A numeric member's clauses with the type's own range and a zero default.
template <typename T>
int NumericMember(CDDE_TokenReader& in, CDDE_TypeDef& member, T low, T high,
                  int (*read)(CDDE_TokenReader&, T*, T*, T*, int), int accept_reals)
{
    // The reader gets the type's limits as starting values and may change them through the
    // pointers. They reach the member only after it succeeds.
    T min = low, max = high, def = 0;
    if (!read(in, &min, &max, &def, accept_reals))
        return 0;
    member.m_min = Bits(min);
    member.m_max = Bits(max);
    member.m_default = Bits(def);
    return 1;
}

// After a member's name: ";" alone, or "=" with a value that `value` takes, then ";".
template <typename F>
bool OptionalInit(CDDE_TokenReader& in, F value)
{
    // The order matters: the callback gets its token before the semicolon is read, so it can still
    // ask the reader for the text of the current token.
    int kind = in.Next().kind;
    if (kind == DDE_SEP_SEMICOLON)
        return true;
    return kind == DDE_SEP_ASSIGN && value(in.Next()) && in.Next().kind == DDE_SEP_SEMICOLON;
}

bool Expect(CDDE_TokenReader& in, int kind) { return in.Next().kind == kind; }

// An array count kept as its decimal text; a number the lexer's 32-bit
// integer could not hold is kept as written, so that the count's error shows it.
std::string CountText(int32_t value, const char* written)
{
    // Base 0 accepts decimal, hex and octal spellings, so 0x10 with value 16 returns "16".
    // 4294967297 cannot equal any 32-bit value, so its written text is returned. A number beyond
    // 64 bits shows in errno, which has to be cleared first because strtoll does not reset it.
    char* end = nullptr;
    errno = 0;
    long long number = strtoll(written, &end, 0);
    bool whole_number = end != written && !*end;
    if (whole_number && (errno != 0 || number != value))
        return written;
    return std::to_string(value);
}

// The next token's text when it is an identifier.
bool ExpectIdent(CDDE_TokenReader& in, std::string& text)
{
    if (in.Next().kind != DDE_TK_IDENTIFIER)
        return false;
    text = in.Text();
    return true;
}

// Reads the `name {` that opens a struct, enum or bit array body → its
// definition, still empty; null when either is missing.
std::unique_ptr<CDDE_TypeDef> OpenTypeDef(CDDE_TokenReader& in, int32_t type)
{
    std::string name;
    if (!ExpectIdent(in, name) || !Expect(in, DDE_SEP_LBRACE))
        return nullptr;
    // The caller owns the definition until it moves it into RegisterTemplate, so an early return
    // on a syntax error frees the half-built one.
    auto def = std::make_unique<CDDE_TypeDef>();
    def->m_type = type;
    def->m_name = name.c_str();
    return def;
}

} // namespace

// Dispatches on the first token of each declaration until the end of the file. Declarations are
// registered as soon as they are complete, so an error halfway returns 0 but does not take back
// the earlier ones.
int CDDE_Server::ParseFile(const char* path)
{
    // Declared before the stream so that it is destroyed after it, since the stream is given a
    // pointer to the lexer.
    CDDE_Lexer lexer;
    // An opener set on the server takes precedence; the file system is used only without one. A
    // file that cannot be opened returns 0 with no message from here.
    std::unique_ptr<CIStream> stream = m_opener ? m_opener(path) : OpenDefinitionFile(m_fs, path);
    if (!stream)
        return 0;
    stream->SetLexer(&lexer);
    CDDE_TokenReader in(stream.get(), &lexer);
    for (;;) {
        int ok = 0;
        switch (in.Next().kind) {
        case DDE_TK_EOF:
            // Reaching the end counts as success only if the reader has no lexical error;
            // otherwise it is reported like a syntax error.
            ok = !in.LexicalError();
            if (ok)
                return 1;
            break;
        case DDE_KW_STRUCT:
            if (!ParseStruct(in))
                return 0;
            continue;
        case DDE_KW_ENUM:
            if (!ParseEnum(in))
                return 0;
            continue;
        case DDE_KW_BITARRAY_8:
            ok = ParseBitArray(in, 8);
            break;
        case DDE_KW_BITARRAY_16:
            ok = ParseBitArray(in, 16);
            break;
        case DDE_KW_BITARRAY_32:
            ok = ParseBitArray(in, 32);
            break;
        case DDE_KW_EXTEND:
            if (!ParseExtension(in))
                return 0;
            continue;
        default:
            break;
        }
        if (!ok) {
            Error("%s: syntax error in file \"%s\" on line %d", GetServerName(), path, in.Line());
            return 0;
        }
    }
}

int CDDE_Server::BodyError(CDDE_TokenReader& in)
{
    Error("%s : syntax error in file \"%s\" on line %d", GetServerName(), in.Name(), in.Line());
    return 0;
}

// The template is registered only after the closing brace and semicolon, so one bad member keeps
// the whole struct out of the server. A body without members is accepted.
int CDDE_Server::ParseStruct(CDDE_TokenReader& in)
{
    std::unique_ptr<CDDE_TypeDef> def = OpenTypeDef(in, DDE_STRUCT);
    if (!def)
        return BodyError(in);
    for (;;) {
        int kind = in.Next().kind;
        if (kind == DDE_SEP_RBRACE) {
            if (!Expect(in, DDE_SEP_SEMICOLON))
                return BodyError(in);
            RegisterTemplate(std::move(def));
            return 1;
        }
        auto member = std::make_unique<CDDE_TypeDef>();
        if (!ParseMember(in, kind, *member))
            return BodyError(in);
        def->m_members.push_back(std::move(member));
    }
}

// The caller has already read the member's first token and passes its kind; everything up to and
// including the semicolon is consumed here. Failure returns 0 without a syntax message:
// ParseStruct reports it and discards the partly filled member.
int CDDE_Server::ParseMember(CDDE_TokenReader& in, int kind, CDDE_TypeDef& m)
{
    std::string name, ref;
    auto integer_default = [&m](const CToken& t) {
        m.m_default = uint32_t(t.value.i);
        return t.kind == DDE_TK_INTEGER;
    };
    switch (kind) {
    case DDE_KW_ARRAY: {
        m.m_type = DDE_ARRAY;
        if (!Expect(in, DDE_SEP_LBRACKET))
            return 0;
        const CToken& count = in.Next();
        // The count stays text because it may be a name instead of a number: [8] is kept as "8"
        // and [MAX] as "MAX".
        if (count.kind == DDE_TK_INTEGER)
            m.m_count_text = CountText(count.value.i, in.SymbolText()).c_str();
        else if (count.kind == DDE_TK_IDENTIFIER)
            m.m_count_text = in.Text();
        else
            return 0;
        if (!Expect(in, DDE_SEP_RBRACKET))
            return 0;
        const CToken& element = in.Next();
        // An identifier is kept as the reference name, while a keyword has to map to a type code.
        // The local ref stays empty for arrays, so the end of the method does not overwrite this
        // name.
        if (element.kind == DDE_TK_IDENTIFIER)
            m.m_ref_name = in.Text();
        else if ((m.m_element_type = KeywordToTypeCode(element.kind)) == DDE_UNKNOWN)
            return 0;
        if (!ExpectIdent(in, name) || !Expect(in, DDE_SEP_SEMICOLON))
            return 0;
        break;
    }
    case DDE_KW_BITARRAY_8:
    case DDE_KW_BITARRAY_16:
    case DDE_KW_BITARRAY_32:
        m.m_type = KeywordToTypeCode(kind);
        if (!ExpectIdent(in, ref) || !ExpectIdent(in, name) || !OptionalInit(in, integer_default))
            return 0;
        break;
    case DDE_KW_BOOL:
        m.m_type = DDE_BOOL;
        if (!ExpectIdent(in, name))
            return 0;
        if (!OptionalInit(in, [this, &m](const CToken& t) {
                // The initializer has to be a word, so "= 1" is a syntax error, while True and
                // FALSE both pass because case is ignored. Any other word is reported without
                // ending the parse, and m_default keeps the value it had.
                if (t.kind != DDE_TK_IDENTIFIER)
                    return false;
                if (strcasecmp(t.text, "true") == 0)
                    m.m_default = 1;
                else if (strcasecmp(t.text, "false") == 0)
                    m.m_default = 0;
                else
                    Error("%s: invalid BOOL initializer", GetServerName());
                return true;
            }))
            return 0;
        break;
    case DDE_KW_COLOR:
        m.m_type = DDE_COLOR;
        if (!ExpectIdent(in, name) || !OptionalInit(in, integer_default))
            return 0;
        break;
    case DDE_KW_ENUM:
        m.m_type = DDE_ENUM_REF;
        if (!ExpectIdent(in, ref) || !ExpectIdent(in, name))
            return 0;
        if (!OptionalInit(in, [&m, &in](const CToken& t) {
                m.m_default_text = in.Text();
                return t.kind == DDE_TK_IDENTIFIER;
            }))
            return 0;
        break;
    case DDE_KW_ID_VALUES:
        m.m_type = DDE_ID_VALUES;
        if (!ExpectIdent(in, name) || !Expect(in, DDE_SEP_SEMICOLON))
            return 0;
        break;
    case DDE_KW_STRING:
        m.m_type = DDE_STRING;
        if (!ExpectIdent(in, name))
            return 0;
        if (!OptionalInit(in, [&m, &in](const CToken& t) {
                m.m_default_text = in.Text();
                return t.kind == DDE_TK_STRING;
            }))
            return 0;
        break;
    case DDE_KW_STRUCT:
        m.m_type = DDE_STRUCT_REF;
        if (!ExpectIdent(in, ref) || !ExpectIdent(in, name) || !Expect(in, DDE_SEP_SEMICOLON))
            return 0;
        break;
    case DDE_KW_INT8:
    case DDE_KW_INT16:
    case DDE_KW_INT32:
    case DDE_KW_UINT8:
    case DDE_KW_UINT16:
    case DDE_KW_UINT32:
    case DDE_KW_FLOAT: {
        m.m_type = KeywordToTypeCode(kind);
        if (!ExpectIdent(in, name))
            return 0;
        // The clause reader has to consume the closing semicolon too: nothing on this path reads
        // it, and ParseStruct would take it for the start of a member. The signed limits are
        // symmetric, so an INT8 member starts from -127 to 127.
        int ok = 0;
        switch (m.m_type) {
        case DDE_INT8: ok = NumericMember<int8_t>(in, m, -127, 127, ReadInt8Range, 0); break;
        case DDE_INT16: ok = NumericMember<int16_t>(in, m, -32767, 32767, ReadInt16Range, 0); break;
        case DDE_INT32: ok = NumericMember<int32_t>(in, m, -2147483647, 2147483647, ReadInt32Range, 0); break;
        case DDE_UINT8: ok = NumericMember<uint8_t>(in, m, 0, 255, ReadUInt8Range, 0); break;
        case DDE_UINT16: ok = NumericMember<uint16_t>(in, m, 0, 65535, ReadUInt16Range, 0); break;
        case DDE_UINT32: ok = NumericMember<uint32_t>(in, m, 0, 4294967295u, ReadUInt32Range, 0); break;
        default: ok = NumericMember<float>(in, m, -1000000000.0f, 1000000000.0f, ReadFloatRange, 1); break;
        }
        if (!ok)
            return 0;
        break;
    }
    default:
        return 0;
    }
    m.m_name = name.c_str();
    if (!ref.empty())
        m.m_ref_name = ref.c_str();
    return 1;
}

// An empty body and a comma before the closing brace are both accepted, because the loop ends on a
// brace wherever it expects a name. Values are not checked for duplicates.
int CDDE_Server::ParseEnum(CDDE_TokenReader& in)
{
    std::unique_ptr<CDDE_TypeDef> def = OpenTypeDef(in, DDE_ENUM);
    if (!def)
        return BodyError(in);
    // Enumerators without a value count from 0; an explicit value does not move the counter.
    int32_t counter = 0;
    int kind = in.Next().kind;
    while (kind != DDE_SEP_RBRACE) {
        if (kind != DDE_TK_IDENTIFIER)
            return BodyError(in);
        CDDE_TypeDef::t_enumerator e{in.Text(), 0};
        kind = in.Next().kind;
        if (kind == DDE_SEP_ASSIGN) {
            const CToken& value = in.Next();
            if (value.kind != DDE_TK_INTEGER)
                return BodyError(in);
            e.value = value.value.i;
            kind = in.Next().kind;
        } else {
            // For A, B = 10, C the values are 0, 10 and 1: B takes its own value and leaves the
            // counter at 1 for C. Likewise A = 1, B, C gives 1, 0 and 1.
            e.value = counter++;
        }
        def->m_enumerators.push_back(e);
        if (kind == DDE_SEP_COMMA)
            kind = in.Next().kind;
        else if (kind != DDE_SEP_RBRACE)
            return BodyError(in);
    }
    if (!Expect(in, DDE_SEP_SEMICOLON))
        return BodyError(in);
    RegisterTemplate(std::move(def));
    return 1;
}

// Reads entries made of a quoted text, an integer and a semicolon. The definition gets the same
// type for all three widths; the width only bounds the indexes, which count from 1, and is not
// stored here.
int CDDE_Server::ParseBitArray(CDDE_TokenReader& in, int width)
{
    std::unique_ptr<CDDE_TypeDef> def = OpenTypeDef(in, DDE_BITARRAY_NFO);
    if (!def)
        return BodyError(in);
    for (;;) {
        int kind = in.Next().kind;
        if (kind == DDE_SEP_RBRACE)
            break;
        if (kind != DDE_TK_STRING)
            return BodyError(in);
        CDDE_TypeDef::t_bit bit{in.Text(), 0};
        const CToken& number = in.Next();
        if (number.kind != DDE_TK_INTEGER)
            return BodyError(in);
        int32_t index = number.value.i;
        if (!Expect(in, DDE_SEP_SEMICOLON))
            return BodyError(in);
        if (index < 1 || index > width)
            Error("%s: bitarray %s: invalid bit index %d : <%d:%d>", GetServerName(), def->GetDefName(), index, 1,
                  width);
        bit.bit = uint8_t(index);
        def->m_bits.push_back(bit);
    }
    if (!Expect(in, DDE_SEP_SEMICOLON))
        return BodyError(in);
    RegisterTemplate(std::move(def));
    return 1;
}

// Entries are a pair of identifiers, an interface with two identifiers, or a bracketed group whose
// braces hold further pairs. Neither the extension nor a group takes a semicolon after its closing
// brace; one there would be read as the next declaration or entry and fail.
int CDDE_Server::ParseExtension(CDDE_TokenReader& in)
{
    std::string name, first, second, group;
    if (!ExpectIdent(in, name) || !Expect(in, DDE_SEP_LBRACE))
        return BodyError(in);
    auto ext = std::make_unique<CDDE_ObjExt>(name.c_str());
    for (;;) {
        const CToken& token = in.Next();
        switch (token.kind) {
        case DDE_SEP_RBRACE:
            // Ownership moves to the server only at the closing brace; an error before it frees
            // the extension with all it has collected.
            RegisterExtension(std::move(ext));
            return 1;
        case DDE_TK_IDENTIFIER:
            first = in.Text();
            if (!ExpectIdent(in, second) || !Expect(in, DDE_SEP_SEMICOLON))
                return BodyError(in);
            ext->AddValue(first.c_str(), second.c_str());
            break;
        case DDE_KW_INTERFACE:
            if (!ExpectIdent(in, first) || !ExpectIdent(in, second) || !Expect(in, DDE_SEP_SEMICOLON))
                return BodyError(in);
            ext->AddInterface(first.c_str(), second.c_str());
            break;
        case DDE_SEP_LBRACKET:
            if (!ExpectIdent(in, group) || !Expect(in, DDE_SEP_RBRACKET) || !Expect(in, DDE_SEP_LBRACE))
                return BodyError(in);
            for (int kind = in.Next().kind; kind != DDE_SEP_RBRACE; kind = in.Next().kind) {
                if (kind != DDE_TK_IDENTIFIER)
                    return BodyError(in);
                first = in.Text();
                if (!ExpectIdent(in, second) || !Expect(in, DDE_SEP_SEMICOLON))
                    return BodyError(in);
                ext->AddGroupValue(group.c_str(), first.c_str(), second.c_str());
            }
            break;
        default:
            return BodyError(in);
        }
    }
}
