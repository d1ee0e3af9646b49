// Arbitrary bytes as the emitter records "emitter0".."emitter3" of a "PSYS2"
// (the first byte says which records exist and how the rest is shared out;
// each record's bytes overwrite its start, all but the texture's shared-string
// slot, which only the record store writes), then the emitters are built, the
// system runs 50 updates and every emitter is drawn on the recording device.
// No crash, and no vertex written with a coordinate that is not finite.
#include "../core/quiet_kernel.h"
#include "../scene/kept_scene_object_table.h"
#include "geometry/particles/emitter_def.h"
#include "geometry/particles/particle_vertex.h"
#include "scene/particle_system.h"
#include "support/geometry/psys_world.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kMaxRecordBytes = 300;
constexpr int kUpdates = 50;
constexpr float kFrame = 1.0f / 30.0f;

CPSysWorld& World()
{
    static CPSysWorld* world = [] {
        StartQuietKernel();
        auto* made = new CPSysWorld(CORVANE_DATA_DIR "/");
        if (!made->IsReady())
            std::abort();
        static_cast<CRecordingParticleStream*>(made->Context().batch)->SetParticlesPerBatch(64);
        KeepSceneObjectTable();
        return made;
    }();
    return *world;
}

// Copies the bytes over the record's start, leaving the texture slot as the store made it.
void Overwrite(uint8_t* record, int32_t size, const uint8_t* data, size_t count)
{
    const size_t limit = std::min(count, size_t(size));
    for (size_t i = 0; i < limit; ++i)
        if (i < size_t(kEmitterDefTextureOffset) || i >= size_t(kEmitterDefTextureOffset) + sizeof(void*))
            record[i] = data[i];
}

void CheckDrawnVertices(CRecordingRendDevice& device)
{
    for (const auto& draw : device.m_draws) {
        const size_t count = draw.vertex_bytes.size() / sizeof(t_particle_vertex);
        for (size_t i = 0; i < count; ++i) {
            t_particle_vertex v;
            std::memcpy(&v, draw.vertex_bytes.data() + i * sizeof(v), sizeof(v));
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.u) ||
                !std::isfinite(v.v))
                std::abort();
        }
    }
    device.m_draws.clear();
    device.ClearJournal();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CPSysWorld& world = World();
    std::unique_ptr<CParticleSystem> system(world.NewSystem());
    const uint8_t present = data[0];
    ++data;
    --size;
    const int records = __builtin_popcount(present & 0x0F);
    const size_t share = records ? std::min(kMaxRecordBytes, size / size_t(records)) : 0;
    for (int index = 0; index < 4; ++index) {
        if (!(present & (1 << index)))
            continue;
        int32_t record_size = 0;
        uint8_t* record = CPSysWorld::EmitterRecord(system.get(), index, &record_size);
        if (!record)
            std::abort();
        Overwrite(record, record_size, data, share);
        data += share;
    }
    system->OnLoaded();
    float now = 0.0f;
    for (int frame = 0; frame < kUpdates; ++frame, now += kFrame)
        system->Update(now, kFrame);
    PSysRenderCtx& ctx = world.Context();
    ctx.time = now;
    for (int index = 0; index < system->GetEmitterCount(); ++index)
        system->RenderEmitter(index, &ctx);
    CheckDrawnVertices(world.Device());
    return 0;
}
