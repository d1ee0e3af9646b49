// The decal manager on model nodes: RemoveNodeDecals drops the decals of
// every mesh of the model and clears the node's decal bit.
#include "model_scene_fixture.h"

#include "geometry/decals/decal_mgr.h"

namespace geometry_test {
namespace {

// Two nodes load the same model and get one decal on each mesh, so their records differ by the
// node's name alone. Removing one node's decals must then find all of its keys and leave the other
// node's records standing.
class DecalModelTest : public ModelSceneTest {};

TEST_F(DecalModelTest, RemoveNodeDecalsClearsEveryMeshOfTheModel)
{
    CAnimModel* soldier = NewModel();
    CAnimModel* other = NewModel();
    soldier->SetName("soldier");
    other->SetName("other");
    ASSERT_EQ(soldier->LoadModel("DEMO\\soldier"), 1);
    ASSERT_EQ(other->LoadModel("DEMO\\soldier"), 1);
    std::vector<CMesh*> meshes;
    soldier->GetMeshes(&meshes);
    ASSERT_EQ(meshes.size(), 3u);

    CDecalMgr mgr(Core());
    const t_decal_vertex vertices[3] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
    const uint16_t indices[3] = {0, 1, 2};
    // Three meshes times two nodes gives six records. The soldier's meshes serve for both nodes,
    // as the key takes just the mesh's name.
    for (CMesh* mesh : meshes)
        for (CAnimModel* node : {soldier, other})
            ASSERT_EQ(mgr.AddDecal(node, mesh, 1, vertices, 3, indices, 3), 1);
    ASSERT_EQ(mgr.GetRecordCount(), 6);
    // The second flag is there to show that the removal clears the decal bit and no other.
    soldier->SetRtFlags(soldier->GetFlags() | SO_HAS_DECALS | SO_JUST_LOADED);

    EXPECT_EQ(mgr.RemoveNodeDecals(soldier), 1);
    EXPECT_EQ(mgr.GetRecordCount(), 3);
    for (CMesh* mesh : meshes) {
        EXPECT_EQ(mgr.FindRecord(CDecalMgr::DecalKey(soldier, mesh)), nullptr);
        EXPECT_NE(mgr.FindRecord(CDecalMgr::DecalKey(other, mesh)), nullptr);
    }
    EXPECT_EQ(soldier->GetFlags() & (SO_HAS_DECALS | SO_JUST_LOADED), uint32_t(SO_JUST_LOADED));
    EXPECT_EQ(mgr.RemoveDecals(soldier, meshes[0]), 0) << "nothing left to remove";
    EXPECT_EQ(mgr.RemoveDecals(other, meshes[0]), 1);
}

}  // namespace
}  // namespace geometry_test
