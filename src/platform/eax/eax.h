// The EAX 4.0 reverb and source properties that the OpenAL back-end sets,
// on OpenAL's EFX extension: EAX itself does not exist here. One auxiliary
// effect slot (slot 0) holds an EAX-reverb effect; send 0 of every attached
// source feeds it; a source's occlusion and obstruction become low-pass
// filters on its direct path and its send. The layer links no OpenAL: the
// caller hands it the EFX entry points it resolved. How EAX values map onto
// EFX is in eax_mapping.h.
#pragma once

#include <AL/al.h>
#include <AL/efx.h>

#include <cstdint>
#include <map>
#include <memory>

// A property set's identifier (the layout of a COM GUID).
struct t_eax_guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
bool operator==(const t_eax_guid& a, const t_eax_guid& b);

// EAX 4.0 FX slot 0 {C4D79F1E-F1AC-436B-A81D-A738E7045469}: the reverb of slot 0.
extern const t_eax_guid kEAX40FXSlot0;
// EAX 4.0 source {1B86B823-22DF-4EAE-8B3C-1278CE544227}: per-source occlusion and obstruction.
extern const t_eax_guid kEAX40Source;

// Property ids of the slot's reverb (values: room and reverb int32 mB, environment uint32, decay
// time float seconds). EAX_SLOT_COMMIT (no value) loads the changed reverb into the slot.
enum EEAXSlotProperty : uint32_t {
    EAX_SLOT_COMMIT = 0,
    EAX_SLOT_ENVIRONMENT = 2,
    EAX_SLOT_ROOM = 5,
    EAX_SLOT_DECAY_TIME = 8,
    EAX_SLOT_REVERB = 14,
};
// Property ids of a source (int32 mB, at most 0).
enum EEAXSourceProperty : uint32_t {
    EAX_SOURCE_OBSTRUCTION = 9,
    EAX_SOURCE_OCCLUSION = 11,
};
// Added to a slot property id: the value changes the effect only, until the commit.
constexpr uint32_t kEAXDeferred = 0x80000000u;

// The EFX entry points the layer calls (all required) and the core ones it needs.
struct t_efx_procs {
    LPALGENEFFECTS GenEffects = nullptr;
    LPALDELETEEFFECTS DeleteEffects = nullptr;
    LPALEFFECTI Effecti = nullptr;
    LPALEFFECTF Effectf = nullptr;
    LPALEFFECTFV Effectfv = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS GenAuxiliaryEffectSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS DeleteAuxiliaryEffectSlots = nullptr;
    LPALAUXILIARYEFFECTSLOTI AuxiliaryEffectSloti = nullptr;
    LPALGENFILTERS GenFilters = nullptr;
    LPALDELETEFILTERS DeleteFilters = nullptr;
    LPALFILTERI Filteri = nullptr;
    LPALFILTERF Filterf = nullptr;
    LPALSOURCEI Sourcei = nullptr;
    LPALSOURCE3I Source3i = nullptr;
    LPALGETERROR GetError = nullptr;

    // 1 when every entry point is there.
    int IsComplete() const;
};

// The two operations through which EAX properties are set and read: 0 on success, else an
// OpenAL error code (AL_INVALID_ENUM for an unknown set or property, AL_INVALID_VALUE for a short
// value). Source properties take the OpenAL source, others 0.
class IEAXProperties {
public:
    virtual ~IEAXProperties() = default;
    virtual ALenum EAXSet(const t_eax_guid* set, uint32_t property, ALuint source, const void* value,
                          uint32_t size) = 0;
    virtual ALenum EAXGet(const t_eax_guid* set, uint32_t property, ALuint source, void* value, uint32_t size) = 0;
};

// EAX on EFX for one OpenAL context (made current by the caller for every call).
class CEAXOnEFX : public IEAXProperties {
public:
    // Slot 0 with an EAX-reverb effect in the generic environment at room -10000 (silent until
    // the room is raised) → the layer, or null when the entry points are incomplete or EFX fails.
    static std::unique_ptr<CEAXOnEFX> Create(const t_efx_procs& procs);
    // Deletes the filters, the slot and the effect (the context must still be current).
    ~CEAXOnEFX() override;
    CEAXOnEFX(const CEAXOnEFX&) = delete;
    CEAXOnEFX& operator=(const CEAXOnEFX&) = delete;

    // Feeds send 0 of the source into slot 0 → 1, or 0 on an OpenAL error.
    int AttachSource(ALuint source);
    // Sets a property; value points at size bytes (none for the commit).
    ALenum EAXSet(const t_eax_guid* set, uint32_t property, ALuint source, const void* value,
                  uint32_t size) override;
    // Reads back the stored value of a property.
    ALenum EAXGet(const t_eax_guid* set, uint32_t property, ALuint source, void* value, uint32_t size) override;
    // The EFX objects behind slot 0 (tests read what was sent to them).
    ALuint GetEffect() const { return m_effect; }
    ALuint GetSlot() const { return m_slot; }

private:
    explicit CEAXOnEFX(const t_efx_procs& procs) : m_al(procs) {}

    // The reverb values as stored (mB, environment number, seconds).
    struct t_reverb {
        int32_t room = -10000;
        uint32_t environment = 0;
        float decay_time = 0.0f;
        int32_t reverb = 0;
    };
    // A source's values and its two filters (0 until the source is first occluded or obstructed).
    struct t_source {
        int32_t occlusion = 0;
        int32_t obstruction = 0;
        ALuint direct = 0;
        ALuint send = 0;
    };

    ALenum SetSlot(uint32_t property, const void* value, uint32_t size);
    ALenum SetSource(uint32_t property, ALuint source, const void* value, uint32_t size);
    // Writes the whole environment's values into the effect and the stored values.
    void ApplyEnvironment(uint32_t environment);
    // Copies the effect into slot 0 → the OpenAL error.
    ALenum LoadSlot();
    // Sets the source's filters from its occlusion and obstruction → the OpenAL error.
    ALenum ApplySourceFilters(ALuint source, t_source& state);

    t_efx_procs m_al;
    ALuint m_effect = 0;
    ALuint m_slot = 0;
    t_reverb m_reverb;
    std::map<ALuint, t_source> m_sources;
};
