/*
 * Keeps the sounds waiting between updates and, in Update, works out what the registered listeners
 * hear. Emitters and listeners are copied into parallel arrays of boxes and entries, so an index
 * from the box pairing finds both. The sorted pairs give each listener one unbroken run, and
 * HandListener turns that run into consecutive entries of m_hearable. Listeners hold pointers into
 * that array, so what they were handed lasts until the next Update overwrites it.
 */
#include "game/soundscape/ai_soundscape.h"

#include "foundation/kernel/assert.h"
#include "foundation/math/fast_inv_sqrt.h"
#include "sound/system/sound_shader.h"

#include <algorithm>
#include <cmath>

CRTTI CAISoundscape::ms_rtti("CAISoundscape", sizeof(CAISoundscape), &CScriptObject::ms_rtti);

namespace {

constexpr const char* kUpdate = "CAISoundscape::Update";
constexpr const char* kAiSoundscapeSource = "ai_soundscape";
constexpr float kListenerExtent = 0.5f;
constexpr float kMaxLoudness = 3.0f;
// Stands in for the pass volume of a sound without a record. Raised to a power of 1 or more it
// exceeds kMaxLoudness, so the comparison in HandListener silences such a sound.
constexpr float kNoRecordLimit = 999.0f;
// Listener boxes first: the pairs are (listener, emitter); the sweep runs on x, then z, then y.
constexpr int kAxes[3] = {0, 2, 1};

t_prune_box CubeAround(const Vec3& centre, float extent)
{
    return {{centre.x, centre.y, centre.z}, {extent, extent, extent}};
}

// Maps 0..255 onto 0..3: 85 gives 1.0 and 255 gives 3.0.
float ByteLoudness(uint8_t value) { return float(value) * kMaxLoudness / 255.0f; }

int32_t LoudnessByte(float level) { return int32_t(std::clamp(level, 0.0f, kMaxLoudness) / kMaxLoudness * 255.0f); }

}  // namespace

CAISoundscape::CAISoundscape(CGameSceneIface* scene, const char* config) : m_scene(scene)
{
    // The variables are bound with their defaults before the script runs, and the limits are read
    // after it, so values the script sets replace these.
    m_vars[CV_MAX_LISTENERS].BindInt("max_listeners", this, 512);
    m_vars[CV_MAX_EMITTERS].BindInt("max_emitters", this, 512);
    m_vars[CV_MAX_PERMANENT].BindInt("max_permanent_emitters", this, 512);
    m_vars[CV_MAX_HEARABLE].BindInt("max_hearable_sounds", this, 512);
    m_vars[CV_ATTENUATION].BindFloat("obstruction_attenuation", this, 0.9f);
    // Without a script server (a scene made outside a running engine) the defaults stand.
    if (config && GetScriptCore())
        SetScript(config);
    // The limits are copied once. The arrays are sized from the copies and the later bounds checks
    // use the copies too, so a variable changed afterwards cannot move a check past the end of an
    // array.
    for (EVar var : {CV_MAX_LISTENERS, CV_MAX_EMITTERS, CV_MAX_PERMANENT, CV_MAX_HEARABLE})
        m_limits[var] = ReadLimit(var);
    m_attenuation = m_vars[CV_ATTENUATION].AsFloat();
    // Arrays written by index are resized here; the lists filled with push_back or by the scene
    // are merely reserved.
    m_emitter_boxes.resize(size_t(m_limits[CV_MAX_EMITTERS]));
    m_emitters.resize(size_t(m_limits[CV_MAX_EMITTERS]));
    m_waiting.reserve(size_t(m_limits[CV_MAX_EMITTERS]));
    m_listener_boxes.resize(size_t(m_limits[CV_MAX_LISTENERS]));
    m_listeners.resize(size_t(m_limits[CV_MAX_LISTENERS]));
    m_hearable.resize(size_t(m_limits[CV_MAX_HEARABLE]));
    m_levels.resize(size_t(m_limits[CV_MAX_HEARABLE]));
    m_scene_sounds.reserve(size_t(m_limits[CV_MAX_PERMANENT]));
    Log("%d kB allocated for CAISoundscape", GetMemoryUse() / 1024);
}

CAISoundscape::~CAISoundscape()
{
    // A listener still registered would keep a pointer into m_hearable, which goes away with this
    // object.
    if (!m_registered.empty())
        AssertFailed(kAiSoundscapeSource, 1);
    for (t_transient* node : m_waiting)
        m_pool->Free(node);
    for (CScriptGlobalVar& var : m_vars)
        var.Reset();
}

