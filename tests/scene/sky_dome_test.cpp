// The sky dome on a headless device: the gradient texels and the cube faces
// (A8R8G8B8 words, red kept red) read back from the layer device, the members
// through configuration paths, the sky texture's loads and releases, and the
// dome's render atoms through the scene's model loader (none without one).
#include "scene_fixture.h"

#include "../mesh/hom_device_fixture.h"
#include "game/camera/camera.h"
#include "mesh/render_atom.h"
#include "render/targets/dx_surfaces.h"
#include "scene/scene_imports.h"
#include "scene/sky/sky_dome.h"
#include "scene/sky/sky_gradient.h"
#include "support/scene/box_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace scene_test {
namespace {

// The headless device, its texture loads and releases journaled with made-up handles.
class CSkyTestDevice : public mesh_test::CHOMRecordingDevice {
public:
    using CHOMRecordingDevice::CHOMRecordingDevice;
    TexHandle LoadTexture(const char* name, uint32_t flags) override
    {
        m_textures.push_back("load " + std::string(name) + " " + std::to_string(flags) + " -> " +
                             std::to_string(m_next));
        return m_next++;
    }
    void ReleaseTexture(TexHandle handle) override { m_textures.push_back("release " + std::to_string(handle)); }
    std::vector<std::string> m_textures;
    TexHandle m_next = 1;
};

// A dome model that notes its world matrix and writes two atoms owned by a node.
class CRecordingModel : public ISceneModel {
public:
    int GetRenderAtoms(CRenderAtomRequest* request, const Matrix44& world) override
    {
        s_world = world;
        request->count = 0;
        for (int i = 0; i < 2 && request->capacity > 0; ++i, --request->capacity, ++request->count)
            (request->out++)->node = s_owner;
        return 1;
    }
    static inline Matrix44 s_world;
    static inline CGeometryNode* s_owner = nullptr;
    static inline std::vector<std::string> s_paths;
};

ISceneModel* LoadRecordingModel(const char* path, CEngineCore*)
{
    CRecordingModel::s_paths.emplace_back(path);
    return new CRecordingModel();
}

class SkyDomeTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        m_device = std::make_unique<CSkyTestDevice>(m_engine.get());
        m_engine->m_device = m_device.get();
    }
    void TearDown() override
    {
        if (m_sky)
            Destroy(m_sky);
        m_engine->m_device = nullptr;
        m_device.reset();
        SceneObjectTest::TearDown();
    }
    CSkyDome* MakeSky() { return m_sky = Make<CSkyDome>("sky"); }

    // The gradient's 32 texels read back from the device.
    std::vector<uint32_t> GradientTexels()
    {
        void* bits = nullptr;
        int pitch = 0;
        IDirect3DTexture9* texture = m_sky->GetGradientTexture();
        EXPECT_EQ(DxLockTextureLevel(texture, 0, &bits, &pitch, 1, 0), 1);
        std::vector<uint32_t> texels(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 32);
        DxUnlockTextureLevel(texture, 0);
        return texels;
    }
    bool Write(const char* member, t_value& value) { return m_sky->WriteCVar(*CPath(member), value.tuple); }
    int32_t ReadInt(const char* member)
    {
        t_value value;
        int32_t read = 0;
        EXPECT_TRUE(m_sky->ReadCVar(*CPath(member), value.tuple));
        EXPECT_EQ(value.tuple.GetInt(0, &read), 1);
        return read;
    }

    std::unique_ptr<CSkyTestDevice> m_device;
    CSkyDome* m_sky = nullptr;
};

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

TEST_F(SkyDomeTest, TheGradientBlendsItsColoursAlongTheHeightAndFadesItsAlpha)
{
    MakeSky();
    const std::vector<uint32_t> before = GradientTexels();
    EXPECT_EQ(before[0], 0xFFE0FAFFu) << "colour 0 at the bottom, alpha 255";
    EXPECT_EQ(before[31], 0x0067BBFAu) << "colour 5 at the top, alpha 0";
    for (int i = 1; i < 32; ++i)
        EXPECT_LE(Channel(before[i], 24), Channel(before[i - 1], 24)) << "alpha falls at texel " << i;
    EXPECT_EQ(ReadInt("sky_gradient_color2"), 0x007BBCF0);

    // Colour 2 to pure red: only the texels between heights 0.2 and 0.6 (7 to 18) change.
    t_value red;
    red.tuple.SetInt(0, int32_t(0xFFFF0000u));
    ASSERT_TRUE(Write("sky_gradient_color2", red));
    EXPECT_EQ(ReadInt("sky_gradient_color2"), int32_t(0xFFFF0000u));
    const std::vector<uint32_t> after = GradientTexels();
    for (int i = 0; i < 32; ++i) {
        if (i >= 7 && i <= 18)
            EXPECT_NE(after[i], before[i]) << "texel " << i;
        else
            EXPECT_EQ(after[i], before[i]) << "texel " << i;
        EXPECT_EQ(Channel(after[i], 24), Channel(before[i], 24)) << "the alpha ignores the colours";
    }
    // Texel 12 (height 12/31) lies 0.94 of the way from colour 1 (152, 199, 250) to red.
    const float f = (12.0f / 31.0f - 0.2f) / 0.2f;
    EXPECT_EQ(Channel(after[12], 16), uint32_t(std::lround((152.0f + (255.0f - 152.0f) * f))));
    EXPECT_EQ(Channel(after[12], 8), uint32_t(std::lround(199.0f * (1.0f - f))));
    EXPECT_EQ(Channel(after[12], 0), uint32_t(std::lround(250.0f * (1.0f - f))));
}

