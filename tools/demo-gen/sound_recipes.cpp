// Sounds made from sines and filtered noise. Every sound starts and ends in
// short ramps so that it neither clicks when played nor when looped.
#include "recipes.h"

#include "foundation/random/mt_random.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double c_two_pi = 6.283185307179586;

size_t SampleCount(int ms)
{
    return static_cast<size_t>(ms) * c_demo_sample_rate / 1000;
}

// Linear ramps over the first and the last milliseconds.
void RampEdges(std::vector<float>* samples, int attack_ms, int release_ms)
{
    const size_t n = samples->size();
    const size_t attack = std::min(n, SampleCount(attack_ms));
    const size_t release = std::min(n, SampleCount(release_ms));
    for (size_t i = 0; i < attack; ++i)
        (*samples)[i] *= static_cast<float>(i) / static_cast<float>(attack);
    for (size_t i = 0; i < release; ++i)
        (*samples)[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(release);
}

// Scales the samples so that the loudest one has the given magnitude.
void NormalisePeak(std::vector<float>* samples, float peak)
{
    float loudest = 0.0f;
    for (float s : *samples)
        loudest = std::max(loudest, std::fabs(s));
    if (loudest > 0.0f)
        for (float& s : *samples)
            s *= peak / loudest;
}

// exp(-t / decay) with a decay of 0 meaning none.
double Decay(double t_ms, int decay_ms)
{
    return decay_ms > 0 ? std::exp(-t_ms / decay_ms) : 1.0;
}

}  // namespace

// tone: a sine with a quarter of its octave, gliding from hz to to_hz, fading
// with decay_ms (0: held).
void MakeTone(CRecipeParams& params, t_recipe_result* result)
{
    const int hz = params.Int("hz", 440, 20, 10000);
    const int to_hz = params.Int("to_hz", hz, 20, 10000);
    const int ms = params.Int("ms", 200, 10, 10000);
    const int decay_ms = params.Int("decay_ms", 0, 0, 10000);
    const float volume = params.Float("volume", 0.5f, 0.0f, 1.0f);
    std::vector<float>& out = result->samples;
    out.resize(SampleCount(ms));
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double f = hz + (to_hz - hz) * static_cast<double>(i) / static_cast<double>(out.size());
        phase += c_two_pi * f / c_demo_sample_rate;
        const double t_ms = 1000.0 * static_cast<double>(i) / c_demo_sample_rate;
        out[i] = static_cast<float>(Decay(t_ms, decay_ms) * (std::sin(phase) + 0.25 * std::sin(2.0 * phase)));
    }
    NormalisePeak(&out, volume);
    RampEdges(&out, 3, 5);
}

// noise: white noise of the engine's generator (seeded) through a one-pole
// low-pass at cutoff_hz; a burst fading with decay_ms, or with decay_ms 0 a
// steady noise that swells once over its length (so that it loops).
void MakeNoise(CRecipeParams& params, t_recipe_result* result)
{
    const int ms = params.Int("ms", 300, 10, 10000);
    const int seed = params.Int("seed", 1, 0, 0x7FFFFFFF);
    const int cutoff_hz = params.Int("cutoff_hz", 2000, 20, 10000);
    const int decay_ms = params.Int("decay_ms", 0, 0, 10000);
    const float volume = params.Float("volume", 0.5f, 0.0f, 1.0f);
    CMTRandom random;
    random.Seed(static_cast<uint32_t>(seed));
    random.Reload();
    const double a = 1.0 - std::exp(-c_two_pi * cutoff_hz / c_demo_sample_rate);
    std::vector<float>& out = result->samples;
    out.resize(SampleCount(ms));
    double y = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double white = 2.0 * RandUnit(random.RandInt()) - 1.0;
        y += a * (white - y);
        const double t = static_cast<double>(i) / static_cast<double>(out.size());
        const double shape =
            decay_ms > 0 ? Decay(1000.0 * i / c_demo_sample_rate, decay_ms) : 0.7 - 0.3 * std::cos(c_two_pi * t);
        out[i] = static_cast<float>(y * shape);
    }
    NormalisePeak(&out, volume);
    RampEdges(&out, 3, 5);
}

// melody: the notes (semitones above root_hz) one after another in equal
// parts of the length, each a plucked sine with two overtones, over a held
// bass an octave below the root.
void MakeMelody(CRecipeParams& params, t_recipe_result* result)
{
    const int ms = params.Int("ms", 2000, 100, 60000);
    const std::vector<int> notes = params.IntList("notes", {0, 4, 7, 12}, -24, 24);
    const int root_hz = params.Int("root_hz", 220, 40, 2000);
    const float volume = params.Float("volume", 0.5f, 0.0f, 1.0f);
    std::vector<float>& out = result->samples;
    out.resize(SampleCount(ms));
    const size_t note_length = std::max<size_t>(1, out.size() / notes.size());
    const double note_ms = 1000.0 * static_cast<double>(note_length) / c_demo_sample_rate;
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t index = std::min(i / note_length, notes.size() - 1);
        const double t = static_cast<double>(i - index * note_length) / c_demo_sample_rate;
        const double f = root_hz * std::pow(2.0, notes[index] / 12.0);
        const double p = c_two_pi * f * t;
        const double pluck = std::min(1.0, t / 0.005) * std::exp(-1000.0 * t / (note_ms / 3.0));
        const double voice = std::sin(p) + 0.3 * std::sin(2.0 * p) + 0.1 * std::sin(3.0 * p);
        const double bass = 0.35 * std::sin(c_two_pi * 0.5 * root_hz * static_cast<double>(i) / c_demo_sample_rate);
        out[i] = static_cast<float>(pluck * voice + bass);
    }
    NormalisePeak(&out, volume);
    RampEdges(&out, 10, 10);
}
