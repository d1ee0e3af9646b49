// The renderer's hardware visibility filter on real occlusion queries,
// headless: boxes are queued, drawn inside queries by the renderer's frame
// behind a wall that covers the left half of the screen, and collected as
// the scene renderer does at the start of the next frame (also when a result
// never arrives).
#include "rbackend/pixel_fixture.h"

#include "foundation/ntuple/ntuple.h"
#include "foundation/random/mt_random.h"
#include "game/camera/camera.h"
#include "mesh/subdiv/cache_table.h"
#include "platform/d3d9/d3d9.h"
#include "rbackend/occlusion/occl_query_vis_filter.h"
#include "rbackend/renderer/frame_overlays.h"
#include "render/render_fixture.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace rbackend_test {
namespace {

// Behind the wall (left) and beside it (right), both 3 units wide, 5 units behind its plane.
const Vec3 kHiddenMin(-5.5f, -1.5f, 3.5f), kHiddenMax(-2.5f, 1.5f, 6.5f);
// Mirrors the hidden box about x = 0, with the same size and depth, so the wall alone decides
// which of the two is seen.
const Vec3 kShownMin(2.5f, -1.5f, 3.5f), kShownMax(5.5f, 1.5f, 6.5f);

// Id and tag together identify a query: equal ids under different tags are separate results, which
// the sorting and lifetime tests rely on.
t_vis_key Key(uint32_t id, uint32_t tag = COcclQueryVisFilter::kTagSceneObject) { return t_vis_key{id, tag}; }

// Each test queues boxes on the filter, draws them with Frame, gathers the counts with Collect and
// then asks for answers by key. A lookup made before Collect still sees the previous batch or
// nothing.
class OcclQueryFilterTest : public RendererPixelTest {
protected:
    void SetUp() override
    {
        RendererPixelTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function only, so without this
        // check the code below would go on with a null renderer or device.
        ASSERT_FALSE(HasFatalFailure());
        // Borrowed from the renderer, which the base TearDown destroys; the fixture never deletes
        // it.
        m_filter = m_renderer->GetOcclQueryFilter();
        ASSERT_NE(m_filter, nullptr);
        ASSERT_EQ(m_filter->IsInitialized(), 1);
        // The wall: x from -20 to 0 at z = 0, beyond the screen's top, bottom and left.
        m_wall = std::make_unique<CBlockNode>(&m_scene, m_device.get(), m_renderer->GetEffect(REFFECT_SHADING),
                                              Vec3(-10.0f, 0.0f, 0.0f), Vec3(20.0f, 40.0f, 0.2f));
        m_nodes = {m_wall.get()};
        m_camera.SetLookAt(Vec3(0.0f, 0.0f, -10.0f), Vec3(0.0f, 0.0f, 0.0f), 0.0f, nullptr);
        ASSERT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);
        // The view holds pointers to the fixture's own members, so it is filled once and serves
        // every frame; Frame changes nothing in it but the time.
        m_view.scene = &m_scene;
        m_view.camera = &m_camera;
        m_view.visible_nodes = &m_nodes;
    }
    void TearDown() override
    {
        // The wall's destructor releases its buffers through the device, so it has to go before
        // the base TearDown destroys that device. Leaving it to the fixture's destructor would be
        // too late.
        m_wall.reset();
        RendererPixelTest::TearDown();
    }
    // One frame: the wall, then the queued boxes inside their queries.
    void Frame()
    {
        m_view.time += 0.04f;
        m_renderer->BeginFrame(&m_camera, m_device.get(), m_view.time, 0.0f);
        EXPECT_EQ(m_renderer->RenderFrame(m_view), 1);
        m_renderer->EndFrame(m_device.get());
    }
    // What the scene renderer does before its traversal → the gathered count.
    int Collect(int* issued = nullptr, int* occluded = nullptr)
    {
        // The -1 start values make an output that Collect left unwritten show up in the counts.
        // The helper also expects a return of 1, meaning that all results arrived, so the test of
        // a missing result calls the filter directly.
        int gathered = -1, issued_count = -1, occluded_count = -1;
        EXPECT_EQ(m_filter->Collect(&gathered, &issued_count, &occluded_count), 1);
        // The order differs between the two calls: Collect fills gathered before issued, while the
        // statistics take issued first. All are plain ints, so a swap would compile.
        m_renderer->SetOcclusionStats(issued_count, gathered, occluded_count);
        if (issued)
            *issued = issued_count;
        if (occluded)
            *occluded = occluded_count;
        return gathered;
    }
    // Reads what the last Frame left in the back buffer; nothing presents in between.
    std::vector<uint32_t> Pixels()
    {
        int width = 0;
        return render_test::ReadBackBuffer(m_device->GetD3DDevice(), &width);
    }
    // Both boxes queried in one frame and collected.
    void QueryBothBoxes()
    {
        // Key 1 is the hidden box and key 2 the shown one; callers depend on this numbering.
        m_filter->AddAABBQuery(kHiddenMin, kHiddenMax, Key(1));
        m_filter->AddAABBQuery(kShownMin, kShownMax, Key(2));
        Frame();
        EXPECT_EQ(Collect(), 2);
    }

