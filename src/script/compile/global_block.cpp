/*
 * Holds the global variables of a script, finds them by name and carries their values to and from
 * a token stream. Variables are added first, then BuildIndex numbers them and fills the name map;
 * a later add empties that map, and lookups scan the vector until it is built again. Clone makes
 * an indexed copy with records of its own. Write and Init mirror each other by position: no names
 * are stored, so Init needs a block that already has the same variables in the same order.
 */
#include "script/compile/global_block.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "script/script_imports.h"
#include "script/tree/run_ctx.h"


uint64_t CGlobalBlock::NextSerial()
{
    static uint64_t serial = 0;
    return ++serial;
}

void CGlobalBlock::AddVariable(std::unique_ptr<CScriptVariable> variable)
{
    // Must come before the lookup: an empty index makes FindVariable scan ignoring case, so
    // "SPEED" replaces "Speed". It also drops the map's pointer to a record that the replacement
    // destroys.
    m_index.clear();
    m_serial = NextSerial();
    int32_t index = 0;
    if (FindVariable(variable->m_name.GetTextOrEmpty(), &index)) {
        m_variables[size_t(index)] = std::move(variable);
        return;
    }
    m_variables.push_back(std::move(variable));
}

CScriptVariable* CGlobalBlock::FindVariable(const char* name, int32_t* index) const
{
    if (!m_index.empty()) {
        auto it = m_index.find(name);
        if (it == m_index.end())
            return nullptr;
        // This number is the one BuildIndex stored, which equals the position because every add
        // empties the map.
        if (index)
            *index = it->second->m_index;
        return it->second;
    }
    for (size_t i = 0; i < m_variables.size(); ++i) {
        if (ScriptEqualNoCase(m_variables[i]->m_name.GetTextOrEmpty(), name)) {
            if (index)
                *index = int32_t(i);
            return m_variables[i].get();
        }
    }
    return nullptr;
}

void CGlobalBlock::BuildIndex()
{
    m_index.clear();
    for (size_t i = 0; i < m_variables.size(); ++i) {
        m_variables[i]->m_index = int32_t(i);
        m_index[m_variables[i]->m_name.GetTextOrEmpty()] = m_variables[i].get();
    }
}

std::unique_ptr<CGlobalBlock> CGlobalBlock::Clone() const
{
    auto copy = std::make_unique<CGlobalBlock>(m_core);
    for (const auto& variable : m_variables)
        copy->m_variables.emplace_back(variable->Clone());
    copy->BuildIndex();
    return copy;
}

int CGlobalBlock::Write(COStream& out) const
{
    out.WriteInt(1);
    out.WriteInt(GetCount());
    for (const auto& variable : m_variables) {
        out.WriteInt(variable->m_type);
        switch (variable->m_type) {
        // A null string is written as empty text, so it comes back as an empty string, not as
        // null.
        case SVT_STRING: out.WriteString(variable->m_value.s ? variable->m_value.s : ""); break;
        case SVT_FLOAT: out.WriteFloat(variable->m_value.f); break;
        case SVT_BOOL:
        case SVT_INT: out.WriteInt(variable->m_value.i); break;
        // The 0 keeps one token per handle, which Init reads and drops before setting the pointer
        // to null.
        case SVT_HANDLE: out.WriteInt(0); break;  // object addresses are not stored
        default: break;
        }
    }
    return 1;
}

namespace {

// Frees the previous token's text and reads the next → 1 when it has the kind (REAL also takes REALD).
int ReadToken(CIStream& in, int kind, CToken* out)
{
    out->Clear();
    *out = in.NextToken();
    return out->kind == kind || (kind == TK_REAL && out->kind == TK_REALD);
}

// A token that frees its text when it goes out of scope.
struct t_owned_token : CToken {
    ~t_owned_token() { Clear(); }
};

}  // namespace

int CGlobalBlock::Init(CIStream& in)
{
    t_owned_token token;
    // Both reads share one token: the leading 1 is checked only for being an integer, then the
    // count replaces it.
    if (!ReadToken(in, TK_INTEGER, &token) || !ReadToken(in, TK_INTEGER, &token))
        return 0;
    CBaseObject* output = m_core ? m_core->GetErrorOutput() : nullptr;
    if (token.value.i != GetCount()) {
        if (output)
            output->Error("CGlobalBlock::Init(): global variables number mismatch");
        return 0;
    }
    // Values are stored as they are read, so a failure at variable 2 leaves variables 0 and 1
    // already restored.
    for (int32_t i = 0; i < GetCount(); ++i) {
        CScriptVariable& variable = *m_variables[size_t(i)];
        if (!ReadToken(in, TK_INTEGER, &token))
            return 0;
        if (token.value.i != variable.m_type) {
            if (output)
                output->Error("CGlobalBlock::Init(): global variable [%d] type mismatch", i);
            return 0;
        }
        switch (variable.m_type) {
        case SVT_STRING:
            if (!ReadToken(in, TK_STRING, &token))
                return 0;
            // SetString copies the text, which the next ReadToken frees.
            variable.SetString(token.text);
            break;
        case SVT_FLOAT:
            if (!ReadToken(in, TK_REAL, &token))
                return 0;
            variable.m_value.f = float(token.Number());
            break;
        case SVT_BOOL:
        case SVT_INT:
            if (!ReadToken(in, TK_INTEGER, &token))
                return 0;
            variable.m_value.i = token.value.i;
            break;
        case SVT_HANDLE:
            if (!ReadToken(in, TK_INTEGER, &token))
                return 0;
            variable.m_value.p = nullptr;
            break;
        default: break;
        }
    }
    return 1;
}
