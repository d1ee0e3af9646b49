/*
 * Hands out runs of indices from equally sized index buffers, each paired with a range allocator
 * that tracks which indices are taken. AllocIB tries the existing blocks first and adds one
 * through AddBlock when none has room. Callers keep the block identifier with the first and last
 * index, and pass them back to lock or release the run.
 */
#include "geometry/fragile/fragile_ib_pool.h"

#include "foundation/perf/perf_monitor.h"
#include "render/buffers/index_buffer.h"
#include "render/rend_device.h"

namespace {
constexpr uint32_t kIndexUsage = BUFFER_WRITEONLY | BUFFER_MANAGED;
}

CFragileIBPool::CFragileIBPool(CRendDevice* device, int block_size, int max_blocks)
    : m_device(device), m_block_size(block_size), m_max_blocks(max_blocks)
{
}

CFragileIBPool::~CFragileIBPool() = default;

CFragileIBPool::t_block* CFragileIBPool::AddBlock(int* id)
{
    CIBServer* server = m_device ? m_device->GetIBServer() : nullptr;
    std::unique_ptr<CIndexBuffer> buffer(server ? server->CreateIndexBuffer() : nullptr);
    if (!buffer || !buffer->Create(m_block_size, kIndexUsage))
        return nullptr;
    *id = m_next_id++;
    // The identifier is taken only once the buffer exists. Numbers start at 1 and count up, so 0
    // can mean failure and a destroyed block's identifier is not handed out again.
    t_block& block = m_blocks[*id];
    block.buffer = std::move(buffer);
    block.ranges = CreateRangeAllocator(0, m_block_size - 1);
    return &block;
}

int CFragileIBPool::AllocIB(int count, int* first, int* last)
{
    CV_PERF_MONITOR("AllocIB", "Render");
    // A count above the block size would not fit even in a fresh block. Refusing it here is also
    // why the result of Alloc on the new block below is used without a test.
    if (count <= 0 || count > m_block_size)
        return 0;
    for (auto& [id, block] : m_blocks) {
        const int start = block.ranges->Alloc(count);
        if (start >= 0) {
            *first = start;
            *last = start + count - 1;
            return id;
        }
    }
    if (int(m_blocks.size()) >= m_max_blocks)
        return 0;
    int id = 0;
    t_block* block = AddBlock(&id);
    if (!block)
        return 0;
    *first = block->ranges->Alloc(count);
    *last = *first + count - 1;
    return id;
}

int CFragileIBPool::ReleaseIB(int block, int first, int last)
{
    CV_PERF_MONITOR("ReleaseIB", "Render");
    auto found = m_blocks.find(block);
    if (found == m_blocks.end())
        return 0;
    // Turns the inclusive bounds back into a count: 12..17 frees 6 indices.
    found->second.ranges->Free(first, last - first + 1);
    if (found->second.ranges->IsAllFree())
        m_blocks.erase(found);
    return 1;
}

int CFragileIBPool::CanHold(int) { return 1; }

void* CFragileIBPool::LockIB(int block, int first, int last, int* index_size)
{
    auto found = m_blocks.find(block);
    void* data = nullptr;
    if (found == m_blocks.end() || !found->second.buffer->LockRange(&data, first, last, 0, 0, 0))
        return nullptr;
    *index_size = found->second.buffer->Is32Bit() ? 4 : 2;
    return data;
}

int CFragileIBPool::UnlockIB(int block)
{
    auto found = m_blocks.find(block);
    return found == m_blocks.end() ? 0 : found->second.buffer->Unlock();
}
