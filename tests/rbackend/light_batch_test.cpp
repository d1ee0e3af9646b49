// Per-object light batches and the sorted forward pass on the layer recording
// device with the shipped effects: the "PointLights", "SpotLights" and
// "SH_Lighting" blocks packed from a light set (first 4 points, up to 3
// spots, cone and range values, fades, defaults), the techniques the light
// sets select, the spot shadow maps on stages 6-8, editor-selected and
// translucent alpha-tested atoms, lights left untouched without a light set,
// at most one CommitChanges per atom, and the light-cache cells whose
// samples light nodes ambiently.
#include "rbackend/forward_light_support.h"
#include "rbackend/renderer_layer_fixture.h"

#include "rbackend/dlight/dlight_culler.h"
#include "rbackend/dlight/light_batch.h"
#include "scene/lighting/light.h"
#include "scene/lighting/light_env.h"
#include "scene/lighting/light_env_sample.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace rbackend_test {
namespace {

// The technique takes bits 10 to 17 of the sort key and the flag byte bits 20 to 27. A key of 0x3
// << 20 therefore reads as flag byte 3 and technique 0.
constexpr uint32_t kTechniqueMask = 0xFFu << 10;

int TechniqueOf(const CRenderAtom& atom) { return int((atom.sort_key & kTechniqueMask) >> 10); }
uint32_t FlagByteOf(const CRenderAtom& atom) { return (atom.sort_key >> 20) & 0xFF; }

// The shading effect noting the blocks it is given, and every commit with the draws made before it
// and the textures of stages 6-8 at that moment.
class CCountingShader : public CDX9_HLSL_Shader {
public:
    // A commit is placed among the draws by how many came before it: a value of 3 means it took
    // effect from the fourth draw on. The textures are stored because the pass unbinds them before
    // a test can look.
    struct t_commit {
        size_t draws;
        std::array<IDirect3DBaseTexture9*, 3> shadow_stages;
    };
    // The device is kept as a plain pointer and is not owned; the fixture's device has to outlive
    // the shader.
    explicit CCountingShader(CRecordingRendDevice* device) : m_recorder(device) {}
    int SetValue(FxHandle parameter, const void* data, uint32_t bytes) override
    {
        const auto* floats = static_cast<const float*>(data);
        // Copies the data, so the record stays right if the caller reuses its buffer. The bytes
        // are read as floats, so a 240-byte block becomes 60 values. The call is then passed on,
        // and the real effect still receives the block.
        m_values.push_back({parameter, std::vector<float>(floats, floats + bytes / sizeof(float))});
        return CDX9_HLSL_Shader::SetValue(parameter, data, bytes);
    }
    int CommitChanges() override
    {
        // The state is noted before the call is passed on, so the record shows what was bound when
        // the commit began.
        m_commits.push_back({m_recorder->m_draws.size(),
                             {m_recorder->GetTexture(6), m_recorder->GetTexture(7), m_recorder->GetTexture(8)}});
        return CDX9_HLSL_Shader::CommitChanges();
    }
    // The values set on the parameter, in order.
    std::vector<std::vector<float>> ValuesOf(FxHandle parameter) const
    {
        // Returns copies, in the order they were set. An empty result means the parameter was not
        // sent since the values were last cleared.
        std::vector<std::vector<float>> out;
        for (const auto& value : m_values)
            if (value.first == parameter)
                out.push_back(value.second);
        return out;
    }

