// The generator's sound files: samples (-1..1) stored as a mono RIFF WAVE
// file in the engine's one layout (44-byte header, the 16-byte format chunk
// right before the data chunk, 16-bit PCM), or as Ogg Vorbis through
// libvorbisenc in one logical stream with the serial number given, so that
// the same samples always give the same bytes. A small library of its own:
// the sound tests and benchmarks make their Ogg files with it too.
#pragma once

#include <cstdint>
#include <vector>

void EncodeWav(const std::vector<float>& samples, int sample_rate, std::vector<uint8_t>* out);

// Samples of the channels interleaved (one frame after another). False with a logged reason when
// the encoder refuses the channels or the rate.
bool EncodeVorbis(const std::vector<float>& samples, int channels, int sample_rate, uint32_t serial,
                  std::vector<uint8_t>* out);
