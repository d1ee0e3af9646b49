// CEntityEventRouter: lets an entity answer to a name that no scene object of
// that name carries. Every scene makes one (factory "entity_events_router")
// and keeps it for its life; target resolution asks it before the scene's
// objects. Names are compared byte by byte (letter case counts). An entry
// holds the entity's handle, so a deleted entity is not found, but its stale
// entry stays until its owner unregisters the name.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class CEntity;

class CEntityEventRouter : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "entity_events_router";

    CEntityEventRouter();
    ~CEntityEventRouter() override = default;
    CEntityEventRouter(const CEntityEventRouter&) = delete;
    CEntityEventRouter& operator=(const CEntityEventRouter&) = delete;

    // Stores the entity's handle under the name → 1; 0 and nothing changed when the name already
    // has an entry (its entity alive or not), or for a null name or entity.
    virtual int Register(const char* name, CEntity* entity);
    // Removes the name's entry → 1; 0 when the name is unknown.
    virtual int Unregister(const char* name);
    // The entity registered under the name while it lives, else null.
    virtual CEntity* Find(const char* name);

    int32_t GetCount() const { return int32_t(m_entries.size()); }

private:
    struct t_entry {
        CSharedStr name;
        int32_t slot;
        uint32_t serial;
    };
    std::unordered_map<std::string, std::unique_ptr<t_entry>> m_entries;
};
