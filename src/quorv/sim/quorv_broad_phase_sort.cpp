// The broad-phase variants that sort the records along one axis and sweep: the record list kept
// sorted from step to step, the array sorted along the previous pass's axis, and the same with
// the moving and the resting records sorted apart.
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_broad_phase.h"
#include "quorv/sim/quorv_broad_pass.h"

#include <utility>

namespace {

// A stable merge sort of the record indices by their key: ascending runs merged pairwise until
// one is left (a sorted array costs one pass). The result ends in order; work is scratch of the
// same length.
template <typename TKey>
void SortMergeRuns(std::vector<int32_t>& order, std::vector<int32_t>& work, int32_t n, TKey key)
{
    for (;;) {
        int32_t runs = 0;
        for (int32_t i = 0; i < n; ++runs) {
            int32_t mid = i + 1;
            while (mid < n && !(key(order[size_t(mid)]) < key(order[size_t(mid - 1)])))
                ++mid;
            int32_t end = mid < n ? mid + 1 : n;
            while (end < n && !(key(order[size_t(end)]) < key(order[size_t(end - 1)])))
                ++end;
            int32_t a = i, b = mid, out = i;
            while (a < mid && b < end)
                work[size_t(out++)] = key(order[size_t(b)]) < key(order[size_t(a)]) ? order[size_t(b++)] : order[size_t(a++)];
            while (a < mid)
                work[size_t(out++)] = order[size_t(a++)];
            while (b < end)
                work[size_t(out++)] = order[size_t(b++)];
            i = end;
        }
        order.swap(work);
        if (runs <= 1)
            return;
    }
}

// Quicksort by the items' minimum (pivot: the middle item of the range), the smaller part
// recursed into.
void SortItemsByMin(CQuorvSimCtx::t_sort_item* items, int32_t lo, int32_t hi)
{
    while (lo < hi) {
        const float pivot = items[lo + (hi - lo) / 2].min;
        int32_t i = lo, j = hi;
        while (i <= j) {
            while (items[i].min < pivot)
                ++i;
            while (pivot < items[j].min)
                --j;
            if (i <= j)
                std::swap(items[i++], items[j--]);
        }
        if (j - lo < hi - i) {
            SortItemsByMin(items, lo, j);
            lo = i;
        } else {
            SortItemsByMin(items, i, hi);
            hi = j;
        }
    }
}

// The sorted arrays' items (ctx.m_sortItems), one per moving-body record, along the axis the
// setting names (0, 1 or 2; another value counts as 0), the setting then set to the axis of
// largest variance for the next pass. apart: the moving records from the front, the resting ones
// from the back → the number of moving items; else every item in list order → their number.
int32_t SortCollectItems(CQuorvSimCtx& ctx, int32_t& setting, bool apart)
{
    const int axis = setting == 1 || setting == 2 ? setting : 0;
    const int32_t n = ctx.m_dynamicRecords.GetSize();
    if (ctx.m_sortItems.size() < size_t(n))
        ctx.m_sortItems.resize(size_t(n));
    quorv_broad::t_centre_stats stats;
    CQuorvSimCtx::t_sort_item* items = ctx.m_sortItems.data();
    int32_t front = 0, back = n;
    for (int32_t e = ctx.m_dynamicRecords.FirstEntry(); e != -1; e = ctx.m_dynamicRecords.NextEntry(e)) {
        const SubdivEntry& entry = ctx.m_dynamicRecords.Value(e);
        stats.Add(entry.min, entry.max);
        const uint32_t moving = entry.body->IsMoving() ? 1u : 0u;
        items[!apart || moving ? front++ : --back] = {quorv_broad::SortKey(entry.min[axis]), entry.max[axis], e, moving};
    }
    if (n)
        setting = stats.Axis(n);
    return front;
}

}  // namespace

