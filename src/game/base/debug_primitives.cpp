/*
 * Holds timed shapes in a singly linked list in the order they were added, and fades them as they
 * age. The Add methods take a record through Append, which fills the common fields, and then set
 * the geometry for their kind. Draw also removes expired records, so without drawing the list
 * grows until Clear. Adding and drawing must use the same clock.
 */
#include "game/base/debug_primitives.h"

#include "render/rend_device.h"

#include <algorithm>

CDebugPrimitives::t_primitive* CDebugPrimitives::Append(float time, uint32_t colour, float duration, int32_t kind)
{
    // Alloc must hand out records whose next is null, since it is not set here and Draw walks the
    // list until it meets null.
    t_primitive* record = m_pool->Alloc();
    record->start = time;
    record->end = time + duration;
    record->kind = kind;
    record->colour = colour;
    (m_tail ? m_tail->next : m_head) = record;
    m_tail = record;
    ++m_count;
    return record;
}

void CDebugPrimitives::AddCross(float time, const Vec3& centre, float half_size, uint32_t colour, float duration)
{
    t_primitive* record = Append(time, colour, duration, DP_CROSS);
    record->a = centre;
    record->b = Vec3(half_size, 0.0f, 0.0f);
}

void CDebugPrimitives::AddLine(float time, const Vec3& from, const Vec3& to, uint32_t colour, float duration)
{
    t_primitive* record = Append(time, colour, duration, DP_LINE);
    record->a = from;
    record->b = to;
}

void CDebugPrimitives::AddBox(float time, const t_oriented_box& box, uint32_t colour, float duration)
{
    Append(time, colour, duration, DP_BOX)->box = box;
}

void CDebugPrimitives::Clear()
{
    while (m_head) {
        t_primitive* next = m_head->next;
        m_pool->Free(m_head);
        m_head = next;
    }
    m_tail = nullptr;
    m_count = 0;
}

void CDebugPrimitives::Draw(CRendDevice* device, float time)
{
    if (!m_head || !device)
        return;
    device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
    device->PushRenderState(RENDERSTATE_SRCBLEND, 4);
    device->PushRenderState(RENDERSTATE_DESTBLEND, 5);
    device->SetTexture(0, nullptr);
    t_primitive* previous = nullptr;
    for (t_primitive* record = m_head; record;) {
        t_primitive* next = record->next;
        // A record ending exactly now is still drawn, so one with duration 0 appears at full alpha
        // when drawn at its start time and goes at the next later time.
        if (record->end < time) {
            (previous ? previous->next : m_head) = next;
            // Without this step back, the next Append would link its record to a freed one.
            if (m_tail == record)
                m_tail = previous;
            m_pool->Free(record);
            --m_count;
            record = next;
            continue;
        }
        // The small addend prevents a division by zero for a duration of 0. A record living from
        // 10 to 12 has a share of about 0.5 at 11, giving alpha 127.
        const float share = std::clamp((time - record->start) / (record->end - record->start + 0.00001f), 0.0f, 1.0f);
        const uint32_t alpha = uint32_t((1.0f - share) * 255.0f);
        const uint32_t colour = (record->colour & 0x00FFFFFF) | (alpha << 24);
        switch (record->kind) {
        case DP_CROSS: device->DrawCross(record->a, record->b.x, colour); break;
        case DP_LINE: device->AddLine3D(record->a, record->b, colour); break;
        default: device->DrawOrientedBox(record->box, colour); break;
        }
        previous = record;
        record = next;
    }
    // The flush comes before the pops so that the lines are drawn with blending still on.
    device->FlushLines3D();
    device->PopRenderState(RENDERSTATE_DESTBLEND);
    device->PopRenderState(RENDERSTATE_SRCBLEND);
    device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
}