    CRecordingRendDevice* m_recorder;
    std::vector<std::pair<FxHandle, std::vector<float>>> m_values;
    std::vector<t_commit> m_commits;
};

// Runs the renderer with a counting shader and a renderer whose light sets and shadow maps a test
// fills in directly. A test usually makes lights, adds them as a set, gives a node that set's
// index, draws atoms of the node, then reads sort keys, sent blocks, commits and draws.
class ForwardLightTest : public HLSLRendererLayerTest {
protected:
    void SetUp() override
    {
        HLSLRendererLayerTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the set-up would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        m_records = std::make_unique<CLightRecords>(m_core.get(), m_dir);
        ASSERT_TRUE(m_records->IsReady());
        MakeRenderer();
        ASSERT_EQ(Init(), 1);
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        m_view.scene = m_scene.get();
        m_opaque = MakeMaterial(m_device.get(), kOpaqueMaterial);
        m_translucent = MakeMaterial(m_device.get(), kTranslucentMaterial);
        ASSERT_TRUE(m_opaque && m_translucent);
        // Setting up the renderer and materials may already have sent values. Clearing them lets a
        // test count just the blocks its own draws send.
        Shading()->m_values.clear();
        TakeLines();
    }
    void TearDown() override
    {
        // Lights and nodes were built on the scene, so they go before it. The renderer's Done
        // needs the device, which the base class still holds until its own TearDown runs last.
        m_lights.clear();
        m_nodes.clear();
        m_scene.reset();
        m_opaque.reset();
        m_translucent.reset();
        // SetUp can stop before the renderer exists, and TearDown still runs then.
        if (m_renderer)
            m_renderer->Done(m_device.get());
        m_renderer.reset();
        m_records.reset();
        HLSLRendererLayerTest::TearDown();
    }
    // Shading() casts the renderer's shading effect to CCountingShader without a check; this
    // override is what makes that cast valid.
    CDX9_HLSL_Shader* MakeEffectShader() override { return new CCountingShader(m_device.get()); }
    std::unique_ptr<CHLSL_Renderer> NewRenderer() override
    {
        // Renderer() relies on this type in the same way when it casts to CLightSetRenderer.
        return std::make_unique<CLightSetRenderer>(m_core.get());
    }

    CLightSetRenderer& Renderer() { return static_cast<CLightSetRenderer&>(*m_renderer); }
    CCountingShader* Shading() { return static_cast<CCountingShader*>(m_renderer->GetEffect(REFFECT_SHADING)); }
    FxHandle Param(int param) { return m_renderer->GetTechSlots()->GetStdParam(param); }

    // A light of the type at the position, red at intensity 1 with the radius and fade.
    CLight* Light(int type, const Vec3& position, float radius = 10.0f, float fade = 1.0f)
    {
        // The fixture owns the light and the caller gets a plain pointer. It stays valid until
        // TearDown even when the vector grows, since only the unique_ptr moves and not the light.
        m_lights.push_back(std::make_unique<CLight>(m_scene.get()));
        CLight* light = m_lights.back().get();
        light->SetType(type);
        light->SetColor(0xFFFF0000u);
        light->SetRadius(radius);
        light->SetPosition(position, 1);
        light->SetFade(fade);
        return light;
    }
    // A node of the light set (-1 none).
    scene_support::CBoxNode* Node(int32_t light_set)
    {
        m_nodes.push_back(std::make_unique<scene_support::CBoxNode>(m_scene.get()));
        // The set index is written straight into the node, so tests pass the result of AddSet, or
        // -1 for a node without lights.
        m_nodes.back()->m_light_set = light_set;
        return m_nodes.back().get();
    }
    // An atom of the node and material, told apart in the draws by its primitive count.
    CRenderAtom Atom(CGeometryNode* node, CShader* shader, int primitives, int32_t serial = 1)
    {
        // Atoms that share a serial count as having the same matrix; give a new serial where a
        // test needs the matrix to be sent again.
        CRenderAtom atom;
        atom.node = node;
        atom.shader = shader;
        atom.prim_count = primitives;
        atom.num_vertices = 3;
        atom.serial = serial;
        return atom;
    }
    // Draws the atoms through the sorted pass; the pointers end in drawing order.
    std::vector<CRenderAtom*> Draw(std::vector<CRenderAtom>& atoms)
    {
        // The list points into the caller's vector, so the vector must not grow while the list is
        // in use. Sorting reorders the pointers alone: atoms[i] keeps its place, and tests read
        // the key the pass wrote into it.
        std::vector<CRenderAtom*> list;
        for (CRenderAtom& atom : atoms)
            list.push_back(&atom);
        // Draws are cleared for every pass, but the shader's values and commits are not, so those
        // add up when a test draws more than once.
        m_device->m_draws.clear();
        EXPECT_EQ(m_renderer->RenderSortedAtoms(list, m_view), 1);
        return list;
    }
    // The primitive counts of the indexed draws, in order.
    std::vector<int> Draws()
    {
        std::vector<int> out;
        for (const auto& draw : m_device->m_draws)
            out.push_back(draw.primitives);
        return out;
    }

