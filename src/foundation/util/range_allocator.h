// First-fit allocator of runs of consecutive integers from a fixed domain
// (slots of a buffer, indices of a pool). Freed runs are merged with at most
// one neighbouring free run per call, so two free runs may lie side by side.
#pragma once

#include <list>
#include <memory>

// Abstract allocator of integer runs.
class IRangeAllocator {
public:
    virtual ~IRangeAllocator() = default;
    // First integer of a run of count, or -1 when no free run is long enough.
    virtual int Alloc(int count) = 0;
    // Gives the run back; 1, or 0 for a run outside the domain.
    virtual int Free(int first, int count) = 0;
    // 1 when the free runs cover as many integers as the domain holds.
    virtual int IsAllFree() = 0;
    virtual int GetRangeCount() = 0;
    // Whether the given run is free; this allocator keeps no state for it and answers 0.
    virtual int IsRangeFree(int first, int count) = 0;
    // Consistency check; this allocator keeps no state for it and answers 1.
    virtual int Validate() = 0;
};

class CRangeAllocator : public IRangeAllocator {
public:
    CRangeAllocator(int first, int last);

    int Alloc(int count) override;
    int Free(int first, int count) override;
    int IsAllFree() override;
    int GetRangeCount() override { return static_cast<int>(m_free.size()); }
    int IsRangeFree(int, int) override { return 0; }
    int Validate() override { return 1; }

private:
    struct t_range {
        int first, last;  // both included
    };
    int m_first, m_last;
    std::list<t_range> m_free;  // in list order, not sorted
};

// A new allocator over the domain [first, last].
std::unique_ptr<IRangeAllocator> CreateRangeAllocator(int first, int last);
