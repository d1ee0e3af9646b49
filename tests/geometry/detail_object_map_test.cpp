// The vegetation map over the generated crate model: the jitter table, the
// item transforms, placing and removing items near a point (nearest
// position, neighbour cells, height codes, the cell limit), the scene's list
// of maps, the basis node, and the record in both forms with its refusals.
#include "model_scene_fixture.h"

#include "foundation/io/ostream.h"
#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/platform_services.h"
#include "foundation/random/msvc_rand.h"
#include "geometry/vegetation/detail_object_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace geometry_test {
namespace {

using testing::HasSubstr;

constexpr float kCellSize = 8.0f;
// Slot 0 is deliberately left without a model: the tests use it as the slot that cannot be placed
// and as the first free one.
constexpr int kSlot = 3;

// Tests get their maps from NewMap or MapWithCrate, place and remove items through them, then look
// at the cells directly. For records, RecordWithCells splices hand-made cells into the text of an
// empty map, so states that placing would not produce can be fed to the reader. Maps belong to the
// fixture and register with its scene, so they have to go before the scene does.
class DetailObjectMapTest : public ModelRecordsTest {
protected:
    void SetUp() override
    {
        ModelRecordsTest::SetUp();
        SetPlatformServices(&m_services);
    }
    void TearDown() override
    {
        // Destroying a map takes it off the scene's list and logs its statistics, so this must
        // happen while the scene and console of the base fixture still stand. Left to the member
        // destructors, it would come after the base TearDown.
        m_maps.clear();
        // The services object is a member of this fixture, so the global pointer must be dropped
        // before the fixture dies or it would dangle into the next test.
        SetPlatformServices(nullptr);
        ModelRecordsTest::TearDown();
    }
    CDetailObjectMap* NewMap(float cell_size = kCellSize)
    {
        // The vector holds owning pointers, so its growth moves the pointers and not the maps;
        // addresses returned earlier stay valid until their entry is erased or TearDown runs.
        m_maps.emplace_back(NewSceneObject<CDetailObjectMap>(m_scene.get()));
        m_maps.back()->Init("", "vegetation", cell_size);
        return m_maps.back().get();
    }
    // A map whose slot holds the crate for heights 0 to 10.
    CDetailObjectMap* MapWithCrate()
    {
        CDetailObjectMap* map = NewMap();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a pointer. A test therefore runs on after a failed
        // load, with the logged lines in its message.
        EXPECT_EQ(map->SetModelSlot(kSlot, "DEMO\\crate", 1.0f, 2.0f, 0.0f, 10.0f), 1) << TakeLines();
        return map;
    }
    // The record of an empty map with the cells (text form) in place of its cell count of 0.
    std::string RecordWithCells(const std::vector<CDetailObjectMap::t_cell>& cells,
                                std::optional<int32_t> count = std::nullopt)
    {
        // The source is a fresh map, so the record carries 32 empty model slots and the default
        // cell size of 8. It also stays in m_maps until the test ends.
        std::string text = Written(NewMap());
        // Searching from the end matters: the empty slots are written as zeros too, and only the
        // last zero, right before the brace, is the cell count. The erase below removes that count
        // together with the brace, which is put back at the end.
        const size_t tail = text.rfind("0\n}");
        if (tail == std::string::npos) {
            ADD_FAILURE() << "no cell count of 0 at the end of " << text;
            return text;
        }
        text.erase(tail);
        // The count can be given apart from the cells, so that a record may claim -1 or too many
        // cells while no blocks follow it.
        text += std::to_string(count.value_or(int32_t(cells.size()))) + "\n";
        // The cells' byte blocks one after the other, through one stream.
        text += lmap_test::WriteBytes(
            [&cells](COStream* out) {
                for (const CDetailObjectMap::t_cell& cell : cells) {
                    uint8_t bytes[CDetailObjectMap::kCellRecordBytes];
                    cell.Pack(bytes);
                    if (!out->WriteBytes(bytes, sizeof(bytes)))
                        return 0;
                }
                return 1;
            },
            0);
        return text + "}\n";
    }
    // The smallest cell that holds something: bit 0 of both masks marks group 0, position 0 as
    // taken. Column and row are not checked, so places outside the table can be made for the
    // refusal tests.
    static CDetailObjectMap::t_cell CellAt(int column, int row)
    {
        CDetailObjectMap::t_cell cell;
        cell.column = column;
        cell.row = row;
        cell.group_mask = 1;
        cell.groups[0].item_mask = 1;
        return cell;
    }
    // Where the item nearest to the point stands among every position of the cell.
    static float NearestDistance(const CDetailObjectMap& map, const CDetailObjectMap::t_cell& cell, const Vec3& point)
    {
        // Starts above any distance in the table, which spans 1000 units a side at the default
        // cell size. Free positions count as well as taken ones, and height is left out, as the
        // distance is measured in x and z.
        float best = 1e30f;
        for (int g = 0; g < CDetailObjectMap::kGroups; ++g) {
            for (int p = 0; p < CDetailObjectMap::kPositions; ++p) {
                const Vec3 at = map.GetItemPosition(cell, g, p);
                best = std::min(best, std::hypot(at.x - point.x, at.z - point.z));
            }
        }
        return best;
    }