    scene_support::CTestScene m_scene;
    std::unique_ptr<CBlockNode> m_wall;
    std::vector<CSceneObject*> m_nodes;
    CCamera m_camera;
    // Points at m_scene, m_camera and m_nodes above.
    CRenderView m_view;
    COcclQueryVisFilterImpl* m_filter = nullptr;
};

TEST_F(OcclQueryFilterTest, AKeyNeverQueriedIsVisibleAndHasNoResult)
{
    // No box with this id is ever queued, so each lookup has to fall back on "visible": a node
    // nobody has tested must not disappear.
    const t_vis_key key = Key(77);
    EXPECT_EQ(m_filter->NodeVisible(key), 1);
    EXPECT_EQ(m_filter->NodeVisibleOpt(key, 1.0f, 0), 1);
    EXPECT_EQ(m_filter->NodeVisibleOpt2(key, 1.0f), 1);
    EXPECT_EQ(m_filter->GetVisCache()->GetTable().GetUsedCount(), 0) << "no result: the cache stays alone";
    // The 5s are markers: a lookup that returns 0 must leave its output as it was, which the last
    // two checks confirm.
    int visible = 5;
    uint32_t pixels = 5;
    EXPECT_EQ(m_filter->QueryVisible(key, &visible), 0);
    EXPECT_EQ(m_filter->GetNumVisiblePixels(key, &pixels), 0);
    EXPECT_EQ(m_filter->HasResult(key), 0);
    EXPECT_EQ(visible, 5);
    EXPECT_EQ(pixels, 5u);
}

