// The shader bound to a device: textures loaded and bound, texture transforms
// over time (on the recording device); passes recorded as state blocks, drawn
// and recorded again over a reset, and the texture server's stand-in for a
// missing map (on a headless Direct3D device).
#include "foundation/fs_fixture.h"
#include "platform/image/image_file.h"
#include "shader_fixture.h"

#include <algorithm>
#include <iterator>

namespace render_test {
namespace {

// Sets the diagonal alone; the other twelve elements stay as Matrix44's default constructor leaves
// them.
Matrix44 Diagonal(float a, float b, float c, float d)
{
    Matrix44 m;
    m.m[0] = a;
    m.m[5] = b;
    m.m[10] = c;
    m.m[15] = d;
    return m;
}

void ExpectMatrix(const Matrix44& actual, const Matrix44& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-6f) << what << " element " << i;
}

Matrix44 TextureTransform(CRendDevice& device, int stage)
{
    Matrix44 m;
    device.GetTransform(TRANSFORM_TEXTURE0 + stage, &m);
    return m;
}

// A scene with one named node whose world box is fixed.
class CBoxNode : public CBaseObject, public CSceneObjectIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CSceneObjectIface>(this, crc, code); }
    const Matrix44& GetWorldMatrix() override { return m_matrix; }
    CAIMaterial* GetAIMaterial() override { return nullptr; }
    int RayTest(const Vec3&, const Vec3&, CAIMaterial**) override { return 0; }
    CEntity* GetEntity() override { return nullptr; }
    CEntity* SetEntity(CEntityDef*) override { return nullptr; }
    // The box is 4 wide in x, 1 high and 8 deep, and off centre in x, so a swapped axis or a lost
    // offset shows in the projection test.
    int GetCurrentWorldBox(Vec3* minimum, Vec3* maximum) override
    {
        *minimum = Vec3(2, 0, -4);
        *maximum = Vec3(6, 1, 4);
        return 1;
    }
    Matrix44 m_matrix;
};

// A scene that finds one object, its own node, under the name "mirror". Another name yields null,
// which is the missing-node case.
class CBoxScene : public CBaseObject, public CSceneIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CSceneIface>(this, crc, code); }
    int Read(CIStream*, int32_t, int32_t) override { return 1; }
    void PrepareForSave() override {}
    int Write(COStream*, int32_t, int32_t, int32_t) override { return 1; }
    CSndListenerQuery* GetVisitorContext() override { return nullptr; }
    CBaseObject* GetSceneObject() override { return nullptr; }
    CEntityEventRouter* GetEntityRouter() override { return nullptr; }
    CBaseObject* FindObjectByName(const char* name) override { return std::string(name) == "mirror" ? &m_node : nullptr; }
    CBaseObject* CreateObject(const char*) override { return nullptr; }
    void AddNewObject(CBaseObject*, const char*) override {}
    CBoxNode m_node;
};

