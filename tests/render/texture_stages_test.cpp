// Texture-stage operations by the device's codes against the capability
// record, their read-back, the per-stage save and restore, and the shared
// colour- and alpha-operation stacks.
#include "render_fixture.h"

#include "render/caps/caps_record.h"

namespace render_test {
namespace {

class TextureStagesTest : public RenderDeviceTest {
protected:
    // Reads from the Direct3D layer, not through the device's own getters, so a test sees what was
    // really set. The check is an EXPECT because gtest's ASSERT macros return without a value and
    // cannot stand in a function that returns one.
    DWORD StageState(int stage, D3DTEXTURESTAGESTATETYPE state)
    {
        DWORD value = 0;
        EXPECT_EQ(D3D()->GetTextureStageState(stage, state, &value), D3D_OK);
        return value;
    }
};

TEST_P(TextureStagesTest, OperationsFollowTheCapabilityRecord)
{
    D3DCAPS9 caps = LayerCaps();
    // Direct3D numbers the operations from 1 and the capability bits from 0, hence the minus one:
    // D3DTOP_MODULATE2X is 5 and its bit is 1 << 4, or 0x10.
    caps.TextureOpCaps &= ~(1u << (D3DTOP_MODULATE2X - 1));
    ASSERT_EQ(m_device->FillCapsFrom(caps, m_device->GetCaps()), 1);
    EXPECT_EQ(m_device->IsStageOperationSupported(STAGEOP_MODULATE2X), 0);
    // Only one bit was cleared, so the neighbouring operation must still be reported.
    EXPECT_EQ(m_device->IsStageOperationSupported(STAGEOP_MODULATE4X), 1);

    // The colour operation falls back to MODULATE and succeeds; the plain setters refuse.
    ASSERT_EQ(m_device->SetStageColorOp(1, STAGEOP_ADD), 1);
    EXPECT_EQ(m_device->SetTextureStageOperation(1, STAGEOP_MODULATE2X), 1);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    // The fallback has left MODULATE on the stage. Setting ADD again gives the refusals below a
    // value of their own to preserve, so a setter that also fell back to MODULATE would be
    // noticed.
    ASSERT_EQ(m_device->SetStageColorOp(1, STAGEOP_ADD), 1);
    EXPECT_EQ(m_device->SetStageColorOp(1, STAGEOP_MODULATE2X), 0);
    EXPECT_EQ(m_device->SetStageAlphaOp(1, STAGEOP_MODULATE2X), 0);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_ADD));

    // With the capability the operation is set as asked.
    ASSERT_EQ(m_device->FillCapsFrom(LayerCaps(), m_device->GetCaps()), 1);
    // The same call as before now meets a full record, so the choice is made from the current
    // capabilities at each call.
    EXPECT_EQ(m_device->SetTextureStageOperation(1, STAGEOP_MODULATE2X), 1);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE2X));
}

TEST_P(TextureStagesTest, CombinationsKeepTheirStageRulesAndReadBack)
{
    // Code 25 is refused on stage 0 by both colour setters, not by the alpha setter.
    EXPECT_EQ(m_device->SetTextureStageOperation(0, STAGEOP_COPYPREV), 0);
    EXPECT_EQ(m_device->SetStageColorOp(0, STAGEOP_COPYPREV), 0);
    // Both refusals must leave the stage with the MODULATE it had before them.
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(m_device->SetStageAlphaOp(0, STAGEOP_COPYPREV), 1);
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG2));
    EXPECT_EQ(m_device->SetStageColorOp(1, STAGEOP_COPYPREV), 1);
    // The read-back starts from the Direct3D operation, and COPYPREV was set as SELECTARG2, so the
    // engine code that went in does not come out.
    EXPECT_EQ(m_device->GetStageColorOp(1), STAGEOP_SELECTARG2);

    // 28 reads back as ADD; 27 as nothing the engine names.
    ASSERT_EQ(m_device->SetTextureStageOperation(1, STAGEOP_INVCOPYCURRENT), 1);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATEALPHA_ADDCOLOR));
    EXPECT_EQ(m_device->GetStageColorOp(1), STAGEOP_ADD);
    ASSERT_EQ(m_device->SetStageAlphaOp(1, STAGEOP_INVCOPYPREV), 1);
    EXPECT_EQ(m_device->GetStageAlphaOp(1), -1);

    // 29 modulates by the texture's alpha; the plain colour setter ignores it.
    ASSERT_EQ(m_device->SetStageColorOp(2, STAGEOP_SELECTARG2), 1);
    EXPECT_EQ(m_device->SetStageColorOp(2, STAGEOP_MODULATEALPHA), 1);
    EXPECT_EQ(StageState(2, D3DTSS_COLOROP), DWORD(D3DTOP_SELECTARG2));
    EXPECT_EQ(m_device->SetTextureStageOperation(2, STAGEOP_MODULATEALPHA), 1);
    EXPECT_EQ(StageState(2, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    // MODULATE alone would use the texture's colour. The replicate flag on the first argument is
    // what spreads its alpha over the colour channels.
    EXPECT_EQ(StageState(2, D3DTSS_COLORARG1), D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);

    // The blend operations as alpha operations select on stage 0 and disable elsewhere.
    ASSERT_EQ(m_device->SetStageAlphaOp(0, STAGEOP_BLENDTEXTUREALPHA), 1);
    ASSERT_EQ(m_device->SetStageAlphaOp(3, STAGEOP_BLENDTEXTUREALPHA), 1);
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(StageState(3, D3DTSS_ALPHAOP), DWORD(D3DTOP_DISABLE));

    // 14, 15 and unknown codes set nothing and answer 1.
    for (int op : {int(STAGEOP_BLENDFACTORALPHA), int(STAGEOP_BLENDTEXTUREALPHAPM), 31, 0})
        EXPECT_EQ(m_device->SetStageColorOp(1, op), 1) << op;
    EXPECT_EQ(m_device->IsStageOperationSupported(STAGEOP_BLENDFACTORALPHA), 0);
    // Still the operation set by INVCOPYCURRENT above: the four calls in the loop answered 1
    // without touching the stage.
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATEALPHA_ADDCOLOR));
}

