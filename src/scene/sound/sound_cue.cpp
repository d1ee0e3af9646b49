/*
 * Runs an ambient cue as a fade state machine laid over independent, randomly timed sound slots.
 * Activate and Deactivate only record a start level, a time and a state; the sounds themselves
 * change in Update, which first works out the fade level and then goes through the slots,
 * releasing, adjusting or starting each one. A slot's next_time, chance and emitter decide
 * together whether TryStart may play it. The remaining code reflects the configuration, reads,
 * writes and copies cues, resolves slot paths and validates the settings.
 */
#include "scene/sound/sound_cue.h"

#include "core/server/engine_core.h"
#include "foundation/io/ostream.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/random/mt_random.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"
#include "scene/sound/scene_snd_mgr.h"
#include "sound/system/sound_system.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

CRTTI CSoundCue::ms_rtti("CSoundCue", sizeof(CSoundCue), &CHelperObject::ms_rtti);
CRTTI CSoundCue::t_snd_info::ms_rtti("CSoundCue::t_snd_info", sizeof(CSoundCue::t_snd_info), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kSoundCueSource = "kernel/scene/sound/sound_cue";
constexpr float kFadeEpsilon = 0.001f;
constexpr float kFadeDone = 0.999f;

[[maybe_unused]] const int g_sound_cue_registered = AddSceneLink(RegisterSceneClassFactory<CSoundCue>);

// A uniform draw from [0, 1): one 32-bit draw of the program-wide generator × 2^-32.
float DrawUnit() { return float(double(g_random.RandInt()) * (1.0 / 4294967296.0)); }

// A uniform draw between the smaller and the larger bound.
float DrawBetween(float a, float b)
{
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    // The bounds may come in either order: 6 and 2 with a draw of 0.25 give 2 + 4 * 0.25 = 3.
    // Equal bounds give that value itself.
    return lo + (hi - lo) * DrawUnit();
}

bool SameSound(const CSharedStr& a, const CSharedStr& b)
{
    // Ids that differ only in case count as the same sound, so such an edit does not make Update
    // release and reload a playing slot.
    return a.GetLength() == b.GetLength() && strcasecmp(a.GetTextOrEmpty(), b.GetTextOrEmpty()) == 0;
}

// The slot index of a path step: the whole text a number (strtol base 0) from 0 to the count.
bool ParseSlotIndex(const char* text, int32_t count, int32_t* index)
{
    // Empty text must be refused here, because strtol would return 0 for it with end at the
    // terminator, and it would pass as slot 0.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    // Base 0 accepts hexadecimal and octal: with a count of 8, "0x3" is slot 3, while "010" means
    // 8 and is refused below.
    const long value = std::strtol(text, &end, 0);
    if (*end != '\0' || errno == ERANGE)
        return false;
    const long clamped = std::clamp(value, long(INT32_MIN), long(INT32_MAX));
    if (clamped < 0 || clamped >= count)
        return false;
    *index = int32_t(clamped);
    return true;
}

}  // namespace

CSoundCue::t_snd_info::t_snd_info()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"sound_id", 0, CV_MEMBER_OFFSET(sound_id), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE, nullptr},
        {"chance", 0, CV_MEMBER_OFFSET(chance), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"min_timeout", 0, CV_MEMBER_OFFSET(min_timeout), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"max_timeout", 0, CV_MEMBER_OFFSET(max_timeout), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"streaming", 0, CV_MEMBER_OFFSET(streaming), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"no_overlap", 0, CV_MEMBER_OFFSET(no_overlap), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"min_volume", 0, CV_MEMBER_OFFSET(min_volume), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"max_volume", 0, CV_MEMBER_OFFSET(max_volume), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"min_pitch", 0, CV_MEMBER_OFFSET(min_pitch), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"max_pitch", 0, CV_MEMBER_OFFSET(max_pitch), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])), kSoundCueSource);
}