int CQuorvSimCtx::PruneSortedList()
{
    m_pairCount = 0;
    QuorvProfileStart(m_timing[kTimePruneSort]);
    const auto size = size_t(m_dynamicRecords.GetSize());
    // The centre split leaves m_entryWork empty (its capacity kept): each array is sized alone.
    if (m_entryOrder.size() < size)
        m_entryOrder.resize(size);
    if (m_entryWork.size() < size)
        m_entryWork.resize(size);
    quorv_broad::t_centre_stats stats;
    int32_t n = 0;
    for (int32_t e = m_dynamicRecords.FirstEntry(); e != -1; e = m_dynamicRecords.NextEntry(e)) {
        SubdivEntry& entry = m_dynamicRecords.Value(e);
        entry.passFlags = entry.body->IsMoving() ? 1u : 0u;
        stats.Add(entry.min, entry.max);
        m_entryOrder[size_t(n++)] = e;
    }
    if (!n) {
        QuorvProfileStop(m_timing[kTimePruneSort]);
        return 1;
    }
    const int axis = stats.Axis(n);
    auto key = [this, axis](int32_t e) { return quorv_broad::SortKey(m_recordPool.Entry(e).value.min[axis]); };
    SortMergeRuns(m_entryOrder, m_entryWork, n, key);
    // The list takes the order found, for the next pass to start from.
    const int32_t head = m_dynamicRecords.GetHead();
    int32_t before = head;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t e = m_entryOrder[size_t(i)];
        m_recordPool.Entry(before).prev = e;
        m_recordPool.Entry(e).next = before;
        before = e;
    }
    m_recordPool.Entry(before).prev = head;
    m_recordPool.Entry(head).next = before;
    QuorvProfileStop(m_timing[kTimePruneSort]);

    QuorvProfileStart(m_timing[kTimePruneAlgorithm]);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t o = m_entryOrder[size_t(i)];
        const SubdivEntry& first = m_recordPool.Entry(o).value;
        for (int32_t j = i + 1; j < n; ++j) {
            const int32_t b = m_entryOrder[size_t(j)];
            const SubdivEntry& second = m_recordPool.Entry(b).value;
            if (!(second.min[axis] <= first.max[axis]))
                break;
            CV_ASSERT(!(key(b) < key(o)));
            if (((first.passFlags | second.passFlags) & 1u) && quorv_broad::RecordsOverlap(first, second) &&
                !BufferBroadPair(o, b, kTimePruneCollisions))
                return 0;
        }
    }
    const int result = FlushBroadPairs(kTimePruneCollisions);
    QuorvProfileStop(m_timing[kTimePruneAlgorithm]);
    return result;
}

int CQuorvSimCtx::PruneSortedArray()
{
    m_pairCount = 0;
    QuorvProfileStart(m_timing[kTimePruneSort]);
    const int32_t count = SortCollectItems(*this, g_sortAxisArray, false);
    t_sort_item* items = m_sortItems.data();
    SortItemsByMin(items, 0, count - 1);
    QuorvProfileStop(m_timing[kTimePruneSort]);

    QuorvProfileStart(m_timing[kTimePruneAlgorithm]);
    for (int32_t i = 0; i < count; ++i) {
        const SubdivEntry& first = m_recordPool.Entry(items[i].entry).value;
        for (int32_t j = i + 1; j < count && items[i].max >= items[j].min; ++j) {
            if (!(items[i].moving | items[j].moving) ||
                !quorv_broad::RecordsOverlap(first, m_recordPool.Entry(items[j].entry).value))
                continue;
            if (!BufferBroadPair(items[i].entry, items[j].entry, kTimePruneCollisions))
                return 0;
        }
    }
    const int result = FlushBroadPairs(kTimePruneCollisions);
    QuorvProfileStop(m_timing[kTimePruneAlgorithm]);
    return result;
}

int CQuorvSimCtx::PruneSplitArrays()
{
    m_pairCount = 0;
    QuorvProfileStart(m_timing[kTimePruneSort]);
    const int32_t moving = SortCollectItems(*this, g_sortAxisSplit, true);
    // The resting items fill the array behind the moving ones.
    const int32_t n = m_dynamicRecords.GetSize(), resting = moving;
    t_sort_item* items = m_sortItems.data();
    SortItemsByMin(items, 0, moving - 1);
    SortItemsByMin(items, resting, n - 1);
    QuorvProfileStop(m_timing[kTimePruneSort]);

    QuorvProfileStart(m_timing[kTimePruneAlgorithm]);
    int32_t start = resting;
    for (int32_t i = 0; i < moving; ++i) {
        const SubdivEntry& first = m_recordPool.Entry(items[i].entry).value;
        for (int32_t j = i + 1; j < moving && items[i].max >= items[j].min; ++j) {
            if (quorv_broad::RecordsOverlap(first, m_recordPool.Entry(items[j].entry).value) &&
                !BufferBroadPair(items[i].entry, items[j].entry, kTimePruneCollisions))
                return 0;
        }
        // Resting records that end before this one starts end before every later one starts too.
        while (start < n && items[start].max < items[i].min)
            ++start;
        // A resting record must start strictly before this one ends.
        for (int32_t u = start; u < n && items[i].max > items[u].min; ++u) {
            if (quorv_broad::RecordsOverlap(first, m_recordPool.Entry(items[u].entry).value) &&
                !BufferBroadPair(items[i].entry, items[u].entry, kTimePruneCollisions))
                return 0;
        }
    }
    const int result = FlushBroadPairs(kTimePruneCollisions);
    QuorvProfileStop(m_timing[kTimePruneAlgorithm]);
    return result;
}