    std::unique_ptr<CLightRecords> m_records;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::vector<std::unique_ptr<CLight>> m_lights;
    std::vector<std::unique_ptr<scene_support::CBoxNode>> m_nodes;
    std::unique_ptr<CShader> m_opaque, m_translucent;
    CRenderView m_view;
};

TEST_F(ForwardLightTest, SixPointsAndTwoSpotsSendTheFirstFourPointsAndBothSpots)
{
    std::vector<CLight*> set;
    // The spots at x = 1 and x = 3 are mixed in among the six points. The set is then P0 P1 S1 P2
    // P3 S3 P4 P5, and packing has to sort the two types apart while keeping their order.
    for (int k = 0; k < 6; ++k) {
        set.push_back(Light(0, Vec3(float(k), 0.0f, 0.0f)));
        if (k == 1 || k == 3)
            set.push_back(Light(1, Vec3(float(k), 5.0f, 0.0f)));
    }
    std::vector<CRenderAtom> atoms = {Atom(Node(Renderer().AddSet(set)), m_opaque.get(), 1)};
    Draw(atoms);
    EXPECT_EQ(TechniqueOf(atoms[0]), m_renderer->SelectDLightTechnique(4, 2, 0, 1, 0));
    // The offset is built from the number of spots (2), a 4 for the point lights and the 32 that
    // the unlit S0_P0 technique has as well.
    EXPECT_EQ(TechniqueOf(atoms[0]), T_DLIGHT_FIRST + 2 + 4 + 32);  // T_DLIGHT_S2_P4_CSM_HARD_SHADOWS

    const auto points = Shading()->ValuesOf(Param(SP_POINT_LIGHTS));
    ASSERT_EQ(points.size(), 1u);
    // Four slots of 15 floats each. The points at x = 4 and x = 5 find no slot and are left out.
    ASSERT_EQ(points[0].size(), 60u);  // 240 bytes
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(points[0][15 * k], float(k)) << "the set's order";
        // The spots sit at y = 5, so a spot wrongly packed as a point would show here: without the
        // type check, slot 2 would hold the one at (1, 5, 0).
        EXPECT_EQ(points[0][15 * k + 1], 0.0f) << "a point light, not a spot";
        EXPECT_EQ(points[0][15 * k + 14], 10.0f) << "the range";
    }
    const auto spots = Shading()->ValuesOf(Param(SP_SPOT_LIGHTS));
    ASSERT_EQ(spots.size(), 1u);
    ASSERT_EQ(spots[0].size(), 120u);  // 480 bytes
    // Unlike the point block, the spot block groups values by kind. Positions come first, three
    // floats per slot, so the second spot at (3, 5, 0) starts at index 3.
    EXPECT_EQ(spots[0][0], 1.0f);
    EXPECT_EQ(spots[0][3], 3.0f);
    EXPECT_EQ(spots[0][4], 5.0f);
    EXPECT_EQ(spots[0][44 + 2], 0.0f) << "slot 2 keeps its default range";
    EXPECT_EQ(spots[0][40 + 2], 1.0f);
    const auto sh = Shading()->ValuesOf(Param(SP_SH_LIGHTING));
    // The SH block can be sent more than once in a pass, so the check is for at least one and
    // looks at the last.
    ASSERT_FALSE(sh.empty());
    EXPECT_EQ(sh.back().size(), 37u);  // 148 bytes
}

