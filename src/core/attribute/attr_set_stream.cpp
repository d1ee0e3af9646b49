// The stream forms of an attribute set. Text form, one line per item, each
// line starting with the indent and a blank:
//    "name"
//    {
//    <attribute count>
//    <type> "name" <values>      one per attribute, in name order
//    <child count>
//    <children, indented 4 more>
//    }
// The binarized form has the same tokens without the layout.
#include "core/attribute/attr_set.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/assert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// ---- reading ----

// The next token when it is of the kind (the caller clears it), else false with the token freed.
bool NextToken(CIStream* stream, int kind, CToken* out)
{
    *out = stream->NextToken();
    if (out->kind == kind)
        return true;
    out->Clear();
    return false;
}

bool NextKind(CIStream* stream, int kind)
{
    CToken token;
    bool ok = NextToken(stream, kind, &token);
    token.Clear();
    return ok;
}

bool NextInt(CIStream* stream, int32_t* value)
{
    CToken token;
    if (!NextToken(stream, TK_INTEGER, &token))
        return false;
    *value = token.value.i;
    return true;
}

bool NextText(CIStream* stream, std::string* text)
{
    CToken token;
    if (!NextToken(stream, TK_STRING, &token))
        return false;
    *text = token.text ? token.text : "";
    token.Clear();
    return true;
}

// A REAL token, or an INTEGER converted (a hand-edited "1" for "1.0"). A number beyond the float
// range keeps the largest float; a REAL that is no number is refused like a wrong token.
bool NextFloat(CIStream* stream, float* value)
{
    CToken token = stream->NextToken();
    token.Clear();
    double number;
    if (token.kind == TK_INTEGER)
        number = token.value.i;
    else if (token.kind == TK_REAL && !std::isnan(token.value.d))
        number = token.value.d;
    else
        return false;
    *value = float(std::fmax(-double(FLT_MAX), std::fmin(double(FLT_MAX), number)));
    return true;
}

// The values of one record of the type, texts into the strings that the values then borrow.
bool ReadValues(CIStream* stream, int32_t type, t_attr_values* values, std::string* text, std::string* provider)
{
    t_attr_word* v = values->v;
    switch (type) {
    case aINT:
        return NextInt(stream, &v[0].i) && NextInt(stream, &v[1].i) && NextInt(stream, &v[2].i);
    case aFLOAT:
        return NextFloat(stream, &v[0].f) && NextFloat(stream, &v[1].f) && NextFloat(stream, &v[2].f);
    case aSTRING:
        if (!NextText(stream, text))
            return false;
        values->text = text->c_str();
        return true;
    case aENUM:
        if (!NextText(stream, provider) || !NextInt(stream, &v[0].i))
            return false;
        values->provider = provider->c_str();
        return true;
    case aSTRENUM:
        if (!NextText(stream, provider) || !NextText(stream, text))
            return false;
        values->provider = provider->c_str();
        values->text = text->c_str();
        return true;
    default:  // aCOLOR, aBOOL
        return NextInt(stream, &v[0].i);
    }
}

// ---- writing ----

// The text between quotes so that the extended text lexer reads it back unchanged: a quote, and a
// backslash before a quote, a backslash or the end, are escaped; every other byte stays.
std::string Quoted(const char* text)
{
    std::string out = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"' || (*p == '\\' && (p[1] == '"' || p[1] == '\\' || p[1] == 0)))
            out += '\\';
        out += *p;
    }
    return out + "\"";
}

void AppendF(std::string& line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendF(std::string& line, const char* format, ...)
{
    char buffer[64];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    line += buffer;
}

// Text form: the line in pieces that fit the stream's format buffer.
bool PutLine(COStream* stream, const std::string& line)
{
    const size_t kPiece = 1024;
    bool ok = true;
    for (size_t at = 0; at < line.size(); at += kPiece)
        ok &= stream->Printf("%.*s", int(std::min(kPiece, line.size() - at)), line.data() + at) != 0;
    return ok;
}

} // namespace

