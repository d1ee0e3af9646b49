// The shadow-buffer renderer on the layer recording device: its surfaces and
// their sizes, the element drawing (techniques, alpha test, culling, draw
// calls) through an effect that writes its calls into the device's journal,
// the point-light cubes redrawn only where their casters' stamps changed, the
// spot map's caster choice and signature, and the renderer that makes it.
#include "rbackend/renderer_layer_fixture.h"

#include "foundation/ntuple/ntuple.h"
#include "geometry/model/anim_model.h"
#include "game/camera/camera.h"
#include "rbackend/sb_element.h"
#include "rbackend/shadow/csm_fit.h"
#include "rbackend/shadow/shadow_csm.h"
#include "render/targets/dx_surfaces.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/shadow/sbr_element_cache.h"
#include "rbackend/shadow/smap_super_surface.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/helper/shadow_casters_set.h"
#include "scene/lighting/light.h"
#include "support/scene/occluder_node.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <cmath>
#include <map>

namespace rbackend_test {
namespace {

// An effect whose calls become lines of the device's journal ("effect Begin T_FILL_DEPTH"), with
// the last value of each parameter kept.
class CJournalEffect : public CShader {
public:
    // The journal is the device's own, so effect lines and device lines stand in one list in the
    // order of the calls. The tests compare positions in it to prove that a state was set before a
    // draw.
    explicit CJournalEffect(std::vector<std::string>* journal) : m_journal(journal) {}

    int FindTechnique(const char* name) override
    {
        // Each lookup adds an entry, even for a name seen before, so one technique can have
        // several indices. All of them lead back to the same name in BeginTechnique, and no lookup
        // fails.
        m_names.emplace_back(name);
        return int(m_names.size()) - 1;
    }
    // The handle is the text of the map's key. Entries of a std::map do not move and emplace keeps
    // an existing one, so a name gives the same pointer for as long as the effect lives. SetValue
    // and SetMatrix can therefore use the handle as the parameter's name.
    FxHandle GetParamHandle(const char* name, FxHandle) override { return m_params.emplace(name, name).first->first.c_str(); }
    int SetValue(FxHandle parameter, const void* data, uint32_t bytes) override
    {
        // The data is taken as floats whatever the caller passes: 12 bytes become three values,
        // and bytes that do not fill a float are dropped.
        const float* values = static_cast<const float*>(data);
        m_values[parameter].assign(values, values + bytes / sizeof(float));
        m_journal->push_back(std::string("effect SetValue ") + parameter);
        return 1;
    }
    int SetMatrix(FxHandle parameter, const Matrix44& matrix) override
    {
        m_values[parameter].assign(matrix.m, matrix.m + 16);
        m_journal->push_back(std::string("effect SetMatrix ") + parameter);
        return 1;
    }
    int CommitChanges() override { return Note("effect Commit"); }
    int BeginTechnique(int index, int* passes) override
    {
        *passes = 1;
        // The index is not checked, so it must come from FindTechnique of this same object.
        return Note("effect Begin " + m_names[size_t(index)]);
    }
    int End() override { return Note("effect End"); }
    int BeginEffectPass(int pass) override { return Note("effect Pass " + std::to_string(pass)); }
    int EndEffectPass() override { return Note("effect EndPass"); }

    std::map<std::string, std::vector<float>> m_values;

private:
    int Note(const std::string& line)
    {
        m_journal->push_back(line);
        return 1;
    }

    std::vector<std::string>* m_journal;
    std::vector<std::string> m_names;
    std::map<std::string, std::string> m_params;
};

// One plain element of the model's box per model, its world from the node, a new id each.
class CBoxElements : public ISBElementGenerator {
public:
    int32_t Generate(CSceneObject* node, t_sb_element* out, int32_t capacity, int32_t) override
    {
        if (capacity < 1)
            return 0;
        out[0] = m_element;
        // Twelve floats are copied from the node's matrix; the last four of the element's world
        // are not part of its transform, and the final one carries the id.
        std::copy(node->GetWorldTM().m, node->GetWorldTM().m + 12, out[0].world);
        // The drawing code compares this id to decide whether the world matrix has to be set
        // again. Counting up gives each element an id of its own, so no element is drawn with the
        // matrix of the one before it.
        out[0].world[15] = float(++m_ids);
        out[0].node = node;
        return 1;
    }
    t_sb_element m_element;
    int m_ids = 0;
};

// A cube target whose calls become journal lines; SelectFace refuses the face m_refuse.
class CJournalCube : public ISBCubeTarget {
public:
    explicit CJournalCube(std::vector<std::string>* journal) : m_journal(journal) {}
    bool BeginCube(int level) override
    {
        m_journal->push_back("cube Begin " + std::to_string(level));
        return true;
    }
    bool SelectFace(int face) override
    {
        // The face is noted before the answer, so a refused face also appears in the journal.
        // Faces run from 0 to 5, so the default -1 refuses none.
        m_journal->push_back("cube Face " + std::to_string(face));
        return face != m_refuse;
    }
    void EndCube() override { m_journal->push_back("cube End"); }
    int m_refuse = -1;

private:
    std::vector<std::string>* m_journal;
};

class CJournalCaster : public ISBCustomCaster {
public:
    // Nothing is drawn, so a custom caster does not add to the draw calls a test counts; only the
    // effect it was given is kept.
    void DrawShadow(CRendDevice*, CShader* effect) override { m_effects.push_back(effect); }
    std::vector<CShader*> m_effects;
};

// Replaces the one caster it is given by its custom caster.
class COneCustomCaster : public ISBCustomCasterProvider {
public:
    ISBCustomCaster* GetCustomCaster(CLight*, CSceneObject* caster) override
    {
        // The pointer returned is to a member, so the provider has to outlive the render call.
        return caster == m_replaced ? &m_caster : nullptr;
    }
    CSceneObject* m_replaced = nullptr;
    CJournalCaster m_caster;
};

// The fixture works on a CSBRender directly, without the whole renderer. The elements come from
// m_generator and the effect is the journaling one, so everything the class does to the device can
// be read from a single list of lines.
class SBRenderTest : public HLSLRendererLayerTest {
protected:
    void SetUp() override
    {
        HLSLRendererLayerTest::SetUp();
        // The base makes a script server only in MakeRenderer, which is not called here, and
        // CSBRender takes its settings from the scripts when it is constructed.
        m_scripts = std::make_unique<CCoreScripts>(m_core.get());
        m_effect = std::make_unique<CJournalEffect>(&m_device->m_journal);
        // The renderer gets the generator's address, so the buffers filled in below are seen by
        // every later Generate.
        m_sb = std::make_unique<CSBRender>(m_core.get(), m_device.get(), m_effect.get(), &m_generator);
        m_generator.m_element.vb = m_device->CreateVertexBuffer(24, FVF_XYZ, BUFFER_MANAGED);
        m_generator.m_element.ib = m_device->CreateIndexBuffer(36, BUFFER_MANAGED);
        m_generator.m_element.prim_count = 12;
        m_generator.m_element.max_index = 23;
    }
    void TearDown() override
    {
        // The renderer is destroyed first. The two buffers are released by hand while the device
        // still exists, because the base TearDown destroys it.
        m_sb.reset();
        m_device->ReleaseVertexBuffer(m_generator.m_element.vb);
        m_device->ReleaseIndexBuffer(m_generator.m_element.ib);
        m_models.clear();
        HLSLRendererLayerTest::TearDown();
    }

