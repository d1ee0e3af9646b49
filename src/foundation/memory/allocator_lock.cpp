/*
 * Waits on relaxed loads alone; lock() repeats its acquiring exchange after the return.
 */
#include "foundation/memory/allocator_lock.h"

#include <sched.h>

void CAllocatorLock::WaitUntilReleased()
{
    for (int spin = 0; m_held.load(std::memory_order_relaxed); ++spin) {
        if (spin < 128)
            __builtin_ia32_pause();
        else
            sched_yield();
    }
}
