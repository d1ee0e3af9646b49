/*
 * Implements pooled lists: a list takes nodes from its pool and returns them on removal, while the
 * pool carves memory from blocks and recycles it through free lists. Blocks are released only with
 * the pool, so a list must not be used after its pool is gone.
 */
#include "core/lists/obj_list.h"

#include "foundation/kernel/assert.h"

#include <algorithm>
#include <new>

int CObjList::Add(CBaseObject* object)
{
    CObjList::t_node* node = m_pool->AllocNode();
    node->object = object;
    node->next = nullptr;
    node->prev = m_tail;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
    return 1;
}

CObjList::t_node* CObjList::PushFront(CBaseObject* object)
{
    CObjList::t_node* node = m_pool->AllocNode();
    node->object = object;
    node->prev = nullptr;
    node->next = m_head;
    if (m_head)
        m_head->prev = node;
    else
        m_tail = node;
    m_head = node;
    ++m_count;
    return node;
}

CBaseObject* CObjList::First()
{
    // The cursor belongs to the list, so two loops over the same list would disturb each other.
    m_cursor = m_head;
    return m_cursor ? m_cursor->object : nullptr;
}

CBaseObject* CObjList::Next()
{
    if (m_cursor)
        m_cursor = m_cursor->next;
    // A stored null object looks the same as the end of the list.
    return m_cursor ? m_cursor->object : nullptr;
}

void CObjList::Remove(t_node* node)
{
    (node->prev ? node->prev->next : m_head) = node->next;
    (node->next ? node->next->prev : m_tail) = node->prev;
    if (m_cursor == node)
        m_cursor = nullptr;
    --m_count;
    m_pool->FreeNode(node);
}

void CObjList::Clear()
{
    while (m_head) {
        // Read before FreeNode, which reuses next as the free-list link.
        t_node* next = m_head->next;
        m_pool->FreeNode(m_head);
        m_head = next;
    }
    m_tail = nullptr;
    m_cursor = nullptr;
    m_count = 0;
}

namespace {

constexpr size_t kAlignment = 16;

// With 8-byte pointers a 24-byte node takes (24 + 15) / 16 * 16 = 32 bytes.
constexpr size_t Rounded(size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

} // namespace

// Starting with the block marked full makes the first Carve allocate one. The minimum size lets a
// list object fit into any block.
CObjListPool::CObjListPool(size_t block_size)
    : m_block_size(std::max(block_size, Rounded(sizeof(CObjList)))), m_block_used(m_block_size)
{
}

CObjListPool::~CObjListPool()
{
    // Lists were built by placement new, so their destructors are called by hand. Each returns its
    // nodes to this pool, whose blocks are still alive until the body ends.
    while (m_carved_lists) {
        CObjList* next = m_carved_lists->m_next_carved;
        m_carved_lists->~CObjList();
        m_carved_lists = next;
    }
}

int32_t CObjListPool::GetMemoryUsage() const
{
    return int32_t(sizeof(CObjListPool) + size_t(m_list_count) * sizeof(CObjList) +
                   size_t(m_node_count) * sizeof(CObjList::t_node));
}

void* CObjListPool::Carve(size_t size)
{
    size = Rounded(size);
    // What remains of the old block is left unused.
    if (m_block_used + size > m_block_size) {
        m_blocks.push_back(std::make_unique<std::byte[]>(m_block_size));
        m_block_used = 0;
    }
    void* memory = m_blocks.back().get() + m_block_used;
    m_block_used += size;
    return memory;
}

CObjList* CObjListPool::AllocList()
{
    if (CObjList* list = m_free_lists) {
        m_free_lists = list->m_next_free;
        list->m_next_free = nullptr;
        return list;
    }
    auto* list = new (Carve(sizeof(CObjList))) CObjList(this);
    list->m_next_carved = m_carved_lists;
    m_carved_lists = list;
    ++m_list_count;
    return list;
}

void CObjListPool::FreeList(CObjList* list)
{
    if (!list)
        return;
    if (list->m_pool != this) {
        AssertFailed("kernel/scene/obj_list_pool", __LINE__);
        return;
    }
    list->Clear();
    list->m_next_free = m_free_lists;
    m_free_lists = list;
}

CObjList::t_node* CObjListPool::AllocNode()
{
    // A recycled node still holds its old free-list link in next, so callers must set all its
    // fields, as Add and PushFront do.
    if (CObjList::t_node* node = m_free_nodes) {
        m_free_nodes = node->next;
        return node;
    }
    // Counts carved nodes only; reuse and FreeNode leave it unchanged.
    ++m_node_count;
    return new (Carve(sizeof(CObjList::t_node))) CObjList::t_node{};
}

void CObjListPool::FreeNode(CObjList::t_node* node)
{
    node->object = nullptr;
    node->prev = nullptr;
    node->next = m_free_nodes;
    m_free_nodes = node;
}
