// The light buffer and the light-mapped material pass on the engine's
// Direct3D device, headless: the technique rules (the cascade words, the
// 512-texel shadow map that is never soft, the light buffer's half texel), the
// debug clear colour that changes every frame, one stencil reference per
// overlapping spot light, and a whole frame in which a spot light shining at
// a light-mapped wall brightens its cone and leaves the rest at the light
// map's level. The test's renderer hands over the elements, receivers, lights
// and interaction draws that the world and the scene's interactions give a
// loaded level.
#include "rbackend/forward_light_support.h"
#include "rbackend/pixel_fixture.h"

#include "foundation/fs_fixture.h"
#include "game/camera/camera.h"
#include "mesh/meshes/mesh_base.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_texture.h"
#include "rbackend/lightbuf/lightbuf_rules.h"
#include "render/render_fixture.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/targets/render_target_texture.h"
#include "render/texture/tex_server.h"
#include "scene/lighting/light.h"
#include "scene/lighting/light_dist_map.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace rbackend_test {
namespace {

// The renderer with the light-mapped elements, the receivers with their lights and the draw of
// a lit receiver given by the test; every lit draw notes its light and stencil reference.
class CLightBufferRenderer : public CHLSL_Renderer {
public:
    using CHLSL_Renderer::CHLSL_Renderer;
    // Notes what one DrawLitInteraction call saw. The light is a borrowed pointer that tests
    // compare by identity, and the stencil reference is the raw device state at that moment.
    struct t_lit_draw {
        CLight* light;
        uint32_t stencil_ref;
    };

    // Appends the test's list and ignores the view and scene objects, so each frame draws the same
    // elements until a test assigns m_elements anew.
    void GatherLightMapElements(const CRenderView&, const std::vector<CSceneObject*>&, int,
                                std::vector<CRElement>* out) override
    {
        out->insert(out->end(), m_elements.begin(), m_elements.end());
    }
    void GatherLightReceivers(const CRenderView&, const std::vector<CSceneObject*>&,
                              std::vector<CSceneObject*>* out) override
    {
        out->insert(out->end(), m_receivers.begin(), m_receivers.end());
    }
    // Hands the same lights to whichever receiver asks, so with one receiver in m_receivers the
    // number of lit draws equals the number of lights.
    void GetReceiverLights(CSceneObject*, std::vector<CLight*>* out) override
    {
        out->insert(out->end(), m_lights.begin(), m_lights.end());
    }
    int HasLitInteraction(const CRenderView&, CLight*, CSceneObject*) override { return 1; }
    // Draws the receiver's one atom (a CMeshNode's) with the begun technique.
    int DrawLitInteraction(const CRenderView& view, CLight* light, CSceneObject* receiver, CShader* effect,
                           t_render_cache*) override
    {
        // Recorded before the receiver is examined or drawn, so a failed draw still leaves an
        // entry. The reference is read back from the device, which shows what the renderer set
        // before calling here.
        m_draws.push_back({light, uint32_t(GetDevice()->GetRenderState(RENDERSTATE_STENCILREF))});
        auto* node = dynamic_cast<CMeshNode*>(receiver);
        // A receiver of another class counts as drawn although nothing is submitted. A return of 0
        // is kept for a mesh node that does not deliver exactly one atom, or for a failed draw
        // call.
        if (!node)
            return 1;
        CRenderAtom atom;
        CRenderAtomRequest request;
        FillAtomRequest(&request, view, 0);
        request.out = &atom;
        request.capacity = 1;
        if (!node->GetRenderAtoms(&request) || request.count != 1)
            return 0;
        CRendDevice* device = GetDevice();
        device->SetStreamSource(0, atom.vb);
        device->SetIndices(atom.ib);
        device->SetVertexDeclaration(device->GetVertexDecl(atom.vertex_format));
        // The vertices go through an identity world matrix, so a receiver's own placement plays no
        // part here and its geometry has to be given in world space.
        Matrix44 identity;
        identity.SetIdentity();
        effect->SetMatrix(GetTechSlots()->GetStdParam(SP_WORLD), identity);
        // The technique has already begun, and in Direct3D effects a parameter changed inside a
        // pass reaches the device only on a commit. Drawing before this line would use the
        // previous world matrix.
        effect->CommitChanges();
        return device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, atom.min_index, atom.num_vertices,
                                            atom.start_index, atom.prim_count);
    }

