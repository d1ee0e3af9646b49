/*
 * Keeps one counted record per block in a multimap, since a retired block and its fresh successor
 * can share a key. Lookups by key skip retired records, while Release and SetRetired go by block
 * address.
 */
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
    t_record& record = m_records.emplace(block->GetKey(), t_record())->second;
    record.name = block->GetKey();
    record.ref_count = 1;
    record.block = block;
    // The first block gets ID 0, as the counter starts at -1 and is raised before use.
    block->SetId(++m_next_id);
}

CScriptBlockRegistry::t_record* CScriptBlockRegistry::Find(const char* key)
{
    auto [first, last] = m_records.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (!it->second.retired)
            return &it->second;
    return nullptr;
}

namespace {

template <typename Map>
typename Map::iterator RecordOf(Map& records, CScriptBlock* block)
{
    // The key is read from the block itself, so the block must still be alive here.
    auto [first, last] = records.equal_range(block->GetKey());
    for (auto it = first; it != last; ++it)
        if (it->second.block == block)
            return it;
    return records.end();
}

}  // namespace

void CScriptBlockRegistry::Release(CScriptBlock* block)
{
    auto it = RecordOf(m_records, block);
    if (it == m_records.end() || --it->second.ref_count > 0)
        return;
    // The record goes first, so no entry points at a deleted block.
    m_records.erase(it);
    delete block;
}

void CScriptBlockRegistry::SetRetired(CScriptBlock* block, bool retired)
{
    auto it = RecordOf(m_records, block);
    if (it != m_records.end())
        it->second.retired = retired;
}