TEST_F(ForwardLightTest, TheBlocksKeepTheirDefaultsWhereNoLightIsTaken)
{
    float points[light_batch::kPointBlockFloats];
    CLight* box = Light(2, Vec3(1, 2, 3));
    EXPECT_EQ(light_batch::PackPointLights(&box, 1, 1.0f, points), 0) << "a box light is neither";
    for (int k = 0; k < 4; ++k) {
        // The slot layout is position at 0 to 2, diffuse at 3 to 6, specular at 7 to 10 and range
        // at 11 to 14. An unused slot is black with the range values 1, 0, 0, 9999.
        const float expected[15] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 9999};
        EXPECT_EQ(std::memcmp(points + 15 * k, expected, sizeof(expected)), 0) << k;
    }
    // Room for three, the most spots that are taken for one object.
    CLight* taken[3] = {};
    EXPECT_EQ(light_batch::TakeSpotLights(&box, 1, taken), 0);

    float spots[light_batch::kSpotBlockFloats];
    // A null list is fine with a count of 0: the block is still filled with its defaults.
    light_batch::PackSpotLights(nullptr, 0, 1.0f, spots);
    // The block has four slots although at most three spots are taken, so the fourth must hold
    // usable defaults too. The matrices start at 56 with 16 floats each, and 56 + 4 * 16 gives the
    // 120 floats of the block.
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(spots[36 + j], 1.0f);
        EXPECT_EQ(spots[40 + j], 1.0f);
        EXPECT_EQ(spots[44 + j], 0.0f);
        EXPECT_EQ(spots[56 + 16 * j], 1.0f);
        EXPECT_EQ(spots[56 + 16 * j + 1], 0.0f);
        EXPECT_EQ(spots[56 + 16 * j + 15], 1.0f);
    }
}

TEST_F(ForwardLightTest, SpotConeRangeDirectionAndProjection)
{
    // The cone scale is 1 / (cos(three quarters of the half angle) - cos(half angle)). For 60
    // degrees that is 1 / (0.9239 - 0.8660), about 17.28; for 90 degrees the inner angle is 33.75
    // degrees, or 0.589049 radians. A radius of 0 is raised by 0.00001, so its inverse is 100000
    // and not a division by zero.
    struct {
        float angle, radius, cos_half, cone_scale, inv_range_sq, inv_range;
    } const cases[] = {
        {60.0f, 10.0f, 0.8660f, 17.28f, 1.0f / (10.00001f * 10.00001f), 1.0f / 10.00001f},
        {90.0f, 0.0f, 0.7071f, 1.0f / (std::cos(0.589049f) - 0.7071068f), 1e10f, 100000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        CLight* spot = Light(1, Vec3(1, 2, 3), c.radius);
        // This field holds the full cone angle in degrees; the block stores the cosine of half of
        // it.
        spot->fallof = c.angle;
        Matrix44 projection;
        // Sixteen different values, so that any element in the wrong place is noticed.
        for (int i = 0; i < 16; ++i)
            projection.m[i] = float(i);
        const float vector[4] = {};
        spot->SetShadowMatrix(projection, vector);
        float block[light_batch::kSpotBlockFloats];
        light_batch::PackSpotLights(&spot, 1, 1.0f, block);
        EXPECT_NEAR(block[48], c.cos_half, 0.0001f);
        EXPECT_NEAR(block[52], c.cone_scale, c.cone_scale * 0.001f);
        // The tolerance is relative because the expected values run from about 0.01 to 1e10, where
        // a fixed one would be too loose or too tight.
        EXPECT_NEAR(block[36], c.inv_range_sq, c.inv_range_sq * 1e-5f);
        EXPECT_NEAR(block[40], c.inv_range, c.inv_range * 1e-5f);
        EXPECT_NEAR(block[44], c.radius + 0.00001f, 1e-5f);
        // Without a target the light shines along its local z axis; the block holds the negation.
        EXPECT_EQ(block[12], 0.0f);
        EXPECT_EQ(block[13], 0.0f);
        EXPECT_EQ(block[14], -1.0f);
        EXPECT_EQ(block[0], 1.0f);
        EXPECT_EQ(block[2], 3.0f);
        // The projection is stored transposed: block[57], row 0 and column 1, must equal m[4].
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(block[56 + 4 * row + column], projection.m[4 * column + row]);
    }
}

TEST_F(ForwardLightTest, DiffuseColoursTakeFadeTimesScale)
{
    CLight* lights[2] = {Light(0, Vec3(0, 0, 0), 10.0f, 0.5f), Light(0, Vec3(1, 0, 0), 10.0f, 0.25f)};
    float block[light_batch::kPointBlockFloats];
    ASSERT_EQ(light_batch::PackPointLights(lights, 2, 2.0f, block), 2);
    // Fade times scale for each light: 0.5 * 2 = 1 and 0.25 * 2 = 0.5. Different fades show that
    // each light uses its own.
    const float factors[2] = {1.0f, 0.5f};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        Vec3 position;
        float colour[4], specular[4], range[4];
        // The expected numbers come from the light itself, so the test fixes what packing does to
        // them and not how a light works out its colours.
        lights[k]->GetShaderConstants(&position, colour, specular, range);
        // With a black light the products would be 0 for any factor and the comparison would prove
        // nothing.
        ASSERT_GT(colour[0], 0.0f);
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(block[15 * k + 3 + c], colour[c] * factors[k]);
            EXPECT_FLOAT_EQ(block[15 * k + 7 + c], specular[c]) << "the specular colour is not faded again";
            EXPECT_FLOAT_EQ(block[15 * k + 11 + c], range[c]);
        }
    }
}

