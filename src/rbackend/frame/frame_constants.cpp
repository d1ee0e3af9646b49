// The frame's constant blocks and the renderer's two operations that write
// them into the shading effect.
#include "rbackend/frame/frame_constants.h"

#include "core/attribute/attr_set.h"
#include "foundation/math/vec3.h"
#include "game/camera/camera.h"
#include "rbackend/frame/atmosphere_scattering.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_settings.h"
#include "scene/sky/sky_dome.h"

#include <cstring>

namespace {

// 1 / 255, so that byte 255 maps to 1.
constexpr float kByteScale = 0.003921569f;

// Adds the top byte as alpha in out[3]; the water colours need it, while the other blocks use the
// three-channel form.
void ColorBytesRGBA(uint32_t argb, float out[4])
{
    ColorBytesRGB(argb, out);
    out[3] = float((argb >> 24) & 0xFF) * kByteScale;
}

} // namespace

// Ignores the top byte and writes exactly three floats, so callers may point it into the middle of
// a block. 0xFF804020 gives about 0.502, 0.251 and 0.125.
void ColorBytesRGB(uint32_t argb, float out[3])
{
    out[0] = float((argb >> 16) & 0xFF) * kByteScale;
    out[1] = float((argb >> 8) & 0xFF) * kByteScale;
    out[2] = float(argb & 0xFF) * kByteScale;
}

// The colour is scaled by a quarter of the intensity, and the unscaled intensity goes in the
// fourth float. 0xFFFF8000 at intensity 2 gives about (0.5, 0.251, 0, 2).
void ColorIntensityParam(uint32_t argb, float intensity, float out[4])
{
    ColorBytesRGB(argb, out);
    for (int c = 0; c < 3; ++c)
        out[c] = out[c] * intensity / 4.0f;
    out[3] = intensity;
}

void BuildAtmosphereParams(const t_scene_water& terms, uint32_t sun_colour, float sun_intensity, CSkyDome& sky,
                           float out[kAtmosphereFloats])
{
    CAtmosphereScattering scattering;
    scattering.SetParam(CAtmosphereScattering::PARAM_RAYLEIGH, terms.m_atmosphere_sun_rayleigh_scattering);
    scattering.SetParam(CAtmosphereScattering::PARAM_MIE, terms.m_atmosphere_mie_scattering);
    scattering.SetParam(CAtmosphereScattering::PARAM_MIE_DIRECTION, terms.m_atmosphere_mie_scattering_dir);
    // GetShaderParams does not read this parameter; the in-scattering term takes effect through
    // the b argument passed below.
    scattering.SetParam(CAtmosphereScattering::PARAM_IN_SCATTERING, terms.m_atmosphere_in_scattering);
    float sun_rgb[3];
    ColorBytesRGB(sun_colour, sun_rgb);
    // Zeroing comes first because GetShaderParams fills only floats 0-20 and the fog leaves 23 and
    // 24 unwritten.
    std::memset(out, 0, sizeof(float) * kAtmosphereFloats);
    scattering.GetShaderParams(out, sun_rgb, terms.m_atmosphere_sun_intensity * sun_intensity,
                               terms.m_atmosphere_in_scattering);
    const float fog_start = sky.GetFogStart();
    out[21] = fog_start;
    // The reciprocal range lets a shader scale by multiplication: start 100 and end 600 give about
    // 0.002. The small addend keeps equal start and end from dividing by zero, giving about 100000
    // instead.
    out[22] = 1.0f / (sky.GetFogEnd() - fog_start + 0.00001f);
    ColorBytesRGB(sky.GetFogColor(), &out[25]);
}

