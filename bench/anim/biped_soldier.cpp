// One frame of one character: the demo soldier's movement graph played as an
// owner plays it (the biped context written, the sequencer's time set every
// 1/60 s, the bones built in model space by AccessMatrixCache) while walking,
// while walking with a rifle aimed, and while idling. The peer is a keyed
// sequencer on the same skeleton sampling the same clips into the same bones
// (walk_f for walking and aiming, the idle clip for idling), so the ratio is
// what the biped's procedural work costs on top of plain sampling. Figures
// are frames per second (items) and the allocations per frame after the
// warm-up (allocs_per_frame, which must be 0).
#include "anim/anim_engine.h"
#include "anim/anim_sequence.h"
#include "anim/manim_kinds.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/kernel/kernel.h"
#include "foundation/memory/malloc_wrap.h"
#include "support/anim/soldier_owner.h"
#include "support/anim/test_manim_server.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 120;  // past the first frame's measuring, the walk start and any fade

struct t_setup {
    CMultiFileSystem files{nullptr};
    std::unique_ptr<CAnimEngine> engine;
    std::unique_ptr<CTestAnimCore> core;
    std::unique_ptr<CTextMAnimServer> server;
    std::string skeleton;
};

std::string ReadFile(const char* path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

t_setup& Setup()
{
    static t_setup* setup = [] {
        KernelStartup();
        auto* s = new t_setup;
        if (!s->files.Init(CORVANE_DEMO_STAGED "/"))
            std::abort();
        s->engine = std::make_unique<CAnimEngine>(&s->files);
        s->core = std::make_unique<CTestAnimCore>();
        s->core->m_anim = s->engine.get();
        s->server = std::make_unique<CTextMAnimServer>(s->core.get());
        s->core->m_server = s->server.get();
        if (!RegisterMAnimGraphKinds(s->core.get()))
            std::abort();
        s->server->SetText("movement.manim",
                           ReadFile(CORVANE_DEMO_STAGED "/DATA/MANIMATIONS/MOVEMENTEXT/biped_movement_ext_16.manim"));
        s->skeleton = ReadFile(CORVANE_DEMO_STAGED "/DATA/MODELS/DEMO/soldier.skeleton");
        return s;
    }();
    return *setup;
}

enum EActivity { WALK, AIM, IDLE };

void Report(benchmark::State& state, uint32_t allocs_before)
{
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(GetAllocCallCount() - allocs_before) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_BipedFrame(benchmark::State& state, EActivity activity)
{
    CSoldierOwner owner(Setup().core.get(), Setup().skeleton, "movement.manim");
    if (!owner.IsReady())
        std::abort();
    CMAnimBipedCtx& ctx = owner.Ctx();
    ctx.m_move_dir = 1.5707964f;
    if (activity != IDLE)
        ctx.m_speed = 1.5f;
    if (activity == AIM) {
        ctx.m_weapon_style = 2;
        ctx.SetAim(1, Vec3(3.0f, 1.5f, 10.0f), 0.5f);
    }
    for (int i = 0; i < kWarmUpFrames; ++i)
        owner.Frame(kStep);
    const uint32_t allocs_before = GetAllocCallCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(owner.Frame(kStep));
    Report(state, allocs_before);
}
BENCHMARK_CAPTURE(BM_BipedFrame, walk, WALK);
BENCHMARK_CAPTURE(BM_BipedFrame, aim, AIM);
BENCHMARK_CAPTURE(BM_BipedFrame, idle, IDLE);

void BM_KeyedFrame(benchmark::State& state, EActivity activity)
{
    CAnimSequencer sequencer(Setup().engine.get());
    CSourceMem source;
    source.SetData(Setup().skeleton.data(), Setup().skeleton.size());
    CIStream stream;
    stream.OpenSource("soldier.mdl", &source, nullptr, 0);
    if (!sequencer.Load(&stream))
        std::abort();
    const char* clip = activity == IDLE ? "idle.anim" : "walk_f.anim";
    sequencer.Play(sequencer.LoadSequence(clip), 0.0f, 0.0f, 30.0f, CAnimSequence::LOOP, 0, 0, 1.0f, -1, -1);
    float time = 0.0f;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        sequencer.SetTime(time += kStep);
        sequencer.AccessMatrixCache(1);
    }
    const uint32_t allocs_before = GetAllocCallCount();
    for (auto _ : state) {
        sequencer.SetTime(time += kStep);
        benchmark::DoNotOptimize(sequencer.AccessMatrixCache(1));
    }
    Report(state, allocs_before);
}
BENCHMARK_CAPTURE(BM_KeyedFrame, walk, WALK);
BENCHMARK_CAPTURE(BM_KeyedFrame, aim, AIM);
BENCHMARK_CAPTURE(BM_KeyedFrame, idle, IDLE);

} // namespace
