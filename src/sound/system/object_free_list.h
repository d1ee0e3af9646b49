// CObjectFreeList: objects made in place in blocks that are never returned
// while the list lives; deleting one runs its destructor and puts its memory
// on the free list. The back-ends keep their emitters this way: the emitter's
// destructor unregisters its handle, so held references resolve to nothing.
// Every object must be deleted before the list goes. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <typename T>
class CObjectFreeList {
public:
    CObjectFreeList() = default;
    CObjectFreeList(const CObjectFreeList&) = delete;
    CObjectFreeList& operator=(const CObjectFreeList&) = delete;

    // A new object built with the arguments.
    template <typename... A>
    T* New(A&&... args)
    {
        if (m_free.empty())
            Grow();
        void* memory = m_free.back();
        m_free.pop_back();
        return new (memory) T(std::forward<A>(args)...);
    }
    // Runs the object's destructor and keeps its memory (null does nothing).
    void Delete(T* object)
    {
        if (!object)
            return;
        object->~T();
        m_free.push_back(object);
    }

private:
    static constexpr size_t kBlockSize = 64;
    struct alignas(T) t_cell {
        unsigned char bytes[sizeof(T)];
    };

    void Grow()
    {
        m_blocks.push_back(std::make_unique<t_cell[]>(kBlockSize));
        for (size_t i = kBlockSize; i-- > 0;)
            m_free.push_back(&m_blocks.back()[i]);
    }

    std::vector<std::unique_ptr<t_cell[]>> m_blocks;
    std::vector<void*> m_free;
};
