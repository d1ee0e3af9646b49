// The renderer's per-frame pools on the recording device: the temporary
// material-context pool at and past its capacity, and the dynamic geometry
// pool's pages (budgets, exact page sizes, formats, tail releases, Reset and
// locking while in update).
#include "rbackend/pools/dgeom_pool.h"
#include "rbackend/pools/temp_matctx_pool.h"

#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/render_fixture.h"
#include "render/vertex/fvf_vertex.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A capacity of two shows both the last successful allocation and the first refused one. After
// Reset the same records are handed out again in the same order, so the fields dirtied in the
// first context are checked on the very record they were written to.
TEST(TempMatCtxPool, HandsOutResetContextsUntilFullThenNullUntilReset)
{
    CTempMatCtxPool pool;
    ASSERT_EQ(pool.Init(2), 1);
    t_mat_ctx* first = pool.Alloc();
    t_mat_ctx* second = pool.Alloc();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(pool.GetFree(), 0);
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.Alloc(), nullptr) << "still full";

    // Each value differs from the one a reset context has (stages[5] resets to 5, so 0 is a
    // change). Without these writes the checks below would also pass for a pool that hands a used
    // context out again as it is.
    first->slots[3] = 7;
    first->stages[5] = 0;
    first->extra = 1;
    first->value = 9;
    pool.Reset();
    EXPECT_EQ(pool.GetFree(), 2);
    t_mat_ctx* again = pool.Alloc();
    // This must stop the test: any other record was never dirtied, and finding it clean would
    // prove nothing.
    ASSERT_EQ(again, first);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(again->slots[i], 0u);
        EXPECT_EQ(again->flags[i], 0);
        // A reset stage holds its own index, so clearing the whole context to zero would not be
        // enough.
        EXPECT_EQ(again->stages[i], i);
    }
    EXPECT_EQ(again->extra, 0);
    EXPECT_EQ(again->value, 0);
}

TEST(TempMatCtxPool, CapacityZeroOrNegativeHandsOutNothing)
{
    // Init still answers 1 for such a capacity. The free count must read 0 for -5 as well, not a
    // negative number.
    for (int capacity : {0, -5}) {
        CTempMatCtxPool pool;
        ASSERT_EQ(pool.Init(capacity), 1);
        EXPECT_EQ(pool.GetFree(), 0);
        EXPECT_EQ(pool.Alloc(), nullptr);
    }
}

// The recording device, with whole-buffer locks that fail on request.
class CLockFailDevice : public CRecordingRendDevice {
public:
    explicit CLockFailDevice(CEngineCore* core) : CRecordingRendDevice(core) {}
    // The flag is read at each call, so a test can make pages with working locks and refuse them
    // later. A refused lock returns before it reaches the recording device.
    void* LockVertexBufferAll(t_vb_record* record, int unused, int read_only) override
    {
        return m_fail_locks ? nullptr : CRecordingRendDevice::LockVertexBufferAll(record, unused, read_only);
    }
    bool m_fail_locks = false;
};

class DGeomPoolTest : public render_test::RenderCoreTest {
protected:
    static constexpr uint32_t kFormatA = FVF_XYZ | FVF_NORMAL;   // 24 bytes
    static constexpr uint32_t kFormatB = FVF_XYZ | FVF_DIFFUSE;  // 16 bytes

    void SetUp() override
    {
        // The base goes first because the device is constructed over m_core.
        RenderCoreTest::SetUp();
        m_device = std::make_unique<CLockFailDevice>(m_core.get());
        ASSERT_EQ(m_device->Init(64, 64, 0, 0, nullptr, nullptr), 1);
        m_pool = std::make_unique<CDGeomPoolImpl>(m_device.get());
    }
    void TearDown() override
    {
        // The pool was given a plain pointer to the device, and the device one to the core, so
        // they are destroyed in the reverse order of their making.
        m_pool.reset();
        m_device.reset();
        RenderCoreTest::TearDown();
    }
    // A vertex range → its address, with first and page (-1 when it failed).
    uint8_t* Vertices(uint32_t format, int count, int* first, int* page)
    {
        t_vb_record* handle = nullptr;
        *first = *page = -1;
        return static_cast<uint8_t*>(m_pool->AllocVertices(&handle, first, page, format, count));
    }
    uint8_t* Indices(int count, int* first, int* page)
    {
        t_ib_record* handle = nullptr;
        *first = *page = -1;
        return static_cast<uint8_t*>(m_pool->AllocIndices(&handle, first, page, count));
    }
    // The whole line must match, so a buffer made with another count or other flags is not found.
    // A ClearJournal before the calls of interest limits the search to them.
    bool Created(const std::string& line) const
    {
        const auto& journal = m_device->m_journal;
        return std::find(journal.begin(), journal.end(), line) != journal.end();
    }