TEST_F(ShaderTest, StageTexturesLoadWithTheirFlagsAndTheScriptsFolderAsSecondChoice)
{
    // The names the recording device will load; f1.tga and missing.tga are left out to make those
    // loads fail. The list must be filled before Load, which already asks for the textures.
    m_device.m_known = {"a.tga", "c.dds", "DATA\\SHADERS\\TEST\\local.tga", "f0.tga", "f2.tga"};
    std::unique_ptr<CShader> shader =
        Load("{ STAGE MTEX BLEND ONE ZERO 5 {\n"
             "  TOP_MUL 0 { MAP \"a.tga\" NORESIZE_BITMAP }\n"
             "  TOP_USER COLOROP_ALPHABLEND ALPHAOP_SUBTRACT 1 { CUBEMAP \"c.dds\" }\n"
             "  TOP_ADD 0 { MAP \"local.tga\" }\n"
             "  TOP_ADD 0 { ANIMCUBEMAP 3 \"f0.tga\" 1 \"f1.tga\" 1 \"f2.tga\" 1 }\n"
             "  TOP_ADD 0 { MAP \"missing.tga\" } }\n"
             "STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { } } }");
    // The requests in script order with their flags: 512 for NORESIZE_BITMAP, 256 for cube maps
    // and cube frames, 0 for a plain map. A plain map that fails is asked for again in the
    // script's folder with 2048; the failed cube frame f1.tga is not.
    EXPECT_EQ(m_device.m_loads,
              (std::vector<std::string>{"a.tga 512", "c.dds 256", "local.tga 0", "DATA\\SHADERS\\TEST\\local.tga 2048",
                                        "f0.tga 256", "f1.tga 256", "f2.tga 256", "missing.tga 0",
                                        "DATA\\SHADERS\\TEST\\missing.tga 2048"}));
    const std::string lines = TakeLines();
    EXPECT_NE(lines.find("CShader::StageBoundTextures():: cannot bound texture \"f1.tga\""), std::string::npos);
    EXPECT_NE(lines.find("CShader::StageBoundTextures():: cannot bound texture \"missing.tga\""), std::string::npos);
    EXPECT_NE(lines.find("DATA\\SHADERS\\TEST\\test.shader: WARNING: no map assigned for pass (1)"), std::string::npos)
        << lines;
    const t_shader_pass& pass = *shader->GetPass(0);
    // Handles count the successful loads: a.tga 1, c.dds 2, local.tga 3, f0.tga 4, f2.tga 5. The
    // failed f1.tga keeps its place in the frame list as 0, so the frame after it keeps its
    // position.
    EXPECT_EQ(pass.stages[2].texture, 3u);
    EXPECT_EQ(pass.stages[3].frame_textures, (std::vector<TexHandle>{4, 0, 5}));
    EXPECT_EQ(shader->GetMainTexture(), 1u);

    TexHandle texture = 99;
    uint8_t color_op = 99;
    EXPECT_TRUE(shader->GetStageTexture(0, 1, &texture, &color_op));
    EXPECT_EQ(texture, 2u);
    EXPECT_EQ(color_op, 8);
    // An animated stage has no single texture, so the call fails and clears the handle instead of
    // leaving the 2 of the call before.
    EXPECT_FALSE(shader->GetStageTexture(0, 3, &texture, &color_op));
    EXPECT_EQ(texture, 0u);
    EXPECT_FALSE(shader->GetStageTexture(0, 5, &texture, &color_op));
    int color = 0, alpha = 0;
    EXPECT_TRUE(shader->GetStageOperations(0, 1, &color, &alpha));
    EXPECT_EQ(color, STAGEOP_BLENDTEXTUREALPHA);
    EXPECT_EQ(alpha, STAGEOP_SUBTRACT);
    EXPECT_FALSE(shader->GetStageOperations(0, 5, &color, &alpha));
    // Names come as the script spells them: local.tga without its folder, missing.tga although
    // nothing was loaded, and no frames of the animation.
    std::vector<std::string> names;
    shader->CollectTextureNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a.tga", "c.dds", "local.tga", "missing.tga"}));

    // Releasing gives every texture back.
    shader->ReleasePasses();
    // Sorted because the order of release does not matter here. What counts is that the five
    // handles come back once each and that the 0 of f1.tga is not released.
    std::vector<TexHandle> released = m_device.m_released;
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<TexHandle>{1, 2, 3, 4, 5}));
}

TEST_P(ShaderDeviceTest, AMissingTextureLaterBindsTheServersFallback)
{
    // A working folder that holds only the server's stand-in picture, converted in editor mode.
    fixture::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    ASSERT_TRUE(m_core->MountFileSystems(dir.Root(), {}));
    m_core->SetTexCache("", "TEXCACHE");
    m_core->SetEditorMode(1);
    CImage picture;
    ASSERT_TRUE(picture.Create(8, 8, D3DFMT_X8R8G8B8));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SaveImageToMemory(picture, EImageFileType::JPG, &bytes));
    fixture::WriteFile(dir / "DATA/TEXTURES/SYSTEM/invalid_texture.jpg", std::string(bytes.begin(), bytes.end()));

    std::unique_ptr<CShader> shader = Load("{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { MAP \"DATA\\TEXTURES\\none.tga\" } } }");
    const TexHandle handle = shader->GetPass(0)->stages[0].texture;
    EXPECT_NE(handle, 0u);
    ASSERT_TRUE(shader->BeginPassAnimated(0, m_device.get(), 0.0f));
    IDirect3DBaseTexture9* bound = m_device->GetTexture(0);
    EXPECT_NE(bound, nullptr);
    EXPECT_EQ(bound, m_device->GetCachedBitmap(handle));
    if (bound)
        bound->Release();
    shader->EndPassAnimated(0, m_device.get());
}