TEST_P(TextureStagesTest, SavedStagesRestoreInReverseAndRefuseBeyondTheirDepth)
{
    // ADD goes into the first save and SUBTRACT into the later ones, so the value at the end tells
    // which save was restored last.
    ASSERT_EQ(m_device->SetStageColorOp(1, STAGEOP_ADD), 1);
    ASSERT_EQ(m_device->SaveTextureStageState(1), 1);
    ASSERT_EQ(m_device->SetStageColorOp(1, STAGEOP_SUBTRACT), 1);
    ASSERT_EQ(m_device->SetSamplerState(1, SAMPLER_COLORARG2, TEXARG_TFACTOR), 1);
    // With no texture, coordinate code 1001 selects generated coordinates, which Direct3D keeps in
    // the high bits of the same state as the coordinate index.
    ASSERT_EQ(m_device->SetTextureAndCoords(1, nullptr, 1001), 1);
    EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACENORMAL);
    // Starts at 1 because one save is already held; seven more fill the depth of eight, and the
    // ninth is refused with a message.
    for (int i = 1; i < 8; ++i)
        ASSERT_EQ(m_device->SaveTextureStageState(1), 1) << i;
    EXPECT_EQ(m_device->SaveTextureStageState(1), 0);
    EXPECT_EQ(TakeErrors(), "CRendDeviceDX8::SaveTextureStageState():: MAX_SAVED_STATES exceed\n");

    const int32_t counted = (*m_device->GetStats())[STAT_STATE_SETS];
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(m_device->RestoreTextureStageState(1), 1) << i;
    // Each restore counts seven state sets, even where the saved value equals the current one: 8 *
    // 7 = 56.
    EXPECT_EQ((*m_device->GetStats())[STAT_STATE_SETS], counted + 8 * 7);
    // The first seven restores bring back SUBTRACT, and only the eighth reaches the ADD that was
    // saved first.
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_ADD));
    EXPECT_EQ(StageState(1, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), 1u);

    EXPECT_EQ(m_device->RestoreTextureStageState(1), 0);
    EXPECT_EQ(m_device->SaveTextureStageState(16), 0);
    EXPECT_EQ(m_device->RestoreTextureStageState(-1), 0);
    // The messages are taken together, so their order must be that of the three refused calls.
    EXPECT_EQ(TakeErrors(), "CRendDeviceDX8::RestoreTextureStageState():: no saved stage\n"
                            "CRendDeviceDX8::SaveTextureStageState():: invalid stage\n"
                            "CRendDeviceDX8::RestoreTextureStageState():: invalid stage\n");
}

TEST_P(TextureStagesTest, OperationStacksAreSharedByTheStagesAndRefuseAnEmptyPop)
{
    // Popping an empty stack answers 0 and leaves the stage's operation alone.
    EXPECT_EQ(m_device->PopStageColorOp(0), 0);
    EXPECT_EQ(m_device->PopStageAlphaOp(0), 0);
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));

    ASSERT_EQ(m_device->PushStageColorOp(0, STAGEOP_ADD), 1);
    ASSERT_EQ(m_device->PushStageColorOp(1, STAGEOP_SUBTRACT), 1);
    // Pushed after both colour operations but popped after them too, which works only if alpha has
    // a stack of its own.
    ASSERT_EQ(m_device->PushStageAlphaOp(0, STAGEOP_SELECTARG2), 1);
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_ADD));
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_SUBTRACT));
    // The stack keeps values, not stages: the pop names the stage its push named.
    EXPECT_EQ(m_device->PopStageColorOp(1), 1);
    // The pops run in the reverse order of the pushes. Swapped, stage 0 would receive the DISABLE
    // saved from stage 1, and stage 1 the MODULATE saved from stage 0.
    EXPECT_EQ(m_device->PopStageColorOp(0), 1);
    EXPECT_EQ(m_device->PopStageAlphaOp(0), 1);
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
    // Two pushes and two pops have emptied the shared colour stack, so a third pop is refused
    // whichever stage it names.
    EXPECT_EQ(m_device->PopStageColorOp(0), 0);
}

RENDER_BACKENDS(TextureStagesTest);

} // namespace
} // namespace render_test
