// CFragileIBPool: the shared index storage of the fragile surfaces. Up to a
// fixed number of blocks, each one 16-bit index buffer from the render
// device's index-buffer server with a range allocator over its indices; an
// allocation is named by (block identifier, first index, last index). A block
// is destroyed as soon as its last range is given back.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/util/range_allocator.h"

#include <cstdint>
#include <map>
#include <memory>

class CIndexBuffer;
class CRendDevice;

class CFragileIBPool : public CBaseObject {
public:
    // A pool of blocks of block_size indices, at most max_blocks of them, on the device (may be
    // null: no block can be made).
    CFragileIBPool(CRendDevice* device, int block_size, int max_blocks);
    ~CFragileIBPool() override;
    CFragileIBPool(const CFragileIBPool&) = delete;
    CFragileIBPool& operator=(const CFragileIBPool&) = delete;

    // A run of count indices from the first block that has one, else from a new block while
    // fewer than the maximum exist → the block identifier (first and last index written), or 0
    // for a count above the block size, all blocks full or a buffer the device refuses.
    int AllocIB(int count, int* first, int* last);
    // Gives the run back; the block is destroyed when nothing of it is used any more → 1, or 0
    // for an unknown block.
    int ReleaseIB(int block, int first, int last);
    // Whether count indices fit: this pool always answers 1 (AllocIB decides).
    int CanHold(int count);
    // Locks the run of the block → its address (index size, 2 or 4 bytes, at *index_size), or
    // null for an unknown block or a refused lock.
    void* LockIB(int block, int first, int last, int* index_size);
    // Unlocks the block's buffer → the buffer's answer, 0 for an unknown block.
    int UnlockIB(int block);
    int GetBlockCount() const { return int(m_blocks.size()); }

private:
    struct t_block {
        std::unique_ptr<CIndexBuffer> buffer;
        std::unique_ptr<IRangeAllocator> ranges;
    };
    // A new block under a fresh identifier → it, or null when the device gives no buffer.
    t_block* AddBlock(int* id);

    CRendDevice* m_device;
    int m_block_size;
    int m_max_blocks;
    int m_next_id = 1;
    std::map<int, t_block> m_blocks;
};
