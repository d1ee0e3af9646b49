/*
 * Maps macro names to token records taken from one pool that the live tables share. The first
 * table constructed creates the pool and the last one destroyed deletes it, with g_define_tables
 * keeping the count. Redefining a name or destroying a table puts records back for reuse.
 */
#include "script/lex/simscript_defines.h"

#include "foundation/kernel/assert.h"

#include <memory>
#include <vector>

namespace {

// Fixed-size token records for every live macro table: blocks of 63 records,
// returned records kept on a free list, blocks freed only with the pool.
class CDefinePool {
public:
    static constexpr int kRecordsPerBlock = 63;

    t_simscript_token* Get()
    {
        if (m_free.empty()) {
            m_blocks.push_back(std::make_unique<t_simscript_token[]>(kRecordsPerBlock));
            // Pushed from last to first, so that a new block's records are handed out in index
            // order.
            for (int i = kRecordsPerBlock - 1; i >= 0; --i)
                m_free.push_back(&m_blocks.back()[i]);
        }
        t_simscript_token* record = m_free.back();
        m_free.pop_back();
        return record;
    }

    void Put(t_simscript_token* record)
    {
        record->Clear();
        m_free.push_back(record);
    }

private:
    std::vector<std::unique_ptr<t_simscript_token[]>> m_blocks;
    std::vector<t_simscript_token*> m_free;
};

CDefinePool* g_define_pool = nullptr;
int g_define_tables = 0;

}  // namespace

CSimscriptDefines::CSimscriptDefines()
{
    if (g_define_tables++ == 0)
        g_define_pool = new CDefinePool;
}

CSimscriptDefines::~CSimscriptDefines()
{
    // The records go back before the count drops, because the last table deletes the pool and any
    // other table can reuse them.
    for (auto& entry : m_macros)
        g_define_pool->Put(entry.second);
    m_macros.clear();
    if (--g_define_tables == 0) {
        delete g_define_pool;
        g_define_pool = nullptr;
    }
}

void CSimscriptDefines::Define(const char* name, const t_simscript_token* token)
{
    if (!name || !token)
        AssertFailed("script/lex/simscript_defines", __LINE__);
    t_simscript_token* record = g_define_pool->Get();
    *record = *token;
    auto [it, inserted] = m_macros.emplace(name, record);
    if (!inserted) {
        // The new copy is already made at this point, so token may be the very record Find
        // returned for this name.
        g_define_pool->Put(it->second);
        it->second = record;
    }
}

const t_simscript_token* CSimscriptDefines::Find(const char* name) const
{
    auto it = m_macros.find(name);
    return it == m_macros.end() ? nullptr : it->second;
}