    std::unique_ptr<CLockFailDevice> m_device;
    std::unique_ptr<CDGeomPoolImpl> m_pool;
};

// The pool is used without Init here, so its built-in page sizes and budgets apply.
TEST_F(DGeomPoolTest, BuiltInIndexBudgetIsBelowOneIndexPage)
{
    // 768000 16-bit indices are 1536000 bytes, over the 1048576-byte budget: every new index page
    // fails until the configuration raises the budget.
    ASSERT_EQ(m_pool->BeginUpdate(), 1);
    int first = 0, page = 0;
    EXPECT_EQ(Indices(3, &first, &page), nullptr);
    // A page refused by the budget must leave no entry behind in the page list.
    EXPECT_TRUE(m_pool->GetIBPages().empty());
    EXPECT_NE(Vertices(kFormatA, 3, &first, &page), nullptr) << "the vertex defaults fit";

    // The new budget equals one index page exactly (768000 * 2 = 1536000 bytes), so a page that
    // just reaches the limit is allowed. Init runs inside the open update, and the next request
    // gets an address without another BeginUpdate.
    ASSERT_EQ(m_pool->Init(CDGeomPoolImpl::kDefaultVBPage, CDGeomPoolImpl::kDefaultIBPage,
                           CDGeomPoolImpl::kDefaultMaxVBData, 1536000),
              1);
    EXPECT_NE(Indices(3, &first, &page), nullptr);
    EXPECT_EQ(m_pool->GetIBBytes(), 1536000);
    EXPECT_EQ(m_pool->EndUpdate(), 1);
}

TEST_F(DGeomPoolTest, PagesAreServerBuffersOfTheirFlagsAndExactSize)
{
    // The arguments are the vertices per page, the indices per page and the two budgets in bytes.
    // Pages of 2400 and 400 bytes stay far below 1 MB, so only the page size can refuse a request
    // here.
    m_pool->Init(100, 200, 1 << 20, 1 << 20);
    ASSERT_EQ(m_pool->BeginUpdate(), 1);
    int first = 0, page = 0;
    EXPECT_NE(Vertices(kFormatA, 100, &first, &page), nullptr) << "exactly a page";
    EXPECT_EQ(first, 0);
    EXPECT_EQ(page, 0);
    // A range is never split over pages, so a request larger than one page fails however much
    // budget is left.
    EXPECT_EQ(Vertices(kFormatA, 101, &first, &page), nullptr) << "one vertex more than a page";
    EXPECT_NE(Indices(200, &first, &page), nullptr);
    EXPECT_EQ(Indices(201, &first, &page), nullptr);

    EXPECT_TRUE(Created("CreateVertexBuffer 100 0xA 0x6"));
    EXPECT_TRUE(Created("CreateIndexBuffer 200 0xE"));
    // The byte counts are those of whole pages, and the two refused requests added nothing: 100 *
    // 24 = 2400 and 200 * 2 = 400.
    EXPECT_EQ(m_pool->GetVBBytes(), 100 * 24);
    EXPECT_EQ(m_pool->GetIBBytes(), 200 * 2);
    EXPECT_EQ(m_device->GetVBServer()->GetCount() + m_device->GetIBServer()->GetCount(), 0)
        << "managed pages do not join the servers' loss lists";
    EXPECT_EQ(m_pool->EndUpdate(), 1);

    m_pool->FreeAll();
    EXPECT_TRUE(m_pool->GetVBPages().empty() && m_pool->GetIBPages().empty());
    EXPECT_EQ(m_pool->GetVBBytes() + m_pool->GetIBBytes(), 0);
}

