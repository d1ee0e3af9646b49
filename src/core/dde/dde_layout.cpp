/*
 * Flattens a linked template into a list of fields at running byte offsets, then initialises,
 * copies and destroys value buffers by walking that list. Build has to come first, since the
 * instance operations read what it collected. A buffer must pass through InitInstance before it is
 * copied into or destroyed, because string and value-pair slots are then treated as live objects.
 * A field that refers to another struct is passed on to the same operation of that struct's own
 * layout.
 */
#include "core/dde/dde_layout.h"

#include "core/dde/dde_typedef.h"
#include "foundation/values/value_pair.h"

#include <cstring>
#include <new>

static_assert(sizeof(CSharedStr) == kDDEStringSize, "a STRING slot holds one shared-string handle");
static_assert(sizeof(CCIDValuePair*) == kDDEIdValuesSize, "an ID_VALUES slot holds one pointer");

namespace {

// A shared-string handle moved in and out of an unaligned slot by its bytes.
struct t_string_slot {
    // Aligned for the handle, so a CSharedStr can live here even when the slot its bytes came from
    // is misaligned.
    alignas(CSharedStr) uint8_t storage[sizeof(CSharedStr)];

    // Load and Store run no constructor or destructor, and the storage never destroys the handle
    // by itself: whoever loads one decides whether it stays with the slot or is destroyed
    // explicitly.
    CSharedStr& Handle() { return *std::launder(reinterpret_cast<CSharedStr*>(storage)); }
    void Load(const uint8_t* slot) { memcpy(storage, slot, sizeof(storage)); }
    void Store(uint8_t* slot) const { memcpy(slot, storage, sizeof(storage)); }
};

// Constructs a handle of the text in the slot (whose bytes hold no handle yet).
void ConstructString(uint8_t* slot, const char* text)
{
    t_string_slot s;
    new (s.storage) CSharedStr(text);
    // The slot becomes the handle's owner, as s goes out of scope without destroying it.
    s.Store(slot);
}

void DestroyString(uint8_t* slot)
{
    t_string_slot s;
    s.Load(slot);
    s.Handle().~CSharedStr();
    memset(slot, 0, sizeof(s.storage));
}

void StorePointer(uint8_t* slot, CCIDValuePair* set) { memcpy(slot, &set, sizeof(set)); }

// Null when the field refers to no template or that template has no layout; initialising and
// copying then treat the slot as plain bytes.
const CDDE_Layout* ReferencedLayout(const CDDE_Layout::t_field& field)
{
    return field.def->m_ref ? field.def->m_ref->m_layout.get() : nullptr;
}

} // namespace

CSharedStr DDEGetString(const uint8_t* slot)
{
    t_string_slot s;
    s.Load(slot);
    // Returning by value makes a second handle, so the one in the slot stays valid.
    return s.Handle();
}

void DDESetString(uint8_t* slot, const char* text)
{
    // The new handle first: the text may be the old handle's own.
    t_string_slot old;
    old.Load(slot);
    ConstructString(slot, text);
    old.Handle().~CSharedStr();
}

CCIDValuePair* DDEGetIdValues(const uint8_t* slot)
{
    CCIDValuePair* set;
    memcpy(&set, slot, sizeof(set));
    return set;
}

void CDDE_Layout::Build(CDDE_TypeDef* def)
{
    m_def = def;
    m_fields.clear();
    m_by_name.clear();
    m_size = 0;
    Collect(def);
    // Assigning by name lets a later duplicate take over the entry of an earlier one.
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_by_name[m_fields[i].name.GetTextOrEmpty()] = i;
}

void CDDE_Layout::Collect(CDDE_TypeDef* def)
{
    // A struct adds no field of its own; its members are laid out in its place, in order.
    if (def->m_type == DDE_STRUCT) {
        for (auto& member : def->m_members)
            Collect(member.get());
        return;
    }
    int size = int(def->GetSize());
    // Fields are packed without padding: sizes 1, 4 and 2 get offsets 0, 1 and 5, and m_size ends
    // at 7. The 16-bit casts rely on the size limit that Build requires.
    m_fields.push_back({def->m_name, def, def->m_type, uint16_t(m_size), uint16_t(size)});
    m_size += size;
}

