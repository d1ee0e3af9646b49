// The state record of the primitive drawer: culling, the camera light, fill
// mode and blending pushed on the device's state stacks and popped again, and
// the triangle batch that collects code-10 triangles meanwhile.
#include "render/debugdraw/gui_draw_internal.h"

#include "render/rend_device.h"

#include <numbers>
#include <vector>

namespace {

struct t_batch_vertex {
    Vec3 position, normal;
};

constexpr int kBatchTriangles = 1000;

// The triangle batch: off (count -1) until a record with GUIDRAW_BATCH_TRIANGLES applies.
struct t_triangle_batch {
    t_batch_vertex vertices[kBatchTriangles * 3];
    int count = -1;
};

// What a record's application changed beyond the state stacks: light 1 (its values kept while it
// was enabled) and the batch switch.
struct t_saved_states {
    t_light light;
    int had_light = 0;
    int light_enabled = 0;
    int batch_on = 0;
};

t_triangle_batch& Batch()
{
    static t_triangle_batch batch;
    return batch;
}

std::vector<t_saved_states>& Saved()
{
    static std::vector<t_saved_states> saved;
    return saved;
}

// Draws the batched triangles as one list; the batch stays on.
void DrawBatch(CRendDevice* device)
{
    t_triangle_batch& batch = Batch();
    if (batch.count <= 0)
        return;
    device->SelectVertexFormat(kGuiTriangleFlags);
    device->DrawPrimitiveUP(PRIMITIVE_TRIANGLELIST, CRendDevice::GetD3DVertexFormat(kGuiTriangleFlags),
                            batch.vertices, batch.count * 3);
    batch.count = 0;
}

void SetColour(float out[4], uint32_t colour)
{
    for (int i = 0; i < 3; ++i)
        out[i] = float((colour >> (16 - 8 * i)) & 0xFF) / 256.0f;
    out[3] = float(colour >> 24) / 256.0f;
}

// Light 1: a point light at the camera, along its view, in the record's colour.
t_light CameraLight(CRendDevice* device, const t_gui_draw_state& state)
{
    Matrix44 camera;
    device->GetInverseView(&camera);
    t_light light;
    light.type = LIGHT_POINT;
    const Vec3 position = camera.GetTranslation();
    Vec3 direction = camera.GetColumn(2);
    Vec3Normalize(direction);
    light.position[0] = position.x, light.position[1] = position.y, light.position[2] = position.z;
    light.direction[0] = direction.x, light.direction[1] = direction.y, light.direction[2] = direction.z;
    for (float& channel : light.specular)
        channel = 1.0f;
    light.range = 99999.0f;
    light.falloff = 1.0f;
    light.attenuation0 = 1.0f;
    light.attenuation1 = 0.00002f;
    light.attenuation2 = 0.0f;
    light.theta = light.phi = std::numbers::pi_v<float>;
    if (state.flags & GUIDRAW_AMBIENT) {
        SetColour(light.ambient, state.colour);
    } else {
        SetColour(light.diffuse, state.colour);
        light.ambient[3] = float(state.colour >> 24) / 256.0f;
    }
    return light;
}

} // namespace

int GuiBatchTriangle(CRendDevice* device, const Vec3 points[3])
{
    t_triangle_batch& batch = Batch();
    if (batch.count < 0)
        return 0;
    const Vec3 normal = GuiFaceNormal(points[0], points[1], points[2]);
    for (int i = 0; i < 3; ++i)
        batch.vertices[batch.count * 3 + i] = {points[i], normal};
    if (++batch.count == kBatchTriangles)
        DrawBatch(device);
    return 1;
}

void GuiDrawApplyStates(CRendDevice* device, const t_gui_draw_state& state)
{
    CRendDevice* target = GuiDevice(device);
    if (!target)
        return;
    // Triangles held for an enclosing record are drawn under its states before they change.
    DrawBatch(target);
    t_saved_states saved;
    saved.batch_on = Batch().count >= 0;
    target->PushRenderState(RENDERSTATE_CULLMODE, (state.flags & GUIDRAW_CULL_CCW) ? CULL_CCW : CULL_NONE);
    if (!(state.flags & GUIDRAW_NO_LIGHTING)) {
        // A light in use comes back with its values; a disabled one needs none (and one never set
        // has none to read).
        saved.light_enabled = target->IsLightEnabled(1);
        saved.had_light = saved.light_enabled && target->GetLight(1, &saved.light);
        target->PushRenderState(RENDERSTATE_LIGHTING, 1);
        target->PushRenderState(RENDERSTATE_NORMALIZENORMALS, 1);
        target->SetLight(1, CameraLight(target, state));
        target->EnableLight(1, 1);
    }
    target->PushRenderState(RENDERSTATE_FILLMODE, state.fill == 0 ? 0 : state.fill == 1 ? 1 : 2);
    if (state.flags & GUIDRAW_ALPHA_BLEND) {
        target->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
        target->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_SRCALPHA);
        target->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_INVSRCALPHA);
    }
    Batch().count = (state.flags & GUIDRAW_BATCH_TRIANGLES) ? 0 : -1;
    Saved().push_back(saved);
}

void GuiDrawRestoreStates(CRendDevice* device, const t_gui_draw_state& state)
{
    CRendDevice* target = GuiDevice(device);
    if (!target)
        return;
    if (state.flags & GUIDRAW_BATCH_TRIANGLES)
        DrawBatch(target);
    t_saved_states saved;
    if (!Saved().empty()) {
        saved = Saved().back();
        Saved().pop_back();
    }
    if (state.flags & GUIDRAW_ALPHA_BLEND) {
        target->PopRenderState(RENDERSTATE_DESTBLEND);
        target->PopRenderState(RENDERSTATE_SRCBLEND);
        target->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
    }
    target->PopRenderState(RENDERSTATE_FILLMODE);
    if (!(state.flags & GUIDRAW_NO_LIGHTING)) {
        target->PopRenderState(RENDERSTATE_NORMALIZENORMALS);
        if (saved.had_light)
            target->SetLight(1, saved.light);
        target->EnableLight(1, saved.light_enabled);
        target->PopRenderState(RENDERSTATE_LIGHTING);
    }
    target->PopRenderState(RENDERSTATE_CULLMODE);
    Batch().count = saved.batch_on ? 0 : -1;
}
