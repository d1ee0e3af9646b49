// The shared part of every sound back-end: construction with the shader table
// and the music system, PlaySoundShader, the base tick, precaching of shader
// waves and the classification of sound names.
#include "sound/system/sound_system.h"

#include "core/effects/effect_events.h"
#include "foundation/common/path_text.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/object/sound_emitter.h"
#include "foundation/os/timer.h"
#include "foundation/random/mt_random.h"
#include "foundation/values/string_table.h"
#include "sound/sound_imports.h"
#include "sound/system/create_of_class.h"
#include "sound/system/music_system.h"
#include "sound/system/sound_paths.h"
#include "sound/system/sound_shader.h"

#include <algorithm>
#include <cmath>

// The registration names CBaseObject as the parent, not the script object.
CRTTI CSoundSystem::ms_rtti("CSoundSystem", sizeof(CSoundSystem), &CBaseObject::ms_rtti);

namespace {

// With the load factor of one set in the constructor, about this many shaders fit before the table
// has to grow.
constexpr uint32_t kShaderBuckets = 100;
constexpr const char* kMusicFactory = "music_system";

// floor(RandRange(0, n - 1) + 0.5): each wave of a shader with n > 0 waves.
int32_t ChooseWave(int32_t count)
{
    // Rounding to the nearest index gives the first and last wave half the share of an inner one.
    // With 3 waves and an even draw from 0 to 2, index 0 takes 0 to 0.5, index 1 takes 0.5 to 1.5
    // and index 2 takes the rest.
    const auto index = int32_t(std::floor(RandRange(0.0f, float(count - 1)) + 0.5f));
    // Needs a count of at least 1, because std::clamp requires its lower bound not to exceed the
    // upper; PlaySoundShader turns away shaders without waves first.
    return std::clamp(index, 0, count - 1);
}

} // namespace

CSoundSystem::CSoundSystem(CEngineCore* core) : CScriptObject(1), m_core(core)
{
    m_shaders.max_load_factor(1.0f);
    m_shaders.rehash(kShaderBuckets);
    // The flag and the member table are static, so they outlive this constructor and are shared by
    // later instances.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"enable_test", 0, CV_MEMBER_OFFSET(enable_test), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "kernel/sound/sound_system");
    // Runs while only the base part exists: a virtual call made from here or from the music set-up
    // below reaches this class's version, not the back-end's.
    LoadSoundShaders();
    enable_test = 0;
    m_music = CreateOfClass<CMusicSystem>(core, kMusicFactory);
    if (m_music)
        m_music->SetSoundSystem(this);
    m_user_data = 0;
}

CSoundSystem::~CSoundSystem()
{
    // Dropped by hand so the music system goes while the shaders still exist; the members' own
    // reverse order would destroy the table first.
    m_music.reset();
    m_shaders.clear();
}

void* CSoundSystem::QueryInterface(uint32_t crc, uint32_t code)
{
    // The class has two bases, so the interface part may lie at another address than this; the
    // template argument says which base is answered for.
    return AnswerCoreIface<CSoundSystemIface>(this, crc, code);
}

int CSoundSystem::Tick(float time, float step)
{
    if (IsNullSystem())
        return 1;
    if (m_music)
        m_music->Update(time, step);
    // Effect events are served even when there is no music system; a null core merely skips them.
    if (CEffectEvents* effects = m_core ? m_core->GetEffectEvents() : nullptr) {
        effects->PurgeImpactTimes();
        effects->MoveFollowingSounds();
    }
    return 1;
}

CSoundEmitter* CSoundSystem::PlaySoundShader(const char* name, CObjSndSpatialReqHandler* source, CBaseObject* context,
                                             float gain_scale, float gain_offset, int32_t,
                                             CSndListenerQuery* listener)
{
    // An unknown name and a shader without waves both end here, which keeps ChooseWave within its
    // precondition.
    const t_sound_shader* shader = GetSoundShader(name);
    if (!shader || shader->waves.empty())
        return nullptr;
    CSoundEmitter* emitter = nullptr;
    if (shader->Is3D()) {
        // The source is the sole origin of a 3-D position, so it is required here; the 2-D branch
        // uses neither source, context nor listener.
        if (!source)
            return nullptr;
        Vec3 position;
        source->GetPosition(context, shader->channel, &position);
        Vec3 heard;
        if (listener && listener->GetListenerPos(&heard)) {
            const Vec3 d = Vec3Sub(position, heard);
            // Squares are compared to avoid a root. With max_dist 20 and an offset of (12, 16, 0),
            // 400 is not greater than 400, so a sound exactly at the limit still plays.
            if (Vec3Dot(d, d) > shader->max_dist * shader->max_dist)
                return nullptr;
        }
        const char* wave = shader->GetWave(ChooseWave(shader->GetWaveCount()));
        // Comes after the distance test, so a sound culled for the listener is not handed to the
        // AI either. It comes before the back-end call, so the handoff happens even if that call
        // then returns null.
        if (shader->ai_max_dist > 0.0f) {
            if (ISoundAIHandoff* handoff = GetSoundAIHandoff())
                handoff->OnSoundShaderPlayed(position, *shader, source->GetSoundObject(context));
        }
        // The offset is added last and is not scaled: random gain 0.9, shader gain 0.5, scale 2
        // and offset 0.1 give 1.0. Nothing is clamped here, so the back-end may receive values
        // outside 0 to 1.
        const float volume = shader->GetRandomGain() * shader->gain * gain_scale + gain_offset;
        emitter = PlayOneShot3D(wave, shader->flags, &position, shader->min_dist, shader->max_dist, shader->rolloff,
                                volume, nullptr, nullptr, 1, 0);
    } else {
        const char* wave = shader->GetWave(ChooseWave(shader->GetWaveCount()));
        const float volume = shader->GetRandomGain() * shader->gain * gain_scale + gain_offset;
        emitter = PlayOneShot2D(wave, shader->flags, volume, nullptr, 0);
    }
    // The one-shot calls take no pitch, so it is set on the emitter once the sound has been
    // created, and only if the back-end did not refuse.
    if (emitter)
        emitter->SetPitch(shader->GetRandomPitch());
    return emitter;
}

