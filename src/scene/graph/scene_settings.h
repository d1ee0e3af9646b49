// The scene's settings ("scene_properties": scripts, heaps, environment,
// atmosphere, physics, vegetation, rendering, texture maps, sky, the two
// extra lights and the global SH channels) and its water and atmosphere
// parameters, which the scene file keeps in its section "scene_water"
// (scene_water.cpp) when they differ from their defaults.
#pragma once

#include <cstdint>

class CAttributeSet;
class CBaseObject;
class CIStream;
class COStream;

// Registers every scene setting with its default (and range for numbers) in the fixed order
// → 1; 0 when the set refuses one (an entry of the same path with another type).
int RegisterSceneSettings(CAttributeSet* settings);

// The water and atmosphere parameters with their set-up defaults (colours are ARGB).
struct t_scene_water {
    float m_water_refl_bump_scale = 0.075f;
    float m_water_refr_bump_scale = 0.05f;
    float m_water_bump_layer_freq = 1.0f;
    float m_water_fresnel_bias = 0.2f;
    float m_water_fresnel_scale = 4.0f;
    uint32_t m_water_shallow_color = 0xFF1A0E4Eu;
    uint32_t m_water_deep_color = 0xFF026980u;
    float m_deep_water_dist_scale = 25.0f;
    bool m_enable_water = false;
    float m_water_y_level = 0.0f;
    float m_water_movement_velocity_u = 0.04f;
    float m_water_movement_velocity_v = 0.04f;
    float m_amb_occl_scale = 1.0f;
    float m_amb_occl_bias = 0.0f;
    float m_indirect_illum_scale = 1.0f;
    float m_direct_illum_scale = 1.0f;
    float m_sky_occlusion_scale = 1.0f;
    float m_atmosphere_sun_intensity = 5.0f;
    float m_atmosphere_sun_rayleigh_scattering = 0.08f;
    float m_atmosphere_mie_scattering = 0.1f;
    float m_atmosphere_mie_scattering_dir = 0.1f;
    float m_atmosphere_in_scattering = 0.5f;
};

// The body of the scene file's "scene_water" section (after its name): "{", version 1, then the
// parameters by name with their values, "}" → 1; a parameter it does not know is logged on the log
// object and skipped; anything else is an Error there → 0 (what was read stays).
int ReadSceneWater(CIStream* stream, t_scene_water* water, CBaseObject* log);
// Writes the section, name and body, naming only the parameters that differ from their set-up
// defaults; nothing when none does → 0 when the stream refuses a write, else 1.
int WriteSceneWater(COStream* stream, const t_scene_water& water);
