// CRefObjServer: a server of named reference-counted objects (CRefObj). It
// files each object under its name (letter case ignored) and links the object
// back to itself; it never owns the objects. The animation engine keeps three
// of them (sequences, skeletons, meshes).
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CRefObj;

class CRefObjServer : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    CRefObjServer() = default;
    // Reports the objects still filed ("%d object(s) still referenced :" and one line each),
    // dumps, and forgets them all; each object's server link is cleared, so that a later
    // Release of a survivor does nothing instead of reaching a server that is gone.
    ~CRefObjServer() override;
    CRefObjServer(const CRefObjServer&) = delete;
    CRefObjServer& operator=(const CRefObjServer&) = delete;

    // The object filed under the name (letter case ignored), or null; no reference is taken.
    virtual CRefObj* Find(const char* name);
    // Files the object under its name and links it to this server → 1. An object without a name
    // is accepted and not filed (1); a name already filed is refused with "redefinition
    // (identifier \"%s\")" → 0, the first object staying filed.
    virtual int Add(CRefObj* object);
    // Forgets the object of the name and clears its server link (the object is not deleted) → 1;
    // 1 for a null or empty name; an unknown name gives "identifier \"%s\" not found" → 0.
    virtual int Remove(const char* name);
    // Calls the predicate with each object in name order until it answers false → 1.
    virtual int ForEach(const std::function<bool(CRefObj*)>& predicate);
    // Appends every object in name order → 1.
    virtual int CollectAll(std::vector<CRefObj*>& objects);
    virtual int32_t GetCount() { return int32_t(m_objects.size()); }
    // Logs "\"%s\" refcnt %d" per object, then "Total %d managed object(s)".
    virtual void Dump();
    // Calls the function with each object and the caller's value, in name order.
    virtual void ForEachCall(void (*function)(CRefObj* object, void* value), void* value);

    // Add under the name other subsystems use.
    int Register(CRefObj* object) { return Add(object); }

private:
    struct t_less_no_case {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    // Logs one object's line.
    void LogObject(CRefObj* object);

    std::map<std::string, CRefObj*, t_less_no_case> m_objects;
};