void CSoundSystem::ShutdownMusic()
{
    // Only stops the music; the object stays owned here until the destructor and keeps being
    // updated by Tick.
    if (m_music)
        m_music->Stop();
}

void CSoundSystem::PrecacheShaderWaves()
{
    const double start = GetTimeSec();
    int requested = 0;
    for (const auto& [name, shader] : m_shaders) {
        if (!(shader->flags & SND_PRECACHE))
            continue;
        for (const CSharedStr& wave : shader->waves) {
            PrecacheSound(wave.GetTextOrEmpty());
            // Counts requests, not distinct files or successes: a wave shared by two flagged
            // shaders counts twice, and the answer of PrecacheSound is ignored.
            ++requested;
        }
    }
    // The size is that of the whole cache, not just of this run, and the division rounds down, so
    // 2047 bytes show as 1 kB.
    if (requested > 0)
        Log("%d sounds taking %d kB precached in %.3f second(s)", requested, int(GetCacheMemSize() / 1024),
            GetTimeSec() - start);
}

int CSoundSystem::ResolveSound(const char* name, int32_t* kind)
{
    if (!name)
        return 0;
    CStringTable* strings = m_core ? m_core->GetStringTable() : nullptr;
    // The order of the tests decides a clash: a string-table key wins over a shader of the same
    // name, and a shader wins over a file. When the answer is 0, kind is left unwritten.
    if (strings && strings->Lookup(name, 0)) {
        *kind = 0;
        return 1;
    }
    if (GetSoundShader(name)) {
        *kind = 2;
        return 1;
    }
    // The name is used as given, so it must carry its own extension and any subfolder.
    const std::string path = std::string(kSoundFolder) + "\\" + name;
    CMultiFileSystem* files = m_core ? m_core->GetFileSystem() : nullptr;
    if (path.size() > size_t(kSoundPathMax) || !files || !files->FileExists(path.c_str()))
        return 0;
    *kind = 1;
    return 1;
}

std::string CSoundSystem::GetVoiceWavePath(const char* name)
{
    // The extension is upper-cased too: "guard\hello" ends in "CHARACTERS\GUARD\HELLO.WAV".
    // Whether the file exists is not checked.
    std::string path = UpperCase(std::string(kSoundFolder) + "\\CHARACTERS\\" + (name ? name : "") + ".wav");
    return path.size() > size_t(kSoundPathMax) ? std::string() : path;
}

CSoundSystem::t_sound_shader* CSoundSystem::GetSoundShader(const char* name)
{
    auto found = name ? m_shaders.find(name) : m_shaders.end();
    // The table keeps ownership; the pointer dies when AddShader replaces a shader of that name.
    return found == m_shaders.end() ? nullptr : found->second.get();
}

namespace {

// The sound file a path names, for comparing: under DATA\SOUNDS, upper case, backslashes.
std::string SoundFileKey(const char* path) { return NormalizePath(SoundFilePath(path)); }

// Whether the two keys name the same file, one maybe behind a folder (the root) the other leaves out.
bool SameSoundFile(const std::string& a, const std::string& b)
{
    const std::string& longer = a.size() >= b.size() ? a : b;
    const std::string& shorter = a.size() >= b.size() ? b : a;
    // Every string ends with the empty one, so an empty key must be refused or it would match any
    // file.
    if (shorter.empty() || !longer.ends_with(shorter))
        return false;
    // The character before the shared tail must be a separator: "ROOT\DATA\SOUNDS\A.WAV" matches
    // "DATA\SOUNDS\A.WAV", but "XDATA\SOUNDS\A.WAV" does not.
    return longer.size() == shorter.size() || longer[longer.size() - shorter.size() - 1] == '\\';
}

}  // namespace

const CSoundSystem::t_sound_shader* CSoundSystem::FindShaderOfWave(const char* path)
{
    // The path's key is built once, but each wave's key is rebuilt during the scan, so the cost
    // grows with the total number of waves. If several shaders share the file, the table's order
    // decides which is returned.
    const std::string key = SoundFileKey(path);
    for (const auto& entry : m_shaders)
        for (const CSharedStr& wave : entry.second->waves)
            if (SameSoundFile(key, SoundFileKey(wave.GetTextOrEmpty())))
                return entry.second.get();
    return nullptr;
}

void CSoundSystem::AddShader(std::unique_ptr<t_sound_shader> shader)
{
    // Copied out first, because the shader that holds the name is moved away below.
    const std::string name = shader->name.GetTextOrEmpty();
    // emplace keeps an existing entry, so without this erase a later shader would be dropped
    // instead of replacing the earlier one.
    m_shaders.erase(name);
    m_shaders.emplace(name, std::move(shader));
}
