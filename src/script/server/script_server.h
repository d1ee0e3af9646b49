// The script server as the compiler uses it: the registry of shared blocks and
// the registry of custom value types by type name, with the "vector" type
// made and registered at construction. Loading, sharing and reloading
// compiled scripts builds on these.
#pragma once

#include "foundation/object/base_object.h"
#include "script/server/block_registry.h"

#include <map>
#include <memory>
#include <string>

class CScriptCustType;
class CCustTypeVector;
class IScriptCore;

class CScriptServer : public CBaseObject {
public:
    explicit CScriptServer(IScriptCore* core);
    ~CScriptServer() override;

    CScriptBlockRegistry* GetBlockRegistry() { return m_blocks.get(); }
    // Enters the type under its own name (a later one of the same name replaces it) → 1.
    int RegisterCustType(CScriptCustType* type);
    // 1 when an entry under the type's name was removed.
    int UnregisterCustType(CScriptCustType* type);
    // The registered type of that name (byte-wise), or null.
    CScriptCustType* FindCustType(const char* name) const;

    IScriptCore* GetCore() const { return m_core; }

private:
    IScriptCore* m_core;
    std::unique_ptr<CScriptBlockRegistry> m_blocks;
    std::map<std::string, CScriptCustType*> m_cust_types;
    std::unique_ptr<CCustTypeVector> m_vector;
};
