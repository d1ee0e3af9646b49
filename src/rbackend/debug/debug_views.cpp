/*
 * Draws the renderer's debug pictures: textured rectangles, the overdraw view and the scene
 * overlay, with two small probes for output paths and target formats beside them. The rectangle
 * helpers and COverdrawView go through the 2-D layer and put back the stage 0 sampler states they
 * push. COverdrawView keeps the device it was loaded with, and Release hands the resources back to
 * that device. DrawSceneDebug brackets its work between GuiDrawBegin and GuiDrawEnd and draws from
 * the visible list: switched shapes first, then selected nodes, then labels. Each label is built
 * by MakeSceneLabel in world space and projected by DrawSceneLabel.
 */
#include "rbackend/debug/debug_views.h"

#include "anim/anim_object.h"
#include "core/attribute/attr_set.h"
#include "core/server/engine_core.h"
#include "foundation/os/dir.h"
#include "game/camera/camera.h"
#include "platform/d3d9/d3d9.h"
#include "render/debugdraw.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"
#include "render/targets/dx_surfaces.h"
#include "render/targets/render_target_texture.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light.h"
#include "scene/lighting/light_mgr.h"
#include "scene/object/geometry_node.h"
#include "scene/subdivision/scene_subdivision.h"

#include <algorithm>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr int kTextureStages = 16;
constexpr float kPivotLength = 10.0f;
constexpr float kLabelLift = 1.5f;
// The glyph height, in world units, of a label at scale 1.
constexpr float kLabelGlyphSize = 1.0f;

// Sets the sampler states of stage 0 for a 2-D draw (pushed) / pops them.
void PushRectSampling(CRendDevice* device)
{
    // These pushes must be matched by PopRectSampling on the same device, which undoes them in
    // reverse order. A missing pop would leave the rectangle's sampling in force for later draws
    // on stage 0.
    device->PushSamplerState(0, SAMPLER_MINFILTER, 0);
    device->PushSamplerState(0, SAMPLER_MAGFILTER, 0);
    device->PushSamplerState(0, SAMPLER_ADDRESS, 2);
}

void PopRectSampling(CRendDevice* device)
{
    device->PopSamplerState(0, SAMPLER_ADDRESS);
    device->PopSamplerState(0, SAMPLER_MAGFILTER);
    device->PopSamplerState(0, SAMPLER_MINFILTER);
}

// A colour the 2-D layer draws opaque (the settings keep colours without alpha).
uint32_t Opaque(uint32_t colour)
{
    // Only the alpha byte is forced, so 0x00FF8000 becomes 0xFFFF8000 and the colour channels stay
    // as they were.
    return colour | 0xFF000000u;
}

void DrawNodeBox(CRendDevice* device, CSceneObject* node, uint32_t colour)
{
    Vec3 minimum, maximum;
    node->GetCurrentBox(&minimum, &maximum);
    GuiDrawBox(device, colour, minimum, maximum);
}

// One model-space box of the model under its world matrix: an oriented box in the world.
void DrawModelSpaceBox(CRendDevice* device, const Matrix44& world, const Vec3& minimum, const Vec3& maximum,
                       uint32_t colour)
{
    // The midpoint goes through the world matrix as a point, but the half sizes stay in model
    // units. Corners (-1, 0, -1) and (1, 4, 1) give the midpoint (0, 2, 0) and the half sizes (1,
    // 2, 1).
    const Vec3 centre = world.TransformPoint(Vec3Scale(Vec3Add(minimum, maximum), 0.5f));
    const Vec3 half = Vec3Scale(Vec3Sub(maximum, minimum), 0.5f);
    t_oriented_box box;
    for (int axis = 0; axis < 3; ++axis) {
        // Each world axis fills the first three floats of one frame row, leaving elements 3, 7 and
        // 11 for the centre. The axes are not normalised, so a scale in the world matrix stays in
        // them and must not be multiplied into the extents as well.
        const Vec3 column = world.GetColumn(axis);
        box.frame.m[4 * axis] = column.x;
        box.frame.m[4 * axis + 1] = column.y;
        box.frame.m[4 * axis + 2] = column.z;
    }
    box.frame.m[3] = centre.x, box.frame.m[7] = centre.y, box.frame.m[11] = centre.z;
    box.extents[0] = half.x, box.extents[1] = half.y, box.extents[2] = half.z;
    device->DrawOrientedBox(box, colour);
}

