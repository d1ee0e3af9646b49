// The view-wide constant blocks the renderer writes into its shading effect
// once per frame (CHLSL_Renderer::SetFrameConstants, right after the frame
// counter moves; CHLSL_Renderer::SetWaterAndLightingParams, right after the
// clear), built here from the scene's settings and water terms and its sky
// dome. Colour bytes become c / 255; a colour with its intensity becomes
// (R*I/4, G*I/4, B*I/4, I). The builders only fill arrays, so that the
// layouts can be checked without an effect.
#pragma once

#include <cstdint>

class CSkyDome;
struct t_scene_water;

constexpr int kAtmosphereFloats = 28;
constexpr int kWaterFloats = 20;
constexpr int kLightingFloats = 12;

// The packed colour's red, green and blue bytes (bits 16-23, 8-15, 0-7) in 0-1.
void ColorBytesRGB(uint32_t argb, float out[3]);
// (R*I/4, G*I/4, B*I/4, I): "SunColor", "SkyColor", "SunSpecularColor".
void ColorIntensityParam(uint32_t argb, float intensity, float out[4]);
// "AtmosphereParams": the scattering floats 0-20 from the scene's atmosphere terms with the sun's
// colour and intensity, then the sky dome's fog (start, 1 / (end - start + 0.00001), 0, 0, colour).
void BuildAtmosphereParams(const t_scene_water& terms, uint32_t sun_colour, float sun_intensity, CSkyDome& sky,
                           float out[kAtmosphereFloats]);
// "WaterParams" of the scene's water terms at the frame time.
void BuildWaterParams(const t_scene_water& water, float time, float out[kWaterFloats]);
// "LightingParams" with d = dimming / (sun intensity + 0.00001); without a sky dome (null) its
// four sky values take their stand-bys (0, 0, 1, 1, 0).
void BuildLightingParams(const t_scene_water& terms, CSkyDome* sky, float sun_intensity, float dimming, float fudge,
                         float out[kLightingFloats]);
