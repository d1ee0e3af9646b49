// The default debug device, the line batch with its deferred line pool, single
// segments, the device's line flush and the lighting switch of GuiDrawBegin.
#include "render/debugdraw/gui_draw_internal.h"

#include "foundation/kernel/output_channels.h"
#include "render/rend_device.h"

#include <vector>

CRendDevice* g_GuiDebugDevice = nullptr;

namespace {

// One pooled segment; next and previous are pool indices of a circular list that starts at the
// head entry (index 0, colour marker -1).
struct t_deferred_line {
    Vec3 a, b;
    uint32_t colour = 0;
    int32_t next = 0, previous = 0;
};

constexpr int kPoolLines = 65536;

// The pool: the head and the entries linked after it, newest first.
struct t_line_pool {
    std::vector<t_deferred_line> entries;  // empty until the first batch opens
    int open = 0;
    int count = 0;            // lines linked in
    int overflow_logged = 0;  // the first replaced line is reported, later ones are not

    void Link(int index)
    {
        t_deferred_line& head = entries[0];
        t_deferred_line& entry = entries[size_t(index)];
        entry.previous = 0;
        entry.next = head.next;
        entries[size_t(head.next)].previous = index;
        head.next = index;
    }
    void Unlink(int index)
    {
        const t_deferred_line& entry = entries[size_t(index)];
        entries[size_t(entry.previous)].next = entry.next;
        entries[size_t(entry.next)].previous = entry.previous;
    }
    void Add(const Vec3& a, const Vec3& b, uint32_t colour)
    {
        int index;
        if (count < kPoolLines) {
            index = ++count;
            if (index >= int(entries.size()))
                entries.emplace_back();
        } else {
            // Full: the oldest entry (the one before the head) takes the new line.
            index = entries[0].previous;
            Unlink(index);
            if (!overflow_logged) {
                overflow_logged = 1;
                OutputMessage(kColourError, "Debug lines: the deferred line pool is full (65536), the oldest lines "
                                            "are replaced");
            }
        }
        entries[size_t(index)].a = a;
        entries[size_t(index)].b = b;
        entries[size_t(index)].colour = colour;
        Link(index);
    }
};

t_line_pool& Pool()
{
    static t_line_pool pool;
    return pool;
}

} // namespace

CRendDevice* GuiDevice(CRendDevice* device)
{
    return device ? device : g_GuiDebugDevice;
}

void GuiSendLine(CRendDevice* device, const Vec3& a, const Vec3& b, uint32_t colour)
{
    device->AddLine3D(a, b, (colour & 0xFF000000u) ? colour : colour | 0xFF000000u);
}

void GuiDrawLine(CRendDevice* device, const Vec3& a, const Vec3& b, uint32_t colour)
{
    t_line_pool& pool = Pool();
    if (pool.open) {
        pool.Add(a, b, colour);
        return;
    }
    if (CRendDevice* target = GuiDevice(device))
        GuiSendLine(target, a, b, colour);
}

void GuiDrawBeginLineBatch()
{
    t_line_pool& pool = Pool();
    if (pool.entries.empty()) {
        pool.entries.emplace_back();
        pool.entries[0].colour = 0xFFFFFFFFu;
    }
    pool.open = 1;
}

void GuiDrawEndLineBatch()
{
    Pool().open = 0;
}

void GuiDrawDeferredLines(CRendDevice* device)
{
    t_line_pool& pool = Pool();
    CRendDevice* target = GuiDevice(device);
    if (!target || pool.count == 0)
        return;
    for (int index = pool.entries[0].next; index != 0; index = pool.entries[size_t(index)].next) {
        const t_deferred_line& line = pool.entries[size_t(index)];
        GuiSendLine(target, line.a, line.b, line.colour);
    }
    pool.entries[0].next = pool.entries[0].previous = 0;
    pool.count = 0;
}

int GuiDeferredLineCount()
{
    return Pool().count;
}

void GuiDrawFlushLines(CRendDevice* device)
{
    if (CRendDevice* target = GuiDevice(device)) {
        target->FlushLines2D();
        target->FlushLines3D();
    }
}

void GuiDrawBegin(CRendDevice* device)
{
    if (CRendDevice* target = GuiDevice(device))
        target->PushRenderState(RENDERSTATE_LIGHTING, 0);
}

void GuiDrawEnd(CRendDevice* device)
{
    if (CRendDevice* target = GuiDevice(device))
        target->PopRenderState(RENDERSTATE_LIGHTING);
}
