// CCmdTable: the one-time sort and the binary search by name.
#include "gameobjects/object/cmd_table.h"

#include <algorithm>
#include <cstring>

// Finds a command row by exact name; a null name returns null before any sorting happens.
const t_cmd_table_row* CCmdTable::Find(const char* name)
{
    if (!name)
        return nullptr;
    if (!m_sorted) {
        std::sort(m_rows, m_rows + m_count,
                  [](const t_cmd_table_row& a, const t_cmd_table_row& b) { return std::strcmp(a.name, b.name) < 0; });
        m_sorted = true;
    }
    t_cmd_table_row* end = m_rows + m_count;
    // lower_bound gives the first row not below the key, possibly a different name or the end,
    // hence the final check.
    t_cmd_table_row* found = std::lower_bound(
        m_rows, end, name, [](const t_cmd_table_row& row, const char* key) { return std::strcmp(row.name, key) < 0; });
    return found != end && std::strcmp(found->name, name) == 0 ? found : nullptr;
}
