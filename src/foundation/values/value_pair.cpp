/*
 * Keeps named texts in a map ordered by name and child sets in a separate vector, and turns texts
 * into numbers when a typed getter or a path read asks for them. By-name access to entries goes
 * through Find, and the typed getters and typed iterators share Get, IterGet and the two
 * converters. ReadPairs takes the outermost brace and ReadBody recurses once per nested set,
 * storing entries through Set and attaching finished children. Writing covers the entries alone,
 * so a set's name and children do not reach the stream.
 */
#include "foundation/values/value_pair.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/ntuple/ntuple.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

CRTTI CCIDValuePairBase::ms_rtti("CCIDValuePairBase", sizeof(CCIDValuePairBase), &CBaseObject::ms_rtti);
CRTTI CCIDValuePair::ms_rtti("CCIDValuePair", sizeof(CCIDValuePair), &CCIDValuePairBase::ms_rtti);

namespace {

const char* TextOrNull(const CSharedStr& text) { return text.GetText(); }

// An empty text stands for no text.
const char* NullIfEmpty(const char* text) { return text && *text ? text : nullptr; }

} // namespace

// Base 0 lets the prefix choose the radix: "0x1F" gives 31 and "010" gives 8. Except for a null or
// empty text, out is written even when the result is false, so callers must test the result before
// using it.
bool CCIDValuePair::ConvertInt(const char* text, int32_t* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an old error would send
    // a good number down the unsigned branch.
    errno = 0;
    long long value = strtoll(text, &end, 0);
    if (errno == 0 && value >= INT32_MIN && value <= INT32_MAX) {
        *out = int32_t(value);
    } else {
        // Keeps the low 32 bits of a value outside the signed range: "4294967295" is stored as -1,
        // the same bits as 0xFFFFFFFF.
        unsigned long long u = strtoull(text, &end, 0);
        *out = int32_t(uint32_t(u));
    }
    // Demands at least one converted character and nothing after the number, so "12abc" fails
    // although 12 was parsed.
    return end != text && !*end;
}

bool CCIDValuePair::ConvertFloat(const char* text, float* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    *out = float(strtod(text, &end));
    return end != text && !*end;
}

void CCIDValuePair::Clear()
{
    m_entries.clear();
    if (m_children) {
        // The vector holds plain pointers, so each child is deleted by hand; its destructor calls
        // Clear in turn, which takes down the whole subtree. The set's own name is kept.
        for (CCIDValuePair* child : *m_children)
            delete child;
        m_children.reset();
    }
}

// The pointer leads into a map node, which stays in place while other entries come and go, and is
// valid until this entry is erased. The null test must come first because the map key is a
// std::string, which cannot be built from null.
CCIDValuePair::t_entry* CCIDValuePair::Find(const char* name)
{
    if (!name)
        return nullptr;
    auto found = m_entries.find(name);
    return found == m_entries.end() ? nullptr : &found->second;
}

int CCIDValuePair::Has(const char* name) { return Find(name) != nullptr; }

int CCIDValuePair::Get(const char* name, const char** value, const char** comment)
{
    t_entry* entry = Find(name);
    if (!entry)
        return 0;
    if (value)
        *value = TextOrNull(entry->value);
    if (comment)
        *comment = TextOrNull(entry->comment);
    return 1;
}

int CCIDValuePair::Remove(const char* name) { return name && m_entries.erase(name) ? 1 : 0; }

// A name already present is overwritten, so when a stream repeats a name the last value and
// comment stay. The entry's object is deleted on each call; WriteCVar avoids this method for
// existing entries for that reason.
CCIDValuePair::t_entry* CCIDValuePair::Set(const char* name, const char* value, const char* comment)
{
    if (!name)
        return nullptr;
    t_entry& entry = m_entries[name];
    entry.name = name;
    entry.value = NullIfEmpty(value);
    entry.comment = NullIfEmpty(comment);
    entry.object.reset();
    return &entry;
}

int CCIDValuePair::RemoveEntry(t_entry* entry)
{
    if (!entry || !entry->name.GetText())
        return 0;
    auto found = m_entries.find(entry->name.GetText());
    // Comparing addresses as well as names keeps an entry of another set from removing the entry
    // of the same name here. The argument is read before the check, so it must still be alive.
    if (found == m_entries.end() || &found->second != entry)
        return 0;
    m_entries.erase(found);
    return 1;
}

CCIDValuePair* CCIDValuePair::GetChild(int index)
{
    return index >= 0 && index < GetChildCount() ? (*m_children)[size_t(index)] : nullptr;
}

CCIDValuePair* CCIDValuePair::FindChild(const char* name)
{
    for (int i = 0; name && i < GetChildCount(); ++i) {
        const char* child_name = (*m_children)[size_t(i)]->GetName();
        // Children without a name are never matched.
        if (child_name && strcasecmp(child_name, name) == 0)
            return (*m_children)[size_t(i)];
    }
    return nullptr;
}