    // A model (the unit box around its position) with the system flags.
    CAnimModel* Model(const Vec3& position, uint32_t flags)
    {
        m_models.push_back(std::make_unique<CAnimModel>(&m_scene));
        m_models.back()->SetSysFlags(flags);
        m_models.back()->SetPosition(position, 1);
        return m_models.back().get();
    }
    // Draws the list, journal emptied first → the journal.
    std::vector<std::string> Draw(std::vector<t_sb_element>& elements, bool dsm_mode)
    {
        // The list holds pointers into the caller's vector, which must not grow or shrink until
        // the draw is done.
        std::vector<const t_sb_element*> list;
        for (const t_sb_element& element : elements)
            list.push_back(&element);
        m_device->ClearJournal();
        m_sb->DrawElements(list, dsm_mode);
        return m_device->m_journal;
    }
    // Any flag, two-sided included, also brings a texture and an alpha reference of 128. The world
    // is the identity with the id in its last float, so two elements given the same id count as
    // sharing one matrix.
    t_sb_element Element(uint8_t flags, float id)
    {
        t_sb_element element = m_generator.m_element;
        element.flags = flags;
        element.texture = flags ? 7 : 0;
        element.alpha_ref = flags ? 128 : 0;
        element.world[0] = element.world[5] = element.world[10] = 1.0f;
        element.world[15] = id;
        return element;
    }

    scene_support::CTestScene m_scene;
    std::vector<std::unique_ptr<CAnimModel>> m_models;
    CBoxElements m_generator;
    std::unique_ptr<CJournalEffect> m_effect;
    std::unique_ptr<CSBRender> m_sb;
};

// rfind with position 0 looks at the start of the line only, so a line that holds the prefix
// further on is kept. The order of the remaining lines does not change, which lets whole journals
// be compared.
std::vector<std::string> Without(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) != 0)
            out.push_back(line);
    return out;
}

// When nothing matches, the result is the size of the list. A check that the position is below
// that of a real line then fails by itself, so most tests need no separate test for a missing
// line.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            return i;
    return lines.size();
}

// This counts by prefix, so a short prefix takes in longer lines too: "effect End" also counts
// "effect EndPass".
size_t Count(const std::vector<std::string>& lines, const std::string& prefix)
{
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

TEST(SBCascadeAtlasSizeTest, TheRequestWithinTheDeviceAndTheLimitsInTilesOfAThird)
{
    // The atlas is three tiles wide and two high, and its sizes are whole multiples of the tile. A
    // request of 2000 gives tiles of 2000 / 3 = 666 texels, so 1998 by 1332. A request of 9000 is
    // first cut to 8192, giving tiles of 2730 and an atlas of 8190 by 5460.
    struct {
        int requested, device_max, width, height;
    } cases[] = {
        {3072, 8192, 3072, 2048},  // the defaults
        {3072, 1024, 1536, 1024},  // a small device still gets the least atlas
        {9000, 16384, 8190, 5460}, // at most 8192, in whole tiles
        {2000, 4096, 1998, 1332},
    };
    for (const auto& c : cases) {
        int width = 0, height = 0;
        SBCascadeAtlasSize(c.requested, c.device_max, &width, &height);
        EXPECT_EQ(width, c.width) << c.requested << " on " << c.device_max;
        EXPECT_EQ(height, c.height) << c.requested << " on " << c.device_max;
    }
}

// Each face sees the points along its own axis and not those along the others; the field of view
// is 2 atan(64 / 63) (90.9 degrees) for faces of 128 texels.
TEST(SBCubeFacesTest, EachFaceSeesItsAxisWithHalfATexelOfOverlap)
{
    const t_sb_cube_faces faces = SBComputeCubeFaces(128);
    const Vec3 axes[6] = {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 1, 0), Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)};
    for (int f = 0; f < 6; ++f) {
        for (int a = 0; a < 6; ++a) {
            const Vec3 p = Vec3Scale(axes[a], 10.0f);
            bool inside = true;
            // A point is inside a face's volume when no plane gives a negative value.
            for (const auto& plane : faces.planes[f])
                inside = inside && plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3] >= 0.0f;
            // Only 6 of the 36 pairs may be inside, which also fixes the order of the faces: +X,
            // -X, +Y, -Y, +Z, -Z.
            EXPECT_EQ(inside, a == f) << "face " << f << ", axis " << a;
        }
    }
    const Matrix44 projection = SBCubeFaceProjection(128);
    // This is 64 / 63, about 1.016, written through the angle; the first matrix element is then
    // its inverse, 63 / 64 = 0.984375.
    const float half_extent = std::tan(0.5f * 2.0f * std::atan(64.0f / 63.0f));
    EXPECT_NEAR(projection.m[0], 2.0f / (2.0f * half_extent), 1e-5f);
    EXPECT_NEAR(2.0f * std::atan(64.0f / 63.0f) * 180.0f / 3.14159265f, 90.9f, 0.05f);
    // Clip space is 2 units wide, so one of 128 texels takes 1 / 64 and half a texel is 1 / 128.
    EXPECT_NEAR(projection.m[2], -1.0f / 128.0f, 1e-6f);  // the window shifted half a texel each way
    EXPECT_NEAR(projection.m[6], 1.0f / 128.0f, 1e-6f);
}