    std::vector<CRElement> m_elements;
    std::vector<CSceneObject*> m_receivers;
    std::vector<CLight*> m_lights;
    // Grows from frame to frame and is not emptied by the renderer, so a test that counts draws
    // over two frames has to clear it in between.
    std::vector<t_lit_draw> m_draws;
};

// A white 4 x 4 texture as the texture cache holds it: an uncompressed 32-bit DDS file.
std::string WhiteDDS()
{
    // Thirty-two words make 128 bytes: the four-byte signature and then the 124-byte header. Word
    // n of the header proper therefore sits at index n + 1, and fields not set below stay zero.
    uint32_t header[32] = {};
    header[0] = 0x20534444u;  // "DDS "
    header[1] = 124;          // header size
    header[2] = 0x100Fu;      // caps, height, width, pitch, pixel format
    header[3] = 4;            // height
    header[4] = 4;            // width
    header[5] = 16;           // pitch
    // The pixel format block starts here, at byte 76 of the file: 4 bytes of signature and 72 of
    // header fields before it.
    header[19] = 32;          // pixel format size
    header[20] = 0x41u;       // RGB with alpha
    header[22] = 32;          // bits a pixel
    header[23] = 0x00FF0000u;
    header[24] = 0x0000FF00u;
    header[25] = 0x000000FFu;
    header[26] = 0xFF000000u;
    header[27] = 0x1000u;     // a texture
    // The pixels follow the header directly, 4 x 4 of them at 4 bytes each, so the file is 128 +
    // 64 = 192 bytes long. Bytes of 0xFF give opaque white whatever the channel order.
    std::string file(reinterpret_cast<const char*>(header), sizeof(header));
    file.append(4 * 4 * 4, char(0xFF));
    return file;
}

// A light-map wall of format kLightMapVertexFormat: the square of side `size` at depth z facing
// the camera at the origin, in one colour, both coordinate sets over the square.
struct t_lmap_vertex {
    // The vertices are copied into the buffer byte for byte, so the field order and the 32-byte
    // size (12 + 4 + 8 + 8) have to agree with kLightMapVertexFormat.
    float position[3];
    uint32_t colour;
    float uv[2];
    float lmap_uv[2];
};

// Owns what a frame merely borrows: the materials, lights, light map and wall buffers live here
// until TearDown, while the renderer's lists hold plain pointers to them. A test fills those lists
// through Renderer(), changes Settings() and then calls RenderFrame or LightBufferAfterClear.
class LightBufferTest : public RendererPixelTest {
protected:
    // Renderer() casts m_renderer down without a check, so this has to keep returning a
    // CLightBufferRenderer or a class derived from it.
    std::unique_ptr<CHLSL_Renderer> NewRenderer() override
    {
        return std::make_unique<CLightBufferRenderer>(m_core.get());
    }
    void SetUp() override
    {
        RendererPixelTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function. Without this check the
        // lines below would go on to use a core that may not have been made.
        if (HasFatalFailure())
            return;
        m_records = std::make_unique<CLightRecords>(m_core.get(), m_dir);
        ASSERT_TRUE(m_records->IsReady());
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        // The cached copy of "white.tga" at the root of the working folder.
        fixture::WriteFile(m_dir / TextureCachePath("", "white.tga", 0).substr(1), WhiteDDS());
    }
    // Undoes SetUp in reverse. The buffers go back while the device still exists, nodes and lights
    // go before the scene they were made in, the light records outlast the lights, and the base
    // class comes last.
    void TearDown() override
    {
        if (m_vb)
            m_device->ReleaseVertexBuffer(m_vb);
        if (m_ib)
            m_device->ReleaseIndexBuffer(m_ib);
        // Drops the one reference that CreateTexture gave in LightMap. The pointer stays null in
        // tests without a light map, hence the check.
        if (m_light_map)
            m_light_map->Release();
        m_nodes.clear();
        m_lights.clear();
        m_materials.clear();
        m_scene.reset();
        m_records.reset();
        RendererPixelTest::TearDown();
    }
    CLightBufferRenderer& Renderer() { return static_cast<CLightBufferRenderer&>(*m_renderer); }
    CHLSL_Renderer::t_settings& Settings() { return m_renderer->Settings(); }