    CHeadlessPlatformServices m_services;
    std::vector<std::unique_ptr<CDetailObjectMap>> m_maps;
};

TEST_F(DetailObjectMapTest, TheJitterTableAndItemTransformsFollowTheOldRandSequence)
{
    // The first outputs of the C run-time rand seeded with 1, as stored maps were made with.
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    MsvcRand rand(1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rand.Next(), expected[i]);
        // The table is the sequence scaled to 0..1: entry 0 is 41 / 32767, about 0.00125.
        EXPECT_FLOAT_EQ(CDetailObjectMap::GetJitter(i), float(expected[i]) / 32767.0f);
    }
    // Position 6 (row 1, column 2 of its group): a turn, the scales a, b, a, the offset to its place.
    CDetailObjectMap* map = NewMap();
    // Each position takes three jitter entries starting at three times its number, so position 6
    // uses 18 for the turn, 19 for the scale in x and z, and 20 for the scale in y.
    const Matrix44& m = map->GetItemTransform(6);
    const float a = 1.0f + CDetailObjectMap::GetJitter(19) / 2.0f, b = 1.0f + CDetailObjectMap::GetJitter(20) / 2.0f;
    // Elements 0 and 8 are the x axis after the turn about y; the turn keeps its length, so what
    // is left is the scale a.
    EXPECT_NEAR(std::hypot(m.m[0], m.m[8]), a, 1e-5f);
    EXPECT_NEAR(m.m[5], b, 1e-6f);
    // The jitter gives a turn of 0 to 2 pi while atan2 answers in -pi to pi; the remainder folds
    // the expected angle into the same range. The common scale a cancels out in atan2.
    EXPECT_NEAR(std::atan2(m.m[2], m.m[0]), std::remainder(6.2831853f * CDetailObjectMap::GetJitter(18), 6.2831853f), 1e-5f);
    // Positions sit in the middle of their squares: 2 x 0.5 + 0.25 = 1.25 in x for column 2, and
    // 0.5 + 0.25 = 0.75 in z for row 1.
    EXPECT_FLOAT_EQ(m.m[3], 2 * kCellSize / 16 + kCellSize / 32);
    EXPECT_FLOAT_EQ(m.m[11], 1 * kCellSize / 16 + kCellSize / 32);
    Vec3 min, max;
    // The bounds are filled in although the call returns 0, so the return value must not be read
    // as "no bounds". The height is half the table's side, 62.5 x 8 = 500.
    EXPECT_EQ(map->GetLocalBounds(&min, &max), 0);
    EXPECT_FLOAT_EQ(max.y, 62.5f * kCellSize);
}

