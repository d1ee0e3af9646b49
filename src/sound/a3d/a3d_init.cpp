// CA3DSoundSystem's set-up: the factory, the configuration script, the A3D
// object and its capabilities, the listener and the system streamer; Done;
// the per-frame work, output gain, listener and the dumps.
#include "sound/a3d/a3d_sound_system.h"

#include "core/server/core_factory.h"
#include "foundation/math/matrix44.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/platform_services.h"
#include "foundation/rtti/link_lists.h"

#include <algorithm>

// Brings the A3D back-end up, takes it down again and does its per-frame and listener work. The
// constructor binds the configuration variables; Init loads the script before reading them,
// creates the A3D object and takes the listener from it; Done releases sounds, samples, listener
// and object in that order. Init has to succeed first, as sounds are created only while m_a3d is
// set. In each frame Tick lets A3D process, and Update drops finished one-shots before it commits.
CRTTI CA3DSoundSystem::ms_rtti("CA3DSoundSystem", sizeof(CA3DSoundSystem), &CSoundSystem::ms_rtti);

namespace {

constexpr const char* kConfigScript = "CONFIG\\A3D\\a3d_soundsys.script";
// The selectors of the members read from and written to A3D.
constexpr int32_t kMemberGlobalEq = 0;
constexpr int32_t kMemberFallbackSources = 1;
constexpr int32_t kMaxFallbackSources = 128;
// What GetMemSize counts for the bookkeeping of one sample.
constexpr int32_t kSampleOverhead = int32_t(sizeof(CA3DSoundSystem::t_sample)) + 32;

int RegisterA3DSoundSystem(CEngineCore* core)
{
    return RegisterCoreFactory(core, "soundsys_a3d", [core] { return new CA3DSoundSystem(core); });
}

// Only the initialiser matters: it runs during static initialisation and hands the registering
// function to the core. The variable itself is not read.
[[maybe_unused]] const int g_a3d_init_registered = AddCoreLink(RegisterA3DSoundSystem);

} // namespace

CA3DSoundSystem::CA3DSoundSystem(CEngineCore* core) : CSoundSystem(core)
{
    static bool attached = false;
    // In the first entry the third field is an offset into the object. The MT_XA entries put a
    // selector there instead, which A3DMemberAccessor receives, because their values live in A3D
    // and have no field in this class.
    static CRTTI::t_member_dscr members[] = {
        {"playing_emitters", 0, CV_MEMBER_OFFSET(playing_emitters), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"global_eq", 0, kMemberGlobalEq, 4, MT_XA, MF_READ | MF_WRITE, &CA3DSoundSystem::A3DMemberAccessor},
        {"n_fallback_srcs", 0, kMemberFallbackSources, 4, MT_XA, MF_READ | MF_WRITE,
         &CA3DSoundSystem::A3DMemberAccessor},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "kernel/sound/a3d/a3d_snd");
    m_cfg_max_hw_3d.BindInt("max_hw_3D_sources", this, -1);
    m_cfg_verbose.BindInt("verbose", this, 0);
    m_cfg_max_one_shots.BindInt("max_nonlooping_emitters", this, 32);
    m_cfg_monitor_io.BindInt("monitor_IO_performance", this, 0);
    m_cfg_cache_size.BindInt("cache_size", this, 3);
    m_cfg_distance_scale.BindFloat("global_distance_model_scale", this, 1.0f);
    m_cfg_fallback_sources.BindInt("num_fallback_sources", this, 32);
}

CA3DSoundSystem::~CA3DSoundSystem()
{
    // The cache holds one reference on each of its samples, and these are given back before Done.
    // Flags, list and byte count are cleared first; a sample still used by a sound survives until
    // Done releases that sound.
    for (t_sample* sample : m_cache)
        sample->cached = false;
    std::list<t_sample*> cached;
    cached.swap(m_cache);
    m_cache_bytes = 0;
    for (t_sample* sample : cached)
        ReleaseSample(sample);
    Done();
}

void CA3DSoundSystem::LogCaps(const char* title, t_a3d_result result, const t_a3d_caps& caps)
{
    if (result < 0)
        return;
    Log("%s", title);
    Log("Device          : %s", caps.device == 1 ? "A3D HW" : caps.device == 2 ? "Generic HW" : "?");
    Log("Min sample rate : %d", caps.min_rate);
    Log("Max sample rate : %d", caps.max_rate);
    Log("Max 2D buffers  : %d", caps.max_2d);
    Log("Max 3D buffers  : %d", caps.max_3d);
}