TEST_F(ForwardLightTest, SHLightingSendsThePreparedLightScaledAndTheFlag)
{
    CSphericalHarmonics light;
    light.SetFromConstantLight(0xFF402010u, 7);
    float once[light_batch::kSHBlockFloats], twice[light_batch::kSHBlockFloats];
    light_batch::PackSHLighting(light, 1.0f, 0.0f, once);
    EXPECT_TRUE(light.IsPolynomialCached()) << "scale 1 prepares the light itself";
    // Read between the two calls, so that a scaling applied to the light itself in the second call
    // would show.
    const float first = light.GetChannel(0)[0];
    light_batch::PackSHLighting(light, 2.0f, 1.0f, twice);
    EXPECT_EQ(light.GetChannel(0)[0], first) << "a scaled copy, the light unchanged";
    // Bytewise, since at scale 1 the block takes the prepared polynomial as it is. Channel 0 fills
    // the first nine floats.
    EXPECT_EQ(std::memcmp(once, light.GetPolynomial(0), 9 * sizeof(float)), 0);
    // Makes sure the doubling check below does not merely compare zeros.
    EXPECT_GT(once[3], 0.0f);
    for (int i = 0; i < 36; ++i)
        EXPECT_FLOAT_EQ(twice[i], 2.0f * once[i]) << i;
    // The last float is the flag. It is passed through without the scale: 1 stays 1 in the block
    // packed at scale 2.
    EXPECT_EQ(once[36], 0.0f);
    EXPECT_EQ(twice[36], 1.0f);
}

TEST_F(ForwardLightTest, WithoutPointsOrWithoutASetTheLightBlocksStayAsTheyWere)
{
    const int spots_only = Renderer().AddSet({Light(1, Vec3(0, 0, 0))});
    // The node has no light set, so neither light block may be sent although a set exists in the
    // renderer.
    std::vector<CRenderAtom> atoms = {Atom(Node(-1), m_opaque.get(), 1)};
    Draw(atoms);
    EXPECT_EQ(TechniqueOf(atoms[0]), T_DLIGHT_FIRST + 32) << "S0_P0";
    EXPECT_TRUE(Shading()->ValuesOf(Param(SP_POINT_LIGHTS)).empty());
    EXPECT_TRUE(Shading()->ValuesOf(Param(SP_SPOT_LIGHTS)).empty());

    atoms = {Atom(Node(spots_only), m_opaque.get(), 1)};
    Draw(atoms);
    EXPECT_EQ(TechniqueOf(atoms[0]), T_DLIGHT_FIRST + 1 + 32) << "S1_P0";
    // The recorded values cover both draws of this test, so an empty list means that neither of
    // them sent the point block, and the single spot block comes from the second.
    EXPECT_TRUE(Shading()->ValuesOf(Param(SP_POINT_LIGHTS)).empty()) << "no point lights: the old block stays";
    EXPECT_EQ(Shading()->ValuesOf(Param(SP_SPOT_LIGHTS)).size(), 1u);
}

