// The model cache over the generated demo models: one load per name, copies
// after, the entry freed by the last release, the default visibility
// distance and the leak report.
#include "anim/anim_object_fixture.h"
#include "geometry/model/model_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace geometry_test {
namespace {

using testing::HasSubstr;

class ModelCacheTest : public anim_test::AnimObjectTest {
protected:
    void SetUp() override
    {
        AnimObjectTest::SetUp();
        m_cache = std::make_unique<CModelCache>(Core());
    }
    void TearDown() override
    {
        m_cache.reset();
        AnimObjectTest::TearDown();
    }

    std::unique_ptr<CModelCache> m_cache;
};

TEST_F(ModelCacheTest, SecondGetClonesTheMasterAndTheLastReleaseFreesTheEntry)
{
    std::unique_ptr<CAnimObject> first(m_cache->Get("DEMO\\crate", Core()));
    ASSERT_TRUE(first) << TakeLines();
    // The text model was converted beside itself on the first load; a second load would read the
    // binary file, a copy reads nothing: take the file away to see which happens.
    std::filesystem::remove(m_dir / "DATA/MODELS/DEMO/crate.mdl_bin");
    std::filesystem::remove(m_dir / "DATA/MODELS/DEMO/crate.mdl");
    std::unique_ptr<CAnimObject> second(m_cache->Get("DEMO\\crate", Core()));
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->GetParts().size(), first->GetParts().size());
    ASSERT_TRUE(m_cache->FindEntry("DEMO\\crate"));
    EXPECT_EQ(m_cache->FindEntry("DEMO\\crate")->ref_count, 2);
    EXPECT_TRUE(m_cache->Exists("DEMO\\crate"));

    EXPECT_EQ(m_cache->Release("DEMO\\crate"), 1);
    EXPECT_EQ(m_cache->GetEntryCount(), 1);
    EXPECT_EQ(m_cache->Release("DEMO\\crate"), 1);
    EXPECT_EQ(m_cache->GetEntryCount(), 0);
    EXPECT_EQ(m_cache->Release("DEMO\\crate"), 0);
    EXPECT_FALSE(m_cache->Exists("DEMO\\crate"));
}

TEST_F(ModelCacheTest, AModelThatDoesNotLoadIsNotCached)
{
    EXPECT_FALSE(m_cache->Get("DEMO\\missing", Core()));
    EXPECT_EQ(m_cache->GetEntryCount(), 0);
    EXPECT_EQ(m_cache->Release("DEMO\\missing"), 0);
    // Exists looks for the file as named.
    EXPECT_TRUE(m_cache->Exists("DEMO\\pillar.mdl"));
    EXPECT_FALSE(m_cache->Exists("DEMO\\missing.mdl"));
    TakeLines();
}

TEST_F(ModelCacheTest, DefaultVisibilityDistanceFollowsTheRadius)
{
    const struct {
        float radius, distance;
    } cases[] = {{0.5f, 200.0f}, {10.0f, 200.0f}, {10.5f, 250.0f}, {20.0f, 250.0f}, {30.0f, 300.0f},
                 {40.0f, 350.0f}, {50.0f, 400.0f}, {50.5f, 1000000000.0f}, {60.0f, 1000000000.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(CModelCache::DefaultVisibilityDist(c.radius), c.distance) << c.radius;

    // The crate (a box of 10, its radius above 10.5) gets the distance of its radius; one whose
    // configuration names a distance keeps it.
    std::unique_ptr<CAnimObject> crate(m_cache->Get("DEMO\\crate", Core()));
    ASSERT_TRUE(crate);
    EXPECT_EQ(crate->GetMaxVisibilityDist(), 250.0f);
    WriteModel("DATA\\MODELS\\DEMO\\pillar.cfg", "{ max_visibility_dist 800 \"\" }\n");
    std::unique_ptr<CAnimObject> pillar(m_cache->Get("DEMO\\pillar", Core()));
    ASSERT_TRUE(pillar);
    EXPECT_EQ(pillar->GetMaxVisibilityDist(), 800.0f);
    // The master keeps the distance: copies carry it.
    std::unique_ptr<CAnimObject> copy(m_cache->Get("DEMO\\pillar", Core()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetMaxVisibilityDist(), 800.0f);
    m_cache->Release("DEMO\\crate");
    m_cache->Release("DEMO\\pillar");
    m_cache->Release("DEMO\\pillar");
}

TEST_F(ModelCacheTest, EntriesLeftAtDestructionAreReported)
{
    std::unique_ptr<CAnimObject> crate(m_cache->Get("DEMO\\crate", Core()));
    std::unique_ptr<CAnimObject> pillar(m_cache->Get("DEMO\\pillar", Core()));
    std::unique_ptr<CAnimObject> again(m_cache->Get("DEMO\\pillar", Core()));
    ASSERT_TRUE(crate && pillar && again);
    TakeLines();
    m_cache.reset();
    const std::string errors = TakeErrors();
    EXPECT_THAT(errors, HasSubstr("ModelCache: 2 models still allocated:"));
    EXPECT_THAT(errors, HasSubstr("\"DEMO\\crate\" ref_cnt 1"));
    EXPECT_THAT(errors, HasSubstr("\"DEMO\\pillar\" ref_cnt 2"));
    EXPECT_LT(errors.find("crate"), errors.find("pillar"));
}

TEST_F(ModelCacheTest, TheCoreFindsTheCacheByItsInterface)
{
    CModelCacheIface* iface = QueryCoreIface<CModelCacheIface>(m_cache.get());
    ASSERT_EQ(iface, static_cast<CModelCacheIface*>(m_cache.get()));
    const std::unique_ptr<CBaseObject> made(FindCoreConstructor("model_cache")(Core(), nullptr));
    EXPECT_EQ(made->GetRTTI()->GetName(), std::string("CModelCache"));
}

}  // namespace
}  // namespace geometry_test