TEST_F(SBRenderTest, InitOnADeviceOf1024TexelsMakesA1536By1024AtlasAndThePool)
{
    // The limit has to be lowered before Init, which sizes the atlas by it.
    m_device->GetCaps()->max_texture_size = 1024;
    ASSERT_TRUE(m_sb->Init()) << TakeErrors();
    ASSERT_NE(m_sb->GetSuperSurface(), nullptr);
    // The width exceeds the device's 1024 on purpose: the least atlas, with tiles of 512, wins
    // over the limit.
    EXPECT_EQ(m_sb->GetSuperSurface()->GetWidth(), 1536);
    EXPECT_EQ(m_sb->GetSuperSurface()->GetHeight(), 1024);
    EXPECT_EQ(m_sb->GetSuperSurfaceColorTexture(), nullptr);
    EXPECT_EQ(m_sb->GetDSMCount(), 24);
    int width = 0, height = 0;
    EXPECT_NE(m_sb->GetProjectorTexture(&width, &height), nullptr);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 4);
    EXPECT_NE(m_sb->GetCubeUnrollerTexture(), nullptr);
    EXPECT_EQ(m_sb->GetCubeSize(), 128);
    const std::string lines = TakeLines();
    EXPECT_NE(lines.find("12.0 MB occupied by DSM cache"), std::string::npos) << lines;

    // The atlas as target: the viewport comes back after it; the grid is drawn on it.
    t_viewport before;
    // This size differs from the atlas's, so a viewport left over from the atlas would show in the
    // comparison below.
    before.width = 64;
    before.height = 48;
    m_device->SetViewport(before);
    m_device->ClearJournal();
    ASSERT_TRUE(m_sb->BeginGridDraw());
    EXPECT_TRUE(m_sb->EndGridDraw());
    EXPECT_EQ(m_device->m_journal[IndexOf(m_device->m_journal, "effect Begin")], "effect Begin T_DRAW_GRID");
    t_viewport after;
    m_device->GetViewport(&after);
    EXPECT_EQ(after.width, 64.0f);
    EXPECT_EQ(after.height, 48.0f);
    // The atlas has no cells for unrolled cubes.
    CLight light(&m_scene);
    EXPECT_FALSE(m_sb->RenderPointLightUnrolled(0, &light, {}, 1));

    // Reinit makes the surfaces anew under the same limit, so the size is the same. After
    // ReleaseSurfaces there is no target left, and BeginSBTarget must say so with false.
    EXPECT_TRUE(m_sb->Reinit());
    EXPECT_EQ(m_sb->GetSuperSurface()->GetWidth(), 1536);
    EXPECT_TRUE(m_sb->ReleaseSurfaces());
    EXPECT_EQ(m_sb->GetSuperSurface(), nullptr);
    EXPECT_EQ(m_sb->GetDSMCount(), 0);
    EXPECT_FALSE(m_sb->BeginSBTarget());
}

TEST_F(SBRenderTest, ConstructionLogsTheElementBufferAndTakesTheScriptsSettings)
{
    // The script has to be written before the new script server and the CSBRender are made,
    // because the settings are read in the constructor. The names differ between the two sides:
    // max_ssurf_size in the script arrives as max_csm_tex_size in the settings.
    fixture::WriteFile(m_dir / "DATA/SCRIPTS/CONFIG/RENDERER/sb_render.script",
                       "variables S {\n int max_ssurf_size = 2048;\n int smap_cube_size = 64;\n"
                       " float csm_depth_range = 1000;\n}\n");
    m_scripts = std::make_unique<CCoreScripts>(m_core.get());
    TakeLines();
    CSBRender sb(m_core.get(), m_device.get(), m_effect.get());
    EXPECT_NE(TakeLines().find("CSBRender: elements buffer 264 kB"), std::string::npos);
    EXPECT_EQ(sb.Settings().max_csm_tex_size, 2048);
    EXPECT_FLOAT_EQ(sb.Settings().csm_depth_range, 1000.0f);
    EXPECT_EQ(sb.GetCubeSize(), 64);
    // The script does not mention these two, so they show the built-in values.
    EXPECT_EQ(sb.Settings().disable_dp, 0);
    EXPECT_FLOAT_EQ(sb.Settings().dcull_threshold, 0.025f);
}

TEST_F(SBRenderTest, AListOfOnlyAlphaTestedElementsDrawsWithTheTransparentTechnique)
{
    std::vector<t_sb_element> elements = {Element(t_sb_element::kAlphaTested, 1),
                                          Element(t_sb_element::kAlphaTested, 1)};
    const std::vector<std::string> journal = Draw(elements, false);
    const size_t first_draw = IndexOf(journal, "DrawIndexedPrimitive");
    ASSERT_LT(first_draw, journal.size());
    std::string technique;
    // The loop keeps overwriting the name, so what remains is the last technique begun before the
    // first draw, which is the one in force for it. An earlier one may have been begun and ended
    // without drawing.
    for (size_t i = 0; i < first_draw; ++i)
        if (journal[i].rfind("effect Begin ", 0) == 0)
            technique = journal[i];
    EXPECT_EQ(technique, "effect Begin T_FILL_SB_TRANSPARENT");
    EXPECT_LT(IndexOf(journal, "SetRenderState 29 1"), first_draw);
    // The 128 is the alpha_ref that Element gives a flagged element; it has to be in place before
    // the first draw.
    EXPECT_LT(IndexOf(journal, "SetRenderState 28 128"), first_draw);
    EXPECT_EQ(Count(journal, "DrawIndexedPrimitive"), 2u);
    // Every technique begun is ended, and the alpha test is off again.
    EXPECT_EQ(Count(journal, "effect Begin"), 2u);
    EXPECT_EQ(Count(journal, "effect EndPass"), 2u);
    // The prefix removes both the "effect End" and the "effect EndPass" lines. Four lines in all,
    // of which two are EndPass, leave exactly two End for the two Begin.
    EXPECT_EQ(Without(journal, "effect End").size() + 4, journal.size());
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_ALPHATESTENABLE), 0);
}