TEST_F(OcclQueryFilterTest, ABoxBehindTheWallIsOccludedAndOneBesideItVisible)
{
    // Each request form, the hidden box swept right by 10 units reaching out beside the wall.
    ObbRecord turned;  // the shown box turned 45 degrees about y
    const float c = 0.70710678f;
    // The rotation fills the first three columns of three rows of four, the centre goes into the
    // fourth column (elements 3, 7 and 11) and the half sizes into elements 12 to 14.
    const float axes[3][3] = {{c, 0, -c}, {0, 1, 0}, {c, 0, c}};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            turned.m[4 * i + k] = axes[i][k];
        turned.m[12 + i] = 1.5f;
    }
    turned.m[3] = 4.0f;
    turned.m[11] = 5.0f;
    // The same volume as the axis-aligned hidden box: centre x -4 with half size 1.5 spans -5.5 to
    // -2.5, and centre z 5 spans 3.5 to 6.5. Keys 1 and 3 must therefore agree.
    ObbRecord hidden;
    for (int i = 0; i < 3; ++i) {
        hidden.m[4 * i + i] = 1.0f;
        hidden.m[12 + i] = 1.5f;
    }
    hidden.m[3] = -4.0f;
    hidden.m[11] = 5.0f;
    m_filter->AddAABBQuery(kHiddenMin, kHiddenMax, Key(1));
    m_filter->AddAABBQuery(kShownMin, kShownMax, Key(2));
    m_filter->AddOBBQuery(hidden, Key(3));
    m_filter->AddOBBQuery(turned, Key(4));
    // Swept 10 units along +x, the box covers x from -5.5 to 7.5 and passes the wall's edge at x =
    // 0, so keys 5 and 6 become visible although they start hidden.
    m_filter->AddAABBQueryExt(kHiddenMin, kHiddenMax, Vec3(1, 0, 0), 10.0f, Key(5));
    m_filter->AddOBBQueryExt(hidden, Vec3(1, 0, 0), 10.0f, Key(6));
    m_filter->AddOBBQueryExt(hidden, Vec3(0, 0, 1), 10.0f, Key(7));  // swept further behind
    Frame();
    int issued = 0, occluded = 0;
    EXPECT_EQ(Collect(&issued, &occluded), 7);
    EXPECT_EQ(issued, 7);
    // The occluded ones are keys 1, 3 and 7.
    EXPECT_EQ(occluded, 3);
    const struct {
        uint32_t id;
        int visible;
    } cases[] = {{1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        uint32_t pixels = 0;
        ASSERT_EQ(m_filter->GetNumVisiblePixels(Key(c.id), &pixels), 1);
        EXPECT_EQ(m_filter->NodeVisible(Key(c.id)), c.visible) << pixels << " pixels";
        // Stricter than the visibility answer: a hidden box must have exactly zero pixels,
        // although the default threshold would still call 16 pixels occluded.
        EXPECT_EQ(pixels == 0, c.visible == 0) << pixels << " pixels";
        int visible = -1;
        EXPECT_EQ(m_filter->QueryVisible(Key(c.id), &visible), 1);
        EXPECT_EQ(visible, c.visible);
    }
}

TEST_F(OcclQueryFilterTest, ExactlyTheThresholdIsOccludedAndOnePixelMoreVisible)
{
    QueryBothBoxes();
    uint32_t pixels = 0;
    ASSERT_EQ(m_filter->GetNumVisiblePixels(Key(2), &pixels), 1);
    // Makes sure that the box counts as visible under the default threshold, and that pixels - 1
    // below can't wrap around.
    ASSERT_GT(pixels, 16u);
    // Visible means strictly more pixels than the threshold. With a count of N, a threshold of N
    // gives occluded and N - 1 gives visible.
    m_filter->vis_threshold = pixels;
    EXPECT_EQ(m_filter->NodeVisible(Key(2)), 0);
    EXPECT_EQ(m_filter->NodeVisibleOpt2(Key(2), 1.0f), 0);
    m_filter->vis_threshold = pixels - 1;
    EXPECT_EQ(m_filter->NodeVisible(Key(2)), 1);
    EXPECT_EQ(m_filter->NodeVisibleOpt(Key(2), 1.0f, pixels), 0) << "the given threshold, not vis_threshold";
}

TEST_F(OcclQueryFilterTest, QueryBoxesLeaveColourAndDepthAloneUnlessShown)
{
    // Pins the defaults that the rest of this test and the other tests build on.
    EXPECT_EQ(m_filter->vis_threshold, 16u);
    EXPECT_EQ(m_filter->show_queries, 0);
    // The reference picture: the wall alone, with no query queued.
    Frame();
    const std::vector<uint32_t> plain = Pixels();
    // The same box twice: the first laid no depth that hides the second.
    m_filter->AddAABBQuery(kShownMin, kShownMax, Key(1));
    m_filter->AddAABBQuery(kShownMin, kShownMax, Key(2));
    Frame();
    // The two frames are 0.04 apart in time, so equality needs a still scene as well as query
    // boxes that write no colour.
    EXPECT_EQ(Pixels(), plain);
    ASSERT_EQ(Collect(), 2);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(m_filter->GetNumVisiblePixels(Key(1), &first), 1);
    ASSERT_EQ(m_filter->GetNumVisiblePixels(Key(2), &second), 1);
    EXPECT_GT(first, 16u);
    EXPECT_EQ(second, first);

    // With the switch on, the same box must change the picture, which also proves that the
    // comparison above is able to fail.
    m_filter->show_queries = 1;
    m_filter->AddAABBQuery(kShownMin, kShownMax, Key(1));
    Frame();
    EXPECT_NE(Pixels(), plain);
}

