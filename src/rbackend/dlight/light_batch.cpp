// The float blocks of the per-object light batches.
#include "rbackend/dlight/light_batch.h"

#include "mesh/lighting/spherical_harmonics.h"
#include "scene/lighting/light.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace light_batch {
namespace {

constexpr int kTypePoint = 0;
constexpr int kTypeSpot = 1;
// Range given to unused point records.
constexpr float kDefaultPointRange = 9999.0f;

// Floats of a spot block: groups of 3 per slot, then groups of 1 per slot, then the matrices.
constexpr int kSpotPosition = 0, kSpotDirection = 12, kSpotColour = 24, kSpotInvRangeSq = 36, kSpotInvRange = 40,
              kSpotRange = 44, kSpotCosHalf = 48, kSpotConeScale = 52, kSpotMatrix = 56;

} // namespace

void ResetPointBlock(float block[kPointBlockFloats])
{
    // Zeroing comes first; then elements 11 and 14 of each record are set, the first and last of
    // its four attenuation floats.
    std::fill(block, block + kPointBlockFloats, 0.0f);
    for (int k = 0; k < kPointLights; ++k) {
        float* record = block + k * kPointRecordFloats;
        record[11] = 1.0f;
        record[14] = kDefaultPointRange;
    }
}

// A record is position in 0 to 2, diffuse in 3 to 6, specular in 7 to 10 and attenuation in 11 to
// 14. Null and non-point entries use up no record, so the packed lights are contiguous.
int PackPointLights(CLight* const* lights, int count, float scale, float block[kPointBlockFloats])
{
    ResetPointBlock(block);
    int taken = 0;
    for (int i = 0; i < count && taken < kPointLights; ++i) {
        CLight* light = lights[i];
        if (!light || light->GetLightType() != kTypePoint)
            continue;
        float* record = block + taken++ * kPointRecordFloats;
        Vec3 position;
        light->GetShaderConstants(&position, record + 3, record + 7, record + 11);
        record[0] = position.x;
        record[1] = position.y;
        record[2] = position.z;
        // Fade and scale dim all four diffuse floats but not the specular ones: fade 0.5 with
        // scale 0.5 leaves a quarter.
        const float factor = light->GetFade() * scale;
        for (int c = 3; c <= 6; ++c)
            record[c] *= factor;
    }
    return taken;
}

// Entries of out past the returned count are not written, so callers must not read them.
int TakeSpotLights(CLight* const* lights, int count, CLight* out[kSpotLightsPerObject])
{
    int taken = 0;
    for (int i = 0; i < count && taken < kSpotLightsPerObject; ++i)
        if (lights[i] && lights[i]->GetLightType() == kTypeSpot)
            out[taken++] = lights[i];
    return taken;
}

// Unlike PackPointLights, this checks neither null nor type: the list should come filtered, as
// from TakeSpotLights.
void PackSpotLights(CLight* const* lights, int count, float scale, float block[kSpotBlockFloats])
{
    std::fill(block, block + kSpotBlockFloats, 0.0f);
    for (int j = 0; j < kSpotSlots; ++j) {
        block[kSpotInvRangeSq + j] = 1.0f;
        block[kSpotInvRange + j] = 1.0f;
        float* matrix = block + kSpotMatrix + 16 * j;
        matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
    }
    count = std::min(count, kSpotSlots);
    for (int j = 0; j < count; ++j) {
        CLight* light = lights[j];
        Vec3 position;
        float colour[4], specular[4], range[4];
        light->GetShaderConstants(&position, colour, specular, range);
        Vec3 direction = light->GetDirection();
        Vec3Normalize(direction);
        const float factor = light->GetFade() * scale;
        const float at[3] = {position.x, position.y, position.z};
        // The stored direction is reversed, pointing back towards the light.
        const float towards[3] = {-direction.x, -direction.y, -direction.z};
        for (int c = 0; c < 3; ++c) {
            block[kSpotPosition + 3 * j + c] = at[c];
            block[kSpotDirection + 3 * j + c] = towards[c];
            block[kSpotColour + 3 * j + c] = colour[c] * factor;
        }
        // The bias keeps both reciprocals finite at range 0. A range of 10 gives about 0.1 and
        // 0.01.
        const float r = range[3] + kSpotRangeBias;
        block[kSpotInvRangeSq + j] = 1.0f / (r * r);
        block[kSpotInvRange + j] = 1.0f / r;
        block[kSpotRange + j] = r;
        // The light holds the full cone angle in degrees. For 60, half is 30 degrees and cos_half
        // 0.866; the cosine at 22.5 degrees is 0.924, so the scale is about 17.3. Multiplying a
        // cosine's excess over cos_half by it gives 0 at the cone's edge and 1 at three quarters
        // of the half angle.
        const float half = light->fallof * kDegreesToRadians * 0.5f;
        const float cos_half = std::cos(half);
        block[kSpotCosHalf + j] = cos_half;
        block[kSpotConeScale + j] = 1.0f / (std::cos(0.75f * half) - cos_half);
        Matrix44 projection;
        float unused[4];
        light->GetShadowMatrix(&projection, unused);
        float* matrix = block + kSpotMatrix + 16 * j;
        // The matrix is written transposed: element 1 of the block's copy comes from element 4 of
        // the projection.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                matrix[4 * row + column] = projection.m[4 * column + row];
    }
}

void ClearSpotProjection(float block[kSpotBlockFloats], int j)
{
    // Slot 1, for example, clears floats 72 to 87.
    std::fill(block + kSpotMatrix + 16 * j, block + kSpotMatrix + 16 * (j + 1), 0.0f);
}

void PackSHLighting(CSphericalHarmonics& light, float scale, float flag, float block[kSHBlockFloats])
{
    CSphericalHarmonics* prepared = &light;
    CSphericalHarmonics scaled;
    // Scaling works on a local copy so the caller's light keeps its strength. At exactly 1 the
    // copy is skipped and UpdatePolynomial runs on the caller's own object, which is why the
    // parameter is not const.
    if (scale != 1.0f) {
        scaled.CopyFrom(light);
        scaled.ScaleChannels(scale, 15);
        prepared = &scaled;
    }
    prepared->UpdatePolynomial();
    for (int channel = 0; channel < CSphericalHarmonics::kChannels; ++channel)
        std::memcpy(block + channel * CSphericalHarmonics::kCoefficients, prepared->GetPolynomial(channel),
                    sizeof(float) * CSphericalHarmonics::kCoefficients);
    block[kSHFloats] = flag;
}

}  // namespace light_batch