// A colour source that answers the direction's components mapped from -1..1 to 0..1.
class CDirectionColours : public ISkyColorSource {
public:
    void GetSkyColor(const Vec3& d, float out[4]) override
    {
        out[0] = d.x * 0.5f + 0.5f, out[1] = d.y * 0.5f + 0.5f, out[2] = d.z * 0.5f + 0.5f, out[3] = 1.0f;
    }
};

TEST_F(SkyDomeTest, TheCubeFacesLookAlongTheirAxesInTheDirect3DLayout)
{
    MakeSky();
    CDirectionColours colours;
    ASSERT_EQ(m_sky->GetGradient()->FillCubeMap(&colours), 1);
    // Per face: the byte (0 red .. 2 blue) of its axis at the centre, whether it is high, and the
    // two bytes at the top-right texel (row 0, column 15) with whether each is above the middle.
    struct t_face {
        int axis;
        bool positive;
        int corner_a, corner_b;
        bool a_high, b_high;
    } const faces[6] = {
        {0, true, 1, 2, true, false},   // +X: up is +y, right is -z
        {0, false, 1, 2, true, true},   // -X: right is +z
        {1, true, 0, 2, true, false},   // +Y: right +x, top -z
        {1, false, 0, 2, true, true},   // -Y: right +x, top +z
        {2, true, 0, 1, true, true},    // +Z: right +x, up +y
        {2, false, 0, 1, false, true},  // -Z: right -x, up +y
    };
    // The texels are A8R8G8B8 words: red in bits 16-23, green 8-15, blue 0-7, alpha 24-31.
    const auto channel = [](const void* texel, int c) {
        uint32_t word = 0;
        std::memcpy(&word, texel, sizeof word);
        return int((word >> (c == 3 ? 24 : 16 - 8 * c)) & 0xFF);
    };
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        void* bits = nullptr;
        int pitch = 0;
        ASSERT_EQ(DxLockCubeFace(m_sky->GetGradientCubeTexture(), f, &bits, &pitch, 1, 0), 1);
        const auto* centre = static_cast<const uint8_t*>(bits) + 8 * pitch + 8 * 4;
        const auto* corner = static_cast<const uint8_t*>(bits) + 15 * 4;
        EXPECT_EQ(channel(centre, faces[f].axis) > 240, faces[f].positive) << channel(centre, faces[f].axis);
        EXPECT_EQ(channel(centre, faces[f].axis) < 15, !faces[f].positive) << channel(centre, faces[f].axis);
        EXPECT_EQ(channel(corner, faces[f].corner_a) > 128, faces[f].a_high);
        EXPECT_EQ(channel(corner, faces[f].corner_b) > 128, faces[f].b_high);
        EXPECT_EQ(channel(centre, 3), 255);
        DxUnlockCubeFace(m_sky->GetGradientCubeTexture(), f);
    }
}

// A colour source of one colour.
class COneColour : public ISkyColorSource {
public:
    explicit COneColour(const float (&rgba)[4]) { std::copy(rgba, rgba + 4, m_rgba); }
    void GetSkyColor(const Vec3&, float out[4]) override { std::copy(m_rgba, m_rgba + 4, out); }

private:
    float m_rgba[4];
};