TEST_F(OcclQueryFilterTest, The2049thBoxIsDroppedAndCountsVisible)
{
    // The bound is inclusive: ids 0 to 2048 make 2049 requests, one more than a batch holds. Id
    // 2048 comes last and is the one dropped.
    for (uint32_t id = 0; id <= 2048; ++id)
        m_filter->AddAABBQuery(kHiddenMin, kHiddenMax, Key(id));
    Frame();
    int issued = 0, occluded = 0;
    EXPECT_EQ(Collect(&issued, &occluded), 2048);
    EXPECT_EQ(issued, 2048);
    EXPECT_EQ(occluded, 2048);
    EXPECT_EQ(m_filter->NodeVisible(Key(2047)), 0);
    // The dropped box leaves no result behind, so its key reads as visible like one never queried.
    // Treating it as occluded would hide a node that was never tested.
    EXPECT_EQ(m_filter->HasResult(Key(2048)), 0);
    EXPECT_EQ(m_filter->NodeVisible(Key(2048)), 1);
    EXPECT_EQ(m_filter->NodeVisibleOpt2(Key(2048), 1.0f), 1);
}

TEST_F(OcclQueryFilterTest, CollectingTwiceWithoutANewBatchGathersTheSameSlots)
{
    QueryBothBoxes();
    // Copied on purpose: the next Collect works on the filter's own list, and a reference would
    // compare that list with itself.
    const std::vector<COcclQueryVisFilterImpl::t_query_slot> first = m_filter->GetResults();
    EXPECT_EQ(Collect(), 2);
    ASSERT_EQ(m_filter->GetResults().size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(m_filter->GetResults()[i].key.id, first[i].key.id);
        EXPECT_EQ(m_filter->GetResults()[i].pixels, first[i].pixels);
    }
    EXPECT_EQ(m_filter->GetNumGetResults(), 2);
}

TEST_F(OcclQueryFilterTest, ResultsAreSortedWithTheTagAsASignedWord)
{
    // As a signed word 0x80000000 is the lowest value, so it sorts before 2 and 4; compared
    // unsigned it would come last.
    const uint32_t tags[] = {4, 0x80000000u, 2};
    for (uint32_t tag : tags)
        m_filter->AddAABBQuery(kShownMin, kShownMax, Key(9, tag));
    // Queued last but expected third: the tag is compared first, and the id only decides between
    // equal tags, here 3 before 9 under tag 4.
    m_filter->AddAABBQuery(kShownMin, kShownMax, Key(3, 4));
    Frame();
    ASSERT_EQ(Collect(), 4);
    const auto& results = m_filter->GetResults();
    const uint32_t expected[4][2] = {{9, 0x80000000u}, {9, 2}, {3, 4}, {9, 4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[size_t(i)].key.id, expected[i][0]);
        EXPECT_EQ(results[size_t(i)].key.tag, expected[i][1]);
        // The lookup must use the same signed order as the sort, or it could miss keys that are
        // present.
        EXPECT_EQ(m_filter->HasResult(Key(expected[i][0], expected[i][1])), 1);
    }
}