// A stored cell's jitter starts are whatever its record held: near the integer limit the table
// index wraps at 1024 as it does for small ones, without overflowing.
TEST_F(DetailObjectMapTest, JitterStartsNearTheIntegerLimitWrapLikeTheTable)
{
    CDetailObjectMap* map = NewMap();
    CDetailObjectMap::t_cell low = CellAt(0, 0), high = CellAt(0, 0);
    low.jitter_x = 1023, low.jitter_z = 1;
    // INT32_MAX leaves 1023 modulo 1024 and INT32_MIN + 1 leaves 1. Adding a group or position
    // offset to INT32_MAX before wrapping would overflow, which is why the last group and position
    // are tried too.
    high.jitter_x = INT32_MAX, high.jitter_z = INT32_MIN + 1;  // the same starts modulo 1024
    for (int g : {0, 15})
        for (int p : {0, 15}) {
            const Vec3 a = map->GetItemPosition(low, g, p), b = map->GetItemPosition(high, g, p);
            EXPECT_EQ(a.x, b.x) << g << " " << p;
            EXPECT_EQ(a.z, b.z) << g << " " << p;
        }
}

TEST_F(DetailObjectMapTest, AnItemGoesToTheNearestPositionAndEmptyNeighboursGo)
{
    CDetailObjectMap* map = MapWithCrate();
    // Near the corner of cell (62, 62): the search makes the eight neighbours, only one cell keeps
    // the item.
    Vec3 point(0.49f * kCellSize, 5.0f, 0.49f * kCellSize);
    ASSERT_EQ(map->AddDetailObject(kSlot, &point, 1, 2.0f), 1) << TakeLines();
    EXPECT_EQ(point.y, 0.0f) << "the caller's point is flattened";
    ASSERT_EQ(map->GetCellCount(), 1);

    const CDetailObjectMap::t_cell* cell = nullptr;
    // The point is at 3.92 and the cell ends at 4, so with jitter the nearest position may belong
    // to a neighbour. The whole 3 by 3 block is searched instead of assuming cell (62, 62).
    for (int c = 61; c <= 63 && !cell; ++c)
        for (int r = 61; r <= 63 && !cell; ++r)
            cell = map->GetCell(c, r);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->group_mask, 0u);
    // The count of trailing zeros is undefined for 0, hence the assertion on the mask first. With
    // a single item placed, the lowest set bit is the only one.
    const int group = __builtin_ctz(cell->group_mask);
    const int position = __builtin_ctz(cell->groups[group].item_mask);
    // An item packs its slot in bits 0 to 4, the caller's flag in bit 5 and its height in the ten
    // bits above. Here that is 3 + 32 + 512 x 64 = 32803.
    const uint16_t code = cell->groups[group].items[position];
    EXPECT_EQ(code & 0x1F, kSlot);
    EXPECT_EQ(code & 0x20, 0x20) << "the caller's flag";
    EXPECT_EQ(code >> 6, 512) << "height 5 of 0..10";
    EXPECT_FLOAT_EQ(cell->max.y, 5.0f);
    EXPECT_FLOAT_EQ(cell->min.y, 0.0f);
    // No position of the cell is nearer (within the fast distance's error).
    const Vec3 at = map->GetItemPosition(*cell, group, position);
    EXPECT_LE(std::hypot(at.x - point.x, at.z - point.z), NearestDistance(*map, *cell, point) * 1.002f);
}

TEST_F(DetailObjectMapTest, WhatCannotBePlacedIsRefused)
{
    CDetailObjectMap* map = MapWithCrate();
    struct t_case {
        const char* what;
        int slot;
        Vec3 point;
        float radius;
    } cases[] = {
        {"a slot without a model", 0, Vec3(0, 5, 0), 4.0f},
        {"a height above the range", kSlot, Vec3(0, 10.5f, 0), 4.0f},
        {"a height below the range", kSlot, Vec3(0, -0.5f, 0), 4.0f},
        {"a point outside the table", kSlot, Vec3(63 * kCellSize, 5, 0), 4.0f},
        {"radius 0, even on a position", kSlot, Vec3(0, 5, 0), 0.0f},
        {"a negative radius", kSlot, Vec3(0, 5, 0), -1.0f},
    };
    // The cases are not const because the call takes the point by pointer and may flatten its
    // height. The point at x = 63 x 8 = 504 would be column 125, one past the last column, 124.
    for (t_case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(map->AddDetailObject(test.slot, &test.point, 0, test.radius), 0);
    }
    // Nine is exactly the 3 by 3 block around cell (62, 62), so the refusals left no cells
    // anywhere else. A failed search does not clear up after itself the way a successful placement
    // does.
    EXPECT_EQ(map->GetCellCount(), 9) << "the cells the last searches made stay, empty";
    for (int c = 61; c <= 63; ++c)
        for (int r = 61; r <= 63; ++r)
            EXPECT_EQ(map->GetCell(c, r)->group_mask, 0u);
}

