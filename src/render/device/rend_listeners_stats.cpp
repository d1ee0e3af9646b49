// The device-listener list and its notification order, and the statistics
// block with its one-line report.
#include "render/rend_device.h"

#include "core/server/engine_core.h"
#include "render/gfx2d/gfx2d.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// ---- listeners ----

namespace {

void Notify(CBaseObject* object, int code)
{
    int notification[2] = {code, 0};
    object->OnDeviceNotify(notification);
}

} // namespace

t_device_listener* CRendDevice::AddDeviceListener(CBaseObject* object, int32_t priority)
{
    m_listeners.push_back({object, priority});
    return &m_listeners.back();
}

int CRendDevice::RemoveDeviceListener(t_device_listener* entry)
{
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (&*it != entry || !it->object)
            continue;
        // While the list is being told, the entry only loses its object: the walk skips it, and it
        // is unlinked once the walk is over.
        if (m_notifying)
            it->object = nullptr;
        else
            m_listeners.erase(it);
        return 1;
    }
    return 0;
}

void CRendDevice::NotifyListeners(int code, bool by_priority)
{
    // The entries as they are now: a listener added while the list is told hears the next
    // notification; one removed (by itself or another) is not told again.
    std::vector<t_device_listener*> entries;
    for (t_device_listener& entry : m_listeners)
        entries.push_back(&entry);
    const auto higher = [](const t_device_listener* a, const t_device_listener* b) {
        return a->priority > b->priority;
    };
    if (by_priority)
        std::stable_sort(entries.begin(), entries.end(), higher);
    ++m_notifying;
    for (t_device_listener* entry : entries)
        if (entry->object)
            Notify(entry->object, code);
    if (--m_notifying == 0)
        m_listeners.remove_if([](const t_device_listener& entry) { return !entry.object; });
}

void CRendDevice::NotifyDeviceLost(int tell_core)
{
    if (tell_core && m_core)
        Notify(m_core, DEVICE_NOTIFY_LOST);
    NotifyListeners(DEVICE_NOTIFY_LOST, false);
}

void CRendDevice::NotifyDeviceRestored(int tell_core)
{
    NotifyListeners(DEVICE_NOTIFY_RESTORED, true);
    if (tell_core && m_core)
        Notify(m_core, DEVICE_NOTIFY_RESTORED);
}

// ---- statistics ----

void CRendDevice::ResetStats(t_render_stats* stats)
{
    const int32_t frames = stats->words[STAT_FRAMES] + 1;
    *stats = t_render_stats{};
    stats->words[STAT_FRAMES] = frames;
}

int FormatStatsLine(const t_render_stats& s, char* out, int size)
{
    const int written = std::snprintf(
        out, size_t(size),
        "%d t, %d v, %d G, %d DP, %d RS, %d TX, %d SB, %d TM, %d VS, %d PS, %d VB, %d IB, %d FX, %d SP, %d FVF, "
        "%d LC, %d SSC, L (%d\\%d), PF %d",
        s[STAT_TRIANGLES], s[STAT_VERTICES], s[STAT_GEOMETRY], s[STAT_DRAW_CALLS], s[STAT_STATE_SETS],
        s[STAT_TEXTURE_SETS], s[STAT_STATE_BLOCKS], s[STAT_TRANSFORM_SETS], s[STAT_VERTEX_SHADER_SETS],
        s[STAT_PIXEL_SHADER_SETS], s[STAT_VERTEX_BUFFER_SETS], s[STAT_INDEX_BUFFER_SETS], s[STAT_EFFECT_PARAMS],
        s[STAT_TECHNIQUE_SETS], s[STAT_VERTEX_FORMAT_SETS], s[STAT_LIGHT_SET_CHANGES], s[STAT_SUN_SHADOW_CASTERS],
        s[STAT_LIGHTS], int32_t(uint32_t(s[STAT_LIGHTS]) + uint32_t(s[STAT_LIGHTS_CULLED])), s[STAT_QUERY_WAITS]);
    return written < 0 ? 0 : std::min(written, size - 1);
}

void CRendDevice::PrintStats(int x, int y, int text_size, int box_height, uint32_t text_colour, uint32_t box_colour)
{
    if (!m_gfx2d)
        return;
    char line[512];
    FormatStatsLine(*GetStats(), line, int(sizeof(line)));
    const float size = float(text_size);
    // The box first, then the text over it in one batch.
    m_gfx2d->Rect(float(x), float(y), m_gfx2d->TextWidth(size, line), float(box_height), box_colour);
    m_gfx2d->BeginTextRendering(CGFX2D::kDefaultFont);
    m_gfx2d->Print(text_colour, float(x), float(y), size, size, "%s", line);
    m_gfx2d->EndTextRendering();
}
