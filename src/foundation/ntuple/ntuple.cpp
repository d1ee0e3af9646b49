/*
 * Implements tuples of tagged items and moves values between them and object members described by
 * run-time type data. Getters check an item's tag before reading its value, and setters replace
 * tag and value together. FromMember reads a member through the setters, while ToMember picks the
 * conversion from the item's tag and then the member's type. A plain string item does not record
 * whether its text is borrowed or owned: SetString borrows, while FromPath and Clone allocate, so
 * the code that built a tuple must know how to release it.
 */
#include "foundation/ntuple/ntuple.h"

#include "foundation/kernel/assert.h"
#include "foundation/kernel/debug_output.h"
#include "foundation/memory/malloc_wrap.h"
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <cstring>
#include <strings.h>

namespace {

template <typename T>
T Load(const char* address)
{
    // Copying the bytes works at any alignment and avoids reading the member through a pointer of
    // another type.
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

template <typename T>
void Store(char* address, T value)
{
    std::memcpy(address, &value, sizeof(T));
}

bool IsTextTag(int32_t tag)
{
    return tag == CNTuple::TAG_STRING || tag == CNTuple::TAG_NAME || tag == CNTuple::TAG_CALL;
}

const char* MemberName(const CRTTI::t_member_dscr* member)
{
    return member->name ? member->name : "";
}

// Writes an int item into an integer or float member; 0 for other member types.
int StoreInt(char* address, int32_t type, int32_t value)
{
    // Values are narrowed without a range check: 300 stored in a one-byte member becomes 44.
    // Signed and unsigned types share a case because the stored bits are the same.
    switch (type) {
    case MT_U1:
    case MT_I1:
        Store<uint8_t>(address, static_cast<uint8_t>(value));
        return 1;
    case MT_U2:
    case MT_I2:
        Store<uint16_t>(address, static_cast<uint16_t>(value));
        return 1;
    case MT_U4:
    case MT_I4:
    case MT_U:
    case MT_I:
    case MT_L:
    case MT_UL:
        Store<int32_t>(address, value);
        return 1;
    case MT_F4:
    case MT_T4:
        Store<float>(address, static_cast<float>(value));
        return 1;
    default:
        return 0;
    }
}

// Gives the item a new tag and a zeroed value (without freeing what it owned), for a setter to fill.
CNTuple::t_item* Retag(CNTuple::t_item* item, int32_t tag)
{
    item->tag = tag;
    item->value = {};
    return item;
}

}  // namespace

void CNTuple::t_item::Clear()
{
    // A plain string's text is not freed here, as it may be borrowed; FreeString does that for
    // tuples known to own theirs.
    if (tag == TAG_OWNED_STRING) {
        delete[] static_cast<char*>(extra);
        extra = nullptr;
    } else if (tag == TAG_CUSTOM) {
        delete value.custom;
        value.custom = nullptr;
    }
    tag = TAG_EMPTY;
}

void CNTuple::t_item::Copy(const t_item& src, t_item& dst, bool copy_strings)
{
    // These two kinds own what they point to, and a flat copy would leave two items freeing the
    // same memory. The destination stays unchanged.
    if (src.tag == TAG_OWNED_STRING || src.tag == TAG_CUSTOM) {
        AssertFailed("kernel/script/syntactic_tree", __LINE__);
        return;
    }
    // Only plain strings are duplicated; name and call items share their text with the source even
    // when copy_strings is set. What the destination held before is overwritten, not freed.
    if (copy_strings && src.tag == TAG_STRING) {
        dst.tag = TAG_STRING;
        dst.value.s = StrDup(src.value.s);
        return;
    }
    dst.tag = src.tag;
    dst.value = src.value;
    dst.extra = src.extra;
}

// Splits a dotted path into string items: "a..b." gives "a", "" and "b". Null or empty paths, too
// many elements and overlong elements give null. The caller keeps both the tuple and the item
// array, and hands both to DestroyPath.
CNTuple* CNTuple::FromPath(const char* path, t_item** out_items)
{
    *out_items = nullptr;
    if (!path || !*path)
        return nullptr;
    // Element boundaries: a trailing dot adds no element, empty elements between dots count.
    const char* starts[kMaxPathElements];
    size_t lengths[kMaxPathElements];
    int count = 0;
    const char* p = path;
    while (*p) {
        const char* dot = std::strchr(p, '.');
        size_t length = dot ? static_cast<size_t>(dot - p) : std::strlen(p);
        // Limits are checked while only positions are collected, so a rejected path has nothing
        // allocated to undo.
        if (count == kMaxPathElements || length > kMaxPathElementLength)
            return nullptr;
        starts[count] = p;
        lengths[count] = length;
        ++count;
        p += length;
        if (*p == '.')
            ++p;
    }
    t_item* items = new t_item[count];
    for (int i = 0; i < count; ++i) {
        char* element = new char[lengths[i] + 1];
        std::memcpy(element, starts[i], lengths[i]);
        element[lengths[i]] = 0;
        items[i].tag = TAG_STRING;
        items[i].value.s = element;
    }
    *out_items = items;
    return new CNTuple(items, count);
}

void CNTuple::DestroyPath(CNTuple* tuple, t_item* items)
{
    if (tuple) {
        // The strings are reached through the item array, so they are freed before the array goes.
        for (int32_t i = 0; i < tuple->m_end; ++i)
            tuple->FreeString(i);
    }
    Destroy(items);
    delete tuple;
}

CNTuple* CNTuple::Clone(t_item** out_items) const
{
    // An empty tuple gets no array, so the items pointer handed back is null.
    t_item* items = m_end > 0 ? new t_item[m_end] : nullptr;
    for (int32_t i = 0; i < m_end; ++i)
        t_item::Copy(m_items[i], items[i], true);
    *out_items = items;
    return new CNTuple(items, m_end);
}

CNTuple& CNTuple::GetScratch()
{
    // One tuple shared by all callers and threads: values stay until the next user overwrites
    // them, so results must be taken out before anything else uses it.
    static t_item items[kMaxPathElements];
    static CNTuple scratch(items, kMaxPathElements);
    return scratch;
}

int32_t CNTuple::GetItemType(int32_t i) const
{
    // Indexed by tag, so the entries must stay in the order of the tag values up to TAG_CUSTOM.
    // Tags outside that range give MT_UNKNOWN.
    static const int32_t kTypes[] = {MT_UNKNOWN, MT_B4, MT_I, MT_F4, MT_SP, MT_P4, MT_SP, MT_UNKNOWN, MT_UNKNOWN, MT_CT};
    int32_t tag = GetItem(i)->tag;
    return (tag >= 0 && tag <= TAG_CUSTOM) ? kTypes[tag] : MT_UNKNOWN;
}

int CNTuple::GetInt(int32_t i, int32_t* out) const
{
    const t_item* item = GetItem(i);
    // A bool also reads as an int, but GetBool does not accept an int. As in the other getters, a
    // mismatch returns 0 and leaves the output untouched.
    if (item->tag != TAG_INT && item->tag != TAG_BOOL)
        return 0;
    *out = item->value.i;
    return 1;
}

int CNTuple::GetFloat(int32_t i, float* out) const
{
    const t_item* item = GetItem(i);
    if (item->tag == TAG_FLOAT)
        *out = item->value.f;
    else if (item->tag == TAG_INT)
        *out = static_cast<float>(item->value.i);
    else
        return 0;
    return 1;
}

int CNTuple::GetBool(int32_t i, int32_t* out) const
{
    const t_item* item = GetItem(i);
    if (item->tag != TAG_BOOL)
        return 0;
    *out = item->value.i;
    return 1;
}

// Hands out the item's own pointer, which may be null and is valid only as long as that text. The
// std::string overload copies it and turns null into an empty string.
int CNTuple::GetString(int32_t i, const char** out) const
{
    const t_item* item = GetItem(i);
    if (!IsTextTag(item->tag))
        return 0;
    *out = item->value.s;
    return 1;
}

int CNTuple::GetString(int32_t i, std::string* out) const
{
    const char* text = nullptr;
    if (!GetString(i, &text))
        return 0;
    *out = text ? text : "";
    return 1;
}

int CNTuple::IsString(int32_t i, const char* text) const
{
    const char* own = nullptr;
    // Null matches nothing, not even another null. The comparison ignores case.
    if (!GetString(i, &own) || !own || !text)
        return 0;
    return strcasecmp(own, text) == 0 ? 1 : 0;
}

int CNTuple::SetInt(int32_t i, int32_t value)
{
    Retag(GetItem(i), TAG_INT)->value.i = value;
    return 1;
}

int CNTuple::SetFloat(int32_t i, float value)
{
    Retag(GetItem(i), TAG_FLOAT)->value.f = value;
    return 1;
}

int CNTuple::SetString(int32_t i, const char* text)
{
    // Keeps the pointer without copying, so the text must live as long as the item uses it.
    Retag(GetItem(i), TAG_STRING)->value.s = text;
    return 1;
}

int CNTuple::SetBool(int32_t i, int32_t value)
{
    Retag(GetItem(i), TAG_BOOL)->value.i = value;
    return 1;
}

int CNTuple::SetHandle(int32_t i, void* object)
{
    Retag(GetItem(i), TAG_HANDLE)->value.p = object;
    return 1;
}

int CNTuple::FreeString(int32_t array_index)
{
    // Indexes the item array directly rather than through GetItem. The text must come from new[],
    // so this must not be used on text borrowed through SetString. The item remains a string with
    // null text, which makes a second call harmless.
    t_item& item = m_items[array_index];
    if (item.tag != TAG_STRING)
        return 0;
    delete[] item.value.s;
    item.value.s = nullptr;
    return 1;
}

int CNTuple::FromMember(int32_t i, const CRTTI::t_member_dscr* member, void* object, int32_t base_offset)
{
    // The address is built in two steps: with base_offset 16 and a member offset of 8, the value
    // is read at byte 24 of the object.
    char* part = static_cast<char*>(object) + base_offset;
    // An accessor member does its own transfer and receives the tuple but not i; the last argument
    // is 0 for reading and 1 for writing.
    if (member->type == MT_XA)
        return member->accessor ? member->accessor(part, member->offset, this, 0) : 0;
    const char* address = part + member->offset;
    switch (member->type) {
    case MT_U1:
        return SetInt(i, Load<uint8_t>(address));
    case MT_U2:
        return SetInt(i, Load<uint16_t>(address));
    case MT_I1:
        return SetInt(i, Load<int8_t>(address));
    case MT_I2:
        return SetInt(i, Load<int16_t>(address));
    case MT_U4:
    case MT_I4:
    case MT_U:
    case MT_I:
    case MT_L:
    case MT_UL:
        // Unsigned members go through the same signed item: 4294967295 reads as -1, and storing
        // that back restores the same bits.
        return SetInt(i, Load<int32_t>(address));
    case MT_F4:
    case MT_T4:
        return SetFloat(i, Load<float>(address));
    case MT_P4:
        return SetHandle(i, Load<void*>(address));
    case MT_B4:
        return SetBool(i, Load<int32_t>(address));
    case MT_SS:
        return SetString(i, reinterpret_cast<const CSharedStr*>(address)->GetText());
    case MT_SP:
        return SetString(i, Load<const char*>(address));
    default:
        DebugPrintf("CNTuple::FromMember: member \"%s\" of type %d cannot be read as a value\n",
                    MemberName(member), member->type);
        return 0;
    }
}

int CNTuple::ToMember(int32_t i, const CRTTI::t_member_dscr* member, void* object, int32_t base_offset)
{
    char* part = static_cast<char*>(object) + base_offset;
    if (member->type == MT_XA)
        return member->accessor ? member->accessor(part, member->offset, this, 1) : 0;
    char* address = part + member->offset;
    const t_item* item = GetItem(i);
    switch (item->tag) {
    case TAG_BOOL:
        if (member->type != MT_B4)
            return 0;
        Store<int32_t>(address, item->value.i);
        return 1;
    case TAG_INT:
        return StoreInt(address, member->type, item->value.i);
    case TAG_FLOAT:
        // The lower bound is the next float below -2147483648, so that value itself still passes.
        // NaN fails both comparisons and is refused through the negation. 2.9 becomes 2 and -2.9
        // becomes -2.
        if (member->type == MT_I) {
            // Truncated toward zero; a value no int can hold is refused.
            if (!(item->value.f > -2147483904.0f && item->value.f < 2147483648.0f))
                return 0;
            Store<int32_t>(address, static_cast<int32_t>(item->value.f));
            return 1;
        }
        if (member->type != MT_F4 && member->type != MT_T4)
            return 0;
        Store<float>(address, item->value.f);
        return 1;
    case TAG_STRING:
        // The member owns its text, so it receives a copy and does not depend on the item
        // afterwards.
        if (member->type == MT_SP) {
            delete[] Load<const char*>(address);
            Store<char*>(address, StrDup(item->value.s));
            return 1;
        }
        if (member->type == MT_SS) {
            *reinterpret_cast<CSharedStr*>(address) = item->value.s;
            return 1;
        }
        return 0;
    case TAG_HANDLE:
        if (member->type != MT_P4)
            return 0;
        Store<void*>(address, item->value.p);
        return 1;
    // Name and call items end up here too: GetString can read them, but they are not stored in
    // members.
    default:
        DebugPrintf("CNTuple::ToMember: a value of kind %d cannot be stored in member \"%s\"\n", item->tag,
                    MemberName(member));
        return 0;
    }
}
