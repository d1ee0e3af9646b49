// The sound-system creation flags the sound controllers start their sounds
// with (values as stored with the sequences' behaviour; see ESoundFlags).
#pragma once

#include "sound/sound_types.h"

#include <cstdint>

// A sound at a character's bone ("PlaySound" keys): 514.
constexpr uint32_t kSndFlagsBoneEffect = SND_HIGH_PRIORITY | SND_3D;
// A voice line at a character's head ("Say" keys), streamed: 523.
constexpr uint32_t kSndFlagsHeadVoice = SND_HIGH_PRIORITY | SND_A3D_STREAMING | SND_3D | SND_STREAMING;
// A sound file on a channel player, head-relative and streamed: 525.
constexpr uint32_t kSndFlagsChannelEffect = SND_HIGH_PRIORITY | SND_A3D_STREAMING | SND_2D | SND_STREAMING;
// A voice line on a channel player: 781.
constexpr uint32_t kSndFlagsChannelVoice = kSndFlagsChannelEffect | SND_VOICE;

static_assert(kSndFlagsBoneEffect == 514 && kSndFlagsHeadVoice == 523 && kSndFlagsChannelEffect == 525 &&
              kSndFlagsChannelVoice == 781);
