// The terrain shader: made by a shader script's custom block through the
// core factory its registration callback adds, its five numbers and the layer
// file read from the shader script's folder, the blocks that fail, a layer
// file that is missing, and the answers in which it differs from a plain
// shader.
#include "rbackend/terrain/terrain_shader.h"

#include "core/core_fixture.h"
#include "foundation/fs_fixture.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/terrain/terrain_mat_layer.h"
#include "support/geometry/terrain_layer_core.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Used as the stream's name only, since ReadScript takes the text from memory. Its folder is where
// the layer file is looked for.
constexpr const char* kShaderPath = "DATA\\SHADERS\\TERRAIN\\ground.shader";

// Each test gets a core rooted in its own temporary folder. ReadScript runs a script through a
// plain CShader and hands over the terrain shader that the script's custom block produced.
class TerrainShaderTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        ASSERT_FALSE(m_dir.Path().empty());
        m_core = std::make_unique<CTerrainLayerCore>(m_dir.Root());
        // Runs the registration callbacks on this core. Without them the core has no
        // "terrain_shader" factory and a CUSTOMSHADER block could not make one.
        ASSERT_EQ(GetCoreLinkList().Walk(m_core.get()), 0);
        // Clears the log of start-up lines, because tests compare the errors exactly.
        TakeLines();
    }
    void TearDown() override
    {
        // The core goes before the base fixture is torn down. Shaders are locals of the test
        // bodies, so they are already gone by then and don't outlive the device they were made
        // with.
        m_core.reset();
        LoggingTest::TearDown();
    }
    // Reads the shader script text as the file kShaderPath → Init's result; the custom shader it
    // made, as a terrain shader, in *made.
    bool ReadScript(const std::string& text, std::unique_ptr<CTerrainShader>* made)
    {
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource(kShaderPath, &source, nullptr, 0);
        CShader outer(m_core->GetDevice());
        CShader* custom = nullptr;
        // The outer shader parses the script; what the custom block makes comes back separately
        // through the pointer.
        const bool read = outer.Init(&stream, &custom, {}, 1);
        // The caller takes ownership. A shader of another type casts to null, and the next lines
        // delete it so that it doesn't leak.
        made->reset(dynamic_cast<CTerrainShader*>(custom));
        if (custom && !*made)
            delete custom;
        return read;
    }

    fixture::TempDir m_dir;
    std::unique_ptr<CTerrainLayerCore> m_core;
};

