/*
 * Appends the keys of the core's string table to the caller's list; a missing table counts as
 * success with nothing added.
 */
#include "editor/enums/str_enum_strtab.h"

#include "core/server/engine_core.h"
#include "foundation/values/string_table.h"

int CStrTabStrEnum::Enumerate(const char*, std::vector<std::string>& out)
{
    CStringTable* table = m_core ? m_core->GetStringTable() : nullptr;
    if (!table)
        return 1;
    std::vector<std::string> keys;
    table->GetKeys(keys);
    out.reserve(out.size() + keys.size());
    for (std::string& key : keys)
        out.push_back(std::move(key));
    return 1;
}