bool CAttributeSet::Read(CIStream* stream)
{
    stream->PushLexer(stream->IsBinary() ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
    std::string name;
    bool ok = NextText(stream, &name);
    if (ok) {
        m_name = name;
        ok = ReadBody(stream, 0);
    }
    stream->PopLexer();
    return ok;
}

bool CAttributeSet::ReadBody(CIStream* stream, int depth)
{
    int32_t count = 0;
    if (!NextKind(stream, TK_LBRACE) || !NextInt(stream, &count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadRecord(stream))
            return false;
    }
    if (!NextInt(stream, &count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        if (!NextText(stream, &name))
            return false;
        if (name.empty()) {
            Error("CAttributeSet::Read(): a child set of \"%s\" has no name", m_name.c_str());
            return false;
        }
        if (depth >= kMaxDepth) {
            Error("CAttributeSet::Read(): child sets nested deeper than %d levels", kMaxDepth);
            return false;
        }
        if (!ObtainSet(name)->ReadBody(stream, depth + 1))
            return false;
    }
    return NextKind(stream, TK_RBRACE);
}

bool CAttributeSet::ReadRecord(CIStream* stream)
{
    int32_t type;
    if (!NextInt(stream, &type))
        return false;
    if (type < aINT || type > aBOOL)
        return true;  // nothing follows an unknown type code
    std::string name, text, provider;
    t_attr_values values;
    if (!NextText(stream, &name) || !ReadValues(stream, type, &values, &text, &provider))
        return false;
    CAttribute* attribute = FindAttribute(name.c_str());
    if (!attribute) {
        NewAttribute(name, type)->SetValues(values);
        return true;
    }
    std::string path;
    if (attribute->m_type != type) {
        GetAttributePath(attribute, path);
        Error("CAttributeSet::Read(): \"%s\" is %s, the stream gives %s: record skipped", path.c_str(),
              AttributeTypeName(attribute->m_type), AttributeTypeName(type));
        return true;
    }
    if (CAttribute::HasProvider(type) && provider != attribute->GetProvider()) {
        GetAttributePath(attribute, path);
        Error("CAttributeSet::Read(): \"%s\" has provider class \"%s\", the stream gives \"%s\": record skipped",
              path.c_str(), attribute->GetProvider(), provider.c_str());
        return true;
    }
    attribute->SetValue1(values);
    if (attribute->m_callback)
        attribute->m_callback(attribute->m_callback_data, attribute);
    return true;
}

bool CAttributeSet::Write(COStream* stream, int indent)
{
    if (indent < 0 || indent > 255) {
        AssertFailed("kernel/attribute/attr_set", __LINE__);
        return false;
    }
    if (stream->IsBinary())
        return stream->WriteString(m_name.c_str()) && WriteBody(stream, indent);
    std::string prefix(size_t(indent), ' ');
    return PutLine(stream, prefix + " " + Quoted(m_name.c_str()) + "\n") && WriteBody(stream, indent);
}

bool CAttributeSet::WriteBody(COStream* stream, int indent)
{
    const bool binary = stream->IsBinary();
    const std::string prefix(size_t(indent), ' ');
    // The count lines of the text form.
    auto count_line = [&](size_t count) {
        return binary ? stream->WriteInt(int32_t(count)) != 0 : PutLine(stream, prefix + " " + std::to_string(count) + "\n");
    };
    bool ok = binary ? stream->Printf("{") != 0 : PutLine(stream, prefix + " {\n");
    ok = ok && count_line(m_attributes.size());
    for (const auto& entry : m_attributes)
        ok = ok && WriteAttribute(stream, prefix.c_str(), *entry.second);
    ok = ok && count_line(m_children.size());
    for (const auto& entry : m_children)
        ok = ok && entry.second->Write(stream, indent + 4);
    return ok && (binary ? stream->Printf("}") != 0 : PutLine(stream, prefix + " }\n"));
}

bool CAttributeSet::WriteAttribute(COStream* stream, const char* prefix, const CAttribute& attribute)
{
    const t_attr_word* v = attribute.m_value;
    const char* name = attribute.m_name.GetTextOrEmpty();
    if (stream->IsBinary()) {
        bool ok = stream->WriteInt(attribute.m_type) && stream->WriteString(name);
        switch (attribute.m_type) {
        case aINT:
            return ok && stream->WriteInt(v[0].i) && stream->WriteInt(v[1].i) && stream->WriteInt(v[2].i);
        case aFLOAT:
            return ok && stream->WriteFloat(v[0].f) && stream->WriteFloat(v[1].f) && stream->WriteFloat(v[2].f);
        case aSTRING:
            return ok && stream->WriteString(v[0].s);
        case aENUM:
            return ok && stream->WriteString(v[1].s) && stream->WriteInt(v[0].i);
        case aSTRENUM:
            return ok && stream->WriteString(v[1].s) && stream->WriteString(v[0].s);
        default:  // aCOLOR, aBOOL
            return ok && stream->WriteInt(v[0].i);
        }
    }
    std::string line = std::string(prefix) + " ";
    AppendF(line, "%d ", attribute.m_type);
    line += Quoted(name);
    switch (attribute.m_type) {
    case aINT:
        AppendF(line, " %d %d %d", v[0].i, v[1].i, v[2].i);
        break;
    case aFLOAT:
        // Three fields, each at most 47 characters for a finite float.
        for (int i = 0; i < 3; ++i)
            AppendF(line, " %6.6f", double(v[i].f));
        break;
    case aSTRING:
        line += " " + Quoted(v[0].s);
        break;
    case aCOLOR:
        AppendF(line, " 0x%08X", v[0].u);
        break;
    case aENUM:
        line += " " + Quoted(v[1].s);
        AppendF(line, " %d", v[0].i);
        break;
    case aSTRENUM:
        line += " " + Quoted(v[1].s) + " " + Quoted(v[0].s);
        break;
    default:  // aBOOL
        AppendF(line, " %d", v[0].i);
        break;
    }
    return PutLine(stream, line + "\n");
}