TEST_F(SBRenderTest, ElementRunsChangeBuffersWorldAndCullingOnlyWhereTheyDiffer)
{
    // A known cull mode is set as the caller's, so the test can see that it is put back.
    m_device->SetRenderState(RENDERSTATE_CULLMODE, CULL_CCW);
    std::vector<t_sb_element> elements = {Element(0, 1), Element(0, 1), Element(t_sb_element::kAlphaTested, 2),
                                          Element(t_sb_element::kAlphaTested | t_sb_element::kTwoSided, 2),
                                          Element(t_sb_element::kAlphaTested, 3)};
    const std::vector<std::string> journal = Draw(elements, false);
    EXPECT_EQ(Count(journal, "DrawIndexedPrimitive"), 5u);
    // All five elements use the same two buffers, so each buffer is bound once for the whole list.
    EXPECT_EQ(Count(journal, "SetStreamSource"), 1u);
    EXPECT_EQ(Count(journal, "SetIndices"), 1u);
    EXPECT_EQ(Count(journal, "effect SetMatrix World"), 3u);  // ids 1, 2, 3
    // The two opaque elements come first and the three alpha-tested ones follow, so the technique
    // changes only once.
    EXPECT_EQ(Count(journal, "effect Begin T_FILL_SB_OPAQUE"), 1u);
    EXPECT_EQ(Count(journal, "effect Begin T_FILL_SB_TRANSPARENT"), 1u);
    // No culling for the two-sided element only; the cull mode comes back for the next one.
    std::vector<size_t> draws;
    for (size_t i = 0; i < journal.size(); ++i)
        if (journal[i].rfind("DrawIndexedPrimitive", 0) == 0)
            draws.push_back(i);
    ASSERT_EQ(draws.size(), 5u);
    // The state must be set between the third draw and the fourth, which is the two-sided element.
    // A missing line would give the journal's size and fail the upper check.
    const size_t no_cull = IndexOf(journal, "SetRenderState 9 2");
    EXPECT_GT(no_cull, draws[2]);
    EXPECT_LT(no_cull, draws[3]);
    // The search starts at the two-sided draw, so an earlier setting of the same mode cannot be
    // mistaken for the restoring one.
    const size_t cull_back = IndexOf(journal, "SetRenderState 9 1", draws[3]);
    EXPECT_LT(cull_back, draws[4]);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_CULLMODE), CULL_CCW);

    // In DSM mode the caller's technique stays.
    const std::vector<std::string> dsm = Draw(elements, true);
    // No technique is begun even for the alpha-tested elements, but the alpha test is still
    // switched on, once for their whole run.
    EXPECT_EQ(Count(dsm, "effect Begin"), 0u);
    EXPECT_EQ(Count(dsm, "SetRenderState 29 1"), 1u);
    EXPECT_EQ(Count(dsm, "DrawIndexedPrimitive"), 5u);
}

TEST_F(SBRenderTest, DisableDpDrawsNothingButSetsTheSameStates)
{
    std::vector<t_sb_element> elements = {Element(0, 1), Element(t_sb_element::kAlphaTested, 2),
                                          Element(t_sb_element::kAlphaTested | t_sb_element::kTwoSided, 2)};
    const std::vector<std::string> drawn = Draw(elements, false);
    // Settings gives access to the live values, so the change applies from the next DrawElements
    // on the same object.
    m_sb->Settings().disable_dp = 1;
    const std::vector<std::string> skipped = Draw(elements, false);
    EXPECT_EQ(Count(skipped, "DrawIndexedPrimitive"), 0u);
    EXPECT_EQ(Count(drawn, "DrawIndexedPrimitive"), 3u);
    // The two journals must agree line for line once the three draw calls are taken out of the
    // first, so skipping the draws changes neither the states nor their order.
    EXPECT_EQ(skipped, Without(drawn, "DrawIndexedPrimitive"));
}