// Floats 2, 3 and 7 are not assigned and stay 0 from the memset. The two colours fill the last
// eight floats with their alpha.
void BuildWaterParams(const t_scene_water& water, float time, float out[kWaterFloats])
{
    std::memset(out, 0, sizeof(float) * kWaterFloats);
    out[0] = water.m_water_fresnel_bias;
    out[1] = water.m_water_fresnel_scale;
    out[4] = water.m_water_refl_bump_scale;
    out[5] = water.m_water_refr_bump_scale;
    out[6] = water.m_water_bump_layer_freq;
    out[8] = water.m_deep_water_dist_scale;
    out[9] = time;
    // Velocities are stored in hundredths: a setting of 50 becomes 0.5.
    out[10] = water.m_water_movement_velocity_u * 0.01f;
    out[11] = water.m_water_movement_velocity_v * 0.01f;
    ColorBytesRGBA(water.m_water_shallow_color, &out[12]);
    ColorBytesRGBA(water.m_water_deep_color, &out[16]);
}

void BuildLightingParams(const t_scene_water& terms, CSkyDome* sky, float sun_intensity, float dimming, float fudge,
                         float out[kLightingFloats])
{
    std::memset(out, 0, sizeof(float) * kLightingFloats);
    // The addend keeps a zero sun intensity from dividing by zero. Dimming 0.5 with intensity 2
    // gives d of about 0.25, so floats 5 and 6 become 0.25 and 0.75.
    const float d = dimming / (sun_intensity + 0.00001f);
    out[0] = terms.m_sky_occlusion_scale * 0.125f;
    out[1] = sky ? sky->GetSkyBloom() : 0.0f;
    out[2] = sky ? sky->GetSunGlareBloomScale() : 0.0f;
    out[3] = sky ? sky->GetSunGlareIntensity() : 1.0f;
    out[4] = fudge;
    out[5] = d;
    out[6] = 1.0f - d;
    out[8] = sky ? sky->GetSkyDomeBloomScale() : 1.0f;
    out[9] = sky ? sky->GetSkyDomeBloomBias() : 0.0f;
}

// Writes one standard parameter by its slot in the technique table. Returns 0 without writing when
// the effect, the table or the handle is absent, so callers can set optional parameters without
// checking first.
int CHLSL_Renderer::SetStdParam(int param, const void* data, uint32_t bytes)
{
    CDX9_HLSL_Shader* effect = m_effects[REFFECT_SHADING];
    const FxHandle handle = m_tech_slots ? m_tech_slots->GetStdParam(param) : nullptr;
    return effect && handle ? effect->SetValue(handle, data, bytes) : 0;
}

// Fills the frame matrices first, then the parameters that depend on scene settings, then those of
// the camera. Each part is skipped if its source is null, and the result is 1 in any case.
int CHLSL_Renderer::SetFrameConstants(const CRenderView& view)
{
    t_frame_matrices& frame = m_frame_matrices;
    frame.view.SetIdentity();
    if (view.camera)
        frame.view = view.camera->GetViewMatrix();
    // Identity stands in when there is no device to ask.
    frame.proj.SetIdentity();
    if (m_device)
        m_device->GetTransform(TRANSFORM_PROJECTION, &frame.proj);
    // Needs both matrices above to be final; RenderFrame later hands this product to the shading
    // effect for the particles.
    frame.view_proj = frame.proj.Multiply(frame.view);

    CAttributeSet* settings = view.scene ? view.scene->GetSettings() : nullptr;
    if (settings) {
        const float sun_intensity = settings->GetFloat("Environment\\Sun intensity");
        const uint32_t sun_colour = settings->GetColor("Environment\\Default sun color");
        float value[4];
        ColorIntensityParam(sun_colour, sun_intensity, value);
        SetStdParam(SP_SUN_COLOR, value, sizeof(value));
        ColorIntensityParam(settings->GetColor("Environment\\Sky color"), settings->GetFloat("Environment\\Sky intensity"),
                            value);
        SetStdParam(SP_SKY_COLOR, value, sizeof(value));
        // The specular intensity follows the sun: scale 0.5 with sun intensity 2 packs the colour
        // with intensity 1.
        ColorIntensityParam(settings->GetColor("Environment\\Specular color"),
                            settings->GetFloat("Environment\\Specular scale") * sun_intensity, value);
        SetStdParam(SP_SUN_SPECULAR_COLOR, value, sizeof(value));
        // BuildAtmosphereParams takes the dome by reference, so a scene whose dome is absent or of
        // another type leaves the atmosphere block unset.
        if (auto* sky = dynamic_cast<CSkyDome*>(view.scene->GetSkyDome())) {
            float atmosphere[kAtmosphereFloats];
            BuildAtmosphereParams(view.scene->GetWater(), sun_colour, sun_intensity, *sky, atmosphere);
            SetStdParam(SP_ATMOSPHERE_PARAMS, atmosphere, sizeof(atmosphere));
        }
        const Vec3 sun = view.scene->GetSunDirection();
        // The renderer keeps its own copy of the direction; a view without scene settings leaves
        // the previous one in place.
        m_sun_dir[0] = sun.x;
        m_sun_dir[1] = sun.y;
        m_sun_dir[2] = sun.z;
        const float light_dir[4] = {sun.x, sun.y, sun.z, 0.0f};
        SetStdParam(SP_LIGHT_DIR, light_dir, sizeof(light_dir));
    }
    if (view.camera)
        SetCameraParams(*view.camera);
    const float two_sided = 1.0f;
    SetStdParam(SP_TWO_SIDED_LIGHTING, &two_sided, sizeof(two_sided));
    return 1;
}

