// The per-frame work of the animation controllers. BM_ControllerUpdateAtTime:
// UpdateAtTime of a test controller with 8 FLOAT tracks of 100 keys, each
// written through its path to a member of the controller; its peer
// BM_PlainKeySearchAndBlend does the same key search (std::upper_bound) and
// blend over 8 std::vectors of the same keys, with no n-tuple and no path
// write, so the ratio is the cost of the tracks' interface and the path
// write. BM_TransformGetMatrix: GetMatrix of a 50-key transform track at
// random times (curves built once); its peer BM_GlmLerpSlerpMatrix finds the
// same two keys and interpolates them linearly and by slerp on GLM, so the
// ratio is the cost of the splines and the quadrangle interpolation. One
// iteration is one call: the Time column is nanoseconds per call, and each
// figure is read as a ratio to its peer below it.
#include "support/cinematics/cine_world.h"
#include "support/cinematics/test_controller.h"

#include "cinematics/params/anim_param_tm.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/kernel/kernel.h"
#include "foundation/random/mt_random.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 8;
constexpr int kKeys = 100;
constexpr int kTransformKeys = 50;
constexpr int kTimes = 1024;

std::string BenchDefinitions()
{
    std::string text = "bench_controller\n{\n    properties\n    {\n";
    for (int t = 0; t < kTracks; ++t)
        text += "        { property_id \"f" + std::to_string(t) +
                "\" \"\" property_animatable \"animatable_param_float\" \"\" property_ui_widget \"float\" \"\" "
                "property_ntuple \"f\" \"\" }\n";
    return text + "    }\n}\n";
}

float KeyValue(int track, int key) { return std::sin(0.37f * float(key) + float(track)); }

// A float track record of kKeys keys one second apart.
std::string FloatTrack(int track)
{
    std::string text = "1 " + std::to_string(kKeys);
    char key[64];
    for (int k = 0; k < kKeys; ++k) {
        std::snprintf(key, sizeof(key), " %d %.9g 0", k, double(KeyValue(track, k)));
        text += key;
    }
    return text;
}

// The transform of key k: a turn about z and y growing with k, a position along a wavy path.
Matrix44 TransformKey(int k)
{
    const float a = 0.3f * float(k), b = 0.1f * float(k);
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // Rz(a) · Ry(b)
    return Matrix44{{ca * cb, -sa, ca * sb, float(k), sa * cb, ca, sa * sb, std::sin(b) * 5.0f, -sb, 0.0f, cb,
                     0.5f * float(k % 7), 0.0f, 0.0f, 0.0f, 1.0f}};
}

struct t_setup {
    std::unique_ptr<cine_support::CCineWorld> world;
    std::unique_ptr<cine_support::CTestController> controller;
    CAnimatableParamTM transform;
    std::vector<float> times;            // random times in [0, kKeys)
    std::vector<float> transform_times;  // random times in [0, kTransformKeys)
};

int ReadTrackText(CAnimatableParam& param, const std::string& text)
{
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("bench", &source, &g_TextLexer, 0);
    return param.Init(&stream);
}

t_setup& Setup()
{
    static t_setup* setup = [] {
        KernelStartup();
        auto* s = new t_setup;
        s->world = std::make_unique<cine_support::CCineWorld>(cine_support::kTestControllerDefs);
        if (!s->world->Ok() || !s->world->Define(BenchDefinitions()))
            std::abort();
        s->controller = std::make_unique<cine_support::CTestController>(&s->world->Scene(), "bench_controller");
        if (s->controller->GetParamCount() != kTracks)
            std::abort();
        for (int t = 0; t < kTracks; ++t) {
            if (!ReadTrackText(*s->controller->GetParam(t), FloatTrack(t)))
                std::abort();
        }
        std::string text = "1 " + std::to_string(kTransformKeys);
        char number[64];
        for (int k = 0; k < kTransformKeys; ++k) {
            text += " " + std::to_string(k);
            for (float value : TransformKey(k).m) {
                std::snprintf(number, sizeof(number), " %.9g", double(value));
                text += number;
            }
            text += " 0";
        }
        if (!ReadTrackText(s->transform, text))
            std::abort();
        CMTRandom random;
        for (int i = 0; i < kTimes; ++i) {
            const float u = float(random.RandInt()) * 2.3283064e-10f;
            s->times.push_back(u * float(kKeys - 1));
            s->transform_times.push_back(u * float(kTransformKeys - 1));
        }
        return s;
    }();
    return *setup;
}

