// ParticleUpdateRender: one frame of a particle system of four emitters with
// 1000 live particles each: one Update (every emitter steps: ageing,
// integration, drag and speed limit, its box) and four RenderEmitter calls
// (sort far to near, billboards into the particle stream) on the recording
// device, whose stream hands out CPU batches and drops them. Counters: the
// time per frame (µs) and particles per millisecond.
//
// Peer, measured in the same run: ParticleUpdateRenderPeer, the least work a
// frame needs: the same 4000 particles in a plain array moved by one Euler
// step and written as six billboard vertices each into memory, with no
// ageing, sorting, colours or states. The report gives the ratio of the two.
#include "../../fuzz/core/quiet_kernel.h"
#include "geometry/particles/emitter_def.h"
#include "geometry/particles/particle_vertex.h"
#include "scene/particle_system.h"
#include "support/geometry/psys_world.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kEmitters = 4;
constexpr int kParticles = 1000;  // per emitter
constexpr float kFrame = 1.0f / 60.0f;

// An emitter that fills its list at once and keeps it full: one burst of 1000 (the list may hold
// max_particles + 1), particles that live for ages, drifting in random directions.
EmitterDef FullEmitter(int index)
{
    EmitterDef def;
    def.domain_type = EMITTER_DOMAIN_BOX;
    def.box_size = Vec3(10.0f, 10.0f, 10.0f);
    def.range_max = Vec3(1.0f, 1.0f, 1.0f);
    def.offset = Vec3(float(index) * 12.0f, 0.0f, 20.0f);
    def.dir_mode = 1;
    def.speed_min = 0.5f;
    def.speed_max = 1.5f;
    def.max_speed = 10.0f;
    def.size_start_min = def.size_start_max = 0.2f;
    def.size_end_min = def.size_end_max = 0.4f;
    def.color_start = 0xFFFFFFFFu;
    def.color_end = 0xFF808080u;
    def.alpha_start = 1.0f;
    def.alpha_end = 0.0f;
    def.src_blend = 5;
    def.dst_blend = 6;
    def.emission_mode = 2;  // for ever
    def.duration = 1.0f;
    def.life_min = def.life_max = 1.0e6f;
    def.emit_period = 0.0f;
    def.emit_count = kParticles;
    def.max_particles = kParticles - 1;
    def.fade_in = 0.1f;
    def.fade_out = 0.9f;
    def.update_rate = 0.0f;  // every frame
    return def;
}

struct t_setup {
    std::unique_ptr<CPSysWorld> world;
    std::unique_ptr<CParticleSystem> system;
    float now = 0.001f;
};

t_setup& Setup()
{
    static t_setup* setup = [] {
        StartQuietKernel();
        auto* s = new t_setup;
        s->world = std::make_unique<CPSysWorld>(CORVANE_DATA_DIR "/");
        if (!s->world->IsReady())
            std::abort();
        static_cast<CRecordingParticleStream*>(s->world->Context().batch)->SetRecording(false);
        s->system.reset(s->world->NewSystem());
        for (int index = 0; index < kEmitters; ++index) {
            int32_t size = 0;
            uint8_t* record = CPSysWorld::EmitterRecord(s->system.get(), index, &size);
            if (!record || size < kEmitterDefSize)
                std::abort();
            WriteEmitterDef(FullEmitter(index), record);
        }
        s->system->OnLoaded();
        s->system->Update(s->now, 0.0f);
        s->now += kFrame;
        s->system->Update(s->now, kFrame);
        if (s->system->GetParticleCount() != kEmitters * kParticles)
            std::abort();
        return s;
    }();
    return *setup;
}

void ParticleUpdateRender(benchmark::State& state)
{
    t_setup& s = Setup();
    PSysRenderCtx& ctx = s.world->Context();
    for (auto _ : state) {
        s.now += kFrame;
        s.system->Update(s.now, kFrame);
        ctx.time = s.now;
        for (int index = 0; index < kEmitters; ++index)
            s.system->RenderEmitter(index, &ctx);
    }
    if (s.system->GetParticleCount() != kEmitters * kParticles)
        state.SkipWithError("the particle count changed");
    state.counters["particles_per_ms"] =
        benchmark::Counter(double(kEmitters * kParticles) * double(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(ParticleUpdateRender)->Unit(benchmark::kMicrosecond);

void ParticleUpdateRenderPeer(benchmark::State& state)
{
    struct t_plain {
        Vec3 position, velocity;
        float size;
    };
    std::vector<t_plain> particles(size_t(kEmitters * kParticles));
    for (size_t i = 0; i < particles.size(); ++i)
        particles[i] = {Vec3(float(i % 17), float(i % 13), 20.0f), Vec3(0.5f, 0.25f, -0.5f), 0.3f};
    std::vector<t_particle_vertex> out(particles.size() * 6);
    const float corner[6][2] = {{-0.7f, -0.7f}, {0.7f, 0.7f}, {0.7f, -0.7f},
                                {-0.7f, -0.7f}, {-0.7f, 0.7f}, {0.7f, 0.7f}};
    for (auto _ : state) {
        t_particle_vertex* v = out.data();
        for (t_plain& p : particles) {
            p.position = Vec3Add(p.position, Vec3Scale(p.velocity, kFrame));
            for (const auto& c : corner)
                *v++ = {p.position.x + c[0] * p.size, p.position.y + c[1] * p.size, p.position.z, 0xFFFFFFFFu,
                        c[0] > 0 ? 1.0f : 0.0f, c[1] > 0 ? 0.0f : 1.0f};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["particles_per_ms"] =
        benchmark::Counter(double(particles.size()) * double(state.iterations()) * 1e-3, benchmark::Counter::kIsRate);
}
BENCHMARK(ParticleUpdateRenderPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
