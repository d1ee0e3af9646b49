// Sampling and the matrix cache of a 30-bone skeleton playing two sequences
// (20 keys a track, the second blended at weight 0.4): the sequencer's
// AccessMatrixCache per new time, and, as the peer, the same loop written on
// GLM (binary search of the keys, linear and spherical interpolation, the
// blend, the local matrix from rotation, scale and position, and the product
// down the hierarchy). Figures are bones per second.
#include "anim/anim_engine.h"
#include "anim/anim_sequence.h"
#include "anim/anim_sequencer.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/kernel/kernel.h"
#include "support/memory_file_system.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBones = 30;
constexpr int kKeys = 20;
constexpr int kLastTick = 30 * 160;  // one second at 30 frames of 160 ticks

// Bone b hangs from bone (b - 1) / 2: a binary tree five levels deep.
int Parent(int bone) { return bone == 0 ? -1 : (bone - 1) / 2; }

// Skeleton, clips and ToGlm's lookup all take bone names from here, so the three must agree on
// this one spelling.
std::string BoneName(int bone) { return "bone" + std::to_string(bone); }

// Builds the record depth first: name, index, twelve transform numbers, child count, then each
// child's whole record. Recursion ends because a child's index is higher than its parent's. Bone
// 14 has only child 29, since 30 is out of range.
std::string SkeletonNode(int bone)
{
    std::string text = "{ \"" + BoneName(bone) + "\" " + std::to_string(bone) + " 1 0 0 0.3 0 1 0 0.1 0 0 1 0 ";
    std::vector<int> children;
    for (int c = 1; c < kBones; ++c)
        if (Parent(c) == bone)
            children.push_back(c);
    text += std::to_string(children.size());
    for (int c : children)
        text += " " + SkeletonNode(c);
    return text + " }";
}

// A clip with every bone keyed: positions and rotations from sinusoids, the seed shifting the phase.
std::string Clip(float seed)
{
    // The header repeats kLastTick, the 160 ticks, the 30 frames and kBones as text, so it has to
    // change along with those constants.
    std::string text = "1 ANIM_SEQUENCE \"c\" { 2 0 " + std::to_string(kLastTick) + " 160 30 " +
                       std::to_string(kBones) + "\n";
    char key[160];
    for (int b = 0; b < kBones; ++b) {
        text += "{ \"" + BoneName(b) + "\" " + std::to_string(b) + " " + std::to_string(kKeys);
        for (int k = 0; k < kKeys; ++k) {
            // u runs from 0 to 1 over the keys, so 6.28 * u is almost a full turn and the last key
            // nearly equals the first; the looped clip wraps without a visible jump.
            const float u = float(k) / float(kKeys - 1);
            // Multiplying before the integer division puts the last key exactly on tick 4800.
            // Dividing first would give 252 * 19 = 4788. Keys fall on 0, 252, 505 and so on.
            std::snprintf(key, sizeof(key), " %d %f %f %f", kLastTick * k / (kKeys - 1), 0.3f + 0.05f * std::sin(6.28f * u + seed),
                          0.1f * std::cos(6.28f * u + seed + float(b)), 0.0f);
            text += key;
        }
        text += " " + std::to_string(kKeys);
        for (int k = 0; k < kKeys; ++k) {
            const float u = float(k) / float(kKeys - 1);
            std::snprintf(key, sizeof(key), " %d 0 0 1 %f", kLastTick * k / (kKeys - 1),
                          0.6f * std::sin(6.28f * u + seed + 0.3f * float(b)));
            text += key;
        }
        text += " 0 }\n";
    }
    return text + "}\n";
}

struct t_setup {
    CMemoryFileSystem* memory = new CMemoryFileSystem;
    CMultiFileSystem files{nullptr};
    std::unique_ptr<CAnimEngine> engine;
    std::unique_ptr<CAnimSequencer> sequencer;
    CAnimSequence* clips[2] = {};
};

t_setup& Setup()
{
    // Built on the first call and shared by both benchmarks. The object is never deleted, so the
    // file system, engine and sequencer stay valid until the process ends.
    static t_setup* setup = [] {
        KernelStartup();
        auto* s = new t_setup;
        s->memory->SetFile("DATA\\MODELS\\ANIMATIONS\\a.anim", Clip(0.0f));
        s->memory->SetFile("DATA\\MODELS\\ANIMATIONS\\b.anim", Clip(1.7f));
        s->files.Mount(s->memory);
        s->engine = std::make_unique<CAnimEngine>(&s->files);
        // The source is given a pointer into this string, which stays alive until Load has
        // finished.
        const std::string block = "1 SKELETON \"bone0\" 1 " + SkeletonNode(0) + " 0";
        CSourceMem source;
        source.SetData(block.data(), block.size());
        CIStream stream;
        stream.OpenSource("bench.mdl", &source, nullptr, 0);
        s->sequencer = std::make_unique<CAnimSequencer>(s->engine.get());
        if (!s->sequencer->Load(&stream))
            std::abort();
        const char* names[2] = {"a.anim", "b.anim"};
        const float weights[2] = {1.0f, 0.4f};
        for (int i = 0; i < 2; ++i) {
            CAnimSequencer::t_loaded_sequence* loaded = s->sequencer->LoadSequence(names[i]);
            if (!loaded || !s->sequencer->Play(loaded, 0.0f, 0.0f, 30.0f, CAnimSequence::LOOP, 0, 0, weights[i], -1, -1))
                std::abort();
            // Kept so that ToGlm can copy the keys as the engine parsed them, which gives both
            // benchmarks the same input.
            s->clips[i] = loaded->sequence;
        }
        return s;
    }();
    return *setup;
}