TEST_F(SBRenderTest, AnUnchangedCubeIsNotRedrawnAndAMovedCasterRedrawsItsFaceOnly)
{
    CLight light(&m_scene);
    light.SetPosition(Vec3(10, 0, 0), 1);
    // Faces are chosen relative to the light at x 10: this box is 5 away along +X and the next one
    // 6 away along -Y.
    CAnimModel* east = Model(Vec3(15, 0, 0), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);  // face +X
    CAnimModel* below = Model(Vec3(10, -6, 0), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);  // face -Y
    Model(Vec3(10, 0, 6), 0);                                                          // casts no shadow
    Model(Vec3(10, 0, 150), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);                      // beyond the radius
    ASSERT_TRUE(east->HasHandle());
    std::vector<CSceneObject*> candidates(m_models.size());
    std::transform(m_models.begin(), m_models.end(), candidates.begin(), [](auto& m) { return m.get(); });

    CJournalCube cube(&m_device->m_journal);
    // The caller keeps the signatures between calls. The renderer compares them with the stamps of
    // the casters it finds for each face and redraws a face only where they differ, so zeros stand
    // for faces never drawn.
    int32_t signature[6] = {};
    uint32_t face_mask = 0;
    m_sb->BeginFrame();
    m_device->ClearJournal();
    EXPECT_TRUE(m_sb->RenderPointLightCube(&cube, 0, &light, candidates, signature, &face_mask, 1));
    // The mask has one bit for each face redrawn in this call: faces 0 and 3 give 1 + 8 = 9.
    EXPECT_EQ(face_mask, (1u << 0) | (1u << 3));
    // With a single caster in a face, the face's signature is just that caster's transform stamp.
    EXPECT_EQ(signature[0], east->GetTransformStamp());
    EXPECT_EQ(signature[3], below->GetTransformStamp());
    EXPECT_EQ(Count(m_device->m_journal, "DrawIndexedPrimitive"), 2u);
    // The light position is the same for all faces, so it is set once for the cube and not again
    // for the second face.
    EXPECT_EQ(Count(m_device->m_journal, "effect SetValue DSM_LightPos"), 1u);
    EXPECT_EQ(m_sb->Stats().faces, 2);
    EXPECT_EQ(m_sb->Stats().dsm_elements, 2);

    m_device->ClearJournal();
    EXPECT_TRUE(m_sb->RenderPointLightCube(&cube, 0, &light, candidates, signature, &face_mask, 2));
    // The mask is written even when nothing is redrawn; it must not keep the 9 of the first call.
    // The cube target is not even begun.
    EXPECT_EQ(face_mask, 0u);
    EXPECT_EQ(Count(m_device->m_journal, "cube"), 0u);
    EXPECT_EQ(Count(m_device->m_journal, "DrawIndexedPrimitive"), 0u);

    // The box stays within the same face, so only its stamp tells that the map is out of date.
    below->SetPosition(Vec3(10, -7, 0), 1);
    m_device->ClearJournal();
    EXPECT_TRUE(m_sb->RenderPointLightCube(&cube, 2, &light, candidates, signature, &face_mask, 3));
    EXPECT_EQ(face_mask, 1u << 3);
    EXPECT_EQ(m_device->m_journal.front(), "cube Begin 2");
    EXPECT_EQ(Count(m_device->m_journal, "cube Face"), 1u);
    // BeginFrame was called once, so the counts add up over the three calls: two faces from the
    // first, none from the second and one from the third.
    EXPECT_EQ(m_sb->FormatStats(),
              "0 O, 0 M, 0 E, L0(0,0) L1(0,0) L2(0,0) L3(0,0) L4(0,0) L5(0,0) (0/0) culled 0 [lf0],"
              "DSM ((3C,0O) (3 G, 0I, 3 E, 3 F)) [0,0,0]");
}

TEST_F(SBRenderTest, AFaceThatCannotBeSelectedLeavesItAndTheFacesAfterItToTheNextTime)
{
    CLight light(&m_scene);
    Model(Vec3(5, 0, 0), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);   // face +X
    Model(Vec3(0, 0, -5), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);  // face -Z
    std::vector<CSceneObject*> candidates = {m_models[0].get(), m_models[1].get()};
    CJournalCube cube(&m_device->m_journal);
    // The very first face is refused, so the other face with a caster, number 5, is not tried in
    // this call.
    cube.m_refuse = 0;
    int32_t signature[6] = {};
    uint32_t face_mask = 0;
    EXPECT_FALSE(m_sb->RenderPointLightCube(&cube, 0, &light, candidates, signature, &face_mask, 1));
    EXPECT_EQ(face_mask, 0u);
    // The signatures stay at 0 for both faces. Storing them here would make the next call take the
    // undrawn faces for finished ones.
    EXPECT_EQ(signature[0], 0);
    EXPECT_EQ(signature[5], 0);
    // A cube that was begun is ended even when one of its faces fails.
    EXPECT_EQ(m_device->m_journal.back(), "cube End");

    cube.m_refuse = -1;
    EXPECT_TRUE(m_sb->RenderPointLightCube(&cube, 0, &light, candidates, signature, &face_mask, 2));
    // With the refusal lifted both faces are redrawn, which gives 1 + 32 = 33.
    EXPECT_EQ(face_mask, (1u << 0) | (1u << 5));
}

