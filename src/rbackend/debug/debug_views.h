// The renderer's debug views and the small drawing helpers it shares with its
// neighbours: a textured rectangle and a render-target display through the
// 2-D layer (CGFX2D), a render-target format probe, the overdraw view
// (COverdrawView: the renderer loads its resources at Init and releases them
// at Done) and the scene debug overlay (boxes, collision shapes, pivots,
// irradiance links and object labels) through the debug drawing
// (render/debugdraw.h); pivots are the device's DrawAxes. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "render/render_types.h"

#include <cstdint>
#include <string>
#include <vector>

class CAttributeSet;
class CCamera;
class CEngineCore;
class CRendDevice;
class CRenderTargetTexture;
class CScene;
class CSceneObject;
class IDirect3DBaseTexture9;

// One textured rectangle in white at the 2-D layer's native resolution, stage 0 bound to the
// texture with sampler kinds 0 and 1 at 0 and kind 3 at 2 for the duration; stage 0 cleared
// after → 1.
int DrawTexturedRect(CRendDevice* device, IDirect3DBaseTexture9* texture, float x, float y, float width,
                     float height, float u0, float v0, float u1, float v1);
// DrawTexturedRect with the target's texture (none for a null target).
int DrawRenderTarget(CRendDevice* device, CRenderTargetTexture* target, float x, float y, float width,
                     float height, float u0, float v0, float u1, float v1);
// The target's colour texture; null for no target.
IDirect3DBaseTexture9* GetRenderTargetTexture(CRendDevice* device, CRenderTargetTexture* target);
// The engine path "<user folder>\<name>" of a file a debug command writes ("SavePostFX_RT",
// "SaveCSM"), the user folder made when missing; empty without a core or when it cannot be made.
std::string DebugFilePath(CEngineCore* core, const char* name);
// Whether a 32 x 32 one-level render-target texture of the engine pixel format can be created
// (it is released again) → 1 or 0.
int IsRenderTargetFormatSupported(CRendDevice* device, int pixel_format);

// The overdraw view: the device's overdraw counts, the title "Scene overdraw" and the legend.
class COverdrawView {
public:
    static constexpr const char* kShaderName = "DATA\\SHADERS\\conture_green.shader";
    static constexpr const char* kLegendName = "DATA\\TEXTURES\\system_overdraw.jpg";

    COverdrawView() = default;
    ~COverdrawView();
    COverdrawView(const COverdrawView&) = delete;
    COverdrawView& operator=(const COverdrawView&) = delete;

    // Loads the shader and the legend texture (each may be missing: the view then draws without
    // it) → 1.
    int Load(CRendDevice* device);
    // Releases what Load took.
    void Release();
    // Shows the counts, then, with every Direct3D state saved around them and given back after,
    // the title at (0, 10) and the legend 128 x 256 at (0, 30) → 1.
    int Draw(CRendDevice* device);
    ShaderHandle GetShader() const { return m_shader; }
    TexHandle GetLegend() const { return m_legend; }

private:
    CRendDevice* m_device = nullptr;
    ShaderHandle m_shader = 0;
    TexHandle m_legend = kNoTexture;
};

// A scene object's label in the debug overlay.
struct t_scene_label {
    std::string text;
    uint32_t colour = 0;     // 0xAARRGGBB
    Vec3 position;           // 1.5 above the top of the box, over its centre in x and z
    float scale_x = 0.0f;    // 0.8 u u, with u = 1 - distance / max distance
    float scale_y = 0.0f;    // 0.8 u
};

// The label of the object seen from the camera position → 1; 0 when its pivot lies farther than
// max_distance. Prefab objects are red, others in the identifier colour.
int MakeSceneLabel(CSceneObject* object, const Vec3& camera_position, float max_distance,
                   uint32_t identifier_colour, t_scene_label* label);

// The label's text and colour at its place, facing the camera (the camera's world transform) and
// sized by its scale, through the 2-D layer; nothing when the place is behind the camera.
void DrawSceneLabel(CRendDevice* device, const Matrix44& camera_world, const t_scene_label& label);
// The scene debug overlay over the visible nodes, by the render-core settings' "Render core\Debug"
// switches and the "Editor\Colors" colours; labels as well when `labels` is set. Models' own
// oriented boxes are their animated object's node boxes under the model's world matrix; their
// collision shapes come from CGeometryNode::DrawDebugShapes.
void DrawSceneDebug(CScene* scene, CRendDevice* device, CAttributeSet* settings, CCamera* camera,
                    const std::vector<CSceneObject*>& visible, int labels);