    // The fixture keeps ownership and the returned pointer is good until TearDown. The check is an
    // EXPECT because a fatal assertion cannot be used in a function that returns a value, so a
    // failed material comes back as null.
    CShader* Material(const char* text)
    {
        m_materials.push_back(MakeMaterial(m_device.get(), text));
        EXPECT_NE(m_materials.back(), nullptr);
        return m_materials.back().get();
    }
    // A spot light at the origin shining along +z with the cone (degrees), white.
    CLight* Spot(float cone, float radius = 10.0f)
    {
        auto light = std::make_unique<CLight>(m_scene.get());
        light->SetType(1);
        light->SetColor(0xFFFFFFFFu);
        light->SetIntensity(3.0f);
        light->SetRadius(radius);
        light->fallof = cone;
        Matrix44 placement;
        placement.SetIdentity();
        light->SetLocalTM(placement, 1);
        light->ComputeAOE(radius);
        // Each direction of the distance map sees a million units far, well past the default
        // radius of 10, so the map hides no receiver from this light.
        light->GetDistMap()->Fill(1e6f);
        m_lights.push_back(std::move(light));
        return m_lights.back().get();
    }
    // The light map: a grey 4 x 4 texture of the level.
    IDirect3DBaseTexture9* LightMap(uint8_t level)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_device->GetD3DDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                                          nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        if (texture && texture->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
            // The pitch is in bytes and may be wider than the 16 bytes of a row, so it is divided
            // by 4 to step in pixels. Multiplying by 0x010101 repeats the level in the three
            // colour channels: 64 (0x40) becomes 0xFF404040.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] =
                        0xFF000000u | uint32_t(level) * 0x010101u;
            texture->UnlockRect(0);
        }
        // One slot holds the texture for TearDown to release, so a test makes one light map at
        // most.
        m_light_map = texture;
        return texture;
    }
    // The wall as one light-mapped element with the material and the light map.
    CRElement WallElement(float z, float size, CShader* shader, IDirect3DBaseTexture9* light_map)
    {
        const float h = size / 2;
        // v runs against y: the upper corners at y = h have v = 0, as the first row of a Direct3D
        // texture is its top.
        const t_lmap_vertex vertices[4] = {{{-h, -h, z}, 0xFFFFFFFFu, {0, 1}, {0, 1}},
                                           {{-h, h, z}, 0xFFFFFFFFu, {0, 0}, {0, 0}},
                                           {{h, h, z}, 0xFFFFFFFFu, {1, 0}, {1, 0}},
                                           {{h, -h, z}, 0xFFFFFFFFu, {1, 1}, {1, 1}}};
        // Both triangles share the diagonal from vertex 0 to 2 and run clockwise as the camera at
        // the origin sees them, which Direct3D takes as front-facing by default.
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_vb = m_device->CreateVertexBuffer(4, kLightMapVertexFormat, BUFFER_MANAGED);
        m_ib = m_device->CreateIndexBuffer(6, BUFFER_MANAGED);
        std::memcpy(m_device->LockVertexBufferAll(m_vb, 0, 0), vertices, sizeof(vertices));
        m_device->UnlockVertexBuffer(m_vb);
        std::memcpy(m_device->LockIndexBufferAll(m_ib, 0, 0), indices, sizeof(indices));
        m_device->UnlockIndexBuffer(m_ib);
        // The element keeps only the address of the material, so it has to be a fixture member; a
        // local would be gone before the frame is drawn.
        m_material.shader = shader;
        CRElement element;
        element.vb = m_vb;
        element.ib = m_ib;
        element.lmap_textures[1] = light_map;
        element.material = &m_material;
        element.triangle_count = 2;
        element.max_vertex = 3;
        // With the cascade bit the wall avoids the _NO_CSM techniques, so it takes the plain or
        // the soft light-map technique according to the settings.
        element.tag = kElementCascadeReceiver;
        element.ordinal = 1;
        // Sets indices 0, 5 and 10, the diagonal of three rows of four, so the wall is neither
        // scaled nor turned.
        for (int r = 0; r < 3; ++r)
            element.world[5 * r] = 1.0f;
        return element;
    }
    // One frame looking from the origin along +z with a world to draw → the back buffer.
    std::vector<uint32_t> RenderFrame()
    {
        // The camera and the world are locals that the view points at, which is enough because
        // DrawFrame finishes with them before this function returns.
        CCamera camera;
        camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
        EXPECT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);
        CBaseObject world;
        CRenderView view;
        view.scene = m_scene.get();
        view.camera = &camera;
        view.world = &world;
        view.time = 1.0f;
        return DrawFrame(view);
    }
    // The light buffer after RenderLightBuffer over nothing → its pixels.
    std::vector<uint32_t> LightBufferAfterClear()
    {
        // No objects are passed, so what remains in the buffer is its clear colour. The pass has
        // to run between BeginScene and EndScene, and the surface is read back after the scene is
        // closed.
        CRenderView view;
        view.scene = m_scene.get();
        EXPECT_EQ(m_device->BeginScene(), 1);
        EXPECT_EQ(m_renderer->RenderLightBuffer(view, {}), 1);
        m_device->EndScene(0);
        int width = 0;
        CRenderTargetTexture* buffer = m_renderer->GetScreenTarget();
        // Without a screen target the result is empty, so callers check for that before they index
        // a pixel.
        return buffer ? render_test::ReadSurface(m_device->GetD3DDevice(), buffer->GetSurface(), &width)
                      : std::vector<uint32_t>();
    }

    std::unique_ptr<CLightRecords> m_records;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::vector<std::unique_ptr<CMeshNode>> m_nodes;
    std::vector<std::unique_ptr<CLight>> m_lights;
    std::vector<std::unique_ptr<CShader>> m_materials;
    CMesh::t_material m_material;
    t_vb_record* m_vb = nullptr;
    t_ib_record* m_ib = nullptr;
    IDirect3DTexture9* m_light_map = nullptr;
};

