// One update pass of the OpenAL back-end with 100 and with 1000 playing 3-D
// sounds on 128 channels (OpenAL Soft's loopback device, nothing mixed),
// beside the OpenAL calls a pass makes when every channel's parameters
// changed (the same 128 sources, set straight through OpenAL). And the fast
// inverse square root and exponential the pass scores with, beside std::sqrt
// and std::exp over the ranges the pass uses, with their largest relative
// error as a counter.
#include "demo-gen/sound_files.h"
#include "foundation/math/fast_exp.h"
#include "foundation/math/fast_inv_sqrt.h"
#include "sound/openal/openal_sound_system.h"
#include "support/sound/core_folder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// A started core with an OpenAL back-end on the loopback device and the sounds playing.
struct t_world {
    CCoreFolder folder;
    std::unique_ptr<COpenALSoundSystem> sound;
    double now = 0.0;

    explicit t_world(int sounds)
    {
        std::vector<float> samples(22050);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5f * std::sin(float(i) * 0.125f);
        std::vector<uint8_t> wav;
        EncodeWav(samples, 22050, &wav);
        folder.Write("DATA/SOUNDS/loop.wav", std::string(wav.begin(), wav.end()));
        if (folder.Start() != 1)
            std::abort();
        sound = std::make_unique<COpenALSoundSystem>(folder.GetCore());
        sound->UseLoopback(44100);
        sound->SetTimeSource([this] { return now; });
        if (sound->Init() != 1)
            std::abort();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> spread(-100.0f, 100.0f);
        for (int i = 0; i < sounds; ++i) {
            const t_sound_id id = sound->CreateSoundEmitter("loop.wav", 0);
            const Vec3 at(spread(random), spread(random), spread(random));
            sound->SetSoundPosition(id, &at);
            sound->SetSoundDistances(id, 1.0f, 500.0f);
            sound->SetPlaying(id, 1, 1);
        }
        Pass();
    }
    void Pass()
    {
        now += 0.02;
        sound->Tick(-1.0f, -1.0f);
        sound->Update();
    }
};

void BM_UpdatePass(benchmark::State& state)
{
    t_world world(int(state.range(0)));
    for (auto _ : state)
        world.Pass();
    state.counters["channels"] = world.sound->GetChannelCount();
}
BENCHMARK(BM_UpdatePass)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Peer: every parameter of a changed record sent to each of the 128 sources.
void BM_OpenALParamsOf128Sources(benchmark::State& state)
{
    t_world world(128);
    const COpenALTable& al = *world.sound->GetTable();
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.001f;
        for (int32_t i = 0; i < world.sound->GetChannelCount(); ++i) {
            const ALuint source = world.sound->GetChannel(i).source;
            al.alSourcef(source, AL_GAIN, 0.9f);
            al.alSourcef(source, AL_PITCH, 1.0f);
            al.alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
            al.alSourcef(source, AL_MAX_DISTANCE, 500.0f);
            al.alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
            al.alSource3f(source, AL_POSITION, x, 1.0f, 2.0f);
            al.alSource3f(source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
            al.alSourcef(source, AL_CONE_INNER_ANGLE, 360.0f);
            al.alSourcef(source, AL_CONE_OUTER_ANGLE, 360.0f);
            al.alSourcef(source, AL_CONE_OUTER_GAIN, 1.0f);
            al.alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
            al.alSourcei(source, AL_LOOPING, AL_TRUE);
        }
    }
}
BENCHMARK(BM_OpenALParamsOf128Sources)->Unit(benchmark::kMicrosecond);

// Inputs spread over [low, high], logarithmically.
std::vector<float> Inputs(float low, float high)
{
    std::vector<float> inputs(4096);
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = low * std::pow(high / low, float(i) / float(inputs.size() - 1));
    return inputs;
}

// Squared distances the pass takes roots of: up to its 1500-unit limit.
const std::vector<float> kSquaredDistances = Inputs(0.01f, 2250000.0f);
// Exponents of the age term: 1.5 x ages from a millisecond to 460 seconds (beyond, the fast
// exponential saturates at e^700, where the age term is nothing either way).
const std::vector<float> kExponents = Inputs(0.0015f, 690.0f);

template <typename TFunction>
void Run(benchmark::State& state, const std::vector<float>& inputs, TFunction function, double max_error)
{
    for (auto _ : state) {
        for (float x : inputs)
            benchmark::DoNotOptimize(function(x));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(inputs.size()));
    state.counters["max_rel_error"] = max_error;
}

double LargestError(const std::vector<float>& inputs, double (*fast)(float), double (*exact)(float))
{
    double largest = 0.0;
    for (float x : inputs)
        largest = std::max(largest, std::fabs(fast(x) - exact(x)) / exact(x));
    return largest;
}

double FastDistance(float d2) { return 1.0 / FastInvSqrt(d2); }
double ExactDistance(float d2) { return std::sqrt(double(d2)); }
double FastGrowth(float x) { return FastExp(x); }
double ExactGrowth(float x) { return std::exp(double(x)); }

void BM_FastInvSqrtDistance(benchmark::State& state)
{
    Run(state, kSquaredDistances, [](float d2) { return 1.0f / FastInvSqrt(d2); },
        LargestError(kSquaredDistances, FastDistance, ExactDistance));
}
BENCHMARK(BM_FastInvSqrtDistance);

void BM_StdSqrtDistance(benchmark::State& state)
{
    Run(state, kSquaredDistances, [](float d2) { return std::sqrt(d2); }, 0.0);
}
BENCHMARK(BM_StdSqrtDistance);

void BM_FastExpAge(benchmark::State& state)
{
    Run(state, kExponents, [](float x) { return FastExp(x); }, LargestError(kExponents, FastGrowth, ExactGrowth));
}
BENCHMARK(BM_FastExpAge);

void BM_StdExpAge(benchmark::State& state)
{
    Run(state, kExponents, [](float x) { return std::exp(double(x)); }, 0.0);
}
BENCHMARK(BM_StdExpAge);

} // namespace
