// Per-object light batches: the effect blocks through which the forward pass
// lights an object by the lights of its light set. "PointLights" holds up to
// 4 point lights of 15 floats each, "SpotLights" up to 4 spot lights in 120
// floats (positions, directions, colours, ranges, cone values and projection
// matrices, each group by slot), "SH_Lighting" the ambient spherical
// harmonics (36 prepared floats, nine a channel as the lighting object keeps
// them) and a flag. The functions here only fill the float blocks; the
// renderer sends them (CHLSL_Renderer::SetPointLightsBatch and its peers).
// Lights of a type other than point (0) or spot (1) are never packed.
#pragma once

class CLight;
class CSphericalHarmonics;

namespace light_batch {

constexpr int kPointLights = 4;
constexpr int kPointRecordFloats = 15;
constexpr int kPointBlockFloats = kPointLights * kPointRecordFloats;  // 240 bytes
constexpr int kSpotSlots = 4;
constexpr int kSpotLightsPerObject = 3;
constexpr int kSpotBlockFloats = 120;  // 480 bytes
constexpr int kSHFloats = 36;
constexpr int kSHBlockFloats = kSHFloats + 1;  // 148 bytes
// Added to a spot light's range before its reciprocals are taken.
constexpr float kSpotRangeBias = 0.00001f;
constexpr float kDegreesToRadians = 0.017453294f;

// The point block with every record at its default: position and colours 0, attenuation
// (1, 0, 0, 9999).
void ResetPointBlock(float block[kPointBlockFloats]);
// Fills the block from the first 4 point lights of the list (type 0, in list order): the light's
// world position, its diffuse colour times (fade x scale), its specular colour and its
// attenuation vector; the other records keep the default → the number of lights taken.
int PackPointLights(CLight* const* lights, int count, float scale, float block[kPointBlockFloats]);
// The first kSpotLightsPerObject spot lights of the list (type 1, in list order) → their count.
int TakeSpotLights(CLight* const* lights, int count, CLight* out[kSpotLightsPerObject]);
// The spot block of the lights (at most kSpotSlots), light j in slot j, the other slots at their
// defaults (1 / r and 1 / r² 1, the projection identity, everything else 0).
void PackSpotLights(CLight* const* lights, int count, float scale, float block[kSpotBlockFloats]);
// Zeroes the projection of slot j: the shadowed techniques read a spot whose projection gives
// w = 0 as one without a shadow map.
void ClearSpotProjection(float block[kSpotBlockFloats], int j);
// The 36 prepared floats of the light and the flag. A scale other than exactly 1 scales a copy of
// the light (every channel); otherwise the light itself is prepared when it is not.
void PackSHLighting(CSphericalHarmonics& light, float scale, float flag, float block[kSHBlockFloats]);

}  // namespace light_batch