TEST_F(DGeomPoolTest, EachFormatHasItsPagesAndTheVertexBudgetBoundsThem)
{
    // The vertex budget is 2400 + 1600 = 4000 bytes, exactly one page of each format.
    m_pool->Init(100, 200, 100 * 24 + 100 * 16, 1 << 20);
    ASSERT_EQ(m_pool->BeginUpdate(), 1);
    int first = 0, page = 0;
    ASSERT_NE(Vertices(kFormatA, 10, &first, &page), nullptr);
    EXPECT_EQ(page, 0);
    ASSERT_NE(Vertices(kFormatB, 10, &first, &page), nullptr);
    // All formats share one page list, so the first page of the second format has index 1 while
    // its own vertices start at 0.
    EXPECT_EQ(page, 1);
    EXPECT_EQ(first, 0);
    ASSERT_NE(Vertices(kFormatA, 10, &first, &page), nullptr);
    EXPECT_EQ(page, 0) << "back to the first page of that format";
    EXPECT_EQ(first, 10);
    // Page 0 has 80 vertices left after two ranges of 10, so 95 need a new page. That would bring
    // the total to 4000 + 2400 = 6400 bytes, over the 4000 allowed.
    EXPECT_EQ(Vertices(kFormatA, 95, &first, &page), nullptr) << "a second page would exceed the budget";
    EXPECT_EQ(m_pool->GetVBPages().size(), 2u);
    EXPECT_EQ(Vertices(FVF_XYZ | FVF_EXTRA0, 1, &first, &page), nullptr) << "a format no buffer holds";
    EXPECT_EQ(m_pool->EndUpdate(), 1);
}

TEST_F(DGeomPoolTest, OnlyThePagesMostRecentRangeGivesBackItsTail)
{
    m_pool->Init(100, 200, 1 << 20, 1 << 20);
    ASSERT_EQ(m_pool->BeginUpdate(), 1);
    int first_a = 0, first_b = 0, page = 0;
    uint8_t* a = Vertices(kFormatA, 10, &first_a, &page);
    uint8_t* b = Vertices(kFormatA, 10, &first_b, &page);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b - a, 10 * 24);
    // Range a holds vertices 0 to 9 and b holds 10 to 19. Cutting the tail of a would pull the
    // fill mark back over b, so the call is refused and used stays 20.
    EXPECT_EQ(m_pool->ReleaseUnusedVertices(a, 10, 4, page), 0) << "not the most recent range";
    EXPECT_EQ(m_pool->GetVBPages()[0].used, 20);
    // Range b keeps 4 of its 10 vertices, so used falls from 20 to 14 and 86 of the 100 are free.
    EXPECT_EQ(m_pool->ReleaseUnusedVertices(b, 10, 4, page), 1);
    EXPECT_EQ(m_pool->GetVBPages()[0].used, 14);
    EXPECT_EQ(m_pool->GetVBPages()[0].free, 86);
    int first = 0;
    // The next range starts right behind the four vertices kept, at vertex 14.
    EXPECT_EQ(Vertices(kFormatA, 1, &first, &page), b + 4 * 24);
    EXPECT_EQ(first, 14);

    uint8_t* i0 = Indices(30, &first_a, &page);
    uint8_t* i1 = Indices(30, &first_b, &page);
    ASSERT_TRUE(i0 && i1);
    EXPECT_EQ(m_pool->ReleaseUnusedIndices(i0, 30, 0, page), 0);
    // Index ranges follow the same rule: 60 used less the 24 given back leaves 36.
    EXPECT_EQ(m_pool->ReleaseUnusedIndices(i1, 30, 6, page), 1);
    EXPECT_EQ(m_pool->GetIBPages()[0].used, 36);
    EXPECT_EQ(m_pool->ReleaseUnusedIndices(i1, 30, 6, 5), 0) << "no such page";
    EXPECT_EQ(m_pool->EndUpdate(), 1);
}

