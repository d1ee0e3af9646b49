/*
 * Pure conversions without state: a range-checked table lookup and level formulas whose results
 * are limited to what EFX accepts where the caller needs that.
 */
#include "platform/eax/eax_mapping.h"

#include <algorithm>
#include <cmath>

namespace {

// EAX's environments in their numbering.
const EFXEAXREVERBPROPERTIES kEnvironments[kEAXEnvironmentCount] = {
    EFX_REVERB_PRESET_GENERIC,       EFX_REVERB_PRESET_PADDEDCELL,      EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,      EFX_REVERB_PRESET_LIVINGROOM,      EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM,    EFX_REVERB_PRESET_CONCERTHALL,     EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,         EFX_REVERB_PRESET_HANGAR,          EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,       EFX_REVERB_PRESET_STONECORRIDOR,   EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,        EFX_REVERB_PRESET_CITY,            EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,        EFX_REVERB_PRESET_PLAIN,           EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,     EFX_REVERB_PRESET_UNDERWATER,      EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,         EFX_REVERB_PRESET_PSYCHOTIC,
};

float Unit(float gain) { return std::clamp(gain, 0.0f, 1.0f); }

} // namespace

const EFXEAXREVERBPROPERTIES* EAXEnvironment(uint32_t environment)
{
    // Callers must test for null before reading the preset.
    return environment < kEAXEnvironmentCount ? &kEnvironments[environment] : nullptr;
}

// 0 mB gives 1, -2000 mB gives 0.1. Positive levels exceed 1, so callers limit the result.
float EAXMillibelsToGain(int32_t millibels) { return std::pow(10.0f, float(millibels) / 2000.0f); }

int32_t EAXGainToMillibels(float gain)
{
    // Zero and negative gains have no usable logarithm, hence the fixed floor. A gain of 0.5 gives
    // -602.
    return gain > 0.0f ? int32_t(std::lround(2000.0f * std::log10(gain))) : -10000;
}

float EAXRoomGain(int32_t room) { return Unit(EAXMillibelsToGain(room)); }

float EAXLateReverbGain(int32_t reverb) { return std::min(EAXMillibelsToGain(reverb), 10.0f); }

float EAXDecayTime(float seconds) { return std::clamp(seconds, 0.1f, 20.0f); }

// Obstruction affects only the direct path's high frequencies; occlusion affects all four gains.
// For -4000 and -2000 the direct path gets 0.316 and 0.001, the send 0.316 and 0.01.
t_eax_filter_gains EAXOcclusionFilters(int32_t occlusion, int32_t obstruction)
{
    const float o = float(occlusion);
    const float b = float(obstruction);
    return {Unit(std::pow(10.0f, o / 8000.0f)), Unit(std::pow(10.0f, (o + b) / 2000.0f)),
            Unit(std::pow(10.0f, o / 8000.0f)), Unit(std::pow(10.0f, o / 2000.0f))};
}
