// The renderer's render-atom dispatch on the layer recording device with the
// shipped effects: nodes filling the 4096-atom store and the dispatch before
// the node that needs room, the split into terrain, translucent and forward
// lists, atoms without a shader, editor-selected terrain, decal atoms asked
// of the scene's decal system, the cached material states, hardware fog and
// the forward order of the atoms.
#include "rbackend/renderer_layer_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "rbackend/renderer/atom_change_cache.h"
#include "rbackend/renderer/hw_fog.h"
#include "rbackend/renderer/material_states.h"
#include "rbackend/renderer/terrain_material.h"
#include "scene/scene_imports.h"
#include "scene/sky/sky_dome.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace rbackend_test {
namespace {

// A node that writes m_count copies of its template atom (node and serial its own).
class CAtomNode : public scene_support::CBoxNode {
public:
    using CBoxNode::CBoxNode;
    // Fills the request all or nothing. Every atom of one call carries the same serial, taken by
    // raising the request's counter, so the atoms of one node share a serial and those of the next
    // node get another. A refusal returns 0 with count 0 and leaves the counter as it was.
    int GetRenderAtoms(CRenderAtomRequest* request) override
    {
        ++m_calls;
        request->count = 0;
        // An exact fit is accepted: 4095 atoms pass with a capacity of 4095, 4096 do not.
        if (m_count > request->capacity)
            return 0;
        const int32_t serial = ++request->serial;
        for (int i = 0; i < m_count; ++i) {
            request->out[i] = m_atom;
            request->out[i].node = this;
            request->out[i].serial = serial;
        }
        request->count = m_count;
        return 1;
    }

    CRenderAtom m_atom;
    int m_count = 0;
    // Counts refused calls too, since it goes up before the capacity check; a node that is refused
    // once and then asked again shows 2.
    int m_calls = 0;
};

// A decal system that notes every part it is asked about and answers m_answer atoms of m_shader.
class CFakeDecals : public CSceneService, public IDecalAtomSource {
public:
    int ReadSection(CIStream*, int32_t) override { return 1; }
    int UpdateDecals(float) override { return 1; }
    // Appends to m_asked without clearing it, so a test that runs several passes has to empty the
    // list between them. The atoms written are limited by capacity, and with m_answer at 0 the
    // call still succeeds with no atoms.
    int GetRenderDecals(const t_decal_visible_part* parts, int part_count, CRenderAtom* atoms, int* count,
                        int capacity, int32_t) override
    {
        ++m_calls;
        for (int i = 0; i < part_count; ++i)
            m_asked.push_back({parts[i].node, parts[i].mesh});
        *count = std::min(m_answer, capacity);
        for (int i = 0; i < *count; ++i) {
            atoms[i] = CRenderAtom();
            atoms[i].shader = m_shader;
            atoms[i].serial = 1;
            // The count 7 marks decal draws; the nodes of the decal test use 1 and 2, so the two
            // kinds can be told apart in the recorded draws.
            atoms[i].prim_count = 7;
        }
        return 1;
    }