void CSoundCue::t_snd_info::CopyConfig(const t_snd_info& other)
{
    sound_id = other.sound_id;
    chance = other.chance;
    min_timeout = other.min_timeout;
    max_timeout = other.max_timeout;
    streaming = other.streaming;
    no_overlap = other.no_overlap;
    min_volume = other.min_volume;
    max_volume = other.max_volume;
    min_pitch = other.min_pitch;
    max_pitch = other.max_pitch;
}

CSoundCue::CSoundCue(CScene* scene) : CHelperObject(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"volume", 0, CV_MEMBER_OFFSET(volume), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"active", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CSoundCue::Accessor},
        {"m_fade_in_time", 0, CV_MEMBER_OFFSET(m_fade_in_time), 4, MT_T4, MF_READ | MF_WRITE, nullptr},
        {"m_fade_out_time", 0, CV_MEMBER_OFFSET(m_fade_out_time), 4, MT_T4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])), kSoundCueSource);
    if (CSceneSndMgr* manager = scene ? scene->GetSoundMgr() : nullptr) {
        // m_mgr is set only when the manager accepted the cue, so the destructor does not try to
        // leave a manager it never joined.
        if (manager->AddCue(this))
            m_mgr = manager;
    }
    for (auto& slot : m_slots)
        slot = std::make_unique<t_snd_info>();
    if (scene && scene->GetCore())
        CSceneObject::SetEntity("sound_cue");
}

CSoundCue::~CSoundCue()
{
    // The emitters must be released while the slots still exist, since the slots hold the only ids
    // this cue keeps for them.
    StopAll();
    if (m_mgr)
        m_mgr->RemoveCue(this);
}

// Direction 0 reads the flag and any other direction writes it. The selector is ignored because
// "active" is the only member using this accessor. A write leaves the fade state alone: setting
// the flag on an idle cue makes the next Update play at full level without a fade in.
int CSoundCue::Accessor(void* object, int32_t, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CSoundCue*>(static_cast<CBaseObject*>(object));
    if (!self)
        return 0;
    if (direction == 0)
        return value->SetBool(0, self->active);
    int32_t flag = 0;
    if (!value->GetBool(0, &flag))
        return 0;
    self->active = flag ? 1 : 0;
    return 1;
}

float CSoundCue::GameTime()
{
    CEngineCore* core = GetCore();
    return core ? core->GetGameFloat() : 0.0f;
}

int CSoundCue::Activate()
{
    // Starting from the present level keeps a reversal in mid-fade free of a jump: a cue at 0.4 on
    // its way out rises again from 0.4.
    m_start_level = m_level;
    active = 1;
    m_state = CUE_FADING_IN;
    m_activation_time = GameTime();
    Error("ACTIVATE c_time = %.3f", double(m_activation_time));
    return 1;
}

int CSoundCue::Deactivate()
{
    m_start_level = m_level;
    active = 0;
    m_state = CUE_FADING_OUT;
    m_deactivation_time = GameTime();
    Error("DEACTIVATE c_time = %.3f", double(m_deactivation_time));
    return 1;
}

void CSoundCue::SetVolume(float value) { volume = std::clamp(value, 0.0f, 1.0f); }

int CSoundCue::Suspend()
{
    m_saved_active = active;
    return Deactivate();
}

int CSoundCue::Resume() { return m_saved_active ? Activate() : 1; }

void CSoundCue::StopAll()
{
    CSoundSystem* sound = GetCoreSoundSystem(GetCore());
    for (auto& slot : m_slots) {
        // The id is forgotten even without a sound system, so no slot keeps an emitter after this
        // call. A next_time of -1 means no waiting time is set.
        if (slot->emitter != kNoSound && sound)
            sound->ReleaseSound(slot->emitter);
        slot->emitter = kNoSound;
        slot->next_time = -1.0f;
    }
}