TEST_F(LightBufferTest, MaterialTechniquesFollowTheCascadeAndVertexLightMapBits)
{
    CShader* shader = Material(kOpaqueMaterial);
    CMesh::t_material material;
    material.shader = shader;
    // The expected offset adds up from the bits: 3 for a vertex light map, then 2 if the cascades
    // are rendered separately and the cascade bit is clear, otherwise 1 for soft shadows. Separate
    // cascades with only the vertex bit give 3 + 2 = 5.
    struct {
        int separate_csm, soft, tag, expected;
    } const cases[] = {
        {1, 0, 0, T_LMAP_COMBINE_DIFF_LIGHTING + 2},  // _NO_CSM without the cascade bit
        {1, 1, 0, T_LMAP_COMBINE_DIFF_LIGHTING + 2},
        {1, 0, kElementCascadeReceiver, T_LMAP_COMBINE_DIFF_LIGHTING},
        {1, 1, kElementCascadeReceiver, T_LMAP_COMBINE_DIFF_LIGHTING + 1},
        {0, 1, 0, T_LMAP_COMBINE_DIFF_LIGHTING + 1},
        {1, 0, kElementVertexLightMap, T_LMAP_COMBINE_DIFF_LIGHTING + 5},  // _LM_VERTEX_NO_CSM
        {0, 0, kElementVertexLightMap | kElementCascadeReceiver, T_LMAP_COMBINE_DIFF_LIGHTING + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.separate_csm << " " << c.soft << " " << c.tag);
        Settings().lm_separate_csm_rendering = c.separate_csm;
        Settings().enable_soft_shadows = c.soft;
        CRElement element;
        element.material = &material;
        element.tag = uint8_t(c.tag);
        EXPECT_EQ(SelectMaterialTechnique(Settings(), element), c.expected);
    }
    // A material without a shader has no technique to choose from, so the answer is T_LMAP_INVALID
    // and not an offset from the first technique.
    CMesh::t_material no_shader;
    CRElement element;
    element.material = &no_shader;
    EXPECT_EQ(SelectMaterialTechnique(Settings(), element), T_LMAP_INVALID);
}