    std::vector<std::pair<CBaseObject*, CMesh*>> m_asked;
    int m_answer = 0;
    int m_calls = 0;
    CShader* m_shader = nullptr;
};

// A scene whose decal system and sky dome are plain pointers set by the test. It does not own
// them, and null stands for a scene that has none.
class CDispatchScene : public scene_support::CTestScene {
public:
    using CTestScene::CTestScene;
    CSceneService* GetDecals() const override { return m_decals; }
    CBaseObject* GetSkyDome() override { return m_sky; }
    CSceneService* m_decals = nullptr;
    CBaseObject* m_sky = nullptr;
};

// A shader of the terrain type with terrain data.
class CFakeTerrainShader : public CShader, public ITerrainMaterialSource {
public:
    using CShader::CShader;
    int GetShaderType() override { return 2; }
    const t_terrain_material* GetTerrainMaterial() override { return &m_material; }
    t_terrain_material m_material;
};

// Holds a renderer, a scene and a view over m_nodes. The view keeps the address of the vector
// itself, so tests change the visible set by clearing and refilling it. Nodes are owned by m_owned
// and stay alive until TearDown, even after they leave m_nodes.
class AtomDispatchTest : public HLSLRendererLayerTest {
protected:
    void SetUp() override
    {
        HLSLRendererLayerTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be looked for here before the renderer is made.
        if (HasFatalFailure())
            return;
        MakeRenderer();
        ASSERT_EQ(Init(), 1);
        m_scene = std::make_unique<CDispatchScene>(m_core.get());
        m_view.scene = m_scene.get();
        m_view.visible_nodes = &m_nodes;
        m_plain = MakeShader("{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { } } }");
        m_translucent = MakeShader("{ STAGE MTEX BLEND SRCALPHA INVSRCALPHA 1 { TOP_MUL 0 { } } }");
        // The translucent tests depend on this flag, so a shader text that no longer yields it
        // stops the test here instead of failing later in the atom lists.
        ASSERT_EQ(m_translucent->GetMaterialInfo().flags & MATERIAL_ALPHA_BLEND, MATERIAL_ALPHA_BLEND);
        TakeLines();
    }
    // Takes things down in reverse order of use: the raw node pointers, the nodes, the scene they
    // were built with, then the shaders and the renderer while the device still exists. The base
    // class comes last.
    void TearDown() override
    {
        m_nodes.clear();
        m_owned.clear();
        m_scene.reset();
        m_plain.reset();
        m_translucent.reset();
        // SetUp can return before the renderer is made, and TearDown still runs then.
        if (m_renderer)
            m_renderer->Done(m_device.get());
        HLSLRendererLayerTest::TearDown();
    }
    std::unique_ptr<CShader> MakeShader(const std::string& text)
    {
        auto shader = std::make_unique<CShader>(m_device.get());
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource("DATA\\SHADERS\\test.shader", &source, nullptr, 0);
        CShader* custom = nullptr;
        // EXPECT is used because googletest's ASSERT macros need a function returning void. A text
        // that fails to parse is therefore reported, but the shader is still returned.
        EXPECT_TRUE(shader->Init(&stream, &custom, {}, 1)) << text << TakeLines();
        // Init can hand back a second shader through custom; it is not needed here and belongs to
        // this function. Deleting null does nothing.
        delete custom;
        return shader;
    }
    // A visible node of count atoms of the shader, told apart in the draws by its primitive count.
    CAtomNode* AddNode(int count, CShader* shader, int primitives)
    {
        // Ownership goes to m_owned and m_nodes gets the bare pointer, so the returned node can
        // still be checked after a pass and after m_nodes is cleared.
        m_owned.push_back(std::make_unique<CAtomNode>(m_scene.get()));
        CAtomNode* node = m_owned.back().get();
        node->m_count = count;
        node->m_atom.shader = shader;
        node->m_atom.prim_count = primitives;
        node->m_atom.num_vertices = 3;
        m_nodes.push_back(node);
        return node;
    }
    // The primitive counts of the indexed draws, in order.
    std::vector<int> Draws()
    {
        // Reads everything the device has recorded since m_draws was last cleared, so a test that
        // looks at one pass out of several must clear it first.
        std::vector<int> out;
        for (const auto& draw : m_device->m_draws)
            if (draw.call == "DrawIndexedPrimitive")
                out.push_back(draw.primitives);
        return out;
    }

    std::unique_ptr<CDispatchScene> m_scene;
    std::vector<std::unique_ptr<CAtomNode>> m_owned;
    std::vector<CSceneObject*> m_nodes;
    CRenderView m_view;
    std::unique_ptr<CShader> m_plain, m_translucent;
};

TEST_F(AtomDispatchTest, DispatchesTheFullStoreBeforeTheNodeThatNeedsRoom)
{
    // The capacity offered is the store size less the atoms gathered and the spare slot. After
    // 4094 atoms it is 4096 - 4094 - 1 = 1, so the second node fits at its first call. After 4095
    // it is 0: the node refuses, the store is dispatched and the node is asked again.
    struct {
        int first;
        int second_calls;
    } const cases[] = {{4094, 1}, {4095, 2}};  // one slot always stays free
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        m_nodes.clear();
        m_device->m_draws.clear();
        CAtomNode* first = AddNode(c.first, m_plain.get(), 1);
        CAtomNode* second = AddNode(1, m_plain.get(), 2);
        EXPECT_EQ(m_renderer->RenderVisibleNodes(m_view, m_nodes), 1);
        EXPECT_EQ(first->m_calls, 1);
        EXPECT_EQ(second->m_calls, c.second_calls);
        const std::vector<int> draws = Draws();
        // Each atom gives one draw, whether it went out in one batch or two: 4095 draws in the
        // first case and 4096 in the second.
        ASSERT_EQ(draws.size(), size_t(c.first + 1));
        // Only the split case fixes the place of the second node's draw; within a single batch the
        // test leaves the order open.
        if (c.second_calls == 2) {
            EXPECT_EQ(draws.back(), 2);  // drawn in a batch of its own, after every atom of the first
        }
        EXPECT_EQ(std::count(draws.begin(), draws.end(), 1), c.first);
    }
}

