// Light-environment samples and the irradiance cache over the real
// subdivision: a fresh sample's light, copying, the record with any version,
// the tree's shape and its queries against brute force, and the cache's
// choices (reuse within 7.5 units, the linked sample, walls, eviction).
#include "light_fixture.h"

#include "mesh/lighting/spherical_harmonics.h"
#include "scene/lighting/light_env_cache.h"
#include "scene/lighting/point_kdtree.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using testing::HasSubstr;

// Tests light-environment samples, the cache that picks one for an object, and the point tree that
// finds the nearest. A sample made by the fixture joins the environment's list at once, but
// queries go through the tree, so the tests place their samples, call RebuildSampleTree and only
// then ask. The cache traces against mapped walls and remembers its choice per object. The
// PointKDTree tests use the tree alone, with numbers standing in for items.
constexpr double kHalfPi = 1.5707963267948966;

// The channel's value in the direction +Y (up 1) or -Y (up 0).
double ValueUpDown(const CSphericalHarmonics& sh, int channel, int up)
{
    // With the polar angle fixed at a quarter turn, an azimuth of plus or minus a quarter turn
    // points along +Y or -Y.
    const double phi = up ? kHalfPi : -kHalfPi;
    double value = 0.0;
    // Three bands make nine coefficients, stored one after another: band 1 fills places 1 to 3 and
    // band 2 fills 4 to 8, so l = 2, m = -1 is 2 x 3 - 1 = 5.
    for (int l = 0; l < 3; ++l)
        for (int m = -l; m <= l; ++m)
            value += sh.GetChannel(channel)[l * (l + 1) + m] * CSHSampler::Basis(l, m, kHalfPi, phi);
    return value;
}

class LightEnvTest : public LightSceneTest {
protected:
    CLightEnvCache& Cache() { return *m_env->GetIrradianceCache(); }
};

