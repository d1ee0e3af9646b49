// CGameObject::CAutoLoadRes and the owner's registration of resources made
// by core factories.
#include "gameobjects/object/autoload_res.h"

#include "core/server/engine_core.h"
#include "script/object/script_global_var.h"

#include <algorithm>

// Ties resources to the game object that loads them. A resource joins its owner's list through the
// constructor or RegAutoLoadRes, and the latter also enters it in the map that FindAutoLoadRes
// searches.
CRTTI CGameObject::CAutoLoadRes::ms_rtti("CGameObject::CAutoLoadRes", sizeof(CGameObject::CAutoLoadRes),
                                         &CBaseObject::ms_rtti);

CGameObject::CAutoLoadRes::CAutoLoadRes(CGameObject* owner) : m_owner(owner)
{
    if (owner)
        owner->m_autoload_list.push_back(this);
}

CGameObject::CAutoLoadRes::~CAutoLoadRes()
{
    // The owner's destructor clears m_owner before deleting a resource, so the lists are left
    // alone then.
    if (!m_owner)
        return;
    auto& list = m_owner->m_autoload_list;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    auto& map = m_owner->m_autoload_map;
    for (auto entry = map.begin(); entry != map.end();) {
        // erase returns the next entry, which keeps the loop valid while removing.
        if (entry->second == this)
            entry = map.erase(entry);
        else
            ++entry;
    }
}

const char* CGameObject::CAutoLoadRes::GetFileName()
{
    // An attached variable wins outright: if it yields no string the name is "", without falling
    // back to m_file.
    if (m_file_var) {
        const char* text = nullptr;
        return m_file_var->GetString(&text) && text ? text : "";
    }
    return m_file.GetTextOrEmpty();
}

int CGameObject::RegAutoLoadRes(const char* factory_id, const char* name, const char* file)
{
    CFactoryObject* made = factory_id && GetCore() ? GetCore()->CreateObject(factory_id) : nullptr;
    // Covers both a failed creation and an object of the wrong class; deleting null is harmless.
    if (!made || !IsKindOfClass(made->GetRTTI(), "CGameObject::CAutoLoadRes")) {
        delete made;
        TimedLog("RegAutoLoadRes: \"%s\" - invalid factory ID", factory_id ? factory_id : "");
        return 0;
    }
    auto* resource = static_cast<CAutoLoadRes*>(made);
    resource->m_owner = this;
    resource->SetName(name);
    resource->SetFile(file);
    resource->m_owned = 1;
    m_autoload_list.push_back(resource);
    // A repeated name replaces the map entry, but the earlier resource stays in the list and is
    // still loaded and unloaded.
    m_autoload_map[name ? name : ""] = resource;
    return 1;
}

CGameObject::CAutoLoadRes* CGameObject::FindAutoLoadRes(const char* name) const
{
    auto found = m_autoload_map.find(name ? name : "");
    return found == m_autoload_map.end() ? nullptr : found->second;
}
