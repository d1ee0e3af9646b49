// Light rays against scene nodes: a model stops them where its parts are,
// at its own world place; other nodes and models without an object let
// them through.
#include "model_scene_fixture.h"

#include "geometry/lightmap/model_light_trace.h"
#include "support/scene/box_node.h"

#include <gtest/gtest.h>

namespace {

using LMapLightTraceTest = geometry_test::ModelSceneTest;

TEST_F(LMapLightTraceTest, ModelsStopLightWhereTheyStand)
{
    // The demo crate spans -5 to 5 across; the ray passes its middle along z.
    const Vec3 start(0.0f, 5.0f, -50.0f), end(0.0f, 5.0f, 50.0f);
    CMesh::t_trace_hit hit;
    CAnimModel* model = NewModel();
    EXPECT_EQ(ModelLightTrace(model, start, end, 0, &hit), 1) << "no object yet";

    ASSERT_EQ(model->LoadModel("DEMO\\crate"), 1);
    ASSERT_EQ(ModelLightTrace(model, start, end, 0, &hit), 1);
    EXPECT_NEAR(hit.point.z, -5.0f, 1e-3f) << "model space: the model stands at the origin";
    // Moved aside by 100 along x, the model no longer stands in the ray.
    Matrix44 aside;
    aside.SetIdentity();
    aside.m[3] = 100.0f;
    model->SetLocalTM(aside, 0);
    EXPECT_EQ(ModelLightTrace(model, start, end, 0, &hit), 0);
    EXPECT_EQ(ModelLightTrace(model, Vec3(100.0f, 5.0f, -50.0f), Vec3(100.0f, 5.0f, 50.0f), 0, &hit), 1);

    scene_support::CBoxNode box(m_scene.get());
    box.SetBox(Vec3(-10, -10, -10), Vec3(10, 10, 10));
    EXPECT_EQ(ModelLightTrace(&box, start, end, 0, &hit), 1) << "other nodes let light through";
    EXPECT_EQ(ModelLightTrace(nullptr, start, end, 0, &hit), 1);
}

}  // namespace