TEST_F(SBRenderTest, ASpotMapDrawsItsCastersAndSignsEveryCandidateInItsRadiusFrustum)
{
    CLight light(&m_scene);
    light.SetPosition(Vec3(0, 0, -10), 1);  // looking along +z, radius 100
    CAnimModel* caster = Model(Vec3(0, 0, 10), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
    CAnimModel* world = Model(Vec3(1, 0, 20), SCENE_OBJECT_WORLD_NODE);
    // The extra flag 0x20 keeps this model from being drawn although it has the caster flag; it
    // still counts in the signature.
    CAnimModel* excluded = Model(Vec3(-1, 0, 30), SCENE_OBJECT_CAST_PROJECTED_SHADOWS | 0x20);
    CAnimModel* plain = Model(Vec3(0, 1, 40), 0);
    CAnimModel* custom = Model(Vec3(0, -1, 50), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
    Model(Vec3(0, 0, 120), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);   // beyond the radius
    Model(Vec3(0, 0, -20), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);   // behind the light
    Model(Vec3(80, 0, 0), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);    // outside the cone
    std::vector<CSceneObject*> candidates;
    for (auto& model : m_models)
        candidates.push_back(model.get());
    COneCustomCaster provider;
    provider.m_replaced = custom;

    // The start value is one the call should replace, so a signature that was never written is
    // noticed.
    int32_t signature = -1;
    m_device->ClearJournal();
    EXPECT_TRUE(m_sb->RenderSpotLightDSM(&provider, -1, &light, candidates, &signature, 3, 1, false, false));
    // The signature is the sum of the stamps of all five models in the light's volume, drawn or
    // not. A move of the excluded or the plain model therefore changes it too, while the three
    // models outside the volume do not matter.
    int32_t expected = 0;
    for (CAnimModel* model : {caster, world, excluded, plain, custom})
        expected += model->GetTransformStamp();
    EXPECT_EQ(signature, expected);
    EXPECT_EQ(Count(m_device->m_journal, "DrawIndexedPrimitive"), 2u);  // the caster and the world node
    // The custom caster is called exactly once and is handed the renderer's own effect.
    EXPECT_EQ(provider.m_caster.m_effects, std::vector<CShader*>{m_effect.get()});
    // The custom caster is counted apart, so it is not among these two.
    EXPECT_EQ(m_sb->Stats().dsm_casters, 2);
    EXPECT_EQ(m_sb->Stats().custom_objects, 1);
    // The depth of a point is its distance from the light along the light, over 499.
    const std::vector<float>& plane = m_effect->m_values["LightPlane"];
    ASSERT_EQ(plane.size(), 4u);
    EXPECT_NEAR(plane[2], 1.0f / 499.0f, 1e-6f);
    // The light stands at z -10, so the point at z 489 is 499 away from it and its depth is
    // exactly 1.
    EXPECT_NEAR(plane[0] * 0 + plane[1] * 0 + plane[2] * 489.0f + plane[3], 499.0f / 499.0f, 1e-4f);
    EXPECT_EQ(m_effect->m_values["DSM_LightPos"], (std::vector<float>{0, 0, -10}));

    // An empty candidate list draws nothing and signs 0.
    m_device->ClearJournal();
    EXPECT_TRUE(m_sb->RenderSpotLightDSM(&provider, -1, &light, {}, &signature, 3, 2, false, false));
    // The old sum must not survive an empty list, or a map without casters would look unchanged.
    EXPECT_EQ(signature, 0);
    EXPECT_EQ(Count(m_device->m_journal, "effect"), 0u);
    // Without cells the atlas cannot take a spot map.
    EXPECT_FALSE(m_sb->RenderSpotLightDSM(&provider, 0, &light, candidates, &signature, 3, 3, true, false));
}

TEST_F(SBRenderTest, TheCascadesSplitAt20To1250InTheTilesOfTheAtlasAndSaveCSMSavesNothing)
{
    ASSERT_TRUE(m_sb->Init()) << TakeErrors();
    EXPECT_NE(TakeLines().find("CSM: r_base 20.000, max_r 1250.000"), std::string::npos);
    CShadowCSM2* csm = m_sb->GetCSM();
    ASSERT_NE(csm, nullptr);
    EXPECT_EQ(csm->GetCascadeCount(), 6);
    EXPECT_EQ(csm->GetDepthTexture(), m_sb->GetSuperSurface()->GetDepthTexture());
    // Each cascade begins where the one before it ends, so there is no gap in depth. From 50 on
    // the steps double: 80, 160, 320 and 640.
    const float splits[6] = {20, 50, 130, 290, 610, 1250};
    // Tile i lies at column i % 3 and row i / 3 of the 3072 by 2048 atlas, so cascade 4 starts at
    // 1024, 1024.
    const int tiles[6][2] = {{0, 0}, {1024, 0}, {2048, 0}, {0, 1024}, {1024, 1024}, {2048, 1024}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(csm->GetSplitDistance(i), splits[i]);
        EXPECT_FLOAT_EQ(csm->GetNearDistance(i), i ? splits[i - 1] : 0.0f);
        EXPECT_FLOAT_EQ(csm->GetCascadeScale(i), float(1 << i));
        EXPECT_EQ(csm->GetTileSize(i), 1024);
        EXPECT_EQ(csm->GetCascade(i).tile_x, tiles[i][0]);
        EXPECT_EQ(csm->GetCascade(i).tile_y, tiles[i][1]);
    }
    EXPECT_FLOAT_EQ(csm->GetMargin(), 1.5f);

    // The atlas has no colour surface: SaveCSM writes nothing and answers true.
    const auto before = std::distance(std::filesystem::recursive_directory_iterator(m_dir.Path()), {});
    CNTuple::t_item path_items[1] = {}, result_items[1] = {};
    CNTuple path(path_items, 1), none(nullptr, 0), result(result_items, 1);
    path.SetString(0, "SaveCSM");
    // The result is preset to false, so the true read below must come from the call.
    result.SetBool(0, 0);
    EXPECT_TRUE(csm->CVarCall(path, none, result));
    int32_t answer = 0;
    EXPECT_TRUE(result.GetBool(0, &answer));
    EXPECT_EQ(answer, 1);
    // The files under the working folder are counted before and after, which shows a stray image
    // under any name.
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(m_dir.Path()), {}), before);
    // An unknown name is refused through the return value itself, unlike a SaveCSM that finds
    // nothing to save.
    path.SetString(0, "SaveSomethingElse");
    EXPECT_FALSE(csm->CVarCall(path, none, result));
}

// Adds a built atlas with its cascades, a camera and a sun, and an Update that runs one whole
// frame. The tests then read the filled record, the statistics and the journal of that frame.
class SBRenderCSMTest : public SBRenderTest {
protected:
    void SetUp() override
    {
        SBRenderTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use the
        // atlas without checking for it.
        ASSERT_TRUE(m_sb->Init()) << TakeErrors();
        // At the origin looking along +z; the sun shines straight down.
        m_camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
        m_sb->Settings().enable_dcull = 0;
    }
    // One update with the casters (receiver box: none when null) → the record.
    const t_csm_params& Update(std::vector<CSceneObject*> casters, const float* receivers = nullptr,
                               CShadowCastersSet* static_casters = nullptr)
    {
        // The record only points to the caster array, and the tests go on reading the record after
        // Update returns, so the vector is kept in a member and not in the parameter.
        m_casters = std::move(casters);
        t_csm_params* params = m_sb->GetCSMParams();
        *params = t_csm_params();
        params->ssc_set = static_casters;
        params->camera = &m_camera;
        params->csm = m_sb->GetCSM();
        params->caster_nodes = m_casters.data();
        params->caster_count = int32_t(m_casters.size());
        // The sun is passed at length 2, not 1, so the tests also cover the scaling to unit
        // length.
        std::copy(m_sun, m_sun + 3, params->light_dir);
        if (receivers)
            std::copy(receivers, receivers + 6, params->receiver_box);
        m_sb->BeginFrame();
        m_device->ClearJournal();
        EXPECT_TRUE(m_sb->CSM_UpdateFrame(params));
        return *params;
    }
    std::vector<int32_t> CascadeElements() const
    {
        const auto& counts = m_sb->Stats().cascade_elements;
        return std::vector<int32_t>(counts, counts + 6);
    }

