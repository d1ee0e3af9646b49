/*
 * Keeps one surface's chunks, sorts two lists of positions over them and stores the triangle
 * indices in a range of the shared pool. Fill does this in one pass, and the range is then held
 * until the destructor returns it. The pool therefore has to outlive a surface that holds a range.
 */
#include "geometry/fragile/fragile_surf.h"

#include "foundation/object/base_object.h"
#include "geometry/fragile/fragile_ib_pool.h"

#include <algorithm>
#include <cstring>

CFragileSurf::CFragileSurf(CFragileIBPool* pool) : m_pool(pool) { m_chunks.reserve(8); }

CFragileSurf::~CFragileSurf() { ReleaseRange(); }

void CFragileSurf::ReleaseRange()
{
    if (m_ib_block)
        m_pool->ReleaseIB(m_ib_block, m_ib_first, m_ib_last);
    // Back to the state without a range, so a later call, such as the destructor's after a failed
    // Fill, releases nothing twice.
    m_ib_block = 0;
    m_ib_first = m_ib_last = -1;
}

int CFragileSurf::Fill(std::vector<t_chunk> chunks, const std::vector<uint16_t>& indices)
{
    m_chunks = std::move(chunks);
    m_mat_order.resize(m_chunks.size());
    for (size_t i = 0; i < m_chunks.size(); ++i)
        m_mat_order[i] = int16_t(i);
    // Both lists hold positions in m_chunks, so sorting them leaves the chunks in place. Chunks
    // with mat_idx 5, 2 and 9 give the material order 1, 0, 2.
    m_tri_order = m_mat_order;
    std::sort(m_mat_order.begin(), m_mat_order.end(),
              [this](int16_t a, int16_t b) { return m_chunks[size_t(a)].mat_idx < m_chunks[size_t(b)].mat_idx; });
    std::sort(m_tri_order.begin(), m_tri_order.end(),
              [this](int16_t a, int16_t b) { return m_chunks[size_t(a)].tri_max < m_chunks[size_t(b)].tri_max; });

    // An empty index list fails here too, as AllocIB refuses a count of 0. The chunks and both
    // orders stay set after any failure from here on.
    m_ib_block = m_pool->AllocIB(int(indices.size()), &m_ib_first, &m_ib_last);
    if (!m_ib_block) {
        m_ib_first = m_ib_last = -1;
        return 0;
    }
    int index_size = 0;
    void* data = m_pool->LockIB(m_ib_block, m_ib_first, m_ib_last, &index_size);
    if (!data) {
        ReleaseRange();
        return 0;
    }
    if (index_size == 2) {
        std::memcpy(data, indices.data(), indices.size() * 2);
    } else {
        // A 32-bit buffer needs each 16-bit index widened, so a plain memory copy would not do.
        auto* wide = static_cast<uint32_t*>(data);
        for (size_t i = 0; i < indices.size(); ++i)
            wide[i] = indices[i];
    }
    if (!m_pool->UnlockIB(m_ib_block)) {
        ReleaseRange();
        return 0;
    }
    return 1;
}

void CFragileSurf::Dump(CBaseObject* out) const
{
    out->Log("%d chunk(s)", int(m_chunks.size()));
    for (const t_chunk& chunk : m_chunks)
        out->Log("mat_idx %d, tri_min %d, tri_max %d, ib_offs %d, n_indices %d", chunk.mat_idx, chunk.tri_min,
                 chunk.tri_max, chunk.ib_offs, chunk.n_indices);
    out->Log("mat-idx ordering");
    for (int16_t i : m_mat_order)
        out->Log("%d [mat_idx#%d]", int(i), m_chunks[size_t(i)].mat_idx);
    out->Log("tri-idx ordering");
    for (int16_t i : m_tri_order)
        out->Log("%d [tri_range <%d,%d>]", int(i), m_chunks[size_t(i)].tri_min, m_chunks[size_t(i)].tri_max);
}