TEST_F(AtomDispatchTest, ANodeThatCannotFillAnEmptyStoreEndsThePass)
{
    AddNode(2, m_plain.get(), 1);
    // An empty store offers 4095 places, so a node with 4096 atoms can never fit. It is refused
    // after the first two atoms, those are dispatched, and it is refused again on the empty store.
    // That second refusal makes the pass return 0 before the next node is asked.
    CAtomNode* huge = AddNode(CHLSL_Renderer::kAtomStore, m_plain.get(), 2);
    CAtomNode* after = AddNode(1, m_plain.get(), 3);
    EXPECT_EQ(m_renderer->RenderVisibleNodes(m_view, m_nodes), 0);
    EXPECT_EQ(huge->m_calls, 2);
    EXPECT_EQ(after->m_calls, 0);
    EXPECT_EQ(Draws(), std::vector<int>({1, 1}));  // what was gathered before it is drawn
}

TEST_F(AtomDispatchTest, SplitsTheAtomsIntoTerrainTranslucentAndForward)
{
    CFakeTerrainShader terrain(m_device.get());
    AddNode(1, nullptr, 1);                  // no shader: forward, invalid, not drawn
    AddNode(2, m_translucent.get(), 2);      // translucent: kept for the translucent pass
    AddNode(1, &terrain, 3);                 // terrain pass
    CAtomNode* selected = AddNode(1, &terrain, 4);  // editor-selected terrain: forward
    // Adds the bit to the flags already set, so the node differs from the terrain node before it
    // only in being selected.
    selected->SetSysFlags(selected->GetSysFlags() | SCENE_OBJECT_SELECTED);
    AddNode(1, m_plain.get(), 5);

    EXPECT_EQ(m_renderer->RenderVisibleNodes(m_view, m_nodes), 1);
    // Sorted because the test checks which atoms are drawn, not the order of the passes. The
    // missing values 1 and 2 are the atom without a shader and the two translucent ones.
    std::vector<int> draws = Draws();
    std::sort(draws.begin(), draws.end());
    EXPECT_EQ(draws, std::vector<int>({3, 4, 5}));
    ASSERT_EQ(m_renderer->GetTranslucentAtoms().size(), 2u);
    EXPECT_EQ(m_renderer->GetTranslucentAtoms()[0]->prim_count, 2);

    // The store keeps the atoms in the order they were gathered: slot 0 has no shader, 1 and 2 are
    // translucent, 3 is terrain, 4 is the selected terrain and 5 the plain atom. The technique
    // sits in the eight bits of the sort key from bit 10 up.
    const CRenderAtom* store = m_renderer->GetAtomStore();
    EXPECT_EQ((store[0].sort_key >> 10) & 0xFF, uint32_t(T_OUTDOOR_INVALID));
    EXPECT_EQ((store[4].sort_key >> 10) & 0xFF, uint32_t(T_OUTDOOR_EDITOR_SELECTED_OBJ));
    EXPECT_EQ((store[5].sort_key >> 10) & 0xFF, uint32_t(T_DLIGHT_FIRST + 32));  // S0_P0, hard shadows
}

