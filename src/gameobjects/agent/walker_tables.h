// The walker's idle table (49 entries: a node name per weapon column and the
// entry's identifier) and the lean table of the lean entries.
#pragma once

#include <cstdint>

// Weapon columns of the idle table.
enum EWalkerIdleColumn : int32_t { IDLE_COL_DEFAULT = 0, IDLE_COL_AK47 = 1, IDLE_COL_SHOT = 2, IDLE_COL_DREV = 3 };

struct t_walker_idle_entry {
    const char* nodes[4];  // default, "_ak47", "_shot", "_drev"; null: no node for the column
    const char* id;
};

// One lean: base angle A, angle B mapped to 0 and angle C mapped to the node's full range (radians).
struct t_walker_lean {
    float a, b, c;
};

constexpr int32_t kWalkerIdleCount = 49;
extern const t_walker_idle_entry g_walker_idles[kWalkerIdleCount];

// The node of the entry for the weapon kind: 1 "_ak47"; 2 and 6 "_shot" when the entry has one, else
// "_ak47"; 4 and 5 "_drev" when it has one, else the default; other kinds the default. Null for an
// index outside the table.
const char* WalkerIdleNode(int32_t index, int32_t weapon_kind);
// The entry whose identifier is the text (letter case ignored), or -1.
int32_t FindWalkerIdle(const char* id);
// The lean of entries 3-6 and 13-16, else null.
const t_walker_lean* FindWalkerLean(int32_t index);
// Entries 7-10 and 17-20.
bool IsWalkerLeanPrepare(int32_t index);
