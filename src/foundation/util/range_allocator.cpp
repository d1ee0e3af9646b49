/*
 * Hands out runs of consecutive integers from a list of free runs that starts as the whole domain.
 * Alloc cuts from the front of the first run in list order that is long enough; Free joins a run
 * to a free neighbour or appends it. Allocated runs are not recorded, so the caller must keep
 * first and count for Free.
 */
#include "foundation/util/range_allocator.h"

#include "foundation/kernel/debug_output.h"

CRangeAllocator::CRangeAllocator(int first, int last) : m_first(first), m_last(last)
{
    if (last >= first)
        m_free.push_back({first, last});
    else
        DebugPrintf("CRangeAllocator: empty domain %d..%d\n", first, last);
}

int CRangeAllocator::Alloc(int count)
{
    if (count <= 0) {
        DebugPrintf("CRangeAllocator::Alloc: bad count %d\n", count);
        return -1;
    }
    for (auto it = m_free.begin(); it != m_free.end(); ++it) {
        t_range run = *it;
        // Widened before subtracting: the length of 0..INT_MAX does not fit an int.
        if (static_cast<long long>(run.last) - run.first + 1 < count)
            continue;
        m_free.erase(it);
        // The rest goes to the back of the list: from 0..9, Alloc(3) answers 0 and leaves 3..9.
        if (static_cast<long long>(run.last) - run.first + 1 > count)
            m_free.push_back({run.first + count, run.last});
        return run.first;
    }
    return -1;
}

int CRangeAllocator::Free(int first, int count)
{
    if (count <= 0 || first < m_first || first > m_last || count - 1 > m_last - first) {
        DebugPrintf("CRangeAllocator::Free: run %d+%d lies outside the domain %d..%d\n", first, count,
                    m_first, m_last);
        return 0;
    }
    int end = first + count;
    for (t_range& run : m_free) {
        if (run.first == end) {
            run.first = first;
            return 1;
        }
        if (run.last == first - 1) {
            run.last = end - 1;
            return 1;
        }
    }
    m_free.push_back({first, end - 1});
    return 1;
}

int CRangeAllocator::IsAllFree()
{
    long long covered = 0;
    // Adjacent runs need no merging here: 0..5 and 6..9 together cover 0..9.
    for (const t_range& run : m_free)
        covered += static_cast<long long>(run.last) - run.first + 1;
    return covered == static_cast<long long>(m_last) - m_first + 1 ? 1 : 0;
}

std::unique_ptr<IRangeAllocator> CreateRangeAllocator(int first, int last)
{
    return std::make_unique<CRangeAllocator>(first, last);
}
