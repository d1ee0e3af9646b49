// Fixture of the decal projection tests: the model node fixture with a
// two-part prop "T\stack", two copies of the demo crate's mesh (a box of 10,
// y from 0 to 10, its front face at z = 5) stacked on the bones "root"
// (mesh "lower") and "lid" (10 up, mesh "upper").
#pragma once

#include "foundation/fs_fixture.h"
#include "model_scene_fixture.h"

#include <string>

namespace geometry_test {

class DecalStackTest : public ModelSceneTest {
protected:
    // The stacked prop as a model node named "stack" placed at x (its parts' spaces are the world
    // moved by (x, 0, 0) and (x, 10, 0)).
    CAnimModel* StackAt(float x)
    {
        const std::string crate =
            fixture::ReadHostFile(std::string(CORVANE_DEMO_GENERATED) + "/DATA/MODELS/DEMO/crate.d3dmesh");
        WriteModel("DATA\\MODELS\\T\\stack.mdl",
                   "7\n1\nskeleton \"stack\"\n1\n{ \"root\" 0\n 1 0 0 0\n 0 1 0 0\n 0 0 1 0\n1\n"
                   "{ \"lid\" 1\n 1 0 0 0\n 0 1 0 10\n 0 0 1 0\n0\n}\n}\n0\n2\n\"lower\"\n" +
                       crate + "\"upper\"\n" + crate +
                       "0\n2\n\"root\" \"lower\" 0 1 0 0 0 0 1 0 0 0 0 1 0\n"
                       "\"lid\" \"upper\" 0 1 0 0 0 0 1 0 0 0 0 1 0\n0\n-1.0\n");
        CAnimModel* node = NewModel();
        EXPECT_EQ(node->LoadModel("T\\stack"), 1) << TakeLines();
        node->SetName("stack");
        Matrix44 place;
        place.SetIdentity();
        place.m[3] = x;
        node->SetLocalTM(place, 0);
        return node;
    }
    // The node's mesh of the part name ("lower", "upper"; the model reader prefixes mesh names
    // with its own "<key>_"), or null.
    static CMesh* MeshNamed(CAnimModel* node, const std::string& name)
    {
        std::vector<CMesh*> meshes;
        node->GetMeshes(&meshes);
        for (CMesh* mesh : meshes) {
            const std::string full = mesh && mesh->GetName() ? mesh->GetName() : "";
            if (full.size() > name.size() && full.compare(full.size() - name.size(), name.size(), name) == 0 &&
                full[full.size() - name.size() - 1] == '_')
                return mesh;
        }
        return nullptr;
    }
};

}  // namespace geometry_test
