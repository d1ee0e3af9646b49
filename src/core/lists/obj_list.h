// Object lists from a pool: queries hand out a CObjList of objects (not
// owned) and the caller gives it back to the pool it came from. The pool
// carves list objects and list nodes from fixed-size blocks and keeps what
// comes back on free lists, so lists made every frame need no general
// allocation. Each scene has a pool for its queries; the core has one for
// temporary lists (AllocRecord / FreeRecord).
#pragma once

#include "foundation/object/base_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CObjListPool;

class CObjList : public CBaseObject {
public:
    // One entry: the object and its neighbours. A 32-bit design made these 12 bytes; they hold
    // three pointers here.
    struct t_node {
        CBaseObject* object;
        t_node* next;
        t_node* prev;
    };

    explicit CObjList(CObjListPool* pool) : m_pool(pool) {}
    // Gives the nodes back to the pool.
    ~CObjList() override { Clear(); }
    CObjList(const CObjList&) = delete;
    CObjList& operator=(const CObjList&) = delete;

    // Appends the object (null included) → 1.
    int Add(CBaseObject* object);
    // Puts the object (null included) before the first → its new node.
    t_node* PushFront(CBaseObject* object);
    // Unlinks the node (one of this list's) and gives it back to the pool; a cursor on it is
    // cleared (Next then answers null).
    void Remove(t_node* node);
    // The first object, with the cursor on it; null for an empty list.
    CBaseObject* First();
    // The object after the cursor's, with the cursor moved on; null at the end.
    CBaseObject* Next();
    int32_t GetCount() const { return m_count; }
    // Gives every node back to the pool; the list is empty afterwards.
    void Clear();
    CObjListPool* GetPool() const { return m_pool; }

private:
    friend class CObjListPool;

    CObjListPool* m_pool;
    t_node* m_head = nullptr;
    t_node* m_tail = nullptr;
    t_node* m_cursor = nullptr;
    int32_t m_count = 0;
    CObjList* m_next_free = nullptr;    // the pool's free list
    CObjList* m_next_carved = nullptr;  // every list the pool made
};

class CObjListPool : public CBaseObject {
public:
    // Block sizes: a scene's pool, and the core's pool of temporary lists.
    static constexpr size_t kSceneBlockSize = 3040;
    static constexpr size_t kCoreBlockSize = 8156;

    explicit CObjListPool(size_t block_size = kSceneBlockSize);
    // Destroys every list it made (lists still handed out included) and frees the blocks.
    ~CObjListPool() override;
    CObjListPool(const CObjListPool&) = delete;
    CObjListPool& operator=(const CObjListPool&) = delete;

    // Bytes in use: the pool itself, every list object and every node it ever carved (a 32-bit
    // design counted 11328 + 32 per list + 12 per node; the records are wider here).
    virtual int32_t GetMemoryUsage() const;
    // An empty list from the free list, else a new one.
    virtual CObjList* AllocList();
    // Empties the list and puts it on the free list; null is ignored, a list of another pool asserts.
    virtual void FreeList(CObjList* list);

    // Nodes for the lists of this pool.
    CObjList::t_node* AllocNode();
    void FreeNode(CObjList::t_node* node);

    int32_t GetListCount() const { return m_list_count; }
    int32_t GetNodeCount() const { return m_node_count; }
    int32_t GetBlockCount() const { return int32_t(m_blocks.size()); }

private:
    // size bytes (rounded up to 16) from the current block, starting a new block when it is full.
    void* Carve(size_t size);

    size_t m_block_size;
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    size_t m_block_used;
    CObjList* m_free_lists = nullptr;
    CObjList* m_carved_lists = nullptr;
    CObjList::t_node* m_free_nodes = nullptr;  // threaded through next
    int32_t m_list_count = 0;
    int32_t m_node_count = 0;
};