// Recurses through the whole subtree. Bit 0 of m_flags decides only whether this node's own box is
// drawn; its children are visited either way. The node must not be null, which DrawModelBoxes
// checks for the root.
void DrawAnimNodeBoxes(CRendDevice* device, const Matrix44& world, CAnimObject::t_node* node, uint32_t colour)
{
    for (auto& child : node->children)
        DrawAnimNodeBoxes(device, world, child.get(), colour);
    if (node->m_flags & 1u)
        DrawModelSpaceBox(device, world, node->box_min, node->box_max, colour);
}

// A model's own oriented boxes: the boxes of its animated object's nodes on the current pose,
// children first; nothing for a model without one.
void DrawModelBoxes(CRendDevice* device, CSceneObject* node, uint32_t colour)
{
    // The cast is valid only for geometry nodes, so the kind is tested first; other objects count
    // as having no animated object.
    CAnimObject* object = node->IsGeometryNode() ? static_cast<CGeometryNode*>(node)->GetAnimObject() : nullptr;
    if (!object || !object->GetRoot())
        return;
    Vec3 minimum, maximum;
    // The two corners are not read afterwards: the boxes drawn come from box_min and box_max of
    // the nodes themselves.
    object->GetFrameAABB(&minimum, &maximum);
    DrawAnimNodeBoxes(device, node->GetWorldTM(), object->GetRoot(), colour);
}

// Every state of the Direct3D device (render, sampler and stage states, textures, shaders,
// transforms, lights), or null when the device cannot record it.
IDirect3DStateBlock9* SaveDeviceState(CRendDevice* device)
{
    // The block records the state at the moment it is created, so this has to run before the first
    // change that is to be undone. The caller owns the block and gives it up through
    // RestoreDeviceState.
    IDirect3DDevice9* d3d = device->GetD3DDevice();
    IDirect3DStateBlock9* block = nullptr;
    if (!d3d || FAILED(d3d->CreateStateBlock(D3DSBT_ALL, &block)))
        return nullptr;
    return block;
}

// Writes the saved states back and lets the block go (the device refuses a reset while one lives).
void RestoreDeviceState(CRendDevice* device, IDirect3DStateBlock9* saved)
{
    if (!saved)
        return;
    // Apply writes straight to the Direct3D device, past CRendDevice, so the transforms the
    // wrapper has cached may no longer match and are invalidated last.
    saved->Apply();
    saved->Release();
    device->InvalidateTransformCaches();
}

// Draws one line from each light towards the sun direction, long enough to run out of the scene. A
// null scene or one without a light manager draws nothing.
void DrawLightLinks(CScene* scene, CRendDevice* device)
{
    const CLightMgr* lights = scene ? scene->GetLightMgr() : nullptr;
    if (!lights)
        return;
    const Vec3 sun = scene->GetSunDirection();
    for (CLight* light : lights->GetLights()) {
        // Lights that are practically off are left out, so they add no lines.
        if (light->GetIntensity() < 0.01f)
            continue;
        const Vec3 from = light->GetWorldTM().GetTranslation();
        GuiDrawLine(device, from, Vec3Add(from, Vec3Scale(sun, 999999.0f)), kYellow);
    }
}

} // namespace