TEST_F(TerrainShaderTest, TheBlockSetsTheParametersAndLoadsTheLayersBesideTheScript)
{
    // Written beside the script, which names it without a folder. The four scales are 16, 8, 4 and
    // 2; the checks below read the first and the last, so a reader that loses its place among the
    // layers is noticed.
    fixture::WriteFile(m_dir / "DATA/SHADERS/TERRAIN/ground.layers",
                       "{\n6\n1\n\"DATA\\TEXTURES\\grass.tga\"\n16.000\n0\n8.000\n0\n4.000\n0\n2.000\n0\n0\n}\n");
    std::unique_ptr<CTerrainShader> shader;
    // The first two of the five numbers come back as GetFirstParam and GetSecondParam.
    ASSERT_TRUE(ReadScript("{\n    CUSTOMSHADER \"terrain_shader\" 1.5 2.5 0 0 0 \"ground.layers\"\n}\n", &shader))
        << TakeLines();
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(IsKindOfClass(shader->GetRTTI(), "CTerrainShader"));
    EXPECT_TRUE(IsKindOfClass(shader->GetRTTI(), "CShader"));
    EXPECT_STREQ(shader->GetFactoryName(), "terrain_shader");
    EXPECT_EQ(shader->GetFirstParam(), 1.5f);
    EXPECT_EQ(shader->GetSecondParam(), 2.5f);
    CTerrainMatLayer* layers = shader->GetMatLayers();
    ASSERT_NE(layers, nullptr);
    EXPECT_STREQ(layers->GetLayerTextureName(0), "DATA\\TEXTURES\\grass.tga");
    EXPECT_EQ(layers->GetLayerScale(0), 16.0f);
    EXPECT_EQ(layers->GetLayerScale(3), 2.0f);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(TerrainShaderTest, AMissingLayerFileLeavesTheLayersAsMadeAndTheShaderUsable)
{
    std::unique_ptr<CTerrainShader> shader;
    // Init still succeeds although the layer file doesn't exist; the failure appears only as the
    // logged error, whose path joins the script's folder and the file name.
    ASSERT_TRUE(ReadScript("{ CUSTOMSHADER \"terrain_shader\" 3 4 5 6 7 \"none.layers\" }", &shader));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(TakeErrors(), "Cannot load \"DATA\\SHADERS\\TERRAIN\\none.layers\"\n");
    EXPECT_EQ(shader->GetFirstParam(), 3.0f);
    // All four layers keep the scale they were constructed with and have no texture name.
    for (int layer = 0; layer < 4; ++layer) {
        EXPECT_EQ(shader->GetMatLayers()->GetLayerScale(layer), CTerrainShader::kLayerScale) << layer;
        EXPECT_EQ(shader->GetMatLayers()->GetLayerTextureName(layer), nullptr) << layer;
    }
    EXPECT_EQ(shader->GetSortValue(), 30);
}

TEST_F(TerrainShaderTest, ABlockWithoutFiveNumbersAndAStringFails)
{
    // In turn: four numbers before the string, five numbers with a brace where the string belongs,
    // and five numbers followed by a sixth instead of the string.
    for (const char* block : {"1.5 2.5 0 0 \"ground.layers\"", "1.5 2.5 0 0 0 }", "1.5 2.5 0 0 0 7"}) {
        SCOPED_TRACE(block);
        std::unique_ptr<CTerrainShader> shader;
        EXPECT_FALSE(ReadScript(std::string("{ CUSTOMSHADER \"terrain_shader\" ") + block + " }", &shader));
        // A failed block hands out no shader, so the caller has nothing to free.
        EXPECT_EQ(shader, nullptr);
        // A search instead of a full comparison, so further errors logged for the same script
        // don't matter.
        EXPECT_NE(TakeErrors().find("Error parsing CTerrainShader from \"DATA\\SHADERS\\TERRAIN\\ground.shader\"\n"),
                  std::string::npos);
    }
}

TEST_F(TerrainShaderTest, ItDiffersFromAPlainShaderWhereTheFramePassesAsk)
{
    // Made directly, without a script, so the values below are those of a newly constructed
    // shader.
    CTerrainShader shader(m_core->GetDevice());
    // The questions are asked through the base type, so the terrain answers must come from
    // overrides.
    CShader& base = shader;
    EXPECT_EQ(base.GetShaderType(), 2);
    EXPECT_EQ(base.IsDrawnByRenderer(), 1);
    EXPECT_EQ(base.IsEffectShader(), 0);
    EXPECT_EQ(base.PrepareFixedPasses(), 0);
    EXPECT_EQ(base.GetPassCount(), 1);
    EXPECT_EQ(shader.ApplyMaterial(0, 0, 0.0f, 0), 1);
    EXPECT_EQ(shader.EndAll(0, 0, 1), 1);
    shader.SetParams(0.25f, 0.5f);
    EXPECT_EQ(shader.GetSecondParam(), 0.5f);
    // The terrain pass reads the layers through the shader of the atom.
    auto* source = dynamic_cast<ITerrainMaterialSource*>(&base);
    // Code that holds only a CShader reaches the layers by this cast, so CTerrainShader has to
    // keep implementing the interface.
    ASSERT_NE(source, nullptr);
    // Changes layer 1 alone: the material must show 16 there and still the default scale for layer
    // 0, which proves that it reflects the shader's own layers.
    shader.GetMatLayers()->SetLayerScale(1, 16.0f);
    const t_terrain_material* material = source->GetTerrainMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->layer_scales[0], CTerrainShader::kLayerScale);
    EXPECT_EQ(material->layer_scales[1], 16.0f);
    EXPECT_EQ(material->layer_textures[1], shader.GetMatLayers()->GetLayerTextureHandle(1));
}

} // namespace
