/*
 * Keeps the process-wide table of class descriptors and answers questions about them. Constructing
 * a CRTTI enters it in the table; SetMemberTable later gives it a member array sorted by name CRC,
 * which FindMemberByCrc searches by bisection. Lookups can go on into secondary bases and parents,
 * adding up the offsets of the bases on the way. The kinship tests at the end follow parent links
 * alone.
 */
#include "foundation/rtti/rtti.h"

#include "foundation/kernel/assert.h"
#include "foundation/kernel/debug_output.h"
#include "foundation/strings/crc32.h"

#include <algorithm>
#include <cstring>

namespace {

struct t_type_entry {
    int32_t code;
    char tag[3];
};

// The type table, indexed by its own codes (checked once at the first registration).
constexpr t_type_entry kTypeTable[MT_COUNT] = {
    {MT_U1, "U1"}, {MT_U2, "U2"}, {MT_U4, "U4"}, {MT_I1, "I1"}, {MT_I2, "I2"}, {MT_I4, "I4"},
    {MT_U, "U "},  {MT_I, "I "},  {MT_L, "L "},  {MT_UL, "UL"}, {MT_F4, "F4"}, {MT_F8, "F8"},
    {MT_P4, "P4"}, {MT_T4, "T4"}, {MT_B4, "B4"}, {MT_SS, "SS"}, {MT_SP, "SP"}, {MT_CT, "CT"},
    {MT_XA, "XA"}, {MT_UNKNOWN, "??"}, {MT_XO_OLD, "XO"}, {MT_XP, "XP"}, {MT_XR, "XR"},
    {MT_XC, "XC"}, {MT_XO, "XO"}, {MT_Xo, "Xo"}, {MT_DB, "DB"},
};

// The class table, constructed on first use (registrations run from static initialisers).
struct t_class_table {
    const CRTTI* entries[kMaxRegisteredClasses] = {};
    int used = 0;
    int live = 0;
    bool types_checked = false;
};

// The function-local static exists before the first descriptor uses it, even when that descriptor
// is constructed ahead of this file's own statics.
t_class_table& ClassTable()
{
    static t_class_table table;
    return table;
}

// MemberTypeTag indexes the table directly by type code, so a row out of place would put the wrong
// tag in written streams.
void CheckTypeTable()
{
    for (int i = 0; i < MT_COUNT; ++i) {
        if (kTypeTable[i].code != i)
            AssertFailed("common/rtti", __LINE__);
    }
}

}  // namespace

uint16_t MemberTypeTag(int32_t type)
{
    if (type < 0 || type >= MT_COUNT)
        return 0;
    // For MT_U1 the letters are 'U' (0x55) and '1' (0x31), which gives 0x3155.
    const char* tag = kTypeTable[type].tag;
    return static_cast<uint16_t>(static_cast<unsigned char>(tag[0]) | (static_cast<unsigned char>(tag[1]) << 8));
}

CRTTI::CRTTI(const char* name, int32_t size, const CRTTI* parent,
             const CRTTI* base0, int32_t offset0, const CRTTI* base1, int32_t offset1,
             const CRTTI* base2, int32_t offset2, const CRTTI* base3, int32_t offset3,
             const CRTTI* base4, int32_t offset4, const CRTTI* base5, int32_t offset5,
             const CRTTI* base6, int32_t offset6, const CRTTI* base7, int32_t offset7)
    : m_name(name), m_parent(parent), m_size(size)
{
    t_class_table& table = ClassTable();
    // A descriptor that finds the table full is not entered, yet it still counts as live and can
    // be used through its own pointer.
    if (table.used >= kMaxRegisteredClasses)
        AssertFailed("common/rtti", __LINE__);
    else
        table.entries[table.used++] = this;
    ++table.live;

    const t_base bases[8] = {{base0, offset0}, {base1, offset1}, {base2, offset2}, {base3, offset3},
                             {base4, offset4}, {base5, offset5}, {base6, offset6}, {base7, offset7}};
    for (const t_base& base : bases) {
        if (base.rtti)
            m_bases.push_back(base);
    }

    if (!table.types_checked) {
        table.types_checked = true;
        CheckTypeTable();
    }
}

