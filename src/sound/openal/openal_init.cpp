// COpenALSoundSystem's set-up: the factory, the configuration script, the
// library and device, the context, the channels; Done; the clock, the
// listener, the global volumes and the back-end's own commands.
#include "sound/openal/openal_sound_system.h"

#include "core/attribute/attr_set.h"
#include "core/server/engine_core.h"
#include "core/server/core_factory.h"
#include "foundation/kernel/assert.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/os/timer.h"
#include "foundation/rtti/link_lists.h"
#include "platform/eax/eax.h"
#include "sound/openal/openal_emitter.h"

#include <AL/alext.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

// Brings the OpenAL back-end up and down and handles what applies to it as a whole: time,
// listener, volumes and script commands. Start-up registers a factory; Init on the made object
// then runs the configuration script, loads the library, opens the device and context and
// allocates the channels, each step relying on the one before. Done undoes this in reverse and
// also serves failing set-ups. In operation Tick measures the real time step, and Update spends it
// on the playing sounds. The shared state is m_al: while it is null, the volume and listener
// setters only store their values.
CRTTI COpenALSoundSystem::ms_rtti("COpenALSoundSystem", sizeof(COpenALSoundSystem), &CSoundSystem::ms_rtti);

namespace {

constexpr const char* kSource = "sndsys_open_al";

int RegisterOpenALSoundSystem(CEngineCore* core)
{
    // The lambda keeps the core pointer for later, so the core must outlive the registered
    // factory.
    return RegisterCoreFactory(core, "soundsys_openal", [core] { return new COpenALSoundSystem(core); });
}

// Exists for its initialiser, which passes the registration function to AddCoreLink during static
// initialisation; nothing reads the value, hence maybe_unused.
[[maybe_unused]] const int g_openal_init_registered = AddCoreLink(RegisterOpenALSoundSystem);

// Whether the default device is driven by Creative's native driver: no such driver exists
// here, so nothing is opened and the answer is no.
int DetectCreativeHardware() { return 0; }

// A file name without any folder part.
bool IsPlainFileName(const char* name)
{
    // Both kinds of slash are refused, as are "." and "..", so that joining the name to the root
    // folder in ChooseLibrary cannot lead out of it. "libopenal.so.1" passes;
    // "lib/libopenal.so.1", an empty name and null do not.
    return name && *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

} // namespace

// Prepares the object without touching OpenAL: the library is loaded in Init, which leaves time to
// call UseLoopback or SetTimeSource first.
COpenALSoundSystem::COpenALSoundSystem(CEngineCore* core) : CSoundSystem(core), m_now(GetTimeSec)
{
    static bool attached = false;
    // The table and its flag are static, so all instances share them, and the offsets are relative
    // to the object.
    static CRTTI::t_member_dscr members[] = {
        {"disable", 0, CV_MEMBER_OFFSET(disable), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"global_pitch", 0, CV_MEMBER_OFFSET(global_pitch), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"global_occlusion", 0, CV_MEMBER_OFFSET(global_occlusion), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"global_obstruction", 0, CV_MEMBER_OFFSET(global_obstruction), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    // The 4 is the number of rows in members and has to change with them.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 4, "kernel/sound/open_al/sndsys_open_al");
    BindConfiguration();
    // The inverse of the axis matrix that swaps y and z (its own inverse).
    m_inverse_axes.SetIdentity();
    // Indices 5 and 10 are the diagonal of rows 1 and 2, and 6 and 9 the cells that exchange them:
    // (1, 2, 3) becomes (1, 3, 2), and a second pass gives (1, 2, 3) again.
    m_inverse_axes.m[5] = m_inverse_axes.m[10] = 0.0f;
    m_inverse_axes.m[6] = m_inverse_axes.m[9] = 1.0f;
}

// A virtual call in a destructor runs this class's version, so the device is released while the
// members are still alive. After an earlier Done, m_al is null and the device part is skipped.
COpenALSoundSystem::~COpenALSoundSystem() { Done(); }

// Ties each configuration member to a script variable name and a value. Nothing is read here: Init
// reads the variables after the script's OnCreate has run, so the script has the last word.
void COpenALSoundSystem::BindConfiguration()
{
    m_cfg_openal_dll.BindString("openal_dll", this, "libopenal.so.1");
    m_cfg_preferred_device.BindString("preferred_device_ID", this, "");
    m_cfg_min_sources.BindInt("min_sources", this, 4);
    m_cfg_max_sources.BindInt("max_sources", this, kMaxSources);
    m_cfg_verbose.BindInt("verbose", this, 0);
    m_cfg_cache_size.BindInt("cache_size", this, 16);
    m_cfg_enable_eax.BindInt("enable_eax", this, 1);
    m_cfg_enable_occlusions.BindInt("enable_occlusions", this, 0);
    m_cfg_eax_occlusion_scale.BindFloat("eax_occlusion_scale", this, 1.0f);
    m_cfg_eax_occlusion_bias.BindFloat("eax_occlusion_bias", this, 0.0f);
    m_cfg_sw_occlusion_scale.BindFloat("sw_occlusion_scale", this, 1.0f);
    m_cfg_sw_occlusion_bias.BindFloat("sw_occlusion_bias", this, 0.0f);
    m_cfg_music_pitch_scale.BindFloat("music_pitch_scale", this, 0.8f);
    m_cfg_enable_static_precaching.BindInt("enable_static_precaching", this, 0);
    m_cfg_enable_hw_mixing.BindInt("enable_hw_mixing", this, 1);
    m_cfg_enable_hw_mixing_all_devices.BindInt("enable_hw_mixing_all_devices", this, 0);
}

// Returns 1 when sounds can play and 0 otherwise. A failure after the library has loaded goes
// through Done, so "OnDestroy" runs then too; a library that does not load only drops the table.
int COpenALSoundSystem::Init()
{
    Log("OpenAL sound system init");
    const int creative = DetectCreativeHardware();
    if (creative)
        Log("Creative Labs HW detected");
    // A script that fails to load is reported but does not end Init, which goes on with the values
    // the variables hold.
    if (!SetScript(kConfigScript))
        Error("Error loading \"%s\"", kConfigScript);
    ExecuteScriptFunc2("OnCreate", this, 0);
    m_verbose_on = m_cfg_verbose.AsInt() > 0;
    // A negative cache size counts as 0.
    m_cache_limit_mb = std::max(0, m_cfg_cache_size.AsInt());
    m_music_pitch_scale = m_cfg_music_pitch_scale.AsFloat();

    bool default_device = false;
    const CAttributeSet* settings = GetCore() ? GetCore()->GetAttributes() : nullptr;
    // Needs the script variable, the core's setting and a qualifying device together. As
    // DetectCreativeHardware answers 0, the last condition rests on enable_hw_mixing_all_devices.
    // The outcome only makes OpenDevice pass over the preferred device.
    if (m_cfg_enable_hw_mixing.AsInt() > 0 && settings && settings->GetBool("Soundsystem\\hw mixing") &&
        (creative || m_cfg_enable_hw_mixing_all_devices.AsInt() > 0)) {
        Log("Using HW sound mixing");
        default_device = true;
    }
    const std::string library = ChooseLibrary();
    m_al = std::make_unique<COpenALTable>();
    // An empty name means ChooseLibrary refused the configured one; Load is then not called, and
    // the message shows the configured text instead.
    if (library.empty() || !m_al->Load(library.c_str())) {
        const char* name = m_cfg_openal_dll.AsString();
        Error("%s: unable to load %s", kWho, library.empty() ? (name ? name : "") : library.c_str());
        // Dropping the table makes a later Done skip ReleaseDevice, which calls through it.
        m_al.reset();
        return 0;
    }
    // Done copes with a half-made state here, since ReleaseDevice checks the context and the
    // device for null separately.
    if (!OpenDevice(default_device) || !CreateContext()) {
        Done();
        return 0;
    }
    LogDevice();
    // Has to come before AllocateChannels, which attaches the new sources to m_efx if detection
    // has set it.
    DetectEAX();
    if (m_al->alIsExtensionPresent("AL_EXT_vorbis"))
        Log("%s: %s extension supported", kWho, "AL_EXT_vorbis");
    // No Done here: AllocateChannels has already called it on its failing paths.
    if (!AllocateChannels())
        return 0;
    // Null places the listener at the origin with the identity orientation.
    SetListener(nullptr);
    // Clamping stops the gain from rising inside a source's reference distance. With reference 10
    // and rolloff 1, distance 20 gives 10 / (10 + 10) = 0.5, and distance 5 still gives 1.
    m_al->alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    m_occlusions_enabled = m_cfg_enable_occlusions.AsInt() > 0;
    m_eax_occlusion_scale = m_cfg_eax_occlusion_scale.AsFloat();
    m_eax_occlusion_bias = m_cfg_eax_occlusion_bias.AsFloat();
    m_sw_occlusion_scale = m_cfg_sw_occlusion_scale.AsFloat();
    m_sw_occlusion_bias = m_cfg_sw_occlusion_bias.AsFloat();
    // Precaching stays last, when the context is current and the cache limit is set.
    if (m_cfg_enable_static_precaching.AsInt() > 0)
        PrecacheShaderWaves();
    return 1;
}

// With root "/game" and the bound name, tries "/game/libopenal.so.1" and otherwise returns the
// bare "libopenal.so.1" for the loader to search.
std::string COpenALSoundSystem::ChooseLibrary()
{
    const char* name = m_cfg_openal_dll.AsString();
    // The empty string is the failure signal that Init tests for.
    if (!IsPlainFileName(name))
        return std::string();
    // The root folder's copy first, else the system's search by name.
    const char* root = GetCore() ? GetCore()->GetRootDir() : "";
    if (root && *root) {
        // With an error code, is_regular_file answers false instead of throwing when the path
        // cannot be examined, and the search by name takes over.
        std::error_code error;
        const std::filesystem::path local = std::filesystem::path(root) / name;
        if (std::filesystem::is_regular_file(local, error))
            return local.string();
    }
    return name;
}

// Expects m_device to be null on entry, because the fallback to the default device tests it. A
// preferred device that does not open is no failure in itself; only the default device failing as
// well gives 0.
int COpenALSoundSystem::OpenDevice(bool default_device)
{
    if (m_loopback_frequency > 0) {
        // The device argument is null because these functions are needed before any device exists.
        auto open_loopback = m_al->GetDeviceProc<LPALCLOOPBACKOPENDEVICESOFT>(nullptr, "alcLoopbackOpenDeviceSOFT");
        m_render_samples = m_al->GetDeviceProc<LPALCRENDERSAMPLESSOFT>(nullptr, "alcRenderSamplesSOFT");
        // Both extension functions are required: a loopback device that could not be mixed would
        // be of no use, so a missing one counts as a failed open.
        m_device = open_loopback && m_render_samples ? open_loopback(nullptr) : nullptr;
    } else {
        const char* wanted = default_device ? nullptr : m_cfg_preferred_device.AsString();
        // The assignment inside the condition is intended: m_device stays null when the open
        // fails, which leads to the default device below.
        if (wanted && *wanted && (m_device = m_al->alcOpenDevice(wanted)))
            Log("%s: opened device \"%s\"", kWho, wanted);
        if (!m_device) {
            Log("%s: using default device", kWho);
            m_device = m_al->alcOpenDevice(nullptr);
        }
    }
    if (!m_device) {
        Error("%s: error opening device", kWho);
        return 0;
    }
    return 1;
}

// Creates the context and makes it current, which the al calls that follow in Init depend on. If
// activation fails, m_context stays set so that Done destroys it.
int COpenALSoundSystem::CreateContext()
{
    // Pairs of attribute and value, ended by 0. Stereo and float must match the two floats per
    // frame that RenderLoopback's callers provide.
    const ALCint loopback[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, m_loopback_frequency, ALC_HRTF_SOFT, ALC_FALSE, 0};
    m_context = m_al->alcCreateContext(m_device, m_loopback_frequency > 0 ? loopback : nullptr);
    if (!m_context) {
        Error("%s: error creating ctx", kWho);
        return 0;
    }
    // Reading the error clears it, so the check below reports only what alcMakeContextCurrent did.
    m_al->alcGetError(m_device);
    m_al->alcMakeContextCurrent(m_context);
    if (m_al->alcGetError(m_device) != ALC_NO_ERROR) {
        Error("%s: error activating ctx", kWho);
        return 0;
    }
    return 1;
}

// Needs a current context, since alGetString answers from it.
void COpenALSoundSystem::LogDevice()
{
    ALCint major = 0;
    ALCint minor = 0;
    m_al->alcGetIntegerv(m_device, ALC_MAJOR_VERSION, 1, &major);
    m_al->alcGetIntegerv(m_device, ALC_MINOR_VERSION, 1, &minor);
    // Replaces a null string, which must not reach a %s.
    const auto text = [](const char* value, const char* fallback) { return value ? value : fallback; };
    Log("%s: opened %s, spec version %d.%d", kWho, text(m_al->alcGetString(m_device, ALC_DEVICE_SPECIFIER), "?"),
        major, minor);
    Log("%s: renderer: %s (%s)", kWho, text(m_al->alGetString(AL_RENDERER), "?"),
        text(m_al->alGetString(AL_VERSION), ""));
    Log("%s: vendor  : %s", kWho, text(m_al->alGetString(AL_VENDOR), "?"));
    Log("%s: ext     : %s", kWho, text(m_al->alGetString(AL_EXTENSIONS), ""));
}

// Makes as many sources as the device grants up to the limit, then builds the channels, their free
// list and a stream state for each. Returns 0, with Done already called, when there are none or
// fewer than min_sources.
int COpenALSoundSystem::AllocateChannels()
{
    // A max_sources of 200 gives 128; zero or a negative value makes no sources and ends in the
    // error below.
    const int32_t wanted = std::min(m_cfg_max_sources.AsInt(), kMaxSources);
    std::vector<ALuint> sources;
    // Clears an older error that would otherwise end the loop on its first source.
    m_al->alGetError();
    for (int32_t i = 0; i < wanted; ++i) {
        ALuint source = 0;
        // Sources are made one at a time so that the device's limit just ends the loop: if the
        // 65th fails, the first 64 are kept.
        m_al->alGenSources(1, &source);
        if (m_al->alGetError() != AL_NO_ERROR)
            break;
        sources.push_back(source);
    }
    // The channels own the sources from here on, so that Done deletes them.
    m_channels.resize(sources.size());
    // Chains the channels into the free list by index: with three sources next_free is 1, 2 and
    // -1, and the head is 0.
    for (size_t i = 0; i < sources.size(); ++i)
        m_channels[i] = t_channel{int32_t(i), sources[i], kNoSound, i + 1 < sources.size() ? int32_t(i + 1) : -1};
    m_free_head = m_channels.empty() ? -1 : 0;
    m_free_count = int32_t(m_channels.size());
    if (sources.empty()) {
        Error("%s: cannot alloc sources", kWho);
        Done();
        return 0;
    }
    const int32_t minimum = m_cfg_min_sources.AsInt();
    if (int32_t(sources.size()) < minimum) {
        Error("%s: device does not have enough sources %d\\%d", kWho, int32_t(sources.size()), minimum);
        Done();
        return 0;
    }
    // A stream state shares its channel's index, so both vectors must keep the same length.
    m_streams.resize(m_channels.size());
    for (t_stream_state& stream : m_streams) {
        // The buffers are made up front for each channel, whether or not it ever plays a stream.
        // An error here is an assertion and does not fail Init.
        m_al->alGenBuffers(kStreamBuffers, stream.buffers);
        if (m_al->alGetError() != AL_NO_ERROR)
            AssertFailed(kSource, __LINE__);
    }
    if (m_efx)
        for (const t_channel& channel : m_channels)
            m_efx->AttachSource(channel.source);
    Log("%s: %d sources allocated, %d 3D channels", kWho, int32_t(m_channels.size()), int32_t(m_channels.size()));
    return 1;
}

// Can be called repeatedly: ReleaseDevice ends by clearing m_al, so a second call goes straight to
// the base. The base part comes last because "OnDestroy" still needs the script object.
void COpenALSoundSystem::Done()
{
    if (m_al)
        ReleaseDevice();
    CSoundSystem::Done();
}

// Takes things down in the order of their dependence: sounds, waves, stream buffers, sources,
// context, device, library. Requires m_al.
void COpenALSoundSystem::ReleaseDevice()
{
    ExecuteScriptFunc2("OnDestroy", this, 0);
    ReleaseOneShots();
    // Scene sounds still held by their owners go too: their ids find nothing afterwards.
    while (m_scene_sounds.first)
        ReleaseSound(m_scene_sounds.first->id);
    // Comes after the sounds are released, since their records refer to the waves.
    EmptyCache();
    for (t_stream_state& stream : m_streams) {
        for (int i = 0; i < kStreamBuffers; ++i) {
            // The slots should be empty once the sounds are gone; a block left here means a stream
            // was not ended.
            if (stream.chunks[i])
                AssertFailed(kSource, __LINE__);
        }
        // OpenAL refuses to delete a buffer that a source still uses, so the streams must have
        // left their sources by now.
        m_al->alDeleteBuffers(kStreamBuffers, stream.buffers);
    }
    m_streams.clear();
    for (const t_channel& channel : m_channels)
        m_al->alDeleteSources(1, &channel.source);
    m_channels.clear();
    m_channel_index.clear();
    m_free_head = -1;
    m_free_count = 0;
    // m_efx points into the object m_eax owns, so it is cleared first. Both go while the context
    // still exists.
    m_efx = nullptr;
    m_eax.reset();
    m_eax_enabled = 0;
    m_eax_version = -1;
    if (m_context) {
        // A context must not be current when it is destroyed.
        m_al->alcMakeContextCurrent(nullptr);
        m_al->alcDestroyContext(m_context);
        m_context = nullptr;
    }
    // The device is closed only after its context is gone.
    if (m_device)
        m_al->alcCloseDevice(m_device);
    m_device = nullptr;
    m_render_samples = nullptr;
    // Last, because each OpenAL call above goes through this table.
    m_al.reset();
}

// The buffer must hold two floats per frame: 512 frames need 1024 floats. Done clears both
// pointers, so a call after it returns 0.
int COpenALSoundSystem::RenderLoopback(float* samples, int32_t frames)
{
    if (!m_render_samples || !m_device)
        return 0;
    m_render_samples(m_device, samples, frames);
    return 1;
}

// Ignores both arguments and measures time itself through m_now. It leaves the scaled step for
// Update, so it should run before Update in each frame.
int COpenALSoundSystem::Tick(float time, float step)
{
    if (disable)
        return 1;
    const double now = m_now();
    // The negative start value marks the first tick, which therefore has a step of 0 rather than
    // the whole time since the source's origin.
    if (m_last_real_time < 0.0)
        m_last_real_time = now;
    const float real_step = float(now - m_last_real_time);
    m_clock += real_step;
    // The clock runs in real time, while sound positions advance with the pitch: a 0.02 s step at
    // pitch 0.5 moves the sounds by 0.01 s.
    m_scaled_step = real_step * global_pitch;
    m_last_real_time = now;
    (void)time;
    (void)step;
    return CSoundSystem::Tick(m_clock, real_step);
}

int COpenALSoundSystem::Update()
{
    if (disable || !m_al)
        return 1;
    // The step is used as stored and not reset, so a second Update without a Tick between them
    // would advance the sounds by it again.
    UpdatePlayingSounds(m_scaled_step);
    EAXCommit();
    return 1;
}

// The flag is stored even without a library. Unmuting takes the gain back from m_master_volume, so
// muting loses no setting.
int COpenALSoundSystem::MuteSounds(int flag)
{
    m_muted = flag;
    if (m_al)
        m_al->alListenerf(AL_GAIN, flag ? 0.0f : m_master_volume);
    return 1;
}

int COpenALSoundSystem::SetVolume(float volume)
{
    m_master_volume = volume;
    if (m_al)
        m_al->alListenerf(AL_GAIN, volume);
    return 1;
}

// Sends nothing to OpenAL itself: the records are flagged, and the update pass recomputes and
// sends their gains.
int COpenALSoundSystem::SetVoicesVolume(float volume)
{
    m_voices_volume = volume;
    FlagAllChanged();
    return 1;
}

int COpenALSoundSystem::SetEnviVolume(float volume)
{
    m_envi_volume = volume;
    FlagAllChanged();
    return 1;
}

// Acts twice: Tick scales the time step by it, and the flagged records get their pitch sent again
// in the update pass.
int COpenALSoundSystem::SetGlobalPitch(float pitch)
{
    global_pitch = pitch;
    FlagAllChanged();
    return 1;
}

// Derives position, at and up in OpenAL axes from the world matrix and stores them even without a
// library. Null means identity.
int COpenALSoundSystem::SetListener(const Matrix44* world)
{
    Matrix44 m;
    if (world)
        m = *world;
    else
        m.SetIdentity();
    // Kept in world axes, unlike the three vectors below.
    m_listener_world = m.GetTranslation();
    Matrix44 axes;
    axes.SetIdentity();
    axes.m[5] = axes.m[10] = 0.0f;
    axes.m[6] = axes.m[9] = 1.0f;
    // Multiplying by the axis matrix swaps the y and z rows, so a translation of (1, 2, 3) is read
    // back as (1, 3, 2). Columns 2 and 1 become at and up; for the identity these are (0, 1, 0)
    // and (0, 0, 1).
    const Matrix44 a = axes.Multiply(m);
    m_listener_position = Vec3(a.m[3], a.m[7], a.m[11]);
    m_listener_at = Vec3(a.m[2], a.m[6], a.m[10]);
    m_listener_up = Vec3(a.m[1], a.m[5], a.m[9]);
    if (m_al) {
        // OpenAL expects the at vector first and then up, as six floats in a row.
        const ALfloat orientation[6] = {m_listener_at.x, m_listener_at.y, m_listener_at.z,
                                        m_listener_up.x, m_listener_up.y, m_listener_up.z};
        m_al->alListener3f(AL_POSITION, m_listener_position.x, m_listener_position.y, m_listener_position.z);
        m_al->alListenerfv(AL_ORIENTATION, orientation);
    }
    return 1;
}

// Swaps y and z back, so callers get world axes: a stored (1, 3, 2) returns 1, 2, 3. The pointers
// must not be null.
void COpenALSoundSystem::GetListenerPosition(float* x, float* y, float* z)
{
    *x = m_listener_position.x;
    *y = m_listener_position.z;
    *z = m_listener_position.y;
}

// Matches the first path element without regard to case. Wrong arguments to a command known here
// return false and do not reach the base class; other names and paths go to the base.
bool COpenALSoundSystem::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    const char* name = nullptr;
    if (path.GetSize() < 1 || !path.GetString(0, &name) || !name)
        return CSoundSystem::CVarCall(path, args, result);
    // The global volume is a variable of the core, not m_master_volume. Without its address both
    // global volume commands fail.
    float* volume = GetCore() ? GetCore()->GetVarAddrs().volume : nullptr;
    const auto answer = [&result](int32_t value) {
        // The result slot is optional: a caller that passes an empty tuple still gets true.
        if (result.GetSize() >= 1)
            result.SetInt(0, value);
        return true;
    };
    const auto one_float = [&args](float* value) { return args.GetSize() == 1 && args.GetFloat(0, value); };
    float value = 0.0f;
    if (strcasecmp(name, "MuteSounds") == 0) {
        int32_t flag = 0;
        if (args.GetSize() != 1 || !args.GetInt(0, &flag))
            return false;
        MuteSounds(flag);
        return answer(1);
    }
    if (strcasecmp(name, "SetGlobalVolume") == 0) {
        // The value is clamped before it is stored, so 1.5 becomes 1.0 and -0.2 becomes 0.0.
        if (!one_float(&value) || !volume)
            return false;
        *volume = std::clamp(value, 0.0f, 1.0f);
        return answer(1);
    }
    if (strcasecmp(name, "GetGlobalVolume") == 0) {
        if (!volume || args.GetSize() != 0)
            return false;
        if (result.GetSize() >= 1)
            result.SetFloat(0, *volume);
        return true;
    }
    // The two commands share the argument check, and the name is compared again below to pick the
    // setter. Neither value is clamped here.
    if (strcasecmp(name, "SetVoicesVolume") == 0 || strcasecmp(name, "SetEnviVolume") == 0) {
        if (!one_float(&value))
            return false;
        if (strcasecmp(name, "SetVoicesVolume") == 0)
            SetVoicesVolume(value);
        else
            SetEnviVolume(value);
        return answer(1);
    }
    return CSoundSystem::CVarCall(path, args, result);
}
