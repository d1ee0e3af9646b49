#include "geometry/particles/particle_vertex.h"

#include "render/particles/particle_stream.h"

#include <cmath>

namespace {

bool IsFiniteVertex(const t_particle_vertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.u) &&
           std::isfinite(v.v);
}

}  // namespace

bool PutParticleQuad(CParticleStream* batch, const t_particle_vertex (&quad)[6])
{
    for (const t_particle_vertex& v : quad)
        if (!IsFiniteVertex(v))
            return false;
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
