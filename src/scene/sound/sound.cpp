/*
 * Implements a placed sound that mirrors its settings onto at most one emitter of the sound
 * system. The wave, distances, attenuation and volume live in the "params" record of the object's
 * "CSound" extension; the cone, AI and fade values and the flag bits are members. A change either
 * goes to the emitter at once or sets m_params_changed or m_reload_needed, which the scene's sound
 * manager resolves through Update. Reload replaces the emitter and UpdateParams pushes the
 * settings to it. The handle kNoSound stands for having no emitter, and the operations accept that
 * state.
 */
#include "scene/sound/sound.h"

#include "core/dde/dde_layout.h"
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_typedef.h"
#include "core/server/engine_core.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/io/ostream.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"
#include "scene/sound/scene_snd_mgr.h"
#include "scene/subdivision/scene_queries.h"
#include "script/object/script_value.h"
#include "sound/system/sound_shader.h"

#include <cstring>
#include <string>

CRTTI CSound::ms_rtti("CSound", sizeof(CSound), &CSceneObject::ms_rtti);

bool CSound::s_editor_show_sounds = false;
bool CSound::s_editor_picking = false;

namespace {

constexpr const char* kSource = "kernel/scene/sound/sound";
constexpr const char* kExtension = "CSound";
constexpr const char* kParamsValue = "params";
constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kFullCircle = 6.2831855f;
constexpr float kLocalHalfExtent = 1.5f;
constexpr float kPickHalfExtent = 0.75f;
constexpr uint32_t kEditorPickQuery = 0x1000000;
constexpr uint32_t kNoEditorPickQuery = 0x800000;

// The constant exists for its initialiser, which adds the class's factory registration to the
// scene links during static initialisation.
[[maybe_unused]] const int g_sound_registered = AddSceneLink(RegisterSceneClassFactory<CSound>);

// The cast is unchecked, so the script functions below may be registered only on a CSoundScript,
// as the constructor does with m_script.
CSound* SoundOf(CScriptObject* object) { return static_cast<CSoundScript*>(object)->GetSound(); }

// Play (loop) → true.
int ScriptPlay(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(SoundOf(object)->Play(params->values[0].value.i));
    return 1;
}

// Mute () → true.
int ScriptMute(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    *result = CScriptValue::Bool(SoundOf(object)->Mute());
    return 1;
}

// Goes through memcpy because a slot is a byte offset into a raw record, which need not be aligned
// for a float.
float ReadFloat(const uint8_t* slot)
{
    float value = 0.0f;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

void WriteFloat(uint8_t* slot, float value) { std::memcpy(slot, &value, sizeof value); }

}  // namespace

const char* CSoundScript::GetName() const
{
    const char* name = m_sound->GetName();
    return name ? name : "unknown";
}

CSound::CSound(CScene* scene) : CSceneObject(scene)
{
    static bool attached = false;
    // For rows with an accessor the third value is the selector that ReadMember and WriteMember
    // switch on, so the numbers 0 to 11 must match their cases. For rows without one it is the
    // member's byte offset.
    static CRTTI::t_member_dscr members[] = {
        {"wave", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"min_r", 0, 1, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"max_r", 0, 2, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"attenuation", 0, 3, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"volume", 0, 4, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"cone_inner_angle", 0, 5, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"cone_outer_angle", 0, 6, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"cone_outer_gain", 0, 7, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"sound_info", 0, 8, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"init_muted", 0, 9, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"streaming", 0, 10, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"directional", 0, 11, 4, MT_XA, MF_READ | MF_WRITE, &CSound::Accessor},
        {"ai_inner_r", 0, CV_MEMBER_OFFSET(ai_inner_r), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"ai_outer_r", 0, CV_MEMBER_OFFSET(ai_outer_r), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"ai_volume_min", 0, CV_MEMBER_OFFSET(ai_volume_min), 1, MT_U1, MF_READ | MF_WRITE, nullptr},
        {"ai_volume_max", 0, CV_MEMBER_OFFSET(ai_volume_max), 1, MT_U1, MF_READ | MF_WRITE, nullptr},
        {"fade_in", 0, CV_MEMBER_OFFSET(fade_in), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fade_out", 0, CV_MEMBER_OFFSET(fade_out), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])), kSource);
    // Play declares one more SV_BOOL than Mute: the loop argument that ScriptPlay takes from
    // values[0].
    m_script.RegisterExportFunc("Play", ScriptPlay, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
    m_script.RegisterExportFunc("Mute", ScriptMute, SV_BOOL, SV_PARAMS_FIXED);
    // A sound made without a scene or manager stays unregistered, so no manager calls its Update;
    // changes that only set a flag then wait until something else calls Update or Reload.
    if (CSceneSndMgr* manager = scene ? scene->GetSoundMgr() : nullptr) {
        m_mgr = manager;
        m_mgr_entry = manager->AddSound(this);
    }
}

// The emitter goes first, while the object can still reach the sound system through its core.
// m_mgr guards the unlinking because m_mgr_entry means nothing without a manager.
CSound::~CSound()
{
    ReleaseEmitter();
    if (m_mgr)
        m_mgr->RemoveSound(m_mgr_entry);
}

void* CSound::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CSceneSoundIface>(this, crc, code))
        return iface;
    return CSceneObject::QueryInterface(crc, code);
}

int CSound::GetDDEClassNames(const char** names, int* count, int capacity)
{
    // Stops at the first failure: the base class adds its names only if this one was added.
    return AppendDDEClassName(names, count, capacity, kExtension) &&
           CSceneObject::GetDDEClassNames(names, count, capacity);
}

CSoundSystem* CSound::SoundSystem() { return GetCoreSoundSystem(GetCore()); }

// ---- the params record ----

uint8_t* CSound::ParamsField(const char* field)
{
    // Finds a field by name on each call: the record's buffer, then the extension's type, its
    // layout and the field's offset. A gap anywhere in that chain gives null. The result points
    // into the record itself, so writing through it changes the stored settings.
    uint8_t* buffer = FindValue(kExtension, kParamsValue);
    CDDE_ObjExt* extension = buffer ? FindExtension(kExtension) : nullptr;
    const CDDE_TypeDef* type = extension ? extension->FindValueType(kParamsValue) : nullptr;
    const CDDE_Layout::t_field* slot = type && type->m_layout ? type->m_layout->FindField(field) : nullptr;
    return slot ? buffer + slot->offset : nullptr;
}

int CSound::HasParams() { return FindValue(kExtension, kParamsValue) != nullptr; }

int CSound::GetParams(t_params* params)
{
    // All six fields are looked up before anything is written, so a record that lacks one gives 0
    // and leaves the caller's struct as it was.
    const uint8_t* wave = ParamsField("wave");
    const uint8_t* min_r = ParamsField("min_r");
    const uint8_t* max_r = ParamsField("max_r");
    const uint8_t* attenuation = ParamsField("attenuation");
    const uint8_t* volume = ParamsField("volume");
    const uint8_t* flags = ParamsField("flags");
    if (!wave || !min_r || !max_r || !attenuation || !volume || !flags)
        return 0;
    params->wave = DDEGetString(wave);
    params->min_r = ReadFloat(min_r);
    params->max_r = ReadFloat(max_r);
    params->attenuation = ReadFloat(attenuation);
    params->volume = ReadFloat(volume);
    std::memcpy(&params->flags, flags, sizeof params->flags);
    return 1;
}

// Changes the record only. The caller has to pass the value on to the emitter or set
// m_params_changed.
int CSound::SetParamsFloat(const char* field, float value)
{
    uint8_t* slot = ParamsField(field);
    if (!slot)
        return 0;
    WriteFloat(slot, value);
    return 1;
}

// ---- own operations ----

int CSound::ReleaseEmitter()
{
    if (m_emitter != kNoSound) {
        if (CSoundSystem* sound = SoundSystem())
            sound->ReleaseSound(m_emitter);
        // The handle is dropped even when no sound system is found, so it cannot be used again
        // later.
        m_emitter = kNoSound;
    }
    m_muted = true;
    return 1;
}

// Rebuilds the emitter from the present settings. Without a sound system, a complete record or a
// wave name, the sound ends up with no emitter and muted, and the answer is still 1.
int CSound::Reload()
{
    ReleaseEmitter();
    t_params params;
    CSoundSystem* sound = SoundSystem();
    if (sound && GetParams(&params) && *params.wave.GetTextOrEmpty()) {
        const std::string path = std::string(kSoundFolder) + "\\" + params.wave.GetTextOrEmpty();
        // Streaming is fixed when the emitter is made, which is why changing that flag asks for a
        // reload.
        m_emitter = sound->CreateSoundEmitter(path.c_str(), SND_3D | ((m_flags & SOUND_STREAMING) ? uint32_t(SND_STREAMING) : 0u));
        if (m_emitter != kNoSound) {
            // Done before Play so that the sound starts with its own position, volume and
            // distances.
            UpdateParams(sound);
            // Either flag is enough to keep the new emitter from starting; it can still be started
            // later through Play.
            if (!(params.flags & kParamsDontStart) && !(m_flags & SOUND_INIT_MUTED))
                Play(1);
        }
    }
    // Makes the next Update push the parameters once more after a direct call. When Update itself
    // called Reload, it clears the flag again on return.
    m_params_changed = true;
    return 1;
}

// Without an emitter nothing starts and m_muted keeps its value, yet the answer is 1, so a
// script's Play gets true in that case too.
int CSound::Play(int loop)
{
    if (m_emitter != kNoSound) {
        if (CSoundSystem* sound = SoundSystem())
            sound->SetPlaying(m_emitter, 1, loop);
        m_muted = false;
    }
    return 1;
}

// Stops the sound but keeps the emitter, unlike ReleaseEmitter, so a later Play needs no reload.
int CSound::Mute()
{
    if (m_emitter != kNoSound) {
        if (CSoundSystem* sound = SoundSystem())
            sound->SetPlaying(m_emitter, 0, 0);
    }
    m_muted = true;
    return 1;
}

int CSound::Rewind()
{
    CSoundSystem* sound = m_emitter != kNoSound ? SoundSystem() : nullptr;
    // Having nothing to rewind counts as success.
    return sound ? sound->RewindSound(m_emitter) : 1;
}

// Pushes the whole set of settings at once. With an incomplete record it returns before the first
// call, and the emitter keeps what it had.
void CSound::UpdateParams(CSoundSystem* sound)
{
    t_params params;
    if (m_emitter == kNoSound || !sound || !GetParams(&params))
        return;
    const Matrix44& world = GetWorldTM();
    const Vec3 position = world.GetTranslation();
    sound->SetSoundPosition(m_emitter, &position);
    sound->SetSoundDistances(m_emitter, params.min_r, params.max_r);
    sound->SetSoundVolume(m_emitter, params.volume);
    sound->SetSoundRolloff(m_emitter, params.attenuation);
    if (m_flags & SOUND_DIRECTIONAL) {
        // Columns 2 and 1 of the world matrix serve as the front and up directions, so turning the
        // object turns the cone.
        const Vec3 front = world.GetColumn(2);
        const Vec3 up = world.GetColumn(1);
        sound->SetSoundOrientation(m_emitter, &front, &up);
        // The members hold degrees and the sound system is given radians: 90 becomes about 1.571.
        sound->SetSoundCone(m_emitter, m_cone_inner * kDegreesToRadians, m_cone_outer * kDegreesToRadians,
                            m_cone_outer_gain);
    } else {
        // Sent explicitly, because the emitter may still hold a cone from when the directional
        // flag was set. With both angles a full circle and an outer gain of 1, no direction is
        // attenuated.
        const Vec3 zero(0.0f, 0.0f, 0.0f);
        sound->SetSoundOrientation(m_emitter, &zero, &zero);
        sound->SetSoundCone(m_emitter, kFullCircle, kFullCircle, 1.0f);
    }
}

void CSound::Update(CSoundSystem* sound, float, float)
{
    // A reload comes first and replaces the plain push, since Reload calls UpdateParams for the
    // new emitter. One pass therefore settles both flags.
    if (m_reload_needed) {
        Reload();
        m_reload_needed = false;
    } else if (m_params_changed) {
        UpdateParams(sound);
    } else {
        return;
    }
    m_params_changed = false;
}

// ---- members ----

int CSound::Accessor(void* object, int32_t selector, CNTuple* value, int direction)
{
    // The void pointer is taken to be a CBaseObject pointer, so callers must pass exactly that;
    // the dynamic cast then refuses other classes. Direction 0 reads and any other value writes.
    auto* self = dynamic_cast<CSound*>(static_cast<CBaseObject*>(object));
    if (!self)
        return 0;
    return direction == 0 ? self->ReadMember(selector, value) : self->WriteMember(selector, value);
}

int CSound::ReadMember(int32_t selector, CNTuple* value)
{
    // The null entry fills index 0 so that selectors 1 to 4 can index the table directly.
    static const char* const kFloatFields[] = {nullptr, "min_r", "max_r", "attenuation", "volume"};
    switch (selector) {
    case 0: {
        const uint8_t* slot = ParamsField("wave");
        return slot ? value->SetString(0, DDEGetString(slot).GetTextOrEmpty()) : 0;
    }
    case 1:
    case 2:
    case 3:
    case 4: {
        const uint8_t* slot = ParamsField(kFloatFields[selector]);
        return slot ? value->SetFloat(0, ReadFloat(slot)) : 0;
    }
    case 5:
        return value->SetFloat(0, m_cone_inner);
    case 6:
        return value->SetFloat(0, m_cone_outer);
    case 7:
        return value->SetFloat(0, m_cone_outer_gain);
    case 8:
        return value->SetString(0, m_sound_info ? m_sound_info->name.GetText() : nullptr);
    case 9:
        return value->SetBool(0, (m_flags & SOUND_INIT_MUTED) != 0);
    case 10:
        return value->SetBool(0, (m_flags & SOUND_STREAMING) != 0);
    case 11:
        return value->SetBool(0, (m_flags & SOUND_DIRECTIONAL) != 0);
    default:
        return 0;
    }
}

int CSound::WriteMember(int32_t selector, CNTuple* value)
{
    float number = 0.0f;
    int32_t flag = 0;
    // May be null. The settings are still stored then, and only the calls to the emitter are
    // skipped; a sound info, though, cannot be looked up without it.
    CSoundSystem* sound = SoundSystem();
    switch (selector) {
    case 0: {
        std::string text;
        uint8_t* slot = ParamsField("wave");
        if (!slot || !value->GetString(0, &text))
            return 0;
        DDESetString(slot, text.c_str());
        // The old wave's emitter stays in place until the next Update that runs, so several writes
        // before it cost a single reload.
        m_reload_needed = true;
        return 1;
    }
    case 1:
    case 2: {
        if (!value->GetFloat(0, &number) || !SetParamsFloat(selector == 1 ? "min_r" : "max_r", number))
            return 0;
        // Both distances are set by one call, so the one not written is read back from the record:
        // writing max_r = 50 beside a min_r of 10 sends 10 and 50.
        t_params params;
        if (m_emitter != kNoSound && sound && GetParams(&params))
            sound->SetSoundDistances(m_emitter, params.min_r, params.max_r);
        return 1;
    }
    case 3:
    case 4:
        if (!value->GetFloat(0, &number) || !SetParamsFloat(selector == 3 ? "attenuation" : "volume", number))
            return 0;
        // Sent straight to the emitter, so m_params_changed is not needed here.
        if (m_emitter != kNoSound && sound) {
            if (selector == 3)
                sound->SetSoundRolloff(m_emitter, number);
            else
                sound->SetSoundVolume(m_emitter, number);
        }
        return 1;
    case 5:
    case 6:
    case 7:
        if (!value->GetFloat(0, &number))
            return 0;
        (selector == 5 ? m_cone_inner : selector == 6 ? m_cone_outer : m_cone_outer_gain) = number;
        // Waits for the next push, which uses the cone values only while SOUND_DIRECTIONAL is set.
        m_params_changed = true;
        return 1;
    case 8: {
        std::string name;
        if (!value->GetString(0, &name))
            return 0;
        // Cleared before the lookup, so an empty or unknown name leaves the sound without an info.
        // An unknown name is reported, but the write still answers 1.
        m_sound_info = nullptr;
        if (!name.empty()) {
            m_sound_info = sound ? sound->GetSoundShader(name.c_str()) : nullptr;
            if (!m_sound_info) {
                if (CEngineCore* core = GetCore())
                    core->Error("undefined v-snd info \"%s\"", name.c_str());
                else
                    Error("undefined v-snd info \"%s\"", name.c_str());
            }
        }
        return 1;
    }
    case 9:
        if (!value->GetBool(0, &flag))
            return 0;
        // Takes effect immediately as well as on later loads: setting it stops the sound, clearing
        // it starts the sound looped. Play(1) does not look at kParamsDontStart, which only Reload
        // checks.
        if (flag) {
            m_flags |= SOUND_INIT_MUTED;
            Mute();
        } else {
            m_flags &= ~uint32_t(SOUND_INIT_MUTED);
            Play(1);
        }
        return 1;
    case 10:
    case 11: {
        if (!value->GetBool(0, &flag))
            return 0;
        const uint32_t bit = selector == 10 ? SOUND_STREAMING : SOUND_DIRECTIONAL;
        m_flags = flag ? m_flags | bit : m_flags & ~bit;
        (selector == 10 ? m_reload_needed : m_params_changed) = true;
        return 1;
    }
    default:
        return 0;
    }
}

// ---- scene-object operations ----

int CSound::Init(CIStream* stream)
{
    return ReadBracedRecord(this, stream);
}

int CSound::WriteRecord(COStream* stream)
{
    return WriteBracedRecord(this, stream, kRecordVersion);
}

CSceneObject* CSound::Clone(CScene* scene, int)
{
    // A null scene means the copy goes into this sound's own scene. The constructor registers it
    // with that scene's manager, and deleting it after a failed copy unregisters it again.
    auto* copy = NewSceneObject<CSound>(scene ? scene : GetScene());
    if (!copy)
        return nullptr;
    if (!copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    // CopyFrom takes over settings but no emitter, so the copy makes its own here.
    copy->Reload();
    if (copy->m_flags & SOUND_INIT_MUTED)
        copy->Mute();
    return copy;
}

int CSound::CopyFrom(CSceneObject* other)
{
    auto* sound = dynamic_cast<CSound*>(other);
    // Another class is refused before any member has changed.
    if (!sound)
        return 0;
    m_flags = sound->m_flags;
    ai_inner_r = sound->ai_inner_r;
    ai_outer_r = sound->ai_outer_r;
    ai_volume_min = sound->ai_volume_min;
    ai_volume_max = sound->ai_volume_max;
    m_cone_inner = sound->m_cone_inner;
    m_cone_outer = sound->m_cone_outer;
    m_cone_outer_gain = sound->m_cone_outer_gain;
    fade_in = sound->fade_in;
    fade_out = sound->fade_out;
    m_script.CopyScriptFrom(&sound->m_script);
    // The base class copies its share last, and its answer decides the result; on 0 the members
    // above have already been overwritten.
    return CSceneObject::CopyFrom(other);
}

int CSound::OnLoaded()
{
    // Makes the emitter only now, when the wave name and flags it depends on have been read.
    Reload();
    if (m_flags & SOUND_INIT_MUTED)
        Mute();
    return CSceneObject::OnLoaded();
}

int CSound::OnEntityBound()
{
    if (!HasParams())
        GetNodeData(kExtension, kParamsValue);
    return CSceneObject::OnEntityBound();
}

int CSound::PreTMChange(const Matrix44& new_local, const Matrix44* old_local)
{
    // Only sets the flag: the position is taken from the world matrix when UpdateParams runs, so
    // several moves between two updates cost one push.
    m_params_changed = true;
    return CSceneObject::PreTMChange(new_local, old_local);
}

int CSound::OnParentMoved()
{
    // The world position follows the parent, so the emitter must be told even though the local
    // matrix is unchanged.
    m_params_changed = true;
    return CSceneObject::OnParentMoved();
}

// The box is a cube 3 units wide about the origin, twice the width of the one RayPick tests. It is
// filled in although the answer is 0.
int CSound::GetLocalBounds(Vec3* min, Vec3* max)
{
    *min = Vec3(-kLocalHalfExtent, -kLocalHalfExtent, -kLocalHalfExtent);
    *max = Vec3(kLocalHalfExtent, kLocalHalfExtent, kLocalHalfExtent);
    return 0;
}

int CSound::RayPick(t_trace_query& query)
{
    // Sounds can be picked only by a query that has the first bit and not the second, and only
    // while both editor switches are on.
    if (!(query.flags & kEditorPickQuery) || (query.flags & kNoEditorPickQuery) || !s_editor_show_sounds ||
        !s_editor_picking)
        return 0;
    const Vec3 centre = GetWorldTM().GetTranslation();
    // The cube is aligned to the world axes and ignores the object's rotation and scale. Its half
    // extent equals that of the box the manager's DebugDraw draws, so the two must be changed
    // together.
    const Vec3 half(kPickHalfExtent, kPickHalfExtent, kPickHalfExtent);
    Vec3 entry;
    if (!SegmentIntersectsAABB(Vec3Sub(centre, half), Vec3Add(centre, half), *query.start, *query.end, &entry))
        return 0;
    // Writes the first entry of the hit array without checking it, so the query must supply at
    // least one.
    t_trace_hit& hit = query.hits[0];
    // Reset first so that no field of an earlier hit remains beside the three values set here.
    hit.mesh_hit = CMesh::t_trace_hit();
    hit.mesh_hit.point = entry;
    // Always straight up, whichever side of the cube the segment entered.
    hit.mesh_hit.normal = Vec3(0.0f, 1.0f, 0.0f);
    hit.object = this;
    return 1;
}

bool CSound::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    // Rewind's answer goes into the result tuple; the return value tells whether it could be
    // stored there. Other paths go to the base class.
    if (path.GetSize() >= 1 && path.IsString(0, "Rewind"))
        return result.SetInt(0, Rewind()) != 0;
    return CSceneObject::CVarCall(path, args, result);
}

uint32_t CSound::GetShaderFlags() { return m_sound_info ? m_sound_info->flags : 0; }

Vec3 CSound::GetWorldPosition() { return GetWorldTM().GetTranslation(); }