TEST_F(AtomDispatchTest, KeepsOnlyTheLastBatchsTranslucentAtoms)
{
    AddNode(3, m_translucent.get(), 1);
    // 3 + 4092 = 4095 atoms fill the store up to its spare slot, so the next node starts a second
    // batch. The three translucent atoms of the first batch are then no longer listed, and only
    // the one gathered in the second remains.
    AddNode(CHLSL_Renderer::kAtomStore - 4, m_plain.get(), 2);
    AddNode(2, m_plain.get(), 3);  // forces a dispatch first
    AddNode(1, m_translucent.get(), 4);
    EXPECT_EQ(m_renderer->RenderVisibleNodes(m_view, m_nodes), 1);
    ASSERT_EQ(m_renderer->GetTranslucentAtoms().size(), 1u);
    EXPECT_EQ(m_renderer->GetTranslucentAtoms()[0]->prim_count, 4);
}

TEST_F(AtomDispatchTest, AsksTheDecalSystemOncePerPassForTheAtomsWithNodeAndMesh)
{
    CFakeDecals decals;
    decals.m_shader = m_plain.get();
    int mesh_stand_in = 0;
    auto* mesh = reinterpret_cast<CMesh*>(&mesh_stand_in);  // handed through, never read
    CAtomNode* with_mesh = AddNode(3, m_plain.get(), 1);
    with_mesh->m_atom.mesh = mesh;
    AddNode(2, m_plain.get(), 2);  // no mesh: not asked

    // The first case has the setting on but no system, the second a system with the setting off.
    // Only with both are parts asked for, one for each of the three atoms that have a mesh.
    struct {
        int enable_decals, has_system, asked;
    } const cases[] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.enable_decals) + " " + std::to_string(c.has_system));
        decals.m_asked.clear();
        decals.m_calls = 0;
        m_renderer->Settings().enable_decals = c.enable_decals;
        m_scene->m_decals = c.has_system ? &decals : nullptr;
        EXPECT_EQ(m_renderer->RenderVisibleNodes(m_view, m_nodes), 1);
        ASSERT_EQ(decals.m_asked.size(), size_t(c.asked));
        EXPECT_EQ(decals.m_calls, c.asked ? 1 : 0) << "one call for all parts of the pass";
        for (const auto& asked : decals.m_asked)
            EXPECT_EQ(asked, std::make_pair(static_cast<CBaseObject*>(with_mesh), mesh));
    }

    // Decal atoms the system writes are drawn by the decal pass.
    decals.m_answer = 1;
    // The last case above left decals enabled and the system attached, and this pass relies on
    // that. The draws of the earlier passes are dropped so that only this one is counted.
    m_device->m_draws.clear();
    EXPECT_EQ(m_renderer->RenderVisibleNodes(m_view, m_nodes), 1);
    const std::vector<int> draws = Draws();
    EXPECT_EQ(std::count(draws.begin(), draws.end(), 7), 1);
}

TEST(MaterialStates, SwitchOnlyWhatTheMaterialChanges)
{
    CRecordingRendDevice device;
    CShader shader(&device);
    // The cache starts from the states the device really has, so the first call already skips
    // those that match.
    t_material_state_cache cache = ReadMaterialStates(&device);
    int changes = 0;
    t_material_info material;

    material.flags = MATERIAL_ALPHATEST | MATERIAL_ALPHA_BLEND;
    ApplyMaterialStates(&device, &shader, material, &cache, &changes);
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_ALPHATESTENABLE), 1);
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_ALPHABLENDENABLE), 1);
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_ZWRITEENABLE), 0);
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_CULLMODE), 1);
    // Turning blending on also turns depth writes off, but that does not add to the count: four
    // states are checked and three changes counted.
    EXPECT_EQ(changes, 3);  // test, blend, cull (the reference 0 is already there)

    // Empties the record of calls, so that the next check sees only what the second, identical
    // call sends.
    device.ClearJournal();
    ApplyMaterialStates(&device, &shader, material, &cache, &changes);
    EXPECT_TRUE(device.Lines("SetRenderState").empty());  // nothing changed
    EXPECT_EQ(changes, 3);

    material.flags = MATERIAL_TWO_SIDED;
    ApplyMaterialStates(&device, &shader, material, &cache, &changes);
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_ALPHATESTENABLE), 0);
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_ALPHABLENDENABLE), 0);
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_ZWRITEENABLE), 1);
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_CULLMODE), 2);
    // The counter runs on over the calls: three from the first, none from the repeat and three
    // more here for test, blend and cull.
    EXPECT_EQ(changes, 6);
}