const CDDE_Layout::t_field* CDDE_Layout::GetField(int index) const
{
    return index >= 0 && index < int(m_fields.size()) ? &m_fields[size_t(index)] : nullptr;
}

const CDDE_Layout::t_field* CDDE_Layout::FindField(const char* name) const
{
    auto found = m_by_name.find(name ? name : "");
    return found == m_by_name.end() ? nullptr : &m_fields[found->second];
}

// Old contents are overwritten without being released, so a buffer that is already initialised
// must go through DestroyInstance first.
void CDDE_Layout::InitInstance(uint8_t* buffer) const
{
    for (const t_field& f : m_fields) {
        uint8_t* slot = buffer + f.offset;
        switch (f.type) {
        case DDE_INT8:
        case DDE_INT16:
        case DDE_INT32:
        case DDE_UINT8:
        case DDE_UINT16:
        case DDE_UINT32:
        case DDE_COLOR:
        case DDE_FLOAT:
        case DDE_BOOL:
        case DDE_BITARRAY8:
        case DDE_BITARRAY16:
        case DDE_BITARRAY32: {
            // The default's low bytes, little-endian as the buffer is.
            uint8_t bytes[4] = {uint8_t(f.def->m_default), uint8_t(f.def->m_default >> 8),
                                uint8_t(f.def->m_default >> 16), uint8_t(f.def->m_default >> 24)};
            // The size may be at most 4 here. A default of 0x01020304 gives the bytes 04 03 02 01,
            // of which a two-byte field takes 04 03. A FLOAT gets the same raw bits, with no
            // numeric conversion.
            memcpy(slot, bytes, f.size);
            break;
        }
        case DDE_STRING:
            ConstructString(slot, f.def->m_default_text.GetText());
            break;
        case DDE_STRUCT_REF:
            if (const CDDE_Layout* ref = ReferencedLayout(f)) {
                ref->InitInstance(slot);
                break;
            }
            memset(slot, 0, f.size);
            break;
        case DDE_ID_VALUES:
            StorePointer(slot, new CCIDValuePair);
            break;
        default:
            memset(slot, 0, f.size);
            break;
        }
    }
}

void CDDE_Layout::CopyInstance(const uint8_t* source, uint8_t* destination) const
{
    for (const t_field& f : m_fields) {
        const uint8_t* from = source + f.offset;
        uint8_t* to = destination + f.offset;
        switch (f.type) {
        case DDE_STRING: {
            // The text is set through a handle of its own; copying the slot's bytes would leave
            // two buffers destroying the same handle.
            CSharedStr text = DDEGetString(from);
            DDESetString(to, text.GetText());
            break;
        }
        case DDE_STRUCT_REF:
            if (const CDDE_Layout* ref = ReferencedLayout(f)) {
                ref->CopyInstance(from, to);
                break;
            }
            memcpy(to, from, f.size);
            break;
        case DDE_ID_VALUES:
            // Fills the set the destination already owns. Copying the pointer instead would lose
            // that set and have both buffers delete the source's.
            DDEGetIdValues(from)->CopyTo(DDEGetIdValues(to));
            break;
        default:
            memcpy(to, from, f.size);
            break;
        }
    }
}

void CDDE_Layout::DestroyInstance(uint8_t* buffer) const
{
    for (const t_field& f : m_fields) {
        uint8_t* slot = buffer + f.offset;
        switch (f.type) {
        case DDE_STRING:
            DestroyString(slot);
            break;
        case DDE_STRUCT_REF:
            if (const CDDE_Layout* ref = ReferencedLayout(f))
                ref->DestroyInstance(slot);
            break;
        case DDE_ID_VALUES:
            delete DDEGetIdValues(slot);
            // Leaves no dangling pointer behind in the caller's buffer.
            StorePointer(slot, nullptr);
            break;
        default:
            break;
        }
    }
}
