// The sensation memory's scans, lookups, keys and events.
#include "npc/sensation/custom_memory.h"

#include "core/core_imports.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"
#include "foundation/strings/shared_str.h"
#include "foundation/util/int_hash.h"
#include "game/base/game_base.h"
#include "gameobjects/object/game_object.h"
#include "npc/agent/custom_agent.h"
#include "scene/object/scene_object.h"
#include "sound/system/sound_shader.h"

#include <cassert>
#include <string_view>
#include <vector>

namespace {

// The values index the counter array in MemoryCounter, so both lists must keep the same order;
// MC_COUNT sizes the array and stays last.
enum EMemoryCounter : int32_t {
    MC_STM_KEY, MC_PM_KEY, MC_EVENTS, MC_FIND_STM, MC_FIND_PM, MC_VISIBLE, MC_INSERT_STM, MC_UPDATE_PM, MC_EYES,
    MC_EARS, MC_COUNT
};

// The memory's profiling counter of the operation.
CPerfMonitor& MemoryCounter(EMemoryCounter which)
{
    // A function-local static, so the counters are built on the first timed operation and not at
    // program start.
    static CPerfMonitor counters[MC_COUNT] = {
        CPerfMonitor("CCustomMemory_GenerateSTMKey", "AI"),  CPerfMonitor("CCustomMemory_GeneratePMKey", "AI"),
        CPerfMonitor("CCustomMemory_GenerateTacticalEvents", "AI"), CPerfMonitor("CCustomMemory_FindSTMRecord", "AI"),
        CPerfMonitor("CCustomMemory_FindPMRecord", "AI"),    CPerfMonitor("CCustomMemory_IsObjectVisible", "AI"),
        CPerfMonitor("CCustomMemory_InsertRecordToSTM", "AI"), CPerfMonitor("CCustomMemory_UpdatePMRecord", "AI"),
        CPerfMonitor("CCustomMemory_UpdateMemoryByEyes", "AI"), CPerfMonitor("CCustomMemory_UpdateMemoryByEars", "AI"),
    };
    return counters[which];
}

// The keys, lookups and record updates run many times in every scan, and two time-stamp reads
// cost as much as their work: a release build times only the scans and the event pass.
#ifdef NDEBUG
constexpr bool kTimeRecordOperations = false;
#else
constexpr bool kTimeRecordOperations = true;
#endif

constexpr bool IsTimed(EMemoryCounter which)
{
    // The scans and the event pass are timed in every build, the remaining operations only when
    // kTimeRecordOperations is set.
    return kTimeRecordOperations || which == MC_EYES || which == MC_EARS || which == MC_EVENTS;
}

// Measures one call of an operation (when it is timed at all).
class CMemoryCounterScope {
public:
    // An untimed operation leaves the pointer null, and the destructor tests the same pointer, so
    // Begin and End stay paired on every return path. Scopes nest: a timed GenerateSTMKey also
    // contains the time of the GeneratePMKey it calls.
    explicit CMemoryCounterScope(EMemoryCounter which) : m_counter(IsTimed(which) ? &MemoryCounter(which) : nullptr)
    {
        if (m_counter)
            m_counter->Begin();
    }
    ~CMemoryCounterScope()
    {
        if (m_counter)
            m_counter->End();
    }
    // A copy would call End a second time for one Begin.
    CMemoryCounterScope(const CMemoryCounterScope&) = delete;
    CMemoryCounterScope& operator=(const CMemoryCounterScope&) = delete;

private:
    CPerfMonitor* m_counter;
};

// The keys a scan removes, shared by every memory (main thread only).
std::vector<uint32_t>& MemoryRemovalKeys()
{
    static std::vector<uint32_t> keys = [] {
        std::vector<uint32_t> reserved;
        // clear() keeps a vector's capacity, so a scan that removes up to 128 keys allocates
        // nothing.
        reserved.reserve(128);
        return reserved;
    }();
    return keys;
}

// The AI categories of shots and explosions, built on first use.
const CNameKey& ShotSoundKind()
{
    static const CNameKey key("snd_shot");
    return key;
}
const CNameKey& ExplosionSoundKind()
{
    static const CNameKey key("snd_explosion");
    return key;
}

// The scene object's world position (its linked world transform below a parent).
void MemoryWorldPosition(CBaseObject* object, float out[3])
{
    // A null object or one that is not a scene object gives a null cast, and the position is then
    // that of a default Vec3.
    auto* scene_object = dynamic_cast<CSceneObject*>(object);
    const Vec3 position = scene_object ? scene_object->GetWorldTM().GetTranslation() : Vec3();
    out[0] = position.x;
    out[1] = position.y;
    out[2] = position.z;
}

}  // namespace

