// The demo's generated mesh records (tools/demo-gen, the build's
// demo-generated folder): each loads, stays under 1000 vertices, saves
// binarized and loads again into the same buffers.
#include "device_mesh_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace mesh_test {
namespace {

// A file that cannot be opened gives an empty string instead of an error, so the caller checks for
// emptiness before it searches the text.
std::string ReadGenerated(const std::string& name)
{
    std::ifstream file(std::string(CORVANE_DEMO_GENERATED) + "/DATA/MODELS/DEMO/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(DeviceMeshTest, GeneratedDemoMeshesLoadSaveBinarizedAndLoadAgain)
{
    const char* names[] = {"crate.d3dmesh", "floor.d3dmesh", "pillar.d3dmesh", "dome.d3dmesh",
                           "ramp.d3dmesh",  "slab.d3dmesh",  "figure.dmesh"};
    for (const char* name : names) {
        const std::string text = ReadGenerated(name);
        ASSERT_FALSE(text.empty()) << name;
        // The load helpers take a record without its class name, so everything before the first
        // brace is cut off here.
        const size_t brace = text.find('{');
        const std::string record = text.substr(brace);
        // Compares the whole first line, newline included; "d3dmesh" already differs at its second
        // character and takes the other branch.
        const bool skinned = text.compare(0, 6, "dmesh\n") == 0;
        std::unique_ptr<CMesh> mesh;
        if (skinned)
            mesh = LoadD(record, false, "DATA\\MODELS\\DEMO\\figure.mdl");
        else
            mesh = LoadD3D(record, false, "DATA\\MODELS\\DEMO\\demo.mdl");
        ASSERT_TRUE(mesh) << name << TakeErrors();
        EXPECT_LT(mesh->GetNumVertices(), 1000) << name;
        EXPECT_GT(mesh->GetNumTriangles(), 0) << name;
        std::unique_ptr<CMesh> again;
        // Reload builds a new mesh of its argument's static type, so the base pointer is cast back
        // to the class chosen by the same flag at loading.
        if (skinned)
            again = Reload(static_cast<CDMesh*>(mesh.get()), true);
        else
            again = Reload(static_cast<CD3DTMesh*>(mesh.get()), true);
        ASSERT_TRUE(again) << name << TakeErrors();
        EXPECT_EQ(VertexBytes(again.get()), VertexBytes(mesh.get())) << name;
        EXPECT_EQ(IndexList(again.get()), IndexList(mesh.get())) << name;
    }
}

} // namespace
} // namespace mesh_test
