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
    ++m_visitStamp;
    CSpatialGrid3D::t_cell_box_iter cells;
    for (int32_t at = m_movingBodies.FirstEntry(); at != -1; at = m_movingBodies.NextEntry(at)) {
        const int32_t d = MovingBodyAt(at)->gridLink;
        if (d == -1)
            continue;
        SubdivEntry& moving = m_recordPool.Entry(d).value;
        moving.stamp = m_visitStamp;
        const Vec3 lo(moving.min[0], moving.min[1], moving.min[2]);
        const Vec3 hi(moving.max[0], moving.max[1], moving.max[2]);
        for (int cell = m_dynamicGrid->FirstCellInBox(lo, hi, cells); cell != -1;
             cell = m_dynamicGrid->NextCellInBox(cells)) {
            int32_t cursor = -1;
            for (int a = m_dynamicGrid->FirstInCell(cell, cursor); a != -1; a = m_dynamicGrid->NextInCell(cell, cursor)) {
                SubdivEntry& other = m_recordPool.Entry(a).value;
                if ((a < d && (other.passFlags & 1u)) || other.stamp == m_visitStamp)
                    continue;
                other.stamp = m_visitStamp;
                if (quorv_broad::RecordsOverlap(moving, other) && !BufferBroadPair(d, a, kTimePruneCollisions))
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
