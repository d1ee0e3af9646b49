/*
 * Computes the size of a definition, resolves the template names it refers to and prints it.
 * Structs work by recursion over their members, while references go through m_ref, which Link
 * fills from the server's templates. Link has to come first, since an unresolved reference counts
 * as 0 bytes.
 */
#include "core/dde/dde_typedef.h"

#include "core/dde/dde_layout.h"
#include "core/dde/dde_server.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Anything over the limit becomes limit + 1, which still compares as too large but keeps repeated
// additions from growing without bound.
int64_t Saturate(int64_t size) { return size > kDDEMaxValueSize ? kDDEMaxValueSize + 1 : size; }

} // namespace

CDDE_TypeDef::CDDE_TypeDef() = default;
// Defined here because destroying m_layout needs the complete CDDE_Layout, which the header only
// declares.
CDDE_TypeDef::~CDDE_TypeDef() = default;

// Sizes are plain sums without padding: a struct of an INT16 and an ARRAY of 3 FLOATs gives 2 + 3
// * 4 = 14.
int64_t CDDE_TypeDef::GetSize() const
{
    switch (m_type) {
    case DDE_STRUCT: {
        // Set by the server's size check; from then on a change to the members no longer shows in
        // the size.
        if (m_cached_size >= 0)
            return m_cached_size;
        int64_t size = 0;
        for (const auto& member : m_members)
            size = Saturate(size + member->GetSize());
        return size;
    }
    case DDE_STRUCT_REF:
    case DDE_ENUM_REF:
        return m_ref ? m_ref->GetSize() : 0;
    case DDE_ARRAY: {
        int64_t element = m_ref_name.IsEmpty() ? DDEPlainTypeSize(m_element_type) : (m_ref ? m_ref->GetSize() : 0);
        // The count is widened first so that the product is not computed in int.
        return Saturate(int64_t(NumArrayItems()) * element);
    }
    default:
        return DDEPlainTypeSize(m_type);
    }
}

int CDDE_TypeDef::NumArrayItems() const
{
    if (m_type != DDE_ARRAY)
        return -1;
    if (m_count_text.IsEmpty())
        return 0;
    const char* text = m_count_text.GetText();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    // Base 0 accepts C notation: "16", "0x10" and "020" all give 16. Text left after the number,
    // as in "4x", is rejected below.
    long long count = strtoll(text, &end, 0);
    // A negative or oversized count cannot size a buffer: reported like a name.
    if (end == text || *end || errno || count < 0 || count > kDDEMaxValueSize) {
        const_cast<CDDE_TypeDef*>(this)->Error("%s : NumArrayItems(): cannot evaluate \"%s\"", GetDefName(), text);
        return 0;
    }
    return int(count);
}

const char* CDDE_TypeDef::GetCTypeName() const
{
    if ((m_type == DDE_STRUCT_REF || m_type == DDE_ENUM_REF) && !m_ref_name.IsEmpty())
        return m_ref_name.GetText();
    return DDEHeaderTypeName(m_type);
}

// A struct links its own members but does not enter the templates they name, so structs that
// contain each other cannot loop here.
int CDDE_TypeDef::Link(CDDE_Server* server)
{
    if (m_type == DDE_STRUCT) {
        int ok = 1;
        // The &= calls Link on every member even after a failure, so each unknown name gets its
        // message.
        for (auto& member : m_members)
            ok &= member->Link(server);
        return ok;
    }
    bool references = m_type == DDE_STRUCT_REF || m_type == DDE_ENUM_REF || m_type == DDE_BITARRAY8 ||
                      m_type == DDE_BITARRAY16 || m_type == DDE_BITARRAY32 ||
                      (m_type == DDE_ARRAY && !m_ref_name.IsEmpty());
    if (!references)
        return 1;
    // The pointer is not owned; the server's map keeps the template alive.
    m_ref = server->FindTemplate(m_ref_name.GetTextOrEmpty());
    if (!m_ref) {
        server->Error("%s: link error: %s references unknown \"%s\"", server->GetServerName(), GetDefName(),
                      m_ref_name.GetTextOrEmpty());
        return 0;
    }
    return 1;
}

void CDDE_TypeDef::Dump(CBaseObject& out) const
{
    switch (m_type) {
    case DDE_STRUCT:
        out.Log("%s %s // %d size", DDETypeName(m_type), GetDefName(), int(GetSize()));
        out.Log("{");
        for (const auto& member : m_members)
            member->Dump(out);
        out.Log("}");
        break;
    case DDE_ENUM:
        out.Log("%s %s", DDETypeName(m_type), GetDefName());
        out.Log("{");
        for (const t_enumerator& e : m_enumerators)
            out.Log("%s = %d", e.name.GetTextOrEmpty(), e.value);
        out.Log("}");
        break;
    case DDE_BITARRAY_NFO:
        out.Log("%s %s", DDETypeName(m_type), GetDefName());
        out.Log("{");
        for (const t_bit& b : m_bits)
            out.Log("%s : %02d", b.name.GetTextOrEmpty(), b.bit);
        out.Log("}");
        break;
    case DDE_ARRAY:
        out.Log("ARRAY [%s] %s %s // %d size", m_count_text.GetTextOrEmpty(),
                m_ref_name.IsEmpty() ? DDETypeName(m_element_type) : m_ref_name.GetText(), GetDefName(),
                int(GetSize()));
        break;
    default:
        out.Log("%s %s // %d size", DDETypeName(m_type), GetDefName(), int(GetSize()));
        break;
    }
}