TEST_F(DetailObjectMapTest, HeightCodesStayInTenBits)
{
    // The top of the range must give 1023, since 1024 would need an eleventh bit and spill out of
    // the 16-bit item. A range of no height (3..3) gives 0 instead of dividing by zero.
    const struct {
        float y, lowest, highest;
        uint16_t code;
    } cases[] = {{0, 0, 10, 0}, {5, 0, 10, 512}, {10, 0, 10, 1023}, {-2, -4, 4, 256}, {3, 3, 3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CDetailObjectMap::HeightCode(c.y, c.lowest, c.highest), c.code) << c.y << " in " << c.lowest << ".." << c.highest;
}

TEST_F(DetailObjectMapTest, RemovingTakesTheNearestItemAndAnEmptiedCellGoes)
{
    CDetailObjectMap* map = MapWithCrate();
    // Both points lie in cell (62, 62), 2 units apart, so with a search radius of 1 each removal
    // can be aimed at its own item.
    Vec3 first(0, 2, 0), second(0.25f * kCellSize, 3, 0);
    ASSERT_EQ(map->AddDetailObject(kSlot, &first, 0, 1.0f), 1);
    ASSERT_EQ(map->AddDetailObject(kSlot, &second, 0, 1.0f), 1);
    ASSERT_EQ(map->GetCellCount(), 1);
    // x = 320 falls in column 102, where there is no cell; removal reports 0 and leaves the count
    // alone.
    Vec3 far(40 * kCellSize, 0, 0);
    EXPECT_EQ(map->RemoveDetailObject(&far, 1.0f), 0);
    EXPECT_EQ(map->RemoveDetailObject(&first, 1.0f), 1);
    EXPECT_EQ(map->GetCellCount(), 1);
    EXPECT_EQ(map->RemoveDetailObject(&first, 0.5f), 0) << "the one left is too far";
    EXPECT_EQ(map->RemoveDetailObject(&second, 1.0f), 1);
    EXPECT_EQ(map->GetCellCount(), 0);

    // Removing a model from the cells clears its items but keeps masks and cells.
    ASSERT_EQ(map->AddDetailObject(kSlot, &first, 0, 1.0f), 1);
    // After this a set group bit no longer proves that the group holds an item, so code walking
    // the cells has to check the item masks as well.
    EXPECT_EQ(map->RemoveModelFromCells(kSlot), 1);
    const CDetailObjectMap::t_cell* cell = map->GetCell(62, 62);
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(cell->group_mask, 0u);
    for (const auto& group : cell->groups)
        EXPECT_EQ(group.item_mask, 0);
}

TEST_F(DetailObjectMapTest, SlotsTakeOnlyModelsThatGiveAnAtom)
{
    CDetailObjectMap* map = MapWithCrate();
    EXPECT_STREQ(map->GetSlot(kSlot).name.GetText(), "DEMO\\crate");
    EXPECT_NE(map->GetSlot(kSlot).atom.shader, nullptr);
    // The search for a free slot starts at the bottom and does not continue after the last one
    // filled.
    EXPECT_EQ(map->FindFreeModelSlot(), 0);
    EXPECT_EQ(map->LoadModelIntoSlot(kSlot, "DEMO\\missing"), 0);
    EXPECT_STREQ(map->GetSlot(kSlot).name.GetText(), "DEMO\\crate") << "a failed load leaves the slot";
    EXPECT_EQ(map->ClearModelSlot(kSlot), 1);
    EXPECT_EQ(map->GetSlot(kSlot).param_a, 100.0f);
    EXPECT_EQ(map->GetSlot(kSlot).height_max, 10.0f) << "the heights stay";
    EXPECT_EQ(map->Draw(nullptr, nullptr, nullptr, 0, 0.0f), 0) << "no detail-object shader in the test data";
}

TEST_F(DetailObjectMapTest, MapsJoinTheScenesListNewestFirstAndTheBasisMustBeGeometry)
{
    CDetailObjectMap* older = NewMap();
    CDetailObjectMap* newer = NewMap();
    ASSERT_EQ(m_scene->GetVegetationMaps().size(), 2u);
    EXPECT_EQ(m_scene->GetVegetationMaps()[0], newer);
    // Erasing the entry destroys the newer map, which must take itself off the scene's list;
    // otherwise the scene would keep a dangling pointer.
    m_maps.erase(m_maps.begin() + 1);
    ASSERT_EQ(m_scene->GetVegetationMaps().size(), 1u);
    EXPECT_EQ(m_scene->GetVegetationMaps()[0], older);
    EXPECT_THAT(TakeLines(), HasSubstr("****** CDetailObjectMap performance stats ******"));

    CAnimModel* ground = m_scene->Store(NewModel());
    ground->SetName("ground");
    older->SetBasisName("ground");
    EXPECT_EQ(older->GetBasisNode(), ground);
    older->SetBasisName("nobody");
    EXPECT_EQ(older->GetBasisNode(), nullptr);
    EXPECT_THAT(TakeLines(), HasSubstr("Detail-map basis must be geometry node"));
    m_scene->m_objects.clear();
}

TEST_F(DetailObjectMapTest, TheRecordRoundTripsInBothForms)
{
    CDetailObjectMap* map = MapWithCrate();
    map->SetBasisName("ground");
    // The points fall in columns 62, 65 and 42, far enough apart that no two items share a cell.
    for (float x : {0.0f, 3.0f * kCellSize, -20.0f * kCellSize}) {
        Vec3 point(x, 4.0f, x / 2);
        ASSERT_EQ(map->AddDetailObject(kSlot, &point, 0, 1.0f), 1);
    }
    ASSERT_EQ(map->GetCellCount(), 3);
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary ? "binarized" : "text");
        const std::string written = Written(map);
        // The copy starts with a cell size of 1, so finding 8 in it afterwards shows that the size
        // came from the record.
        CDetailObjectMap* copy = NewMap(1.0f);
        ASSERT_EQ(Read(copy, written, binary), 1) << TakeLines();
        EXPECT_THAT(TakeLines(), HasSubstr("kB used by 3 cells of vegetation map \"vegetation\""));
        EXPECT_EQ(copy->GetCellSize(), kCellSize);
        EXPECT_STREQ(copy->GetBasisName(), "ground");
        EXPECT_STREQ(copy->GetSlot(kSlot).name.GetText(), "DEMO\\crate");
        EXPECT_EQ(copy->GetSlot(kSlot).param_b, 2.0f);
        EXPECT_EQ(Written(copy), written);
    }
    // An empty map writes a cell count of 0 and no blocks.
    const std::string empty = Written(NewMap());
    std::string tail = "32\n";
    // The loop runs one past the slot count on purpose: 32 zeros for the empty slots and one more
    // for the cell count.
    for (int i = 0; i <= CDetailObjectMap::kModelSlots; ++i)
        tail += "0\n";
    EXPECT_THAT(empty, testing::EndsWith(tail + "}\n"));
}

