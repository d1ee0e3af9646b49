/*
 * Hands out storage for play entries and takes it back, counting users so that the storage lives
 * while at least one remains. Take constructs an entry in a recycled or newly carved slot; Give
 * destroys it and queues the slot for reuse. AddUser must come before Take or Give, and entries
 * must be given back before the last RemoveUser.
 */
#include "anim/anim_play_pool.h"

#include "foundation/memory/malloc_wrap.h"

#include <new>
#include <vector>

namespace anim_play_pool {
namespace {

using t_entry = CAnimSequencer::t_play_entry;
constexpr size_t kBlockBytes = 16352;
constexpr size_t kPerBlock = kBlockBytes / sizeof(t_entry);
static_assert(kPerBlock > 0, "a block holds entries");

struct t_pool {
    std::vector<void*> blocks;
    std::vector<t_entry*> free_entries;
    size_t carved = 0;  // entries carved from the last block
    int64_t live = 0;
};

t_pool* g_pool = nullptr;
int g_users = 0;

} // namespace

void AddUser()
{
    if (g_users++ == 0)
        g_pool = new t_pool;
}

void RemoveUser()
{
    if (g_users == 0 || --g_users > 0)
        return;
    for (void* block : g_pool->blocks)
        AlignedFree(block);
    delete g_pool;
    g_pool = nullptr;
}

t_entry* Take()
{
    void* slot = nullptr;
    if (!g_pool->free_entries.empty()) {
        slot = g_pool->free_entries.back();
        g_pool->free_entries.pop_back();
    } else {
        // Only the last block is carved, so a new one is needed at the start and whenever that
        // block is used up.
        if (g_pool->blocks.empty() || g_pool->carved == kPerBlock) {
            g_pool->blocks.push_back(AlignedAlloc(kBlockBytes, 16));
            g_pool->carved = 0;
        }
        slot = static_cast<char*>(g_pool->blocks.back()) + sizeof(t_entry) * g_pool->carved++;
    }
    ++g_pool->live;
    return new (slot) t_entry();
}

void Give(t_entry* entry)
{
    entry->~t_entry();
    g_pool->free_entries.push_back(entry);
    --g_pool->live;
}

int64_t LiveCount() { return g_pool ? g_pool->live : 0; }

} // namespace anim_play_pool
