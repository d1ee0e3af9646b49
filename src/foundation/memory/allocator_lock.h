// A lock for the allocation layer's own bookkeeping (the registry of the
// threads' allocation counters): its critical sections are short, so a
// waiting thread spins briefly before it yields the processor. It is
// constant-initialised, so it works before any static initialiser has run.
#pragma once

#include <atomic>

class CAllocatorLock {
public:
    constexpr CAllocatorLock() = default;
    CAllocatorLock(const CAllocatorLock&) = delete;
    CAllocatorLock& operator=(const CAllocatorLock&) = delete;

    void lock()
    {
        while (m_held.exchange(true, std::memory_order_acquire))
            WaitUntilReleased();
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    void WaitUntilReleased();

    std::atomic<bool> m_held{false};
};