TEST_F(ForwardLightTest, MaxLightsPerObjectLimitsTheTechniqueButNotTheShadowMaps)
{
    std::vector<CLight*> spots;
    for (int j = 0; j < 3; ++j) {
        spots.push_back(Light(1, Vec3(float(j), 0, 0)));
        // The addresses 0x1000, 0x2000 and 0x3000 differ, so a map bound to the wrong stage fails
        // the comparison.
        Renderer().m_shadow_maps[spots.back()] = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(0x1000 * (j + 1)));
    }
    std::vector<CRenderAtom> atoms = {Atom(Node(Renderer().AddSet(spots)), m_opaque.get(), 1)};
    // The limit lowers the spot count in the technique from 3 to 1, while all three maps are still
    // bound to stages 6, 7 and 8.
    m_renderer->Settings().max_dlights_per_object = 1;
    Draw(atoms);
    EXPECT_EQ(TechniqueOf(atoms[0]), T_DLIGHT_FIRST + 1 + 32) << "S1";
    ASSERT_EQ(Shading()->m_commits.size(), 1u);
    // Taken from the commit's snapshot, because the live device has already had its stages cleared
    // by the time Draw returns.
    const auto& stages = Shading()->m_commits[0].shadow_stages;
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(stages[size_t(j)], Renderer().m_shadow_maps[spots[size_t(j)]]) << "stage " << 6 + j;
    EXPECT_EQ(m_device->GetTexture(6), nullptr) << "unbound after the pass";
    EXPECT_EQ((*m_device->GetStats())[STAT_LIGHT_SET_CHANGES], 1);
}

TEST_F(ForwardLightTest, ASpotWithoutAShadowMapIsSentWithAZeroProjection)
{
    Matrix44 projection;
    for (int i = 0; i < 16; ++i)
        projection.m[i] = float(i + 1);
    const float cell[4] = {0, 0, 1, 1};
    std::vector<CLight*> spots = {Light(1, Vec3(0, 0, 0)), Light(1, Vec3(1, 0, 0))};
    for (CLight* spot : spots)
        spot->SetShadowMatrix(projection, cell);
    // Both spots carry the same matrix and only the first gets a map, so the map alone explains
    // the difference between their slots.
    Renderer().m_shadow_maps[spots[0]] = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(0x1000));
    std::vector<CRenderAtom> atoms = {Atom(Node(Renderer().AddSet(spots)), m_opaque.get(), 1)};
    Draw(atoms);
    const auto sent = Shading()->ValuesOf(Param(SP_SPOT_LIGHTS));
    ASSERT_EQ(sent.size(), 1u);
    for (int k = 0; k < 16; ++k) {
        // Index k is row k / 4 and column k % 4 of the transposed matrix: k = 1 must hold m[4],
        // which is 5. The second spot's matrix begins 16 floats later, at 72.
        EXPECT_EQ(sent[0][size_t(56 + k)], projection.m[4 * (k % 4) + k / 4]) << "the mapped spot's projection";
        EXPECT_EQ(sent[0][size_t(72 + k)], 0.0f) << "the spot without a map";
    }
}

TEST_F(ForwardLightTest, EditorSelectedNodesKeepTheirFlagByte)
{
    scene_support::CBoxNode* node = Node(-1);
    node->SetSysFlags(node->GetSysFlags() | SCENE_OBJECT_SELECTED);
    std::vector<CRenderAtom> atoms = {Atom(node, m_opaque.get(), 1)};
    // An opaque material by itself gives flag byte 0, so a 3 that is still there after the draw
    // shows that selection replaces the technique and leaves the byte alone.
    atoms[0].sort_key = 0x3u << 20;
    Draw(atoms);
    EXPECT_EQ(TechniqueOf(atoms[0]), T_OUTDOOR_EDITOR_SELECTED_OBJ);
    EXPECT_EQ(FlagByteOf(atoms[0]), 0x3u);
}