void BM_ControllerUpdateAtTime(benchmark::State& state)
{
    t_setup& setup = Setup();
    size_t i = 0;
    for (auto _ : state) {
        setup.controller->UpdateAtTime(setup.times[i++ & (kTimes - 1)]);
        benchmark::DoNotOptimize(setup.controller->f);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ControllerUpdateAtTime);

// The same keys as plain vectors, searched and blended as the FLOAT track does.
void BM_PlainKeySearchAndBlend(benchmark::State& state)
{
    Setup();
    std::vector<float> key_times(kKeys);
    std::vector<std::vector<float>> values(kTracks, std::vector<float>(kKeys));
    for (int k = 0; k < kKeys; ++k) {
        key_times[size_t(k)] = float(k);
        for (int t = 0; t < kTracks; ++t)
            values[size_t(t)][size_t(k)] = KeyValue(t, k);
    }
    const std::vector<float>& times = Setup().times;
    size_t i = 0;
    for (auto _ : state) {
        const float time = times[i++ & (kTimes - 1)];
        for (int t = 0; t < kTracks; ++t) {
            const std::vector<float>& track = values[size_t(t)];
            const size_t next = size_t(std::upper_bound(key_times.begin(), key_times.end(), time) - key_times.begin());
            float value = 0.0f;
            if (next == 0 || next == key_times.size()) {
                value = track[next == 0 ? 0 : next - 1];
            } else {
                const float t0 = key_times[next - 1], t1 = key_times[next];
                const float f = (time - t0) / (t1 - t0 + 0.00001f);
                value = track[next - 1] + (track[next] - track[next - 1]) * f;
            }
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainKeySearchAndBlend);

void BM_TransformGetMatrix(benchmark::State& state)
{
    t_setup& setup = Setup();
    Matrix44 m;
    setup.transform.GetMatrix(0.0f, &m);
    size_t i = 0;
    for (auto _ : state) {
        setup.transform.GetMatrix(setup.transform_times[i++ & (kTimes - 1)], &m);
        benchmark::DoNotOptimize(m.m[3]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformGetMatrix);

// The same keys as GLM positions and rotations, the bracketing pair blended linearly and by slerp.
void BM_GlmLerpSlerpMatrix(benchmark::State& state)
{
    std::vector<float> key_times(kTransformKeys);
    std::vector<glm::vec3> positions(kTransformKeys);
    std::vector<glm::quat> rotations(kTransformKeys);
    for (int k = 0; k < kTransformKeys; ++k) {
        const Matrix44 m = TransformKey(k);
        key_times[size_t(k)] = float(k);
        positions[size_t(k)] = glm::vec3(m.m[3], m.m[7], m.m[11]);
        const glm::mat3 rotation(m.m[0], m.m[4], m.m[8], m.m[1], m.m[5], m.m[9], m.m[2], m.m[6], m.m[10]);
        rotations[size_t(k)] = glm::quat_cast(rotation);
    }
    const std::vector<float>& times = Setup().transform_times;
    size_t i = 0;
    glm::mat4 out(1.0f);
    for (auto _ : state) {
        const float time = times[i++ & (kTimes - 1)];
        const size_t next = std::min(
            size_t(std::upper_bound(key_times.begin(), key_times.end(), time) - key_times.begin()), key_times.size() - 1);
        const size_t at = next == 0 ? 0 : next - 1;
        const float u = next == at ? 0.0f : (time - key_times[at]) / (key_times[next] - key_times[at]);
        out = glm::mat4_cast(glm::slerp(rotations[at], rotations[next], u));
        out[3] = glm::vec4(glm::mix(positions[at], positions[next], u), 1.0f);
        benchmark::DoNotOptimize(out[3][0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlmLerpSlerpMatrix);

}  // namespace
