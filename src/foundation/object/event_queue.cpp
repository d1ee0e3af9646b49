#include "foundation/object/event_queue.h"

#include <cstring>

constinit CObjRefFamily g_event_target_family("event targets");

CRTTI CEventQueue::ms_rtti("CEventQueue", sizeof(CEventQueue), &CBaseObject::ms_rtti);

int CEventTarget::OnEvent(int32_t, void*, float, float)
{
    return 0;
}

CEventQueue::CEventQueue(uint32_t maximum) : m_maximum(maximum)
{
    m_events.reserve(128);
}

bool CEventQueue::Post(float time, int32_t kind, CEventTarget* target, const void* payload, uint32_t flags)
{
    if (m_maximum != 0 && m_events.size() >= m_maximum)
        return false;
    t_event event;
    event.target = target ? target->GetRef() : CObjRef();
    event.time = time;
    event.kind = kind;
    if (payload)
        memcpy(event.payload, payload, kPayloadSize);
    else
        memset(event.payload, 0, kPayloadSize);
    event.flags = flags;
    m_events.push_back(event);
    SiftUp(m_events.size() - 1);
    return true;
}

void CEventQueue::SiftUp(size_t pos)
{
    t_event moving = m_events[pos];
    while (pos > 0) {
        size_t parent = (pos - 1) / 2;
        if (!(moving.time < m_events[parent].time))
            break;
        m_events[pos] = m_events[parent];
        pos = parent;
    }
    m_events[pos] = moving;
}

CEventQueue::t_event CEventQueue::PopTop()
{
    t_event top = m_events.front();
    t_event last = m_events.back();
    m_events.pop_back();
    size_t count = m_events.size();
    if (count == 0)
        return top;
    // The hole at the top moves down to a leaf, always to the earlier child
    // (the right one on a tie); the last event then rises from there.
    size_t hole = 0;
    for (;;) {
        size_t left = 2 * hole + 1, right = left + 1;
        if (left >= count)
            break;
        size_t child = (right < count && !(m_events[left].time < m_events[right].time)) ? right : left;
        m_events[hole] = m_events[child];
        hole = child;
    }
    m_events[hole] = last;
    SiftUp(hole);
    return top;
}

void CEventQueue::DeliverTop(float now)
{
    // Taken off first: the target may post new events while it runs.
    t_event event = PopTop();
    auto* target = static_cast<CEventTarget*>(event.target.Get());
    if (!target)
        return;
    target->OnEvent(event.kind, event.payload, event.time, now);
    // The target may have gone while it ran; only a living one is deleted.
    if ((event.flags & kDestroyTarget) && (target = static_cast<CEventTarget*>(event.target.Get())) != nullptr)
        delete target;
}

void CEventQueue::Update(float now)
{
    while (!m_events.empty() && m_events.front().time <= now)
        DeliverTop(now);
}

void CEventQueue::Flush(float now)
{
    while (!m_events.empty())
        DeliverTop(now);
}

void CEventQueue::Clear()
{
    m_events.clear();
}
