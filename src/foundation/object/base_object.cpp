/*
 * Resolves one-name member access through the class's reflection data and keeps a table of dynamic
 * values sorted by name CRC. ReadCVar and WriteCVar take the name from the path's first item, look
 * it up among the reflected members, and turn to the object's data-extension part only when that
 * lookup finds nothing. The dynamic values stand apart from this route: the first insert creates
 * their table, binary search finds entries in it, and removing the last entry frees it.
 */
#include "foundation/object/base_object.h"

#include "foundation/kernel/assert.h"
#include "foundation/object/dde_interface.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/strings/crc32.h"

#include <algorithm>

CRTTI CBaseObject::ms_rtti("CBaseObject", sizeof(CBaseObject), &CSerializableObject::ms_rtti);

CBaseObject::CBaseObject(const CBaseObject& other) : CSerializableObject(other)
{
    if (other.m_dyn_values)
        m_dyn_values = std::make_unique<std::vector<t_dyn_value>>(*other.m_dyn_values);
}

CBaseObject& CBaseObject::operator=(const CBaseObject& other)
{
    if (this != &other) {
        CSerializableObject::operator=(other);
        // Value words are copied as they stand, so a pointer kept in one is shared by both objects
        // afterwards.
        m_dyn_values.reset(other.m_dyn_values ? new std::vector<t_dyn_value>(*other.m_dyn_values) : nullptr);
    }
    return *this;
}

CBaseObject::~CBaseObject() = default;

CBaseObject* CBaseObject::GetSubObject(const CNTuple&, int32_t* consumed)
{
    *consumed = 0;
    return nullptr;
}

const char* CBaseObject::PathName(const CNTuple& path)
{
    const char* name = nullptr;
    if (path.GetSize() < 1 || !path.GetString(0, &name))
        return nullptr;
    return name;
}

// Writes *part even when no member is found, so callers test the returned member before using the
// address.
const CRTTI::t_member_dscr* CBaseObject::ResolveMember(const char* name, char** part) const
{
    int32_t offset = 0;
    const CRTTI::t_member_dscr* member = GetRTTI()->FindMember(name, true, true, &offset);
    // Member offsets are relative to the start of the complete object.
    *part = static_cast<char*>(const_cast<void*>(dynamic_cast<const void*>(this))) + offset;
    return member;
}

bool CBaseObject::ReadCVar(const CNTuple& path, CNTuple& value)
{
    const char* name = PathName(path);
    if (!name)
        return false;
    char* part = nullptr;
    // A reflected name ends the search: without MF_READ the answer is false, and the
    // data-extension records are not tried.
    if (const CRTTI::t_member_dscr* member = ResolveMember(name, &part))
        return (member->flags & MF_READ) && value.FromMember(0, member, part, 0);
    CDDE_Interface* dde = GetDDEInterface();
    return dde && value.GetSize() >= 1 && dde->ReadCVar(path, *value.GetItem(0));
}

bool CBaseObject::WriteCVar(const CNTuple& path, CNTuple& value)
{
    const char* name = PathName(path);
    if (!name)
        return false;
    char* part = nullptr;
    if (const CRTTI::t_member_dscr* member = ResolveMember(name, &part))
        return (member->flags & MF_WRITE) && value.ToMember(0, member, part, 0);
    CDDE_Interface* dde = GetDDEInterface();
    return dde && value.GetSize() >= 1 && dde->WriteCVar(path, *value.GetItem(0));
}

void* CBaseObject::GetCVarAddress(const CNTuple& path, int32_t* type)
{
    // *type is an input before it is an output, so the caller must set it before the call.
    if (*type == MT_XO_OLD) {
        AssertFailed("kernel/system/b_object_cvar", __LINE__);
        return nullptr;
    }
    const char* name = PathName(path);
    char* part = nullptr;
    const CRTTI::t_member_dscr* member = name ? ResolveMember(name, &part) : nullptr;
    if (!member || member->type == MT_XA)
        return nullptr;
    *type = member->type;
    return part + member->offset;
}

bool CBaseObject::CVarCall(const CNTuple&, CNTuple&, CNTuple&)
{
    return false;
}

namespace {

bool CrcLess(const CBaseObject::t_dyn_value& entry, uint32_t crc)
{
    return entry.crc < crc;
}

}  // namespace

bool CBaseObject::SetDynValue(const char* name, uintptr_t value, uint32_t kind)
{
    if (!m_dyn_values)
        m_dyn_values = std::make_unique<std::vector<t_dyn_value>>();
    uint32_t crc = Crc32(name);
    // upper_bound places an equal CRC after those present: adding 5 to 3, 5, 9 gives 3, 5, 5, 9
    // with the new entry third. FindDynValue and RemoveDynValue use lower_bound, so they meet the
    // oldest entry first, and a newer one shows only after the older is removed.
    auto at = std::upper_bound(m_dyn_values->begin(), m_dyn_values->end(), crc,
                               [](uint32_t key, const t_dyn_value& entry) { return key < entry.crc; });
    m_dyn_values->insert(at, t_dyn_value{crc, kind, value});
    return true;
}

bool CBaseObject::RemoveDynValue(const char* name)
{
    if (!m_dyn_values)
        return false;
    uint32_t crc = Crc32(name);
    auto at = std::lower_bound(m_dyn_values->begin(), m_dyn_values->end(), crc, CrcLess);
    if (at == m_dyn_values->end() || at->crc != crc)
        return false;
    m_dyn_values->erase(at);
    if (m_dyn_values->empty())
        m_dyn_values.reset();
    return true;
}

uintptr_t CBaseObject::FindDynValue(const char* name, uint32_t* kind) const
{
    if (!m_dyn_values)
        return 0;
    uint32_t crc = Crc32(name);
    auto at = std::lower_bound(m_dyn_values->begin(), m_dyn_values->end(), crc, CrcLess);
    // lower_bound stops at the first CRC not below the key: with 3 and 9 in the table, a search
    // for 5 lands on 9, and this test makes that a miss.
    if (at == m_dyn_values->end() || at->crc != crc)
        return 0;
    *kind = at->kind;
    return at->value;
}
