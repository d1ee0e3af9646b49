// Class descriptors: every class that can be created by name, serialised,
// inspected or scripted registers one static CRTTI (name, size, parent,
// secondary bases, reflected members) before main runs.
#pragma once

#include <cstdint>
#include <vector>

class CNTuple;
class CIStream;
class COStream;

// Type codes of reflected members (the two-letter tag is what the serialiser writes).
enum EMemberType : int32_t {
    MT_U1 = 0,   // unsigned 8-bit
    MT_U2 = 1,   // unsigned 16-bit
    MT_U4 = 2,   // unsigned 32-bit
    MT_I1 = 3,   // signed 8-bit
    MT_I2 = 4,   // signed 16-bit
    MT_I4 = 5,   // signed 32-bit
    MT_U = 6,    // unsigned int
    MT_I = 7,    // int
    MT_L = 8,    // "long": int32_t on every platform
    MT_UL = 9,   // "unsigned long": uint32_t on every platform
    MT_F4 = 10,  // float
    MT_F8 = 11,  // double
    MT_P4 = 12,  // plain pointer (8 bytes here)
    MT_T4 = 13,  // float written in double precision
    MT_B4 = 14,  // 32-bit boolean
    MT_SS = 15,  // CSharedStr
    MT_SP = 16,  // pointer to 8-bit text
    MT_CT = 17,  // not supported
    MT_XA = 18,  // reached through the accessor
    MT_UNKNOWN = 19,
    MT_XO_OLD = 20,  // not supported
    MT_XP = 21,  // serialisable pointer
    MT_XR = 22,  // serialisable reference by name
    MT_XC = 23,  // embedded object with its own write and read
    MT_XO = 24,  // embedded object with the base object's Read and Write
    MT_Xo = 25,  // pointer to an object with the base object's Read and Write
    MT_DB = 26,  // raw bytes of the member's size
    MT_COUNT = 27
};

// Member flags.
enum EMemberFlags : uint8_t {
    MF_READ = 1,       // readable by name
    MF_WRITE = 2,      // writable by name
    MF_SERIALISE = 4,  // serialised
};

// The 16-bit tag of a type code (first letter in the low byte); 0 for codes out of range.
uint16_t MemberTypeTag(int32_t type);

// Accessor of an XA member: (the object part that holds the member, selector, value tuple,
// 0 read / 1 write) → nonzero on success.
using MemberAccessor = int (*)(void* object, int32_t selector, CNTuple* value, int direction);

class CRTTI {
public:
    struct t_member_dscr {
        const char* name;         // as scripts and files know it
        uint32_t crc;             // Crc32 of the name, filled in by SetMemberTable
        int32_t offset;           // inside the class's own part; selector for XA
        int32_t size;             // bytes
        int32_t type;             // EMemberType
        uint8_t flags;            // EMemberFlags
        MemberAccessor accessor;  // XA only
    };

    struct t_base {
        const CRTTI* rtti;
        int32_t offset;  // of the base's part inside the object
    };

    // Registers the descriptor; null bases are skipped (later ones are still taken).
    CRTTI(const char* name, int32_t size, const CRTTI* parent,
          const CRTTI* base0 = nullptr, int32_t offset0 = 0, const CRTTI* base1 = nullptr, int32_t offset1 = 0,
          const CRTTI* base2 = nullptr, int32_t offset2 = 0, const CRTTI* base3 = nullptr, int32_t offset3 = 0,
          const CRTTI* base4 = nullptr, int32_t offset4 = 0, const CRTTI* base5 = nullptr, int32_t offset5 = 0,
          const CRTTI* base6 = nullptr, int32_t offset6 = 0, const CRTTI* base7 = nullptr, int32_t offset7 = 0);
    ~CRTTI();
    CRTTI(const CRTTI&) = delete;
    CRTTI& operator=(const CRTTI&) = delete;

    // Attaches the class's own member table: fills each CRC and sorts by unsigned CRC (2+ entries).
    void SetMemberTable(t_member_dscr* members, int32_t count);

    // Finds a member by name (see FindMemberByCrc); *out_offset is cleared first.
    const t_member_dscr* FindMember(const char* name, bool search_parents, bool search_bases,
                                    int32_t* out_offset) const;
    // Own table first, then each secondary base (with its offset), then the parent chain.
    const t_member_dscr* FindMemberByCrc(uint32_t crc, bool search_parents, bool search_bases,
                                         int32_t offset, int32_t* out_offset) const;

    // Serialisation of an object's members (object start, stream, context passed on to nested objects).
    // Writes the class level at offset 0 with its bases and parents → false when a nested write fails.
    bool Write(const void* object, COStream* stream, void* context) const;
    bool WriteMembers(const void* object, COStream* stream, void* context, int32_t offset) const;
    // Reads what Write wrote → false at the first malformed token or unknown member.
    bool Init(void* object, CIStream* stream, void* context) const;
    bool _Init(void* object, CIStream* stream, void* context, int32_t offset) const;

    const char* GetName() const { return m_name; }
    const CRTTI* GetParent() const { return m_parent; }
    int32_t GetSize() const { return m_size; }
    const std::vector<t_base>& GetBases() const { return m_bases; }
    const t_member_dscr* GetMembers() const { return m_members; }
    int32_t GetMemberCount() const { return m_member_count; }

private:
    const char* m_name;
    const CRTTI* m_parent;
    int32_t m_size;
    std::vector<t_base> m_bases;
    t_member_dscr* m_members = nullptr;
    int32_t m_member_count = 0;
};

// Most classes the table can hold.
constexpr int kMaxRegisteredClasses = 8192;

// Number of descriptors entered in the class table, and the one at an index (null out of range).
int GetRegisteredClassCount();
const CRTTI* GetRegisteredClass(int index);
// Number of descriptors alive.
int GetLiveClassCount();

// True when ancestor is the descriptor itself or one of its parents (identity; secondary bases ignored).
bool ListContains(const CRTTI* rtti, const CRTTI* ancestor);

// True when the descriptor or one of its parents has exactly that name; false for null.
bool IsKindOfClass(const CRTTI* rtti, const char* class_name);
