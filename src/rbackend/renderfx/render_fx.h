// CRenderFX ("render_fx"): the render back end's short-lived effects that are
// no scene objects. Flash lights are temporary point lights (CLight, flagged
// temporary, in the scene's light manager's flash list) whose intensity fades
// as 1 - a² over their life; explosion blurs are screen points handed to the
// post effects as blur requests; the camera shake moves the frame camera
// with noise; textured lines are fading camera-facing ribbons that travel
// towards their end; coronas are additive glow quads at the lights the frame
// offers, faded in when a line trace finds the light visible and out when it
// is hidden, drawn over everything without depth test.
//
// Life: the renderer makes it by factory name in its Init (on the core's
// render device; constructing it without a device is an assertion failure),
// loads its textures, calls
// BeginFrame from its own BeginFrame, DrawFrameEffects in the frame after the
// world, EndFrame from its EndFrame and ResetEffects when it flushes its
// caches (the scene calls that before it goes, so flash lights never outlive
// their scene); ReleaseTextures and deletion with the renderer. The scene
// renderer applies the shake and gathers the blurs through IRenderFX.
// Configuration: the script globals below, from
// "CONFIG\RENDERER\render_fx.script". Main thread only.
#pragma once

#include "scene/lighting/light_mgr.h"
#include "scene/render_view.h"

#include "foundation/math/matrix44.h"
#include "foundation/object/obj_ref.h"
#include "render/render_types.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <vector>

class CEngineCore;
class CLight;
class CRendDevice;
class CScene;

class CRenderFX : public CScriptObject, public IRenderFX {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "render_fx";
    static constexpr const char* kConfigScript = "CONFIG\\RENDERER\\render_fx.script";
    static constexpr int kMaxTexturedLines = 512;
    static constexpr int kMaxSeenLights = 127;  // lights offered for coronas per frame
    static constexpr int kMaxCoronas = 128;     // the corona draw table
    static constexpr uint32_t kTextureFlags = 0x2008;
    static constexpr uint32_t kCoronaTraceFlags = 0x800024;
    static constexpr int32_t kBlurRequestType = 5;

    // A flash light: the light (owned), its node in the light manager's flash list, its
    // intensity at the start, start time and life.
    struct t_flash_light {
        CLight* light = nullptr;
        CLightMgr::t_node node;
        float base_intensity = 0.0f;
        float start = 0.0f;
        float duration = 0.0f;
    };
    // An explosion blur: its screen point (0 to 1 each way), start time and life.
    struct t_explosion_blur {
        float u = 0.0f, v = 0.0f;
        float start = 0.0f;
        float duration = 0.0f;
    };
    struct t_camera_shake {
        int active = 0;
        float start = -1.0f;
        float duration = 0.0f;
        float amplitude = 0.0f;
        float roll_amplitude = 0.0f;
        float frequency = 0.0f;
    };
    // A textured line: colours ARGB (the alpha is replaced when drawn), fade t from 0 to 1.
    struct t_textured_line {
        Vec3 start, end;
        uint32_t colour_start = 0, colour_end = 0;
        float width_start = 0.0f, width_end = 0.0f;
        float speed = 0.0f;
        float start_time = 0.0f;
        float duration = 0.0f;
        float fade = 0.0f;
        CShader* shader = nullptr;  // not owned; null draws with the line texture alone
    };
    enum ECoronaState : uint32_t { CORONA_FADING_IN = 0x1, CORONA_FADING_OUT = 0x2, CORONA_DEAD = 0x8 };
    // One light's corona. The light is held by its scene-object handle, so that a light
    // destroyed while its corona lives only drops the corona.
    struct t_corona_record {
        Vec3 position;
        uint32_t flags = CORONA_FADING_IN;
        CObjRef light;
        float fade_start = 0.0f;
        float last_test = 0.0f;
        float intensity = 1.0f;
    };

    // Binds the globals and runs the configuration script (an Error when it does not load: the
    // defaults then apply). The device must not be null.
    CRenderFX(CEngineCore* core, CRendDevice* device);
    ~CRenderFX() override;
    CRenderFX(const CRenderFX&) = delete;
    CRenderFX& operator=(const CRenderFX&) = delete;
    const char* GetClassTag() const override { return "render_fx"; }
    const char* GetName() const override { return kFactoryName; }

    // ---- the renderer's calls ----
    // Takes the camera's position, view and camera-to-world matrices and the time (dt from the
    // last call, 0 when the time went back), the core's current scene; empties the lights seen;
    // fades the flash lights, drops ended blurs and stops an ended shake → 1.
    int BeginFrame(CCamera* camera, float time);
    // RemoveExpiredFlashLights → 1.
    int EndFrame();
    // Both textures from their globals with flags 0x2008 → 1.
    int LoadTextures();
    void ReleaseTextures();
    // Forgets every corona, removes every flash light, line and blur and stops the shake.
    void ResetEffects();
    // The frame's effects after the world: the lights of the list that carry a corona are
    // offered, the textured lines drawn, then the coronas.
    void DrawFrameEffects(const std::vector<CSceneObject*>& frame_lights);