CRTTI CCustomMemory::ms_rtti("CCustomMemory", sizeof(CCustomMemory), &CBaseObject::ms_rtti);

CCustomMemory::CCustomMemory(CGameObject* owner)
{
    assert(owner && "a memory needs its owner");
    m_owner.Set(owner);
    static bool attached = false;
    // The table is shared by all memories and describes each saved field by its offset and size,
    // so a new field that must be saved needs its own entry here. The owner handle is not listed.
    static CRTTI::t_member_dscr members[] = {
        {"m_permanent_memory", 0, CV_MEMBER_OFFSET(m_permanent_memory), int32_t(sizeof(m_permanent_memory)), MT_XC,
         MF_SERIALISE, nullptr},
        {"m_short_memory", 0, CV_MEMBER_OFFSET(m_short_memory), int32_t(sizeof(m_short_memory)), MT_XC, MF_SERIALISE,
         nullptr},
        {"m_next_low_freq_visual_memory_update_time", 0, CV_MEMBER_OFFSET(m_next_low_freq_visual_memory_update_time), 4,
         MT_T4, MF_SERIALISE, nullptr},
        {"m_last_low_freq_visual_memory_update_time", 0, CV_MEMBER_OFFSET(m_last_low_freq_visual_memory_update_time), 4,
         MT_T4, MF_SERIALISE, nullptr},
        {"m_last_audio_memory_update_time", 0, CV_MEMBER_OFFSET(m_last_audio_memory_update_time), 4, MT_T4,
         MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), "custom_memory");
}

CCustomMemory::~CCustomMemory()
{
    m_permanent_memory.entries.clear();
    m_short_memory.entries.clear();
}

CGameObject* CCustomMemory::GetOwner() const { return m_owner.Get(); }

CCustomObjectIface* CCustomMemory::OwnerPart() const
{
    // The owner is held by handle and looked up on each call, so callers must test the result for
    // null before using it.
    CGameObject* owner = m_owner.Get();
    return owner ? owner->GetCustomObject() : nullptr;
}

// ---- keys ----

uint32_t CCustomMemory::GeneratePMKey(const CBaseObject* object)
{
    CMemoryCounterScope scope(MC_PM_KEY);
    if (!object)
        return 0;
    const char* name = object->GetSceneObjectName();
    // The key depends on the name alone, so two objects with the same name share one record. A
    // null name is hashed as the empty string.
    return uint32_t(CSharedStrTab::t_hash{}(std::string_view(name ? name : "")));
}

uint32_t CCustomMemory::GenerateSTMKey(const CBaseObject* object, uint32_t type)
{
    CMemoryCounterScope scope(MC_STM_KEY);
    // Mixing in the type lets one object hold separate visual and audio entries in the same map.
    // Without an object the first part is 0 and the key is just the type's hash.
    return GeneratePMKey(object) ^ WangHash32(type);
}

// ---- lookups ----

CCustomMemory::t_short_memory_record* CCustomMemory::FindSTMRecord(CBaseObject* object, uint32_t type)
{
    CMemoryCounterScope scope(MC_FIND_STM);
    auto found = m_short_memory.entries.find(GenerateSTMKey(object, type));
    // The pointer leads into the map itself. Insertions of other keys leave it valid, but erasing
    // this entry, as a scan may do, ends its life.
    return found == m_short_memory.entries.end() ? nullptr : &found->second;
}

CCustomMemory::t_permanent_memory_record* CCustomMemory::FindPMRecord(CBaseObject* object)
{
    CMemoryCounterScope scope(MC_FIND_PM);
    auto found = m_permanent_memory.entries.find(GeneratePMKey(object));
    return found == m_permanent_memory.entries.end() ? nullptr : &found->second;
}

