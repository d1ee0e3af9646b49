// CCustomMemory: what a perceiving object (an NPC, the player, a camera, a
// sentry gun) saw and heard. The short-term memory holds visual candidates
// whose perception coefficient grows while they stay visible; at 10 they are
// recognised and enter the permanent memory, which also takes every sound
// worth reacting to and keeps the state of the tactical events raised for
// each object ("seen", "lost", "heard"). Remembered objects are scene objects
// held by weak handle and keyed by their names' hash; both maps are walked in
// ascending key order.
//
// The memory belongs to the owner's sensation part (CCustomObjectIface),
// which drives it from its update and answers its visibility tests and
// events. Main thread only; the removal list is shared by every memory.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/object/scene_object_refs.h"
#include "foundation/serialize/serialization.h"
#include "npc/agent/agent_records.h"
#include "npc/npc_imports.h"

#include <cstdint>
#include <map>

class CGameObject;

class CCustomMemory : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr uint32_t SENSATION_VISUAL = 0x123456;
    static constexpr uint32_t SENSATION_AUDIO = 0x7F4D8;
    // Hear types of the permanent record and the audio event.
    enum EHearType : int32_t { HEAR_OTHER = 0, HEAR_SHOT = 1, HEAR_EXPLOSION = 2, HEAR_BULLET_FLY_BY = 3 };
    static constexpr float kRecognised = 10.0f;        // the coefficient that promotes
    static constexpr float kVisibleFor = 1.5f;          // seconds a sighting counts as visible
    static constexpr float kHeardFor = 1.0f;            // seconds a hearing counts as fresh
    static constexpr float kMinHeardLevel = 2.0f;
    static constexpr float kDecayPerSecond = 0.1f;
    static constexpr float kFirstStep = 0.1f;           // the time step of a first update
    static constexpr int32_t kMaxTargets = 1024;

    class t_short_memory_record : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_short_memory_record();
        int32_t type = 0;
        CSceneObjectRef s_obj;
        float time_of_creation = -1.0f;
        float perception_coefficient = 0.0f;
        int32_t key = 0;
    };

    class t_permanent_memory_record : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_permanent_memory_record();
        CSceneObjectRef s_obj;
        float last_seen_time = -1.0f;
        float last_seen_pos[3] = {};
        int32_t last_seen_event = 0;
        float last_hear_time = -1.0f;
        float last_hear_pos[3] = {};
        int32_t last_hear_event = 0;
        int32_t last_hear_type = 0;
        int32_t key = 0;
    };

    // An ordered map of records with its saved form: 1, the count, then per entry the key (as a
    // signed integer) and the record. A read empties the map, fails on a bad head, a negative
    // count, a non-integer key or a record that does not read, and keeps the entries before.
    template <typename TRecord>
    class t_record_map : public CSerialCustom {
    public:
        bool Write(COStream* stream, void* context) override;
        bool Read(CIStream* stream, void* context) override;
        std::map<uint32_t, TRecord> entries;
    };
    using t_pm_map = t_record_map<t_permanent_memory_record>;
    using t_stm_map = t_record_map<t_short_memory_record>;

    // The owner is never null (an assertion; a null owner leaves a memory that does nothing).
    explicit CCustomMemory(CGameObject* owner);
    ~CCustomMemory() override;
    CCustomMemory(const CCustomMemory&) = delete;
    CCustomMemory& operator=(const CCustomMemory&) = delete;

    void UpdateMemoryByEyes(float now);
    void UpdateMemoryByEars(float now);
    void GenerateTacticalEvents(float now, bool vision, bool hearing);
    // A sound of the hear type from the game object's scene object (a bullet's shooter, ...).
    void HearObject(float now, CGameObject* object, int32_t hear_type);
    void UpdatePMRecord(float now, CBaseObject* object, uint32_t type, int32_t hear_type);
    void InsertRecordToSTM(float now, CBaseObject* object, uint32_t type, float coefficient);
    t_short_memory_record* FindSTMRecord(CBaseObject* object, uint32_t type);
    t_permanent_memory_record* FindPMRecord(CBaseObject* object);
    // Remembered and seen at most 1.5 s ago.
    bool IsObjectVisible(float now, CBaseObject* object);
    // Seen at least once → true with the place and time; else false and nothing written.
    bool GetLastSeenInfo(CBaseObject* object, Vec3* position, float* time);

    // djb2 of the name's bytes as signed bytes (5381 without a name), 0 without an object.
    static uint32_t GeneratePMKey(const CBaseObject* object);
    // The permanent key XOR the Wang hash of the type.
    static uint32_t GenerateSTMKey(const CBaseObject* object, uint32_t type);

    CGameObject* GetOwner() const;
    const std::map<uint32_t, t_permanent_memory_record>& Permanent() const { return m_permanent_memory.entries; }
    const std::map<uint32_t, t_short_memory_record>& ShortTerm() const { return m_short_memory.entries; }
    float GetNextScanTime() const { return m_next_low_freq_visual_memory_update_time; }
    float GetLastScanTime() const { return m_last_low_freq_visual_memory_update_time; }

private:
    CCustomObjectIface* OwnerPart() const;
    // The owner is an NPC whose living opponent is visible → true (its record refreshed).
    bool RefreshVisibleOpponent(float now, CGameObject* owner, CCustomObjectIface* part);

    t_pm_map m_permanent_memory;
    t_stm_map m_short_memory;
    float m_next_low_freq_visual_memory_update_time = -1.0f;
    float m_last_low_freq_visual_memory_update_time = -1.0f;
    float m_last_audio_memory_update_time = -1.0f;
    CGameObjectRef m_owner;
};
