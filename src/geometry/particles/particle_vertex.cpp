#include "geometry/particles/particle_vertex.h"

#include "render/particles/particle_stream.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t kExponentBits = 0x7F800000u;
constexpr int kVertexWords = int(sizeof(t_particle_vertex) / sizeof(uint32_t));
constexpr int kQuadWords = 6 * kVertexWords;

// The exponent bits of each 32-bit word of a quad, none for the colours.
constexpr auto kQuadMasks = [] {
    std::array<uint32_t, kQuadWords> masks{};
    for (int i = 0; i < kQuadWords; ++i)
        masks[i] = i % kVertexWords == int(offsetof(t_particle_vertex, colour) / sizeof(uint32_t)) ? 0u : kExponentBits;
    return masks;
}();

// Whether every coordinate of the quad is finite: none has its exponent bits all set. The quad is
// read as words so that the check runs without a branch a value.
bool IsFiniteQuad(const t_particle_vertex (&quad)[6])
{
    uint32_t words[kQuadWords];
    std::memcpy(words, quad, sizeof(words));
    uint32_t bad = 0;
    for (int i = 0; i < kQuadWords; ++i)
        bad |= uint32_t((words[i] & kQuadMasks[i]) == kExponentBits);
    return bad == 0;
}

}  // namespace

bool PutParticleQuad(CParticleStream* batch, const t_particle_vertex (&quad)[6])
{
    if (!IsFiniteQuad(quad))
        return false;
    // With room for the whole quad and more (no vertex of it fills the batch), one copy does.
    if (auto* out = batch ? static_cast<t_particle_vertex*>(batch->GetBatch()) : nullptr) {
        const int written = batch->GetWritten();
        if (written + 6 < batch->GetBatchVertices()) {
            std::memcpy(out + written, quad, sizeof(quad));
            batch->SetWritten(written + 6);
            return true;
        }
    }
    for (const t_particle_vertex& v : quad) {
        auto* out = batch ? static_cast<t_particle_vertex*>(batch->GetBatch()) : nullptr;
        if (!out)
            return false;
        const int written = batch->GetWritten();
        out[written] = v;
        batch->SetWritten(written + 1);
        if (written + 1 >= batch->GetBatchVertices()) {
            batch->EndBatch();
            batch->BeginBatch();
        }
    }
    return true;
}