TEST_F(DGeomPoolTest, ResetEmptiesEveryPageAndKeepsItsBuffer)
{
    m_pool->Init(100, 200, 1 << 20, 1 << 20);
    int first = 0, page = 0;
    ASSERT_EQ(m_pool->BeginUpdate(), 1);
    ASSERT_NE(Vertices(kFormatA, 50, &first, &page), nullptr);
    ASSERT_NE(Vertices(kFormatB, 50, &first, &page), nullptr);
    ASSERT_NE(Indices(120, &first, &page), nullptr);
    ASSERT_EQ(m_pool->EndUpdate(), 1);
    const t_vb_record* old_page = m_pool->GetVBPages()[1].handle;

    m_pool->Reset();
    // The creations of the first fill are dropped, so the check at the end sees only buffers made
    // after Reset.
    m_device->ClearJournal();
    ASSERT_EQ(m_pool->BeginUpdate(), 1);
    ASSERT_NE(Vertices(kFormatB, 50, &first, &page), nullptr);
    EXPECT_EQ(first, 0);
    // This format is asked for first this time and still gets page 1: a page keeps its format and
    // its place in the list over a Reset.
    EXPECT_EQ(page, 1);
    ASSERT_NE(Vertices(kFormatA, 100, &first, &page), nullptr) << "the whole page again";
    EXPECT_EQ(first, 0);
    ASSERT_NE(Indices(200, &first, &page), nullptr);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(m_pool->GetVBPages()[1].handle, old_page);
    EXPECT_FALSE(Created("CreateVertexBuffer 100 0xA 0x6") || Created("CreateIndexBuffer 200 0xE"));
    EXPECT_EQ(m_pool->EndUpdate(), 1);
}

TEST_F(DGeomPoolTest, PagesAreLockedExactlyWhileInUpdate)
{
    m_pool->Init(100, 200, 1 << 20, 1 << 20);
    int first = 0, page = 0;
    EXPECT_EQ(Vertices(kFormatA, 5, &first, &page), nullptr) << "outside an update there is no address";
    EXPECT_EQ(m_pool->GetVBPages().size(), 1u);
    EXPECT_EQ(m_pool->GetVBPages()[0].used, 0) << "and nothing is taken";

    ASSERT_EQ(m_pool->BeginUpdate(), 1);
    EXPECT_TRUE(m_pool->IsInUpdate());
    // The first address comes from the page made before the update, which BeginUpdate locked; the
    // second comes from a page made during it.
    uint8_t* old_page = Vertices(kFormatA, 5, &first, &page);
    uint8_t* new_page = Vertices(kFormatB, 5, &first, &page);
    ASSERT_TRUE(old_page && new_page) << "a page made in the update is locked at once";
    // The values written through the returned addresses are read back from the buffers' own memory
    // after EndUpdate.
    new_page[0] = 0x5A;
    uint16_t* indices = reinterpret_cast<uint16_t*>(Indices(3, &first, &page));
    ASSERT_NE(indices, nullptr);
    indices[2] = 77;
    ASSERT_EQ(m_pool->EndUpdate(), 1);
    EXPECT_FALSE(m_pool->IsInUpdate());
    for (const auto& vb : m_pool->GetVBPages())
        EXPECT_EQ(vb.base, nullptr);
    EXPECT_EQ(m_pool->GetIBPages()[0].base, nullptr);
    EXPECT_EQ(m_device->GetBufferMemory(m_pool->GetVBPages()[1].handle)[0], 0x5A);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(m_device->GetBufferMemory(m_pool->GetIBPages()[0].handle))[2], 77);

    // Only vertex buffer locks fail. BeginUpdate gives up at a vertex page and does not reach the
    // index page, whose base stays null, and EndUpdate still answers 1 after such a start.
    m_device->m_fail_locks = true;
    EXPECT_EQ(m_pool->BeginUpdate(), 0) << "a page that cannot be locked";
    EXPECT_EQ(m_pool->GetIBPages()[0].base, nullptr) << "the pages after it stay as they were";
    EXPECT_EQ(m_pool->EndUpdate(), 1);
}

} // namespace