TEST_F(ShaderTest, AnimatedMapsBindTheFrameOfTheTime)
{
    m_device.m_known = {"f0.tga", "f1.tga", "f2.tga", "plain.tga"};
    std::unique_ptr<CShader> shader = Load(
        "{ STAGE MTEX BLEND ONE ZERO 3 { TOP_MUL 0 { ANIMMAP 3 \"f0.tga\" 1 \"f1.tga\" 1 \"f2.tga\" 2 }\n"
        "  TOP_MUL 0 { MAP \"plain.tga\" } TOP_MUL 0 { MAP DEFAULTMAP } } }");
    // Frame lengths 1, 1 and 2 end at 1, 2 and 4, and the time wraps at 4: 3.9 is still in the
    // third frame, 4.2 becomes 0.2 and takes the first, and -0.5 becomes 3.5 and takes the third.
    const struct {
        float t;
        TexHandle frame;
    } cases[] = {{0.5f, 1}, {1.5f, 2}, {3.9f, 3}, {4.2f, 1}, {-0.5f, 3}};
    for (const auto& c : cases) {
        // Texture 9 plays the part of what the caller bound. It is set before each pass, so the
        // check below notices a pass that touches stage 2.
        m_device.SetTexture(2, m_device.Texture(9));
        ASSERT_TRUE(shader->BeginPassAnimated(0, &m_device, c.t));
        EXPECT_EQ(m_device.GetTexture(0), m_device.Texture(c.frame)) << c.t;
        EXPECT_EQ(m_device.GetTexture(1), m_device.Texture(4));
        // "MAP DEFAULTMAP" leaves the stage to the caller.
        EXPECT_EQ(m_device.GetTexture(2), m_device.Texture(9));
        shader->EndPassAnimated(0, &m_device);
    }
    EXPECT_EQ((*m_device.GetStats())[STAT_ANIMATED_PASSES], 5);
    EXPECT_FALSE(shader->BeginPassAnimated(1, &m_device, 0.0f));
}