TEST_F(LightEnvTest, AFreshSampleIsRedFromAboveGreenFromBelowWithoutAlpha)
{
    CLightEnvSample* sample = Sample("s", Vec3());
    const CSphericalHarmonics& sh = *sample->GetSH();
    EXPECT_GT(ValueUpDown(sh, 0, 1), 0.5);
    // Nine coefficients only approximate light that comes from one side, so the dark side is held
    // near zero, not at it.
    EXPECT_NEAR(ValueUpDown(sh, 0, 0), 0.0, 0.2);
    EXPECT_GT(ValueUpDown(sh, 1, 0), 0.5);
    EXPECT_NEAR(ValueUpDown(sh, 1, 1), 0.0, 0.2);
    for (int i = 0; i < CSphericalHarmonics::kCoefficients; ++i) {
        EXPECT_EQ(sh.GetChannel(2)[i], 0.0f);
        EXPECT_EQ(sh.GetChannel(3)[i], 0.0f);
    }
    EXPECT_EQ(m_env->GetSampleCount(), 1);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(LightEnvTest, CopyingTakesTheLightButKeepsTheAmbientColours)
{
    CLightEnvSample* source = Sample("a", Vec3());
    source->add_ambient_top = 0xFF102030u;
    source->I_SH->SetFromConstantLight(0xFF808080u, 15);
    CLightEnvSample* copy = Sample("b", Vec3());
    // The two samples set different ambient colours, so both a copied top and an overwritten
    // bottom would show.
    copy->add_ambient_bottom = 0xFF000001u;
    ASSERT_EQ(copy->CopyFrom(source), 1);
    for (int c = 0; c < CSphericalHarmonics::kChannels; ++c)
        for (int i = 0; i < CSphericalHarmonics::kCoefficients; ++i)
            EXPECT_EQ(copy->GetSH()->GetChannel(c)[i], source->GetSH()->GetChannel(c)[i]);
    EXPECT_EQ(copy->add_ambient_top, 0u);
    EXPECT_EQ(copy->add_ambient_bottom, 0xFF000001u);
}

TEST_F(LightEnvTest, TheRecordRoundTripsAndReadsAnyVersion)
{
    ASSERT_EQ(DefineExtensions(""), 1);
    for (int binary : {0, 1}) {
        CLightEnvSample* written = Sample("w" + std::to_string(binary), Vec3(1, 2, 3));
        written->add_ambient_top = 0xFF112233u;
        written->add_ambient_bottom = 0xFF445566u;
        written->m_sun_occlusion = 0.25f;
        written->I_SH->SetFromConstantLight(0xFF406080u, 7);
        std::string bytes = WriteRecord(written, binary);
        if (!binary) {
            ASSERT_EQ(bytes.rfind("{\n5\n", 0), 0u) << bytes;
            // The text starts with a brace and a newline, so the version digit is at offset 2. A
            // nonsense version in its place must still read; the binary record is left as written.
            bytes.replace(2, 1, "-12345");
        }
        // The reading sample stands at the origin, so the height of 3 checked below can only come
        // from the record.
        CLightEnvSample* read = Sample("r" + std::to_string(binary), Vec3());
        ASSERT_EQ(ReadRecord(read, bytes, binary), 1) << TakeErrors();
        EXPECT_EQ(read->add_ambient_top, 0xFF112233u);
        EXPECT_EQ(read->add_ambient_bottom, 0xFF445566u);
        EXPECT_EQ(read->GetSunOcclusion(), 0.25f);
        EXPECT_EQ(read->GetSH()->GetChannel(2)[0], written->GetSH()->GetChannel(2)[0]);
        EXPECT_EQ(read->GetWorldTM().GetTranslation().z, 3.0f);
    }
    EXPECT_STREQ(Sample("f", Vec3())->GetFactoryName(), "light_env_sample");
}

TEST_F(LightEnvTest, SamplesLeaveTheListAndDeletedOnesAreNeverAnswered)
{
    CLightEnvSample* near = Sample("near", Vec3(1, 0, 0));
    CLightEnvSample* far = Sample("far", Vec3(20, 0, 0));
    ASSERT_EQ(m_env->GetSamples().front(), far);  // newest first
    ASSERT_EQ(m_env->RebuildSampleTree(), 1);
    // The tree is not rebuilt after this, so it was built with a sample that no longer exists; the
    // environment and the cache must both leave it out.
    Destroy(near);
    EXPECT_EQ(m_env->GetSampleCount(), 1);
    std::vector<CLightEnvSample*> found;
    EXPECT_EQ(m_env->FindNearestSamples(Vec3(), 150.0f, &found, 5), 1);
    EXPECT_THAT(found, testing::ElementsAre(far));
    EXPECT_EQ(Cache().CalcIrradCacheID(Object("o", Vec3()), Vec3()), far);
}

TEST_F(LightEnvTest, WithoutSamplesTheTreeIsEmptyAndNothingIsFound)
{
    CHelperObject* object = Object("o", Vec3());
    EXPECT_EQ(Cache().CalcIrradCacheID(object, Vec3()), nullptr);  // no tree yet
    ASSERT_EQ(m_env->RebuildSampleTree(), 1);
    // Building from no samples counts as success and gives a tree without nodes, which the cache
    // must cope with just as it does with no tree.
    EXPECT_EQ(m_env->GetSampleTree()->GetNodeCount(), 0);
    EXPECT_EQ(Cache().CalcIrradCacheID(object, Vec3()), nullptr);
    EXPECT_EQ(Cache().GetUsedCount(), 0);
}

TEST_F(LightEnvTest, AnObjectKeepsItsSampleWithinSevenAndAHalfUnits)
{
    CLightEnvSample* a = Sample("a", Vec3(0, 0, 0));
    CLightEnvSample* b = Sample("b", Vec3(14, 0, 0));
    ASSERT_EQ(m_env->RebuildSampleTree(), 1);
    CHelperObject* object = Object("o", Vec3(1, 0, 0));
    ASSERT_EQ(Cache().CalcIrradCacheID(object, Vec3(1, 0, 0)), a);
    const int32_t traces = m_scene->GetTraceCount(1);
    // The move is measured from where the sample was chosen, x = 1. At x = 8 that is 7 units, so a
    // stays, though b is 6 away and a is 8.
    EXPECT_EQ(Cache().CalcIrradCacheID(object, Vec3(8, 0, 0)), a);  // 7 units: b is nearer, a kept
    // Keeping the sample costs no trace; choosing again costs one here, because the nearest sample
    // is in plain view.
    EXPECT_EQ(m_scene->GetTraceCount(1), traces);
    EXPECT_EQ(Cache().CalcIrradCacheID(object, Vec3(9, 0, 0)), b);  // 8 units: chosen again
    EXPECT_EQ(m_scene->GetTraceCount(1), traces + 1);
    // The third lookup chose a new sample and still counts as a hit: a hit means that the object
    // had an entry, not that its sample was kept.
    EXPECT_EQ(Cache().GetHits(), 2u);
    EXPECT_EQ(Cache().GetLookups(), 3u);
}

TEST_F(LightEnvTest, ALinkedSampleWinsOverANearerOne)
{
    Sample("near", Vec3(0, 0, 0));
    // The linked sample is 100 units away and the other one sits right at the object, so distance
    // alone would choose differently.
    CLightEnvSample* linked = Sample("linked", Vec3(100, 0, 0));
    ASSERT_EQ(m_env->RebuildSampleTree(), 1);
    CHelperObject* object = Object("o", Vec3());
    ASSERT_EQ(object->AddRefTarget(linked, "", ""), 1);
    EXPECT_EQ(Cache().CalcIrradCacheID(object, Vec3()), linked);
}

// A wall between the object and the nearest sample: a wall that blocks sends the object to the next
// nearest sample; one of the excluded kinds does not.
TEST_F(LightEnvTest, ASampleBehindAWallIsSkippedForTheNextNearest)
{
    struct t_case {
        uint32_t wall_flags;
        bool blocks;
    } const cases[] = {{0, true}, {0x2000, false}, {0x10, false}, {0x80, true}};
    // The wall spans x from -3 to -2, between the object at 0 and the nearer sample at -5. The
    // other sample is 10 units up the Z axis, clear of the wall.
    for (const t_case& c : cases) {
        CLightEnvSample* behind = Sample("behind", Vec3(-5, 0, 0));
        CLightEnvSample* open = Sample("open", Vec3(0, 0, 10));
        ASSERT_EQ(m_env->RebuildSampleTree(), 1);
        auto* wall = Wall("wall", Vec3(-3, -5, -5), Vec3(-2, 5, 5), c.wall_flags);
        CHelperObject* object = Object("o", Vec3());
        EXPECT_EQ(Cache().CalcIrradCacheID(object, Vec3()), c.blocks ? open : behind) << c.wall_flags;
        // Everything made in a round is destroyed in it; a leftover wall or sample would change
        // the answer of the next case.
        for (CSceneObject* made : {static_cast<CSceneObject*>(object), static_cast<CSceneObject*>(wall),
                                   static_cast<CSceneObject*>(open), static_cast<CSceneObject*>(behind)})
            Destroy(made);
    }
}

TEST_F(LightEnvTest, EverySampleOccludedAnswersNoneAndStoresNothing)
{
    Sample("a", Vec3(-5, 0, 0));
    ASSERT_EQ(m_env->RebuildSampleTree(), 1);
    Wall("wall", Vec3(-3, -5, -5), Vec3(-2, 5, 5));
    EXPECT_EQ(Cache().CalcIrradCacheID(Object("o", Vec3()), Vec3()), nullptr);
    // A failed choice takes no entry, so nothing stale can be answered for this object later.
    EXPECT_EQ(Cache().GetUsedCount(), 0);
}

TEST_F(LightEnvTest, The1025thObjectEvictsTheFirst)
{
    Sample("a", Vec3());
    ASSERT_EQ(m_env->RebuildSampleTree(), 1);
    std::vector<CHelperObject*> objects;
    // One object more than the cache has entries. They share a position and a sample, so entries
    // are evidently kept per object and not per place.
    for (int i = 0; i < CLightEnvCache::kEntries + 1; ++i) {
        objects.push_back(Object("o" + std::to_string(i), Vec3()));
        ASSERT_NE(Cache().CalcIrradCacheID(objects.back(), Vec3()), nullptr);
    }
    EXPECT_EQ(Cache().GetUsedCount(), CLightEnvCache::kEntries);
    const uint32_t hits = Cache().GetHits();
    // The second object is asked for before the first: the first has lost its entry, and storing
    // it again pushes out another, which could be the second's.
    Cache().CalcIrradCacheID(objects[1], Vec3());
    EXPECT_EQ(Cache().GetHits(), hits + 1);
    Cache().CalcIrradCacheID(objects[0], Vec3());
    EXPECT_EQ(Cache().GetHits(), hits + 1);
}

// ---- the tree ----

std::vector<CPointKDTree::t_item> Items(const std::vector<Vec3>& positions)
{
    std::vector<CPointKDTree::t_item> items;
    // Identities are the index plus one cast to a pointer, so that the first is not null. They are
    // only compared, never followed.
    for (size_t i = 0; i < positions.size(); ++i)
        items.push_back({reinterpret_cast<const void*>(i + 1), positions[i]});
    return items;
}

TEST(PointKDTree, FiveItemsAreOneLeafSixSplitWhenAnAxisSeparatesThem)
{
    CPointKDTree tree(6, 16);
    std::vector<Vec3> positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(3, 0, 0), Vec3(4, 0, 0)};
    ASSERT_EQ(tree.Build(Items(positions)), 1);
    EXPECT_EQ(tree.GetNodeCount(), 1);
    positions.push_back(Vec3(5, 0, 0));
    ASSERT_EQ(tree.Build(Items(positions)), 1);
    // A root and two leaves; the depth of 2 counts the root as a level.
    EXPECT_EQ(tree.GetNodeCount(), 3);
    EXPECT_EQ(tree.GetLeafCount(), 2);
    EXPECT_EQ(tree.GetDepth(), 2);
    EXPECT_EQ(tree.GetNodes()[0].axis, 0);
    // The plane lies halfway between x = 2 and x = 3, leaving three items on either side.
    EXPECT_EQ(tree.GetNodes()[0].split, 2.5f);
    // Six items on one point: no axis separates them.
    ASSERT_EQ(tree.Build(Items(std::vector<Vec3>(6, Vec3(1, 1, 1)))), 1);
    EXPECT_EQ(tree.GetNodeCount(), 1);
    // A position that is not a number makes the build fail, and the tree from the build before is
    // gone as well.
    EXPECT_EQ(tree.Build(Items({Vec3(NAN, 0, 0)})), 0);
    EXPECT_EQ(tree.GetNodeCount(), 0);
}