int32_t CAISoundscape::ReadLimit(EVar var)
{
    const int32_t value = m_vars[var].AsInt();
    if (value >= 0)
        return value;
    Error("CAISoundscape: \"%s\" is %d, below 0: taken as 0", m_vars[var].m_name.GetTextOrEmpty(), value);
    return 0;
}

int32_t CAISoundscape::GetMemoryUse()
{
    // Resized arrays count by size, reserved lists by capacity. The extra float per hearable sound
    // is its entry in m_levels, which has the same length.
    const size_t bytes = sizeof(*this) + m_emitter_boxes.size() * sizeof(t_prune_box) +
                         m_emitters.size() * sizeof(t_emitter) + m_waiting.capacity() * sizeof(t_transient*) +
                         m_listener_boxes.size() * sizeof(t_prune_box) +
                         m_listeners.size() * sizeof(CAIListenerIface*) +
                         m_hearable.size() * (sizeof(t_hearable_sound) + sizeof(float)) +
                         m_scene_sounds.capacity() * sizeof(CSceneSoundIface*);
    return int32_t(bytes);
}

void CAISoundscape::AddListener(CAIListenerIface* listener)
{
    // The registration flag lives in the listener itself, so a second add is ignored without
    // searching the list and the listener gets one box per update.
    if (!listener || listener->m_ai.registered)
        return;
    m_registered.push_back(listener);
    listener->m_ai.registered = 1;
}

void CAISoundscape::RemoveListener(CAIListenerIface* listener)
{
    if (!listener || !listener->m_ai.registered)
        return;
    std::erase(m_registered, listener);
    listener->m_ai = CAIListenerIface::t_ai_part();
}

int CAISoundscape::AddEmitter(const Vec3& position, const CSoundSystem::t_sound_shader* record, CBaseObject* source)
{
    // With a limit of 512 the 511th emitter is accepted and the 512th refused; a limit of 0 or 1
    // refuses every one. The waiting list therefore fits the emitter arrays in CollectEmitters.
    if (int32_t(m_waiting.size()) >= m_limits[CV_MAX_EMITTERS] - 1)
        return 0;
    t_transient* node = m_pool->Alloc();
    node->position = position;
    // The pointer is stored, not the record's contents, and it is passed on into m_hearable, so
    // the record has to outlive the update that uses it.
    node->record = record;
    const CObjReferenceable* ref = source ? source->GetSceneObjectRef() : nullptr;
    node->source = ref ? CObjRef(*ref) : CObjRef();
    m_waiting.push_back(node);
    return 1;
}

CSoundObstructionIface* CAISoundscape::FindObstruction()
{
    // The reference found earlier is reused while it still yields an object. Otherwise the scene
    // is searched by name, and the result is kept if it offers the obstruction interface; without
    // such an object the search repeats at each update.
    auto* object = static_cast<CBaseObject*>(m_obstruction.Get());
    if (!object && m_scene) {
        object = m_scene->FindObjectByName("soundscape");
        const CObjReferenceable* ref = object ? object->GetSceneObjectRef() : nullptr;
        m_obstruction = ref && QueryCoreIface<CSoundObstructionIface>(object) ? CObjRef(*ref) : CObjRef();
    }
    return QueryCoreIface<CSoundObstructionIface>(object);
}

void CAISoundscape::CollectEmitters()
{
    const int32_t max_emitters = m_limits[CV_MAX_EMITTERS];
    m_emitter_count = 0;
    // Transient emitters go in first, so when space runs short it is the permanent ones that are
    // left out.
    for (t_transient* node : m_waiting) {
        if (m_emitter_count >= max_emitters)
            break;
        const float reach = node->record ? node->record->ai_max_dist : 0.0f;
        m_emitter_boxes[size_t(m_emitter_count)] = CubeAround(node->position, reach);
        m_emitters[size_t(m_emitter_count++)] = {node->record, nullptr, node->position, node->source};
    }
    m_scene_sounds.clear();
    if (m_scene)
        m_scene->ListSoundObjects(m_scene_sounds);
    int32_t permanent = 0;
    for (CSceneSoundIface* sound : m_scene_sounds) {
        if (!sound->IsEnabled() || !sound->IsPlaying() || (sound->GetObjectFlags() & kExcludedFlag))
            continue;
        // Counts accepted sounds, not disabled, silent or excluded ones. With a limit of 2, the
        // third qualifying sound logs the error and ends the collection.
        if (permanent >= m_limits[CV_MAX_PERMANENT]) {
            Error("%s: max_permanent_emitters overflow", kUpdate);
            break;
        }
        if (m_emitter_count >= max_emitters) {
            Error("%s: max_emitters overflow", kUpdate);
            break;
        }
        const Vec3 position = sound->GetWorldPosition();
        m_emitter_boxes[size_t(m_emitter_count)] = CubeAround(position, sound->GetMaxDistance());
        m_emitters[size_t(m_emitter_count++)] = {nullptr, sound, position, sound->GetHandle()};
        ++permanent;
    }
}