TEST(LightBufferRules, SpotTechniquesAreSoftOnlyFromA1024Map)
{
    CHLSL_Renderer::t_settings settings;
    // Soft shadows need the local shadows, the soft setting and the larger map together. The last
    // row shows that switching local shadows off wins over the material maps and the soft setting
    // alike.
    struct {
        int local, soft, maps, size, expected;
    } const cases[] = {
        {1, 1, 0, 512, T_DYNAMIC_SPOTLIGHT_1_CHEAP},
        {1, 1, 0, 1024, T_DYNAMIC_SPOTLIGHT_1_CHEAP_SOFTSHADOWS},
        {1, 0, 0, 1024, T_DYNAMIC_SPOTLIGHT_1_CHEAP},
        {1, 1, 1, 512, T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT},
        {1, 1, 1, 1024, T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT_SOFTSHADOWS},
        {0, 1, 1, 1024, T_DYNAMIC_SPOTLIGHT_1_CHEAP_NONSHADOWED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local << " " << c.soft << " " << c.maps << " " << c.size);
        settings.enable_local_shadows = c.local;
        settings.enable_soft_shadows = c.soft;
        settings.enable_material_maps = c.maps;
        EXPECT_EQ(SelectSpotLightTechnique(settings, c.size), c.expected);
    }
}

TEST(LightBufferRules, TheLightBufferIsSampledHalfATexelIn)
{
    float offset[2] = {};
    // Half a texel is 0.5 / 1024 across and 0.5 / 512 down. Both are powers of two and exact in a
    // float, so the checks can ask for equality.
    LightBufferUVOffset(1024, 512, offset);
    EXPECT_EQ(offset[0], 0.00048828125f);
    EXPECT_EQ(offset[1], 0.0009765625f);
}

TEST(LightBufferRules, ElementsSortOpaqueFirstThenByTechniqueAlphaTestAndPage)
{
    // Each element tests one key against a weaker one. Element 0 goes last for being translucent
    // despite its low technique, element 1 follows for technique 7, and element 2 loses to element
    // 3 on the alpha test although its page is lower.
    CRElement elements[4];
    elements[0].translucent = 1;
    elements[0].technique = 6;
    elements[1].technique = 7;
    elements[2].technique = 6;
    elements[2].tag = kElementAlphaTested;
    elements[3].technique = 6;
    elements[3].page = 1;
    std::vector<CRElement*> order = {&elements[0], &elements[1], &elements[2], &elements[3]};
    std::sort(order.begin(), order.end(), CompareLightMapElements);
    EXPECT_EQ(order, (std::vector<CRElement*>{&elements[3], &elements[2], &elements[1], &elements[0]}));
    // The material pass ignores the page.
    elements[3].page = 9;
    // Elements 2 and 3 now tie on technique and alpha test, which leaves the vertex buffer to
    // decide: null comes before 16, although element 3 has page 9. The address is only a sort key
    // and belongs to no real record.
    elements[2].tag = 0;
    elements[2].vb = reinterpret_cast<t_vb_record*>(uintptr_t(16));
    std::sort(order.begin(), order.end(), CompareMaterialElements);
    EXPECT_EQ(order, (std::vector<CRElement*>{&elements[3], &elements[2], &elements[1], &elements[0]}));
}

TEST_F(LightBufferTest, TheDebugClearTakesANewColourEveryFrame)
{
    ASSERT_NE(m_renderer->GetScreenTarget(), nullptr);
    const std::vector<uint32_t> plain = LightBufferAfterClear();
    ASSERT_FALSE(plain.empty());
    // The mask removes alpha, so only the colour has to be black while the debug setting is off.
    EXPECT_EQ(plain[0] & 0xFFFFFFu, 0u);
    Settings().enable_dbg = 1;
    const std::vector<uint32_t> first = LightBufferAfterClear();
    // No setting changes between the two calls, so a difference in colour can only come from the
    // renderer moving on by a frame.
    const std::vector<uint32_t> second = LightBufferAfterClear();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(first.front(), first.back()) << "one colour over the whole buffer";
    EXPECT_NE(first[0] & 0xFFFFFFu, second[0] & 0xFFFFFFu);
}