int CA3DSoundSystem::Fail(const char* who, t_a3d_result result)
{
    Error("%s: %s", who, A3dErrorName(result));
    return 0;
}

int CA3DSoundSystem::Init()
{
    if (!SetScript(kConfigScript))
        Error("Error loading \"%s\"", kConfigScript);
    // A negative cache_size counts as 0, which keeps every sample with data out of the cache. A
    // setting of 3 gives 3 * 1048576 = 3145728 bytes.
    m_cache_budget = int64_t(std::max(0, m_cfg_cache_size.AsInt())) * 1048576;

    t_a3d_result result = A3dCreate(kA3dFeatures, &m_a3d);
    if (result < 0)
        return Fail("CA3DSoundSystem::Init():", result);
    result = m_a3d->SetCooperativeLevel(g_main_window);
    if (result < 0)
        return Fail("A3DError", result);

    t_a3d_caps hw{};
    const t_a3d_result hw_result = m_a3d->GetHardwareCaps(&hw);
    LogCaps("--------- A3D HW caps ---------", hw_result, hw);
    t_a3d_caps sw{};
    LogCaps("--------- A3D SW caps ---------", m_a3d->GetSoftwareCaps(&sw), sw);

    const int32_t max_hw = m_cfg_max_hw_3d.AsInt();
    Log("Max HW sources %d", max_hw);
    Log("Max non-looping emitters %d", m_cfg_max_one_shots.AsInt());
    Log("HPS cache size %d MB", m_cfg_cache_size.AsInt());
    Log("Num fallback sources %d", m_cfg_fallback_sources.AsInt());
    if (max_hw >= 0) {
        // The setting can lower the hardware limit but not raise it: 16 on a device with 8 gives
        // 8, and a failed caps query gives 0. A negative setting skips the call altogether.
        const int32_t count = std::min(max_hw, hw_result < 0 ? 0 : hw.max_3d);
        result = m_a3d->SetMaxHardwareSources(count);
        if (result < 0)
            Error("A3DError: %s", A3dErrorName(result));
        else
            Log("Setting max 3D HW sources to %d", count);
    }
    if (m_a3d->SupportsOcclusion())
        Log("A3D: occlusions supported");
    if (m_a3d->SupportsReflections())
        Log("A3D: 1st reflections supported");

    // Each step runs only if the one before it succeeded, so the single check after the chain
    // covers them all, and m_listener is used below only once it was obtained. After a failure
    // m_a3d stays held until Done.
    result = m_a3d->Start();
    if (result >= 0)
        result = m_a3d->SetHandedness(1);
    if (result >= 0)
        result = m_a3d->SetDistanceModel(10.0f);
    if (result >= 0)
        result = m_a3d->SetOutputGain(1.0f);
    if (result >= 0)
        result = m_a3d->GetListener(&m_listener);
    if (result < 0)
        return Fail("A3DError", result);
    Log("Aureal 3D sound system initialized.");
    m_listener->SetPosition(0.0f, 0.0f, 0.0f);
    m_listener->SetVelocity(0.0f, 0.0f, 0.0f);
    Matrix44 identity;
    identity.SetIdentity();
    SetListener(&identity);
    MuteSounds(1);

    Log("Starting \"sys_streamer.wav\"");
    // The id is not checked: if the streamer cannot be created, Init still returns 1.
    m_streamer = CreateSoundEmitter2D("sys_streamer.wav", SND_STREAMING | SND_A3D_STREAMING);
    SetPlaying(m_streamer, 1, 1);
    Log("A3D ready");

    m_a3d->SetDistanceModelScale(m_cfg_distance_scale.AsFloat());
    m_a3d->SetFallbackSources(std::clamp(m_cfg_fallback_sources.AsInt(), 0, kMaxFallbackSources));
    return 1;
}

int CA3DSoundSystem::A3DMemberAccessor(void* object, int32_t selector, CNTuple* value, int direction)
{
    // The pointer must have been a CBaseObject pointer before it became void, since static_cast
    // cannot check that. The dynamic_cast then turns an object of another class into null, and the
    // access returns 0.
    auto* self = dynamic_cast<CA3DSoundSystem*>(static_cast<CBaseObject*>(object));
    IA3dRoot* a3d = self ? self->m_a3d : nullptr;
    if (!a3d)
        return 0;
    if (selector == kMemberGlobalEq) {
        // Direction 0 copies A3D's value into the tuple; any other direction writes the tuple's
        // value to A3D.
        if (direction == 0)
            return value->SetFloat(0, a3d->GetEqualizer());
        float eq = 0.0f;
        return value->GetFloat(0, &eq) && a3d->SetEqualizer(std::clamp(eq, 0.0f, 1.0f)) >= 0;
    }
    if (direction == 0)
        return value->SetInt(0, a3d->GetFallbackSources());
    int32_t count = 0;
    return value->GetInt(0, &count) && a3d->SetFallbackSources(std::clamp(count, 0, kMaxFallbackSources)) >= 0;
}

