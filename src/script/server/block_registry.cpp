#include "script/server/block_registry.h"

#include "foundation/kernel/assert.h"
#include "script/compile/script_program.h"

CScriptBlockRegistry::~CScriptBlockRegistry()
{
    if (!m_records.empty())
        AssertFailed("script/server/block_registry", __LINE__);
}

void CScriptBlockRegistry::Register(CScriptBlock* block)
{
    t_record& record = m_records[block->GetKey()];
    record.name = block->GetKey();
    record.ref_count = 1;
    record.block = block;
    block->SetId(++m_next_id);
}

CScriptBlockRegistry::t_record* CScriptBlockRegistry::Find(const char* key)
{
    auto it = m_records.find(key);
    return it == m_records.end() ? nullptr : &it->second;
}

void CScriptBlockRegistry::Release(const char* key)
{
    auto it = m_records.find(key);
    if (it == m_records.end())
        return;
    if (--it->second.ref_count > 0)
        return;
    CScriptBlock* block = it->second.block;
    m_records.erase(it);
    delete block;
}
