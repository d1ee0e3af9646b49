// The time functions of shader scripts: waves, texture-coordinate modifier
// matrices, and colour channels as bytes.
#pragma once

#include "render/shader/shader_records.h"

#include <cstdint>

// The wave's value at time t (seconds). SINE: base + amp sin(2 pi (t + phase) / period); the
// cyclic shapes run on the position s in a cycle of on + off: TRIANGLE base + amp - |amp (2s - on)
// / on|, SAWTOOTH base + s amp / on, INVSAWTOOTH base + amp - s amp / on, SQUARE base + amp while s
// < on, else base; CONST its value; NOISE and unknown shapes 0.
float EvalWave(float t, const t_shader_wave& wave);

// The modifier's matrix at time t for a stage of 2-D (vertex) or 3-D (generated) coordinates:
// translations go to the third column for 2-D and to the fourth for 3-D → true. "TCTURB" and
// "TCABSWORLD" have none: the identity and false.
bool TCModMatrix(const t_shader_tcmod& mod, float t, int dimension, Matrix44* out);

// A value rounded to nearest and clamped to a byte (NaN 0).
uint8_t RoundedByte(float value);

// A colour channel (a fraction of 1) as a byte: × 255 rounded to nearest, clamped to 0-255 (NaN 0).
uint8_t ColorChannelByte(float value);

// The four channels as 0xAARRGGBB, each through ColorChannelByte.
uint32_t PackColorARGB(float red, float green, float blue, float alpha);

// A float truncated toward zero into the int32 range (NaN 0).
int32_t TruncateToInt(float value);
