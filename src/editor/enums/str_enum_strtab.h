// The enumerator of the factory "str_strtab": every key of the core's string
// table, in the table's key order; the filter is not used.
#pragma once

#include "editor/enums/str_enum.h"

class CStrTabStrEnum : public CStrEnumBase {
public:
    explicit CStrTabStrEnum(CEngineCore* core) : m_core(core) {}
    // Appends every key → 1 (nothing without a string table).
    int Enumerate(const char* filter, std::vector<std::string>& out) override;

private:
    CEngineCore* m_core;  // not owned
};