bool CSoundCue::UpdateLevel(float now)
{
    switch (m_state) {
    case CUE_IDLE:
        if (!active)
            return false;
        m_level = 1.0f;
        return true;
    case CUE_FADING_IN:
        if (m_fade_in_time < kFadeEpsilon)
            m_level = 1.0f;
        else
            m_level = std::clamp((now - m_activation_time) / m_fade_in_time + m_start_level, 0.0f, 1.0f);
        if (m_level >= kFadeDone)
            m_state = CUE_ON;
        return true;
    case CUE_ON:
        m_level = 1.0f;
        return true;
    default:
        // A fade time under kFadeEpsilon ends the fade at once and also avoids dividing by zero.
        if (m_fade_out_time < kFadeEpsilon)
            m_level = 0.0f;
        else
            m_level = std::clamp(m_start_level - (now - m_deactivation_time) / m_fade_out_time, 0.0f, 1.0f);
        if (m_level <= kFadeEpsilon) {
            m_state = CUE_IDLE;
            // The sounds are released only once the fade out has finished; until then the slots
            // keep playing and may even start new sounds.
            StopAll();
            return false;
        }
        return true;
    }
}

int CSoundCue::Update(float now, float, int keep_failures)
{
    if (!UpdateLevel(now))
        return 1;
    CSoundSystem* sound = GetCoreSoundSystem(GetCore());
    if (!sound)
        return 1;
    // Playing sounds are counted before any slot is handled, so a no_overlap slot also yields to a
    // sound in a later slot. A sound released below still counts for the rest of this update.
    int playing = 0;
    for (auto& slot : m_slots) {
        if (slot->emitter != kNoSound && sound->IsSoundPlaying(slot->emitter))
            ++playing;
        // Clearing the mark lets a slot whose sound could not be created try again in this update;
        // with keep_failures it stays skipped.
        if (!keep_failures)
            slot->failed = false;
    }
    int started = 0;
    for (auto& pointer : m_slots) {
        t_snd_info& slot = *pointer;
        if (keep_failures && slot.failed)
            continue;
        // The id and the streaming flag are reflected and can change while a sound is loaded, so
        // they are compared with the values it was created from. Resetting next_time lets the
        // replacement start without the old wait.
        if (slot.emitter != kNoSound &&
            (!SameSound(slot.loaded_id, slot.sound_id) || slot.loaded_streaming != slot.streaming)) {
            sound->ReleaseSound(slot.emitter);
            slot.emitter = kNoSound;
            slot.next_time = -1.0f;
        }
        if (slot.emitter != kNoSound && sound->IsSoundPlaying(slot.emitter)) {
            // Three factors are multiplied: a cue volume of 0.5, a slot draw of 0.8 and a fade
            // level of 0.5 give 0.2. This runs on each update, so fades and volume edits reach
            // sounds already playing.
            sound->SetSoundVolume(slot.emitter, volume * slot.current_volume * m_level);
            continue;
        }
        if (slot.no_overlap && (playing || started))
            continue;
        if (!slot.sound_id.GetLength()) {
            if (slot.emitter != kNoSound)
                sound->ReleaseSound(slot.emitter);
            slot.emitter = kNoSound;
            continue;
        }
        started += TryStart(slot, sound, now, keep_failures);
    }
    return 1;
}

int CSoundCue::TryStart(t_snd_info& slot, CSoundSystem* sound, float now, int)
{
    if (slot.next_time != -1.0f && now < slot.next_time)
        return 0;
    // The strict comparison keeps a chance of 0 from ever winning, even on a draw of 0. A lost
    // draw leaves next_time as it was, so the next update that gets this far draws again.
    if (!(slot.chance > DrawUnit()))
        return 0;
    slot.loaded_id = slot.sound_id;
    slot.loaded_streaming = slot.streaming;
    // An emitter left from an earlier play is reused, since Update has already released it if the
    // id or streaming flag changed.
    if (slot.emitter == kNoSound) {
        const std::string path = std::string(kSoundFolder) + "\\" + slot.sound_id.GetTextOrEmpty();
        slot.emitter = sound->CreateSoundEmitter2D(path.c_str(), SND_2D | (slot.streaming ? uint32_t(SND_STREAMING) : 0u));
        if (slot.emitter == kNoSound) {
            slot.failed = true;
            return 0;
        }
    }
    const float duration = sound->GetSoundDuration(slot.emitter);
    float timeout = DrawBetween(slot.min_timeout, slot.max_timeout);
    slot.current_volume = DrawBetween(slot.min_volume, slot.max_volume);
    // A chance of exactly 1 makes the sound loop, so the random pause is dropped.
    const int loop = slot.chance == 1.0f;
    if (loop)
        timeout = 0.0f;
    // The sound starts silent, and the next Update that finds it playing sets its real volume from
    // current_volume and the fade level.
    sound->SetSoundVolume(slot.emitter, 0.0f);
    sound->SetPlaying(slot.emitter, 1, loop);
    // The pause is counted from the end of the sound: started at 10 with a duration of 3 and a
    // pause of 5, the slot is due again at 18.
    slot.next_time = now + timeout + duration;
    return 1;
}