// Returns 1 even when there is no device or 2-D layer and nothing was drawn, so the result does
// not tell whether the rectangle appeared.
int DrawTexturedRect(CRendDevice* device, IDirect3DBaseTexture9* texture, float x, float y, float width,
                     float height, float u0, float v0, float u1, float v1)
{
    CGFX2D* layer = device ? device->GetGFX2D() : nullptr;
    if (!layer)
        return 1;
    layer->SetResolution(0, 0);
    device->SetTexture(0, texture);
    PushRectSampling(device);
    // TexRect takes the texture corners before the width and height, unlike this function's own
    // parameter order.
    layer->TexRect(x, y, u0, v0, u1, v1, width, height, kWhite);
    PopRectSampling(device);
    device->SetTexture(0, nullptr);
    return 1;
}

IDirect3DBaseTexture9* GetRenderTargetTexture(CRendDevice*, CRenderTargetTexture* target)
{
    return target ? target->GetTexture() : nullptr;
}

// A null target still draws the rectangle, with no texture bound to stage 0.
int DrawRenderTarget(CRendDevice* device, CRenderTargetTexture* target, float x, float y, float width,
                     float height, float u0, float v0, float u1, float v1)
{
    return DrawTexturedRect(device, GetRenderTargetTexture(device, target), x, y, width, height, u0, v0, u1, v1);
}

std::string DebugFilePath(CEngineCore* core, const char* name)
{
    if (!core)
        return std::string();
    const std::string folder = core->GetUserDir();
    // The folder is created only when the existence test fails. The file itself is not created or
    // checked, and callers must treat an empty string as failure.
    if (!DirExists(folder.c_str()) && !MakeDirRecursive(folder.c_str()))
        return std::string();
    return folder + "\\" + name;
}

// Tests support by really creating a small texture, so any creation failure reads as unsupported,
// as does a null device. The probe is released at once and nothing stays allocated.
int IsRenderTargetFormatSupported(CRendDevice* device, int pixel_format)
{
    IDirect3DDevice9* d3d = device ? device->GetD3DDevice() : nullptr;
    IDirect3DTexture9* probe = d3d ? DxCreateRenderTargetTexture(d3d, 32, 32, pixel_format) : nullptr;
    if (!probe)
        return 0;
    probe->Release();
    return 1;
}

// ---- the overdraw view ----

COverdrawView::~COverdrawView()
{
    // Release calls into the stored device, so that device must still exist here unless Release
    // has already run.
    Release();
}

int COverdrawView::Load(CRendDevice* device)
{
    // Dropping the earlier resources first lets Load be called again, even with another device,
    // without leaking the old handles.
    Release();
    m_device = device;
    m_shader = device->LoadShader(kShaderName);
    m_legend = device->LoadTexture(kLegendName, 0);
    return 1;
}

void COverdrawView::Release()
{
    // m_device doubles as the loaded mark: it is null before Load and after Release, which makes a
    // second Release do nothing.
    if (!m_device)
        return;
    if (m_shader)
        m_device->ReleaseShader(m_shader);
    if (m_legend != kNoTexture)
        m_device->ReleaseTexture(m_legend);
    m_shader = 0;
    m_legend = kNoTexture;
    m_device = nullptr;
}

int COverdrawView::Draw(CRendDevice* device)
{
    // The count is ended before the state block is taken, so whatever state this call leaves is
    // what gets restored at the end.
    device->EndOverdrawCount(1);
    CGFX2D* layer = device->GetGFX2D();
    if (!layer)
        return 1;
    IDirect3DStateBlock9* saved = SaveDeviceState(device);
    layer->SetResolution(0, 0);
    layer->Print(kWhite, 0.0f, 10.0f, 20.0f, 25.0f, "Scene overdraw");
    device->SetTexture(0, m_legend != kNoTexture ? device->GetCachedBitmap(m_legend) : nullptr);
    device->PushSamplerState(0, SAMPLER_ADDRESS, 2);
    layer->TexRect(0.0f, 30.0f, 0.0f, 0.0f, 1.0f, 1.0f, 128.0f, 256.0f, kWhite);
    device->PopSamplerState(0, SAMPLER_ADDRESS);
    // The flush precedes the restore so that anything the layer still holds is drawn before the
    // saved states come back.
    layer->Flush();
    device->SetTexture(0, nullptr);
    RestoreDeviceState(device, saved);
    return 1;
}