TEST_F(DetailObjectMapTest, BrokenRecordsAreRefusedAndOldOnesWarn)
{
    // Columns run from 0 to 124, so 125 is the first one outside.
    CDetailObjectMap::t_cell outside = CellAt(125, 3);
    CDetailObjectMap::t_cell negative = CellAt(4, -1);
    const std::string good = RecordWithCells({CellAt(4, 5)});
    std::string many_slots = good;
    // Replacing at npos would throw, so the pattern is asserted before it is used; the same is
    // done for the version 1 edits below.
    ASSERT_NE(many_slots.find("\n32\n"), std::string::npos);
    many_slots.replace(many_slots.find("\n32\n"), 4, "\n33\n");
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a cell outside the table", RecordWithCells({outside})},
        {"a negative row", RecordWithCells({negative})},
        {"two cells at one place", RecordWithCells({CellAt(4, 5), CellAt(4, 5)})},
        {"a negative cell count", RecordWithCells({}, -1)},
        {"more cells than the limit", RecordWithCells({}, CDetailObjectMap::kMaxCells + 1)},
        {"more slots than 32", many_slots},
        {"a block cut short", good.substr(0, good.size() - 40) + "}\n"},
        {"no closing brace", good.substr(0, good.size() - 2)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(Read(NewMap(), test.text, 0), 0);
        EXPECT_THAT(TakeLines(), HasSubstr("CDetailObjectMap"));
    }
    CDetailObjectMap* map = NewMap();
    ASSERT_EQ(Read(map, good, 0), 1) << TakeLines();
    EXPECT_NE(map->GetCell(4, 5), nullptr);
    // This covers the refusals above as well: they are logged to the console and show no message
    // to the user, unlike the old version below.
    EXPECT_TRUE(m_services.m_shown.empty());

    // Version 1 (no cell size) warns and reads on.
    std::string version1 = good;
    ASSERT_NE(version1.find("{\n3\n"), std::string::npos);
    ASSERT_NE(version1.find("\n8.0000000000\n"), std::string::npos);
    version1.replace(version1.find("{\n3\n"), 4, "{\n1\n");
    // The pattern is 14 characters with both line ends; one line end is put back so that the line
    // before it stays closed.
    version1.replace(version1.find("\n8.0000000000\n"), 14, "\n");
    CDetailObjectMap* old = NewMap(5.0f);
    EXPECT_EQ(Read(old, version1, 0), 1) << TakeLines();
    EXPECT_EQ(old->GetCellSize(), 5.0f) << "an old record keeps the map's cell size";
    ASSERT_EQ(m_services.m_shown.size(), 1u);
    EXPECT_EQ(m_services.m_shown[0], "Unsupported vegetation map version ! Errors can occur.");
}