TEST_F(ShaderTest, AnimatedPassesSetTheTextureTransformsOfTheirTime)
{
    std::unique_ptr<CShader> shader = Load(
        "{ STAGE MTEX BLEND ONE ZERO 4 {\n"
        "  TOP_MUL 0 { TCMOD TCSCALE 2 2 }\n"
        "  TOP_MUL 0 { TCGEN TC_ENV TCMOD TCSHIFT 1 0.5 }\n"
        "  TOP_MUL 0 { TCGEN TC_PROJECTSHADOW }\n"
        "  TOP_MUL 0 { TCMOD TCTURB 1 2 3 4 5 6 7 8 TCMOD TCSCALE 3 3 }\n"
        "  ALPHAREF SQUARE 200 1 1 0 0 } }");
    Matrix44 projection = Diagonal(2, 2, 1, 1);
    projection.m[14] = 1;
    m_device.SetTransform(TRANSFORM_PROJECTION, projection);
    for (float t : {0.5f, 1.5f}) {
        ASSERT_TRUE(shader->BeginPassAnimated(0, &m_device, t));
        // The transform flags follow the coordinates: two for a plain scaled texture, three for
        // the environment generator, and three with projection for the shadow one.
        EXPECT_EQ(m_device.GetSamplerState(0, SAMPLER_TEXTURETRANSFORM), TEXTRANSFORM_COUNT2);
        ExpectMatrix(TextureTransform(m_device, 0), Diagonal(2, 2, 1, 1), "TCSCALE");
        EXPECT_EQ(m_device.GetSamplerState(1, SAMPLER_TEXTURETRANSFORM), TEXTRANSFORM_COUNT3);
        // The shift is speed times time and sits in the last column, elements 3 and 7: at t = 1.5
        // the speeds 1 and 0.5 give 1.5 and 0.75.
        Matrix44 shift = Diagonal(1, 1, 1, 1);
        shift.m[3] = t;
        shift.m[7] = 0.5f * t;
        ExpectMatrix(TextureTransform(m_device, 1), shift, "TCSHIFT");
        EXPECT_EQ(m_device.GetSamplerState(2, SAMPLER_TEXTURETRANSFORM), TEXTRANSFORM_COUNT3 | TEXTRANSFORM_PROJECTED);
        Matrix44 bias;
        // Takes clip coordinates to texture coordinates: u = 0.5x + 0.5w and v = -0.5y + 0.5w, so
        // x = y = w = 1 gives u = 1 and v = 0. The minus is needed because v runs downwards. The
        // projection has to act first, hence its place as the right factor.
        const float rows[16] = {0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(rows, rows + 16, bias.m);
        ExpectMatrix(TextureTransform(m_device, 2), bias.Multiply(projection), "TC_PROJECTSHADOW");
        // "TCTURB" has no matrix: the identity, reported once per shader.
        ExpectMatrix(TextureTransform(m_device, 3), Diagonal(3, 3, 1, 1), "TCTURB");
        // The square wave gives 200 at 0.5 and 0 at 1.5. GetAlphaRef below still answers 200 after
        // the second pass has set 0, so it does not follow the animation.
        EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_ALPHAREF), t < 1.0f ? 200 : 0);
        shader->EndPassAnimated(0, &m_device);
    }
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find("DATA\\SHADERS\\TEST\\test.shader: unsupported tcmod"), std::string::npos) << errors;
    // The first and last occurrence coincide, so the message came once although the pass began
    // twice.
    EXPECT_EQ(errors.find("unsupported tcmod"), errors.rfind("unsupported tcmod"));
    EXPECT_EQ(shader->GetAlphaRef(), 200);

    // Shaders with these generators load, but their pass refuses to begin, so a caller has to
    // check the result before drawing.
    for (const char* generator : {"TC_COPY 1", "TC_PLANAR 1 2 3 4 5 6 7 8"}) {
        std::unique_ptr<CShader> unsupported =
            Load(std::string("{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { TCGEN ") + generator + " } } }");
        EXPECT_FALSE(unsupported->BeginPassAnimated(0, &m_device, 0.0f)) << generator;
    }
}

TEST_F(ShaderTest, ProjectedTextureMatricesComeFromTheNamedNodesBox)
{
    std::unique_ptr<CShader> missing =
        Load("{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { PROJECT_TEXMATRIX \"nowhere\" } } }");
    // A matrix unlike the expected one, so that its replacement is seen. The pass then begins
    // twice to catch a message that is repeated.
    m_device.SetTransform(TRANSFORM_TEXTURE0, Diagonal(5, 5, 5, 5));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(missing->BeginPassAnimated(0, &m_device, 0.0f));
    ExpectMatrix(TextureTransform(m_device, 0), Matrix44(), "missing node");
    const std::string errors = TakeErrors();
    const std::string message = "CShader::CalcProjectionTextureMatrix(): cannto found node \"nowhere\"";
    EXPECT_NE(errors.find(message), std::string::npos) << errors;
    EXPECT_EQ(errors.find(message), errors.rfind(message));

    CBoxScene scene;
    // The fixture's core outlives this local scene and the node inside it, so the scene must be
    // detached again before the test returns.
    m_core->SetScene(&scene);
    Matrix44 view = Diagonal(1, 1, 1, 1);
    view.m[3] = 10;
    m_device.SetTransform(TRANSFORM_VIEW, view);
    std::unique_ptr<CShader> mirror =
        Load("{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { PROJECT_TEXMATRIX \"mirror\" } } }");
    ASSERT_TRUE(mirror->BeginPassAnimated(0, &m_device, 0.0f));
    Matrix44 projected;
    // Derived from the node's box as u = (x - 2) / 4 and v = (4 - z) / 8, hence 1/4, -2/4, -1/8
    // and 4/8. Going from x = 2 to 6 gives u from 0 to 1, and z = -4 to 4 gives v from 1 to 0; the
    // height plays no part.
    projected.m[0] = 0.25f;
    projected.m[3] = -0.5f;
    projected.m[6] = -0.125f;
    projected.m[7] = 0.5f;
    ExpectMatrix(mirror->GetPass(0)->stages[0].matrix, projected, "projection");
    // The stored matrix times the camera-to-world matrix.
    Matrix44 camera_to_world = Diagonal(1, 1, 1, 1);
    // Undoes the view's shift of +10. World x = 2 is camera x = 12, and the product gives 0.25 *
    // (12 - 10) - 0.5 = 0, the box's edge.
    camera_to_world.m[3] = -10;
    ExpectMatrix(TextureTransform(m_device, 0), projected.Multiply(camera_to_world), "transform");
    m_core->SetScene(nullptr);
}