int CSoundCue::Init(CIStream* stream)
{
    return ReadBracedRecord(this, stream);
}

int CSoundCue::WriteRecord(COStream* stream)
{
    return WriteBracedRecord(this, stream, kRecordVersion);
}

CSceneObject* CSoundCue::Clone(CScene* scene, int)
{
    auto* copy = NewSceneObject<CSoundCue>(scene ? scene : GetScene());
    if (copy && !copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

int CSoundCue::CopyFrom(CSceneObject* other)
{
    auto* cue = dynamic_cast<CSoundCue*>(other);
    if (!cue)
        return 0;
    // The old slots are about to be destroyed, and their emitter ids with them, so their sounds
    // must be released first.
    StopAll();
    for (int32_t i = 0; i < kSlotCount; ++i) {
        auto slot = std::make_unique<t_snd_info>();
        slot->CopyConfig(*cue->m_slots[size_t(i)]);
        m_slots[size_t(i)] = std::move(slot);
    }
    volume = cue->volume;
    return CHelperObject::CopyFrom(other);
}

CBaseObject* CSoundCue::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    const char* step = nullptr;
    if (path.GetSize() >= 1 && path.GetString(0, &step) && step && strcasecmp(step, "snd") == 0) {
        const char* number = nullptr;
        int32_t index = 0;
        if (path.GetSize() < 2 || !path.GetString(1, &number) || !ParseSlotIndex(number, kSlotCount, &index)) {
            *consumed = 0;
            // A "snd" step with a missing or bad index ends the lookup here and is not passed on
            // to the base class.
            return nullptr;
        }
        *consumed = 2;
        return m_slots[size_t(index)].get();
    }
    return CHelperObject::GetSubObject(path, consumed);
}

bool CSoundCue::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    if (path.GetSize() >= 1 && (path.IsString(0, "Activate") || path.IsString(0, "Deactivate"))) {
        const int answer = path.IsString(0, "Activate") ? Activate() : Deactivate();
        result.SetInt(0, answer);
        return true;
    }
    return CHelperObject::CVarCall(path, args, result);
}

int CSoundCue::Validate(CBaseObject* log)
{
    CBaseObject* out = log ? log : this;
    const char* class_name = GetRTTI()->GetName();
    const char* name = GetName() ? GetName() : "";
    CSoundSystem* sound = GetCoreSoundSystem(GetCore());
    int valid = 1;
    for (auto& slot : m_slots) {
        int32_t kind = 0;
        if (slot->sound_id.GetLength() && sound && !sound->ResolveSound(slot->sound_id.GetTextOrEmpty(), &kind)) {
            out->Error("%s: \"%s\": invalid sound ID \"%s\"", class_name, name, slot->sound_id.GetTextOrEmpty());
            valid = 0;
        }
    }
    // This separate pass reports all unresolved ids before the timeouts. Equal timeouts are valid
    // and give a fixed pause.
    for (auto& slot : m_slots) {
        if (slot->max_timeout < slot->min_timeout) {
            out->Error("%s: \"%s\": invalid timeouts", class_name, name);
            valid = 0;
        }
    }
    // The base check stands first in the condition so that it still runs and reports when a slot
    // has already failed.
    return CHelperObject::Validate(log) && valid;
}
