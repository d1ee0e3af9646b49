// COpenALSoundSystem's EAX: detection at Init, the reverb operations on FX
// slot 0 and the commit of deferred settings after each update. Without an
// EAX library (always, here) EAX 4.0 runs on EFX through the platform's
// stand-in.
#include "sound/openal/openal_sound_system.h"

#include "platform/eax/eax.h"

#include <algorithm>
#include <strings.h>

namespace {

// EAX room levels are in hundredths of a decibel, so these are -10 dB and -100 dB.
constexpr int32_t kRoomOn = -1000;
constexpr int32_t kRoomOff = -10000;

// EAX's environments by name, in their numbering.
const char* const kReverbPresets[] = {
    "generic",   "paddedcell",      "room",    "bathroom",      "livingroom", "stoneroom", "auditorium",
    "concerthall", "cave",          "arena",   "hangar",        "carpetedhallway", "hallway", "stonecorridor",
    "alley",     "forest",          "city",    "mountains",     "quarry",     "plain",     "parkinglot",
    "sewerpipe", "underwater",      "drugged", "dizzy",         "psychotic",
};

// The EAXSet and EAXGet entry points of an OpenAL library that offers EAX itself.
class CEAXLibraryEntryPoints : public IEAXProperties {
public:
    using t_entry = ALenum (*)(const t_eax_guid*, ALuint, ALuint, ALvoid*, ALuint);
    CEAXLibraryEntryPoints(t_entry set, t_entry get) : m_set(set), m_get(get) {}
    ALenum EAXSet(const t_eax_guid* set, uint32_t property, ALuint source, const void* value, uint32_t size) override
    {
        return m_set(set, property, source, const_cast<void*>(value), size);
    }
    ALenum EAXGet(const t_eax_guid* set, uint32_t property, ALuint source, void* value, uint32_t size) override
    {
        return m_get(set, property, source, value, size);
    }

private:
    t_entry m_set;
    t_entry m_get;
};

} // namespace

