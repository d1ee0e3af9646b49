// CAISoundscape: its debug drawing.
#include "game/soundscape/ai_soundscape.h"

#include "render/debugdraw.h"
#include "render/rend_device.h"
#include "render/render_types.h"
#include "sound/system/sound_shader.h"

#include <algorithm>

namespace {

constexpr uint32_t kCyan = 0x00FFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr float kListenerRadius = 2.5f;

// The colour a fraction of the way from one colour to the other, channel by channel.
uint32_t Blend(uint32_t from, uint32_t to, float fraction)
{
    uint32_t result = 0;
    // Expects a fraction within 0..1, which keeps each channel inside its byte. Red to cyan at 0.5
    // gives 127 in all three channels, 0x7F7F7F.
    for (int shift = 0; shift <= 16; shift += 8) {
        const float a = float((from >> shift) & 0xFF);
        const float b = float((to >> shift) & 0xFF);
        result |= uint32_t(a + (b - a) * fraction) << shift;
    }
    return result;
}

}  // namespace

void CAISoundscape::DebugDraw(CRendDevice* device, float time)
{
    if (!device)
        return;
    device->SetTexture(0, nullptr);
    device->PushRenderState(RENDERSTATE_LIGHTING, 0);
    // Draws the listeners collected by the last Update, so excluded ones have no sphere.
    for (int32_t i = 0; i < m_listener_count; ++i) {
        CAIListenerIface* listener = m_listeners[size_t(i)];
        const float since = time - listener->m_ai.last_update;
        uint32_t colour = kCyan;
        // A negative update time, or one later than the time passed in, leaves plain cyan and
        // keeps the fraction for Blend below 1.
        if (listener->m_ai.last_update >= 0.0f && since >= 0.0f && since < 1.0f)
            colour = Blend(listener->m_ai.hears ? kRed : kCyan, kCyan, since);
        GuiDrawSphere(device, listener->GetListenerPosition(), kListenerRadius, colour);
    }
    // Update empties this list, so these are the emitters reported since it last ran.
    for (const t_transient* node : m_waiting)
        GuiDrawSphere(device, node->position, node->record ? node->record->ai_max_dist : 0.0f, kRed);
    // Flushed before the pop, while lighting is still off.
    GuiDrawFlushLines(device);
    device->PopRenderState(RENDERSTATE_LIGHTING);
}
