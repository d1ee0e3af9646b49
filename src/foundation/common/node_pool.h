// Fixed-size list nodes (the simulation objects' transitions, the game's
// action queue; the console's scroll-back, the soundscape's emitters and the
// debug primitives use it the same way): one pool per node type, shared by
// every owner of that type. The pool cuts nodes from blocks of 255, the first
// block inside the pool object itself; freed nodes go onto a free list and
// are reused first; blocks stay until the pool is destroyed. The first owner
// creates the pool and the last one destroys it (CSharedNodePool). Main
// thread only.
#pragma once

#include <memory>
#include <new>
#include <vector>

template <typename TNode>
class CNodePool {
public:
    static constexpr int kBlockNodes = 255;

    CNodePool() = default;
    CNodePool(const CNodePool&) = delete;
    CNodePool& operator=(const CNodePool&) = delete;

    // A value-initialised node: a freed one first, else the next one of the newest block (a full block
    // adds a new one).
    TNode* Alloc()
    {
        t_slot* slot = m_free;
        if (slot) {
            m_free = slot->next_free;
        } else {
            if (m_used == kBlockNodes) {
                m_blocks.push_back(std::make_unique<t_block>());
                m_current = m_blocks.back().get();
                m_used = 0;
            }
            slot = &m_current->slots[m_used++];
        }
        ++m_live;
        return new (slot->bytes) TNode();
    }

    // Destroys the node and puts it on the free list; null is ignored.
    void Free(TNode* node)
    {
        if (!node)
            return;
        node->~TNode();
        auto* slot = reinterpret_cast<t_slot*>(node);
        slot->next_free = m_free;
        m_free = slot;
        --m_live;
    }

    // Nodes handed out and not freed, and the blocks held (the one inside the pool counts).
    int GetLiveCount() const { return m_live; }
    int GetBlockCount() const { return 1 + static_cast<int>(m_blocks.size()); }

private:
    union t_slot {
        t_slot* next_free;
        alignas(TNode) unsigned char bytes[sizeof(TNode)];
    };
    struct t_block {
        t_slot slots[kBlockNodes];
    };

    t_block m_first;
    std::vector<std::unique_ptr<t_block>> m_blocks;  // the blocks after the first
    t_block* m_current = &m_first;
    int m_used = 0;  // nodes cut from the current block
    t_slot* m_free = nullptr;
    int m_live = 0;
};

// An owner's reference to the pool of its node type: the first reference creates the pool, the last
// destroys it. An owner frees its nodes before its reference goes.
template <typename TNode>
class CSharedNodePool {
public:
    CSharedNodePool()
    {
        if (s_refs++ == 0)
            s_pool = new CNodePool<TNode>;
    }
    ~CSharedNodePool()
    {
        if (--s_refs == 0) {
            delete s_pool;
            s_pool = nullptr;
        }
    }
    CSharedNodePool(const CSharedNodePool&) = delete;
    CSharedNodePool& operator=(const CSharedNodePool&) = delete;

    CNodePool<TNode>* operator->() const { return s_pool; }
    // The pool while any owner holds a reference, else null.
    static CNodePool<TNode>* Get() { return s_pool; }

private:
    static inline CNodePool<TNode>* s_pool = nullptr;
    static inline int s_refs = 0;
};
