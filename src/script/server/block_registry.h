// Registry of shared blocks: every block a parser builds is entered under its
// key (name, line and source file); a later compilation of the same
// definition shares it and counts one more reference. The last release
// destroys the block. A reloaded script retires the records of its old
// blocks, so that the new compilation builds its blocks afresh even where a
// changed definition kept its name and line.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <map>
#include <string>

class CScriptBlock;

class CScriptBlockRegistry : public CBaseObject {
public:
    struct t_record {
        CSharedStr name;
        int32_t ref_count = 0;
        CScriptBlock* block = nullptr;
        bool retired = false;  // found no more; released by block until its last user goes
    };

    CScriptBlockRegistry() = default;
    // Still holding records is a broken expectation.
    ~CScriptBlockRegistry() override;

    // Enters the block (owned from now on) under its key with count 1 and gives it the next ID.
    void Register(CScriptBlock* block);
    // The record of the key that is not retired, or null; the caller counts its own reference.
    t_record* Find(const char* key);
    // Drops one reference of the block (entered under its key); the last one removes the record
    // and deletes the block.
    void Release(CScriptBlock* block);
    // Sets or clears the retired mark of the block's record.
    void SetRetired(CScriptBlock* block, bool retired);
    int32_t GetCount() const { return int32_t(m_records.size()); }

private:
    std::multimap<std::string, t_record> m_records;
    int16_t m_next_id = -1;
};