TEST_P(ShaderDeviceTest, PassBlendingAndItsRecordedStates)
{
    std::unique_ptr<CShader> shader =
        Load("{ STAGE MTEX BLEND SRCALPHA ONE 0 { DISABLE_ALPHABLEND } STAGE MTEX BLEND DSTCOLOR ZERO 0 { } }");
    int blending = 9, source = 9, destination = 9;
    ASSERT_TRUE(shader->GetPassBlend(0, &blending, &source, &destination));
    // With blending disabled the factors are reported as -1, although the script names SRCALPHA
    // and ONE, so look at blending before using them.
    EXPECT_EQ(blending, 0);
    EXPECT_EQ(source, -1);
    EXPECT_EQ(destination, -1);
    ASSERT_TRUE(shader->GetPassBlend(1, &blending, &source, &destination));
    EXPECT_EQ(blending, 1);
    EXPECT_EQ(source, BLEND_DESTCOLOR);
    EXPECT_EQ(destination, BLEND_ZERO);
    EXPECT_FALSE(shader->GetPassBlend(2, &blending, &source, &destination));

    m_device->SetRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
    // A factor that neither pass names. Pass 0 has blending off and records no factors, so this
    // one must still be there while the pass is active.
    m_device->SetRenderState(RENDERSTATE_SRCBLEND, BLEND_INVDESTALPHA);
    ASSERT_TRUE(shader->BeginPass(0, m_device.get()));
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_ALPHABLENDENABLE), 0);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_SRCBLEND), BLEND_INVDESTALPHA);
    ASSERT_TRUE(shader->EndPass(0, m_device.get()));
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_ALPHABLENDENABLE), 1);
}

TEST_P(ShaderDeviceTest, LinearFilteringIsLeftToTheDeviceAndEveryOtherFilterRecordedAsPoint)
{
    std::unique_ptr<CShader> shader = Load(
        "{ STAGE MTEX BLEND ONE ZERO 2 { TOP_MUL 0 { MINFILTER FILTERLINEAR MIPFILTER FILTERLINEAR }\n"
        "  TOP_MUL 0 { MAGFILTER FILTERLINEAR MIPFILTER FILTERPOINT } } }");
    // The filters all start at 2, so a 2 read inside the pass means that the block left that
    // filter alone.
    for (int stage = 0; stage < 2; ++stage) {
        for (int kind : {SAMPLER_MINFILTER, SAMPLER_MAGFILTER, SAMPLER_MIPFILTER})
            m_device->SetSamplerState(stage, kind, 2);
    }
    ASSERT_TRUE(shader->BeginPass(0, m_device.get()));
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_MINFILTER), 2);
    // Stage 0 does not name MAGFILTER, and it is recorded as point all the same: leaving a filter
    // out does not leave it to the device.
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_MAGFILTER), 0);
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_MIPFILTER), 2);
    EXPECT_EQ(m_device->GetSamplerState(1, SAMPLER_MINFILTER), 0);
    EXPECT_EQ(m_device->GetSamplerState(1, SAMPLER_MAGFILTER), 2);
    // Point is 1 for the mip filter, where 0 means no mip filtering at all; for magnification
    // point is 0.
    EXPECT_EQ(m_device->GetSamplerState(1, SAMPLER_MIPFILTER), 1);
    shader->EndPass(0, m_device.get());
}