TEST_F(ForwardLightTest, TranslucentAlphaTestedAtomsSortAfterEveryOther)
{
    std::unique_ptr<CShader> tested = MakeMaterial(m_device.get(), kOpaqueMaterial, SURFACE_ALPHATEST);
    std::unique_ptr<CShader> translucent_tested =
        MakeMaterial(m_device.get(), kTranslucentMaterial, SURFACE_ALPHATEST);
    const int lit = Renderer().AddSet({Light(1, Vec3(0, 0, 0)), Light(0, Vec3(1, 0, 0))});
    // Listed in the reverse of the expected drawing order, so the result cannot come from the
    // order of submission.
    std::vector<CRenderAtom> atoms = {
        Atom(Node(-1), translucent_tested.get(), 4),  // S0_P0: the lowest technique
        Atom(Node(lit), m_translucent.get(), 3),       // S1_P4
        Atom(Node(lit), tested.get(), 2),
        Atom(Node(lit), m_opaque.get(), 1),
    };
    Draw(atoms);
    // Bit 0 stands for translucent and bit 1 for alpha-tested, so the material with both has 3.
    EXPECT_EQ(FlagByteOf(atoms[0]), 0x3u);
    EXPECT_EQ(FlagByteOf(atoms[1]), 0x1u);
    EXPECT_EQ(FlagByteOf(atoms[2]), 0x2u);
    EXPECT_EQ(FlagByteOf(atoms[3]), 0x0u);
    // Guards the point of the test: going by technique alone, the atom with both flags would be
    // drawn before the plain translucent one.
    EXPECT_LT(TechniqueOf(atoms[0]), TechniqueOf(atoms[1]));
    // By flag byte the order is 0, 2, 1, 3, which is not numeric: alpha-tested atoms go before
    // translucent ones, and those with both flags come last.
    EXPECT_EQ(Draws(), std::vector<int>({1, 2, 3, 4}));
}

TEST_F(ForwardLightTest, CommitsOncePerAtomAndOnlyWhenSomethingChanged)
{
    const int one = Renderer().AddSet({Light(0, Vec3(0, 0, 0))});
    const int two = Renderer().AddSet({Light(0, Vec3(0, 0, 0)), Light(0, Vec3(2, 0, 0))});
    scene_support::CBoxNode* first = Node(one);
    scene_support::CBoxNode* second = Node(two);
    std::vector<CRenderAtom> atoms = {
        Atom(first, m_opaque.get(), 1, 1), Atom(first, m_opaque.get(), 1, 1), Atom(first, m_opaque.get(), 1, 1),
        Atom(second, m_opaque.get(), 2, 2), Atom(second, m_opaque.get(), 2, 2),
        Atom(second, m_opaque.get(), 3, 3),  // a new matrix, sorted last by its material word
    };
    // Puts the atom behind the two others of its node. Without a fixed place for it, the draw
    // numbers of the commits below could not be predicted.
    atoms.back().shader_ref = 1;
    Draw(atoms);
    ASSERT_EQ(Draws().size(), 6u);
    std::vector<size_t> draws_before;
    for (const auto& commit : Shading()->m_commits)
        draws_before.push_back(commit.draws);
    // Commits fall before draw 0 for the first node, before draw 3 for the new light set and
    // matrix, and before draw 5 for the new matrix alone. The repeated atoms in between cause
    // none.
    EXPECT_EQ(draws_before, std::vector<size_t>({0, 3, 5}));
    // The last atom keeps its node's light set, so its commit does not count as a light change:
    // three commits, two changes.
    EXPECT_EQ((*m_device->GetStats())[STAT_LIGHT_SET_CHANGES], 2);
}

