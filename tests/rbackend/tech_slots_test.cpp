// The slot tables, system techniques and standard parameters over the
// shipped effect files, and what a missing technique or parameter leaves.
#include "platform/effect/d3dx_effect.h"
#include "rbackend/hlsl_fixture.h"
#include "rbackend/tech/tech_slots.h"
#include "rbackend/tech/tech_tree.h"

#include <string>
#include <vector>

namespace rbackend_test {
namespace {

// A name's position is its REFFECT_ index: LoadShipped stores each effect at the same position in
// m_effects, and Resolve and the tests then pick effects by the enum, so this order must follow
// the enum's.
constexpr const char* kEffectNames[REFFECT_COUNT] = {"shading", "system", "shadows", "img_process", "lightmap"};

// A test calls LoadShipped, may swap an effect's contents through LoadFXFile, and then calls
// Resolve once. m_effects owns the effects while tree entries hold plain pointers to them; being
// declared first, it is destroyed last.
class TechSlotsTest : public HLSLShaderTest {
protected:
    // Loads the five shipped effect files (with the file they include).
    void LoadShipped()
    {
        // Has to be on disk before the loop, because the effects that include it need it while
        // they load.
        WriteData("csm_shadow.fxh", fixture::ReadHostFile(CORVANE_SOURCE_DIR "/data/DATA/HLSL10/csm_shadow.fxh"));
        for (int i = 0; i < REFFECT_COUNT; ++i) {
            const std::string name = std::string(kEffectNames[i]) + ".fx";
            WriteData(name, fixture::ReadHostFile(std::string(CORVANE_SOURCE_DIR "/data/DATA/HLSL10/") + name));
            m_effects[i] = Load(name);
            ASSERT_NE(m_effects[i], nullptr) << name << "\n" << TakeLines();
        }
    }
    // Passes plain pointers in REFFECT_ order. The technique slots fill m_tree as well as the slot
    // keys, the system techniques draw on the whole array, and the standard parameters are looked
    // up in the shading effect alone.
    void Resolve()
    {
        CDX9_HLSL_Shader* effects[REFFECT_COUNT];
        for (int i = 0; i < REFFECT_COUNT; ++i)
            effects[i] = m_effects[i].get();
        m_slots.ResolveTechniqueSlots(effects, &m_tree);
        m_slots.ResolveSystemTechniques(effects);
        m_slots.ResolveStandardParams(effects[REFFECT_SHADING]);
    }