void CA3DSoundSystem::Done()
{
    ReverbOff();
    ReleaseOneShots();
    ReleaseSound(m_streamer);
    m_streamer = kNoSound;
    // Scene sounds still held by their owners: their duplicates go before the samples they copy.
    for (const t_sound_id id : m_records.GetUsedIds())
        ReleaseSound(id);
    while (!m_samples.empty()) {
        t_sample* sample = m_samples.begin()->second;
        // Forcing the count to 1 makes ReleaseSample delete the sample whatever references are
        // left, such as the cache's. It also erases the map entry, which is what ends this loop.
        sample->ref_count = 1;
        ReleaseSample(sample);
    }
    m_cache.clear();
    m_cache_bytes = 0;
    if (m_listener)
        m_listener->Release();
    // The nulled pointers let Done run again, as happens when the destructor follows an explicit
    // call.
    m_listener = nullptr;
    if (m_a3d)
        m_a3d->Release();
    m_a3d = nullptr;
}

int CA3DSoundSystem::Tick(float time, float step)
{
    if (m_a3d)
        m_a3d->Process();
    return CSoundSystem::Tick(time, step);
}

int CA3DSoundSystem::Update()
{
    ReleaseEndedOneShots();
    if (m_a3d)
        m_a3d->Commit();
    return 1;
}

int32_t CA3DSoundSystem::GetMemSize()
{
    return int32_t(sizeof(CA3DSoundSystem)) + int32_t(m_samples.size()) * kSampleOverhead + GetSampleMemSize();
}

int32_t CA3DSoundSystem::GetSampleMemSize()
{
    int32_t bytes = 0;
    for (const auto& [key, sample] : m_samples)
        bytes += sample->size;
    return bytes;
}

int CA3DSoundSystem::MuteSounds(int flag)
{
    // The flag is kept even without an A3D object or when the gain call fails, so IsMuted tells
    // what was last asked for and the return value whether it worked.
    m_muted = flag;
    return m_a3d && m_a3d->SetOutputGain(flag ? 0.0f : 1.0f) >= 0;
}

int CA3DSoundSystem::SetVolume(float volume)
{
    return m_a3d && m_a3d->SetOutputGain(std::clamp(volume, 0.0f, 1.0f)) >= 0;
}

float CA3DSoundSystem::GetVolume() { return m_a3d ? m_a3d->GetOutputGain() : 0.0f; }

int CA3DSoundSystem::SetListener(const Matrix44* world)
{
    if (!m_listener)
        return 0;
    // The matrix must not be null. Elements 3, 7 and 11 hold the translation, the third column is
    // passed as front and the second as up. Identity gives position (0, 0, 0), front (0, 0, 1) and
    // up (0, 1, 0).
    const float* m = world->m;
    t_a3d_result result = m_listener->SetPosition(m[3], m[7], m[11]);
    if (result >= 0)
        result = m_listener->SetOrientation(m[2], m[6], m[10], m[1], m[5], m[9]);
    return result < 0 ? Fail("CA3DSoundSystem::SetListener", result) : 1;
}

void CA3DSoundSystem::DumpCache()
{
    Log("------ HPS cache dump ------");
    int32_t index = 0;
    for (const t_sample* sample : m_cache)
        Log("%04d : \"%s\" , %d size, %d ref_cnt", index++, sample->key.c_str(), sample->size, sample->ref_count);
    Log("%d cached entries", int32_t(m_cache.size()));
    Log("taking %d kB", int32_t(m_cache_bytes / 1024));
}

void CA3DSoundSystem::Dump()
{
    Log("------ CA3DSoundSystem dump ------");
    for (const auto& [key, sample] : m_samples)
        Log("\"%s\", %d ref-cnt, %d kB", key.c_str(), sample->ref_count, sample->size / 1024);
    // The total is summed in bytes before the division, so it can exceed the lines above: two
    // samples of 1000 bytes print 0 kB each but 1 kB together.
    Log("%d loaded sample(s), taking %d kB", int32_t(m_samples.size()), GetSampleMemSize() / 1024);
    Log("%d one-shot emitter(s)", GetOneShotCount());
}