// ---- the scene debug overlay ----

int MakeSceneLabel(CSceneObject* object, const Vec3& camera_position, float max_distance,
                   uint32_t identifier_colour, t_scene_label* label)
{
    const float distance = Vec3Length(Vec3Sub(object->GetWorldTM().GetTranslation(), camera_position));
    // Written as a negated comparison so that a NaN distance is rejected too. On this path the
    // label is left untouched.
    if (!(distance <= max_distance))
        return 0;
    // With a limit of 100 and a distance of 50, u is 0.5, giving scale_x 0.2 and scale_y 0.4: far
    // labels get narrower as well as smaller. A limit of 0 lets through an object exactly at the
    // camera, and the test avoids dividing 0 by 0.
    const float u = max_distance > 0.0f ? std::clamp(1.0f - distance / max_distance, 0.0f, 1.0f) : 0.0f;
    label->scale_x = 0.8f * u * u;
    label->scale_y = 0.8f * u;

    Vec3 minimum, maximum;
    object->GetCurrentBox(&minimum, &maximum);
    // A box from (0, 0, 0) to (2, 3, 4) puts the label at (1, 4.5, 2).
    label->position = Vec3((minimum.x + maximum.x) * 0.5f, maximum.y + kLabelLift, (minimum.z + maximum.z) * 0.5f);

    // The path prefix of a node: none yet, nodes carry no path of their own.
    label->text = std::string("\"") + object->GetName() + "\" <" + object->GetRTTI()->GetName() + ">";
    // The parent is named only for linked objects, and the bone only when its name is not empty:
    // an object on bone hook of cart gets linked to "cart"->"hook" appended.
    if (const CSceneObject* parent = object->GetParent()) {
        label->text += std::string(" linked to \"") + parent->GetName() + "\"";
        const char* bone = object->GetParentNodeName();
        if (bone && *bone)
            label->text += std::string("->\"") + bone + "\"";
    }
    const char* prefab = object->GetPrefabName();
    if (prefab && *prefab)
        label->text += std::string(" [Prefab : \"") + prefab + "\"]";
    label->colour = prefab && *prefab ? kRed : Opaque(identifier_colour);
    return 1;
}

void DrawSceneLabel(CRendDevice* device, const Matrix44& camera_world, const t_scene_label& label)
{
    CGFX2D* layer = device->GetGFX2D();
    Matrix44 transform;
    if (!layer || !device->GetWorldViewProjection(&transform))
        return;
    // The label's upright in world units, projected: the glyph height on the screen.
    const Vec3 top = Vec3Add(label.position, Vec3Scale(camera_world.GetAxisY(), kLabelGlyphSize * label.scale_y));
    const Vec3 points[2] = {label.position, top};
    for (const Vec3& point : points) {
        // This is the clip-space w of the point. At zero or below, the point is not in front of
        // the camera and the perspective divide would give a meaningless place, so one such end
        // drops the whole label.
        const float w = transform.m[12] * point.x + transform.m[13] * point.y + transform.m[14] * point.z +
                        transform.m[15];
        if (!(w > 0.0f))
            return;
    }
    Vec3 screen[2];
    int flag = 0;
    if (!device->ProjectPoints(points, sizeof(Vec3), screen, sizeof(Vec3), 2, &flag))
        return;
    layer->SetResolution(0, 0);
    // Screen distances are divided by the layer's scale to get its own units. If the ends lie 30
    // apart and the scale is 1.5, the height is 20; scales of 0.2 and 0.4 then make the width 10.
    const float height = Vec3Length(Vec3Sub(screen[1], screen[0])) / layer->GetScaleY();
    const float width = label.scale_y > 0.0f ? height * label.scale_x / label.scale_y : 0.0f;
    if (!(height > 0.0f) || !(width > 0.0f))
        return;
    // Half the text width is taken off to centre the label on its point, and the height is
    // subtracted in the Print call so the text stands above it.
    const float x = screen[0].x / layer->GetScaleX() - 0.5f * layer->TextWidth(width, label.text.c_str());
    // The text goes through "%s" because object names may contain percent signs, which would
    // otherwise be read as format directives.
    layer->Print(label.colour, x, screen[0].y / layer->GetScaleY() - height, width, height, "%s", label.text.c_str());
}

