// The broad-phase variants that split the records recursively until few are left and test every
// pair of a small set: at the mean centre of the axis of largest variance, or at the centre of the
// enclosing box. A record that reaches both sides of a split carries that axis's bit on the upper
// side, so that a pair met on both sides is tested once, on the lower one.
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_broad_phase.h"
#include "quorv/sim/quorv_broad_pass.h"

#include <utility>

namespace {

constexpr uint32_t kSplitMoving = 1u;
constexpr uint32_t kSplitAxisBits = 0xeu;  // bit (1 << axis) << 1 per axis

using t_split_item = CQuorvSimCtx::t_split_item;

// The variance split's working set: the items of the pass and, above them, every level's two
// sides (a level of n items takes 2n; a side holds at most 0.8 of its level, so the whole pass
// stays below eleven times the record count).
class CVarianceSplit {
public:
    explicit CVarianceSplit(CQuorvSimCtx& ctx) : m_ctx(ctx), m_items(ctx.m_splitItems) {}

    // The items at [at, at + n) split on the axis at s, their sides stored from top on → 1; 0
    // when the narrow phase failed.
    int Split(int32_t at, int32_t n, int axis, float s, int32_t top)
    {
        if (m_items.size() < size_t(top + 2 * n))
            m_items.resize(size_t(top + 2 * n));
        const int32_t left = top, right = top + n;
        int32_t counts[2] = {0, 0};
        bool moving[2] = {false, false};
        quorv_broad::t_centre_stats stats[2];
        for (int32_t i = at; i < at + n; ++i) {
            const t_split_item item = m_items[size_t(i)];
            // Closed on both sides: a record that ends or starts at s goes to both.
            const bool toLeft = s >= item.min[axis];
            const bool toRight = s <= item.max[axis];
            if (toLeft) {
                m_items[size_t(left + counts[0]++)] = item;
                moving[0] = moving[0] || (item.flags & kSplitMoving);
                stats[0].Add(item.min, item.max);
            }
            if (toRight) {
                t_split_item& copy = m_items[size_t(right + counts[1]++)] = item;
                if (toLeft)
                    copy.flags |= (1u << axis) << 1;
                moving[1] = moving[1] || (item.flags & kSplitMoving);
                stats[1].Add(item.min, item.max);
            }
        }
        const float lo = 0.2f * float(n), hi = 0.8f * float(n);
        const bool balanced = float(counts[0]) >= lo && float(counts[0]) <= hi && float(counts[1]) >= lo &&
                              float(counts[1]) <= hi;
        if (n <= g_splitLeafSize || !balanced)
            return TestAll(at, n);
        const int32_t next = top + 2 * n;
        for (int side = 0; side < 2; ++side) {
            if (!counts[side] || !moving[side])
                continue;
            const int32_t from = side ? right : left;
            const int a = stats[side].Axis(counts[side]);
            if (!Split(from, counts[side], a, stats[side].sum[a] / float(counts[side]), next))
                return 0;
        }
        return 1;
    }

private:
    // Every pair of the set with a moving member, not already met on both sides of a split, whose
    // boxes overlap.
    int TestAll(int32_t at, int32_t n)
    {
        for (int32_t i = at; i < at + n; ++i) {
            for (int32_t j = i + 1; j < at + n; ++j) {
                const t_split_item& a = m_items[size_t(i)];
                const t_split_item& b = m_items[size_t(j)];
                if (!((a.flags | b.flags) & kSplitMoving) || (a.flags & b.flags & kSplitAxisBits) ||
                    !quorv_broad::BoxesOverlap(a.min, a.max, b.min, b.max))
                    continue;
                CV_ASSERT(a.entry != b.entry);
                CSubdivEntryPool& pool = m_ctx.m_recordPool;
                if (!m_ctx.HandPairToNarrowPhase(&pool.Entry(a.entry).value, &pool.Entry(b.entry).value))
                    return 0;
            }
        }
        return 1;
    }

    CQuorvSimCtx& m_ctx;
    std::vector<t_split_item>& m_items;
};

// The centre split over the records in ctx.m_entryOrder; the records' pass flags carry the moving
// bit and the axis bits. m_entryWork is the stack of the records whose axis bit a level set, so
// that each level takes back its own bits when it returns.
class CCentreSplit {
public:
    explicit CCentreSplit(CQuorvSimCtx& ctx) : m_ctx(ctx), m_order(ctx.m_entryOrder), m_marked(ctx.m_entryWork) {}

