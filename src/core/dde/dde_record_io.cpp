// The records block of the stream form: written token by token (formatted
// text in a binarized stream is split into tokens by the stream's lexer, so
// both forms carry the same tokens) and read field by field, tolerating
// templates that changed since the block was written.
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_record_fields.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_typedef.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/values/value_pair.h"

#include <cstring>
#include <string>

namespace {

// The next token's kind; its text is freed.
int NextKind(CIStream* stream)
{
    // The kind is read after Clear, as is the value in NextInt, so both rely on Clear leaving
    // those two in place.
    CToken token = stream->NextToken();
    token.Clear();
    return token.kind;
}

bool NextInt(CIStream* stream, int32_t* out)
{
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind != TK_INTEGER)
        return false;
    *out = token.value.i;
    return true;
}

// A STRING token (or an IDENTIFIER too when allowed) → its text.
bool NextText(CIStream* stream, std::string& out, bool identifier_too)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == TK_STRING || (identifier_too && token.kind == TK_IDENTIFIER);
    if (ok)
        out = token.text;
    token.Clear();
    return ok;
}

// Null while the reference is unresolved or its template has no layout; writing then fails, while
// reading skips the nested block.
const CDDE_Layout* ReferencedLayout(const CDDE_Layout::t_field& field)
{
    return field.def->m_ref ? field.def->m_ref->m_layout.get() : nullptr;
}

// Types whose values the records block does not carry.
bool IsUnserialized(int type) { return type == DDE_ARRAY || type == DDE_ENUM || type == DDE_BITARRAY_NFO; }

} // namespace

// Writes a count, then each record as its full name followed by a braced field block. An empty
// store writes a bare 0 without braces, which matches Read returning before it looks for the
// opening brace.
int CDDE_Records::Write(COStream* stream)
{
    if (m_records.empty())
        return stream->Printf("0\n") ? 1 : 0;
    const int count = int(m_records.size());
    if (!(stream->IsBinary() ? stream->WriteInt(count) : stream->Printf("%d // num DDE records\n", count)) ||
        !stream->Printf("{\n"))
        return 0;
    // Texts must read back as they were: a saved text holding a quote is escaped.
    const int escapes = stream->SetStringEscapes(1);
    int ok = 1;
    for (const t_record& record : m_records) {
        const CDDE_Layout* layout = LayoutOf(record);
        if (!layout || !stream->WriteString(record.full_name.GetText()) ||
            !SerializeVarBlock(stream, *layout, record.buffer)) {
            // Leaves the loop instead of returning, so that the stream's former escape setting is
            // restored on failure too.
            ok = 0;
            break;
        }
    }
    stream->SetStringEscapes(escapes);
    return ok && stream->Printf("}\n") ? 1 : 0;
}

// A block holds the field count, then name, type code and value per field. Name and type let
// InitializeVarBlock find fields that moved and step over those that vanished or changed type.
// Struct members recurse with their slot as the nested buffer.
int CDDE_Records::SerializeVarBlock(COStream* stream, const CDDE_Layout& layout, const uint8_t* buffer)
{
    const bool binary = stream->IsBinary();
    const int fields = layout.NumFields();
    if (!stream->Printf("{\n") || !(binary ? stream->WriteInt(fields) : stream->Printf("%d\n", fields)))
        return 0;
    for (int i = 0; i < fields; ++i) {
        const CDDE_Layout::t_field& field = *layout.GetField(i);
        const uint8_t* slot = buffer + field.offset;
        const char* name = field.name.GetTextOrEmpty();
        // A name goes out as a string in a binary stream and as a bare word in text, so
        // InitializeVarBlock accepts either kind of token.
        if (!(binary ? stream->WriteString(name) && stream->WriteInt(field.type)
                     : stream->Printf("%s ", name) && stream->Printf("%d ", field.type)))
            return 0;
        int ok = 1;
        if (DDEIntWidth(field.type)) {
            ok = stream->WriteInt(DDELoadInt(slot, field.type));
        } else if (field.type == DDE_STRING) {
            ok = stream->WriteString(DDEGetString(slot).GetTextOrEmpty());
        } else if (field.type == DDE_FLOAT) {
            float value;
            memcpy(&value, slot, sizeof(value));
            ok = stream->WriteFloat(value);
        } else if (field.type == DDE_STRUCT_REF) {
            const CDDE_Layout* nested = ReferencedLayout(field);
            ok = nested && SerializeVarBlock(stream, *nested, slot);
        } else if (field.type == DDE_ID_VALUES) {
            ok = DDEGetIdValues(slot)->WritePairs(stream);
        } else if (IsUnserialized(field.type)) {
            // The name and type code are already out and no value follows. ok stays 1, so the rest
            // of the block is still written; ReadField and SkipVarValue match this by consuming
            // nothing for these types.
            m_service.Messages().Error("%s: DDE-arrays are not currently serialized",
                                       "CDDE_Interface::SerializeVarBlock");
        }
        if (!ok)
            return 0;
    }
    return stream->Printf("}\n") ? 1 : 0;
}

int CDDE_Records::Read(CIStream* stream)
{
    // Streams up to version 10 are taken to have no records block: nothing is consumed and the
    // call succeeds.
    if (stream->GetVersion() <= 10)
        return 1;
    int32_t count = 0;
    if (!NextInt(stream, &count))
        return 0;
    if (count <= 0)
        return 1;
    if (NextKind(stream) != TK_LBRACE)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadRecord(stream))
            return 0;
    }
    return NextKind(stream) == TK_RBRACE ? 1 : 0;
}

