// The context's debug drawing on the recording render device: each flag group's lines in its
// colours, the entry filter, dead pair partners, the two body-box switches and the drawing of
// the static entries through a line callback.
#include "quorv_grid_fixture.h"

#include "physics/core/ph_manager.h"
#include "quorv/body/quorv_rbody.h"
#include "render/debugdraw.h"
#include "support/render/line_callback_recorder.h"
#include "support/render/recording_rend_device.h"

#include <functional>
#include <map>

namespace quorv_test {
namespace {

using Device = CRecordingRendDevice;
using ColourCounts = std::map<uint32_t, int>;

// Lines per colour (0xRRGGBB) on a device.
ColourCounts CountLines(const Device& device)
{
    ColourCounts counts;
    for (const Device::t_line& line : device.m_lines)
        ++counts[line.colour & 0xffffffu];
    return counts;
}

// The lines one primitive call draws.
int LinesOf(const std::function<void(CRendDevice*)>& draw)
{
    Device device;
    draw(&device);
    GuiDrawFlushLines(&device);
    return int(device.m_lines.size());
}

class QuorvCtxDrawTest : public QuorvGridTest {
protected:
    ColourCounts Draw(uint32_t flags, int32_t entry = -1)
    {
        Device device;
        Ctx().DebugDraw(&device, flags, nullptr, entry);
        return CountLines(device);
    }
    const int kBoxLines = LinesOf([](CRendDevice* d) { GuiDrawBox(d, 1, Vec3(0, 0, 0), Vec3(1, 1, 1)); });
    const int kSphereLines = LinesOf([](CRendDevice* d) { GuiDrawSphere(d, Vec3(0, 0, 0), 1.0f, 1); });
    const int kCrossLines = LinesOf([](CRendDevice* d) { GuiDrawCross(d, 1, Vec3(0, 0, 0), 1.0f); });
};

TEST_F(QuorvCtxDrawTest, GridEntriesTheirCellsAndTheEntryFilter)
{
    StaticBox(Vec3(1, 1, 1), Vec3(0, 5, 0));
    StaticBox(Vec3(30, 1, 1), Vec3(0, 5, 50));  // 60 wide: over three or four cells of 20
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    ASSERT_EQ(Ctx().BuildDynamicSubdiv(), 1);
    ASSERT_EQ(Ctx().m_staticRecords.GetSize(), 2);
    // The first entry met by the last query, the second not.
    const int32_t first = Ctx().m_staticRecords.FirstEntry();
    const int32_t second = Ctx().m_staticRecords.NextEntry(first);
    Ctx().m_visitStamp = 7;
    Ctx().m_staticRecords.Value(first).stamp = 7;
    Ctx().m_staticRecords.Value(second).stamp = 6;

    ColourCounts all = Draw(0x2);
    EXPECT_EQ(all[0xffa000], kBoxLines);
    EXPECT_EQ(all[0xffff00], kBoxLines);
    ColourCounts one = Draw(0x2, 1);
    EXPECT_EQ(one[0xffa000], 0) << "the filter counts positions in the list";
    EXPECT_EQ(one[0xffff00], kBoxLines);

    int cells_of_second = 0;
    for (int cell = 0; cell < Ctx().m_staticGrid->GetCellCount(); ++cell)
        for (int32_t value : CellValues(*Ctx().m_staticGrid, cell))
            cells_of_second += value == second;
    ASSERT_GE(cells_of_second, 3);
    EXPECT_EQ(Draw(0x4, 1)[0xffa000], cells_of_second * kBoxLines);

    // A fast swept body's moving entry: its box and two motion spheres.
    auto* mover = static_cast<CQuorvRBody*>(Ctx().CreatePhysObj(PHT_RIGID, 4 | 8));
    mover->SetPrimitiveBox(Vec3(1, 1, 1));
    mover->SetWorldTM(Placement(0, 0, Vec3(0, 20, 0)));
    mover->SetMass(1.0f);
    const Vec3 fast(600, 0, 0);
    mover->SetVelocity(&fast, nullptr);
    mover->SyncPhysObject();
    ASSERT_EQ(mover->InsertIntoGrid(0.0f), 1);
    Ctx().m_recordPool.Entry(mover->gridLink).value.stamp = 0;
    ColourCounts moving = Draw(0x20);
    EXPECT_EQ(moving[0xffff00], kBoxLines);
    EXPECT_EQ(moving[0xffa000], 2 * kSphereLines);
    EXPECT_TRUE(Draw(0x20, 1).empty()) << "one moving entry: position 1 draws nothing";
}

// Pair links to live partners in orange with the body's box in red; a body whose partners are
// all gone gets neither. Cached and physics-core contacts with their normals and depths.
TEST_F(QuorvCtxDrawTest, PairLinksAndContacts)
{
    CQuorvRBody* a = StaticBox(Vec3(1, 1, 1), Vec3(0, 5, 0));
    CQuorvRBody* b = StaticBox(Vec3(1, 1, 1), Vec3(0, 7, 0));
    CQuorvRBody* lonely = StaticBox(Vec3(1, 1, 1), Vec3(20, 5, 0));
    CQuorvRBody* gone = StaticBox(Vec3(1, 1, 1), Vec3(20, 7, 0));
    CollisionContact contact;
    contact.position = Vec3(0, 6, 0);
    contact.normal = Vec3(0, 1, 0);
    contact.depth = 0.5f;
    ASSERT_EQ(Ctx().AddBodyContact(b, a, contact), 1);
    ASSERT_EQ(Ctx().AddBodyContact(lonely, gone, contact), 1);
    // The partner goes without the cache hearing of it: its handle no longer resolves.
    gone->pairHead = -1;
    Ctx().DestroyPhysObj(gone);

    ColourCounts links = Draw(0x1000);
    EXPECT_EQ(links[0xff8000], 2) << "a to b and b to a; none from the lonely body";
    EXPECT_EQ(links[0xff0000], 2 * kBoxLines);

    ColourCounts cached = Draw(0x2000);
    EXPECT_EQ(cached[0xffff00], 2 * kCrossLines) << "both cached points";
    EXPECT_EQ(cached[0x00ff00], 2);
    EXPECT_EQ(cached[0xff2000], 2);
    EXPECT_TRUE(Draw(0x4000).empty()) << "no contact joints yet";

    // Contact joints of a step: a box sinking into a static one.
    auto* box = static_cast<CQuorvRBody*>(Ctx().CreatePhysObj(PHT_RIGID, 4));
    box->SetPrimitiveBox(Vec3(1, 1, 1));
    box->SetMass(1.0f);
    box->SetWorldTM(Placement(0, 0, Vec3(0, 11, 0)));
    const Vec3 down(0, -3, 0);
    box->SetVelocity(&down, nullptr);
    contact.position = Vec3(0, 10, 0);
    ASSERT_EQ(Ctx().AddBodyContact(box, b, contact), 1);
    // The friction mode is copied after the contacts are made: the second step's have it.
    for (int step = 0; step < 2; ++step) {
        Ctx().ClearMovingList();
        Ctx().ListMovingBody(box);
        ASSERT_EQ(Ctx().StepPhysics(1.0f / 60, 0, 1), 1);
    }
    ASSERT_EQ(Ctx().GetPhysManager()->m_num_contacts, 1);
    ColourCounts core = Draw(0x4000);
    EXPECT_EQ(core[0xffff00], kSphereLines);
    EXPECT_EQ(core[0x00ff00], 1);
    EXPECT_EQ(core[0xff2000], 1);
    EXPECT_EQ(core[0x0000ff], 2) << "the two friction directions of mode 2";
}

// Boxes of dynamic bodies: inactive ones only with 0x8000 (orange when just woken), active ones
// only with 0x10000; the mass markers of the bodies driven by physics; the shapes by group.
TEST_F(QuorvCtxDrawTest, DynamicBodyBoxesFollowTheirTwoSwitches)
{
    auto dynamic = [this](const Vec3& at) {
        auto* body = static_cast<CQuorvRBody*>(Ctx().CreatePhysObj(PHT_RIGID, 4));
        body->SetPrimitiveBox(Vec3(1, 1, 1));
        body->SetWorldTM(Placement(0, 0, at));
        return body;
    };
    CQuorvRBody* active = dynamic(Vec3(0, 5, 0));
    CQuorvRBody* resting = dynamic(Vec3(5, 5, 0));
    CQuorvRBody* woken = dynamic(Vec3(10, 5, 0));
    StaticBox(Vec3(1, 1, 1), Vec3(20, 5, 0));
    ASSERT_EQ(active->IsMoving(), 1);
    resting->ClearMoving();
    woken->ClearMoving();
    woken->WakeUp();
    woken->ClearMoving();
    struct Case {
        uint32_t flags;
        int magenta, yellow, orange;
    };
    const Case cases[] = {
        {0x8000, 0, 1, 1},
        {0x10000, 1, 0, 0},
        {0x8000 | 0x10000, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ColourCounts counts = Draw(c.flags);
        EXPECT_EQ(counts[0xff00ff], c.magenta * kBoxLines);
        EXPECT_EQ(counts[0xffff00], c.yellow * kBoxLines);
        EXPECT_EQ(counts[0xff8000], c.orange * kBoxLines);
    }
    // Mass markers: those of the three bodies driven by physics, the static one has none.
    const int marker = LinesOf([active](CRendDevice* d) { active->DrawMassDebug(d); });
    ASSERT_GT(marker, 0);
    Device markers;
    Ctx().DebugDraw(&markers, 0x20000, nullptr, -1);
    EXPECT_EQ(int(markers.m_lines.size()), 3 * marker);
    Device device;
    Ctx().DebugDraw(&device, 0x10, nullptr, -1);
    EXPECT_FALSE(device.m_draws.empty()) << "the dynamic bodies' shapes";
    Device none;
    Ctx().DebugDraw(&none, 0x100, nullptr, -1);
    EXPECT_TRUE(none.m_draws.empty()) << "no group-3 body";
}

// Each static entry once, by its body, when its query mask meets the mask; the stamp moves on.
TEST_F(QuorvCtxDrawTest, SubdivEntriesDrawTheirNodesThroughTheCallback)
{
    CQuorvRBody* walkable = StaticBox(Vec3(1, 1, 1), Vec3(0, 5, 0));
    CQuorvRBody* other = StaticBox(Vec3(1, 1, 1), Vec3(10, 5, 0));
    walkable->SetCategoryMask(0x200);
    other->SetCategoryMask(0x800);
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    const int32_t stamp = Ctx().m_visitStamp;
    render_support::t_heard_lines heard;
    EXPECT_EQ(Ctx().DrawSubdivEntries(0x1, 0x200, render_support::t_heard_lines::Hear, &heard), 1);
    EXPECT_EQ(Ctx().m_visitStamp, stamp + 1);
    ASSERT_FALSE(heard.lines.empty());
    for (const auto& line : heard.lines)
        EXPECT_LT(line.first.x, 5.0f) << "only the walkable body's box";
    render_support::t_heard_lines nothing;
    EXPECT_EQ(Ctx().DrawSubdivEntries(0x2, 0xffff, render_support::t_heard_lines::Hear, &nothing), 1);
    EXPECT_TRUE(nothing.lines.empty());
}

} // namespace
} // namespace quorv_test
