// A compiled script: its named blocks (shared with other programs through the
// script server's block registry), its source name and the link table that
// sends each goto and on of the program to its target block.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "script/compile/script_variable.h"
#include "script/tree/script_stmt.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class IScriptCore;

// One named block of statements (a script function or event handler).
class CScriptBlock {
public:
    using t_run_ctx = t_script_run_ctx;
    static constexpr int kMaxParams = 16;

    CScriptBlock(int32_t line, const char* name, const char* key, std::unique_ptr<CStmtList> statements,
                 int32_t link_count, std::vector<std::unique_ptr<CScriptVariable>> params);
    CScriptBlock(const CScriptBlock&) = delete;
    CScriptBlock& operator=(const CScriptBlock&) = delete;

    // Runs the statement list with flags of its own → the list's result.
    int Execute(t_run_ctx& ctx);

    int32_t GetLine() const { return m_line; }
    const char* GetName() const { return m_name.GetTextOrEmpty(); }
    const char* GetKey() const { return m_key.GetTextOrEmpty(); }
    CStmtList* GetStatements() const { return m_statements.get(); }
    int32_t GetLinkCount() const { return m_link_count; }
    int32_t GetParamCount() const { return int32_t(m_params.size()); }
    CScriptVariable* GetParam(int32_t index) const { return m_params[size_t(index)].get(); }
    int16_t GetId() const { return m_id; }
    void SetId(int16_t id) { m_id = id; }

private:
    int32_t m_line;
    std::vector<std::unique_ptr<CScriptVariable>> m_params;
    CSharedStr m_name;
    CSharedStr m_key;
    std::unique_ptr<CStmtList> m_statements;
    uint16_t m_link_count;
    int16_t m_id = -1;
};

// Targets of the program's gotos and ons: per block a base index into one slot array. The
// bases are kept by block, not by the 16-bit block ID, which repeats once 65536 blocks
// were registered over a session.
class CScriptLinkTable : public CBaseObject {
public:
    explicit CScriptLinkTable(int32_t slots) : m_targets(size_t(slots), nullptr) {}
    // Stores the target of the block's local link index → 0 when the slot lies outside the table.
    int SetLink(const CScriptBlock* block, int32_t local, CScriptBlock* target);
    // The target, or null for a block never linked or an index outside its slots.
    CScriptBlock* FindLink(const CScriptBlock* block, int32_t local) const;

private:
    std::vector<CScriptBlock*> m_targets;
    std::map<const CScriptBlock*, int32_t> m_bases;
    int32_t m_highest = -1;
};

class CScriptProgram : public CBaseObject {
public:
    explicit CScriptProgram(IScriptCore* core) : m_core(core), m_serial(NextSerial()) {}
    ~CScriptProgram() override;

    void SetName(const char* name);
    const char* GetName() const { return m_name.GetTextOrEmpty(); }

    // Stores the block under its name; a block already there is released first.
    void AddBlock(CScriptBlock* block);
    // Takes the block out of the map and releases it to the block registry.
    void RemoveBlock(CScriptBlock* block);
    // The block of that exact name, or null.
    CScriptBlock* FindBlock(const char* name) const;
    const std::map<std::string, CScriptBlock*>& GetBlocks() const { return m_blocks; }

    // Makes the link table with one slot per link name of the program's blocks, then links every block.
    int Link();
    int SetLink(const CScriptBlock* block, int32_t local, CScriptBlock* target);
    CScriptBlock* FindLink(const CScriptBlock* block, int32_t local) const;

    IScriptCore* GetCore() const { return m_core; }
    // Unique among all programs of the session and changed whenever a block is added or removed:
    // a holder of a block found by name checks it before using the block again.
    uint64_t GetSerial() const { return m_serial; }

private:
    static uint64_t NextSerial();

    // Gives the block back to the script server's block registry.
    void ReleaseBlock(CScriptBlock* block);

    IScriptCore* m_core;
    std::map<std::string, CScriptBlock*> m_blocks;
    CSharedStr m_name;
    std::unique_ptr<CScriptLinkTable> m_links;
    uint64_t m_serial;
};