    std::unique_ptr<CDX9_HLSL_Shader> m_effects[REFFECT_COUNT];
    CRTechTree m_tree;
    CTechSlots m_slots;
};

TEST_F(TechSlotsTest, ShippedEffectsResolveEverySlotAndParameter)
{
    LoadShipped();
    // Drops what loading logged, so that the error check below speaks for Resolve alone.
    TakeLines();
    Resolve();
    EXPECT_EQ(TakeErrors(), "");
    // Slots 17, 33 and 49 lie sixteen apart and name the same S0_P0 light with different shadow
    // suffixes, so a name added or lost between them shifts a later one and shows up here.
    EXPECT_STREQ(TechSlotName(TST_SCENE, 17), "T_DLIGHT_S0_P0_CSM_NO_SHADOWS");
    EXPECT_STREQ(TechSlotName(TST_SCENE, 33), "T_DLIGHT_S0_P0_CSM_SOFT_NO_SHADOWS");
    EXPECT_STREQ(TechSlotName(TST_SCENE, 49), "T_DLIGHT_S0_P0_CSM_HARD_SHADOWS");
    EXPECT_STREQ(TechSlotName(TST_SCENE, 80), "T_DLIGHT_S3_P4_CSM_SOFT_SHADOWS_MAT");
    // A key is the table's base plus the slot: 66535 for lightmap, 67535 for scene, 68535 for
    // post. Slot 22 of the lightmap table thus gets 66557.
    EXPECT_EQ(m_slots.GetSlotKey(TST_LIGHTMAP, 22), 66535 + 22);
    EXPECT_EQ(m_slots.GetSlotKey(TST_POST, 0), 68535);
    const t_tech_entry* entry = m_tree.Find(67535 + 82);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->effect, m_effects[REFFECT_SHADING].get());
    EXPECT_STREQ(entry->effect->GetTechniqueName(entry->technique), "T_OUTDOOR_INVALID");
    // Add refuses a key already present, so the full sum shows that every slot has an entry of its
    // own and that no two tables overlap.
    EXPECT_EQ(m_tree.GetCount(), kLightmapSlots + kSceneSlots + kPostSlots);
    EXPECT_EQ(m_slots.GetSystemTechnique(5).effect, m_effects[REFFECT_SHADOWS].get());
    for (int k = 0; k < kStdParams; ++k)
        EXPECT_NE(m_slots.GetStdParam(k), nullptr) << StdParamName(k);
}

TEST_F(TechSlotsTest, AMissingTechniqueOrParameterLeavesOnlyItsOwnSlot)
{
    LoadShipped();
    // An img_process effect without T_DOWNSAMPLE_4, a shading effect without DbgColor.
    std::string post = fixture::ReadHostFile(CORVANE_SOURCE_DIR "/data/DATA/HLSL10/img_process.fx");
    // 24 is the length of the searched text. Only the name changes, so the technique's body still
    // compiles. If the shipped file no longer held this text, replace would throw on the npos
    // position.
    post.replace(post.find("technique T_DOWNSAMPLE_4"), 24, "technique T_DOWNSAMPLE_X");
    WriteData("post.fx", post);
    ASSERT_EQ(m_effects[REFFECT_IMG_PROCESS]->LoadFXFile("DATA\\HLSL10\\post.fx"), 1);
    std::string shading = fixture::ReadHostFile(CORVANE_SOURCE_DIR "/data/DATA/HLSL10/shading.fx");
    // 23 characters cover the whole declaration with its semicolon; the rest of the effect must
    // still load without it.
    shading.replace(shading.find("shared float4 DbgColor;"), 23, "");
    WriteData("shading2.fx", shading);
    ASSERT_EQ(m_effects[REFFECT_SHADING]->LoadFXFile("DATA\\HLSL10\\shading2.fx"), 1);
    TakeLines();
    Resolve();
    const std::string errors = TakeErrors();
    // The whole text is compared: one line for each missing item, in the order Resolve works,
    // techniques before parameters.
    EXPECT_EQ(errors, "Missing r-technique T_DOWNSAMPLE_4\n"
                      "CHLSL_Renderer: undefined shader param \"DbgColor\"\n");
    // Slot 10 gets -1 and its neighbours keep their numbers, 68544 for slot 9 and 68546 for slot
    // 11: a gap doesn't move later keys.
    for (int slot = 0; slot < kPostSlots; ++slot)
        EXPECT_EQ(m_slots.GetSlotKey(TST_POST, slot), slot == 10 ? -1 : 68535 + slot) << slot;
    for (int slot = 0; slot < kSceneSlots; ++slot)
        EXPECT_EQ(m_slots.GetSlotKey(TST_SCENE, slot), 67535 + slot) << slot;
    EXPECT_EQ(m_slots.GetStdParam(SP_DBG_COLOR), nullptr);
    EXPECT_NE(m_slots.GetStdParam(SP_CSM_PARAMS), nullptr);
}

// A shading technique drawn through Apply with World and ViewProj set: the quad lands where the
// matrices put it. ViewProj is set through effect 0 only; the shadow effect shares it.
TEST_F(TechSlotsTest, ShadingTechniqueDrawsWithSharedMatrices)
{
    LoadShipped();
    CDX9_HLSL_Shader& shading = *m_effects[REFFECT_SHADING];
    Matrix44 world;  // x in [-1, 1] → [-1, 0]: the left half of the screen
    world.SetIdentity();
    // Row 0 becomes x' = 0.5x - 0.5, with the translation in m[3]: -1 stays at -1 and 1 goes to 0.
    world.m[0] = 0.5f;
    world.m[3] = -0.5f;
    Matrix44 view_proj;
    view_proj.SetIdentity();
    ASSERT_EQ(shading.SetMatrix(shading.GetParamHandle("World", nullptr), world), 1);
    ASSERT_EQ(shading.SetMatrix(shading.GetParamHandle("ViewProj", nullptr), view_proj), 1);
    // A value unlike the identity's makes the sharing visible. It sits on the diagonal, so the
    // transposed read below finds it at the same place.
    view_proj.m[5] = 0.25f;
    ASSERT_EQ(shading.SetMatrix(shading.GetParamHandle("ViewProj", nullptr), view_proj), 1);
    D3DXMATRIX seen;
    CDX9_HLSL_Shader& shadows = *m_effects[REFFECT_SHADOWS];
    ASSERT_EQ(shadows.GetEffect()->GetMatrixTranspose(shadows.GetParamHandle("ViewProj", nullptr), &seen), D3D_OK);
    EXPECT_EQ(seen.m[1][1], 0.25f);
    // Back to the identity, so that World alone decides where the quad lands.
    view_proj.m[5] = 1.0f;
    ASSERT_EQ(shading.SetMatrix(shading.GetParamHandle("ViewProj", nullptr), view_proj), 1);

    IDirect3DDevice9* d3d = m_device->GetD3DDevice();
    ASSERT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    // The order matters: select the technique, Apply it, set the pass, draw, then EndAll.
    ASSERT_EQ(shading.SelectTechnique("T_COLOR_RED"), 1);
    ASSERT_EQ(shading.Apply(0, 0, 0.0f, 0, nullptr), 1);
    ASSERT_EQ(shading.SetPass(0), 1);
    // Four corners in strip order, three floats each, which gives the 12-byte stride in the draw
    // call.
    const float quad[] = {-1, -1, 0.5f, -1, 1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f};
    d3d->SetFVF(D3DFVF_XYZ);
    ASSERT_EQ(d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3D_OK);
    EXPECT_EQ(shading.EndAll(0, 0, 1), 1);
    d3d->EndScene();
    int width = 0;
    const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(d3d, &width);
    ASSERT_EQ(width, kScreen);
    // Index of the middle row's first pixel. The samples lie 8 pixels in from either edge: the
    // left one on the quad, the right one on the black clear colour. The mask drops alpha.
    const size_t row = size_t(kScreen / 2) * size_t(kScreen);
    EXPECT_EQ(pixels[row + 8] & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(pixels[row + kScreen - 8] & 0xFFFFFFu, 0u);
}

} // namespace
} // namespace rbackend_test