void CAISoundscape::CollectListeners()
{
    m_listener_count = 0;
    for (CAIListenerIface* listener : m_registered) {
        // Listeners past the limit are left out without a log line, the latest registered first to
        // go.
        if (m_listener_count >= m_limits[CV_MAX_LISTENERS])
            break;
        auto* owner = QueryCoreIface<CGameSceneObjectIface>(listener->GetListenerOwner());
        if (!owner || (owner->GetFlags() & kExcludedFlag))
            continue;
        listener->m_ai.hears = 0;
        m_listener_boxes[size_t(m_listener_count)] = CubeAround(listener->GetListenerPosition(), kListenerExtent);
        m_listeners[size_t(m_listener_count++)] = listener;
    }
}

// Permanent sounds store loudness as bytes and are converted here, while records hold floats. An
// emitter with neither gets a maximum distance of 0, which HandListener rejects.
void CAISoundscape::EmitterValues(const t_emitter& emitter, float* min, float* max, float* at_min, float* at_max,
                                  int* obstruct)
{
    if (emitter.sound) {
        *min = emitter.sound->GetMinDistance();
        *max = emitter.sound->GetMaxDistance();
        *at_min = ByteLoudness(emitter.sound->GetLoudnessAtMin());
        *at_max = ByteLoudness(emitter.sound->GetLoudnessAtMax());
        *obstruct = (emitter.sound->GetShaderFlags() & kObstructionFlag) != 0;
    } else if (emitter.record) {
        *min = emitter.record->ai_min_dist;
        *max = emitter.record->ai_max_dist;
        *at_min = emitter.record->ai_loudness_at_min;
        *at_max = emitter.record->ai_loudness_at_max;
        *obstruct = (emitter.record->flags & kObstructionFlag) != 0;
    } else {
        *min = *max = *at_min = *at_max = 0.0f;
        *obstruct = 0;
    }
}

void CAISoundscape::Update(float time)
{
    CSoundObstructionIface* obstruction = FindObstruction();
    // Clears every registered listener before m_hearable is rewritten; one that is excluded or has
    // no pair this time would otherwise keep pointing at entries now belonging to others.
    for (CAIListenerIface* listener : m_registered) {
        listener->m_ai.sounds = nullptr;
        listener->m_ai.count = 0;
    }
    CollectEmitters();
    CollectListeners();
    if (m_brute_force)
        BruteForceBipartiteBoxTest(m_listener_boxes.data(), m_listener_count, m_emitter_boxes.data(), m_emitter_count,
                                   &m_pairs);
    else
        BipartiteBoxPruning(m_listener_boxes.data(), m_listener_count, m_emitter_boxes.data(), m_emitter_count,
                            &m_pairs, kAxes);
    // The grouping below needs equal listener indices side by side: (0,3), (0,5), (2,1) yields a
    // run of two for listener 0 and a run of one for listener 2.
    if (m_pairs.size() > 1)
        std::sort(m_pairs.begin(), m_pairs.end());
    m_handed = 0;
    for (size_t first = 0; first < m_pairs.size();) {
        size_t end = first;
        while (end < m_pairs.size() && m_pairs[end].first == m_pairs[first].first)
            ++end;
        const int32_t count = int32_t(end - first);
        // Counts pairs before the distance test, so this is an upper bound that lets HandListener
        // write without checks. With a limit of 512, 500 handed out and 12 pairs stop here, and
        // the listeners after this one get nothing either.
        if (m_handed + count >= m_limits[CV_MAX_HEARABLE]) {
            Error("%s: max_hearable_sounds overflow", kUpdate);
            break;
        }
        HandListener(m_listeners[size_t(m_pairs[first].first)], &m_pairs[first], count, time, obstruction);
        first = end;
    }
    for (t_transient* node : m_waiting)
        m_pool->Free(node);
    m_waiting.clear();
}