TEST_F(SkyDomeTest, AReddishSkyStaysRedInTheCubeMapAsTheBackEndSamplesIt)
{
    MakeSky();
    const float reddish[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    COneColour colours(reddish);
    ASSERT_EQ(m_sky->GetGradient()->FillCubeMap(&colours), 1);
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_EQ(DxLockCubeFace(m_sky->GetGradientCubeTexture(), 4, &bits, &pitch, 1, 0), 1);
    uint32_t texel = 0;
    std::memcpy(&texel, bits, sizeof texel);
    DxUnlockCubeFace(m_sky->GetGradientCubeTexture(), 4);
    // The gradient texture's own layout: alpha, red, green, blue from the top byte down.
    EXPECT_EQ(texel, 0xFFFF8000u);
}

TEST_F(SkyDomeTest, TheSkyTextureLoadsWithItsFlagsAndAnEmptyNameReleasesIt)
{
    MakeSky();
    EXPECT_EQ(m_device->m_textures,
              (std::vector<std::string>{"load DATA\\TEXTURES\\SKIES\\sky_dome_default.tga 520 -> 1",
                                        "load DATA\\TEXTURES\\SKIES\\sun_glare.tga 520 -> 2"}));
    EXPECT_EQ(m_sky->GetSkyTexture(), 1u);
    EXPECT_EQ(m_sky->GetSunGlareTexture(), 2u);
    m_device->m_textures.clear();
    t_value name;
    name.tuple.SetString(0, "");
    ASSERT_TRUE(Write("sky_dome_texture", name));
    EXPECT_EQ(m_sky->GetSkyTexture(), 0u);
    name.tuple.SetString(0, "DATA\\TEXTURES\\SKIES\\night.tga");
    ASSERT_TRUE(Write("sky_dome_texture", name));
    t_value read;
    ASSERT_TRUE(m_sky->ReadCVar(*CPath("sky_dome_texture"), read.tuple));
    std::string text;
    ASSERT_EQ(read.tuple.GetString(0, &text), 1);
    EXPECT_EQ(text, "DATA\\TEXTURES\\SKIES\\night.tga");
    Destroy(m_sky);
    m_sky = nullptr;
    EXPECT_EQ(m_device->m_textures,
              (std::vector<std::string>{"release 1", "load DATA\\TEXTURES\\SKIES\\night.tga 520 -> 3", "release 3",
                                        "release 2"}));
}

TEST_F(SkyDomeTest, TheFogAndBloomMembersAnswerTheirQueries)
{
    MakeSky();
    t_value value;
    value.tuple.SetInt(0, int32_t(0xFF336699u));
    ASSERT_TRUE(Write("fog_color", value));
    float r = 0, g = 0, b = 0;
    m_sky->GetFogColorRGB(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(g, 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(b, 0x99 / 255.0f);
    value.tuple.SetFloat(0, 7.5f);
    ASSERT_TRUE(Write("sky_dome_bloom_bias", value));
    EXPECT_EQ(m_sky->GetSkyDomeBloomBias(), 7.5f);
    EXPECT_EQ(m_sky->GetSkyDomeBloomScale(), 1.0f);
    EXPECT_EQ(m_sky->GetFogStart(), 350.0f);
    EXPECT_EQ(m_sky->GetFogEnd(), 15000.0f);
}

TEST_F(SkyDomeTest, TheDomeSitsHalfARadiusBelowTheEyeAndItsAtomsHaveNoOwner)
{
    CRenderAtom atoms[4];
    CRenderAtomRequest request;
    request.out = atoms;
    request.capacity = 4;
    request.count = 7;
    // Without a model loader there is no model: no atoms.
    SceneModelLoader previous = SetSceneModelLoader(nullptr);
    MakeSky();
    EXPECT_EQ(m_sky->GetModel(), nullptr);
    EXPECT_EQ(m_sky->GetRenderAtoms(&request), 1);
    EXPECT_EQ(request.count, 0);
    Destroy(m_sky);

    SetSceneModelLoader(LoadRecordingModel);
    CRecordingModel::s_owner = Make<scene_support::CBoxNode>("owner");
    MakeSky();
    SetSceneModelLoader(previous);
    EXPECT_EQ(CRecordingModel::s_paths, std::vector<std::string>{"SYSTEM\\sky_dome.mdl_bin"});
    CCamera camera;
    camera.SetLookAt(Vec3(3, 10, -4), Vec3(3, 10, 6), 0.0f, nullptr);
    request.camera = &camera;
    auto* rotation = static_cast<float*>(m_scene->GetSettings()->GetValueAddress("Sky\\sky rotation"));
    ASSERT_NE(rotation, nullptr);
    for (float degrees : {0.0f, 90.0f}) {
        SCOPED_TRACE(degrees);
        *rotation = degrees;
        ASSERT_EQ(m_sky->GetRenderAtoms(&request), 1);
        ASSERT_EQ(request.count, 2);
        EXPECT_EQ(atoms[0].node, nullptr);
        EXPECT_EQ(atoms[1].node, nullptr);
        const Matrix44& world = CRecordingModel::s_world;
        EXPECT_NEAR(world.m[3], 3.0f, 1e-3f);
        EXPECT_NEAR(world.m[7], -990.0f, 1e-3f) << "radius 2000, eye at height 10";
        EXPECT_NEAR(world.m[11], -4.0f, 1e-3f);
        // The model's x axis: 2000 along x unturned, along -z or +z a quarter turn on.
        const Vec3 x_axis = world.GetColumn(0);
        EXPECT_NEAR(std::fabs(x_axis.x), degrees == 0.0f ? 2000.0f : 0.0f, 1e-2f);
        EXPECT_NEAR(std::fabs(x_axis.z), degrees == 0.0f ? 0.0f : 2000.0f, 1e-2f);
        EXPECT_NEAR(world.GetColumn(1).y, 2000.0f, 1e-2f);
        request.out = atoms;
        request.capacity = 4;
    }
}

}  // namespace
}  // namespace scene_test