bool CountVisit(const void*, void* count)
{
    // Counts the items offered and accepts each one; the context pointer is the caller's counter.
    ++*static_cast<int*>(count);
    return true;
}

TEST(PointKDTree, APositionNearASplitPlaneVisitsBothChildren)
{
    CPointKDTree tree(6, 16);
    std::vector<Vec3> positions;
    for (int i = 0; i < 6; ++i)
        positions.push_back(Vec3(float(i), 0, 0));
    ASSERT_EQ(tree.Build(Items(positions)), 1);  // split at x = 2.5
    std::vector<CPointKDTree::t_found> found;
    // The plane is at 2.5. Positions 0.04 from it on either side visit both leaves, six items; at
    // 0.06 only the nearer leaf's three are visited. The radius of 0.001 reaches neither the plane
    // nor an item, so the margin is the tree's own and items are offered before their distance is
    // tested.
    for (const auto& [x, visits] : {std::pair{2.54f, 6}, std::pair{2.46f, 6}, std::pair{2.56f, 3}}) {
        int count = 0;
        tree.QueryNearest(Vec3(x, 0, 0), 0.001f, 1, &found, CountVisit, &count);
        EXPECT_EQ(count, visits) << x;
    }
}

TEST(PointKDTree, QueriesAgreeWithBruteForce)
{
    // The fixed seed repeats the same points and queries on each run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-50.0f, 50.0f);
    std::vector<Vec3> positions;
    for (int i = 0; i < 300; ++i)
        positions.push_back(Vec3(place(random), place(random), place(random)));
    CPointKDTree tree(6, 16);
    ASSERT_EQ(tree.Build(Items(positions)), 1);
    // Guards the test itself: in a tree with hardly any splits the queries would be little more
    // than brute force.
    EXPECT_GT(tree.GetDepth(), 3);
    for (int q = 0; q < 50; ++q) {
        const Vec3 at(place(random), place(random), place(random));
        const float radius = 30.0f;
        std::vector<std::pair<float, const void*>> expected;
        for (size_t i = 0; i < positions.size(); ++i) {
            const float s = Vec3LengthSq(Vec3Sub(positions[i], at));
            // The bound is inclusive and compared in squares, which avoids the root; the tree's
            // count must match it exactly.
            if (s <= radius * radius)
                expected.push_back({s, reinterpret_cast<const void*>(i + 1)});
        }
        std::sort(expected.begin(), expected.end());
        std::vector<CPointKDTree::t_found> nearest;
        tree.QueryNearest(at, radius, 5, &nearest);
        // Fewer than five points may lie within the radius, and then the query returns just those.
        ASSERT_EQ(nearest.size(), std::min<size_t>(5, expected.size()));
        for (size_t i = 0; i < nearest.size(); ++i)
            EXPECT_EQ(nearest[i].identity, expected[i].second);
        std::vector<CPointKDTree::t_found> within;
        // A limit of -1 means no limit, so the count covers each point in range; a limit of 3
        // below caps it.
        EXPECT_EQ(tree.QueryRadius(at, radius, &within, -1), int(expected.size()));
        within.clear();
        EXPECT_EQ(tree.QueryRadius(at, radius, &within, 3), int(std::min<size_t>(3, expected.size())));
    }
}

}  // namespace
}  // namespace scene_test