void BM_SequencerMatrixCache(benchmark::State& state)
{
    CAnimSequencer& sequencer = *Setup().sequencer;
    float time = 0.0f;
    for (auto _ : state) {
        // Each pass asks for a new time, so the matrices of the previous pass can't serve as the
        // answer. The step is about 66 ticks, roughly a quarter of the gap between keys.
        time += 0.0137f;
        sequencer.SetTime(time);
        sequencer.AccessMatrixCache(1);
        benchmark::DoNotOptimize(sequencer.GetBones()[kBones - 1].tm.m[3]);
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_SequencerMatrixCache);

// The same clips in GLM's types.
struct t_glm_track {
    // Positions and rotations have separate key times, so each sample needs two searches.
    std::vector<float> pos_times, rot_times;
    std::vector<glm::vec3> positions;
    std::vector<glm::quat> rotations;
};

struct t_glm_clip {
    std::vector<t_glm_track> bones;  // by bone index
};

t_glm_clip ToGlm(CAnimSequence& clip)
{
    t_glm_clip out;
    out.bones.resize(kBones);
    for (int b = 0; b < kBones; ++b) {
        // The result is used unchecked: Clip writes a node for every bone name, so the lookup has
        // to succeed for these clips.
        const CAnimSequence::t_node* node = clip.FindNode(BoneName(b).c_str());
        t_glm_track& track = out.bones[size_t(b)];
        for (const auto& key : node->positions) {
            track.pos_times.push_back(key.time);
            track.positions.emplace_back(key.x, key.y, key.z);
        }
        for (const auto& key : node->rotations) {
            track.rot_times.push_back(key.time);
            // GLM's quaternion constructor takes w first.
            track.rotations.emplace_back(key.q.w, key.q.x, key.q.y, key.q.z);
        }
    }
    return out;
}

// The key at or before t and the parameter to the next one.
size_t Find(const std::vector<float>& times, float t, float* u)
{
    // upper_bound finds the first key after t, and one step back is the key at or before it; max
    // keeps a t before the first key at index 0. With keys 0, 252, 505 and t = 300, the result is
    // index 1 and u = 48 / 253, about 0.19. The times must be sorted and not empty, because size()
    // - 1 would wrap.
    const size_t at = size_t(std::max<std::ptrdiff_t>(
        std::upper_bound(times.begin(), times.end(), t) - times.begin() - 1, 0));
    const size_t next = std::min(at + 1, times.size() - 1);
    // On the last key next equals at and the span is 0, so the division is skipped; both ends are
    // then the same key and u has no effect.
    const float span = times[next] - times[at];
    *u = std::min(span > 0.00001f ? (t - times[at]) / span : t - times[at], 1.0f);
    return at;
}

void SampleGlm(const t_glm_track& track, float tick, glm::vec3* pos, glm::quat* rot)
{
    float u = 0.0f;
    size_t a = Find(track.pos_times, tick, &u);
    size_t b = std::min(a + 1, track.positions.size() - 1);
    *pos = glm::mix(track.positions[a], track.positions[b], u);
    a = Find(track.rot_times, tick, &u);
    b = std::min(a + 1, track.rotations.size() - 1);
    *rot = glm::slerp(track.rotations[a], track.rotations[b], u);
}

void BM_GlmSampleSlerpCompose(benchmark::State& state)
{
    t_setup& setup = Setup();
    // Converted before the loop, so the copying isn't timed.
    const t_glm_clip clips[2] = {ToGlm(*setup.clips[0]), ToGlm(*setup.clips[1])};
    std::vector<glm::mat4> model(kBones);
    float time = 0.0f;
    for (auto _ : state) {
        time += 0.0137f;
        const float whole = std::floor(time * 30.0f * 160.0f);
        // Wraps the time into the loop: 1.5 s is tick 7200, which becomes 2400. Tick 4800 itself
        // becomes 0.
        const float tick = std::fmod(whole, float(kLastTick));
        for (int b = 0; b < kBones; ++b) {
            glm::vec3 pos, pos2;
            glm::quat rot, rot2;
            SampleGlm(clips[0].bones[size_t(b)], tick, &pos, &rot);
            SampleGlm(clips[1].bones[size_t(b)], tick, &pos2, &rot2);
            // 0.4 repeats the second clip's weight in Setup and must change with it. Positions
            // 0.30 and 0.35 blend to 0.32.
            pos = glm::mix(pos, pos2, 0.4f);
            rot = glm::slerp(rot, rot2, 0.4f);
            const glm::mat4 local = glm::translate(glm::mat4(1.0f), pos) * glm::mat4_cast(rot);
            // A parent's index is lower than its child's, so going upwards finds the parent's
            // matrix already computed in this pass.
            model[size_t(b)] = b == 0 ? local : model[size_t(Parent(b))] * local;
        }
        // Reads the x position of bone 29, the same value the sequencer benchmark reads. It
        // depends on the chain 14, 6, 2, 0.
        benchmark::DoNotOptimize(model[kBones - 1][3][0]);
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_GlmSampleSlerpCompose);

} // namespace
