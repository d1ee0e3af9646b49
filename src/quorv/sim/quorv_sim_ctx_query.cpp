// The primitive query of the simulation context: the bodies of the grids that touch a world-space
// primitive, kept as a result list of the collision cache, and the cursor over those results.
#include "quorv/sim/quorv_sim_ctx.h"

#include "collide/grid/spatial_grid.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_query_box.h"

namespace {

// Closed boxes: boxes that only touch overlap.
bool QueryBoxesMeet(const SubdivEntry& entry, const Vec3& lo, const Vec3& hi)
{
    return entry.min[0] <= hi.x && entry.max[0] >= lo.x && entry.min[1] <= hi.y && entry.max[1] >= lo.y &&
           entry.min[2] <= hi.z && entry.max[2] >= lo.z;
}

// Whether the body is of a group the query asks for (group bits 0x10, 0x20, 0x40 against the
// query's 0x1, 0x2, 0x4).
bool QueryAdmitsGroup(uint32_t bodyFlags, uint32_t queryFlags) { return ((bodyFlags >> 4) & queryFlags & 0x7u) != 0; }

// A stored record (code word, floats) as kind and floats.
void QueryCopyRecord(const int32_t* record, t_cd_primitive* out)
{
    constexpr int32_t kRoom = int32_t(sizeof(out->v) / sizeof(out->v[0]));
    const int32_t count = PrimRecordFloatCount(record[0]);
    const float* floats = reinterpret_cast<const float*>(record + 1);
    *out = t_cd_primitive{};
    // The first word holds the code and the floats follow it. Floats beyond the room in v are
    // dropped, and unused ones stay zero.
    out->kind = uint32_t(PrimCodeKind(record[0]));
    for (int32_t i = 0; i < count && i < kRoom; ++i)
        out->v[i] = floats[i];
}

}  // namespace

int CQuorvSimCtx::QueryPrimitive(const t_phys_prim_query& query)
{
    int32_t own = -1;
    // A caller that wants only the yes or no passes no out_result; the list then goes into a local
    // handle and is released below.
    int32_t* handle = query.out_result ? query.out_result : &own;
    if (!query.primitive) {
        *handle = -1;
        return 0;
    }
    const int found = QueryPrimitive(int32_t(query.primitive->kind), query.primitive->v, query.flags, query.mask, handle);
    if (!query.out_result)
        ReleaseQuery(own);
    return found;
}

int CQuorvSimCtx::QueryPrimitive(int32_t kind, const float* prim, uint32_t flags, uint32_t mask, int32_t* handle)
{
    *handle = -1;
    Vec3 centre, half;
    if (!PrimitiveWorldBox(kind, prim, &centre, &half))
        return 0;
    // Groups 2 and 3 share the dynamic grid, so the group test further down is still needed to
    // tell them apart: QUERY_GROUP2 alone (0x2) admits a body with 0x20, since 0x20 >> 4 is 0x2.
    CSpatialGrid3D* grids[2] = {(flags & QUERY_GROUP1) ? m_staticGrid : nullptr,
                                (flags & (QUERY_GROUP2 | QUERY_GROUP3)) ? m_dynamicGrid : nullptr};
    // An entry can lie in several cells. A new stamp for each query marks the entries already met
    // without clearing the old marks.
    ++m_visitStamp;
    const Vec3 lo = Vec3Sub(centre, half);
    const Vec3 hi = Vec3Add(centre, half);
    CQuorvColCache* cache = m_colCache.get();
    *handle = cache->NewQuery();
    for (CSpatialGrid3D* grid : grids) {
        if (!grid)
            continue;
        CSpatialGrid3D::t_cell_box_iter cells;
        for (int cell = grid->FirstCellInBox(lo, hi, cells); cell >= 0; cell = grid->NextCellInBox(cells)) {
            int32_t cursor = -1;
            for (int value = grid->FirstInCell(cell, cursor); value >= 0; value = grid->NextInCell(cell, cursor)) {
                SubdivEntry& entry = m_recordPool.Entry(value).value;
                if (entry.stamp == m_visitStamp)
                    continue;
                entry.stamp = m_visitStamp;  // before any test: a rejected entry is not tested again
                CQuorvRBody* body = entry.body;
                if (!body || ((flags & QUERY_USE_MASK) && !(body->GetCategoryMask() & mask)))
                    continue;
                if (!QueryAdmitsGroup(GetBodyFlags(body), flags) || !QueryBoxesMeet(entry, lo, hi))
                    continue;
                // The pair is added before the exact test because the job needs it to store its
                // results; DropIfEmpty takes it out again if nothing was found. Without
                // QUERY_OVERLAP or QUERY_CONTACTS the meeting boxes alone count as a hit.
                const int32_t pair = cache->AddQueryPair(*handle, body, entry.node);
                if (flags & (QUERY_OVERLAP | QUERY_CONTACTS)) {
                    CollisionJob job;
                    job.second = &entry;
                    job.cachePair = pair;
                    // QUERY_OVERLAP wins when both flags are set, so no contacts are asked for
                    // then.
                    job.wantContacts = (flags & QUERY_OVERLAP) ? 0 : 1;
                    if (entry.node[0] == 0)
                        CollidePrims(PrimCodeKind(kind), prim, &job);
                    else
                        CollideWorldPrimTree(PrimCodeKind(kind), prim, &job);
                    cache->DropIfEmpty(pair);
                }
                // Stops at the first hit and gives back only the answer: the list is released and
                // the handle is -1, so there are no results to walk.
                if ((flags & QUERY_FIRST_HIT) && cache->FirstPairOfList(*handle) >= 0) {
                    ReleaseQuery(*handle);
                    *handle = -1;
                    return 1;
                }
            }
        }
    }
    // An empty list is released at once, so a return of 0 leaves the caller nothing to release.
    if (cache->FirstPairOfList(*handle) < 0) {
        ReleaseQuery(*handle);
        *handle = -1;
        return 0;
    }
    return 1;
}

