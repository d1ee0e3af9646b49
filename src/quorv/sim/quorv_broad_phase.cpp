// The broad phase of the simulation context: the process-wide settings, the debug keys that
// switch them, the pair buffer that feeds the narrow phase in batches, the walk of the moving-body
// grid (the default variant) and the pass of the moving bodies against the static grid.
#include "quorv/sim/quorv_broad_phase.h"

#include "collide/grid/spatial_grid.h"
#include "core/server/engine_core.h"
#include "game/base/game_base.h"
#include "game/input/input_system.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_broad_pass.h"

#include <algorithm>

int32_t g_broadPhaseMode = kBroadPhaseDynamicGrid;
int32_t g_splitLeafSize = 10;
int32_t g_sortAxisArray = 0;
int32_t g_sortAxisSplit = 0;
int32_t g_pairBatchSize = 64;

namespace {

// Keyboard scan codes of the debug keys.
constexpr int kBroadKeyLeftCtrl = 0x1D;
constexpr int kBroadKeyLeftAlt = 0x38;
constexpr int kBroadKeyOne = 0x02;    // "1" to "7": 0x02 to 0x08
constexpr int kBroadKeyModes = 7;
constexpr int kBroadKeyQ = 0x10;      // Q, W, E, R: 0x10 to 0x13
constexpr int32_t kBroadLeafSizes[4] = {5, 10, 20, 40};


// Pairs the buffer holds: half the pointer count, at least one.
int32_t BroadBatchPairs() { return g_pairBatchSize >= 4 ? g_pairBatchSize / 2 : 1; }

}  // namespace

int CQuorvSimCtx::IsDebugKeyDown(int scan)
{
    auto* game = m_core ? dynamic_cast<CGameBase*>(m_core->GetCurrentGame()) : nullptr;
    CInputSystem* input = game ? game->GetInputSystem() : nullptr;
    return input && input->GetKey(scan) ? 1 : 0;
}

void CQuorvSimCtx::PollBroadPhaseKeys()
{
    if (!IsDebugKeyDown(kBroadKeyLeftCtrl) || !IsDebugKeyDown(kBroadKeyLeftAlt))
        return;
    for (int mode = 0; mode < kBroadKeyModes; ++mode) {
        if (!IsDebugKeyDown(kBroadKeyOne + mode))
            continue;
        g_broadPhaseMode = mode;
        for (int size = 0; mode == 0 && size < 4; ++size) {
            if (IsDebugKeyDown(kBroadKeyQ + size)) {
                g_splitLeafSize = kBroadLeafSizes[size];
                break;
            }
        }
        return;
    }
}

int CQuorvSimCtx::BufferBroadPair(int32_t a, int32_t b, int timing)
{
    const int32_t pairs = BroadBatchPairs();
    if (m_pairBuffer.size() < size_t(2 * pairs))
        m_pairBuffer.resize(size_t(2 * pairs));
    m_pairBuffer[size_t(2 * m_pairCount)] = a;
    m_pairBuffer[size_t(2 * m_pairCount + 1)] = b;
    return ++m_pairCount < pairs ? 1 : FlushBroadPairs(timing);
}

int CQuorvSimCtx::FlushBroadPairs(int timing)
{
    if (!m_pairCount)
        return 1;
    const int32_t count = m_pairCount;
    m_pairCount = 0;
    QuorvProfileStart(m_timing[timing]);
    int result = 1;
    for (int32_t i = 0; i < count && result; ++i) {
        result = HandPairToNarrowPhase(&m_recordPool.Entry(m_pairBuffer[size_t(2 * i)]).value,
                                       &m_recordPool.Entry(m_pairBuffer[size_t(2 * i + 1)]).value);
    }
    QuorvProfileStop(m_timing[timing]);
    return result;
}

