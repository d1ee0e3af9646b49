/*
 * Property calls are matched by set identifier and routed to the slot's reverb or to one source.
 * Slot values are stored here and written to the effect object, but become audible only when
 * LoadSlot copies the effect into the slot, either at once or at a later commit. Source values
 * live in a map with the filters made for them and take effect immediately. OpenAL holds an error
 * until it is read, so operations clear it first and read it at the end to report only their own
 * failures.
 */
#include "platform/eax/eax.h"

#include "platform/eax/eax_mapping.h"

#include <cstring>

const t_eax_guid kEAX40FXSlot0 = {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}};
const t_eax_guid kEAX40Source = {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};

bool operator==(const t_eax_guid& a, const t_eax_guid& b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof(a.data4)) == 0;
}

int t_efx_procs::IsComplete() const
{
    return GenEffects && DeleteEffects && Effecti && Effectf && Effectfv && GenAuxiliaryEffectSlots &&
           DeleteAuxiliaryEffectSlots && AuxiliaryEffectSloti && GenFilters && DeleteFilters && Filteri &&
           Filterf && Sourcei && Source3i && GetError;
}

std::unique_ptr<CEAXOnEFX> CEAXOnEFX::Create(const t_efx_procs& procs)
{
    if (!procs.IsComplete())
        return nullptr;
    std::unique_ptr<CEAXOnEFX> eax(new CEAXOnEFX(procs));
    // Refers to the layer's own copy of the entry points, so the caller's table need not outlive
    // this call.
    const t_efx_procs& al = eax->m_al;
    al.GetError();
    al.GenEffects(1, &eax->m_effect);
    if (al.GetError() != AL_NO_ERROR)
        return nullptr;
    al.Effecti(eax->m_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    al.GenAuxiliaryEffectSlots(1, &eax->m_slot);
    // This check also covers the effect type set above, whose error has not been read yet.
    if (al.GetError() != AL_NO_ERROR)
        return nullptr;  // the destructor deletes what was made
    // ApplyEnvironment stores the preset's own room level and gain, so the silent room has to be
    // set after it. At -10000 mB the gain is 0.00001.
    eax->ApplyEnvironment(0);
    eax->m_reverb.room = -10000;
    al.Effectf(eax->m_effect, AL_EAXREVERB_GAIN, EAXRoomGain(eax->m_reverb.room));
    // The error is read before LoadSlot runs, because LoadSlot begins by clearing it and would
    // hide a failed effect setting.
    if (al.GetError() != AL_NO_ERROR || eax->LoadSlot() != AL_NO_ERROR)
        return nullptr;
    return eax;
}

CEAXOnEFX::~CEAXOnEFX()
{
    // Names still 0 were never generated and are skipped, which lets Create drop a half-built
    // layer at any step.
    for (auto& [source, state] : m_sources) {
        if (state.direct)
            m_al.DeleteFilters(1, &state.direct);
        if (state.send)
            m_al.DeleteFilters(1, &state.send);
    }
    if (m_slot)
        m_al.DeleteAuxiliaryEffectSlots(1, &m_slot);
    if (m_effect)
        m_al.DeleteEffects(1, &m_effect);
    // Reads away an error left by the deletions, so that the caller's next check does not pick it
    // up.
    m_al.GetError();
}

int CEAXOnEFX::AttachSource(ALuint source)
{
    m_al.GetError();
    auto found = m_sources.find(source);
    // A source that was occluded or obstructed before being attached keeps its send filter.
    // Attaching alone adds no map entry.
    const ALuint filter = found != m_sources.end() ? found->second.send : AL_FILTER_NULL;
    m_al.Source3i(source, AL_AUXILIARY_SEND_FILTER, ALint(m_slot), 0, ALint(filter));
    return m_al.GetError() == AL_NO_ERROR;
}

ALenum CEAXOnEFX::EAXSet(const t_eax_guid* set, uint32_t property, ALuint source, const void* value, uint32_t size)
{
    if (!set)
        return AL_INVALID_ENUM;
    if (*set == kEAX40FXSlot0)
        return SetSlot(property, value, size);
    // The deferred bit is dropped for sources: their values are applied at once whether or not it
    // is set.
    if (*set == kEAX40Source)
        return SetSource(property & ~kEAXDeferred, source, value, size);
    return AL_INVALID_ENUM;
}

ALenum CEAXOnEFX::EAXGet(const t_eax_guid* set, uint32_t property, ALuint source, void* value, uint32_t size)
{
    // A missing set counts as an unknown one, so it is reported ahead of a missing value.
    if (!set || !value)
        return set ? AL_INVALID_VALUE : AL_INVALID_ENUM;
    const void* stored = nullptr;
    uint32_t stored_size = 4;
    property &= ~kEAXDeferred;
    if (*set == kEAX40FXSlot0) {
        switch (property) {
        case EAX_SLOT_ROOM: stored = &m_reverb.room; break;
        case EAX_SLOT_ENVIRONMENT: stored = &m_reverb.environment; break;
        case EAX_SLOT_DECAY_TIME: stored = &m_reverb.decay_time; break;
        case EAX_SLOT_REVERB: stored = &m_reverb.reverb; break;
        default: return AL_INVALID_ENUM;
        }
    } else if (*set == kEAX40Source) {
        // Stands in for a source with no stored values, so that reading returns 0 without adding a
        // map entry. It is static because stored may still point into it at the memcpy, after this
        // block has ended.
        static const t_source kClear;
        auto found = m_sources.find(source);
        const t_source& state = found != m_sources.end() ? found->second : kClear;
        switch (property) {
        case EAX_SOURCE_OCCLUSION: stored = &state.occlusion; break;
        case EAX_SOURCE_OBSTRUCTION: stored = &state.obstruction; break;
        default: return AL_INVALID_ENUM;
        }
    } else {
        return AL_INVALID_ENUM;
    }
    if (size < stored_size)
        return AL_INVALID_VALUE;
    std::memcpy(value, stored, stored_size);
    return AL_NO_ERROR;
}

// Handles the commit first, as it needs no value. For the rest, the stored value and the effect
// change together, and the slot follows unless the call is deferred. An environment overwrites
// room, decay time and reverb, so a caller who wants its own values must set them after the
// environment.
ALenum CEAXOnEFX::SetSlot(uint32_t property, const void* value, uint32_t size)
{
    const bool deferred = property & kEAXDeferred;
    property &= ~kEAXDeferred;
    if (property == EAX_SLOT_COMMIT)
        return LoadSlot();
    if (!value || size < 4)
        return AL_INVALID_VALUE;
    m_al.GetError();
    switch (property) {
    case EAX_SLOT_ROOM:
        std::memcpy(&m_reverb.room, value, 4);
        m_al.Effectf(m_effect, AL_EAXREVERB_GAIN, EAXRoomGain(m_reverb.room));
        break;
    case EAX_SLOT_ENVIRONMENT: {
        uint32_t environment;
        std::memcpy(&environment, value, 4);
        // Tested before anything changes, since ApplyEnvironment uses the table entry without a
        // check.
        if (!EAXEnvironment(environment))
            return AL_INVALID_VALUE;
        ApplyEnvironment(environment);
        break;
    }
    case EAX_SLOT_DECAY_TIME:
        std::memcpy(&m_reverb.decay_time, value, 4);
        // The limited value is what gets stored: setting 30 seconds reads back as 20. Room and
        // reverb are stored as given, and only their gains are limited.
        m_reverb.decay_time = EAXDecayTime(m_reverb.decay_time);
        m_al.Effectf(m_effect, AL_EAXREVERB_DECAY_TIME, m_reverb.decay_time);
        break;
    case EAX_SLOT_REVERB:
        std::memcpy(&m_reverb.reverb, value, 4);
        m_al.Effectf(m_effect, AL_EAXREVERB_LATE_REVERB_GAIN, EAXLateReverbGain(m_reverb.reverb));
        break;
    default: return AL_INVALID_ENUM;
    }
    const ALenum error = m_al.GetError();
    // When deferred, the effect already holds the new value while the slot still plays its earlier
    // copy.
    if (error != AL_NO_ERROR || deferred)
        return error;
    return LoadSlot();
}

ALenum CEAXOnEFX::SetSource(uint32_t property, ALuint source, const void* value, uint32_t size)
{
    if (property != EAX_SOURCE_OCCLUSION && property != EAX_SOURCE_OBSTRUCTION)
        return AL_INVALID_ENUM;
    if (!value || size < 4)
        return AL_INVALID_VALUE;
    // Creates a zeroed entry on first use, so the property not being set counts as 0 mB.
    t_source& state = m_sources[source];
    std::memcpy(property == EAX_SOURCE_OCCLUSION ? &state.occlusion : &state.obstruction, value, 4);
    return ApplySourceFilters(source, state);
}

// The environment must be below kEAXEnvironmentCount. Errors are left for the caller to read, and
// the slot is not reloaded here.
void CEAXOnEFX::ApplyEnvironment(uint32_t environment)
{
    const EFXEAXREVERBPROPERTIES& p = *EAXEnvironment(environment);
    const ALuint e = m_effect;
    m_al.Effectf(e, AL_EAXREVERB_DENSITY, p.flDensity);
    m_al.Effectf(e, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
    m_al.Effectf(e, AL_EAXREVERB_GAIN, p.flGain);
    m_al.Effectf(e, AL_EAXREVERB_GAINHF, p.flGainHF);
    m_al.Effectf(e, AL_EAXREVERB_GAINLF, p.flGainLF);
    m_al.Effectf(e, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
    m_al.Effectf(e, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
    m_al.Effectf(e, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
    m_al.Effectf(e, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
    m_al.Effectf(e, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
    m_al.Effectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
    m_al.Effectf(e, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
    m_al.Effectf(e, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
    m_al.Effectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
    m_al.Effectf(e, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
    m_al.Effectf(e, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
    m_al.Effectf(e, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
    m_al.Effectf(e, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
    m_al.Effectf(e, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
    m_al.Effectf(e, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
    m_al.Effectf(e, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
    m_al.Effectf(e, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
    m_al.Effecti(e, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
    // An environment replaces every value, room and reverb among them.
    m_reverb.environment = environment;
    // The preset holds gains, so they are turned back into millibels for EAXGet to return in EAX
    // units.
    m_reverb.room = EAXGainToMillibels(p.flGain);
    m_reverb.reverb = EAXGainToMillibels(p.flLateReverbGain);
    m_reverb.decay_time = p.flDecayTime;
}

ALenum CEAXOnEFX::LoadSlot()
{
    m_al.GetError();
    // A slot takes a copy of the effect's values when it is assigned, so the same effect has to be
    // assigned again after each change.
    m_al.AuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, ALint(m_effect));
    return m_al.GetError();
}

ALenum CEAXOnEFX::ApplySourceFilters(ALuint source, t_source& state)
{
    m_al.GetError();
    // The filters are generated on first use and then reused for later changes to the same source.
    for (ALuint* filter : {&state.direct, &state.send}) {
        if (!*filter) {
            m_al.GenFilters(1, filter);
            m_al.Filteri(*filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        }
    }
    const t_eax_filter_gains gains = EAXOcclusionFilters(state.occlusion, state.obstruction);
    m_al.Filterf(state.direct, AL_LOWPASS_GAIN, gains.direct_gain);
    m_al.Filterf(state.direct, AL_LOWPASS_GAINHF, gains.direct_gain_hf);
    m_al.Filterf(state.send, AL_LOWPASS_GAIN, gains.send_gain);
    m_al.Filterf(state.send, AL_LOWPASS_GAINHF, gains.send_gain_hf);
    // A source also copies a filter's values when the filter is set on it, so both are set again
    // after the gains change. Setting the send names slot 0 as well, which means that occluding or
    // obstructing a source also attaches it.
    m_al.Sourcei(source, AL_DIRECT_FILTER, ALint(state.direct));
    m_al.Source3i(source, AL_AUXILIARY_SEND_FILTER, ALint(m_slot), 0, ALint(state.send));
    return m_al.GetError();
}
