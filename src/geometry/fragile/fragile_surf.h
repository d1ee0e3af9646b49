// CFragileSurf: the breakable triangles of one (model node, mesh) pair, cut
// into chunks (runs of consecutive triangles of one connected piece and one
// material) whose indices live in a range of the fragile index-buffer pool.
// The chunks are kept in two orders, by material and by last triangle, so that
// draws batch by material and triangle ranges are found without sorting.
// The container's destructor gives its range back to the pool.
#pragma once

#include <cstdint>
#include <vector>

class CBaseObject;
class CFragileIBPool;

class CFragileSurf {
public:
    // One chunk: its first and last triangle numbers (positions in the mesh's index list), its
    // sub-mesh, where its indices start in the container's range and their count.
    struct t_chunk {
        int32_t tri_min = 0;
        int32_t tri_max = 0;
        int32_t mat_idx = 0;
        int32_t ib_offs = 0;
        int32_t n_indices = 0;
    };

    // An empty container whose range will come from the pool.
    explicit CFragileSurf(CFragileIBPool* pool);
    // Gives the range back (which frees the block once nothing else uses it).
    ~CFragileSurf();
    CFragileSurf(const CFragileSurf&) = delete;
    CFragileSurf& operator=(const CFragileSurf&) = delete;

    // Takes the chunks and builds both orderings, then copies the indices into a range of the
    // pool → 1; 0 when the pool has no room or the lock is refused (no range kept).
    int Fill(std::vector<t_chunk> chunks, const std::vector<uint16_t>& indices);
    // Logs the chunks and both orderings into the target.
    void Dump(CBaseObject* out) const;

    const std::vector<t_chunk>& GetChunks() const { return m_chunks; }
    const std::vector<int16_t>& GetMatOrder() const { return m_mat_order; }
    const std::vector<int16_t>& GetTriOrder() const { return m_tri_order; }
    // The range: block identifier (0: none), first and last index.
    int GetIBBlock() const { return m_ib_block; }
    int GetIBFirst() const { return m_ib_first; }
    int GetIBLast() const { return m_ib_last; }

private:
    void ReleaseRange();

    CFragileIBPool* m_pool;
    std::vector<t_chunk> m_chunks;
    std::vector<int16_t> m_mat_order;
    std::vector<int16_t> m_tri_order;
    int m_ib_block = 0;
    int m_ib_first = -1;
    int m_ib_last = -1;
};
