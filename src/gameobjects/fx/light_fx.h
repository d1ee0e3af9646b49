// CLightFX ("game_lightfx"): a game object bound to a light that animates the
// light's intensity and colour every frame from wave generators its script
// tunes, or switches the light off. Script globals, with their defaults:
//
//   enable_intensity_noise 0, intensity_noise_wave 0 (EWaveform), intensity_noise_amplitude 1,
//   intensity_noise_bias 0, intensity_noise_T0 1, intensity_noise_T1 1, intensity_noise_offset 0;
//   the same seven for "color_noise"; color0 0xffff0000, color1 0xff00ff00 (packed ARGB);
//   light_off 0.
//
// The light's colour and intensity at the start are the base values: with both
// effects off and the light on they are restored every frame. Per frame work
// is two wave evaluations at most and two light calls; nothing allocates.
// Main thread only.
#pragma once

#include "gameobjects/object/game_object.h"
#include "script/object/script_global_var.h"

#include <cstdint>
#include <string>

class CLight;

// Each 8-bit channel c0 + f (c1 - c0), truncated toward zero; f clamped to [0, 1].
uint32_t LerpColor(uint32_t c0, uint32_t c1, float f);

class CLightFX : public CGameObject {
    CV_DECLARE_RTTI()

public:
    CLightFX(CGameBase* game, CSceneObject* scene_object);
    using CGameObject::OnCreate;

    const char* GetClassId() const override { return "game_lightfx"; }
    int RTTI() override { return 28; }
    std::string GetEditorCategory() override { return "FX"; }
    // Only lights (CLight and its descendants) → 1.
    int IsCompatible(CBaseObject* scene_object) override;
    // Takes the light's colour and intensity as the base values, then the game object's start.
    int OnCreate(CGameBase* game) override;
    // Intensity 0 while "light_off"; else the base values changed by the enabled effects (intensity
    // clamped to [0, 9999], colour factor to [0, 1]) to the light. Then the game object's update.
    int OnUpdate(float time, float step) override;

    uint32_t GetBaseColor() const { return m_base_color; }
    float GetBaseIntensity() const { return m_base_intensity; }

private:
    // The script globals of one wave effect.
    struct t_wave_vars {
        CScriptGlobalVar enable, wave, amplitude, bias, t0, t1, offset;
        // Binds "<enable_name>" and "<prefix>wave" ... "<prefix>offset" with their defaults.
        void Bind(CScriptObject* object, const char* enable_name, const std::string& prefix);
        // The effect's wave at the time.
        float Eval(float time);
    };
    CLight* GetLight() const;

    t_wave_vars m_intensity_noise;
    t_wave_vars m_color_noise;
    CScriptGlobalVar m_color0, m_color1, m_light_off;
    uint32_t m_base_color = 0xFFFFFFFFu;
    float m_base_intensity = 1.0f;
};