int CCIDValuePair::AddChild(CCIDValuePair* child)
{
    // The vector is made with the first child; until then GetChildCount answers 0 and GetChild
    // null.
    if (!m_children)
        m_children = std::make_unique<std::vector<CCIDValuePair*>>();
    m_children->push_back(child);
    return 1;
}

void CCIDValuePair::SortChildren()
{
    if (!m_children)
        return;
    // The stable sort keeps children whose names differ at most in letter case in the order they
    // were added, so FindChild returns the earliest of them. Unnamed children compare as "" and
    // come first.
    std::stable_sort(m_children->begin(), m_children->end(), [](CCIDValuePair* a, CCIDValuePair* b) {
        const char* x = a->GetName();
        const char* y = b->GetName();
        return strcasecmp(x ? x : "", y ? y : "") < 0;
    });
}

CCIDValuePair* CCIDValuePair::Clone()
{
    CCIDValuePair* copy = new CCIDValuePair;
    CopyTo(copy);
    return copy;
}

void CCIDValuePair::CopyTo(CCIDValuePair* other)
{
    // Copying a set onto itself would otherwise clear the source before it is read.
    if (other == this)
        return;
    other->Clear();
    // Set carries over name, value and comment; the entries' objects, the set's name and its
    // children are not copied, while the target has just lost its own children.
    for (auto& [name, entry] : m_entries)
        other->Set(name.c_str(), TextOrNull(entry.value), TextOrNull(entry.comment));
}

int CCIDValuePair::IterGet(t_iter* iter, const char** name, const char** value, const char** comment)
{
    // A cursor from IterCreate stands at the end, so this answers 0 until IterBegin is called.
    if (IterAtEnd(iter))
        return 0;
    t_entry& entry = iter->at->second;
    if (name)
        *name = entry.name.GetText();
    if (value)
        *value = TextOrNull(entry.value);
    if (comment)
        *comment = TextOrNull(entry.comment);
    return 1;
}

int CCIDValuePair::IterFloat(t_iter* iter, float* out, const char** comment)
{
    const char* value = nullptr;
    return IterGet(iter, nullptr, &value, comment) && ConvertFloat(value, out);
}

int CCIDValuePair::IterInt(t_iter* iter, int32_t* out, const char** comment)
{
    const char* value = nullptr;
    return IterGet(iter, nullptr, &value, comment) && ConvertInt(value, out);
}

int CCIDValuePair::IterString(t_iter* iter, const char** out, const char** comment)
{
    // Here out must not be null, because it is dereferenced to tell an empty value (result 0, out
    // set to null) from a real one.
    return IterGet(iter, nullptr, out, comment) && *out;
}

int CCIDValuePair::GetFloat(const char* name, float* out, const char** comment)
{
    const char* value = nullptr;
    return Get(name, &value, comment) && ConvertFloat(value, out);
}

int CCIDValuePair::GetInt(const char* name, int32_t* out, const char** comment)
{
    const char* value = nullptr;
    return Get(name, &value, comment) && ConvertInt(value, out);
}

int CCIDValuePair::GetString(const char* name, const char** out, const char** comment)
{
    return Get(name, out, comment) && *out;
}

int CCIDValuePair::GetFlag(const char* name)
{
    const char* value = nullptr;
    int32_t number = 0;
    if (!Get(name, &value, nullptr) || !value)
        return 0;
    // The integer test comes first: "0x10" gives 1 and "0" gives 0. Texts that are not whole
    // integers count only as "true", so "TRUE" gives 1 while "yes" and "1.0" give 0.
    return ConvertInt(value, &number) ? number != 0 : strcasecmp(value, "true") == 0;
}

// Nothing is cleared beforehand: entries read are added to those present or replace them. After a
// syntax error the entries and children completed up to that point remain.
int CCIDValuePair::ReadPairs(CIStream* stream)
{
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind == TK_EOF)
        return 1;
    if (token.kind != TK_LBRACE)
        return 0;
    int ok = ReadBody(stream);
    SortChildren();
    if (!ok)
        Error("Syntax error in \"%s\" on line %d", stream->GetName() ? stream->GetName() : "", stream->GetLine());
    return ok;
}

namespace {

// The token's text as a value: STRING and IDENTIFIER as they are, INTEGER as "%d", REAL as "%.5f".
bool ValueText(const CToken& token, std::string& out)
{
    char number[512];
    switch (token.kind) {
    case TK_STRING:
    case TK_IDENTIFIER:
        out = token.text;
        return true;
    case TK_INTEGER:
        snprintf(number, sizeof(number), "%d", token.value.i);
        out = number;
        return true;
    case TK_REAL:
        // The value is rounded to float precision before printing, so 16777217.0 becomes
        // "16777216.00000".
        snprintf(number, sizeof(number), "%.5f", double(float(token.value.d)));
        out = number;
        return true;
    default:
        return false;
    }
}

// The next token's text when it is a STRING or IDENTIFIER.
bool NextName(CIStream* stream, std::string& out)
{
    CToken token = stream->NextToken();
    bool ok = token.HasText();
    if (ok)
        out = token.text;
    token.Clear();
    return ok;
}

} // namespace

