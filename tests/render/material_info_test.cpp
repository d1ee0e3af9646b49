// Material info and packed material maps on the headless Direct3D device:
// shaders loaded through the cache from scripts in a temporary working
// folder, their base texture's component images written as JPEG files, the
// packed map built into DATA\TEXTURES\CACHE.MATERIALMAPS in editor mode and
// only loaded in the game.
#include "render/shader/shader.h"
#include "render/shader/shader_cache.h"
#include "texture_fixture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>

namespace render_test {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kMaps = "DATA/TEXTURES/CACHE.MATERIALMAPS";

class MaterialInfoTest : public FilesDeviceTest {
protected:
    // No device is made here. Each test first writes the component images it needs and sets the
    // editor mode if it wants it, and then calls MakeDevice itself.
    void SetUp() override
    {
        FilesDeviceTest::SetUp();
        WriteFlat("DATA/TEXTURES/wall.tga", 8, 8, 0xFF808080);
        WriteFlat("DATA/TEXTURES/detail.tga", 8, 8, 0xFFFFFFFF);
        Write("DATA/SHADERS/invalid_shader.shader", "{ }");
    }
    // Loads a shader of the pass text over the wall texture (and the detail texture as second stage
    // with two set) → its handle; the shader stays loaded until the device goes or Unload.
    ShaderHandle Load(const std::string& pass_fields = "", int stages = 1)
    {
        // The number of stages precedes the inner block, and the pass fields follow the stages
        // inside the same pass. The script is rewritten under one path, so unload the earlier
        // shader before loading another text; one still held might be found in its place.
        std::string script = "{ STAGE MTEX BLEND " + m_blend + " " + std::to_string(stages) +
                             " { TOP_MUL 0 { MAP \"DATA\\TEXTURES\\wall.tga\" }";
        if (stages == 2)
            script += " TOP_MUL 0 { MAP \"DATA\\TEXTURES\\detail.tga\" }";
        Write("DATA/SHADERS/material.shader", script + " " + pass_fields + " } }");
        m_handle = m_device->LoadShader("DATA\\SHADERS\\material.shader");
        return m_handle;
    }
    // Leaves m_handle as it is, so Info() has to wait for the next Load.
    void Unload() { m_device->ReleaseShader(m_handle); }
    // The reference points into the loaded shader, so read what is needed before calling Unload.
    const t_material_info& Info() { return m_device->GetShaderObject(m_handle)->GetMaterialInfo(); }
    // The packed map files built so far.
    std::vector<std::string> MapFiles()
    {
        std::vector<std::string> names;
        // The folder need not exist while no map has been built, and a directory_iterator on a
        // missing folder would throw.
        if (std::filesystem::exists(m_dir / kMaps)) {
            for (const auto& entry : std::filesystem::directory_iterator(m_dir / kMaps))
                names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // A component image of the wall texture: flat grey of the level.
    void WriteComponent(const char* suffix, uint32_t level, uint32_t size = 8)
    {
        // The level is repeated in red, green and blue under an opaque alpha: 0x60 becomes
        // 0xFF606060.
        WriteFlat(std::string("DATA/TEXTURES/wall#") + suffix + ".jpg", size, size,
                  0xFF000000 | level << 16 | level << 8 | level, EImageFileType::JPG, D3DFMT_R8G8B8);
    }
    void TouchAhead(const std::string& relative, int seconds)
    {
        // Moves the time stamp on from its present value, which spares the test a wait. Repeated
        // calls add up: 10 and then 20 seconds leave the file 30 seconds ahead.
        const std::filesystem::path path = m_dir / relative;
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
    }

    std::string m_blend = "ONE ZERO";
    ShaderHandle m_handle = 0;
};

TEST_F(MaterialInfoTest, WithoutComponentsThereIsNoPackedMap)
{
    // In editor mode a map could be built, so its absence below is due to the missing component
    // images and not to the mode.
    m_core->SetEditorMode(1);
    MakeDevice();
    for (int stages : {1, 2}) {
        Load("", stages);
        const t_material_info& info = Info();
        EXPECT_NE(info.textures[0], 0u);
        EXPECT_EQ(info.textures[2], 0u);
        EXPECT_EQ(info.map_count, stages) << stages << " stage(s)";
        EXPECT_EQ(info.flags & MATERIAL_PACKED_MAP, 0);
        EXPECT_EQ(info.flags & MATERIAL_TWO_TEXTURES, stages == 2 ? MATERIAL_TWO_TEXTURES : 0);
        // Each channel maps to itself except entry 2, which holds 4 when there is no packed map.
        EXPECT_EQ(std::vector<uint8_t>(info.channel_map, info.channel_map + 8),
                  (std::vector<uint8_t>{0, 1, 4, 3, 4, 5, 6, 7}));
        Unload();
    }
    EXPECT_TRUE(MapFiles().empty());
    EXPECT_EQ(Errors(), "");
}

TEST_F(MaterialInfoTest, OnlySpecularStrengthFillsRedWithOpaqueAlpha)
{
    WriteComponent("ss", 0x60);
    m_core->SetEditorMode(1);
    MakeDevice();
    Load();
    EXPECT_THAT(TakeLines(), HasSubstr("Building packed material map \"DATA\\TEXTURES\\CACHE.MATERIALMAPS\\WALL_"));
    const t_material_info& info = Info();
    EXPECT_NE(info.textures[2], 0u);
    EXPECT_EQ(info.map_count, 3);
    EXPECT_EQ(info.flags & MATERIAL_PACKED_MAP, MATERIAL_PACKED_MAP);
    const std::vector<std::string> maps = MapFiles();
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_THAT(maps[0], testing::MatchesRegex("WALL_[0-9A-F]{8}#mat\\.tga"));
    CImage map, argb;
    // After the conversion a texel is one 32-bit value with alpha in the top byte, then red, green
    // and blue, whatever format the map was stored in.
    ConvertImage(ReadImage(std::string(kMaps) + "/" + maps[0]), D3DFMT_A8R8G8B8, false, &argb);
    ASSERT_GT(argb.Level(0, 0).data.size(), 0u);
    const uint32_t texel = *reinterpret_cast<const uint32_t*>(argb.Level(0, 0).data.data());
    // The mask leaves out red, so alpha, green and blue are compared exactly. Red is checked by
    // itself with a tolerance of 1, because the component went through lossy JPEG compression.
    EXPECT_EQ(texel & 0xFF00FFFF, 0xFF000000u) << std::hex << texel << ": green and blue 0, alpha 255";
    EXPECT_NEAR(double((texel >> 16) & 0xFF), 0x60, 1.0) << std::hex << texel;
    EXPECT_EQ(Errors(), "");
    Unload();
}

TEST_F(MaterialInfoTest, ComponentsOfTwoSizesGiveNoMapAndOneMessage)
{
    // One component is 8 x 8 and the other 16 x 16, so they cannot be packed texel by texel.
    WriteComponent("ss", 0x60, 8);
    WriteComponent("illum", 0x20, 16);
    m_core->SetEditorMode(1);
    MakeDevice();
    Load();
    EXPECT_EQ(Info().textures[2], 0u);
    const std::string errors = Errors();
    EXPECT_THAT(errors, HasSubstr("Material component textures must have same size (\"DATA\\TEXTURES\\wall.tga\")"));
    // The first and the last match are at the same place, so the message occurs once. The check
    // above has already made sure that it occurs at all.
    EXPECT_EQ(errors.find("same size"), errors.rfind("same size")) << errors;
    EXPECT_TRUE(MapFiles().empty());
    Unload();
}

TEST_F(MaterialInfoTest, ANewerComponentRebuildsTheMapInEditorModeOnly)
{
    WriteComponent("ss", 0x60);
    m_core->SetEditorMode(1);
    MakeDevice();
    Load();
    Server()->LoadDeferred(0);  // the map's cached copy
    Unload();
    EXPECT_THAT(TakeLines(), HasSubstr("Building packed material map"));
    Load();
    EXPECT_THAT(TakeLines(), Not(HasSubstr("Building packed material map"))) << "the map is up to date";
    Unload();
    // The component becomes newer than the map built a moment ago, which is what makes the editor
    // build it again.
    TouchAhead("DATA/TEXTURES/wall#ss.jpg", 10);
    Load();
    EXPECT_THAT(TakeLines(), HasSubstr("Building packed material map")) << "a newer component";
    Unload();

    // The mode is changed before the restart, so the new device starts in game mode. The component
    // is then made newer still, yet the existing map must be used without a rebuild.
    m_core->SetEditorMode(0);
    Restart();
    TouchAhead("DATA/TEXTURES/wall#ss.jpg", 20);
    Load();
    EXPECT_THAT(TakeLines(), Not(HasSubstr("Building packed material map")));
    EXPECT_NE(Info().textures[2], 0u) << "loaded from the texture cache";
    EXPECT_EQ(Errors(), "");
    Unload();
}

TEST_F(MaterialInfoTest, PassesAndConfigurationSetTheFlags)
{
    MakeDevice();
    // Source alpha with inverse source alpha counts as alpha blending unless the pass disables it,
    // while source alpha with ONE does not. The other rows use an opaque blend, so that the pass
    // field alone sets the flag.
    struct {
        const char* blend;
        const char* fields;
        uint16_t flags;
    } const cases[] = {
        {"SRCALPHA INVSRCALPHA", "", MATERIAL_ALPHA_BLEND},
        {"SRCALPHA INVSRCALPHA", "DISABLE_ALPHABLEND", 0},
        {"SRCALPHA ONE", "", 0},
        {"ONE ZERO", "CULLNONE", MATERIAL_TWO_SIDED},
        {"ONE ZERO", "ALPHATESTING", MATERIAL_ALPHATEST},
        {"ONE ZERO", "DISABLE_LIGHTING", MATERIAL_NO_LIGHTING},
    };
    for (const auto& c : cases) {
        m_blend = c.blend;
        Load(c.fields);
        // The whole flag word is compared, so a flag that slips in from another source fails the
        // case as well.
        EXPECT_EQ(Info().flags, c.flags) << c.blend << " " << c.fields;
        EXPECT_EQ((m_device->GetShaderObject(m_handle)->GetFlags() & SURFACE_ALPHA_BLENDED) != 0,
                  c.flags == MATERIAL_ALPHA_BLEND)
            << "the surface flag agrees with the material's: " << c.blend << " " << c.fields;
        Unload();
    }
    // The settings file bears the name of the wall texture. The restart makes a new device load
    // that texture again with the settings in place, and the emissive flag appears although the
    // pass itself asks for nothing.
    Write("DATA/TEXTURES/wall.cfg", "{\n  emissive 1 \"\"\n}\n");
    Restart();
    m_blend = "ONE ZERO";
    Load();
    EXPECT_EQ(Info().flags, MATERIAL_EMISSIVE);
    Unload();
}

} // namespace
} // namespace render_test
