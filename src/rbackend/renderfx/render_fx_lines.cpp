// CRenderFX's textured lines: stored, moved towards their end, faded and
// drawn as camera-facing ribbons grouped by shader.
#include "rbackend/renderfx/render_fx.h"

#include "geometry/particles/ribbon_quad.h"
#include "render/particles/particle_stream.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The colour with its alpha replaced.
uint32_t WithAlpha(uint32_t colour, uint32_t alpha)
{
    // The alpha must lie in 0 to 255, because the shift drops higher bits: 256 would come out as
    // 0.
    return (colour & 0x00FFFFFFu) | (alpha << 24);
}

} // namespace

// Returns 1 when the line is stored, or 0 with nothing changed once kMaxTexturedLines are held.
// Its age counts from the current m_time.
int CRenderFX::AddTexturedLine(const Vec3& start, const Vec3& end, uint32_t colour_start, uint32_t colour_end,
                               float width_start, float width_end, float duration, float speed, CShader* shader)
{
    if (int(m_lines.size()) >= kMaxTexturedLines)
        return 0;
    t_textured_line line;
    line.start = start;
    line.end = end;
    line.colour_start = colour_start;
    line.colour_end = colour_end;
    line.width_start = width_start;
    line.width_end = width_end;
    line.speed = speed;
    line.start_time = m_time;
    line.duration = duration;
    line.fade = 0.0f;
    line.shader = shader;
    m_lines.push_back(line);
    return 1;
}

void CRenderFX::UpdateLines(float time, float dt)
{
    // The draw list points into m_lines, so it is emptied before the erase moves elements and
    // rebuilt below. Its pointers hold only until m_lines next changes.
    m_draw_lines.clear();
    std::erase_if(m_lines, [time](const t_textured_line& line) {
        return LifeShare(time, line.start_time, line.duration) >= 1.0f;
    });
    for (t_textured_line& line : m_lines) {
        Vec3 direction = Vec3Sub(line.end, line.start);
        const float length = Vec3Length(direction);
        // Dividing by the length makes the step speed * dt long whatever the line's length. From
        // (0,0,0) to (4,0,0) with speed 10 and dt 0.1 the scale is 0.25 and the step (1,0,0). Both
        // ends take the same step, so the length is kept; a zero-length line has no direction and
        // stays put.
        const Vec3 step = length > 0.0f ? Vec3Scale(direction, line.speed * dt / length) : Vec3(0, 0, 0);
        line.start = Vec3Add(line.start, step);
        line.end = Vec3Add(line.end, step);
        line.fade = LifeShare(time, line.start_time, line.duration);
        m_draw_lines.push_back(&line);
    }
}

// Each call also moves the lines on by m_dt, so a second call in one frame would move them twice.
// The result is 1 even when nothing is drawn.
int CRenderFX::RenderTexturedLines()
{
    UpdateLines(m_time, m_dt);
    DrawTexturedLines(m_device);
    return 1;
}

void CRenderFX::DrawTexturedLines(CRendDevice* device)
{
    // Leaves before any state is pushed, so the pops at the end always have their pushes.
    if (m_draw_lines.empty() || !device)
        return;
    // Lines of one shader follow each other.
    std::stable_sort(m_draw_lines.begin(), m_draw_lines.end(),
                     [](const t_textured_line* a, const t_textured_line* b) { return std::less<>()(a->shader, b->shader); });
    device->SetTexture(0, device->GetCachedBitmap(m_line_texture));
    device->PushRenderState(RENDERSTATE_ZWRITEENABLE, 0);
    device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
    device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_SRCALPHA);
    // With a destination factor of one the ribbons add their light to the target, scaled by alpha,
    // so a line fades out as its alpha reaches 0.
    device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_ONE);
    device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, 7);
    device->PushStageColorOp(0, STAGEOP_MODULATE);
    device->PushStageAlphaOp(0, STAGEOP_MODULATE);
    device->SelectVertexFormat(CParticleStream::kEngineFormat);
    CParticleStream* batch = device->GetParticleRenderer();
    if (batch)
        batch->BeginBatch();
    CShader* current = nullptr;
    for (size_t i = 0; i < m_draw_lines.size(); ++i) {
        const t_textured_line& line = *m_draw_lines[i];
        // Thanks to the sort each distinct shader gets a single pass. Lines with a null shader
        // open none and are drawn with the states set above.
        if (i == 0 || line.shader != current) {
            // What the last shader's lines wrote is drawn before its pass ends.
            if (i > 0 && batch) {
                batch->EndBatch();
                batch->BeginBatch();
            }
            if (current)
                current->EndPassAnimated(0, device);
            current = line.shader;
            if (current)
                current->BeginPassAnimated(0, device, m_time);
        }
        const float t = line.fade;
        // The fade is slow at first and quick at the end: t = 0 gives 255, t = 0.5 gives 0.75 *
        // 255, rounded to 191. The test on t keeps a negative result from wrapping in the unsigned
        // type.
        const uint32_t alpha = t < 1.0f ? uint32_t(std::lround((1.0f - t * t) * 255.0f)) : 0u;
        BuildRibbonQuad(batch, line.start, line.end, line.width_start, line.width_end, m_camera_to_world,
                        WithAlpha(line.colour_start, alpha), WithAlpha(line.colour_end, alpha));
    }
    // The last shader's quads are still in the batch, so it must end before the pass does.
    if (batch)
        batch->EndBatch();
    if (current)
        current->EndPassAnimated(0, device);
    // Each pushed state is popped by its own name; the texture and the vertex format were set
    // without a push and stay as they are.
    device->PopStageAlphaOp(0);
    device->PopStageColorOp(0);
    device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
    device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
    device->PopRenderState(RENDERSTATE_SRCBLEND);
    device->PopRenderState(RENDERSTATE_DESTBLEND);
    device->PopRenderState(RENDERSTATE_ZWRITEENABLE);
}
