// The global gradient-noise tables (256 lattice points, Ken Perlin's reference
// noise), the one-dimensional noise over them, and the periodic waveforms that
// animated values use.
#pragma once
#include <cstdint>

struct t_noise_table1d {
    int32_t perm[514];
    float grad[514];
};
struct t_noise_table2d {
    int32_t perm[514];
    float grad[514][2];
};
struct t_noise_table3d {
    int32_t perm[514];
    float grad[514][3];
};

// Filled by static initialisers from the C library's rand, never seeded
// before, so they are identical in every run.
extern t_noise_table1d g_noise1d;
extern t_noise_table2d g_noise2d;
extern t_noise_table3d g_noise3d;

// Permutation 0..255 shuffled with the random source, one normalised gradient per point, the first 258
// entries repeated after the 256.
void InitNoiseTable1D(t_noise_table1d& table, int (*random)());
void InitNoiseTable2D(t_noise_table2d& table, int (*random)());
void InitNoiseTable3D(t_noise_table3d& table, int (*random)());

// One-dimensional gradient noise over g_noise1d: cell floor(x) & 255, fraction x - floor(x), in
// [-0.5, 0.5]; 0 at whole numbers (every float from 2^24 on) and for NaN.
float Noise1D(float x);

// Waveform parameters.
struct t_waveform {
    float amplitude, period, pause, base, phase;
};
enum EWaveform { WAVE_NOISE = 0, WAVE_SINE = 1, WAVE_RAMP_UP = 2, WAVE_RAMP_DOWN = 3, WAVE_PULSE = 4, WAVE_NOISE_STEP = 5 };

// The waveform's value at time t (0 for an unknown mode). A ramp or pulse whose cycle or period is 0,
// and a falling ramp whose pause is 0, give the value after the active part: the base.
float EvalWaveform(float t, const t_waveform& wave, int mode);