// The scene and the camera may be null: the parts that need them are then skipped. Without a
// device or settings nothing is drawn.
void DrawSceneDebug(CScene* scene, CRendDevice* device, CAttributeSet* settings, CCamera* camera,
                    const std::vector<CSceneObject*>& visible, int labels)
{
    if (!device || !settings)
        return;
    for (int stage = 0; stage < kTextureStages; ++stage)
        device->SetTexture(stage, nullptr);
    GuiDrawBegin(device);

    if (settings->GetBool("Render core\\Debug\\Display subdivision") && scene && scene->GetSubdivision())
        scene->GetSubdivision()->DebugDraw(device);

    // The switches and colours are looked up once by path here, not again for each node.
    const int boxes = settings->GetBool("Render core\\Debug\\Display boxes");
    const int shapes = settings->GetBool("Render core\\Debug\\Display CD-shapes");
    const int pivots = settings->GetBool("Render core\\Debug\\Display pivots");
    const uint32_t box_colour = settings->GetColor("Editor\\Colors\\bounding boxes");
    const uint32_t oriented_colour = settings->GetColor("Editor\\Colors\\oriented boxes");
    for (CSceneObject* node : visible) {
        if (!node->IsGeometryNode())
            continue;
        if (boxes) {
            DrawNodeBox(device, node, box_colour);
            if (node->IsAnimatedModel())
                DrawModelBoxes(device, node, oriented_colour);
        }
        if (shapes && node->IsAnimatedModel())
            static_cast<CGeometryNode*>(node)->DrawDebugShapes(device, kRed);
        if (pivots)
            device->DrawAxes(node->GetWorldTM(), kPivotLength);
    }
    // Geometry nodes keep no irradiance-link target: the links are the lights' alone.
    if (settings->GetBool("Render core\\Debug\\Display irradiance links"))
        DrawLightLinks(scene, device);

    // Selected nodes are marked whatever the switches say, and non-geometry objects are included,
    // unlike in the loop above. Animated models show their node boxes, everything else a white
    // box.
    for (CSceneObject* node : visible) {
        if (!(node->GetSysFlags() & SCENE_OBJECT_SELECTED))
            continue;
        if (node->IsAnimatedModel())
            DrawModelBoxes(device, node, oriented_colour);
        else
            DrawNodeBox(device, node, kWhite);
        device->DrawAxes(node->GetWorldTM(), kPivotLength);
    }

    if (labels && camera) {
        const float max_distance = settings->GetFloat("Editor\\Rendering\\identifiers max dist");
        const uint32_t identifier_colour = settings->GetColor("Editor\\Colors\\identifiers");
        const Matrix44& camera_world = camera->GetInvViewMatrix();
        const Vec3 eye = camera->GetPosition();
        // One label is reused for all nodes; MakeSceneLabel overwrites every field whenever it
        // returns 1.
        t_scene_label label;
        for (CSceneObject* node : visible)
            if (MakeSceneLabel(node, eye, max_distance, identifier_colour, &label))
                DrawSceneLabel(device, camera_world, label);
        if (CGFX2D* layer = device->GetGFX2D())
            layer->Flush();
    }
    GuiDrawEnd(device);
}