bool CCustomMemory::IsObjectVisible(float now, CBaseObject* object)
{
    CMemoryCounterScope scope(MC_VISIBLE);
    const t_permanent_memory_record* record = FindPMRecord(object);
    // The limit is inclusive: an object last seen at 20.0 is still visible at 21.5 and no longer
    // at 21.6.
    return record && now - record->last_seen_time <= kVisibleFor;
}

bool CCustomMemory::GetLastSeenInfo(CBaseObject* object, Vec3* position, float* time)
{
    const t_permanent_memory_record* record = FindPMRecord(object);
    // A record can exist through hearing alone, with the seen time still at -1, so finding one
    // does not prove a sighting.
    if (!record || record->last_seen_time <= 0.0f)
        return false;
    if (position)
        *position = Vec3(record->last_seen_pos[0], record->last_seen_pos[1], record->last_seen_pos[2]);
    if (time)
        *time = record->last_seen_time;
    return true;
}

// ---- records ----

void CCustomMemory::UpdatePMRecord(float now, CBaseObject* object, uint32_t type, int32_t hear_type)
{
    CMemoryCounterScope scope(MC_UPDATE_PM);
    // The type is checked before the map is touched, so an unknown type never leaves an empty
    // record behind.
    if (!object || (type != SENSATION_VISUAL && type != SENSATION_AUDIO))
        return;
    const uint32_t key = GeneratePMKey(object);
    // try_emplace keeps an existing record, so sight and hearing of an object meet in one entry.
    // The key and handle are filled in only on creation; after that a call changes just the half
    // that belongs to its sensation and leaves the event states alone.
    auto [entry, created] = m_permanent_memory.entries.try_emplace(key);
    t_permanent_memory_record& record = entry->second;
    if (created) {
        record.key = int32_t(key);
        record.s_obj.Set(object);
    }
    if (type == SENSATION_AUDIO) {
        record.last_hear_time = now;
        record.last_hear_type = hear_type;
        MemoryWorldPosition(object, record.last_hear_pos);
    } else {
        record.last_seen_time = now;
        MemoryWorldPosition(object, record.last_seen_pos);
    }
}

void CCustomMemory::InsertRecordToSTM(float now, CBaseObject* object, uint32_t type, float coefficient)
{
    CMemoryCounterScope scope(MC_INSERT_STM);
    const uint32_t key = GenerateSTMKey(object, type);
    t_short_memory_record record;
    record.type = int32_t(type);
    record.s_obj.Set(object);
    record.time_of_creation = now;
    record.perception_coefficient = coefficient;
    record.key = int32_t(key);
    // An entry already under this key is replaced whole, which restarts its perception at the
    // given coefficient. Callers that want to keep the progress must look it up first.
    m_short_memory.entries.insert_or_assign(key, record);
}

void CCustomMemory::HearObject(float now, CGameObject* object, int32_t hear_type)
{
    // Hearing goes straight to the permanent memory without a short-term stage. A game object
    // without a scene object is dropped by the null test in UpdatePMRecord.
    if (object)
        UpdatePMRecord(now, object->GetSceneObject(), SENSATION_AUDIO, hear_type);
}

// ---- the scans ----

bool CCustomMemory::RefreshVisibleOpponent(float now, CGameObject* owner, CCustomObjectIface* part)
{
    // Only an agent has an opponent; for other owners the cast is null and the caller goes on to
    // the full scan.
    auto* agent = dynamic_cast<CCustomAgent*>(owner);
    if (!agent || !part || !agent->m_opponent.IsAlive())
        return false;
    CGameObject* target = agent->m_opponent.GetAgent();
    CBaseObject* target_object = agent->m_opponent.GetSceneObject();
    float coefficient = 0.0f;
    // The null tests must come first, as the visibility test gets both pointers. Only its yes or
    // no matters here; the coefficient is discarded.
    if (!target || !target_object || !part->MakeComplexVisibilityTest(target, target_object, &coefficient))
        return false;
    // The opponent's sighting is written directly to the permanent memory, so it needs no
    // perception build-up.
    UpdatePMRecord(now, target_object, SENSATION_VISUAL, 0);
    return true;
}

