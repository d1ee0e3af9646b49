// The frame contract between the scene renderer and the render back end.
// Once per view the scene renderer takes the back end from the core
// (CEngineCore::GetRenderer, an IRenderBackend), reports last frame's
// occlusion counts (SetOcclusionStats), gathers the visible set with the
// back end's visibility filter, fills a CRenderView and calls BeginFrame,
// RenderFrame with the view and EndFrame. The view and everything it points
// at belong to the scene renderer and live for the RenderFrame call only.
// The render effects (IRenderFX) are the back end's: the scene renderer lets
// them shake its camera copy and append their blur requests. Main thread only.
#pragma once

#include "core/core_imports.h"
#include "foundation/math/vec3.h"

#include <cstdint>
#include <vector>

class CCamera;
class CCoreRender;
class COcclQueryVisFilter;
class CRendDevice;
class CRenderViewCallback;
class CScene;
class CSceneObject;
class CShader;

// One request of the frame's screen-effect list: the core's post-effect record (seven 32-bit
// words, the kind first), which the render effects append to.
using t_blur_request = t_post_effect;

// One view's frame as the scene renderer fills it (all zero until then); the back end's passes
// only read it.
struct CRenderView {
    CScene* scene = nullptr;                                   // null: the core's scene is no scene graph
    CCamera* camera = nullptr;                                 // the frame camera with the clip distances
    CCoreRender* core_render = nullptr;
    CRenderViewCallback* frame_callback = nullptr;             // OnAfterScene after the world, or null
    CBaseObject* world = nullptr;                              // the world visible set, or null
    const t_render_request* request = nullptr;                 // the caller's request
    const std::vector<CSceneObject*>* visible_nodes = nullptr; // geometry nodes
    const std::vector<CSceneObject*>* view_lights = nullptr;
    const std::vector<CSceneObject*>* shadow_casters = nullptr;
    float shadow_extents[6] = {};                              // the box of everything gathered: min, max
    uint32_t flags = 0;                                        // the request's flags (bit 2: no editor drawing)
    int32_t extra_count = 0;
    float time = 0.0f;
    int32_t camera_cut = 0;                                    // 1: the camera jumped since the last frame
    int32_t ui_only = 0;                                       // nonzero: no world, only the callback
};

// The render back end's short-lived effects.
class IRenderFX {
public:
    virtual ~IRenderFX() = default;
    // A fading point light at the position (radius, intensity, colours ARGB, lifetime in seconds)
    // → 1; 0 when the limit of flash lights is reached.
    virtual int SpawnFlashLight(const Vec3& position, float radius, float intensity, uint32_t colour,
                                uint32_t colour2, float duration) = 0;
    // Starts the camera shake → 1.
    virtual int StartCameraShake(float duration, float roll_amplitude, float amplitude, float frequency) = 0;
    // Applies the running shake to the camera → 1.
    virtual int ApplyCameraShake(CCamera* camera) = 0;
    // A blur centred where the camera sees the position → 1.
    virtual int AddExplosionBlur(CCamera* camera, const Vec3& position) = 0;
    // Appends the blur requests of the active explosion blurs → 1.
    virtual int GatherExplosionBlurs(std::vector<t_blur_request>* out) = 0;
    // A camera-facing ribbon travelling from start towards end → 1; 0 when the limit is reached.
    virtual int AddTexturedLine(const Vec3& start, const Vec3& end, uint32_t colour_start, uint32_t colour_end,
                                float width_start, float width_end, float duration, float speed, CShader* shader) = 0;
};

// The render back end as the scene renderer drives it ("renderer_hlsl" answers it).
class IRenderBackend : public CRendererBackendIface {
public:
    // Begins the view's frame (the last value is 0) → 1.
    virtual int BeginFrame(CCamera* camera, CRendDevice* device, float time, float value) = 0;
    // Draws the view → nonzero on success.
    virtual int RenderFrame(const CRenderView& view) = 0;
    virtual int EndFrame(CRendDevice* device) = 0;
    // The render effects, or null.
    virtual IRenderFX* GetRenderFX() = 0;
    // The hardware visibility filter, or null while none is used.
    virtual COcclQueryVisFilter* GetVisFilter() = 0;
    // Last frame's occlusion queries: issued, answered, occluded.
    virtual void SetOcclusionStats(int issued, int gathered, int occluded) = 0;
    // Whether the frame wants sun shadow casters.
    virtual int AreShadowsEnabled() = 0;
    // Draws the frame's depth-fill elements with the effect (dynamic occluders) → its result.
    virtual int SubmitElements(CShader* effect) = 0;
};

// The core's render back end as an IRenderBackend, or null.
IRenderBackend* GetCoreRenderBackend(CEngineCore* core);
