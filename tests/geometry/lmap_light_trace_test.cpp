// Light rays against scene nodes: a model stops them where its parts are,
// at its own world place; other nodes and models without an object let
// them through.
#include "anim/anim_object_fixture.h"
#include "geometry/lightmap/model_light_trace.h"
#include "geometry/model/anim_model.h"
#include "geometry/model/model_cache.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class LMapLightTraceTest : public anim_test::AnimObjectTest {
protected:
    void SetUp() override
    {
        AnimObjectTest::SetUp();
        m_cache = std::make_unique<CModelCache>(Core());
        m_shaders->SetModelCache(m_cache.get());
        m_scene = std::make_unique<scene_support::CTestScene>(Core());
    }
    void TearDown() override
    {
        m_model.reset();
        m_scene.reset();
        m_shaders->SetModelCache(nullptr);
        m_cache.reset();
        AnimObjectTest::TearDown();
    }

    std::unique_ptr<CModelCache> m_cache;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::unique_ptr<CAnimModel> m_model;
};

TEST_F(LMapLightTraceTest, ModelsStopLightWhereTheyStand)
{
    // The demo crate spans -0.5 to 0.5 across; the ray passes its middle along z.
    const Vec3 start(0.0f, 0.5f, -5.0f), end(0.0f, 0.5f, 5.0f);
    CMesh::t_trace_hit hit;
    m_model.reset(NewSceneObject<CAnimModel>(m_scene.get()));
    EXPECT_EQ(ModelLightTrace(m_model.get(), start, end, 0, &hit), 1) << "no object yet";

    ASSERT_EQ(m_model->LoadModel("DEMO\\crate"), 1);
    ASSERT_EQ(ModelLightTrace(m_model.get(), start, end, 0, &hit), 1);
    EXPECT_NEAR(hit.point.z, -0.5f, 1e-4f) << "model space: the model stands at the origin";
    // Moved aside by 10 along x, the model no longer stands in the ray.
    Matrix44 aside;
    aside.SetIdentity();
    aside.m[3] = 10.0f;
    m_model->SetLocalTM(aside, 0);
    EXPECT_EQ(ModelLightTrace(m_model.get(), start, end, 0, &hit), 0);
    EXPECT_EQ(ModelLightTrace(m_model.get(), Vec3(10.0f, 0.5f, -5.0f), Vec3(10.0f, 0.5f, 5.0f), 0, &hit), 1);

    scene_support::CBoxNode box(m_scene.get());
    box.SetBox(Vec3(-1, -1, -1), Vec3(1, 1, 1));
    EXPECT_EQ(ModelLightTrace(&box, start, end, 0, &hit), 1) << "other nodes let light through";
    EXPECT_EQ(ModelLightTrace(nullptr, start, end, 0, &hit), 1);
}

}  // namespace
