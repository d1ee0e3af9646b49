// A model node as the light-geometry interactions read it (its light node):
// a spot light shining down on the generated demo crate gives the crate's lit
// triangles, clipped into the light's cone; one shining beside it gives none;
// a move changes the node's transform stamp; the parts come with the matrices
// that place them.
#include "model_scene_fixture.h"

#include "anim/anim_object.h"
#include "geometry/model/model_light_node.h"
#include "mesh/lighting/light_geom_cd.h"
#include "scene/lighting/light.h"

#include <gtest/gtest.h>

#include <vector>

namespace geometry_test {
namespace {

// A spot light of radius 100 (the light's parameters are a data-extension record, which this
// fixture's scene objects have none of).
class CTestSpot : public CLight {
public:
    explicit CTestSpot(CScene* scene) : CLight(scene) { ComputeAOE(kRadius); }
    int GetLightType() override { return LIGHT_SPOT; }
    float GetRadius() override { return kRadius; }
    static constexpr float kRadius = 100.0f;
};

class ModelLightNodeTest : public ModelSceneTest {
protected:
    // A spot light at the point, looking straight down with its z axis.
    CLight* SpotAbove(const Vec3& at)
    {
        m_lights.emplace_back(NewSceneObject<CTestSpot>(m_scene.get()));
        CLight* light = m_lights.back().get();
        Matrix44 down;
        down.SetIdentity();
        // x stays, y becomes +z, z becomes -y.
        down.m[5] = 0.0f, down.m[6] = -1.0f, down.m[9] = 1.0f, down.m[10] = 0.0f;
        down.m[3] = at.x, down.m[7] = at.y, down.m[11] = at.z;
        light->SetLocalTM(down, 0);
        return light;
    }
    void TearDown() override
    {
        m_lights.clear();
        ModelSceneTest::TearDown();
    }

    std::vector<std::unique_ptr<CTestSpot>> m_lights;
};

TEST_F(ModelLightNodeTest, ASpotLightAboveTheCrateLightsItsTopAndOneBesideItNothing)
{
    CAnimModel* crate = NewModel();
    ASSERT_EQ(crate->LoadModel("DEMO\\crate"), 1) << TakeLines();
    IMeshLightNode* node = crate->GetMeshLightNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, crate->GetMeshLightNode()) << "one light node for the model's life";
    EXPECT_EQ(node->IsAnimModel(), 1);
    EXPECT_NE(node->GetNodeRef().Get(), nullptr);

    CLightGeomCD collector;
    std::vector<uint32_t> indices;
    std::vector<CLightGeomCD::t_clip_vertex> vertices;
    Vec3 min, max;
    ASSERT_EQ(collector.CollectTriangles(SpotAbove(Vec3(0.0f, 40.0f, 0.0f)), node, node->GetWorldMatrix(), &indices,
                                         &vertices, &min, &max),
              1);
    EXPECT_FALSE(indices.empty()) << "the crate's top faces the light inside its cone";
    for (const CLightGeomCD::t_clip_vertex& vertex : vertices)
        EXPECT_GT(vertex.normal.y, 0.9f) << "only the top faces up to the light";

    indices.clear();
    vertices.clear();
    ASSERT_EQ(collector.CollectTriangles(SpotAbove(Vec3(300.0f, 40.0f, 0.0f)), node, node->GetWorldMatrix(), &indices,
                                         &vertices, &min, &max),
              1);
    EXPECT_TRUE(indices.empty());

    // A move of the model is a new transform stamp (the interactions are built again).
    const uint32_t stamp = node->GetTransformStamp();
    Matrix44 moved = crate->GetWorldTM();
    moved.m[3] += 1.0f;
    crate->SetLocalTM(moved, 0);
    EXPECT_NE(node->GetTransformStamp(), stamp);

    // Part 0 with its bone's and its own matrices; no part 1.
    CMesh* mesh = nullptr;
    Matrix44 bone, local;
    ASSERT_EQ(node->GetPart(0, &mesh, &bone, &local), 1);
    EXPECT_EQ(mesh, crate->GetAnimObject()->GetParts()[0]->mesh);
    EXPECT_EQ(node->GetPart(1, &mesh, &bone, &local), 0);
}

} // namespace
} // namespace geometry_test