TEST_F(DetailObjectMapTest, TheCellAfterThe5001stIsRefused)
{
    // Rows 0-39 full: 5000 cells. A point in row 41 needs two new cells of column 0: the first is
    // the 5001st, the second is refused.
    std::vector<CDetailObjectMap::t_cell> cells;
    for (int row = 0; row < 40; ++row)
        for (int column = 0; column < CDetailObjectMap::kCellsPerSide; ++column)
            cells.push_back(CellAt(column, row));
    CDetailObjectMap* map = MapWithCrate();
    const std::string record = RecordWithCells(cells);
    ASSERT_EQ(Read(map, record, 0), 1) << TakeLines();
    ASSERT_EQ(map->GetCellCount(), 5000);
    // The record was written by a map without models, so the crate is put into its slot again
    // before placing.
    ASSERT_EQ(map->SetModelSlot(kSlot, "DEMO\\crate", 1, 2, 0, 10), 1);
    Vec3 point((0.5f - 62.5f) * kCellSize, 1.0f, (41.5f - 62.5f) * kCellSize);
    EXPECT_EQ(map->AddDetailObject(kSlot, &point, 0, 1.0f), 0);
    EXPECT_THAT(TakeLines(), HasSubstr("CDetailObjectMap::AddDetailObject(): Out of detail model space"));
    // The refusal does not undo the search: the 5001st cell stays, and the map is now at its
    // limit.
    EXPECT_EQ(map->GetCellCount(), CDetailObjectMap::kMaxCells);
}

}  // namespace
}  // namespace geometry_test