// Tries the library's own EAX first, newest version first, and EFX only when none of the four
// names is present. m_eax_enabled starts at 0 and becomes 1 only after m_eax has been filled, a
// rule the reverb methods rely on.
void COpenALSoundSystem::DetectEAX()
{
    // m_efx is a plain pointer to the object that m_eax owns, so both have to be cleared together.
    m_efx = nullptr;
    m_eax.reset();
    m_eax_version = -1;
    m_eax_enabled = 0;
    if (m_cfg_enable_eax.AsInt() <= 0)
        return;
    static const char* const kVersions[] = {"EAX5.0", "EAX4.0", "EAX3.0", "EAX2.0"};
    for (int i = 0; i < 4; ++i) {
        if (!m_al->alIsExtensionPresent(kVersions[i]))
            continue;
        Log("%s: using %s", kWho, kVersions[i]);
        m_eax_version = 5 - i;
        auto set = m_al->GetProc<CEAXLibraryEntryPoints::t_entry>("EAXSet");
        auto get = m_al->GetProc<CEAXLibraryEntryPoints::t_entry>("EAXGet");
        if (set && get) {
            m_eax = std::make_unique<CEAXLibraryEntryPoints>(set, get);
            m_eax_enabled = 1;
        }
        // Leaves even without both entry points; m_eax then stays null and EAX disabled, though
        // m_eax_version is set, and EFX is not tried.
        return;
    }
    ALCint sends = 0;
    if (!m_al->alcIsExtensionPresent(m_device, "ALC_EXT_EFX"))
        return;
    m_al->alcGetIntegerv(m_device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
    // A source reaches an effect slot through an auxiliary send, so reverb is impossible without
    // one.
    if (sends < 1)
        return;
    t_efx_procs procs;
    procs.GenEffects = m_al->GetProc<LPALGENEFFECTS>("alGenEffects");
    procs.DeleteEffects = m_al->GetProc<LPALDELETEEFFECTS>("alDeleteEffects");
    procs.Effecti = m_al->GetProc<LPALEFFECTI>("alEffecti");
    procs.Effectf = m_al->GetProc<LPALEFFECTF>("alEffectf");
    procs.Effectfv = m_al->GetProc<LPALEFFECTFV>("alEffectfv");
    procs.GenAuxiliaryEffectSlots = m_al->GetProc<LPALGENAUXILIARYEFFECTSLOTS>("alGenAuxiliaryEffectSlots");
    procs.DeleteAuxiliaryEffectSlots =
        m_al->GetProc<LPALDELETEAUXILIARYEFFECTSLOTS>("alDeleteAuxiliaryEffectSlots");
    procs.AuxiliaryEffectSloti = m_al->GetProc<LPALAUXILIARYEFFECTSLOTI>("alAuxiliaryEffectSloti");
    procs.GenFilters = m_al->GetProc<LPALGENFILTERS>("alGenFilters");
    procs.DeleteFilters = m_al->GetProc<LPALDELETEFILTERS>("alDeleteFilters");
    procs.Filteri = m_al->GetProc<LPALFILTERI>("alFilteri");
    procs.Filterf = m_al->GetProc<LPALFILTERF>("alFilterf");
    procs.Sourcei = m_al->GetProc<LPALSOURCEI>("alSourcei");
    procs.Source3i = m_al->GetProc<LPALSOURCE3I>("alSource3i");
    procs.GetError = m_al->GetProc<LPALGETERROR>("alGetError");
    std::unique_ptr<CEAXOnEFX> efx = CEAXOnEFX::Create(procs);
    if (!efx)
        return;
    Log("%s: using %s", kWho, "EAX4.0 (ALC_EXT_EFX)");
    m_eax_version = 4;
    m_efx = efx.get();
    m_eax = std::move(efx);
    m_eax_enabled = 1;
}

int COpenALSoundSystem::EAXSetSlot(uint32_t property, const void* value, uint32_t size)
{
    // Turns the AL error code into 1 for success and 0 for failure. m_eax is used unchecked, so
    // callers test m_eax_enabled first.
    return m_eax->EAXSet(&kEAX40FXSlot0, property, 0, value, size) == AL_NO_ERROR;
}

// Returns the AL code itself, so success is AL_NO_ERROR, which is 0, the opposite of EAXSetSlot.
// It depends on m_eax alone and works while EAX is disabled.
int COpenALSoundSystem::EAXGet(const t_eax_guid* set, uint32_t property, ALuint source, void* value, uint32_t size)
{
    return m_eax ? m_eax->EAXGet(set, property, source, value, size) : AL_INVALID_OPERATION;
}

void COpenALSoundSystem::EAXCommit()
{
    // Makes the settings sent with kEAXDeferred, such as the room level and the environment, take
    // effect together.
    if (m_eax_enabled)
        m_eax->EAXSet(&kEAX40FXSlot0, EAX_SLOT_COMMIT, 0, nullptr, 0);
}

void COpenALSoundSystem::EnableEAX()
{
    if (m_eax)
        m_eax_enabled = 1;
}

// Keeps m_eax, so EnableEAX can turn it back on without a new detection. ReverbOff sends nothing
// once the flag is clear, so it has to come first if the room level is to drop.
void COpenALSoundSystem::DisableEAX() { m_eax_enabled = 0; }

int COpenALSoundSystem::ReverbOn()
{
    if (!m_eax_enabled)
        return 0;
    const int32_t room = kRoomOn;
    return EAXSetSlot(kEAXDeferred | EAX_SLOT_ROOM, &room, sizeof(room));
}

int COpenALSoundSystem::ReverbOff()
{
    if (!m_eax_enabled)
        return 1;
    const int32_t room = kRoomOff;
    return EAXSetSlot(kEAXDeferred | EAX_SLOT_ROOM, &room, sizeof(room));
}

int COpenALSoundSystem::SetReverbationLevel(float level)
{
    if (!m_eax_enabled)
        return 0;
    // Levels from 0 to 1 map linearly: 0 gives -10000, 0.5 gives -4000 and 1 gives 2000, with
    // larger values held at 1. A negative level skips the formula and sends 200.
    const int32_t reverb = level < 0.0f ? 200 : int32_t(std::min(level, 1.0f) * 12000.0f - 10000.0f);
    return EAXSetSlot(EAX_SLOT_REVERB, &reverb, sizeof(reverb));
}

int COpenALSoundSystem::SetDecayTime(float seconds)
{
    if (!m_eax_enabled)
        return 0;
    const float decay = std::clamp(seconds, 0.1f, 20.0f);
    return EAXSetSlot(EAX_SLOT_DECAY_TIME, &decay, sizeof(decay));
}

int COpenALSoundSystem::SetReverbPreset(const char* name, float level, float decay)
{
    if (!name || !m_eax_enabled)
        return 0;
    const auto* found = std::find_if(std::begin(kReverbPresets), std::end(kReverbPresets),
                                     [name](const char* preset) { return strcasecmp(preset, name) == 0; });
    if (found == std::end(kReverbPresets)) {
        Error("undefined reverb preset \"%s\"", name);
        return 0;
    }
    // The position in the table is the EAX environment number, so "cave" gives 8 and the table's
    // order must not change.
    const uint32_t environment = uint32_t(found - std::begin(kReverbPresets));
    // The environment goes before level and decay because choosing one in EAX loads its own values
    // for the other reverb properties. A failed step skips the rest.
    if (ReverbOn() && EAXSetSlot(kEAXDeferred | EAX_SLOT_ENVIRONMENT, &environment, sizeof(environment)) &&
        SetReverbationLevel(level))
        SetDecayTime(decay);
    return 0;
}
