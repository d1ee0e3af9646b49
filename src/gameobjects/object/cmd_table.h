// Command tables of game-object classes: rows {id, name, flags} that a
// class keeps in a static array, sorted by name (byte order) on the first
// lookup and then searched by binary search. Bit 0 of the flags: the command
// waits (the list does not go on until it finishes).
#pragma once

#include <cstdint>

struct t_cmd_table_row {
    int32_t id;
    const char* name;
    int32_t flags;
};

class CCmdTable {
public:
    static constexpr int32_t kWaits = 0x1;

    // The rows are sorted in place on the first Find.
    CCmdTable(t_cmd_table_row* rows, int32_t count) : m_rows(rows), m_count(count) {}

    // The row of that exact name, or null.
    const t_cmd_table_row* Find(const char* name);

private:
    t_cmd_table_row* m_rows;
    int32_t m_count;
    bool m_sorted = false;
};