void CQuorvSimCtx::ReleaseQuery(int32_t handle)
{
    if (handle != -1)
        m_colCache->ReleaseList(handle);
}

void CQuorvSimCtx::ReleaseQuery(const t_phys_prim_query* query)
{
    if (!query || !query->out_result)
        return;
    // Resetting the caller's handle to -1 makes a second release of the same query do nothing.
    ReleaseQuery(*query->out_result);
    *query->out_result = -1;
}

CPhysObjRigid* CQuorvSimCtx::FirstQueryResult(int32_t handle, t_phys_query_cursor* cursor)
{
    cursor->result = handle;
    cursor->prim = -1;
    cursor->body = handle < 0 ? -1 : m_colCache->FirstPairOfList(handle);
    // Pairs without a body are passed over, and cursor->body stays on the returned pair so that
    // the primitive calls know whose results to read.
    for (; cursor->body >= 0; cursor->body = m_colCache->NextPairOfList(handle, cursor->body)) {
        if (CQuorvRBody* body = m_colCache->GetPairOther(cursor->body))
            return body;
    }
    return nullptr;
}

CPhysObjRigid* CQuorvSimCtx::NextQueryResult(t_phys_query_cursor* cursor)
{
    // Moving to another body drops the primitive position, so FirstResultPrim must be called
    // before NextResultPrim. Once the list ends, cursor->body is negative and later calls return
    // null.
    cursor->prim = -1;
    if (cursor->result < 0 || cursor->body < 0)
        return nullptr;
    while ((cursor->body = m_colCache->NextPairOfList(cursor->result, cursor->body)) >= 0) {
        if (CQuorvRBody* body = m_colCache->GetPairOther(cursor->body))
            return body;
    }
    return nullptr;
}

const t_cd_primitive* CQuorvSimCtx::FirstResultPrim(t_phys_query_cursor* cursor)
{
    cursor->prim = cursor->body < 0 ? -1 : m_colCache->FirstPrimPair(cursor->body);
    if (cursor->prim < 0)
        return nullptr;
    // The record is copied into one buffer of the context, so the returned pointer shows new
    // contents after the next call, even through another cursor.
    QueryCopyRecord(m_colCache->PrimPair(cursor->prim).second, &m_resultPrim);
    return &m_resultPrim;
}

const t_cd_primitive* CQuorvSimCtx::NextResultPrim(t_phys_query_cursor* cursor)
{
    // Also ends the walk for good: prim stays negative after the last primitive until
    // FirstResultPrim starts again.
    if (cursor->body < 0 || cursor->prim < 0)
        return nullptr;
    cursor->prim = m_colCache->NextPrimPair(cursor->body, cursor->prim);
    if (cursor->prim < 0)
        return nullptr;
    QueryCopyRecord(m_colCache->PrimPair(cursor->prim).second, &m_resultPrim);
    return &m_resultPrim;
}