// The return value tells whether anything had to be sent to the device. Each pair of calls repeats
// the same values, so the second must answer false.
TEST(AtomChangeCache, RebindsOnlyWhatDiffers)
{
    CRecordingRendDevice device;
    CAtomChangeCache cache(&device);
    CRenderAtom a, b;
    a.vertex_format = b.vertex_format = 0x142;
    a.serial = 1;
    b.serial = 1;
    EXPECT_TRUE(cache.BindGeometry(a));   // the format's declaration
    EXPECT_FALSE(cache.BindGeometry(b));  // same buffers and format
    EXPECT_TRUE(cache.SetWorld(nullptr, nullptr, a));
    EXPECT_FALSE(cache.SetWorld(nullptr, nullptr, b));  // equal serials share World
    // Only the serial changes here, which shows that World is keyed by it. Atoms that need
    // different matrices must therefore not share a serial.
    b.serial = 2;
    EXPECT_TRUE(cache.SetWorld(nullptr, nullptr, b));
    EXPECT_TRUE(cache.BindTexture(0, 0));  // the first bind of a stage always goes out
    EXPECT_FALSE(cache.BindTexture(0, 0));
}

// The techniques 40, 10, 5 and 1 run against the expected order, so the state bits from bit 20 up
// must decide. Comparing the keys as plain numbers would fail as well: the translucent key, 1 <<
// 20 plus 5120, is smaller than the alpha-tested one, 2 << 20 plus 10240, yet has to come after
// it.
TEST(AtomOrder, OpaqueFirstThenByTechniqueAndState)
{
    CRenderAtom opaque, alpha_tested, translucent, translucent_tested;
    opaque.sort_key = 40u << 10;
    alpha_tested.sort_key = (10u << 10) | (0x2u << 20);
    translucent.sort_key = (5u << 10) | (0x1u << 20);
    translucent_tested.sort_key = (1u << 10) | (0x3u << 20);
    std::vector<CRenderAtom*> atoms = {&translucent_tested, &translucent, &alpha_tested, &opaque};
    std::sort(atoms.begin(), atoms.end(), CompareRenderAtomsByKey);
    EXPECT_EQ(atoms, std::vector<CRenderAtom*>({&opaque, &alpha_tested, &translucent, &translucent_tested}));
}

TEST_F(AtomDispatchTest, SelectsTheDynamicLightTechnique)
{
    m_renderer->Settings().enable_soft_shadows = 1;
    EXPECT_EQ(m_renderer->SelectDLightTechnique(2, 3, 1, 1, 0), 80);  // S3_P4_CSM_SOFT_SHADOWS_MAT
    // Differs from the call before only in the third argument, which takes the result from 80 down
    // to 72.
    EXPECT_EQ(m_renderer->SelectDLightTechnique(2, 3, 0, 1, 0), 72);  // translucent: no _MAT
    m_renderer->Settings().enable_soft_shadows = 0;
    EXPECT_EQ(m_renderer->SelectDLightTechnique(0, 7, 0, 0, 1), 20);  // S3, global shadows unused
}

TEST_F(AtomDispatchTest, HardwareFogPushesTheSkyDomesLinearFog)
{
    CSkyDome sky(m_scene.get());
    m_scene->m_sky = &sky;
    // Starts from 0 so that the 1 read afterwards can only come from HWFogOn, which reaches the
    // sky dome through the view's scene.
    m_device->SetRenderState(RENDERSTATE_FOGMODE, 0);
    HWFogOn(m_device.get(), m_view);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_FOGMODE), 1);
    EXPECT_EQ(uint32_t(m_device->GetRenderState(RENDERSTATE_FOGCOLOR)), sky.GetFogColor());
    const float start = sky.GetFogStart(), end = sky.GetFogEnd();
    // Render states are integers, so the distances are passed as the bit pattern of the float and
    // not as a rounded number; 1.0f would be 0x3F800000.
    EXPECT_EQ(uint32_t(m_device->GetRenderState(RENDERSTATE_FOGSTART)), std::bit_cast<uint32_t>(start));
    EXPECT_EQ(uint32_t(m_device->GetRenderState(RENDERSTATE_FOGEND)), std::bit_cast<uint32_t>(end));
    HWFogOff(m_device.get(), m_view);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_FOGMODE), 0);
}

} // namespace
} // namespace rbackend_test