TEST_F(OcclQueryFilterTest, AResultThatNeverArrivesLeavesWhatArrivedSortedForTheLookups)
{
    // Keys in falling order; the last query is begun again and never ended, so its result never
    // arrives (the device gives up after its wait limit).
    for (uint32_t id : {5u, 3u, 1u})
        m_filter->AddAABBQuery(kShownMin, kShownMax, Key(id));
    Frame();
    ASSERT_EQ(Collect(), 3);
    t_occlusion_query* last = nullptr;
    // Looked up by key, since the results are sorted by now: id 1 was queued last but no longer
    // stands last.
    for (const COcclQueryVisFilterImpl::t_query_slot& slot : m_filter->GetResults())
        if (slot.key.id == 1)
            last = slot.query;
    ASSERT_NE(last, nullptr);
    // Shortens the wait, as the Collect below is bound to run into the limit.
    m_device->SetQueryWaitLimit(20.0);
    ASSERT_EQ(m_device->BeginOcclusionQuery(last), 1);
    int gathered = -1, issued = -1, occluded = -1;
    // The return of 0 reports the missing result, while the counts still tell what happened: 3
    // issued, 2 gathered.
    EXPECT_EQ(m_filter->Collect(&gathered, &issued, &occluded), 0);
    EXPECT_EQ(gathered, 2);
    EXPECT_EQ(issued, 3);
    // Keys 5 and 3 arrived in falling order, so finding both shows that the list is sorted even
    // when gathering breaks off. Key 1 must not keep its result from the earlier batch.
    EXPECT_EQ(m_filter->HasResult(Key(5)), 1);
    EXPECT_EQ(m_filter->HasResult(Key(3)), 1);
    EXPECT_EQ(m_filter->HasResult(Key(1)), 0);
    EXPECT_EQ(m_filter->NodeVisible(Key(3)), 1);
    // Closes the query opened above, so none is left open when the fixture is torn down.
    ASSERT_EQ(m_device->EndOcclusionQuery(last), 1);
}

TEST_F(OcclQueryFilterTest, CachedAnswersExpireWithinTheLifetimeOfTheirTag)
{
    // A fixed seed makes the random expiry times, and with them the spread check below, the same
    // on every run.
    g_random.Seed(97);
    constexpr uint32_t kKeys = 40;
    for (uint32_t id = 0; id < kKeys; ++id) {
        // Each id is queued under both tags, which gives 80 separate results and lets the
        // lifetimes be compared for the same boxes.
        m_filter->AddAABBQuery(kShownMin, kShownMax, Key(id, COcclQueryVisFilter::kTagSceneNode));
        m_filter->AddAABBQuery(kShownMin, kShownMax, Key(id, 1));
    }
    Frame();
    ASSERT_EQ(Collect(), int(2 * kKeys));
    const float time = 10.0f;
    const struct {
        uint32_t tag;
        float lifetime;
    } cases[] = {{COcclQueryVisFilter::kTagSceneNode, 1.0f}, {1, 0.6666667f}};
    CacheTable4096& table = m_filter->GetVisCache()->GetTable();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        float latest = time;
        for (uint32_t id = 0; id < kKeys; ++id) {
            EXPECT_EQ(m_filter->NodeVisibleOpt2(Key(id, c.tag), time), 1);
            const CacheTable4096::t_entry* entry = table.Find(id, c.tag);
            ASSERT_NE(entry, nullptr);
            float expiry = 0.0f;
            // The cache stores plain 32-bit words; the first holds the bits of a float expiry
            // time, so it is copied rather than converted.
            std::memcpy(&expiry, &entry->payload[0], sizeof expiry);
            EXPECT_GE(expiry, time);
            EXPECT_LE(expiry, time + c.lifetime);
            EXPECT_EQ(entry->payload[1], 0u);
            EXPECT_EQ(entry->payload[2], 0u) << "visible: not occluded";
            latest = std::max(latest, expiry);
        }
        // An expiry fixed at the present time would pass the range checks above. Requiring one
        // beyond 10.6 for the lifetime of 1, or 10.4 for the shorter one, shows that the draws
        // really vary.
        EXPECT_GT(latest, time + 0.6f * c.lifetime) << "the draws spread over the lifetime";
    }
    // One lookup per key and tag, 2 * 40 = 80; the direct table.Find calls of this test are not
    // counted.
    EXPECT_EQ(m_filter->GetVisCache()->m_lookups, 2 * kKeys);
}