    CCamera m_camera;
    std::vector<CSceneObject*> m_casters;
    // A test can change this before calling Update.
    float m_sun[3] = {0.0f, -2.0f, 0.0f};
};

TEST_F(SBRenderCSMTest, ACasterInsideCascadeOneIsDrawnThereOnlyWithOneDepthClear)
{
    // A depth of 35 lies between the splits 20 and 50, which is cascade 1.
    CAnimModel* caster = Model(Vec3(0, 0, 35), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
    Model(Vec3(0, 0, 36), 0);                                          // casts no shadow
    Model(Vec3(5000, 0, 35), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);     // outside the caster volume
    std::vector<CSceneObject*> casters(m_models.size());
    std::transform(m_models.begin(), m_models.end(), casters.begin(), [](auto& m) { return m.get(); });
    const t_csm_params& params = Update(casters);
    // Without a receiver box no cascade is ruled out, so all six bits are set.
    EXPECT_EQ(params.cascade_mask, 63u);
    EXPECT_EQ(CascadeElements(), (std::vector<int32_t>{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(m_sb->Stats().sun_casters, 1);
    // Only the model far to the side counts as rejected. The one without the caster flag is in
    // neither count, so three candidates give 1 and 1.
    EXPECT_EQ(m_sb->Stats().sun_rejected, 1);
    EXPECT_EQ(Count(m_device->m_journal, "Clear "), 1u);
    EXPECT_EQ(Count(m_device->m_journal, "DrawIndexedPrimitive"), 1u);
    // Cascade 1's matrix drew it, with its scaled bias, and the depth plane runs along the sun.
    EXPECT_EQ(m_effect->m_values["ViewProj"], std::vector<float>(params.cascade_vp[1].m, params.cascade_vp[1].m + 16));
    // The sun of length 2 has been scaled to length 1 before the division by the depth range.
    EXPECT_FLOAT_EQ(params.light_plane[1], -1.0f / (2500.0f + 0.00001f));
    Vec3 min, max;
    caster->GetCurrentBox(&min, &max);
    // The answer is a mask of cascades, so 2 means bit 1, the same cascade the caster was drawn
    // in.
    EXPECT_EQ(CSMClassifyBox(params, 63, min, max), 2u);

    // The snapped rectangles hold their slices: every cascade point maps inside 0..1.
    for (int i = 0; i < 6; ++i) {
        const float* rect = params.cascade_rect[i];
        EXPECT_LE(0.0f, rect[0]);
        EXPECT_LT(rect[0], rect[1]);
        EXPECT_LE(rect[1], 1.0f);
        // The edges are snapped to multiples of 1 / 128, so multiplied by 128 they must be whole
        // numbers. Elements 0 and 1 are the horizontal range and 2 and 3 the vertical one.
        EXPECT_FLOAT_EQ(rect[0] * 128.0f, std::round(rect[0] * 128.0f));
        EXPECT_FLOAT_EQ(rect[3] * 128.0f, std::round(rect[3] * 128.0f));
    }
}

TEST_F(SBRenderCSMTest, AReceiverBoxBeyondCascadeZeroClearsItsBitAndNothingIsDrawnThere)
{
    std::vector<CSceneObject*> casters = {Model(Vec3(0, 0, 10), SCENE_OBJECT_CAST_PROJECTED_SHADOWS)};
    // The first update shows that the caster reaches cascade 0 when nothing limits the receivers;
    // otherwise the 0 further down would prove nothing.
    EXPECT_EQ(Update(casters).cascade_mask, 63u);
    EXPECT_EQ(CascadeElements()[0], 1);
    // The box is given as its minimum and then its maximum, so it covers depths 100 to 200.
    // Cascade 0 ends at 20 and cannot see it, while cascade 3 runs from 130 to 290 and does.
    const float receivers[6] = {-5, -1, 100, 5, 1, 200};
    const t_csm_params& params = Update(casters, receivers);
    EXPECT_EQ(params.cascade_mask & 1u, 0u);
    EXPECT_NE(params.cascade_mask & (1u << 3), 0u);
    EXPECT_EQ(CascadeElements()[0], 0);
    EXPECT_EQ(CSMReceiverMask(params), params.cascade_mask);
}

TEST_F(SBRenderCSMTest, StaticCastersGoToTheCascadesOfTheirLeavesAndStaticCasterNodesGiveOnlyMaterials)
{
    // Two triangles on the ground, 10 ahead (cascade 0) and 35 ahead (cascade 1), a leaf each.
    std::unique_ptr<scene_support::COccluderMesh> mesh = scene_support::MakeOccluderMesh(
        {{-1, -1, 9}, {1, -1, 9}, {0, -1, 11}, {-1, -1, 34}, {1, -1, 34}, {0, -1, 36}});
    CShadowCastersSet set(m_core.get());
    CShadowCastersSet::t_caster caster;
    caster.mesh = mesh.get();
    caster.transform.SetIdentity();
    // Six indices make the two triangles, the first at depths 9 to 11 and the second at 34 to 36.
    caster.triangles = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(set.Build({caster}, 2, 0.1f), 1) << TakeErrors();
    // The rest depends on this: with both triangles in one leaf they could not go to different
    // cascades.
    ASSERT_EQ(set.GetLeafCount(), 2);
    // A world node among the frame's casters gives only its material batches while the set
    // exists: the model's plain box adds nothing.
    std::vector<CSceneObject*> casters = {
        Model(Vec3(0, 0, 35), SCENE_OBJECT_CAST_PROJECTED_SHADOWS | SCENE_OBJECT_WORLD_NODE)};
    Update(casters, nullptr, &set);
    // Each leaf is drawn in its own cascade. Had the world node's box been drawn as well, cascade
    // 1 would count 2.
    EXPECT_EQ(CascadeElements(), (std::vector<int32_t>{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(m_sb->Stats().sun_casters, 1);
    // Without the set the node's box is drawn; with disable_ssc the set is skipped.
    Update(casters);
    EXPECT_EQ(CascadeElements(), (std::vector<int32_t>{0, 1, 0, 0, 0, 0}));
    // No other caster is passed this time, so zeros everywhere show that the set itself was left
    // out.
    m_sb->Settings().disable_ssc = 1;
    Update({}, nullptr, &set);
    EXPECT_EQ(CascadeElements(), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
}

TEST_F(SBRenderCSMTest, ASunWithoutDirectionDrawsNoCasterAndSaysSoOnce)
{
    std::vector<CSceneObject*> casters = {Model(Vec3(0, 0, 10), SCENE_OBJECT_CAST_PROJECTED_SHADOWS)};
    // A vector of length zero cannot be scaled to a direction, so there is no volume to pick
    // casters from.
    std::fill(m_sun, m_sun + 3, 0.0f);
    TakeErrors();
    Update(casters);
    EXPECT_EQ(CascadeElements(), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
    // The depth is cleared even though nothing is drawn, so shadows of an earlier frame do not
    // remain in the atlas.
    EXPECT_EQ(Count(m_device->m_journal, "Clear "), 1u);
    EXPECT_NE(TakeErrors().find("CSM: no caster volume"), std::string::npos);
    Update(casters);
    // TakeErrors above emptied the log, so the second update with the same sun must add nothing to
    // it.
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(SBRenderCSMTest, TheProjectorTextureNamesTheCascadesAndKeepsItsLastColumn)
{
    int width = 0, height = 0;
    IDirect3DTexture9* texture = m_sb->GetProjectorTexture(&width, &height);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(width, 128);
    void* bits = nullptr;
    int pitch = 0;
    // The last column gets a value the update has no reason to write, so any write there is
    // noticed.
    const float sentinel[4] = {9, 9, 9, 9};
    ASSERT_TRUE(DxLockTextureLevel(texture, 0, &bits, &pitch, 0, 0));
    for (int row = 0; row < 4; ++row)
        std::memcpy(static_cast<uint8_t*>(bits) + row * pitch + 127 * 16, sentinel, 16);
    // The lock has to be released before Update, which fills the same texture.
    DxUnlockTextureLevel(texture, 0);

    const t_csm_params& params = Update({});
    // The whole range reaches u = 1 (the camera's corner): columns up to 126 are written.
    float max_u = 0.0f;
    for (int i = 0; i < 6; ++i)
        max_u = std::max(max_u, params.cascade_rect[i][1]);
    // Even with the range reaching u = 1, the columns filled must end at 126.
    EXPECT_EQ(max_u, 1.0f);
    ASSERT_TRUE(DxLockTextureLevel(texture, 0, &bits, &pitch, 1, 0));
    auto texel = [&](int x, int y) {
        // Rows are found by the pitch, which may be larger than 128 * 16 bytes; a texel is four
        // floats, 16 bytes.
        const float* at = reinterpret_cast<const float*>(static_cast<const uint8_t*>(bits) + y * pitch + x * 16);
        return std::vector<float>(at, at + 4);
    };
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(texel(127, row), std::vector<float>(sentinel, sentinel + 4)) << row;
    const std::vector<float> last = texel(126, 0);
    EXPECT_GT(last[3], 0.0f);
    // This is 0.625, the centre of row 2 in a texture of four rows, the row that holds the cascade
    // mappings checked below.
    EXPECT_FLOAT_EQ(last[1], 2.5f / 4.0f);
    // Row 2, texel i maps cascade i's rectangle onto its tile inset by the margin.
    for (int i = 0; i < 6; ++i) {
        const std::vector<float> map = texel(i, 2);
        const float* rect = params.cascade_rect[i];
        // The tile's corner in atlas coordinates, so cascade 4 starts at 1 / 3, 1 / 2. The scales
        // are in the first two floats of the texel, the vertical offset in the third and the
        // horizontal one in the fourth.
        const float x0 = float(i % 3) / 3.0f, y0 = float(i / 3) / 2.0f;
        // The inset is 1.5 texels of the 3072 wide atlas, so filtering at a tile's edge does not
        // read its neighbour.
        EXPECT_NEAR(map[0] * rect[0] + map[3], x0 + 1.5f / 3072.0f, 1e-5f) << i;
        EXPECT_NEAR(map[0] * rect[1] + map[3], x0 + 1.0f / 3.0f - 1.5f / 3072.0f, 1e-5f) << i;
        EXPECT_NEAR(map[1] * rect[2] + map[2], y0 + 1.5f / 2048.0f, 1e-5f) << i;
    }
    DxUnlockTextureLevel(texture, 0);
}

TEST_F(HLSLRendererLayerTest, TheRendererMakesItsShadowBufferRendererOnADx9Device)
{
    MakeRenderer();
    ASSERT_EQ(Init(), 1);
    CSBRender* sb = m_renderer->GetSBRender();
    ASSERT_NE(sb, nullptr) << TakeErrors();
    EXPECT_EQ(m_renderer->GetDynamicLightCount(), 24);
    EXPECT_EQ(m_renderer->AreShadowsEnabled(), 1);
    CNTuple::t_item items[1] = {};
    CNTuple path(items, 1);
    path.SetString(0, "SBSYS");
    int32_t consumed = 0;
    EXPECT_EQ(m_renderer->GetSubObject(path, &consumed), sb);
    // The count tells the caller how many elements of the path were used up to reach the object.
    EXPECT_EQ(consumed, 1);
    path.SetString(0, "csm");
    EXPECT_EQ(m_renderer->GetSubObject(path, &consumed), sb->GetCSM());
    // Done is given the device while it still exists, and the shadow renderer must be gone when it
    // returns.
    m_renderer->Done(m_device.get());
    EXPECT_EQ(m_renderer->GetSBRender(), nullptr);
}

} // namespace
} // namespace rbackend_test