TEST_P(ShaderDeviceTest, EndingAPassRestoresExactlyTheStatesItChanged)
{
    std::unique_ptr<CShader> shader = Load(
        "{ STAGE MTEX BLEND SRCALPHA INVSRCALPHA 1 { TOP_MUL 0 { TEXADDRESS CLAMP } DEPTHFUNC CMP_ALWAYS\n"
        "    DISABLE_DEPTH_WRITE CULLNONE TEXTUREFACTOR 0x11223344 }\n"
        "  STAGE MTEX BLEND ONE ONE 1 { TOP_ADD 0 { } WIREFRAME ALPHATESTING ALPHAFUNC CMP_GREATER } }");
    const int states[] = {RENDERSTATE_ALPHABLENDENABLE, RENDERSTATE_SRCBLEND,  RENDERSTATE_DESTBLEND,
                          RENDERSTATE_ZFUNC,            RENDERSTATE_ZWRITEENABLE, RENDERSTATE_CULLMODE,
                          RENDERSTATE_TEXTUREFACTOR,    RENDERSTATE_FILLMODE, RENDERSTATE_ALPHATESTENABLE,
                          RENDERSTATE_ALPHAFUNC};
    // Runs parallel to states, so a state added there needs its value at the same place here. The
    // values are set after Load, so EndPass has to bring back what was current at BeginPass and
    // not what held when the blocks were recorded.
    const RSValue before[] = {0, BLEND_ZERO, BLEND_ONE, CMP_LESS, 1, CULL_CCW, 0x55, 2, 0, CMP_ALWAYS};
    for (size_t i = 0; i < std::size(states); ++i)
        m_device->SetRenderState(states[i], before[i]);
    m_device->SetSamplerState(0, SAMPLER_ADDRESS, 0);
    // Takes just the expected changes. States not listed must hold their starting value, so a pass
    // that touches a state without being told to fails as well.
    auto expect_states = [&](std::initializer_list<std::pair<int, RSValue>> changed, const char* when) {
        for (size_t i = 0; i < std::size(states); ++i) {
            RSValue expected = before[i];
            for (const auto& change : changed) {
                if (change.first == states[i])
                    expected = change.second;
            }
            EXPECT_EQ(m_device->GetRenderState(states[i]), expected) << when << ": state " << states[i];
        }
    };
    ASSERT_TRUE(shader->BeginPass(0, m_device.get()));
    expect_states({{RENDERSTATE_ALPHABLENDENABLE, 1}, {RENDERSTATE_SRCBLEND, BLEND_SRCALPHA},
                   {RENDERSTATE_DESTBLEND, BLEND_INVSRCALPHA}, {RENDERSTATE_ZFUNC, CMP_ALWAYS},
                   {RENDERSTATE_ZWRITEENABLE, 0}, {RENDERSTATE_CULLMODE, CULL_NONE},
                   {RENDERSTATE_TEXTUREFACTOR, 0x11223344}},
                  "pass 0");
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_ADDRESS), 2);
    ASSERT_TRUE(shader->EndPass(0, m_device.get()));
    expect_states({}, "after pass 0");
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_ADDRESS), 0);
    // Pass 1 says nothing of depth, culling or texture factor, so leftovers of pass 0 would show
    // up in this check.
    ASSERT_TRUE(shader->BeginPass(1, m_device.get()));
    expect_states({{RENDERSTATE_ALPHABLENDENABLE, 1}, {RENDERSTATE_SRCBLEND, BLEND_ONE},
                   {RENDERSTATE_DESTBLEND, BLEND_ONE}, {RENDERSTATE_FILLMODE, 1},
                   {RENDERSTATE_ALPHATESTENABLE, 1}, {RENDERSTATE_ALPHAFUNC, CMP_GREATER}},
                  "pass 1");
    ASSERT_TRUE(shader->EndPass(1, m_device.get()));
    expect_states({}, "after pass 1");
}

