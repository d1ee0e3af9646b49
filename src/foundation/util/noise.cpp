#include "foundation/util/noise.h"

#include <cmath>
#include <cstdlib>
#include <utility>

t_noise_table1d g_noise1d;
t_noise_table2d g_noise2d;
t_noise_table3d g_noise3d;

namespace {

// ((r mod 512) - 256) / 256 for a fresh random number (the remainder keeps the sign of r).
float RandomComponent(int (*random)()) { return float(random() % 512 - 256) / 256.0f; }

template <int N>
void Normalise(float* g)
{
    float length = 0.0f;
    for (int k = 0; k < N; ++k)
        length += g[k] * g[k];
    length = std::sqrt(length);
    if (length < 0.0001f)
        length = 0.0001f;
    for (int k = 0; k < N; ++k)
        g[k] /= length;
}

template <int N, typename T, typename G>
void InitTable(T& table, G grad, int (*random)())
{
    for (int i = 0; i < 256; ++i) {
        table.perm[i] = i;
        float* g = grad(i);
        for (int k = 0; k < N; ++k)
            g[k] = RandomComponent(random);
        Normalise<N>(g);
    }
    for (int k = 255; k > 0; --k)
        std::swap(table.perm[k], table.perm[random() & 255]);
    for (int i = 0; i < 258; ++i) {
        table.perm[256 + i] = table.perm[i];
        float* from = grad(i);
        float* to = grad(256 + i);
        for (int k = 0; k < N; ++k)
            to[k] = from[k];
    }
}

int LibraryRand() { return rand(); }

// The three tables in this order, before main.
struct t_noise_init {
    t_noise_init()
    {
        InitNoiseTable1D(g_noise1d, LibraryRand);
        InitNoiseTable2D(g_noise2d, LibraryRand);
        InitNoiseTable3D(g_noise3d, LibraryRand);
    }
} g_noise_init;

float SCurve(float t) { return t * t * (3.0f - 2.0f * t); }

} // namespace

void InitNoiseTable1D(t_noise_table1d& table, int (*random)())
{
    InitTable<1>(table, [&](int i) { return &table.grad[i]; }, random);
}

void InitNoiseTable2D(t_noise_table2d& table, int (*random)())
{
    InitTable<2>(table, [&](int i) { return table.grad[i]; }, random);
}

void InitNoiseTable3D(t_noise_table3d& table, int (*random)())
{
    InitTable<3>(table, [&](int i) { return table.grad[i]; }, random);
}

float Noise1D(float x)
{
    // From 2^24 on every float is a whole number: the noise is 0 at whole numbers (and for NaN).
    if (!(std::fabs(x) < 16777216.0f))
        return 0.0f;
    const float cell = std::floor(x);
    const int b0 = int(int64_t(cell) & 255);
    const float f = x - cell;
    const float a = g_noise1d.grad[g_noise1d.perm[b0]] * f;
    const float b = g_noise1d.grad[g_noise1d.perm[b0 + 1]] * (f - 1.0f);
    return a + (b - a) * SCurve(f);
}

float EvalWaveform(float t, const t_waveform& wave, int mode)
{
    const float a = wave.amplitude, p = wave.period, q = wave.pause, b = wave.base;
    float u = t + wave.phase;
    if (mode == WAVE_NOISE)
        return (Noise1D(u / (p + 0.0001f)) + 0.5f) * a + b;
    if (mode == WAVE_SINE)
        return a * std::sin(2.0f * float(M_PI) / p * u) + b;
    if (mode == WAVE_NOISE_STEP)
        return Noise1D(u / (p + 0.0001f)) + 0.5f >= 0.5f ? b + a : b;
    if (mode < WAVE_RAMP_UP || mode > WAVE_PULSE)
        return 0.0f;
    float cycle = p + q;
    // No cycle, no active part, or a falling ramp without a pause: only the value afterwards is defined.
    if (cycle == 0.0f || p == 0.0f || (mode == WAVE_RAMP_DOWN && q == 0.0f))
        return b;
    // floor(u / C): round(2u/C - 0.5) halved with an arithmetic shift, in single precision.
    long twice = std::lrint(2.0f * u / cycle - 0.5f);
    float d = u - cycle * float(twice >> 1);
    if (d >= p)
        return b;
    if (mode == WAVE_RAMP_UP)
        return a / p * d + b;
    if (mode == WAVE_RAMP_DOWN)
        return a + b - d * a / q;
    return a + b;
}