int CQuorvSimCtx::PruneDynamicGrid()
{
    if (!m_dynamicGrid)
        return 1;
    m_pairCount = 0;
    // The moving flags copied into the records first: the walk then reads no body.
    for (int32_t e = m_dynamicRecords.FirstEntry(); e != -1; e = m_dynamicRecords.NextEntry(e)) {
        SubdivEntry& entry = m_dynamicRecords.Value(e);
        entry.passFlags = entry.body->IsMoving() ? 1u : 0u;
    }
    // Each moving body meets the records of its cells in cell order and, within a cell, in the
    // cell's list order; a record met in an earlier cell is met once (the visit stamp). The cell
    // copies find the overlapping records of a cell without reading the others, and their ranks
    // put them back into the list order.
    m_gridCells.BeginPass(m_dynamicGrid->GetCellCount());
    // The moving bodies' records gathered first: their bodies are read in one sweep.
    m_gridWalkers.clear();
    for (int32_t at = m_movingBodies.FirstEntry(); at != -1; at = m_movingBodies.NextEntry(at)) {
        if (MovingBodyAt(at)->gridLink != -1)
            m_gridWalkers.push_back(MovingBodyAt(at)->gridLink);
    }
    ++m_visitStamp;
    CSpatialGrid3D::t_cell_box_iter cells;
    for (const int32_t d : m_gridWalkers) {
        SubdivEntry& moving = m_recordPool.Entry(d).value;
        moving.stamp = m_visitStamp;
        const float min[3] = {moving.min[0], moving.min[1], moving.min[2]};
        const float max[3] = {moving.max[0], moving.max[1], moving.max[2]};
        for (int cell = m_dynamicGrid->FirstCellInBox(Vec3(min[0], min[1], min[2]), Vec3(max[0], max[1], max[2]), cells);
             cell != -1; cell = m_dynamicGrid->NextCellInBox(cells)) {
            const CQuorvGridCells::t_window window = m_gridCells.Candidates(cell, *m_dynamicGrid, m_recordPool, min, max);
            // Every item is written and kept only when it overlaps: no branch on the boxes.
            if (m_gridHits.size() < size_t(window.end - window.begin))
                m_gridHits.resize(size_t(window.end - window.begin));
            size_t hits = 0;
            for (const CQuorvGridCells::t_item* item = window.begin; item != window.end; ++item) {
                const bool paired_from_below = item->entry < d && (item->rank & 1);
                const bool overlap = (min[0] <= item->max[0]) & (item->min[0] <= max[0]) & (min[1] <= item->max[1]) &
                                     (item->min[1] <= max[1]) & (min[2] <= item->max[2]) & (item->min[2] <= max[2]);
                m_gridHits[hits] = {item->rank, item->entry};
                hits += size_t(overlap & !paired_from_below);
            }
            const auto hit_end = m_gridHits.begin() + std::ptrdiff_t(hits);
            std::sort(m_gridHits.begin(), hit_end, [](const t_grid_hit& a, const t_grid_hit& b) { return a.rank < b.rank; });
            for (auto hit = m_gridHits.begin(); hit != hit_end; ++hit) {
                SubdivEntry& other = m_recordPool.Entry(hit->entry).value;
                if (other.stamp == m_visitStamp)
                    continue;
                other.stamp = m_visitStamp;
                if (!BufferBroadPair(d, hit->entry, kTimePruneCollisions))
                    return 0;
            }
        }
        ++m_visitStamp;
    }
    return FlushBroadPairs(kTimePruneCollisions);
}

int CQuorvSimCtx::CollideDynamicStatic()
{
    if (!m_staticGrid)
        return 1;
    m_pairCount = 0;
    QuorvProfileStart(m_timing[kTimeDynStaticAlgorithm]);
    CSpatialGrid3D::t_cell_box_iter cells;
    for (int32_t at = m_movingBodies.FirstEntry(); at != -1; at = m_movingBodies.NextEntry(at)) {
        ++m_visitStamp;
        ++m_timing[kTimeDynStaticCount].total;
        const int32_t d = MovingBodyAt(at)->gridLink;
        if (d == -1)
            continue;
        const SubdivEntry& moving = m_recordPool.Entry(d).value;
        const Vec3 lo(moving.min[0], moving.min[1], moving.min[2]);
        const Vec3 hi(moving.max[0], moving.max[1], moving.max[2]);
        for (int cell = m_staticGrid->FirstCellInBox(lo, hi, cells); cell != -1; cell = m_staticGrid->NextCellInBox(cells)) {
            int32_t cursor = -1;
            for (int s = m_staticGrid->FirstInCell(cell, cursor); s != -1; s = m_staticGrid->NextInCell(cell, cursor)) {
                SubdivEntry& fixed = m_recordPool.Entry(s).value;
                if (fixed.stamp == m_visitStamp)
                    continue;
                fixed.stamp = m_visitStamp;
                if (!quorv_broad::RecordsOverlap(moving, fixed))
                    continue;
                if (m_pairCount + 1 < BroadBatchPairs()) {
                    BufferBroadPair(d, s, kTimeDynStaticCollisions);
                    continue;
                }
                // The narrow phase's share of a full buffer is timed apart from the walk.
                QuorvProfileStop(m_timing[kTimeDynStaticAlgorithm]);
                if (!BufferBroadPair(d, s, kTimeDynStaticCollisions))
                    return 0;
                QuorvProfileStart(m_timing[kTimeDynStaticAlgorithm]);
            }
        }
    }
    QuorvProfileStop(m_timing[kTimeDynStaticAlgorithm]);
    return FlushBroadPairs(kTimeDynStaticCollisions);
}