TEST_P(ShaderDeviceTest, ModifiedStagesRecordNoTransformAndTheIdentity)
{
    std::unique_ptr<CShader> shader = Load("{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { TCMOD TCSCALE 2 2 } } }");
    m_device->SetSamplerState(0, SAMPLER_TEXTURETRANSFORM, TEXTRANSFORM_COUNT3);
    m_device->SetTransform(TRANSFORM_TEXTURE0, Diagonal(7, 7, 7, 7));
    ASSERT_TRUE(shader->BeginPass(0, m_device.get()));
    // BeginPass switches the transform off and sets the identity in place of the script's scale.
    // The scale itself is set by BeginPassAnimated, as the test of transforms over time shows.
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_TEXTURETRANSFORM), 0);
    ExpectMatrix(TextureTransform(*m_device, 0), Diagonal(1, 1, 1, 1), "recorded");
    shader->EndPass(0, m_device.get());
    EXPECT_EQ(m_device->GetSamplerState(0, SAMPLER_TEXTURETRANSFORM), TEXTRANSFORM_COUNT3);
}

TEST_P(ShaderDeviceTest, BlocksAreReleasedAndRecordedAgainOverAReset)
{
    std::unique_ptr<CShader> shader = Load("{ STAGE MTEX BLEND ONE ONE 0 { WIREFRAME } }");
    ASSERT_NE(shader->GetPass(0)->apply_block, nullptr);
    ASSERT_NE(shader->GetPass(0)->restore_block, nullptr);
    // Direct3D 9 cannot reset a device while state blocks exist, so they are released first and
    // made again after the reset.
    shader->ReleaseStateBlocks();
    EXPECT_EQ(shader->GetPass(0)->apply_block, nullptr);
    EXPECT_EQ(shader->GetPass(0)->restore_block, nullptr);
    D3D()->SimulateDeviceLoss(1);
    int lost = 0;
    // Present returns 1 even though the device is lost; the loss is told through the argument
    // alone.
    ASSERT_EQ(m_device->Present(&lost), 1);
    ASSERT_EQ(lost, 1);
    ASSERT_EQ(m_device->CanResetDevice(), 1);
    ASSERT_EQ(m_device->BeginDeviceReset(), 1);
    ASSERT_EQ(m_device->ResetDevice(), 1);
    ASSERT_EQ(m_device->EndDeviceReset(), 1);
    ASSERT_TRUE(shader->CreateStateBlocks());
    // Set to something other than the 1 that WIREFRAME records, so both the change by the new
    // block and the return to 2 can be seen.
    m_device->SetRenderState(RENDERSTATE_FILLMODE, 2);
    ASSERT_TRUE(shader->BeginPass(0, m_device.get()));
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_FILLMODE), 1);
    ASSERT_TRUE(shader->EndPass(0, m_device.get()));
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_FILLMODE), 2);
}

TEST_F(ShaderTest, WithoutStateBlocksTheShaderSaysSoAndDrawsNothing)
{
    std::unique_ptr<CShader> shader = Load("{ STAGE MTEX BLEND ONE ONE 0 { WIREFRAME } }");
    // The recording device makes no state blocks. Load reports that and still returns a shader
    // that can be called.
    EXPECT_NE(TakeErrors().find("DATA\\SHADERS\\TEST\\test.shader: begin state block failed"), std::string::npos);
    EXPECT_FALSE(shader->CreateStateBlocks());
    m_device.SetRenderState(RENDERSTATE_FILLMODE, 2);
    // Without a block BeginPass succeeds and sets nothing, so true does not mean that the states
    // took effect. It returns false below for a pass the shader does not have.
    EXPECT_TRUE(shader->BeginPass(0, &m_device));
    EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_FILLMODE), 2);
    EXPECT_FALSE(shader->BeginPass(1, &m_device));
}

INSTANTIATE_TEST_SUITE_P(Backends, ShaderDeviceTest, testing::Values(Backend::kHeadless), BackendName);

} // namespace
} // namespace render_test