// Loops over three forms until the closing brace: a name, value and comment triple, a nested set,
// or a set name in parentheses. An entry is stored only after all three tokens are read, so the
// comment must be present even if it is an empty string.
int CCIDValuePair::ReadBody(CIStream* stream)
{
    for (;;) {
        CToken token = stream->NextToken();
        std::string name, value, comment;
        switch (token.kind) {
        case TK_STRING:
        case TK_IDENTIFIER: {
            name = token.text;
            token.Clear();
            CToken value_token = stream->NextToken();
            bool has_value = ValueText(value_token, value);
            value_token.Clear();
            if (!has_value || !NextName(stream, comment))
                return 0;
            Set(name.c_str(), value.c_str(), comment.c_str());
            break;
        }
        case TK_LBRACE: {
            // The outermost set has depth 0 and each child one more, so a child at depth 256 is
            // still read but a brace inside it is refused. This bounds the recursion.
            if (m_read_depth >= kMaxReadDepth)
                return 0;
            // The child's brace is read: its body follows, in either form of the stream.
            CCIDValuePair* child = new CCIDValuePair;
            child->m_read_depth = m_read_depth + 1;
            const int ok = child->ReadBody(stream);
            // The depth matters only during the read; back at 0, the child can later be the
            // outermost set of a ReadPairs call of its own.
            child->m_read_depth = 0;
            if (!ok) {
                // The child is not in the vector yet, so nothing else would delete it.
                delete child;
                return 0;
            }
            child->SortChildren();
            AddChild(child);
            break;
        }
        case TK_LPAREN:
            if (!NextName(stream, name))
                return 0;
            token = stream->NextToken();
            token.Clear();
            if (token.kind != TK_RPAREN)
                return 0;
            // The parentheses may stand anywhere in the body, and a later name replaces an earlier
            // one.
            SetName(name.c_str());
            break;
        case TK_RBRACE:
            return 1;
        // Input that ends before the closing brace lands here too, as does a number where an entry
        // name is due.
        default:
            token.Clear();
            return 0;
        }
    }
}

int CCIDValuePair::WritePairs(COStream* stream)
{
    if (!stream->Printf("{\n"))
        return 0;
    // A missing value or comment is written as an empty string, because ReadBody expects three
    // tokens per entry.
    for (auto& [name, entry] : m_entries) {
        if (!stream->WriteString(name.c_str()) || !stream->WriteString(entry.value.GetTextOrEmpty()) ||
            !stream->WriteString(entry.comment.GetTextOrEmpty()))
            return 0;
    }
    return stream->Printf("}\n");
}

CBaseObject* CCIDValuePair::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    const char* name = nullptr;
    // Only the first step is consumed; a name that matches no child falls through to the base
    // class.
    if (path.GetSize() >= 1 && path.GetString(0, &name)) {
        if (CCIDValuePair* child = FindChild(name)) {
            *consumed = 1;
            return child;
        }
    }
    return CBaseObject::GetSubObject(path, consumed);
}

bool CCIDValuePair::ReadCVar(const CNTuple& path, CNTuple& value)
{
    const char* name = nullptr;
    if (path.GetSize() != 1 || !path.GetString(0, &name))
        return false;
    const char* text = nullptr;
    if (!Get(name, &text, nullptr) || !text)
        return false;
    int32_t integer;
    float number;
    // The integer test must precede the float test, since "1" would pass both: "1" gives an
    // integer, "1.0" a float and "1.0x" the text.
    if (ConvertInt(text, &integer))
        value.SetInt(0, integer);
    else if (ConvertFloat(text, &number))
        value.SetFloat(0, number);
    else
        value.SetString(0, text);
    return true;
}

bool CCIDValuePair::WriteCVar(const CNTuple& path, CNTuple& value)
{
    const char* name = nullptr;
    if (path.GetSize() != 1 || !path.GetString(0, &name))
        return false;
    t_entry* entry = Find(name);
    char text[512];
    const char* new_value = text;
    switch (value.GetItem(0)->tag) {
    case CNTuple::TAG_INT:
        snprintf(text, sizeof(text), "%d", value.GetItem(0)->value.i);
        break;
    case CNTuple::TAG_FLOAT:
        // A new entry gets five decimals, an existing one seven.
        snprintf(text, sizeof(text), entry ? "%.7f" : "%.5f", double(value.GetItem(0)->value.f));
        break;
    case CNTuple::TAG_STRING:
        if (!value.GetString(0, &new_value))
            return false;
        break;
    default:
        return false;
    }
    // An existing entry gets only a new value and keeps its comment and object. An empty text is
    // stored as null, after which ReadCVar answers false for the entry.
    if (entry)
        entry->value = NullIfEmpty(new_value);
    else
        Set(name, new_value, nullptr);
    return true;
}
