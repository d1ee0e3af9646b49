/*
 * Keeps a program's blocks by name, runs them and resolves their links to target blocks. Blocks
 * are added first; Link then sizes a fresh link table and has each block's statements linked
 * against the program, after which FindLink answers from that table. Blocks are never deleted here
 * but released to the script server's registry, so the core and its server must outlive the
 * program. Adding or removing a block changes the serial, while linking does not.
 */
#include "script/compile/script_program.h"

#include "foundation/kernel/assert.h"
#include "script/script_imports.h"
#include "script/server/script_server.h"

int ScriptTypeError(const t_script_run_ctx& ctx, int32_t line)
{
    // Without a program nothing is reported, but the result is still 0.
    if (ctx.program)
        ctx.program->Error("Run-time error: Source file \"%s\" : invalid variable type on line %d",
                           ctx.program->GetName(), line);
    return 0;
}

int ScriptDivisionByZero(const t_script_run_ctx& ctx, int32_t line)
{
    if (ctx.program)
        ctx.program->Error("Run-time error: Source file \"%s\" : integer division by zero on line %d",
                           ctx.program->GetName(), line);
    return 0;
}

CScriptBlock::CScriptBlock(int32_t line, const char* name, const char* key, std::unique_ptr<CStmtList> statements,
                           int32_t link_count, std::vector<std::unique_ptr<CScriptVariable>> params)
    : m_line(line), m_params(std::move(params)), m_name(name), m_key(key), m_statements(std::move(statements)),
      m_link_count(uint16_t(link_count))
{
}

int CScriptBlock::Execute(t_run_ctx& ctx)
{
    if (!m_statements)
        AssertFailed("script/compile/script_program", __LINE__);
    // Whatever the statements leave in these flags ends with this call and does not reach the
    // caller.
    int32_t go_on = 0;
    int32_t brk = 0;
    return m_statements->Execute(ctx, this, go_on, brk);
}

int CScriptLinkTable::SetLink(const CScriptBlock* block, int32_t local, CScriptBlock* target)
{
    // A block gets its base on its first link, one past the highest slot used so far. If the first
    // block sets locals 0 and 1, the next starts at 2. All links of one block must therefore be
    // set before those of another, or their slots overlap.
    auto [it, inserted] = m_bases.emplace(block, m_highest + 1);
    const int32_t slot = it->second + local;
    if (slot < 0 || size_t(slot) >= m_targets.size())
        return 0;
    m_targets[size_t(slot)] = target;
    if (slot > m_highest)
        m_highest = slot;
    return 1;
}

CScriptBlock* CScriptLinkTable::FindLink(const CScriptBlock* block, int32_t local) const
{
    auto it = m_bases.find(block);
    if (it == m_bases.end() || local < 0)
        return nullptr;
    const int32_t slot = it->second + local;
    return size_t(slot) < m_targets.size() ? m_targets[size_t(slot)] : nullptr;
}

CScriptProgram::~CScriptProgram()
{
    for (auto& entry : m_blocks)
        ReleaseBlock(entry.second);
    m_blocks.clear();
}

void CScriptProgram::SetName(const char* name)
{
    if (!name)
        AssertFailed("script/compile/script_program", __LINE__);
    m_name = name;
}

void CScriptProgram::ReleaseBlock(CScriptBlock* block)
{
    m_core->GetScriptServer()->GetBlockRegistry()->Release(block);
}

uint64_t CScriptProgram::NextSerial()
{
    static uint64_t serial = 0;
    return ++serial;
}

void CScriptProgram::AddBlock(CScriptBlock* block)
{
    m_serial = NextSerial();
    // emplace leaves an existing entry alone, so the old block can still be released before its
    // place is taken.
    auto [it, inserted] = m_blocks.emplace(block->GetName(), block);
    if (!inserted) {
        ReleaseBlock(it->second);
        it->second = block;
    }
}

void CScriptProgram::RemoveBlock(CScriptBlock* block)
{
    auto it = m_blocks.find(block->GetName());
    // Another block may have taken the name since; it then stays, and the serial is unchanged.
    if (it == m_blocks.end() || it->second != block)
        return;
    m_serial = NextSerial();
    m_blocks.erase(it);
    ReleaseBlock(block);
}

CScriptBlock* CScriptProgram::FindBlock(const char* name) const
{
    auto it = m_blocks.find(name);
    return it == m_blocks.end() ? nullptr : it->second;
}

int CScriptProgram::Link()
{
    int32_t slots = 0;
    for (auto& entry : m_blocks)
        slots += entry.second->GetLinkCount();
    // SetLink returns 0 while there is no table, so it is made before any statements are linked.
    // Blocks with 2 and 3 links give 5 slots.
    m_links = std::make_unique<CScriptLinkTable>(slots);
    for (auto& entry : m_blocks) {
        int32_t counter = 0;
        // The first failure ends linking and leaves the table partly filled.
        if (!entry.second->GetStatements()->Link(*this, *entry.second, counter))
            return 0;
    }
    return 1;
}

int CScriptProgram::SetLink(const CScriptBlock* block, int32_t local, CScriptBlock* target)
{
    return m_links && m_links->SetLink(block, local, target);
}

CScriptBlock* CScriptProgram::FindLink(const CScriptBlock* block, int32_t local) const
{
    return m_links && block ? m_links->FindLink(block, local) : nullptr;
}