// A record that has no place in the current templates is skipped as a whole block and still counts
// as success, so the next record is read from the right position.
int CDDE_Records::ReadRecord(CIStream* stream)
{
    std::string full_name;
    if (!NextText(stream, full_name, false))
        return 0;
    if (int(full_name.size()) > kMaxFullName) {
        m_service.Messages().Error("%s: record name %s is longer than %d characters", "CDDE_Interface::Read",
                                   full_name.c_str(), kMaxFullName);
        return SkipTokenBlock(stream) ? 1 : 0;
    }
    // Extension name, then the value name up to a further dot.
    const size_t dot = full_name.find('.');
    // For Npc.Stats.x the dot is at 3, so the extension is Npc and the value is the 5 characters
    // from index 4, Stats. Without a second dot, find returns npos and the length is huge, which
    // substr cuts at the end of the string. Without any dot the whole name is the extension and
    // the value is empty.
    const std::string extension = full_name.substr(0, dot);
    const std::string value =
        dot == std::string::npos ? std::string() : full_name.substr(dot + 1, full_name.find('.', dot + 1) - dot - 1);
    CDDE_ObjExt* ext = FindExtension(extension.c_str());
    const CDDE_TypeDef* type = ext ? ext->FindValueType(value.c_str()) : nullptr;
    const CDDE_Layout* layout = type ? type->m_layout.get() : nullptr;
    // The layout is checked first, so a name unknown to the templates is skipped without
    // GetNodeData reporting it. A missing record is created with its defaults, and fields absent
    // from the stream keep what the buffer holds.
    uint8_t* buffer = layout ? GetNodeData(extension.c_str(), value.c_str()) : nullptr;
    if (!buffer)
        return SkipTokenBlock(stream) ? 1 : 0;
    return InitializeVarBlock(stream, *layout, buffer);
}

int CDDE_Records::InitializeVarBlock(CIStream* stream, const CDDE_Layout& layout, uint8_t* buffer)
{
    int32_t count = 0;
    if (NextKind(stream) != TK_LBRACE || !NextInt(stream, &count))
        return 0;
    // The stream's own count drives the loop, so a block may hold fewer or more fields than the
    // current layout.
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        int32_t type = 0;
        if (!NextText(stream, name, true) || !NextInt(stream, &type))
            return 0;
        const CDDE_Layout::t_field* field = layout.FindField(name.c_str());
        if (field && field->type == type) {
            if (!ReadField(stream, *field, buffer + field->offset))
                return 0;
            continue;
        }
        if (field)
            m_service.Messages().Error("%s: variable \"%s\" type mismatch", "CDDE_Interface::InitializeVarBlock",
                                       name.c_str());
        // Skips by the type code from the stream, not the layout's, since the value was written in
        // that form.
        if (!SkipVarValue(stream, type))
            return 0;
    }
    return NextKind(stream) == TK_RBRACE ? 1 : 0;
}

int CDDE_Records::ReadField(CIStream* stream, const CDDE_Layout::t_field& field, uint8_t* slot)
{
    if (DDEIntWidth(field.type)) {
        int32_t value = 0;
        if (!NextInt(stream, &value))
            return 0;
        // Undoes DDELoadInt in the writer: a UINT32 of 4294967295 is written as -1 and gets all
        // its bits back here, and an INT8 of -1 stores the byte 0xFF.
        DDEStoreInt(slot, field.type, uint32_t(value));
        return 1;
    }
    switch (field.type) {
    case DDE_STRING: {
        std::string text;
        if (!NextText(stream, text, false))
            return 0;
        // An empty stored text keeps the template's default.
        if (!text.empty())
            DDESetString(slot, text.c_str());
        return 1;
    }
    case DDE_FLOAT: {
        CToken token = stream->NextToken();
        token.Clear();
        if (token.kind != TK_REAL && token.kind != TK_REALD && token.kind != TK_INTEGER)
            return 0;
        const double number = token.kind == TK_INTEGER ? double(token.value.i) : token.value.d;
        if (!DDEFloatFits(number)) {
            // The text form could not write such a value back: the field keeps what it holds.
            m_service.Messages().Error("%s: variable \"%s\" value out of range", "CDDE_Interface::InitializeVarBlock",
                                       field.name.GetTextOrEmpty());
            return 1;
        }
        const float value = float(number);
        memcpy(slot, &value, sizeof(value));
        return 1;
    }
    case DDE_STRUCT_REF: {
        const CDDE_Layout* nested = ReferencedLayout(field);
        // Without a layout there is no place for the nested fields, yet their block still has to
        // be consumed.
        return nested ? InitializeVarBlock(stream, *nested, slot) : SkipTokenBlock(stream);
    }
    case DDE_ID_VALUES:
        return DDEGetIdValues(slot)->ReadPairs(stream);
    default:
        // ARRAY and the values of enum or bitarray templates carry nothing.
        return 1;
    }
}

// Has to consume the same tokens that SerializeVarBlock wrote for the type, or the next field's
// name would be read from the wrong place. An unknown type code fails, as the extent of its value
// cannot be told.
int CDDE_Records::SkipVarValue(CIStream* stream, int type)
{
    if (DDEIntWidth(type)) {
        int32_t value = 0;
        return NextInt(stream, &value) ? 1 : 0;
    }
    switch (type) {
    case DDE_STRING:
        return NextKind(stream) == TK_STRING ? 1 : 0;
    case DDE_FLOAT:
        return NextKind(stream) == TK_REAL ? 1 : 0;
    case DDE_STRUCT_REF:
    case DDE_ID_VALUES:
        return SkipTokenBlock(stream) ? 1 : 0;
    default:
        return IsUnserialized(type) ? 1 : 0;
    }
}
