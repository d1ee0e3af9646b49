// CGameBase: the scheduled game events, the object-event queue, broadcasts,
// input listeners and observers.
#include "game/base/game_base.h"

#include <algorithm>
#include <cstring>

int CGameBase::ScheduleGameEvent(float time, int32_t kind, CEventTarget* target, const void* payload, uint32_t flags)
{
    if (m_game_events.Post(time, kind, target, payload, flags))
        return 1;
    Error("Failed to schedule game-event");
    return 0;
}

// The step is ignored; the time alone decides which events are due.
int CGameBase::ProcessGameEvents(float time, float)
{
    m_game_events.Update(time);
    return 1;
}

int CGameBase::FlushGameEvents()
{
    // SaveGameState calls this before it writes, so events still scheduled are delivered first and
    // their effects go into the saved state.
    m_game_events.Flush(GetTime());
    return 1;
}

int CGameBase::QueueObjectEvent(CGameSimObjectIface* target, const CGameObjectEvent* event)
{
    // With 255 records queued one more is taken; with 256 the call returns 0 and the event is
    // dropped without a log line.
    if (m_object_events.size() >= kMaxObjectEvents)
        return 0;
    // The record is copied, so the caller's event may be a temporary. The target is held by
    // handle, not by pointer, because it may be deleted before the delivery.
    m_object_events.emplace_back(target ? target->GetHandle() : CObjRef(), event ? *event : CGameObjectEvent());
    return 1;
}

int CGameBase::DeliverObjectEvents()
{
    // Deliveries may queue further events: they wait for the next delivery.
    std::vector<std::pair<CObjRef, CGameObjectEvent>> queued;
    queued.swap(m_object_events);
    // The swap left the member with no storage of its own; reserving again spares the regrowth
    // while new events come in.
    m_object_events.reserve(128);
    for (const auto& [target, event] : queued) {
        // A handle whose object has gone gives null and its record is dropped. This also covers a
        // target deleted by an earlier delivery of the same loop.
        if (auto* object = static_cast<CGameSimObjectIface*>(target.Get()))
            object->OnEvent(event);
    }
    return 1;
}

int CGameBase::BroadcastGameEvent(CGameObjectEvent* event)
{
    if (!event)
        return 1;
    m_sim_list.ForEach([event](CGameSimObjectIface* object) { object->OnEvent(*event); });
    // The loop runs over a copy because an observer may add or remove observers from inside its
    // call. Such a change counts from the next broadcast: one removed midway still gets this event
    // and must live until then.
    const std::vector<IGameObserver*> observers = m_observers;
    for (IGameObserver* observer : observers)
        observer->OnGameNotify(4, event);
    return 1;
}

// Common path of the three input broadcasts: builds one record stamped with the real time and
// hands it to each listener. A nonzero action selects OnInputAction, zero selects OnEvent.
void CGameBase::SendToInputListeners(int32_t kind, const void* data, size_t size, int action)
{
    if (!m_input_listeners)
        return;
    CGameObjectEvent event;
    event.time = GetRealTime();
    event.type = kind;
    // The size is cut to the payload's, so a larger block cannot write past the record.
    std::memcpy(event.payload, data, std::min(size, sizeof(event.payload)));
    // First and Next move a cursor kept in the list itself. The listeners are gathered before any
    // is called, so a listener that adds, removes or looks up listeners does not disturb this
    // walk.
    std::vector<CBaseObject*> listeners;
    for (CBaseObject* listener = m_input_listeners->First(); listener; listener = m_input_listeners->Next())
        listeners.push_back(listener);
    for (CBaseObject* listener : listeners) {
        // A listener that does not offer the game-object interface stays in the list but is passed
        // over.
        auto* object = QueryCoreIface<CGameSimObjectIface>(listener);
        if (!object)
            continue;
        if (action)
            object->OnInputAction(event);
        else
            object->OnEvent(event);
    }
}

void CGameBase::BroadcastInputActionBegin(int32_t action)
{
    SendToInputListeners(GE_ACTION_BEGIN, &action, sizeof(action), 1);
}

void CGameBase::BroadcastInputActionEnd(int32_t action) { SendToInputListeners(GE_ACTION_END, &action, sizeof(action), 1); }

void CGameBase::BroadcastInputEvent(const void* input_event)
{
    // The copy takes 40 bytes whatever the caller passed, so the pointer must lead to at least
    // that many.
    if (input_event)
        SendToInputListeners(GE_INPUT_EVENT, input_event, 40, 0);
}

void CGameBase::AddInputListener(CBaseObject* listener)
{
    if (m_input_listeners && listener)
        m_input_listeners->Add(listener);
}

int CGameBase::IsInputListener(CBaseObject* listener)
{
    if (!m_input_listeners || !listener)
        return 0;
    // This moves the list's shared cursor, so it must not be called from inside another First/Next
    // walk.
    for (CBaseObject* each = m_input_listeners->First(); each; each = m_input_listeners->Next()) {
        if (each == listener)
            return 1;
    }
    return 0;
}

void CGameBase::RemoveInputListener(CBaseObject* listener)
{
    if (!m_input_listeners)
        return;
    // The pooled list has no removal: rebuild it without the listener.
    std::vector<CBaseObject*> kept;
    // The pointers are copied out before Clear, and adding them back in the same sequence keeps
    // the order of the remaining listeners.
    for (CBaseObject* each = m_input_listeners->First(); each; each = m_input_listeners->Next()) {
        if (each != listener)
            kept.push_back(each);
    }
    m_input_listeners->Clear();
    for (CBaseObject* each : kept)
        m_input_listeners->Add(each);
}

void CGameBase::ClearInputListeners()
{
    if (m_input_listeners)
        m_input_listeners->Clear();
}

void CGameBase::AddObserver(IGameObserver* observer)
{
    // An observer is filed once however often it is added, so it gets each broadcast once and a
    // single RemoveObserver is enough.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CGameBase::RemoveObserver(IGameObserver* observer) { std::erase(m_observers, observer); }
