// The vertex and index chunk allocators on the recording device: chunk ids,
// chunks destroyed when emptied, full-capacity chunks, lock offsets, unknown
// ids and requests larger than a chunk.
#include "mesh/buffers/buffer_chunk_alloc.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/vertex/fvf_vertex.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

// Runs the same tests on the vertex and the index allocator. What differs between them, the
// constructor and the element size, is kept in Make and ElementSize.
template <class TAlloc>
class ChunkAllocTest : public testing::Test {
protected:
    std::unique_ptr<TAlloc> Make(int capacity)
    {
        // The vertex allocator also takes a vertex format. The choice has to be made at compile
        // time, since neither constructor call needs to compile for the other type.
        if constexpr (std::is_same_v<TAlloc, CVBChunkAlloc>)
            return std::make_unique<TAlloc>(&m_device, capacity, FVF_XYZ | FVF_NORMAL);
        else
            return std::make_unique<TAlloc>(&m_device, capacity);
    }
    // Bytes per element: three position and three normal floats make 24 for a vertex, and an index
    // takes 2.
    static int ElementSize() { return std::is_same_v<TAlloc, CVBChunkAlloc> ? 24 : 2; }

    CRecordingRendDevice m_device;
};

using Allocators = testing::Types<CVBChunkAlloc, CIBChunkAlloc>;
TYPED_TEST_SUITE(ChunkAllocTest, Allocators);

TYPED_TEST(ChunkAllocTest, ChunksComeAndGoWithTheirRanges)
{
    auto alloc = this->Make(100);
    // Takes the buffer pointer type from whichever allocator is under test; the call inside
    // decltype is not executed.
    decltype(alloc->GetBuffer(0)) buffer = nullptr;
    int first = -1, id = -1, first_b = -1, id_b = -1;
    ASSERT_EQ(alloc->Alloc(60, &buffer, &first, &id), 1);
    EXPECT_EQ(id, 0);
    // Chunk 0 has 40 of its 100 elements left, too few for 50, so a second chunk is opened.
    ASSERT_EQ(alloc->Alloc(50, &buffer, &first_b, &id_b), 1);
    EXPECT_EQ(id_b, 1);
    EXPECT_EQ(alloc->GetChunkCount(), 2);
    // Whole chunks are counted, not the 110 elements in use: 4800 bytes for vertices, 400 for
    // indices.
    EXPECT_EQ(alloc->GetMemoryUsage(), 2 * 100 * this->ElementSize());
    ASSERT_EQ(alloc->Free(first, 60, id), 1);
    EXPECT_EQ(alloc->GetBuffer(0), nullptr) << "chunk 0 destroyed";
    // Chunk 1 has 50 free, so 60 needs a new chunk. Its id is 2: the id of the destroyed chunk 0
    // is not reused while another chunk lives.
    ASSERT_EQ(alloc->Alloc(60, &buffer, &first, &id), 1);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(buffer, alloc->GetBuffer(2));

    EXPECT_EQ(alloc->Free(0, 10, 7), 0) << "unknown chunk";
    EXPECT_EQ(alloc->Lock(0, 7), nullptr);
    EXPECT_EQ(alloc->Free(first_b, 50, id_b), 1);
    EXPECT_EQ(alloc->Free(first, 60, id), 1);
    EXPECT_EQ(alloc->GetChunkCount(), 0);
    ASSERT_EQ(alloc->Alloc(100, &buffer, &first, &id), 1) << "exactly the capacity";
    EXPECT_EQ(id, 0) << "ids start again once the list was empty";
    EXPECT_EQ(first, 0);
    ASSERT_EQ(alloc->Alloc(1, &buffer, &first, &id), 1);
    EXPECT_EQ(id, 1) << "the full chunk has no room";

    EXPECT_EQ(alloc->Alloc(101, &buffer, &first, &id), 0) << "larger than a chunk";
    // The oversized request was refused without creating a chunk.
    EXPECT_EQ(alloc->GetChunkCount(), 2);
    // Clear also drops chunks whose ranges were never freed.
    EXPECT_EQ(alloc->Clear(), 1);
    EXPECT_EQ(alloc->GetChunkCount(), 0);
}

TYPED_TEST(ChunkAllocTest, LockAnswersTheRangeStart)
{
    auto alloc = this->Make(64);
    decltype(alloc->GetBuffer(0)) buffer = nullptr;
    int first = -1, id = -1;
    ASSERT_EQ(alloc->Alloc(10, &buffer, &first, &id), 1);
    ASSERT_EQ(alloc->Alloc(5, &buffer, &first, &id), 1);
    ASSERT_EQ(first, 10);
    auto* start = static_cast<uint8_t*>(alloc->Lock(0, id));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(alloc->Unlock(id), 1);
    auto* range = static_cast<uint8_t*>(alloc->Lock(first, id));
    // Lock takes the offset in elements and answers a byte address: 240 bytes further on for
    // vertices, 20 for indices. Comparing pointers from two separate locks relies on the device
    // handing out the same memory both times.
    EXPECT_EQ(range - start, 10 * this->ElementSize());
    EXPECT_EQ(alloc->Unlock(id), 1);
    EXPECT_EQ(alloc->Unlock(9), 0);
}

TEST(VBChunkAllocTest, ChunksAreManagedWriteOnlyBuffersOfTheFormat)
{
    CRecordingRendDevice device;
    CVBChunkAlloc alloc(&device, 50, FVF_XYZ | FVF_NORMAL);
    CVertexBuffer* buffer = nullptr;
    int first = 0, id = 0;
    ASSERT_EQ(alloc.Alloc(3, &buffer, &first, &id), 1);
    // The buffer has the size of the chunk, not of the 3 vertices requested.
    EXPECT_EQ(buffer->GetCount(), 50);
    EXPECT_EQ(buffer->GetFormat(), uint32_t(FVF_XYZ | FVF_NORMAL));
    EXPECT_EQ(buffer->GetFlags(), uint32_t(BUFFER_MANAGED | BUFFER_WRITEONLY));
}

} // namespace