void CCustomMemory::UpdateMemoryByEyes(float now)
{
    CMemoryCounterScope scope(MC_EYES);
    CGameObject* owner = m_owner.Get();
    CCustomObjectIface* part = OwnerPart();
    if (!owner || !part)
        return;
    // A negative time means no scan has run yet. The first one then takes a step of 0.1 s: at 5.0
    // the last time becomes 4.9.
    if (m_last_low_freq_visual_memory_update_time < 0.0f)
        m_last_low_freq_visual_memory_update_time = now - kFirstStep;
    // The opponent test stands first so that it runs on every call and keeps the sighting fresh
    // between full scans. The full scan is skipped only while the opponent is visible and the next
    // time is not reached; with no visible opponent it runs on each call.
    if (RefreshVisibleOpponent(now, owner, part) && now < m_next_low_freq_visual_memory_update_time)
        return;

    const float dt = now - m_last_low_freq_visual_memory_update_time;
    m_last_low_freq_visual_memory_update_time = now;
    // The next full scan is due 0.6 to 0.9 seconds ahead, which is well below the 1.5 seconds a
    // sighting stays visible.
    m_next_low_freq_visual_memory_update_time = now + owner->Uniform(0.6f, 0.9f);

    // Perception of the candidates.
    for (auto& [key, record] : m_short_memory.entries) {
        CBaseObject* object = record.s_obj.Get();
        // A record whose object is gone is passed over here and removed by the forgetting step
        // below.
        if (record.type != int32_t(SENSATION_VISUAL) || !object)
            continue;
        float coefficient = 0.0f;
        // The coefficient acts as a gain per second. A candidate inserted at 4 and seen steadily
        // at 4 needs 6 more, so it reaches 10 after 1.5 seconds. Unseen, it loses 0.1 per second,
        // so a full 10 takes 100 seconds to fade away.
        if (part->MakeComplexVisibilityTest(BoundGameObjectOf(object), object, &coefficient))
            record.perception_coefficient += dt * coefficient;
        else
            record.perception_coefficient -= dt * kDecayPerSecond;
    }

    // Discovery among the AI scene's potential targets.
    auto* rules = QueryCoreIface<CCustomGameIface>(owner->GetGameBase());
    CCustomAISceneIface* scene = rules ? rules->GetAIScene() : nullptr;
    if (scene) {
        // The buffer is static, which keeps 1024 pointers off the stack, and is shared by all
        // memories. Only the first count entries belong to the current call; the rest may be left
        // from an earlier one.
        static CGameObject* targets[kMaxTargets];
        int32_t count = 0;
        scene->GetPotentialTargets(now, targets, kMaxTargets, &count);
        for (int32_t i = 0; i < count && i < kMaxTargets; ++i) {
            CGameObject* target = targets[i];
            CBaseObject* object = target ? target->GetSceneObject() : nullptr;
            // A target with a visual record was already handled in the perception step, and
            // inserting it again would throw away its accumulated coefficient.
            if (!object || target == owner || FindSTMRecord(object, SENSATION_VISUAL))
                continue;
            float coefficient = 0.0f;
            // A new candidate starts with the raw coefficient, not scaled by the time step. At 10
            // or more it is promoted further down in this same scan.
            if (part->MakeComplexVisibilityTest(target, object, &coefficient))
                InsertRecordToSTM(now, object, SENSATION_VISUAL, coefficient);
        }
    }

    // Promotion and forgetting.
    std::vector<uint32_t>& removed = MemoryRemovalKeys();
    removed.clear();
    for (auto& [key, record] : m_short_memory.entries) {
        if (record.type != int32_t(SENSATION_VISUAL))
            continue;
        CBaseObject* object = record.s_obj.Get();
        // Recognition does not remove the candidate: it stays and refreshes the permanent record
        // in each full scan while it holds 10. The cap stops a long sighting from storing up
        // credit, so one unseen step of 0.5 s gives 9.95 and the refreshing ends.
        if (object && record.perception_coefficient >= kRecognised) {
            UpdatePMRecord(now, object, SENSATION_VISUAL, 0);
            record.perception_coefficient = kRecognised;
        } else if (!object || record.perception_coefficient <= 0.0f) {
            removed.push_back(key);
        }
    }
    for (uint32_t key : removed)
        m_short_memory.entries.erase(key);
    removed.clear();
    // Permanent records do not expire with age; they go only when their object no longer exists,
    // whether it was seen or merely heard.
    for (auto& [key, record] : m_permanent_memory.entries)
        if (!record.s_obj.Get())
            removed.push_back(key);
    for (uint32_t key : removed)
        m_permanent_memory.entries.erase(key);
    removed.clear();
}