// Derives the eye, view direction and camera plane from one camera. The direction is normalized
// first so that the plane measures true distances.
void CHLSL_Renderer::SetCameraParams(CCamera& camera)
{
    const Vec3 eye = camera.GetPosition();
    Vec3 n = camera.GetDirection();
    Vec3Normalize(n);
    // The fourth term makes the plane pass through the eye. With the eye at (10, 0, 0) looking
    // along +x it is -10, so a point at x = 15 evaluates to 5, its depth in front of the camera.
    const float cam_plane[4] = {n.x, n.y, n.z, -(n.x * eye.x + n.y * eye.y + n.z * eye.z)};
    const float viewer[4] = {eye.x, eye.y, eye.z, 0.0f};
    const float direction[4] = {n.x, n.y, n.z, 0.0f};
    SetStdParam(SP_CAM_PLANE, cam_plane, sizeof(cam_plane));
    SetStdParam(SP_VIEWER_POS, viewer, sizeof(viewer));
    SetStdParam(SP_VIEW_DIR, direction, sizeof(direction));
}

// Both handles are checked before either block is built, so an effect with only one of them gets
// neither. Returns 0 in that case, or when a write fails.
int CHLSL_Renderer::SetWaterAndLightingParams(const CRenderView& view)
{
    const FxHandle water_handle = m_tech_slots ? m_tech_slots->GetStdParam(SP_WATER_PARAMS) : nullptr;
    const FxHandle lighting_handle = m_tech_slots ? m_tech_slots->GetStdParam(SP_LIGHTING_PARAMS) : nullptr;
    if (!m_effects[REFFECT_SHADING] || !water_handle || !lighting_handle || !view.scene)
        return 0;
    CAttributeSet* settings = view.scene->GetSettings();
    const float sun_intensity = settings ? settings->GetFloat("Environment\\Sun intensity") : 0.0f;
    const t_scene_water& water = view.scene->GetWater();
    float water_block[kWaterFloats];
    // Uses m_frame_time, which RenderFrame sets before it gets here.
    BuildWaterParams(water, m_frame_time, water_block);
    if (!SetStdParam(SP_WATER_PARAMS, water_block, sizeof(water_block)))
        return 0;
    float lighting[kLightingFloats];
    // A null result of the cast is accepted here: BuildLightingParams then uses its fixed sky
    // values.
    BuildLightingParams(water, dynamic_cast<CSkyDome*>(view.scene->GetSkyDome()), sun_intensity,
                        m_settings.sun_ambient_dimming, m_settings.sun_lighting_fudge, lighting);
    return SetStdParam(SP_LIGHTING_PARAMS, lighting, sizeof(lighting));
}
