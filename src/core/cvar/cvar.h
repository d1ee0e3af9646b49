// CCVar: a handle to a dotted configuration path ("core.db.config.x"),
// parsed once and shared: handles on texts that are equal ignoring letter
// case share one parsed record in a registry that lives from the first
// handle to the last. Reads and writes go through the core's path walk.
// Backslash keys of core.ini are not paths: read them through the core's
// attribute set (GetAttributes, GetValueAddress for a live value).
#pragma once

#include "foundation/ntuple/ntuple.h"

#include <cstdint>

struct t_cvar_record;

class CCVar {
public:
    // At most 32 elements of at most 127 characters: a text that cannot be split is an internal
    // error (paths come from code; assertion).
    explicit CCVar(const char* path);
    // A handle with a kind of 7 and two words kept for the holder: a value (the default of
    // GetInt()) and a target value.
    CCVar(const char* path, int32_t value, int32_t target);
    ~CCVar();
    CCVar(const CCVar&) = delete;
    CCVar& operator=(const CCVar&) = delete;

    // The parsed path (shared with every handle on an equal text).
    const CNTuple& GetPath() const;

    // The value read through g_EngineCore's ReadCVarValue, or the default when there is no core or
    // the read fails (or gives no number).
    int32_t GetInt(int32_t def) const;
    int32_t GetInt() const { return GetInt(m_value); }
    float GetFloat(float def) const;
    // An int or bool value, 0 or not.
    int32_t GetBool(int32_t def) const;
    // WriteCVarValue through g_EngineCore → its result; 0 without a core.
    int SetInt(int32_t value);
    int SetFloat(float value);

    int32_t m_value = 0;
    int32_t m_kind = 0;
    int32_t m_target = 0;

    // Parsed records alive in the registry (0 when there is none).
    static int32_t GetRecordCount();

private:
    // The path's item 0 read into *item → true.
    bool Read(CNTuple::t_item* item) const;
    int Write(CNTuple& value);

    t_cvar_record* m_record;
};
