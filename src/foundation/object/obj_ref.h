// Object handles: objects that may disappear while others still refer to
// them embed a CObjReferenceable part, which gives them a slot in their
// family's table and a serial number that is never reused in a run. A CObjRef
// holds (family, slot, serial) and resolves to the object only while it lives.
#pragma once
#include <cstdint>
#include <type_traits>

// One family of referenceable objects: its table, its count of live objects
// and its serial counter. A family is a static object that is never
// destroyed: it is constant-initialised (no constructor runs, so objects
// registered by any static initialiser find it) and has no destructor, so it
// outlives every object that may hold a handle in it, static ones included.
// Its table goes with the family's last object.
class CObjRefFamily {
public:
    constexpr explicit CObjRefFamily(const char* name) : m_name(name) {}
    CObjRefFamily(const CObjRefFamily&) = delete;
    CObjRefFamily& operator=(const CObjRefFamily&) = delete;

    // Registers the object (the table is made with `capacity` slots on the
    // first registration). False when the table is full or its serials are
    // used up (never wrapped): the object then lives without a handle (slot -1,
    // serial 0) and nothing is overwritten.
    bool Register(void* object, uint32_t capacity, int32_t& slot, uint32_t& serial);
    // Frees the slot; the table goes with the family's last object.
    void Release(int32_t slot);
    // The object in the slot when its serial matches; null otherwise.
    void* Resolve(int32_t slot, uint32_t serial) const;

    bool HasTable() const { return m_slots != nullptr; }
    int32_t GetLiveCount() const { return m_live; }
    const char* GetName() const { return m_name; }

private:
    struct t_slot {
        uint32_t serial;  // 0 while free
        void* object;     // left in place when freed
        int32_t next_free;
    };

    const char* m_name;
    t_slot* m_slots = nullptr;  // owned; deleted when the last object is released
    int32_t m_free_head = -1;
    uint32_t m_capacity = 0;
    int32_t m_live = 0;
    uint32_t m_serial_counter = 1;
};

static_assert(std::is_trivially_destructible_v<CObjRefFamily>, "a handle family is never destroyed");

// The part a referenceable object embeds: registered for the object's whole life.
class CObjReferenceable {
public:
    CObjReferenceable(CObjRefFamily& family, uint32_t capacity, void* object);
    ~CObjReferenceable();
    CObjReferenceable(const CObjReferenceable&) = delete;
    CObjReferenceable& operator=(const CObjReferenceable&) = delete;

    CObjRefFamily& GetFamily() const { return m_family; }
    int32_t GetSlot() const { return m_slot; }
    uint32_t GetSerial() const { return m_serial; }

private:
    CObjRefFamily& m_family;
    int32_t m_slot = -1;
    uint32_t m_serial = 0;
};

// A handle. The 32-bit design chose the family through the handle's table of
// virtual operations; here the handle names its family directly (16 bytes).
class CObjRef {
public:
    CObjRef() = default;
    CObjRef(CObjRefFamily* family, int32_t slot, uint32_t serial) : m_family(family), m_slot(slot), m_serial(serial) {}
    // A handle to the object that owns the part.
    explicit CObjRef(const CObjReferenceable& part)
        : m_family(&part.GetFamily()), m_slot(part.GetSlot()), m_serial(part.GetSerial()) {}

    // The object, or null when the handle is empty or the object is gone.
    void* Get() const { return m_family ? Get(*m_family, m_slot, m_serial) : nullptr; }
    // Resolves a bare (slot, serial) pair of a family the same way.
    static void* Get(const CObjRefFamily& family, int32_t slot, uint32_t serial) { return family.Resolve(slot, serial); }

    int32_t GetSlot() const { return m_slot; }
    uint32_t GetSerial() const { return m_serial; }

private:
    CObjRefFamily* m_family = nullptr;
    int32_t m_slot = 0;
    uint32_t m_serial = 0;
};
