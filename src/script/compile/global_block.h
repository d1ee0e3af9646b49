// The global variables of one script instance: an ordered vector of variable
// records (index = position) with a name index built on request. Each script
// object gets a clone of its script's block; the block writes to and restores
// from token streams.
#pragma once

#include "script/compile/script_variable.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CIStream;
class COStream;
class IScriptCore;

class CGlobalBlock {
public:
    explicit CGlobalBlock(IScriptCore* core) : m_core(core), m_serial(NextSerial()) {}
    CGlobalBlock(const CGlobalBlock&) = delete;
    CGlobalBlock& operator=(const CGlobalBlock&) = delete;

    // Adds the record (owned); a record of the same name, ignoring case, is replaced in place.
    void AddVariable(std::unique_ptr<CScriptVariable> variable);
    // The record of the name (exact through the index once built, else ignoring case), or null.
    CScriptVariable* FindVariable(const char* name, int32_t* index = nullptr) const;
    int32_t GetCount() const { return int32_t(m_variables.size()); }
    CScriptVariable* GetVariable(int32_t index) const { return m_variables[size_t(index)].get(); }
    // Numbers the records and builds the name index.
    void BuildIndex();
    // A copy of every record (strings duplicated, custom values cloned), indexed.
    std::unique_ptr<CGlobalBlock> Clone() const;

    // Writes the stored form: 1, the count, then per variable its type code and value
    // (string, float, bool and int values; 0 for a handle; nothing for a custom value) → 1.
    int Write(COStream& out) const;
    // Restores the values of the stored form into this block of the same shape → 1; a count or
    // type that differs is reported on the core's Error output, another token ends silently; 0.
    int Init(CIStream& in);

    IScriptCore* GetCore() const { return m_core; }
    // Unique among all blocks of the session and changed whenever a record is added or replaced:
    // a holder of a record pointer checks it before using the pointer again.
    uint64_t GetSerial() const { return m_serial; }

private:
    static uint64_t NextSerial();

    IScriptCore* m_core;
    uint64_t m_serial;
    std::vector<std::unique_ptr<CScriptVariable>> m_variables;
    std::map<std::string, CScriptVariable*> m_index;
};