TEST_F(LightBufferTest, OverlappingSpotLightsTakeStencilReferencesOneTwoThree)
{
    auto wall = MakeQuadNode(m_scene.get(), m_device.get(), Material(kOpaqueMaterial), 0.0f, 0.0f, 5.0f, 8.0f,
                             0xFFFFFFFFu);
    Renderer().m_receivers = {wall.get()};
    // Three equal lights at the same place cover the same part of the wall, so their contributions
    // overlap fully and each needs a reference of its own.
    Renderer().m_lights = {Spot(40.0f), Spot(40.0f), Spot(40.0f)};
    RenderFrame();
    ASSERT_EQ(Renderer().m_draws.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Renderer().m_draws[i].stencil_ref, i + 1);
    EXPECT_NE(Renderer().m_draws[0].light, Renderer().m_draws[1].light);
    EXPECT_NE(Renderer().m_draws[1].light, Renderer().m_draws[2].light);
    // Without the stencil scheme no reference is set.
    Renderer().m_draws.clear();
    // The list was emptied just above, so the counts start again. The references are compared with
    // each other and not with a fixed value, since the state is simply left as it was.
    Settings().lm_dlight_use_stencil_fix = 0;
    RenderFrame();
    ASSERT_EQ(Renderer().m_draws.size(), 3u);
    EXPECT_EQ(Renderer().m_draws[2].stencil_ref, Renderer().m_draws[0].stencil_ref);
}

TEST_F(LightBufferTest, ASpotLightOnALightMappedWallBrightensItsConeOnly)
{
    Settings().enable_lights_clip_planes = 1;
    // The name resolves to the cached file written in SetUp. White leaves the light map unchanged
    // when multiplied, so the wall shows the light map's own level.
    CShader* material = Material("{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { MAP \"white.tga\" } } }");
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetMaterialInfo().textures[0], 0u) << "the material's white texture";
    Renderer().m_elements = {WallElement(5.0f, 8.0f, material, LightMap(64))};
    const std::vector<uint32_t> unlit = RenderFrame();
    ASSERT_EQ(unlit.size(), size_t(kSize * kSize));
    // Takes the green channel, bits 8 to 15. The wall, light map and light are all grey or white,
    // so one channel stands for the brightness: 0xFF404040 gives 64.
    const auto level = [](uint32_t pixel) { return int((pixel >> 8) & 0xFF); };
    const uint32_t centre = unlit[size_t(kSize / 2 * kSize + kSize / 2)];
    EXPECT_NEAR(level(centre), 64, 3) << "the light map's level";
    EXPECT_NEAR(level(unlit[0]), 64, 3);

    // The receiver covers the same square at the same depth as the light-mapped element, so what
    // the spot light writes into the light buffer lines up with the wall that samples it.
    auto wall = MakeQuadNode(m_scene.get(), m_device.get(), Material(kOpaqueMaterial), 0.0f, 0.0f, 5.0f, 8.0f,
                             0xFFFFFFFFu);
    Renderer().m_receivers = {wall.get()};
    Renderer().m_lights = {Spot(30.0f)};
    const std::vector<uint32_t> lit = RenderFrame();
    ASSERT_EQ(lit.size(), unlit.size());
    EXPECT_GT(level(lit[size_t(kSize / 2 * kSize + kSize / 2)]), 64 + 60) << "inside the cone";
    // At depth 5 a 60 degree view reaches 2.89 units to each side, so a screen corner lies about
    // 4.08 units from the axis, some 39 degrees off it. That is outside the cone even if its 30
    // degrees are taken as the half angle.
    for (size_t corner : {size_t(0), size_t(kSize - 1), size_t(kSize * (kSize - 1)), size_t(kSize * kSize - 1)})
        EXPECT_NEAR(level(lit[corner]), 64, 3) << "outside the cone, pixel " << corner;
}

} // namespace
} // namespace rbackend_test
