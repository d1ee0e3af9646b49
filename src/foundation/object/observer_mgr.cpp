/*
 * Keeps subject-to-observer links in a multimap keyed by the subject's pointer and passes a
 * subject's notifications on to its observers. The pointers are raw and not owned, so links must
 * be removed before their objects die. RemoveSubject drops only the links in which the object is
 * the subject; those in which it observes others need RemoveObserver.
 */
#include "foundation/object/observer_mgr.h"

#include <vector>

CRTTI CObserverMgr::ms_rtti("CObserverMgr", sizeof(CObserverMgr), &CBaseObject::ms_rtti);

namespace {

const char* ClassName(const CBaseObject* object)
{
    return object ? object->GetRTTI()->GetName() : "NULL";
}

// The scene-object name, "?" for an object that has none.
const char* ObjectName(const CBaseObject* object)
{
    if (!object)
        return "NULL";
    const char* name = object->GetSceneObjectName();
    return name ? name : "?";
}

} // namespace

bool CObserverMgr::HasLink(CBaseObject* subject, CBaseObject* observer) const
{
    auto range = m_links.equal_range(subject);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == observer)
            return true;
    }
    return false;
}

bool CObserverMgr::Notify(CBaseObject* subject, CCoreEvent* argument)
{
    // OnNotify may add or remove links, which could invalidate an iterator into the map, so the
    // round walks a copy.
    std::vector<CBaseObject*> observers;
    auto range = m_links.equal_range(subject);
    for (auto it = range.first; it != range.second; ++it)
        observers.push_back(it->second);
    for (CBaseObject* observer : observers) {
        // An earlier observer may have removed this link, and its observer may be destroyed; the
        // check only compares the pointer.
        if (HasLink(subject, observer))
            observer->OnNotify(argument);
    }
    return true;
}

bool CObserverMgr::AddObserver(CBaseObject* subject, CBaseObject* observer)
{
    if (HasLink(subject, observer))
        return false;
    m_links.emplace(subject, observer);
    return true;
}

bool CObserverMgr::RemoveObserver(CBaseObject* subject, CBaseObject* observer)
{
    auto range = m_links.equal_range(subject);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == observer) {
            // AddObserver keeps each pair unique, so the first match is the only one.
            m_links.erase(it);
            return true;
        }
    }
    return false;
}

bool CObserverMgr::RemoveSubject(CBaseObject* subject)
{
    m_links.erase(subject);
    return true;
}

void CObserverMgr::Dump(CBaseObject* out)
{
    if (!out)
        return;
    out->Log("%s: %d refs", ClassName(this), int(m_links.size()));
    for (const auto& [subject, observer] : m_links)
        out->Log("subject \"%s\"::\"%s\" observed by \"%s\"::\"%s\"", ClassName(subject), ObjectName(subject),
                 ClassName(observer), ObjectName(observer));
}
