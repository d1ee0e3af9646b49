// The model node's texture names: every map of the shaders of its meshes,
// each once, after what the caller's list already holds.
#include "model_scene_fixture.h"

#include "render/shader/shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace geometry_test {
namespace {

class AnimModelTextureTest : public ModelSceneTest {
protected:
    void TearDown() override
    {
        ReleaseModels();
        // The mapped shaders give their textures back while the texture server still lives.
        for (ShaderHandle handle : m_mapped)
            m_shaders->GetShader(handle)->ReleasePasses();
        AnimObjectTest::TearDown();
    }

    std::vector<ShaderHandle> m_mapped;
};

TEST_F(AnimModelTextureTest, EachMapOfTheModelsShadersIsListedOnce)
{
    // The soldier's shaders as its meshes name them, each with a shared and an own map.
    ASSERT_TRUE(Load("DATA\\MODELS\\DEMO\\soldier"));
    std::vector<std::string> shader_names = m_shaders->LoadedNames();
    std::sort(shader_names.begin(), shader_names.end());
    shader_names.erase(std::unique(shader_names.begin(), shader_names.end()), shader_names.end());
    ASSERT_GE(shader_names.size(), 2u) << "the shared map must come from more than one shader";
    std::vector<std::string> expected{"shared.tga"};
    for (size_t n = 0; n < shader_names.size(); ++n) {
        expected.push_back("own" + std::to_string(n) + ".tga");
        m_mapped.push_back(m_shaders->AddNamedShader(shader_names[n], "{ STAGE MTEX BLEND ONE ZERO 2 {\n"
                                                                      "  TOP_MUL 0 { MAP \"shared.tga\" }\n"
                                                                      "  TOP_MUL 0 { MAP \"" +
                                                                          expected.back() + "\" } } }"));
    }
    CAnimModel* node = NewModel();
    ASSERT_EQ(node->LoadModel("DEMO\\soldier"), 1) << TakeLines();
    std::vector<std::string> names{"kept.tga"};
    ASSERT_EQ(node->GetTextureNames(&names), 1);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "kept.tga");
    std::sort(names.begin() + 1, names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), expected);

    // Without a model the list stays as it was.
    std::vector<std::string> none;
    EXPECT_EQ(NewModel()->GetTextureNames(&none), 1);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace geometry_test
