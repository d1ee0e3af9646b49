/*
 * Maps names to entities by slot and serial instead of by pointer, and registers a factory so that
 * the core can create the router. Register refuses a taken name, Find resolves the stored handle
 * anew on each call, and Unregister is what frees a name for reuse, even after its entity has
 * died.
 */
#include "core/entity/entity_event_router.h"

#include "core/entity/entity.h"
#include "core/server/core_factory.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"

CRTTI CEntityEventRouter::ms_rtti("CEntityEventRouter", sizeof(CEntityEventRouter), &CBaseObject::ms_rtti);

namespace {

int RegisterRouterFactory(CEngineCore* core)
{
    if (!core) {
        AssertFailed("kernel/entity/entity_event_router", 132);
        return 0;
    }
    return RegisterCoreFactory(core, CEntityEventRouter::kFactoryName, [] { return new CEntityEventRouter; });
}

const int g_entity_event_router_registered = AddCoreLink(RegisterRouterFactory);

}  // namespace

CEntityEventRouter::CEntityEventRouter()
{
    // The engine's router maps are made for 193 buckets with a load factor of at most 1.0.
    m_entries.max_load_factor(1.0f);
    m_entries.rehash(193);
}

int CEntityEventRouter::Register(const char* name, CEntity* entity)
{
    if (!name || !entity || m_entries.count(name))
        return 0;
    auto entry = std::make_unique<t_entry>();
    entry->name = name;
    entry->slot = entity->GetRef().GetSlot();
    entry->serial = entity->GetRef().GetSerial();
    const std::string key = entry->name.GetTextOrEmpty();
    // The key is a separate copy of the text, because entry itself is moved into the map by the
    // same call.
    m_entries.emplace(key, std::move(entry));
    return 1;
}

int CEntityEventRouter::Unregister(const char* name)
{
    return name && m_entries.erase(name) ? 1 : 0;
}

CEntity* CEntityEventRouter::Find(const char* name)
{
    auto found = name ? m_entries.find(name) : m_entries.end();
    if (found == m_entries.end())
        return nullptr;
    return static_cast<CEntity*>(CObjRef::Get(g_entity_family, found->second->slot, found->second->serial));
}