CRTTI::~CRTTI()
{
    // Only the live count falls; the used count stays, so the indexes of the other classes do not
    // move.
    --ClassTable().live;
}

void CRTTI::SetMemberTable(t_member_dscr* members, int32_t count)
{
    // The array is kept by pointer and sorted in place, so it must outlive the descriptor and its
    // order must not be changed afterwards.
    m_members = members;
    m_member_count = count;
    for (int32_t i = 0; i < count; ++i) {
        members[i].crc = Crc32(members[i].name);
        // The reader cannot consume what the writer writes for these: such a table would read out of step.
        if ((members[i].flags & MF_SERIALISE) && (members[i].type == MT_SP || members[i].type == MT_XP)) {
            DebugPrintf("%s: member %s of type %d cannot be serialised\n", m_name, members[i].name, members[i].type);
            AssertFailed("common/rtti_io", __LINE__);
        }
    }
    if (count >= 2) {
        std::sort(members, members + count,
                  [](const t_member_dscr& a, const t_member_dscr& b) { return a.crc < b.crc; });
    }
}

// The offset handed back is that of the class part holding the member; the caller still adds the
// member's own offset. A null name finds nothing and leaves 0 there.
const CRTTI::t_member_dscr* CRTTI::FindMember(const char* name, bool search_parents, bool search_bases,
                                              int32_t* out_offset) const
{
    *out_offset = 0;
    if (!name)
        return nullptr;
    return FindMemberByCrc(Crc32(name), search_parents, search_bases, 0, out_offset);
}

// Moving to a parent keeps the offset, so a primary parent's part has to start where the child's
// does. A secondary base adds its own: a search begun at 8 that enters a base at 16 goes on with
// 24. On a miss *out_offset is not written.
const CRTTI::t_member_dscr* CRTTI::FindMemberByCrc(uint32_t crc, bool search_parents, bool search_bases,
                                                   int32_t offset, int32_t* out_offset) const
{
    for (const CRTTI* rtti = this; rtti; rtti = rtti->m_parent) {
        if (rtti->m_members) {
            const t_member_dscr* begin = rtti->m_members;
            const t_member_dscr* end = begin + rtti->m_member_count;
            // Yields the first entry whose CRC is not below the key, so equality must still be
            // tested; this relies on the sorting done by SetMemberTable.
            const t_member_dscr* hit = std::lower_bound(
                begin, end, crc, [](const t_member_dscr& m, uint32_t key) { return m.crc < key; });
            if (hit != end && hit->crc == crc) {
                *out_offset = offset;
                return hit;
            }
        }
        if (search_bases) {
            // The flags are passed on, so with search_parents set a base's own parents are
            // searched before this class's parent.
            for (const t_base& base : rtti->m_bases) {
                if (const t_member_dscr* hit = base.rtti->FindMemberByCrc(crc, search_parents, search_bases,
                                                                          offset + base.offset, out_offset))
                    return hit;
            }
        }
        if (!search_parents)
            return nullptr;
    }
    return nullptr;
}

int GetRegisteredClassCount()
{
    return ClassTable().used;
}

const CRTTI* GetRegisteredClass(int index)
{
    const t_class_table& table = ClassTable();
    return (index >= 0 && index < table.used) ? table.entries[index] : nullptr;
}

int GetLiveClassCount()
{
    return ClassTable().live;
}

bool ListContains(const CRTTI* rtti, const CRTTI* ancestor)
{
    for (; rtti; rtti = rtti->GetParent()) {
        if (rtti == ancestor)
            return true;
    }
    return false;
}

// Compares names rather than descriptor addresses, unlike ListContains, so the caller needs no
// access to the class's descriptor.
bool IsKindOfClass(const CRTTI* rtti, const char* class_name)
{
    if (!class_name)
        return false;
    for (; rtti; rtti = rtti->GetParent()) {
        if (std::strcmp(rtti->GetName(), class_name) == 0)
            return true;
    }
    return false;
}
