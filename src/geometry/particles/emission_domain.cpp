/*
 * Draws spawn points and directions for particles in several shapes, with CreateEmissionDomain
 * choosing the shape from the emitter definition. The range arguments are fractions that narrow
 * the part of the shape in use. A model domain needs Attach, then a successful Prepare, before
 * Sample, since Prepare takes the size that Sample scales by. All draws advance the shared
 * g_random, so their number and order affect every later draw.
 */
#include "geometry/particles/emission_domain.h"

#include "geometry/particles/emitter_def.h"
#include "foundation/random/mt_random.h"
#include "scene/object/scene_object.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;

float Lerp(float a, float b, float u) { return a + (b - a) * u; }

} // namespace

float ParticleUniform()
{
    // Outputs near 2^32 round up to 1 in float: held just below it.
    return std::fmin(float(g_random.RandInt()) * (1.0f / 4294967296.0f), 0x1.fffffep-1f);
}

void PointDomain::Sample(const Vec3&, const Vec3&, Vec3* position, Vec3* direction)
{
    // One draw serves all three axes, so the points lie on a short diagonal from the origin.
    float j = ParticleUniform() * 0.05f;
    *position = Vec3(j, j, j);
    *direction = Vec3(0.0f, 1.0f, 0.0f);
}

void BoxDomain::Sample(const Vec3& range_min, const Vec3& range_max, Vec3* position, Vec3* direction)
{
    for (int i = 0; i < 3; ++i) {
        // Maps fractions 0..1 to -1..1 of the half-extent: a range of 0.25 to 0.75 with
        // half-extent 4 gives -2 to 2.
        float lo = 2.0f * Vec3Get(range_min, i) - 1.0f;
        float hi = 2.0f * Vec3Get(range_max, i) - 1.0f;
        Vec3At(*position, i) = Lerp(lo, hi, ParticleUniform()) * Vec3Get(m_half, i);
    }
    *direction = Vec3(0.0f, 1.0f, 0.0f);
}

void SphereDomain::Sample(const Vec3& range_min, const Vec3& range_max, Vec3* position, Vec3* direction)
{
    float r = m_radius;
    // Only the z fractions of the range count here; x and y are ignored.
    float m = Lerp(range_min.z * r, range_max.z * r, ParticleUniform());
    float phi = ParticleUniform() * kTwoPi;
    float x = m * std::cos(phi);
    float z = m * std::sin(phi);
    // Lifts the circle point onto the sphere: radius 2 and m 1.2 give y = sqrt(4 - 1.44) = 1.6.
    // The clamp keeps the root real when m exceeds the radius or rounding goes below zero.
    float y = std::sqrt(std::fmax(0.0f, r * r - x * x - z * z));
    // A hemisphere skips this draw altogether, so it uses one random number less per sample.
    if (!m_hemisphere && (g_random.RandInt() & 1))
        y = -y;
    *position = Vec3(x, y, z);
    float length = Vec3Length(*position);
    *direction = length < 0.0001f ? Vec3(0.0f, 1.0f, 0.0f) : Vec3Scale(*position, 1.0f / length);
}

int ModelDomain::Attach(CSceneObject* object)
{
    if (!object || !object->HasHandle())
        return 0;
    m_object = CObjRef(*object->GetSceneObjectRef());
    return 1;
}

int ModelDomain::Prepare(int)
{
    // The handle is resolved on each call, so an object that has gone yields 0 and m_size keeps
    // its last value.
    auto* object = static_cast<CSceneObject*>(m_object.Get());
    if (!object)
        return 0;
    Vec3 min, max;
    object->GetLocalBounds(&min, &max);
    m_size = Vec3Sub(max, min);
    return 1;
}

void ModelDomain::Sample(const Vec3& range_min, const Vec3& range_max, Vec3* position, Vec3* direction)
{
    for (int i = 0; i < 3; ++i) {
        float lo = Vec3Get(range_min, i) - 0.5f;
        float hi = Vec3Get(range_max, i) - 0.5f;
        Vec3At(*position, i) = Lerp(lo, hi, ParticleUniform()) * Vec3Get(m_size, i);
    }
    // Shifts the centred box up by half its height: for height 4 and the full range, y goes from
    // -2..2 to 0..4.
    position->y += m_size.y * 0.5f;
    *direction = Vec3(0.0f, 1.0f, 0.0f);
}

std::unique_ptr<EmissionDomain> CreateEmissionDomain(const EmitterDef& def)
{
    switch (def.domain_type) {
    case EMITTER_DOMAIN_POINT:
        return std::make_unique<PointDomain>();
    case EMITTER_DOMAIN_BOX:
        return std::make_unique<BoxDomain>(Vec3Scale(def.box_size, 0.5f));
    case EMITTER_DOMAIN_SPHERE:
        return std::make_unique<SphereDomain>(def.sphere_radius);
    case EMITTER_DOMAIN_MODEL:
        return std::make_unique<ModelDomain>();
    default:
        return nullptr;
    }
}
