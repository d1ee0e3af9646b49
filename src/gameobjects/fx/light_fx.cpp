// CLightFX: the light's base values, the two wave effects and the factory;
// LerpColor.
#include "gameobjects/fx/light_fx.h"

#include "foundation/rtti/link_lists.h"
#include "foundation/util/noise.h"
#include "gameobjects/object/game_object_factory.h"
#include "scene/lighting/light.h"

#include <algorithm>
#include <cmath>

// Drives the light an object is bound to from values that a script can change at run time.
// OnCreate records the light's own colour and intensity, and OnUpdate builds every frame's values
// from those and the enabled waves, so changes never add up from frame to frame. Both waves use
// the same set of script variables, bound under different prefixes, and the colour wave is turned
// into a blend of two colours by LerpColor.
CRTTI CLightFX::ms_rtti("CLightFX", sizeof(CLightFX), &CGameObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_light_fx_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CLightFX>(game, "game_lightfx"); });

}  // namespace

uint32_t LerpColor(uint32_t c0, uint32_t c1, float f)
{
    f = std::clamp(f, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = float((c0 >> shift) & 0xFF);
        const float b = float((c1 >> shift) & 0xFF);
        // Halfway from 0xFFFF0000 to 0xFF00FF00, red and green both come to 127.5 and are cut to
        // 127, while alpha stays 255: 0xFF7F7F00.
        out |= (uint32_t(std::trunc(a + f * (b - a))) & 0xFF) << shift;
    }
    return out;
}

// The names are part of the script interface: the prefix "color_noise_" gives "color_noise_T0".
// The enable name does not follow the prefix and is passed separately.
void CLightFX::t_wave_vars::Bind(CScriptObject* object, const char* enable_name, const std::string& prefix)
{
    enable.BindInt(enable_name, object, 0);
    wave.BindInt((prefix + "wave").c_str(), object, WAVE_NOISE);
    amplitude.BindFloat((prefix + "amplitude").c_str(), object, 1.0f);
    bias.BindFloat((prefix + "bias").c_str(), object, 0.0f);
    t0.BindFloat((prefix + "T0").c_str(), object, 1.0f);
    t1.BindFloat((prefix + "T1").c_str(), object, 1.0f);
    offset.BindFloat((prefix + "offset").c_str(), object, 0.0f);
}

float CLightFX::t_wave_vars::Eval(float time)
{
    const t_waveform shape{amplitude.AsFloat(), t0.AsFloat(), t1.AsFloat(), bias.AsFloat(), offset.AsFloat()};
    return EvalWaveform(time, shape, wave.AsInt());
}

CLightFX::CLightFX(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object)
{
    m_intensity_noise.Bind(this, "enable_intensity_noise", "intensity_noise_");
    m_color_noise.Bind(this, "enable_color_noise", "color_noise_");
    // Colours are stored as signed integers and cast back to unsigned when read, which keeps the
    // bits.
    m_color0.BindInt("color0", this, int32_t(0xFFFF0000u));
    m_color1.BindInt("color1", this, int32_t(0xFF00FF00u));
    m_light_off.BindInt("light_off", this, 0);
}

int CLightFX::IsCompatible(CBaseObject* scene_object) { return dynamic_cast<CLight*>(scene_object) != nullptr; }

CLight* CLightFX::GetLight() const { return dynamic_cast<CLight*>(GetSceneObj()); }

int CLightFX::OnCreate(CGameBase* game)
{
    // The base values have to be read before the first update overwrites them on the light.
    if (CLight* light = GetLight()) {
        m_base_color = light->GetColor();
        m_base_intensity = light->GetIntensity();
    }
    return CGameObject::OnCreate(game);
}

int CLightFX::OnUpdate(float time, float step)
{
    if (CLight* light = GetLight()) {
        if (m_light_off.IsNonZero()) {
            // The colour is left alone here; both values are written again once the light is back
            // on.
            light->SetIntensity(0.0f);
        } else {
            float intensity = m_base_intensity;
            uint32_t colour = m_base_color;
            // The wave replaces the base intensity and does not scale it; use the bias to keep a
            // minimum brightness.
            if (m_intensity_noise.enable.IsNonZero())
                intensity = std::clamp(m_intensity_noise.Eval(time), 0.0f, CLight::kMaxIntensity);
            if (m_color_noise.enable.IsNonZero()) {
                const float f = std::clamp(m_color_noise.Eval(time), 0.0f, 1.0f);
                colour = LerpColor(uint32_t(m_color0.AsInt()), uint32_t(m_color1.AsInt()), f);
            }
            light->SetColor(colour);
            light->SetIntensity(intensity);
        }
    }
    return CGameObject::OnUpdate(time, step);
}