    int Split(int32_t at, int32_t n, const float* box)
    {
        float c[3];
        int32_t below[3] = {}, above[3] = {};
        bool moving = false;
        for (int a = 0; a < 3; ++a)
            c[a] = (box[a] + box[3 + a]) * 0.5f;
        for (int32_t i = at; i < at + n; ++i) {
            const SubdivEntry& entry = Record(i);
            moving = moving || (entry.passFlags & kSplitMoving);
            for (int a = 0; a < 3; ++a) {
                below[a] += entry.max[a] < c[a];
                above[a] += entry.min[a] > c[a];
            }
        }
        if (!moving)
            return 1;
        int t = 2;
        double best = 0.0;
        for (int a = 2; a >= 0; --a) {
            const double straddling = double(n - below[a] - above[a]);
            const double skew = double(below[a] - above[a]);
            const double score = straddling * straddling * straddling * straddling + skew * skew;
            if (a == 2 || score < best)
                t = a, best = score;
        }
        if (m_ctx.m_splitMinCount > below[t] + above[t] || below[t] <= 2 || above[t] <= 2)
            return TestAll(at, n);

        // The lower part: every record that starts at or below the centre.
        const int32_t lower = Partition(at, n, [&](const SubdivEntry& e) { return e.min[t] <= c[t]; });
        float part[6] = {box[0], box[1], box[2], box[3], box[4], box[5]};
        part[3 + t] = c[t];
        if (!Split(at, lower, part))
            return 0;
        const uint32_t bit = 1u << (t + 1);
        const size_t mark = m_marked.size();
        for (int32_t i = at; i < at + lower; ++i) {
            SubdivEntry& entry = Record(i);
            if (!(entry.passFlags & bit)) {
                entry.passFlags |= bit;
                m_marked.push_back(m_order[size_t(i)]);
            }
        }
        // The upper part: every record that ends at or above the centre.
        const int32_t under = Partition(at, n, [&](const SubdivEntry& e) { return e.max[t] < c[t]; });
        part[3 + t] = box[3 + t];
        part[t] = c[t];
        const int result = Split(at + under, n - under, part);
        for (size_t i = mark; i < m_marked.size(); ++i)
            m_ctx.m_recordPool.Entry(m_marked[i]).value.passFlags &= ~bit;
        m_marked.resize(mark);
        return result;
    }

private:
    SubdivEntry& Record(int32_t i) { return m_ctx.m_recordPool.Entry(m_order[size_t(i)]).value; }

    // The records of [at, at + n) that pass the test moved to the front → their count.
    template <typename TTest>
    int32_t Partition(int32_t at, int32_t n, TTest test)
    {
        int32_t front = at;
        for (int32_t i = at; i < at + n; ++i) {
            if (test(Record(i)))
                std::swap(m_order[size_t(front++)], m_order[size_t(i)]);
        }
        return front - at;
    }

    int TestAll(int32_t at, int32_t n)
    {
        for (int32_t i = at; i < at + n; ++i) {
            for (int32_t j = i + 1; j < at + n; ++j) {
                const SubdivEntry& a = Record(i);
                const SubdivEntry& b = Record(j);
                if (!((a.passFlags | b.passFlags) & kSplitMoving) || (a.passFlags & b.passFlags & kSplitAxisBits) ||
                    !quorv_broad::RecordsOverlap(a, b))
                    continue;
                QuorvProfileStart(m_ctx.m_timing[CQuorvSimCtx::kTimePruneCollisions]);
                const int result = m_ctx.HandPairToNarrowPhase(&a, &b);
                QuorvProfileStop(m_ctx.m_timing[CQuorvSimCtx::kTimePruneCollisions]);
                if (!result)
                    return 0;
            }
        }
        return 1;
    }

    CQuorvSimCtx& m_ctx;
    std::vector<int32_t>& m_order;
    std::vector<int32_t>& m_marked;
};

}  // namespace

int CQuorvSimCtx::PruneVarianceSplit()
{
    const int32_t n = m_dynamicRecords.GetSize();
    if (!n)
        return 1;
    if (m_splitItems.size() < size_t(3 * n))
        m_splitItems.resize(size_t(3 * n));
    quorv_broad::t_centre_stats stats;
    int32_t count = 0;
    for (int32_t e = m_dynamicRecords.FirstEntry(); e != -1; e = m_dynamicRecords.NextEntry(e)) {
        const SubdivEntry& entry = m_dynamicRecords.Value(e);
        t_split_item& item = m_splitItems[size_t(count++)];
        for (int a = 0; a < 3; ++a)
            item.min[a] = entry.min[a], item.max[a] = entry.max[a];
        item.entry = e;
        item.flags = entry.body->IsMoving() ? kSplitMoving : 0u;
        stats.Add(entry.min, entry.max);
    }
    const int axis = stats.Axis(count);
    return CVarianceSplit(*this).Split(0, count, axis, stats.sum[axis] / float(count), count);
}

int CQuorvSimCtx::PruneCentreSplit()
{
    const int32_t n = m_dynamicRecords.GetSize();
    if (!n)
        return 1;
    if (m_entryOrder.size() < size_t(n))
        m_entryOrder.resize(size_t(n));
    // Each record takes an axis bit at most once per axis on the way down.
    m_entryWork.clear();
    m_entryWork.reserve(size_t(3 * n));
    float box[6];
    int32_t count = 0;
    for (int32_t e = m_dynamicRecords.FirstEntry(); e != -1; e = m_dynamicRecords.NextEntry(e)) {
        SubdivEntry& entry = m_dynamicRecords.Value(e);
        entry.passFlags = entry.body->IsMoving() ? kSplitMoving : 0u;
        for (int a = 0; a < 3; ++a) {
            box[a] = count ? std::fmin(box[a], entry.min[a]) : entry.min[a];
            box[3 + a] = count ? std::fmax(box[3 + a], entry.max[a]) : entry.max[a];
        }
        m_entryOrder[size_t(count++)] = e;
    }
    return CCentreSplit(*this).Split(0, count, box);
}