TEST_F(OcclQueryFilterTest, CachedRequestsAreSkippedOnlyWhileUnexpiredAndVisible)
{
    const float time = 5.0f;
    // An entry whose expiry equals the current time still counts as unexpired. An occluded entry
    // never suppresses its request, even when unexpired, so the node goes on being tested.
    const struct {
        const char* state;
        bool stored;
        float expiry;
        uint32_t occluded;
        bool skipped;
    } states[] = {
        {"no entry", false, 0.0f, 0, false},          {"visible, unexpired", true, 6.0f, 0, true},
        {"visible, expiring now", true, 5.0f, 0, true}, {"visible, expired", true, 4.0f, 0, false},
        {"occluded, unexpired", true, 6.0f, 1, false},
    };
    const Vec3 direction(0, 0, 1);
    // Left at its defaults, because this test draws no frame: only whether a request is queued
    // matters.
    ObbRecord box;
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        for (int form = 0; form < 4; ++form) {
            SCOPED_TRACE(form);
            const t_vis_key key = Key(uint32_t(form));
            // Clears the entry of the previous state, which would otherwise answer for the same
            // key.
            m_filter->ResetVisCache();
            if (s.stored) {
                // Word 0 carries the expiry time as float bits and word 2 the occluded flag, the
                // layout that the filter reads back.
                uint32_t payload[3] = {0, 0, s.occluded};
                std::memcpy(&payload[0], &s.expiry, sizeof s.expiry);
                m_filter->GetVisCache()->GetTable().Store(key.id, key.tag, payload);
            }
            // Without a frame the queue is not emptied and grows from case to case, so the change
            // in size is checked and not the size.
            const size_t before = m_filter->GetRequests().size();
            switch (form) {
            case 0: m_filter->AddAABBQueryOpt(kShownMin, kShownMax, key, time); break;
            case 1: m_filter->AddAABBQueryExtOpt(kShownMin, kShownMax, direction, 1.0f, key, time); break;
            case 2: m_filter->AddOBBQueryOpt(box, key, time); break;
            default: m_filter->AddOBBQueryExtOpt(box, direction, 1.0f, key, time); break;
            }
            EXPECT_EQ(m_filter->GetRequests().size() - before, s.skipped ? 0u : 1u);
        }
    }
}

TEST_F(OcclQueryFilterTest, The4097thCachedKeyEvictsTheLeastRecentlyUsed)
{
    // Three batches of answers: keys 0-2047, 2048-4095, then 4096.
    for (uint32_t first : {0u, 2048u, 4096u}) {
        // A batch holds at most 2048 boxes, so 4097 keys need three: 2048 + 2048 + 1.
        const uint32_t last = first == 4096u ? 4097u : first + 2048u;
        for (uint32_t id = first; id < last; ++id)
            m_filter->AddAABBQuery(kShownMin, kShownMax, Key(id));
        Frame();
        ASSERT_EQ(Collect(), int(last - first));
        // Looking the keys up, not collecting them, is what puts their answers into the cache.
        // Rising ids make key 0 the least recently used when key 4096 arrives.
        for (uint32_t id = first; id < last; ++id)
            m_filter->NodeVisibleOpt2(Key(id), 1.0f);
    }
    const CacheTable4096& table = m_filter->GetVisCache()->GetTable();
    EXPECT_EQ(table.GetUsedCount(), 4096);
    CacheTable4096& cache = m_filter->GetVisCache()->GetTable();
    // Only key 0 had to give way; its neighbour, key 1, and the newcomer are both present.
    EXPECT_EQ(cache.Find(0, COcclQueryVisFilter::kTagSceneObject), nullptr);
    EXPECT_NE(cache.Find(1, COcclQueryVisFilter::kTagSceneObject), nullptr);
    EXPECT_NE(cache.Find(4096, COcclQueryVisFilter::kTagSceneObject), nullptr);
}

