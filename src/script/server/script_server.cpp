#include "script/server/script_server.h"

#include "script/types/ctype_vector.h"

CScriptServer::CScriptServer(IScriptCore* core)
    : m_core(core), m_blocks(std::make_unique<CScriptBlockRegistry>()),
      m_vector(std::make_unique<CCustTypeVector>())
{
    RegisterCustType(m_vector.get());
}

CScriptServer::~CScriptServer()
{
    UnregisterCustType(m_vector.get());
    m_cust_types.clear();
}

int CScriptServer::RegisterCustType(CScriptCustType* type)
{
    m_cust_types[type->GetTypeName()] = type;
    return 1;
}

int CScriptServer::UnregisterCustType(CScriptCustType* type)
{
    return m_cust_types.erase(type->GetTypeName()) ? 1 : 0;
}

CScriptCustType* CScriptServer::FindCustType(const char* name) const
{
    auto it = m_cust_types.find(name);
    return it == m_cust_types.end() ? nullptr : it->second;
}