void CCustomMemory::UpdateMemoryByEars(float now)
{
    CMemoryCounterScope scope(MC_EARS);
    CCustomObjectIface* part = OwnerPart();
    if (!part)
        return;
    if (m_last_audio_memory_update_time < 0.0f)
        m_last_audio_memory_update_time = now - kFirstStep;
    const std::vector<CCustomObjectIface::t_audio_event>* events = part->GetAudioEventList();
    if (!events)
        return;
    for (const CCustomObjectIface::t_audio_event& event : *events) {
        const CSoundSystem::t_sound_shader* shader = event.shader;
        CBaseObject* emitter = event.emitter.Get();
        int32_t immediate = 0;
        // The shader is tested before it is used, and the annotation lookup runs only for sounds
        // that passed the other tests. The negated comparison also rejects a level that is not a
        // number. A missing annotation and one of 0 both mean no reaction.
        if (!shader || !(shader->flags & SND_TRACE_BY_AI) || !(event.level >= kMinHeardLevel) || !emitter ||
            !shader->GetAnnotationInt("ai_immediate_reaction", &immediate) || immediate == 0)
            continue;
        // Any category other than shot and explosion stays HEAR_OTHER; HEAR_BULLET_FLY_BY is not
        // produced here. If one emitter has several qualifying events in the list, the last one
        // sets the remembered type.
        int32_t hear_type = HEAR_OTHER;
        if (shader->ai_kind == ShotSoundKind().GetCrc())
            hear_type = HEAR_SHOT;
        else if (shader->ai_kind == ExplosionSoundKind().GetCrc())
            hear_type = HEAR_EXPLOSION;
        UpdatePMRecord(now, emitter, SENSATION_AUDIO, hear_type);
    }
}

void CCustomMemory::GenerateTacticalEvents(float now, bool vision, bool hearing)
{
    CMemoryCounterScope scope(MC_EVENTS);
    CCustomObjectIface* part = OwnerPart();
    if (!part)
        return;
    // This pass works from the times the scans wrote, so it should run after them to react to the
    // current update.
    for (auto& [key, record] : m_permanent_memory.entries) {
        CBaseObject* object = record.s_obj.Get();
        if (!object)
            continue;
        if (vision) {
            const bool fresh = now - record.last_seen_time <= kVisibleFor;
            // State 0 is nothing raised, 1 is seen, 2 is lost. The state advances only when the
            // part accepts the event, so a refused one is tried again on the next call while its
            // condition holds. Seen at 20.0 gives state 1; at 21.6 the age of 1.6 is past 1.5 and
            // gives state 2, from which a new sighting raises the visual event again.
            if (record.last_seen_event != 1 && fresh) {
                if (part->TryGenerateEvent_Visual(now, object))
                    record.last_seen_event = 1;
            } else if (record.last_seen_event == 1 && !fresh) {
                if (part->TryGenerateEvent_VisualLost(now, object))
                    record.last_seen_event = 2;
            }
        }
        if (hearing) {
            const bool fresh = now - record.last_hear_time <= kHeardFor;
            // While the state is 1, further sounds raise no second event. There is no event for a
            // sound that fades: the state just moves to 2, which lets the next fresh sound raise
            // one.
            if (record.last_hear_event != 1 && fresh) {
                if (part->TryGenerateEvent_Audio(now, object, record.last_hear_type))
                    record.last_hear_event = 1;
            } else if (record.last_hear_event == 1 && !fresh) {
                record.last_hear_event = 2;
            }
        }
    }
}