void CAISoundscape::HandListener(CAIListenerIface* listener, const std::pair<int32_t, int32_t>* pairs, int32_t count,
                                 float time, CSoundObstructionIface* obstruction)
{
    listener->m_ai.last_update = time;
    listener->m_ai.sounds = &m_hearable[size_t(m_handed)];
    listener->m_ai.count = 0;
    const Vec3 heard_at = listener->GetListenerPosition();
    const int32_t slice = m_handed;
    int any_obstructs = 0;
    for (int32_t i = 0; i < count; ++i) {
        const t_emitter& emitter = m_emitters[size_t(pairs[i].second)];
        float min = 0, max = 0, at_min = 0, at_max = 0;
        int obstruct = 0;
        EmitterValues(emitter, &min, &max, &at_min, &at_max, &obstruct);
        const Vec3 d = Vec3Sub(emitter.position, heard_at);
        const float d2 = Vec3LengthSq(d);
        // The boxes are a coarse filter whose corners reach beyond the hearing radius; this is the
        // exact test.
        if (max <= 0.0f || d2 > max * max)
            continue;
        // The range tests compare squared distances; the blend takes the fast distance.
        float level = at_max;
        // Past this branch max is greater than min and d2 is above 0, so neither the division nor
        // the inverse root meets a zero.
        if (d2 <= min * min) {
            level = at_min;
        } else {
            const float distance = 1.0f / FastInvSqrt(d2);
            // With min 2, max 10 and loudness 3 falling to 1, a distance of 6 gives 3 - 2 * 0.5 =
            // 2. The clamp absorbs the error of the approximate distance.
            level = at_min + (at_max - at_min) * std::clamp((distance - min) / (max - min), 0.0f, 1.0f);
        }
        level = std::clamp(level, 0.0f, kMaxLoudness);
        t_hearable_sound& sound = m_hearable[size_t(m_handed)];
        sound = t_hearable_sound();
        sound.record = emitter.record;
        sound.sound = emitter.sound;
        // Stays 2 when no obstruction test is run for this listener.
        sound.obstruction = 2;
        sound.loudness = LoudnessByte(level);
        sound.position = emitter.position;
        sound.max_distance = max;
        sound.source = emitter.source.Get() ? emitter.source : CObjRef();
        // The unrounded level is kept so that obstruction works on it and not on the truncated
        // byte.
        m_levels[size_t(m_handed)] = level;
        ++m_handed;
        ++listener->m_ai.count;
        listener->m_ai.hears = 1;
        any_obstructs |= obstruct;
        // The callback comes before the obstruction pass, so it receives the unobstructed
        // loudness; the lowered one appears in the listener's slice.
        listener->OnHearSound(sound);
    }
    // One sound that asks for the test causes it for the listener's whole slice.
    if (!any_obstructs || !obstruction)
        return;
    for (int32_t i = slice; i < m_handed; ++i) {
        t_hearable_sound& sound = m_hearable[size_t(i)];
        int32_t first = 0, second = 0;
        const int32_t kind = obstruction->TestObstruction(heard_at, sound.position, &first, &second);
        sound.obstruction = kind;
        float level = m_levels[size_t(i)];
        // With an attenuation of 0.9 and second at 2, the level is multiplied by 0.81.
        if (kind == 0) {
            level *= std::pow(m_attenuation, float(second));
        } else if (kind == 1) {
            const float limit = sound.record ? sound.record->GetAIPassVolume() : kNoRecordLimit;
            const float damping = sound.record ? sound.record->GetAIOcclusionAtt() : 0.0f;
            // With a pass volume of 1.2 and first at 2 the threshold is 1.44: a level of 2 passes,
            // and a damping of 0.5 makes it 0.5.
            if (std::pow(limit, float(first)) < level) {
                level *= std::pow(1.0f - damping, float(first));
                if (second != 0)
                    level *= std::pow(1.0f - m_attenuation, float(second));
            } else {
                // A silenced sound stays in the slice with loudness 0, and the listener's count
                // does not change.
                level = 0.0f;
            }
        }
        m_levels[size_t(i)] = std::clamp(level, 0.0f, kMaxLoudness);
        sound.loudness = LoudnessByte(m_levels[size_t(i)]);
    }
}