TEST_F(OcclQueryFilterTest, AfterALostDeviceIsResetTheFilterAnswersAgain)
{
    QueryBothBoxes();
    ASSERT_EQ(m_filter->NodeVisible(Key(1)), 0);

    // The device answers lost; the frame loop then resets it, and the loss is heard first.
    m_device->GetD3DDevice()->SimulateDeviceLoss(1);
    int lost = 0;
    // Present itself succeeds; the loss is reported through its output.
    EXPECT_EQ(m_device->Present(&lost), 1);
    ASSERT_EQ(lost, 1);
    while (!m_device->CanResetDevice()) {
    }
    ASSERT_EQ(m_device->BeginDeviceReset(), 1);
    // The filter has given up its queries by the time BeginDeviceReset returns, before the device
    // is reset.
    EXPECT_EQ(m_filter->IsInitialized(), 0);
    EXPECT_EQ(m_filter->GetNumQueries(), 0);
    EXPECT_EQ(m_filter->NodeVisible(Key(1)), 1) << "uninitialized: every node visible";
    EXPECT_EQ(m_filter->IssueBoxQuery(ObbRecord(), Key(1), nullptr), 0);
    EXPECT_EQ(m_filter->BeginQueries(), 0);
    // Still reports success though nothing is queued, so callers need no special case while the
    // device is away.
    EXPECT_EQ(m_filter->AddAABBQuery(kHiddenMin, kHiddenMax, Key(1)), 1);
    EXPECT_TRUE(m_filter->GetRequests().empty()) << "no queue grows while nothing can issue it";
    int gathered = -1, issued = -1, occluded = -1;
    // Must overwrite the -1 markers with zeros rather than return early and leave them.
    m_filter->AsyncGetResults(&gathered, &issued, &occluded);
    EXPECT_EQ(gathered, 0);
    EXPECT_EQ(issued, 0);

    ASSERT_EQ(m_device->ResetDevice(), 1);
    ASSERT_EQ(m_device->EndDeviceReset(), 1);
    EXPECT_EQ(m_filter->IsInitialized(), 1);
    EXPECT_EQ(m_filter->GetNumQueries(), COcclQueryVisFilterImpl::kQueryCount);
    ASSERT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);  // the reset's default states
    // New results under the old keys: key 1 has to be occluded again, after reading as visible
    // while the filter was uninitialized.
    QueryBothBoxes();
    EXPECT_EQ(m_filter->NodeVisible(Key(1)), 0);
    EXPECT_EQ(m_filter->NodeVisible(Key(2)), 1);
}

TEST_F(OcclQueryFilterTest, TheStatisticsLineShowsTheCollectedFigures)
{
    m_renderer->Settings().show_occl_cull_stats = 1;
    QueryBothBoxes();
    // This frame is drawn with the figures already set by Collect. It queues no boxes and is not
    // collected, so the numbers stay those of the batch before.
    Frame();
    const CHLSL_Renderer::t_occl_stats& stats = m_renderer->GetOcclStats();
    EXPECT_EQ(stats.issued, 2);
    EXPECT_EQ(stats.ready, 2);
    EXPECT_EQ(stats.occluded, 1);
    // The arguments pass tested before occluded, but the text shows occluded / tested, hence
    // "1/2".
    EXPECT_EQ(FormatVisQueryLine(stats.issued, stats.ready, stats.tested, stats.occluded, 0, 0),
              "queries issued 2, queries ready 2, culling 1/2, lights culling 0/0");
}

TEST_F(OcclQueryFilterTest, TheRendererHandsOutTheFilterAsHwOcclAndWhileEnabled)
{
    EXPECT_EQ(m_renderer->GetVisFilter(), m_filter);
    m_renderer->Settings().use_occl_query_filter = 0;
    // Switching the filter off hides it from those who ask for the active filter, but the path
    // lookup below still reaches the object, so its settings stay accessible.
    EXPECT_EQ(m_renderer->GetVisFilter(), nullptr);
    CNTuple::t_item item[1] = {};
    CNTuple path(item, 1);
    path.SetString(0, "hw_occl");
    int32_t consumed = 0;
    EXPECT_EQ(m_renderer->GetSubObject(path, &consumed), m_filter);
    EXPECT_EQ(consumed, 1);
    int32_t offset = 0;
    // Both settings must be registered under these exact names to be found by name at run time.
    EXPECT_NE(m_filter->GetRTTI()->FindMember("vis_threshold", false, false, &offset), nullptr);
    EXPECT_NE(m_filter->GetRTTI()->FindMember("show_queries", false, false, &offset), nullptr);
}

} // namespace
} // namespace rbackend_test
