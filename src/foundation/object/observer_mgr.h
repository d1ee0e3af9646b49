// Subject-to-observer links between objects: observers of a subject are told
// (through OnNotify) when the subject's owner asks for it. Each scene owns one.
#pragma once
#include "foundation/object/base_object.h"

#include <map>

class CObserverMgr : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // True when there are no links.
    virtual bool IsEmpty() const { return m_links.empty(); }
    // Calls OnNotify with the argument on every observer of the subject, in
    // the order the links were made; a link removed meanwhile is skipped. True.
    virtual bool Notify(CBaseObject* subject, CCoreEvent* argument);
    // Adds the link after the subject's others; false when it exists.
    virtual bool AddObserver(CBaseObject* subject, CBaseObject* observer);
    // Removes the link; false when it does not exist.
    virtual bool RemoveObserver(CBaseObject* subject, CBaseObject* observer);
    // Removes every link of the subject. True.
    virtual bool RemoveSubject(CBaseObject* subject);
    // Logs the links through the output object: a count line, then one line per link.
    virtual void Dump(CBaseObject* out);

    size_t GetLinkCount() const { return m_links.size(); }

private:
    bool HasLink(CBaseObject* subject, CBaseObject* observer) const;

    std::multimap<CBaseObject*, CBaseObject*> m_links; // equal subjects keep insertion order
};
