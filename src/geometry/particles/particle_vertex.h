// The particle vertex (engine format 2057: position, diffuse colour, one
// coordinate set; 24 bytes) and how quads of them go into the device's
// particle stream.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

class CParticleStream;

struct t_particle_vertex {
    float x, y, z;
    uint32_t colour;  // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(t_particle_vertex) == 24, "a particle vertex is 24 bytes");

// Appends the quad's six vertices (two triangles) to the stream's open batch; after each vertex a
// full batch is drawn and begun again. A quad with a coordinate that is not finite is not written
// → whether it was written. Nothing is written while the stream has no open batch.
bool PutParticleQuad(CParticleStream* batch, const t_particle_vertex (&quad)[6]);
