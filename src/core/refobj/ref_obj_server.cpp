/*
 * Keeps a sorted map from name to borrowed object pointer. CRefObj comes here through Register on
 * its first reference and through Remove on its last release, and the object's server link is set
 * and cleared together with its map entry.
 */
#include "core/refobj/ref_obj_server.h"

#include "core/refobj/ref_obj.h"

#include <strings.h>

CRTTI CRefObjServer::ms_rtti("CRefObjServer", sizeof(CRefObjServer), &CBaseObject::ms_rtti);

bool CRefObjServer::t_less_no_case::operator()(const std::string& a, const std::string& b) const
{
    // "Mesh" and "MESH" compare as 0 in both orders, so neither is less and the map treats them as
    // one key.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

CRefObjServer::~CRefObjServer()
{
    if (!m_objects.empty()) {
        Error("%d object(s) still referenced :", GetCount());
        for (auto& entry : m_objects)
            LogObject(entry.second);
    }
    Dump();
    for (auto& entry : m_objects)
        entry.second->SetServer(nullptr);
    m_objects.clear();
}

CRefObj* CRefObjServer::Find(const char* name)
{
    auto found = m_objects.find(name ? name : "");
    return found == m_objects.end() ? nullptr : found->second;
}

int CRefObjServer::Add(CRefObj* object)
{
    // A null object is handled like a nameless one: the answer is 1, though nothing is filed and
    // no link is set.
    const char* name = object ? object->GetName() : nullptr;
    if (!name || !*name)
        return 1;
    if (!m_objects.emplace(name, object).second) {
        Error("redefinition (identifier \"%s\")", name);
        return 0;
    }
    object->SetServer(this);
    return 1;
}

int CRefObjServer::Remove(const char* name)
{
    if (!name || !*name)
        return 1;
    auto found = m_objects.find(name);
    if (found == m_objects.end()) {
        Error("identifier \"%s\" not found", name);
        return 0;
    }
    // The link is cleared through the iterator, so this must come before erase makes the iterator
    // invalid.
    found->second->SetServer(nullptr);
    m_objects.erase(found);
    return 1;
}

int CRefObjServer::ForEach(const std::function<bool(CRefObj*)>& predicate)
{
    // The predicate must not cause the last release of the object it is given: Remove would erase
    // the entry this loop stands on.
    for (auto& entry : m_objects) {
        if (!predicate(entry.second))
            break;
    }
    return 1;
}

int CRefObjServer::CollectAll(std::vector<CRefObj*>& objects)
{
    for (auto& entry : m_objects)
        objects.push_back(entry.second);
    return 1;
}

void CRefObjServer::Dump()
{
    for (auto& entry : m_objects)
        LogObject(entry.second);
    Log("Total %d managed object(s)", GetCount());
}

void CRefObjServer::ForEachCall(void (*function)(CRefObj* object, void* value), void* value)
{
    for (auto& entry : m_objects)
        function(entry.second, value);
}

void CRefObjServer::LogObject(CRefObj* object)
{
    Log("\"%s\" refcnt %d", object->GetName() ? object->GetName() : "", object->GetRefCount());
}