    // ---- coronas ----
    // Offers the light for this frame (at most 127 a frame; farther than its max_corona_dist:
    // not); a light without a corona record gets one fading in unless the line from the camera
    // is blocked or 128 records exist → 1.
    int AddCoronaLight(CLight* light);
    // UpdateCoronas at the current time, then DrawCoronas → 1.
    int RenderCoronas();
    void UpdateCoronas(float time);
    void DrawCoronas(CRendDevice* device);
    // Nonzero when the current scene's line trace from `from` to `to` hits something; 0 without
    // a scene.
    int TestCoronaOcclusion(const Vec3& from, const Vec3& to);

    // ---- flash lights and lines ----
    // Every flash light past its life leaves the light manager and is deleted.
    void RemoveExpiredFlashLights();
    // UpdateLines, then the lines drawn with the line texture, additive over alpha → 1.
    int RenderTexturedLines();
    // Drops ended lines and moves the rest towards their end by speed · dt.
    void UpdateLines(float time, float dt);

    // ---- IRenderFX ----
    // 0 when max_flash_lights - 1 exist already or there is no scene with a light manager.
    int SpawnFlashLight(const Vec3& position, float radius, float intensity, uint32_t colour, uint32_t colour2,
                        float duration) override;
    int StartCameraShake(float duration, float roll_amplitude, float amplitude, float frequency) override;
    int ApplyCameraShake(CCamera* camera) override;
    int AddExplosionBlur(CCamera* camera, const Vec3& position) override;
    int GatherExplosionBlurs(std::vector<t_blur_request>* out) override;
    int AddTexturedLine(const Vec3& start, const Vec3& end, uint32_t colour_start, uint32_t colour_end,
                        float width_start, float width_end, float duration, float speed, CShader* shader) override;

    // ---- state, for the renderer's overlays and tests ----
    const std::vector<t_flash_light>& GetFlashLights() const { return m_flash_lights; }
    const std::vector<t_explosion_blur>& GetExplosionBlurs() const { return m_blurs; }
    const t_camera_shake& GetCameraShake() const { return m_shake; }
    const std::vector<t_textured_line>& GetTexturedLines() const { return m_lines; }
    const std::vector<t_corona_record>& GetCoronas() const { return m_coronas; }
    int32_t GetOcclusionTestCount() const { return m_occlusion_tests; }
    float GetTime() const { return m_time; }

private:
    // The share of its life an effect has lived: (time - start) / (duration + 0.00001).
    static float LifeShare(float time, float start, float duration);
    // The fade value a: LifeShare limited to [0, 1].
    static float FadeValue(float time, float start, float duration);
    void DrawTexturedLines(CRendDevice* device);
    void DeleteFlashLight(t_flash_light& flash);
    Vec3 CoronaPosition(CLight* light) const;

    CEngineCore* m_core;
    CRendDevice* m_device;

    CScriptGlobalVar m_enable_coronas;
    CScriptGlobalVar m_corona_fade_out;
    CScriptGlobalVar m_corona_occl_test_period;
    CScriptGlobalVar m_corona_default_texture;
    CScriptGlobalVar m_texline_default_texture;
    CScriptGlobalVar m_max_flash_lights;
    CScriptGlobalVar m_max_expl_blurs;
    CScriptGlobalVar m_expl_blur_duration;

    // Set by BeginFrame.
    Vec3 m_camera_position;
    Matrix44 m_view;
    Matrix44 m_camera_to_world;
    float m_time = -1.0f;
    float m_dt = 0.0f;
    CScene* m_scene = nullptr;

    TexHandle m_corona_texture = 0;
    TexHandle m_line_texture = 0;

    std::vector<t_flash_light> m_flash_lights;
    std::vector<t_explosion_blur> m_blurs;  // newest first
    t_camera_shake m_shake;
    std::vector<t_textured_line> m_lines;
    std::vector<const t_textured_line*> m_draw_lines;

    std::vector<CLight*> m_seen_lights;  // offered this frame
    std::vector<t_corona_record> m_coronas;
    std::vector<CLight*> m_active_lights;  // the lights of the records, sorted
    int32_t m_occlusion_tests = 0;
};

// A corona's fades by its camera distance: 1 up to 0.9 of max_dist falling to just above 0 at
// max_dist (and beyond), times distance / min_dist nearer than min_dist.
float CoronaDistanceFade(float distance, float min_dist, float max_dist);

// Registers the "render_fx" factory with the core → 1. The factory makes the render effects on
// the core's render device; without one it reports the error and makes none.
int RegisterRenderFX(CEngineCore* core);