TEST_F(ForwardLightTest, NodesTakeTheCellOfTheirReferencePointAndAreLitByIt)
{
    CLightCacheCells& cells = m_renderer->GetLightCacheCells();
    scene_support::CBoxNode* boxed = Node(-1);
    // The box is centred on (100, 0, 0) while the node itself stays at the origin, so the sample
    // found tells which of the two points was used.
    boxed->SetBox(Vec3(99, -1, -1), Vec3(101, 1, 1));
    cells.AssignLightCache(m_scene.get(), boxed);
    EXPECT_EQ(boxed->m_light_cache_id, -1) << "no light environment";

    auto environment = std::make_unique<CLightEnv>(m_scene.get());
    // The scene holds the environment as a plain pointer and the test keeps ownership, which is
    // why it is set back to null at the end.
    m_scene->m_light_env = environment.get();
    auto beside = std::make_unique<CLightEnvSample>(m_scene.get());
    beside->SetPosition(Vec3(100, 0, 0), 1);
    auto above = std::make_unique<CLightEnvSample>(m_scene.get());
    above->SetPosition(Vec3(0, 5, 0), 1);
    // The samples have been placed by now; lookups go through this tree, so it is built after the
    // positions are set and before cells are assigned.
    ASSERT_EQ(environment->RebuildSampleTree(), 1);

    scene_support::CBoxNode* agent = Node(-1);  // at the origin, its box near the other sample
    // The same box as the first node. The flag alone makes the lookup start from the position, and
    // (0, 5, 0) is exactly where the other sample stands.
    agent->SetBox(Vec3(99, -1, -1), Vec3(101, 1, 1));
    agent->SetSysFlags(agent->GetSysFlags() | CLightCacheCells::kAgentFlag);
    scene_support::CBoxNode* neighbour = Node(-1);
    // Centred on (100, 1, 0), a little off the sample but still nearest to it, so it must share
    // the first node's handle.
    neighbour->SetBox(Vec3(99, 0, -1), Vec3(101, 2, 1));
    for (scene_support::CBoxNode* node : {boxed, agent, neighbour})
        cells.AssignLightCache(m_scene.get(), node);
    EXPECT_GE(boxed->m_light_cache_id, 1);
    EXPECT_EQ(cells.Resolve(boxed->m_light_cache_id), beside.get()) << "the centre of its box";
    EXPECT_EQ(cells.Resolve(agent->m_light_cache_id), above.get()) << "its position raised by 5";
    EXPECT_EQ(neighbour->m_light_cache_id, boxed->m_light_cache_id) << "one handle per sample";
    // Handles start at 1. Zero, the negative values a node may carry and a number that was not
    // handed out resolve to null.
    for (int32_t none : {0, -1, -2, 99})
        EXPECT_EQ(cells.Resolve(none), nullptr) << none;

    // The sorted pass lights the node by its cell: the sample's light times the indirect scale and
    // gi_scale, the sun off for a cell that sees less than a tenth of it.
    beside->GetSH()->SetFromConstantLight(0xFF204060u, 7);
    // 0.05 is below the tenth at which the sun is switched off, so the expected block below ends
    // in a flag of 0.
    beside->m_sun_occlusion = 0.05f;
    m_renderer->Settings().gi_scale = 2.0f;
    std::vector<CRenderAtom> atoms = {Atom(boxed, m_opaque.get(), 1)};
    Draw(atoms);
    float expected[light_batch::kSHBlockFloats];
    // Packed by the same function with the scale 2 that gi_scale sets, so the comparison covers
    // which light, scale and flag the pass chose.
    light_batch::PackSHLighting(*beside->GetSH(), 2.0f, 0.0f, expected);
    const auto sent = Shading()->ValuesOf(Param(SP_SH_LIGHTING));
    ASSERT_EQ(sent.size(), 2u) << "the frame ambient, then the cell";
    EXPECT_EQ(sent[1], std::vector<float>(expected, expected + 37));

    beside.reset();
    // The node still carries its handle after the sample is gone. Going through Resolve gives
    // null, where a stored pointer would dangle.
    EXPECT_EQ(cells.Resolve(boxed->m_light_cache_id), nullptr) << "a deleted sample";
    above.reset();
    m_scene->m_light_env = nullptr;
}

TEST_F(ForwardLightTest, TheDynamicLightSystemReportsZeroAsItsSecondCount)
{
    // Both start at -1, so a zero afterwards proves that the call wrote to it.
    int lights = -1, second = -1;
    m_renderer->GetDLightCuller()->GetLightCounts(&lights, &second);
    EXPECT_EQ(lights, 0);
    EXPECT_EQ(second, 0);
}

} // namespace
} // namespace rbackend_test
