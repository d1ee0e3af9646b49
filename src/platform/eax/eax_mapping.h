// How EAX values become EFX values: the one place where millibels turn into
// gains, where the 26 EAX environments come from (efx-presets.h, in EAX's
// order) and where occlusion and obstruction become low-pass filter gains.
#pragma once

#include <AL/efx-presets.h>

#include <cstdint>

constexpr uint32_t kEAXEnvironmentCount = 26;

// EAX environment n (0 generic ... 25 psychotic) as EFX reverb values; null out of range.
const EFXEAXREVERBPROPERTIES* EAXEnvironment(uint32_t environment);

// 10^(mB / 2000): a level in millibels as a linear gain.
float EAXMillibelsToGain(int32_t millibels);
// The gain back in millibels, rounded (-10000 for a gain of 0 or below).
int32_t EAXGainToMillibels(float gain);

// Room (mB) as the reverb's gain, within EFX's [0, 1].
float EAXRoomGain(int32_t room);
// Reverb (mB) as the late-reverb gain: min(10^(v/2000), 10).
float EAXLateReverbGain(int32_t reverb);
// Decay time within EFX's [0.1, 20] seconds.
float EAXDecayTime(float seconds);

// The low-pass filters of an occluded and obstructed source (mB, at most 0), each gain in [0, 1]:
// the direct path gain 10^(o/8000), gain HF 10^((o+b)/2000); the send gain 10^(o/8000), gain HF
// 10^(o/2000).
struct t_eax_filter_gains {
    float direct_gain, direct_gain_hf;
    float send_gain, send_gain_hf;
};
t_eax_filter_gains EAXOcclusionFilters(int32_t occlusion, int32_t obstruction);
